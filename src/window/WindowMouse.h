#pragma once

// Base of every mouse target of the main window: panes, controls and the
// window service. The mouse-target service hands each mouse and key message
// to one target through the operations below, in their slot order.
// Coordinates (x, y) are relative to the target's rectangle.
//
// A target is hit through its rectangle (a pointer to its owner's rectangle,
// client pixels) and its depth: the window service 0, panes 100, a pane's
// control area 200, a control one more than its container; deeper targets
// win.
//
// So far only the window service gives a rectangle: the other targets keep a
// null one and are never hit. The service does not route messages yet, so
// callers (and tests) invoke the operations directly.

#include <cstdint>
#include <string>

namespace Window {

class WindowMouse {
public:
    // A target's rectangle in client pixels of the main window.
    struct Rect {
        std::int32_t x = 0;
        std::int32_t y = 0;
        std::int32_t width = 0;
        std::int32_t height = 0;
    };

    // Appends the target to the list of the mouse-target service that exists
    // now (when one does). Without a rectangle it is never hit.
    WindowMouse();
    WindowMouse(const Rect* hitRect, std::int32_t depth);
    // Leaves that list.
    virtual ~WindowMouse();
    WindowMouse(const WindowMouse&) = delete;
    WindowMouse& operator=(const WindowMouse&) = delete;

    virtual void procMouseMove(std::int32_t x, std::int32_t y);
    // During the target's drag: the offset from the press point.
    virtual void procMouseDrag(std::int32_t dx, std::int32_t dy);
    // The program ends the target's drag before the button is released.
    virtual void procMouseCancel();
    virtual bool procKeyDrag(std::int32_t virtualKey);
    virtual void procKeyRelease();
    virtual void procMouseDown(std::int32_t x, std::int32_t y);
    virtual void procMouseUp(std::int32_t x, std::int32_t y);
    virtual void procRButtonDown(std::int32_t x, std::int32_t y);
    virtual void procRButtonUp(std::int32_t x, std::int32_t y);
    virtual void procMouseEnter();
    virtual void procMouseLeave();
    virtual void procMouseRelease();
    virtual void procMouseWheel(std::int32_t x, std::int32_t y, std::int32_t delta);
    virtual bool isWheelEnabled();
    virtual bool procKeyDown(std::int32_t virtualKey);
    virtual bool procChar(char16_t character);
    // Calls procChar for each character.
    virtual void procString(const std::u16string& text);
    virtual void procKillFocus(WindowMouse* next);
    virtual void procContextMenu(std::int32_t x, std::int32_t y);
    virtual bool procFocusIme(bool& associated);
    virtual void procMouseHover();

    // Ctrl and Shift as the message being handled had them (the state at
    // the time of the message, not the keyboard's state now). The
    // mouse-target service sets both before each call; until it routes
    // messages, callers set them.
    bool ctrlKey = false;
    bool shiftKey = false;

    bool pressed = false;
    bool hover = false;
    bool focus = false;
    bool enabled = true;
    bool visible = true;
    bool wheel = false; // the target takes the mouse wheel

    const Rect* hitRect = nullptr; // not owned; null: never hit
    std::int32_t depth = 0;
};

} // namespace Window
