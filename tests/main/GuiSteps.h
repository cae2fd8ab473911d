#pragma once

// Steps the real-window tests share: waiting for the editor's main window to
// show the timeline's object, activating the window (a click into its
// footer, or the focus set through Xlib) and keys pressed through XTest.
//
// Brings main/EditorProcess.h with it: include it after the headers that
// Xlib's macros would break.

#include <chrono>
#include <functional>
#include <initializer_list>
#include <optional>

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
            for (Window window : x11.findWindows(title))
                if (!x11.isDialog(window) && x11.isViewable(window))
                    shown.main = window;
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

} // namespace EditorTest
