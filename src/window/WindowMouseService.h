#pragma once

// The mouse-target service: every mouse target of the main window enters its
// list when made, and the service remembers which target the mouse hovers,
// which one it pressed and which one has the focus. It is made before the
// window service and the panes, whose controls are mouse targets.
//
// So far targets enter and leave the list, and dispatch takes no message:
// routing the window's mouse messages to them follows with the window
// framework.
//
// One service exists at a time; while it does, current() reaches it. Main
// thread only.

#include "window/WindowProcHook.h"

#include <cstdint>
#include <vector>

namespace Window {

class WindowMouse;

class WindowMouseService {
public:
    // An empty target list and no hover, press or focus. Throws when a
    // service exists already.
    WindowMouseService();
    ~WindowMouseService();
    WindowMouseService(const WindowMouseService&) = delete;
    WindowMouseService& operator=(const WindowMouseService&) = delete;

    // The service that exists now, or null.
    static WindowMouseService* current();

    const std::vector<WindowMouse*>& getTargets() const { return targets_; }
    // A target enters the list when made and leaves it when destroyed; a
    // target that leaves is no longer hovered, pressed or focused.
    void addMouse(WindowMouse* target);
    void removeMouse(WindowMouse* target);
    WindowMouse* getHover() const { return hover_; }
    WindowMouse* getPress() const { return press_; }
    WindowMouse* getFocus() const { return focus_; }

    // Offered every message of the main window before its own handler; true
    // when a target took it (the window then answers 0). So far always false.
    bool dispatch(WindowHandle hwnd, std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam);

private:
    std::vector<WindowMouse*> targets_;
    WindowMouse* hover_ = nullptr;
    WindowMouse* press_ = nullptr;
    WindowMouse* focus_ = nullptr;
};

} // namespace Window
