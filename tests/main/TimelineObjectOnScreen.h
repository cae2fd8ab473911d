#pragma once

// Where the real-window tests find the timeline's video object in a window
// snapshot: the "ObjectVideo" gradient's bluish pixels (b > g > r), not the
// flat 3a6ea5 of the player bar.
//
// Also where a panel of the setting window appears once an object is
// focused, and the steps most window tests start with: wait for the main
// window to show its picture and the timeline object, activate the window,
// focus the object and find its panel.
//
// Include it after main/EditorProcess.h.

#include <chrono>
#include <optional>
#include <string>
#include <utility>

namespace EditorTest {

// A rectangle of window pixels; right and bottom inclusive.
struct Box {
    int left = 0;
    int top = 0;
    int right = -1;
    int bottom = -1;
    bool empty() const { return right < left; }
    int width() const { return right - left + 1; }
};

inline bool isVideoObject(unsigned long rgb)
{
    const int r = static_cast<int>((rgb >> 16) & 0xFF);
    const int g = static_cast<int>((rgb >> 8) & 0xFF);
    const int b = static_cast<int>(rgb & 0xFF);
    return rgb != 0x3a6ea5 && r >= 0x28 && r <= 0x70 && g >= 0x4d && g <= 0xa5 && b >= 0x78 && b <= 0xdc && b > g &&
           g > r;
}

// A timeline object's bar is this many rows tall or more; the setting
// window's section gauge, a thinner bar in the same colours, is not.
inline constexpr int kVideoObjectMinRows = 10;

// The first run of 40 such pixels in a row, grown down and up along its
// second or its second-last column (the name may break one of them), that is
// at least kVideoObjectMinRows tall; empty when there is none.
inline Box findVideoObject(const X11Session::Snapshot& shot)
{
    auto grown = [&](int column, int y) {
        Box box{column, y, column, y};
        while (box.top > 0 && isVideoObject(shot.at(column, box.top - 1)))
            --box.top;
        while (box.bottom + 1 < shot.height && isVideoObject(shot.at(column, box.bottom + 1)))
            ++box.bottom;
        return box;
    };
    for (int y = 0; y < shot.height; ++y) {
        int run = 0;
        for (int x = 0; x <= shot.width; ++x) {
            if (x < shot.width && isVideoObject(shot.at(x, y))) {
                ++run;
                continue;
            }
            if (run >= 40) {
                const Box left = grown(x - run + 1, y);
                const Box right = grown(x - 2, y);
                const Box& taller = right.bottom - right.top > left.bottom - left.top ? right : left;
                if (taller.bottom - taller.top + 1 >= kVideoObjectMinRows)
                    return Box{x - run, taller.top, x - 1, taller.bottom};
            }
            run = 0;
        }
    }
    return {};
}

// The first panel title row that appeared: the first window row with 100
// pixels or more turned "Grouping" since before, with the first and last x
// that did; top -1 when none.
struct TitleRow {
    int top = -1;
    int left = -1;
    int right = -1;
};
inline TitleRow findTitleRow(const X11Session::Snapshot& before, const X11Session::Snapshot& after)
{
    constexpr unsigned long kGrouping = 0x2a2a2a;
    for (int y = 0; y < after.height; ++y) {
        TitleRow row{y, -1, -1};
        int turned = 0;
        for (int x = 0; x < after.width; ++x)
            if (after.at(x, y) == kGrouping && before.at(x, y) != kGrouping) {
                ++turned;
                if (row.left < 0)
                    row.left = x;
                row.right = x;
            }
        if (turned >= 100)
            return row;
    }
    return {};
}

// The main window with an object focused and its panel shown.
struct FocusedPanel {
    Window main = 0;
    // Where findPicture found the picture in the window.
    std::pair<int, int> picture{-1, -1};
    // The timeline object as first seen.
    Box object;
    // The window's origin on the screen.
    int originX = 0;
    int originY = 0;
    TitleRow title;
    // Empty when every step worked, else what failed and what the editor said.
    std::string failure;
};

// Waits up to 240 s (a loaded machine starts the editor slowly) for the
// editor's main window (titled title) to show the picture findPicture looks
// for (a pair, first -1 while not found) and the timeline object; clicks into the footer, which only activates the
// window; then clicks the object's middle moved down by belowObject rows (another layer's object) and waits for its
// panel's title row.
template <typename FindPicture, typename Click>
FocusedPanel focusObjectPanel(EditorProcess& editor, X11Session& x11, const char* title, FindPicture findPicture,
                              Click click, int belowObject = 0)
{
    FocusedPanel focused;
    const bool shown = editor.waitUntil(std::chrono::seconds(240), [&] {
        focused.main = 0;
        for (Window window : x11.findWindows(title))
            if (!x11.isDialog(window))
                focused.main = window;
        if (focused.main == 0)
            return false;
        const auto shot = x11.snapshot(focused.main);
        if (!shot)
            return false;
        focused.picture = findPicture(*shot);
        focused.object = findVideoObject(*shot);
        return focused.picture.first >= 0 && !focused.object.empty();
    });
    if (!shown) {
        focused.failure = "the picture or the object never showed; editor said:\n" + editor.standardError();
        return focused;
    }
    const auto [ox, oy] = x11.screenOrigin(focused.main);
    focused.originX = ox;
    focused.originY = oy;
    std::optional<X11Session::Snapshot> before = x11.snapshot(focused.main);
    if (!before) {
        focused.failure = "no snapshot of the window";
        return focused;
    }
    click(ox + before->width / 2, oy + before->height - 12);
    if (!editor.waitUntil(std::chrono::seconds(30), [&] { return x11.hasInputFocus(focused.main); })) {
        focused.failure = "the window never took the input focus";
        return focused;
    }
    before = x11.snapshot(focused.main);
    if (!before) {
        focused.failure = "no snapshot of the window";
        return focused;
    }
    const Box& object = focused.object;
    click(ox + (object.left + object.right) / 2, oy + (object.top + object.bottom) / 2 + belowObject);
    const bool titled = editor.waitUntil(std::chrono::seconds(30), [&] {
        const auto now = x11.snapshot(focused.main);
        if (!now)
            return false;
        focused.title = findTitleRow(*before, *now);
        return focused.title.top >= 0;
    });
    if (!titled)
        focused.failure = "no title row appeared; editor said:\n" + editor.standardError();
    return focused;
}

} // namespace EditorTest
