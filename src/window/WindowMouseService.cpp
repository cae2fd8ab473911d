/*
 * Turns the messages of a window into calls on mouse targets. A message finds its target by hit
 * test or through a remembered role such as press, hover, focus or drop, and prepare hands that
 * target the Ctrl and Shift state before its handler runs. dispatch is the way in: it opens a
 * HandlerScope, works out the modifier keys and branches by message. A press runs from the button
 * message through takePress and beginDrag to captureChanged, which ends it. Handlers may remove
 * targets or cause nested messages, so role pointers are cleared or compared again around such
 * calls.
 */
#include "window/WindowMouseService.h"

#include "edit/EditService.h"
#include "media/EmbeddedImages.h"
#include "setting/SettingService.h"
#include "system/Exception.h"
#include "window/DropTarget.h"
#include "window/Shortcut.h"
#include "window/ToolTips.h"
#include "window/WindowMouse.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>

namespace Window {

namespace {

// The one registered service. The constructor claims the slot and the destructor empties it, so
// current() gives null while no service exists.
std::atomic<WindowMouseService*> currentWindowMouseService{nullptr};

// The dispatch lock: set while a handler that found a target runs.
bool dispatchLocked = false;

using Message = Platform::MainWindow::Message;
using Shape = Platform::MainWindow::CursorShape;

constexpr std::int32_t kKeyShift = 0x10;
constexpr std::int32_t kKeyControl = 0x11;
// The Alt key; leftPress reads it for the option that turns Alt + left click into a right click.
constexpr std::int32_t kKeyMenu = 0x12;

// Client points as the mouse messages carry them: signed 16-bit halves.
std::int32_t pointX(std::intptr_t lParam)
{
    // The cast to a signed 16-bit value keeps points left of or above the client area negative: a
    // low half of 0xFFF6 gives -10, not 65526. Such points arrive while the window has the
    // capture.
    return static_cast<std::int16_t>(static_cast<std::uint32_t>(lParam) & 0xFFFF);
}
std::int32_t pointY(std::intptr_t lParam)
{
    return static_cast<std::int16_t>((static_cast<std::uint32_t>(lParam) >> 16) & 0xFFFF);
}

// The rectangle is half open: x = 10 with width = 5 covers 10 to 14. A target without a rectangle
// contains no point, which is why hitTestIf may dereference hitRect once this test has passed.
bool contains(const WindowMouse* target, std::int32_t x, std::int32_t y)
{
    const WindowMouse::Rect* r = target->hitRect;
    return r != nullptr && x >= r->x && y >= r->y && x < r->x + r->width && y < r->y + r->height;
}

// Client to target coordinates. The rectangle can be null here, because hitTestIf returns the
// press target without looking at its rectangle; the client coordinate then passes through
// unchanged.
std::int32_t localX(const WindowMouse* target, std::int32_t x)
{
    return target->hitRect ? x - target->hitRect->x : x;
}
std::int32_t localY(const WindowMouse* target, std::int32_t y)
{
    return target->hitRect ? y - target->hitRect->y : y;
}

bool isMouseMessage(std::uint32_t message)
{
    return message >= Message::kMouseMove && message <= Message::kMouseHWheel;
}

} // namespace

// Frees the dispatch lock when the step whose hit test took it ends, also
// when a handler throws: a lock left taken would leave all later input
// without a target.
class WindowMouseService::HandlerScope {
public:
    // Scopes form a chain through outer_, since a handler may cause another dispatch. hitTestIf
    // marks the innermost scope, so a nested step frees just the lock it took itself and leaves
    // one held by an outer step alone.
    explicit HandlerScope(WindowMouseService& service) : service_(service), outer_(service.scope_)
    {
        service_.scope_ = this;
    }
    ~HandlerScope()
    {
        service_.scope_ = outer_;
        if (tookLock)
            dispatchLocked = false;
    }
    HandlerScope(const HandlerScope&) = delete;
    HandlerScope& operator=(const HandlerScope&) = delete;

    // Set by hitTestIf when this step takes the lock. It stays false in a nested step that found
    // the lock already taken.
    bool tookLock = false;

private:
    WindowMouseService& service_;
    HandlerScope* outer_;
};

WindowMouseService::WindowMouseService()
{
    WindowMouseService* expected = nullptr;
    // Claims the slot in one atomic step. A second service throws here, and as its destructor then
    // does not run, the first one stays registered.
    if (!currentWindowMouseService.compare_exchange_strong(expected, this))
        throw System::makeException("Window::WindowMouseService::WindowMouseService",
                                    "mouse-target service already exists", nullptr);
    // Milliseconds from a steady clock, so the differences taken for double clicks, drag start and
    // wheel pauses do not jump when the wall clock is set.
    tickCount = [] {
        return static_cast<std::uint64_t>(
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
                .count());
    };
    // The cursor table: system entries are the window system's shapes, the
    // three program cursors the images of the slider controls.
    const MouseCursor table[CursorCount] = {
        {0, true, Shape::Hidden},
        {32512, true, Shape::Arrow},
        {32644, true, Shape::SizeWestEast},
        {32645, true, Shape::SizeNorthSouth},
        {32646, true, Shape::SizeAll},
        {32649, true, Shape::Hand},
        {32513, true, Shape::TextBeam},
        {32648, true, Shape::Forbidden},
        {32514, true, Shape::Busy},
        {32650, true, Shape::WorkingInBackground},
        {129, false, Shape::Image},
        {143, false, Shape::Image},
        {130, false, Shape::Image},
        {32652, true, Shape::SplitVertical},
        {32653, true, Shape::SplitHorizontal},
        // The west and east pan arrows: the nearest shape is the sideways
        // size arrow.
        {32657, true, Shape::SizeWestEast},
        {32658, true, Shape::SizeWestEast},
    };
    // The rows are reached by CursorIndex, so their order must match that enumeration. The cursor
    // pointers refer into this table and are compared by address; mouseMove recognises a hidden
    // drag by &cursors[CursorHidden].
    std::copy(std::begin(table), std::end(table), cursors.begin());
    defaultCursor = &cursors[CursorArrow];
    currentCursor = defaultCursor;
}

WindowMouseService::~WindowMouseService()
{
    // Targets that outlive the service must not reach it.
    for (WindowMouse* target : targets)
        target->mouseService = nullptr;
    // The exchange empties the slot only if it still holds this service.
    WindowMouseService* expected = this;
    currentWindowMouseService.compare_exchange_strong(expected, nullptr);
}

WindowMouseService* WindowMouseService::current()
{
    return currentWindowMouseService.load();
}

// ---------------------------------------------------------------- targets

void WindowMouseService::addMouse(WindowMouse* target)
{
    // No check for duplicates is made, and removeMouse takes out a single entry, so a target must
    // be added once only.
    target->mouseService = this;
    targets.push_back(target);
}

// Takes a target out of the list and out of every role, without calling its handlers. Code that
// runs a handler and then goes on relies on this: it compares its local pointer with the role
// pointer and finds null if the target has gone.
void WindowMouseService::removeMouse(WindowMouse* target)
{
    // The last entry fills the gap, so removal does not keep the order of the list. The order
    // matters only in hitTestIf, where the earlier of two fully equal candidates wins.
    auto found = std::find(targets.begin(), targets.end(), target);
    if (found != targets.end()) {
        *found = targets.back();
        targets.pop_back();
    }
    // Must come before the loop below, which clears pickColorTarget; otherwise the pointer would
    // stay grabbed with no pick left to release it.
    if (pickColorTarget == target && window != nullptr)
        window->grabPointer(false);
    for (WindowMouse** reference :
         {&focusTarget, &pressTarget, &hoverTarget, &dropTarget, &keyHoldTarget, &pickColorTarget, &lastWheelTarget})
        if (*reference == target)
            *reference = nullptr;
}

WindowMouse* WindowMouseService::hitTest(std::int32_t x, std::int32_t y)
{
    return hitTestIf(x, y, nullptr);
}

// Finds the target for a point. While a press target exists it is the answer wherever the point
// lies, and the predicate is not asked. Otherwise the visible target with the greatest depth wins,
// and at equal depth the one whose centre is nearest. The first success within a dispatch step
// takes the dispatch lock, so a second hit test in that step, or in a step nested in its handler,
// gives null.
WindowMouse* WindowMouseService::hitTestIf(std::int32_t x, std::int32_t y,
                                           const std::function<bool(WindowMouse*)>& predicate)
{
    WindowMouse* result = pressTarget;
    if (result == nullptr) {
        WindowMouse* best = nullptr;
        std::int32_t bestDistance = 0;
        for (WindowMouse* target : targets) {
            if (!contains(target, x, y) || !target->isVisibleAllTheWay())
                continue;
            // Rejected candidates drop out before the depth comparison, so a target that does not
            // want this kind of message does not shield the ones beneath it, unlike a disabled
            // one.
            if (predicate && !predicate(target))
                continue;
            const WindowMouse::Rect& r = *target->hitRect;
            // Horizontal plus vertical distance to the centre. For x = 60, y = 10 and rectangles
            // at (0, 0) of 100 by 20 and at (40, 0) of 40 by 20, the centres are (50, 10) and (60,
            // 10), the distances 10 and 0, and the second target wins.
            const std::int32_t distance = std::abs(r.x + r.width / 2 - x) + std::abs(r.y + r.height / 2 - y);
            if (best == nullptr || target->depth > best->depth ||
                (target->depth == best->depth && distance < bestDistance)) {
                best = target;
                bestDistance = distance;
            }
        }
        // A disabled target shields what lies beneath.
        result = best != nullptr && best->isEnabledAllTheWay() ? best : nullptr;
    }
    if (result == nullptr || dispatchLocked)
        return nullptr;
    // Only a dispatch step takes the lock, and frees it when it ends.
    if (scope_ != nullptr) {
        // Outside a dispatch scope_ is null and the lock is left alone, because nothing would free
        // it afterwards.
        dispatchLocked = true;
        scope_->tookLock = true;
    }
    return result;
}

// Has to run right before each handler call: the flags live in the target and may still be those
// of an earlier message.
void WindowMouseService::prepare(WindowMouse* target) const
{
    target->ctrlKey = messageCtrl_;
    target->shiftKey = messageShift_;
}

// ---------------------------------------------------------------- dispatch

bool WindowMouseService::dispatch(WindowHandle hwnd, std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam)
{
    // The first message decides the window; later ones do not replace it.
    if (window == nullptr)
        window = hwnd;
    // Declared before the key state is touched and lives until the return, so the lock covers the
    // whole step, nested messages included.
    const HandlerScope scope(*this);
    const bool outerCtrl = messageCtrl_;
    const bool outerShift = messageShift_;
    // Ctrl and Shift of this message: the mouse messages carry them, the
    // others take the keyboard as the message found it.
    if (isMouseMessage(message) && message != Message::kMouseWheel) {
        messageCtrl_ = (wParam & Platform::MainWindow::kFlagControl) != 0;
        messageShift_ = (wParam & Platform::MainWindow::kFlagShift) != 0;
    } else if (window != nullptr) {
        messageCtrl_ = window->isKeyDown(kKeyControl);
        messageShift_ = window->isKeyDown(kKeyShift);
    }
    // Puts back the outer message's keys on return and on a throw. pressStart dispatches a move in
    // the middle of a press; without this the press handlers that follow could be given the keys
    // of a nested message.
    struct RestoreKeys {
        WindowMouseService& service;
        bool ctrl;
        bool shift;
        ~RestoreKeys()
        {
            service.messageCtrl_ = ctrl;
            service.messageShift_ = shift;
        }
    } restoreKeys{*this, outerCtrl, outerShift};

    switch (message) {
    case Message::kMouseMove:
        return mouseMove(wParam, lParam);
    case Message::kLButtonDown:
        return leftPress(wParam, lParam);
    case Message::kLButtonUp:
        return buttonUp(false, lParam);
    case Message::kRButtonDown:
        cancelPickColor();
        pressStart(message, wParam, lParam);
        window->setCapture();
        return rightPress(pointX(lParam), pointY(lParam));
    case Message::kRButtonUp:
        return buttonUp(true, lParam);
    case Message::kMouseWheel:
        messageCtrl_ = (wParam & Platform::MainWindow::kFlagControl) != 0;
        messageShift_ = (wParam & Platform::MainWindow::kFlagShift) != 0;
        return wheelTurn(wParam, lParam);
    case Message::kCaptureChanged:
        return captureChanged();
    case Message::kImeChar:
        // The result string came with the composition already.
        return true;
    case Message::kMouseHover:
        // A target that is hovered and also held pressed gets no hover report.
        if (hoverTarget != nullptr && !(hoverTarget == pressTarget && hoverTarget->pressed)) {
            prepare(hoverTarget);
            hoverTarget->procMouseHover();
        }
        return true;
    case Message::kMouseLeave:
    // The pointer has moved onto the window's frame, which counts as leaving the client area.
    case Message::kNcMouseMove:
        leaveHover();
        return true;
    case kMessageDragOver:
    case kMessageDrop:
        return fileDrag(message, lParam);
    case kMessageDragLeave:
        dragLeave();
        return true;
    case Message::kKeyDown:
        return keyDown(static_cast<std::int32_t>(wParam));
    case Message::kKeyUp:
        if (keyHoldTarget != nullptr && static_cast<std::int32_t>(wParam) == keyHoldKey) {
            WindowMouse* target = keyHoldTarget;
            // Cleared before the handler runs, so a hold that the handler starts itself is not
            // wiped afterwards.
            keyHoldTarget = nullptr;
            prepare(target);
            target->procKeyRelease();
        }
        return false;
    case Message::kChar:
        if (focusTarget == nullptr)
            return false;
        prepare(focusTarget);
        return focusTarget->procChar(static_cast<char16_t>(wParam & 0xFFFF));
    case Message::kSysKeyDown: {
        cancelPickColor();
        Shortcut* shortcut = Shortcut::current();
        // Kept for the kSysChar that follows this key, which returns the same answer.
        systemKeyHandled = shortcut != nullptr && shortcut->processKey(static_cast<std::uint32_t>(wParam));
        return systemKeyHandled;
    }
    case Message::kSysChar:
        // The answer of its key: a handled Alt shortcut neither beeps nor
        // opens the menu bar.
        return systemKeyHandled;
    case Message::kImeStartComposition:
        startComposition();
        return false;
    case Message::kImeComposition:
        // One message can carry both flags. The finished text goes in before the new preedit, and
        // focusTarget is tested again below because procString may have changed it.
        if ((lParam & Platform::MainWindow::kResultString) != 0 && focusTarget != nullptr && inputContextAssociated) {
            const std::u16string text = window->getCompositionResult();
            if (!text.empty()) {
                prepare(focusTarget);
                focusTarget->procString(text);
            }
        }
        if ((lParam & Platform::MainWindow::kCompositionString) != 0 && focusTarget != nullptr) {
            prepare(focusTarget);
            focusTarget->procPreedit(window->getCompositionPreedit(), window->getCompositionCursor());
        }
        return false;
    case Message::kActivate:
        // The low half of wParam holds the activation state. Losing activation completes a running
        // pick, and gaining it checks the held key, whose release may have gone to another window.
        if ((wParam & 0xFFFF) == Platform::MainWindow::kInactive)
            finishPickColor();
        else
            releaseKeyHold();
        return false;
    case Message::kKillFocus:
        killFocus(nullptr);
        return true;
    case Message::kContextMenu:
        return contextMenuAt(lParam);
    default:
        // The middle button, the horizontal wheel and the rest.
        return false;
    }
}

std::int32_t WindowMouseService::doubleClickTime() const
{
    const Setting::SettingService* settings = Setting::SettingService::current();
    // Without settings the double-click time is 500 ms. It also serves as the drag delay in
    // mouseMove and the wheel pause in wheelTurn.
    return settings ? settings->doubleClickTime : 500;
}

// ---------------------------------------------------------------- moves

bool WindowMouseService::mouseMove(std::uintptr_t, std::intptr_t lParam)
{
    // A move goes one of three ways: it is dropped, it feeds a running drag of the press target,
    // or it updates the hover target and its cursor.
    std::int32_t x = pointX(lParam);
    std::int32_t y = pointY(lParam);
    if (lParam != lastMoveLParam)
        ToolTips::hideOnMouseMove();
    // A drag with a hidden cursor keeps the pointer in place, so the same position may be reported
    // again and again; the test for repeated positions below is therefore skipped for it.
    const bool hiddenDrag = drag && currentCursor == &cursors[CursorHidden];
    if (!hiddenDrag) {
        if (lParam == lastMoveLParam)
            return true;
        lastMoveLParam = lParam;
    } else if (dragStarted) {
        // The pointer stays where the drag began while the horizontal motion
        // keeps adding up; vertical motion is dropped.
        std::int32_t screenX = x;
        std::int32_t screenY = y;
        window->clientToScreen(screenX, screenY);
        if (screenX != pointerX || screenY != pointerY) {
            // Moves the origin instead of the point. With the pointer held at 500 and a report of
            // 507, the origin drops by 7 and the pointer goes back to 500. The report of that
            // return matches pointerX, so x is taken from the saved position and x - dragOriginX
            // has grown by 7.
            dragOriginX += pointerX - screenX;
            if (window->setCursorPos(savedCursorX, savedCursorY)) {
                // The move back reports itself.
                pointerX = savedCursorX;
                pointerY = savedCursorY;
                return true;
            }
            // The pointer cannot be moved: the motion is counted from where
            // it is now.
            pointerX = screenX;
            pointerY = screenY;
        }
        x = savedCursorX;
        y = savedCursorY;
        window->screenToClient(x, y);
    }
    // During a pick a move only updates lastMoveLParam above, which finishPickColor reads; hover
    // stays as it was.
    if (pickColorTarget != nullptr)
        return true;
    if (drag) {
        if (!dragStarted) {
            // A drag starts once the pointer has moved at all and either the distance or the time
            // is enough. With the fallbacks of 4 pixels and 500 ms, a move of 3 by 3 after 100 ms
            // does not start it, but the same move after 500 ms does, and a move of 4 by 0 starts
            // it at once.
            const std::int32_t dx = std::abs(x - pointX(lastPressLParam));
            const std::int32_t dy = std::abs(y - pointY(lastPressLParam));
            if (dx == 0 && dy == 0)
                return true;
            const Setting::SettingService* settings = Setting::SettingService::current();
            const std::int32_t dragWidth = std::max(settings ? settings->dragWidth : 4, 1);
            const std::int32_t dragHeight = std::max(settings ? settings->dragHeight : 4, 1);
            const std::uint64_t age = tickCount() - lastPressTick;
            if (dx < dragWidth && dy < dragHeight && age < static_cast<std::uint64_t>(doubleClickTime()))
                return true;
            dragStarted = true;
        }
        // The press target may have been removed during the drag; the drag then runs on without a
        // handler until captureChanged.
        if (pressTarget != nullptr && pressTarget->pressed) {
            prepare(pressTarget);
            pressTarget->procMouseDrag(x - dragOriginX, y - dragOriginY);
        }
        applyCursor();
        return true;
    }
    // Reset on each move so that a handler has to ask for its own cursor again; otherwise the last
    // target's cursor would stay after the pointer has left it.
    currentCursor = defaultCursor;
    WindowMouse* target = hitTest(x, y);
    if (target != hoverTarget) {
        leaveHover();
        if (target != nullptr) {
            hoverTarget = target;
            // Set before the handler, so that a leaveHover caused by procMouseEnter still reports
            // the leave.
            target->hover = true;
            prepare(target);
            target->procMouseEnter();
            window->trackMouseEvent(Platform::MainWindow::kTrackHover | Platform::MainWindow::kTrackLeave);
        }
    }
    // The target may be gone by now (procMouseEnter may destroy targets).
    if (target != nullptr && target == hoverTarget) {
        prepare(target);
        target->procMouseMove(localX(target, x), localY(target, y));
    }
    applyCursor();
    return true;
}

void WindowMouseService::leaveHover()
{
    WindowMouse* target = hoverTarget;
    if (target != nullptr && target->hover) {
        // Cleared before the handler: a nested leaveHover then finds hover false and does not
        // report the leave twice.
        target->hover = false;
        prepare(target);
        target->procMouseLeave();
        if (window != nullptr)
            window->trackMouseEvent(Platform::MainWindow::kTrackCancel | Platform::MainWindow::kTrackHover |
                                    Platform::MainWindow::kTrackLeave);
    }
    hoverTarget = nullptr;
}

// ---------------------------------------------------------------- presses

void WindowMouseService::pressStart(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam)
{
    ToolTips::hideOnMouseMove();
    if (!window->hasFocus())
        window->setFocus();
    // With a limit of 500 ms, presses at 1000 and 1300 with equal lParam make a double click; one
    // pixel apart, the second becomes a new first press. A double click leaves the recorded press
    // as it was, so the time keeps counting from the first one.
    const std::uint64_t now = tickCount();
    // A double click is the same button again at the very same point within
    // the double-click time; the window system's own double clicks are not
    // used.
    if (message == lastButtonMessage && now - lastPressTick < static_cast<std::uint64_t>(doubleClickTime()) &&
        lParam == lastPressLParam) {
        doubleClick = true;
        return;
    }
    lastButtonMessage = message;
    lastPressTick = now;
    lastPressLParam = lParam;
    doubleClick = false;
    // Hover and targets follow the press point first.
    if (lParam != lastMoveLParam)
        dispatch(window, Message::kMouseMove, wParam, lParam);
}

// The order matters: pressStart brings hover up to date with a nested move, whose lock is free
// again before the hit test here. The old focus target is then told to let go before the new
// target's press handler runs.
bool WindowMouseService::leftPress(std::uintptr_t wParam, std::intptr_t lParam)
{
    if (pickColorTarget != nullptr) {
        // The click ends the pick and goes no further.
        finishPickColor();
        return false;
    }
    pressStart(Message::kLButtonDown, wParam, lParam);
    window->setCapture();
    const std::int32_t x = pointX(lParam);
    const std::int32_t y = pointY(lParam);
    Edit::EditService* edit = Edit::EditService::current();
    if (edit != nullptr && edit->getOptions().altLeftClickToRightClick != 0 && window->isKeyDown(kKeyMenu))
        return rightPress(x, y);
    WindowMouse* target = hitTest(x, y);
    killFocus(target);
    return takePress(target, x, y, false);
}

bool WindowMouseService::rightPress(std::int32_t x, std::int32_t y)
{
    WindowMouse* target = hitTestIf(x, y, [](WindowMouse* candidate) { return candidate->rightButton; });
    // Kept until buttonUp, which then returns true so that no context menu is asked for.
    rightPressMovedFocus = killFocus(target);
    return takePress(target, x, y, true);
}

// Makes the target the press target and calls its press handler. The result is true only if the
// target is still the press target and marked pressed afterwards, which beginDrag does.
bool WindowMouseService::takePress(WindowMouse* target, std::int32_t x, std::int32_t y, bool right)
{
    if (target != pressTarget) {
        if (pressTarget != nullptr && pressTarget->pressed) {
            WindowMouse* old = pressTarget;
            // Cleared before the handler, so that the end of the capture does not release the same
            // target a second time.
            old->pressed = false;
            prepare(old);
            old->procMouseRelease();
        }
        drag = false;
        // Must be set before the handler below, because beginDrag acts on pressTarget.
        pressTarget = target;
    }
    // A target that is already pressed, for example when a second button goes down, gets no
    // further press call.
    if (target != nullptr && !target->pressed) {
        prepare(target);
        if (right)
            target->procRButtonDown(localX(target, x), localY(target, y));
        else
            target->procMouseDown(localX(target, x), localY(target, y));
    }
    applyCursor();
    return target != nullptr && target == pressTarget && target->pressed;
}

// Marks the press target as held and records where the drag counts from. x and y are relative to
// the target's rectangle: with the rectangle at 100 and x = 12 the origin is 112, so a pointer at
// 130 reports 18 to procMouseDrag. With x = 0 it would report 30, the position within the target.
void WindowMouseService::beginDrag(std::int32_t x, std::int32_t y, MouseCursor* cursor)
{
    if (pressTarget != nullptr) {
        pressTarget->pressed = true;
        drag = true;
        // The drag is only armed here; mouseMove or an arrow key in keyDown starts it.
        dragStarted = false;
        const WindowMouse::Rect* r = pressTarget->hitRect;
        dragOriginX = (r ? r->x : 0) + x;
        dragOriginY = (r ? r->y : 0) + y;
    } else if (!drag) {
        // Without a press target a call has an effect only during a drag whose target was removed,
        // and then it changes just the cursor.
        return;
    }
    currentCursor = cursor;
    if (cursor == &cursors[CursorHidden] && window != nullptr) {
        // The pointer is held where it was pressed.
        savedCursorX = pointX(lastPressLParam);
        savedCursorY = pointY(lastPressLParam);
        window->clientToScreen(savedCursorX, savedCursorY);
        pointerX = savedCursorX;
        pointerY = savedCursorY;
    }
}

// True from beginDrag on, even before the pointer has moved far enough to start the drag.
bool WindowMouseService::isDragging(const WindowMouse* target) const
{
    return drag && target != nullptr && target == pressTarget;
}

bool WindowMouseService::buttonUp(bool right, std::intptr_t lParam)
{
    const std::int32_t x = pointX(lParam);
    const std::int32_t y = pointY(lParam);
    WindowMouse* target =
        right ? hitTestIf(x, y, [](WindowMouse* candidate) { return candidate->rightButton; }) : hitTest(x, y);
    const bool holds = target != nullptr && target == pressTarget && target->pressed;
    // Read before the handler, which may end the drag, for example through cancelDrag.
    const bool started = drag && dragStarted;
    // The target is still marked pressed during this call. procMouseRelease follows when
    // captureChanged runs, so a handler sees the button go up first and the press end second.
    if (holds) {
        prepare(target);
        if (right)
            target->procRButtonUp(localX(target, x), localY(target, y));
        else
            target->procMouseUp(localX(target, x), localY(target, y));
    }
    applyCursor();
    // The capture's end (WM_CAPTURECHANGED) ends the press.
    window->releaseCapture();
    // A right press that moved the focus asks for no context menu.
    if (right && rightPressMovedFocus)
        return true;
    return holds && started;
}

bool WindowMouseService::captureChanged()
{
    if (WindowMouse* target = pressTarget) {
        // Cleared before the handler, so that hit tests no longer stick to the old target and a
        // nested call does not release it twice.
        pressTarget = nullptr;
        if (target->pressed) {
            target->pressed = false;
            prepare(target);
            target->procMouseRelease();
        }
    }
    // Also when the pressed target went during the drag: the drag ends with
    // the capture.
    drag = false;
    currentCursor = defaultCursor;
    applyCursor();
    return true;
}

// ---------------------------------------------------------------- wheel

bool WindowMouseService::wheelTurn(std::uintptr_t wParam, std::intptr_t lParam)
{
    const std::uint64_t now = tickCount();
    std::int32_t x = pointX(lParam);
    std::int32_t y = pointY(lParam);
    // The wheel message carries screen coordinates, unlike the button and move messages.
    window->screenToClient(x, y);
    // The target that took the wheel keeps it while the wheel keeps turning,
    // even when another one slides under the pointer.
    const bool paused = now - lastWheelTick > static_cast<std::uint64_t>(doubleClickTime());
    // With a limit of 500 ms and target A turned last at 1000, a turn over B at 1200 is refused
    // and A does not get it unless it also lies there. Refused turns do not renew lastWheelTick,
    // so B can take over from 1501 on. A press target bypasses this test.
    WindowMouse* target = hitTestIf(x, y, [&](WindowMouse* candidate) {
        return candidate->wheel && candidate->isWheelEnabled() && (candidate == lastWheelTarget || paused);
    });
    // Turning the wheel over another target ends keyboard editing.
    killFocus(target);
    if (target != nullptr) {
        lastWheelTarget = target;
        lastWheelTick = now;
        prepare(target);
        // The upper half of wParam is signed: 0xFF88 means -120, a turn in the opposite direction
        // to 120.
        target->procMouseWheel(localX(target, x), localY(target, y),
                               static_cast<std::int16_t>((wParam >> 16) & 0xFFFF));
    }
    applyCursor();
    return true;
}

// ---------------------------------------------------------------- focus and keys

bool WindowMouseService::killFocus(WindowMouse* next)
{
    // Returns true only when the focus was really taken away; if next already has it, nothing
    // happens. rightPress uses this answer to hold back the context menu.
    WindowMouse* target = focusTarget;
    if (target == nullptr || target == next)
        return false;
    if (target->focus) {
        // Cleared first, so a nested killFocus from the handler does not call procKillFocus again.
        target->focus = false;
        prepare(target);
        target->procKillFocus(next);
    }
    // The handler may have given the focus to another target, which must not be cleared here.
    if (focusTarget == target)
        focusTarget = nullptr;
    if (inputContextAssociated)
        dissociate();
    // A hold tied to the focus rather than to a key ends here, since no key-up will match it.
    if (keyHoldTarget != nullptr && keyHoldKey == kKeyHoldFocus) {
        WindowMouse* holder = keyHoldTarget;
        keyHoldTarget = nullptr;
        prepare(holder);
        holder->procKeyRelease();
    }
    currentCursor = defaultCursor;
    applyCursor();
    return true;
}

void WindowMouseService::takeFocus(WindowMouse* target, bool takesText)
{
    // Runs even if the target already has the focus; it then gets procKillFocus before it is
    // marked again.
    killFocus(nullptr);
    focusTarget = target;
    target->focus = true;
    if (window == nullptr)
        return;
    window->setFocus();
    // inputContextAssociated mirrors the window's input method state, so the window is called only
    // when that state changes.
    if (takesText && !inputContextAssociated) {
        window->setInputMethodEnabled(true);
        inputContextAssociated = true;
    } else if (!takesText && inputContextAssociated) {
        dissociate();
    }
}

void WindowMouseService::dissociate()
{
    // Lowered before the window call: a result string that arrives during that call is then not
    // passed to the focus target.
    inputContextAssociated = false;
    if (window != nullptr)
        window->setInputMethodEnabled(false);
}

bool WindowMouseService::keyDown(std::int32_t key)
{
    cancelPickColor();
    // The order of claims on a key is drag target, focus target, shortcuts. A drag target that
    // answers false lets the key go on.
    if (drag && pressTarget != nullptr) {
        // The arrow keys move a drag by single pixels.
        if (key >= 37 && key <= 40)
            dragStarted = true;
        prepare(pressTarget);
        if (pressTarget->procKeyDrag(key))
            return true;
    }
    // A focus target ends the search whatever it answers, so shortcuts are tried here only while
    // nothing has the focus.
    if (focusTarget != nullptr) {
        prepare(focusTarget);
        return focusTarget->procKeyDown(key);
    }
    Shortcut* shortcut = Shortcut::current();
    return shortcut != nullptr && shortcut->processKey(static_cast<std::uint32_t>(key));
}

void WindowMouseService::abandonPress()
{
    if (window != nullptr && window->hasCapture())
        window->releaseCapture(); // kCaptureChanged ends the press
    // Releasing the capture may already have run captureChanged through a nested message. This
    // covers the case where there was no capture or the press is still open.
    if (pressTarget != nullptr || drag)
        captureChanged();
}

void WindowMouseService::cancelDrag()
{
    if (WindowMouse* target = pressTarget) {
        // With pressed cleared, the later captureChanged skips procMouseRelease, so a cancelled
        // drag gets procMouseCancel in its place. pressTarget itself stays set until the capture
        // ends.
        target->pressed = false;
        if (drag) {
            drag = false;
            prepare(target);
            target->procMouseCancel();
        }
    }
    currentCursor = defaultCursor;
}

void WindowMouseService::finishReleasedPress()
{
    if (window != nullptr && window->hasCapture())
        window->endCaptureIfReleased();
}

void WindowMouseService::releaseKeyHold()
{
    WindowMouse* target = keyHoldTarget;
    if (target == nullptr)
        return;
    // A hold tied to the focus is over when no target has it; one tied to a key is over when that
    // key is up. Without a window the key counts as up.
    const bool released = keyHoldKey == kKeyHoldFocus
                              ? focusTarget == nullptr
                              : window == nullptr || !window->isKeyDown(static_cast<std::uint32_t>(keyHoldKey));
    if (!released)
        return;
    keyHoldTarget = nullptr;
    prepare(target);
    target->procKeyRelease();
}

void WindowMouseService::startComposition()
{
    if (focusTarget != nullptr) {
        prepare(focusTarget);
        // The target is told whether the input method is on, and its false answer switches it off.
        if (!focusTarget->procFocusIme(inputContextAssociated) && inputContextAssociated)
            dissociate(); // ends the composition
    } else if (inputContextAssociated) {
        dissociate();
    }
}

// ---------------------------------------------------------------- colour pick

void WindowMouseService::beginPickColor(WindowMouse* target, MouseCursor* cursor)
{
    // The pick ends with a colour through a left press or the loss of activation, and without one
    // through a right press, a key or a context menu. procPickColor reports both, with null for no
    // colour.
    pickColorTarget = target;
    currentCursor = cursor;
    if (window != nullptr) {
        // Clicks anywhere on the screen come here while the pick runs.
        window->grabPointer(true);
        applyCursor();
    }
}

void WindowMouseService::finishPickColor()
{
    WindowMouse* target = pickColorTarget;
    if (target == nullptr)
        return;
    // Cleared before the grab is released and the handler runs, so that messages caused by either
    // do not finish the pick again.
    pickColorTarget = nullptr;
    window->grabPointer(false);
    const std::int32_t x = pointX(lastMoveLParam);
    const std::int32_t y = pointY(lastMoveLParam);
    prepare(target);
    // A pick that ends over the target itself gives no colour. The value -1 stands for no known
    // move, and the position test is then skipped.
    if (lastMoveLParam != -1 && contains(target, x, y)) {
        target->procPickColor(nullptr);
    } else {
        std::int32_t screenX = 0;
        std::int32_t screenY = 0;
        // Asks for the screen position, because a pick can end outside the window, where the last
        // client point says nothing.
        window->getCursorPos(screenX, screenY);
        std::uint8_t rgb[3] = {0, 0, 0};
        if (window->readScreenPixel(screenX, screenY, rgb)) {
            const WindowMouse::PickedColor color{rgb[0], rgb[1], rgb[2]};
            target->procPickColor(&color);
        } else {
            target->procPickColor(nullptr);
        }
    }
    currentCursor = defaultCursor;
    applyCursor();
}

void WindowMouseService::cancelPickColor()
{
    WindowMouse* target = pickColorTarget;
    if (target == nullptr)
        return;
    pickColorTarget = nullptr;
    if (window != nullptr)
        window->grabPointer(false);
    prepare(target);
    target->procPickColor(nullptr);
    // Only chooses the cursor; unlike finishPickColor this does not apply it, so it shows with the
    // next applyCursor.
    currentCursor = defaultCursor;
}

// ---------------------------------------------------------------- drops and menus

bool WindowMouseService::fileDrag(std::uint32_t message, std::intptr_t lParam)
{
    // lParam carries a pointer to the sender's DropRecord, and the answer goes back through
    // accepted. That field is only ever set to true here, so the sender must clear it beforehand.
    auto* record = reinterpret_cast<DropRecord*>(lParam);
    if (record == nullptr || record->paths.empty())
        return true;
    std::int32_t x = record->x;
    std::int32_t y = record->y;
    window->screenToClient(x, y);
    if (message == kMessageDrop)
        ToolTips::hide();
    WindowMouse* target = hitTestIf(x, y, [](WindowMouse* candidate) { return candidate->drop; });
    if (target != dropTarget) {
        // Must run before the assignment: dragLeave tells the old target and then leaves
        // dropTarget null.
        dragLeave();
        dropTarget = target;
    }
    if (target == nullptr)
        return true;
    prepare(target);
    if (message == kMessageDragOver) {
        if (target->procDragOver(localX(target, x), localY(target, y), *record)) {
            record->accepted = true;
            if (!window->isActive())
                window->setForeground();
        }
    } else if (target->procDrop(localX(target, x), localY(target, y), *record)) {
        record->accepted = true;
    }
    return true;
}

void WindowMouseService::dragLeave()
{
    if (ToolTips::current().visible)
        ToolTips::hide();
    WindowMouse* target = dropTarget;
    // Cleared before the handler, so a nested leave is not reported twice.
    dropTarget = nullptr;
    if (target != nullptr) {
        prepare(target);
        target->procDragLeave();
    }
}

bool WindowMouseService::contextMenuAt(std::intptr_t lParam)
{
    // Comes before the hit test, so the target of a running pick hears of its end before another
    // target opens a menu.
    cancelPickColor();
    std::int32_t x = pointX(lParam);
    std::int32_t y = pointY(lParam);
    window->screenToClient(x, y);
    WindowMouse* target = hitTestIf(x, y, [](WindowMouse* candidate) { return candidate->contextMenu; });
    if (target != nullptr) {
        prepare(target);
        target->procContextMenu(localX(target, x), localY(target, y));
    }
    return true;
}

// ---------------------------------------------------------------- cursors

void WindowMouseService::setCurrentCursor(CursorIndex index)
{
    currentCursor = &cursors[index];
    applyCursor();
}

void WindowMouseService::setDefaultCursor(CursorIndex index)
{
    // Does not touch the cursor in use; the new default appears when currentCursor is next reset,
    // as on a move without a drag.
    defaultCursor = &cursors[index];
}

// Works on the service's currentCursor, not on the object it is called on. It does nothing if that
// cursor is already the applied one, so it can be called after each step at little cost.
void WindowMouseService::MouseCursor::updateWindowCursor()
{
    WindowMouseService* service = WindowMouseService::current();
    if (service == nullptr || service->window == nullptr || service->currentCursor == nullptr ||
        service->currentCursor == service->appliedCursor)
        return;
    MouseCursor& cursor = *service->currentCursor;
    if (cursor.system) {
        service->window->setCursor(cursor.shape);
    } else {
        // The program's own cursors are its pictures with that id.
        const Media::EmbeddedImage* image = Media::findEmbeddedImage(static_cast<std::uint32_t>(cursor.resourceId));
        if (image == nullptr)
            throw System::makeLastErrorException("LoadCursor",
                                                 "Window::WindowMouseService::MouseCursor::updateWindowCursor");
        service->window->setCursorImage(image->data, image->size, 16, 9);
    }
    cursor.loaded = true;
    // Recorded last: if the picture was not found and the throw left early, the next call tries
    // again.
    service->appliedCursor = &cursor;
}

} // namespace Window
