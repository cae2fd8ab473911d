#pragma once

// The mouse-target service: the panes and controls are rectangles inside the
// one main window, so the window system cannot tell them apart. Every mouse,
// key, character, input-method, context-menu and file-drop message of the
// window passes through dispatch before anything else, and the service hands
// it to one target (WindowMouse), chosen by rectangle and depth. It keeps
// which target is hovered, pressed, dragging, has the keyboard focus, holds
// a key, receives a file drag or picks a screen colour, and it owns the
// table of mouse cursors.
//
// A dispatch lock guards the handlers: a hit test gives a target only while
// no handler runs, and a message that arrives while one runs (a handler that
// runs a nested loop) finds no target. The lock is freed when the handler's
// step ends, however it ends.
//
// Targets follow these protocols (they write the fields below themselves,
// or through the helpers):
// - taking the keyboard focus: killFocus(null), become focusTarget with the
//   focus flag set, give the window the platform focus; a target that takes
//   text through the input method associates it, any other dissociates it
//   (takeFocus does all of it);
// - holding a key: a target that must know when a key is released becomes
//   keyHoldTarget with the key, only when no hold exists (key 0x10000: held
//   until the focus changes);
// - picking a screen colour: beginPickColor; the next left click or the
//   window's deactivation ends the pick.
//
// Times come from the setting service (double-click time, drag distances)
// and from tickCount, which tests replace.
//
// One service exists at a time; while it does, current() reaches it. Main
// thread only.

#include "platform/MainWindow.h"
#include "window/WindowProcHook.h"

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

namespace Window {

class WindowMouse;

class WindowMouseService {
public:
    // Messages the service handles besides those of Platform::MainWindow.
    static constexpr std::uint32_t kMessageDragOver = 0x401;
    static constexpr std::uint32_t kMessageDrop = 0x402;
    static constexpr std::uint32_t kMessageDragLeave = 0x403;
    // Held until the focus changes (keyHoldKey).
    static constexpr std::int32_t kKeyHoldFocus = 0x10000;

    // One entry of the cursor table: a system cursor, or one of the
    // program's own images (by its resource id).
    struct MouseCursor {
        std::int32_t resourceId = 0; // 0 for the hidden entry
        bool system = true;
        Platform::MainWindow::CursorShape shape = Platform::MainWindow::CursorShape::Arrow;
        bool loaded = false;

        // Applies the current cursor of the service when it differs from
        // the one last applied: loads it on first use and sets it on the
        // window. Throws "LoadCursor" when a program cursor is missing.
        static void updateWindowCursor();
    };
    // The table's entries, in its order.
    enum CursorIndex : std::size_t {
        CursorHidden,
        CursorArrow,
        CursorSizeWestEast,
        CursorSizeNorthSouth,
        CursorMove,
        CursorHand,
        CursorTextBeam,
        CursorForbidden,
        CursorBusy,
        CursorWorkingInBackground,
        Cursor129,
        Cursor143,
        Cursor130,
        Cursor32652,
        Cursor32653,
        Cursor32657,
        Cursor32658,
        CursorCount
    };

    // An empty target list, no hover, press or focus, the arrow both the
    // default and the current cursor. Throws when a service exists already.
    WindowMouseService();
    ~WindowMouseService();
    WindowMouseService(const WindowMouseService&) = delete;
    WindowMouseService& operator=(const WindowMouseService&) = delete;

    // The service that exists now, or null.
    static WindowMouseService* current();

    // Offered every message of the main window before its own handler; true
    // when it was handled (the window then answers 0).
    bool dispatch(WindowHandle hwnd, std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam);

    const std::vector<WindowMouse*>& getTargets() const { return targets; }
    WindowMouse* getHover() const { return hoverTarget; }
    WindowMouse* getPress() const { return pressTarget; }
    WindowMouse* getFocus() const { return focusTarget; }

    // A target enters the list when made.
    void addMouse(WindowMouse* target);
    // Removes the target (the last entry takes its place) and every
    // reference to it: focus, pressed, hover, drop, key-hold and colour-pick
    // targets. The drag flag stays.
    void removeMouse(WindowMouse* target);

    // The target under the client point: the pressed target while there is
    // one; else the deepest visible target whose rectangle holds the point
    // (right and bottom edges excluded), equal depths by the nearer centre;
    // null when that one is disabled (it shields what lies beneath) or
    // while a handler runs.
    WindowMouse* hitTest(std::int32_t x, std::int32_t y);
    WindowMouse* hitTestIf(std::int32_t x, std::int32_t y, const std::function<bool(WindowMouse*)>& predicate);

    // Called by a target inside procMouseDown: it holds the press and a
    // drag runs from the press point (x, y, target pixels); then the cursor
    // becomes current (the hidden one keeps the pointer where it is).
    void beginDrag(std::int32_t x, std::int32_t y, MouseCursor* cursor);
    void beginDrag(std::int32_t x, std::int32_t y, CursorIndex cursor) { beginDrag(x, y, getCursor(cursor)); }
    // True while a drag runs and the target holds the press.
    bool isDragging(const WindowMouse* target) const;
    void leaveHover();
    // Takes the focus from its target unless that is the given one; true
    // when it did.
    bool killFocus(WindowMouse* next);
    // The focus protocol for target: it takes the keyboard focus, with the
    // input method on when takesText.
    void takeFocus(WindowMouse* target, bool takesText);
    // Screen colour picking: target picks with the cursor shown.
    void beginPickColor(WindowMouse* target, MouseCursor* cursor);
    // Ends the pick: cancelled when the pointer last moved inside the pick
    // target, else the screen pixel under the pointer.
    void finishPickColor();
    // Ends the pick without a colour.
    void cancelPickColor();
    // A hold whose key is up (or, for kKeyHoldFocus, with no focus target)
    // ends.
    void releaseKeyHold();
    // A shortcut key that runs a command abandons the press as a lost
    // capture does: the pressed target gets procMouseRelease and a drag
    // ends.
    void abandonPress();
    // The program ends a drag before the button is released: the pressed
    // target loses its pressed flag and, when a drag runs, the drag ends
    // and the target gets procMouseCancel; the default cursor becomes
    // current.
    void cancelDrag();
    // After a popup menu, which swallows the release of a button held when
    // it opened: the press ends the same way when no button is held now.
    void finishReleasedPress();
    // Makes the table entry current and applies it now (outside a dispatch
    // step: setProgress, the player).
    void setCurrentCursor(CursorIndex index);
    void setDefaultCursor(CursorIndex index);

    MouseCursor* getCursor(CursorIndex index) { return &cursors[index]; }
    bool isCursor(const MouseCursor* cursor, CursorIndex index) const { return cursor == &cursors[index]; }

    // Milliseconds of a monotonic clock (GetTickCount64); tests replace it.
    std::function<std::uint64_t()> tickCount;

    // ---- the state, as targets and the window see it

    WindowHandle window = nullptr; // the main window
    std::array<MouseCursor, CursorCount> cursors;
    MouseCursor* defaultCursor = nullptr;
    MouseCursor* currentCursor = nullptr;
    MouseCursor* appliedCursor = nullptr; // last applied to the window
    std::vector<WindowMouse*> targets;    // in registration order
    bool inputContextAssociated = true;
    WindowMouse* focusTarget = nullptr;
    WindowMouse* pressTarget = nullptr;
    WindowMouse* hoverTarget = nullptr;
    WindowMouse* dropTarget = nullptr;
    WindowMouse* keyHoldTarget = nullptr;
    std::int32_t keyHoldKey = 0;
    WindowMouse* pickColorTarget = nullptr;
    bool drag = false;
    std::int32_t dragOriginX = 0; // window pixels
    std::int32_t dragOriginY = 0;
    bool dragStarted = false;
    // Where a hidden-cursor drag holds the pointer (screen), and where the
    // pointer was last seen during it.
    std::int32_t savedCursorX = 0;
    std::int32_t savedCursorY = 0;
    std::int32_t pointerX = 0;
    std::int32_t pointerY = 0;
    std::uint32_t lastButtonMessage = 0;
    std::uint64_t lastPressTick = 0;
    std::intptr_t lastPressLParam = 0;
    std::intptr_t lastMoveLParam = -1; // no move yet
    std::uint64_t lastWheelTick = 0;
    WindowMouse* lastWheelTarget = nullptr;
    bool doubleClick = false;
    bool rightPressMovedFocus = false;
    bool systemKeyHandled = false;

private:
    class HandlerScope;

    // Ctrl and Shift of the message being handled, set on a target before
    // each call.
    void prepare(WindowMouse* target) const;
    void applyCursor() { MouseCursor::updateWindowCursor(); }

    bool mouseMove(std::uintptr_t wParam, std::intptr_t lParam);
    // The common start of both buttons' presses.
    void pressStart(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam);
    bool leftPress(std::uintptr_t wParam, std::intptr_t lParam);
    bool rightPress(std::int32_t x, std::int32_t y);
    // Steps 5 to 7 of a press: the target takes the press.
    bool takePress(WindowMouse* target, std::int32_t x, std::int32_t y, bool right);
    bool buttonUp(bool right, std::intptr_t lParam);
    bool wheelTurn(std::uintptr_t wParam, std::intptr_t lParam);
    bool captureChanged();
    bool keyDown(std::int32_t key);
    void startComposition();
    void dissociate();
    bool fileDrag(std::uint32_t message, std::intptr_t lParam);
    void dragLeave();
    bool contextMenuAt(std::intptr_t lParam);
    std::int32_t doubleClickTime() const;

    // The dispatch step being handled: whether its hit test took the lock.
    HandlerScope* scope_ = nullptr;
    bool messageCtrl_ = false;
    bool messageShift_ = false;
};

} // namespace Window
