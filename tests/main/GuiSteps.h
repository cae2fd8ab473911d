#pragma once

// Steps the real-window tests share: finding the main window and closing the
// editor as a user would, waiting for the editor's main window to show the
// timeline's object, waiting for a window to rest, activating the window (a click into its footer, or the
// focus set through Xlib), keys pressed and text typed through XTest, new
// dialogs, the File menu and its file dialogs, the player bar.
//
// Brings main/EditorProcess.h with it: include it after the headers that
// Xlib's macros would break.

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/XTestPointer.h"

#include "main/EditorProcess.h"
#include "main/TimelineObjectOnScreen.h"

namespace EditorTest {

// How long a test waits for a freshly started editor to show its window, its
// first picture or its first box. A start takes seconds; on a machine loaded
// far past its cores it takes many times that. The limit only ends a hang.
inline constexpr std::chrono::seconds kStartLimit{300};

// Which window titled as the project counts as the main window.
enum class MainWindowPick {
    // The first one, looked up again on each check.
    First,
    // The last viewable one that is not a dialog; once found, kept.
    LastViewableNotDialog,
};

// The bytes of a file the editor wrote (empty when there is none).
inline std::string readWholeFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// The CPU time in clock ticks that a /proc stat text tells: its user time,
// with its system time too when withSystem; -1 when it cannot be read.
inline long statTicks(const std::string& stat, bool withSystem)
{
    // After the name in brackets: state, then fields 4 to 13, then utime
    // and stime.
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos)
        return -1;
    std::istringstream fields(stat.substr(close + 2));
    std::string field;
    long ticks = 0;
    for (int index = 3; index <= 15 && fields >> field; ++index)
        if (index == 14 || (index == 15 && withSystem))
            ticks += std::atol(field.c_str());
    return ticks;
}

// The CPU time (user, in clock ticks) the editor's video object worker has
// used so far; -1 while it has no such thread.
inline long objectWorkerTicks(pid_t pid)
{
    const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
        std::string name = readWholeFile(task.path() / "comm");
        while (!name.empty() && name.back() == '\n')
            name.pop_back();
        // The kernel keeps 15 bytes of "RenderObjectWorkerVideo".
        if (name == "RenderObjectWor")
            return statTicks(readWholeFile(task.path() / "stat"), false);
    }
    return -1;
}

// The CPU time (user and system, in clock ticks) all threads of the process
// have used so far; -1 when it cannot be read.
inline long processTicks(pid_t pid)
{
    return statTicks(readWholeFile("/proc/" + std::to_string(pid) + "/stat"), true);
}

// The last viewable window titled title that is not a dialog (the main
// window), or 0.
inline Window findMainWindow(const X11Session& x11, const char* title)
{
    Window main = 0;
    for (Window window : x11.findWindows(title))
        if (!x11.isDialog(window) && x11.isViewable(window))
            main = window;
    return main;
}

// Ends the editor as a user would: asks each main window titled title (or,
// in turn, titled also) to close, once, as a window manager's close button
// does, until the process ends; its wait status, or nothing when it did not
// end within limit.
inline std::optional<int> closeEditorWindows(EditorProcess& editor, const X11Session& x11, const char* title,
                                             const char* also = nullptr,
                                             std::chrono::seconds limit = std::chrono::seconds(60))
{
    std::set<Window> closed;
    return editor.waitForExit(limit, [&] {
        for (const char* name : {title, also})
            if (name != nullptr)
                for (Window window : x11.findWindows(name))
                    if (!x11.isDialog(window) && closed.insert(window).second)
                        x11.requestClose(window);
    });
}

// The main window, the snapshot in which the timeline object showed, and
// the object.
struct ShownProject {
    Window main = 0;
    std::optional<X11Session::Snapshot> shot;
    Box object;
};

// Waits up to limit for the main window titled title to show the timeline's
// video object, more than 20 pixels wide, and whatever ready asks of the same
// snapshot; true when it did, with shown holding what was seen.
inline bool waitForTimelineObject(EditorProcess& editor, const X11Session& x11, const char* title,
                                  std::chrono::seconds limit, MainWindowPick pick, ShownProject& shown,
                                  const std::function<bool(const X11Session::Snapshot&)>& ready = {})
{
    return editor.waitUntil(limit, [&] {
        if (pick == MainWindowPick::First) {
            const std::vector<Window> found = x11.findWindows(title);
            if (found.empty())
                return false;
            shown.main = found.front();
        } else {
            if (const Window main = findMainWindow(x11, title))
                shown.main = main;
            if (shown.main == 0)
                return false;
        }
        shown.shot = x11.snapshot(shown.main);
        if (!shown.shot)
            return false;
        shown.object = findVideoObject(*shown.shot);
        return !shown.object.empty() && shown.object.right - shown.object.left > 20 && (!ready || ready(*shown.shot));
    });
}

// Waits up to limit for a viewable main window (not a dialog) titled title;
// the last one found, or 0.
inline Window waitForMainWindowTitled(EditorProcess& editor, const X11Session& x11, const char* title,
                                      std::chrono::seconds limit)
{
    Window main = 0;
    editor.waitUntil(limit, [&] { return (main = findMainWindow(x11, title)) != 0; });
    return main;
}

// Waits up to 60 s for the window to rest: what pick takes from its
// snapshots stays the same for 300 ms (a busy machine may still be painting
// a scroll, a hover or a late repaint) and accept takes it. The last
// snapshot taken, or nothing when none could be.
template <typename Pick, typename Accept>
std::optional<X11Session::Snapshot> waitForRest(EditorProcess& editor, const X11Session& x11, Window window, Pick pick,
                                                Accept accept)
{
    std::optional<X11Session::Snapshot> last;
    decltype(pick(*last)) picked{};
    auto since = std::chrono::steady_clock::now();
    editor.waitUntil(std::chrono::seconds(60), [&] {
        auto shot = x11.snapshot(window);
        if (!shot)
            return false;
        auto now = pick(*shot);
        const bool same = last && now == picked;
        last = std::move(shot);
        if (!same || !accept(now)) {
            picked = std::move(now);
            since = std::chrono::steady_clock::now();
            return false;
        }
        return std::chrono::steady_clock::now() - since >= std::chrono::milliseconds(300);
    });
    return last;
}

template <typename Pick>
std::optional<X11Session::Snapshot> waitForRest(EditorProcess& editor, const X11Session& x11, Window window, Pick pick)
{
    return waitForRest(editor, x11, window, pick, [](const auto&) { return true; });
}

// Clicks (through click, which takes screen coordinates) into the footer of
// the window, whose snapshot gives its size: the click only activates the
// window. Then waits up to 30 s for the window to take the input focus.
template <typename Click>
bool activateThroughFooter(EditorProcess& editor, const X11Session& x11, Window main, const X11Session::Snapshot& shot,
                           Click click)
{
    const auto [ox, oy] = x11.screenOrigin(main);
    click(ox + shot.width / 2, oy + shot.height - 12);
    return editor.waitUntil(std::chrono::seconds(30), [&] { return x11.hasInputFocus(main); });
}

// Gives the window the input focus through Xlib and waits up to 30 s until
// it has it.
inline bool giveInputFocus(EditorProcess& editor, const X11Session& x11, Window main)
{
    XSetInputFocus(x11.get(), main, RevertToParent, CurrentTime);
    XSync(x11.get(), False);
    return editor.waitUntil(std::chrono::seconds(30), [&] { return x11.hasInputFocus(main); });
}

// Presses key and lets it go with the held keys down around it.
inline void press(TestSupport::XTestPointer& keys, std::initializer_list<const char*> held, const char* key)
{
    for (const char* modifier : held)
        keys.key(modifier, true);
    keys.key(key, true);
    keys.key(key, false);
    for (const char* modifier : held)
        keys.key(modifier, false);
    keys.sync();
}

inline void press(TestSupport::XTestPointer& keys, const char* modifier, const char* key)
{
    press(keys, {modifier}, key);
}

// Presses key alone and lets it go.
inline void key(TestSupport::XTestPointer& keys, const char* name)
{
    press(keys, {}, name);
}

// Types text through XTest on the US layout Xvfb starts with: capitals and
// "_" with Shift held. Only the characters of the tests' paths are known.
inline void typeText(TestSupport::XTestPointer& keys, const std::string& text)
{
    for (const char c : text) {
        std::string name(1, c);
        bool shift = c >= 'A' && c <= 'Z';
        if (c == '/')
            name = "slash";
        else if (c == '.')
            name = "period";
        else if (c == '-')
            name = "minus";
        else if (c == '_') {
            name = "minus";
            shift = true;
        }
        if (shift)
            keys.key("Shift_L", true);
        keys.key(name.c_str(), true);
        keys.key(name.c_str(), false);
        if (shift)
            keys.key("Shift_L", false);
    }
    keys.sync();
}

inline std::set<Window> viewableWindows(const X11Session& x11)
{
    std::set<Window> result;
    for (const auto& window : x11.viewableTopLevels())
        result.insert(window.id);
    return result;
}

// The viewable windows without a frame (popups such as a completion list),
// tool tips left out: a tip shows once the pointer has rested on a control
// that has one, and may still show after the menu or list it would be taken
// for has gone.
inline std::set<Window> framelessWindows(const X11Session& x11)
{
    std::set<Window> result;
    for (const auto& window : x11.viewableTopLevels()) {
        if (!window.overrideRedirect)
            continue;
        const std::vector<std::string> types = x11.atomNames(window.id, "_NET_WM_WINDOW_TYPE");
        if (std::find(types.begin(), types.end(), "_NET_WM_WINDOW_TYPE_TOOLTIP") == types.end())
            result.insert(window.id);
    }
    return result;
}

// The viewable windows without a frame that were not among the known
// windows: the popups of a menu opened since they were taken.
inline std::set<Window> newFramelessWindows(const X11Session& x11, const std::set<Window>& known)
{
    std::set<Window> result;
    for (Window window : framelessWindows(x11))
        if (known.count(window) == 0)
            result.insert(window);
    return result;
}

// A viewable dialog that was not among the known windows, or 0.
inline Window newDialog(const X11Session& x11, const std::set<Window>& known)
{
    for (const auto& window : x11.viewableTopLevels())
        if (known.count(window.id) == 0 && x11.isDialog(window.id))
            return window.id;
    return 0;
}

// Answers an open file dialog with a path: selects the name field's text,
// types the path over it and presses Enter until the dialog goes (a
// completion list the typing opened takes the first Enter). After each
// Enter it waits until the dialog has gone or the list open before it has,
// so no Enter reaches the main window after the dialog.
inline bool answerFileDialog(const X11Session& x11, EditorProcess& editor, TestSupport::XTestPointer& keys,
                             Window dialog, const std::filesystem::path& path)
{
    if (!giveInputFocus(editor, x11, dialog))
        return false;
    press(keys, {"Control_L"}, "a");
    typeText(keys, path.string());
    for (int attempt = 0; attempt < 3; ++attempt) {
        const std::set<Window> lists = framelessWindows(x11);
        press(keys, {}, "Return");
        editor.waitUntil(std::chrono::seconds(30), [&] {
            if (!x11.isViewable(dialog))
                return true;
            if (lists.empty())
                return false;
            for (Window window : lists)
                if (x11.isViewable(window))
                    return false;
            return true;
        });
        if (!x11.isViewable(dialog))
            return true;
    }
    return false;
}

// Opens the bar's "ファイル" menu with a click and waits up to 30 s for its
// popup; known gets the windows that showed before it. False when the
// window took no focus or no popup showed. The first click into a window
// nobody activated goes no further, so it goes to the bar's empty right end
// first.
inline bool openFileMenu(const X11Session& x11, EditorProcess& editor, TestSupport::XTestPointer& keys, Window main,
                         std::set<Window>& known)
{
    const auto [ox, oy] = x11.screenOrigin(main);
    const auto [width, height] = x11.size(main);
    (void)height;
    keys.moveTo(ox + width - 10, oy + 8);
    keys.button(1, true);
    keys.button(1, false);
    keys.sync();
    if (!giveInputFocus(editor, x11, main))
        return false;
    known = viewableWindows(x11);
    keys.moveTo(ox + 20, oy + 8);
    keys.button(1, true);
    keys.button(1, false);
    keys.sync();
    // The menu is a popup (override-redirect) window: wait until one shows.
    return editor.waitUntil(std::chrono::seconds(30), [&] { return viewableWindows(x11) != known; });
}

// Chooses the entry downs rows below the top of the bar's "ファイル" menu
// with the keys ("プロジェクトを開く" is 2), and waits up to 30 s for the
// dialog it opens; that dialog, or 0.
inline Window chooseFromFileMenu(const X11Session& x11, EditorProcess& editor, TestSupport::XTestPointer& keys,
                                 Window main, int downs)
{
    std::set<Window> known;
    if (!openFileMenu(x11, editor, keys, main, known))
        return 0;
    for (int step = 0; step < downs; ++step)
        press(keys, {}, "Down");
    press(keys, {}, "Return");
    Window dialog = 0;
    editor.waitUntil(std::chrono::seconds(30), [&] { return (dialog = newDialog(x11, known)) != 0; });
    return dialog;
}

// The player bar below the preview, as the shipped style lays it out.
struct PlayerBar {
    int top = 0;      // its first row
    int height = 32;  // its rows
    int trackEnd = 0; // where its counter and track bar end, from the left
    int playX = 0;    // the middle of its play button
    int playY = 0;
};

// Finds the player bar in a snapshot of the main window from the picture the
// preview shows (its top-left pixel at pictureAt, pictureWidth ×
// pictureHeight) and the level meter right of it, whose green reaches down to
// the bar; nothing when no meter shows there.
inline std::optional<PlayerBar> findPlayerBar(const X11Session::Snapshot& shot, std::pair<int, int> pictureAt,
                                              int pictureWidth, int pictureHeight)
{
    // The meter's width and its green colours (lit, unlit).
    constexpr int kMeterWidth = 40;
    const auto isMeterGreen = [](unsigned long rgb) { return rgb == 0x30d050 || rgb == 0x206830; };
    PlayerBar bar;
    // The meter's left bar starts 2 pixels into it; looked for off the
    // middle row, which holds the meter's -30 dB tick.
    const int middle = pictureAt.second + pictureHeight / 2 + 7;
    int meterX = -1;
    for (int x = pictureAt.first + pictureWidth; x < shot.width && meterX < 0; ++x)
        if (isMeterGreen(shot.at(x, middle)))
            meterX = x - 2;
    if (meterX < 0)
        return std::nullopt;
    bar.top = -1;
    for (int y = middle; y < shot.height; ++y)
        if (isMeterGreen(shot.at(meterX + 5, y)))
            bar.top = y + 1;
    if (bar.top <= middle)
        return std::nullopt;
    // The content cell ends 6 pixels inside the pane; the button cell starts
    // 10P - 82 pixels before that end, the track bar ends 6 pixels earlier.
    const int contentRight = meterX + kMeterWidth - 6;
    const int buttonCell = contentRight + 82 - 10 * bar.height;
    bar.trackEnd = contentRight + 76 - 10 * bar.height;
    // The play button: the first of the button cell.
    bar.playX = buttonCell + (bar.height - 12) / 2;
    bar.playY = bar.top + 6 + (bar.height - 12) / 2;
    return bar;
}

// Chooses the bottom entry of the bar's "ファイル" menu ("終了") with the
// keys: Up from no entry reaches the last one. True once the menu showed and
// the keys went to it; nothing is waited for after.
inline bool chooseExitFromFileMenu(const X11Session& x11, EditorProcess& editor, TestSupport::XTestPointer& keys,
                                   Window main)
{
    std::set<Window> known;
    if (!openFileMenu(x11, editor, keys, main, known))
        return false;
    press(keys, {}, "Up");
    press(keys, {}, "Return");
    return true;
}

} // namespace EditorTest
