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
// The mouse-target service (WindowMouseService) chooses the target of each
// message by rectangle and depth and calls the operations below; a target
// destroyed while referenced (hovered, pressed, focused, receiving a drag)
// is forgotten everywhere.

#include <cstdint>
#include <string>

namespace Window {

class WindowMouseService;
struct DropRecord;

class WindowMouse {
public:
    // A target's rectangle in client pixels of the main window.
    struct Rect {
        std::int32_t x = 0;
        std::int32_t y = 0;
        std::int32_t width = 0;
        std::int32_t height = 0;
    };

    // A colour picked from the screen.
    struct PickedColor {
        std::uint8_t red = 0;
        std::uint8_t green = 0;
        std::uint8_t blue = 0;
    };

    // Appends the target to the list of the mouse-target service that exists
    // now (when one does). Without a rectangle it is never hit. Enabled and
    // visible; the other flags clear.
    WindowMouse();
    WindowMouse(const Rect* hitRect, std::int32_t depth);
    // Leaves that list.
    virtual ~WindowMouse();
    WindowMouse(const WindowMouse&) = delete;
    WindowMouse& operator=(const WindowMouse&) = delete;

    // For targets that take no mouse input (labels, frames, layout cells):
    // leaves the service's list, so presses fall through to what lies
    // beneath.
    void leaveTargetList();
    // Whether the target can be hit: it is visible, and so is everything it
    // lies inside (a control's parents and the control owning its area).
    virtual bool isVisibleAllTheWay() const;
    // Whether the target takes what reaches it: it is enabled, and so is
    // everything it lies inside.
    virtual bool isEnabledAllTheWay() const;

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
    // The input method's text being composed while the target has the
    // focus, with the cursor in it (UTF-16 units); empty when the
    // composition ended. The default does nothing.
    virtual void procPreedit(const std::u16string& text, std::int32_t cursor);
    virtual void procKillFocus(WindowMouse* next);
    virtual void procContextMenu(std::int32_t x, std::int32_t y);
    // A composition starts while the target has the focus; false ends it
    // (the service then takes the input method away).
    virtual bool procFocusIme(bool& associated);
    // Files dragged over the target at (x, y); true: it would take them.
    virtual bool procDragOver(std::int32_t x, std::int32_t y, DropRecord& record);
    // Files dropped on the target; true when taken.
    virtual bool procDrop(std::int32_t x, std::int32_t y, DropRecord& record);
    // The file drag left the target (or ended).
    virtual void procDragLeave();
    // The screen colour pick ended: the colour, or null when cancelled.
    virtual void procPickColor(const PickedColor* color);
    virtual void procMouseHover();

    // Ctrl and Shift as the message being handled had them (the state at
    // the time of the message, not the keyboard's state now). The
    // mouse-target service sets both before each call.
    bool ctrlKey = false;
    bool shiftKey = false;

    bool pressed = false;     // holds the current press (beginDrag)
    bool hover = false;       // is the hover target
    bool focus = false;       // has the keyboard focus
    bool enabled = true;      // a disabled target (or one inside it) is still hit and swallows what reaches it
    bool visible = true;      // an invisible target is never hit, nor is anything inside it
    bool contextMenu = false; // takes WM_CONTEXTMENU
    bool rightButton = false; // takes right-button presses
    bool wheel = false;       // takes the mouse wheel
    bool drop = false;        // takes file drags
    // The service the target entered (null when none existed).
    WindowMouseService* mouseService = nullptr;

    const Rect* hitRect = nullptr; // not owned; null: never hit
    std::int32_t depth = 0;
};

} // namespace Window
