/*
 * Turns an edit control into a field that records a key combination as one number. create
 * registers a procedure that passes each message to capture, which either consumes it or lets the
 * edit's default handling go on. A key press goes through captureCode to become code, and update
 * shows the name that codeName gets from the shortcut service. Both lookups ask for that service
 * at the time of the call; without it a key press gives 0 and names are empty.
 */
#include "dialog/DialogItemKeyCode.h"

#include "platform/KeyState.h"
#include "window/Shortcut.h"

namespace Dialog {

namespace {

using Platform::DialogWindow;

constexpr std::uint32_t kCaptureKeyEditStyle = 0x810000; // border, tab stop

// The messages the capture procedure handles.
constexpr std::uint32_t kCaptureSetFocus = 0x0007;
constexpr std::uint32_t kCaptureKillFocus = 0x0008;
constexpr std::uint32_t kCaptureKeyDown = 0x0100;
constexpr std::uint32_t kCaptureKeyUp = 0x0101;
constexpr std::uint32_t kCaptureChar = 0x0102;
constexpr std::uint32_t kCaptureSysKeyDown = 0x0104;
constexpr std::uint32_t kCaptureSysKeyUp = 0x0105;
constexpr std::uint32_t kCaptureSysDeadChar = 0x0107;

// Virtual keys of the modifiers themselves: Shift, Ctrl, Alt.
constexpr std::uint32_t kCaptureFirstModifierKey = 0x10;
constexpr std::uint32_t kCaptureLastModifierKey = 0x12;

} // namespace

void DialogItemKeyCode::create(Platform::DialogWindow& dialog, std::int32_t x, std::int32_t y, std::int32_t fieldWidth,
                               std::int32_t fieldHeight)
{
    control = createControl(dialog, L"Edit", kCaptureKeyEditStyle, L"", 0, x, y, fieldWidth, fieldHeight);
    DialogWindow::setInputMethodEnabled(control, false);
    DialogWindow::setContextMenuEnabled(control, false);
    DialogWindow::setCueBanner(control, translateDialogText(kCue));
    // capture must come before the default procedure; otherwise the edit would insert the typed
    // characters itself.
    subclass.registerProc(control, [this](Window::Subclass& hooked, Platform::WidgetHandle widget,
                                          std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) {
        if (capture(message, wParam))
            return std::intptr_t{0};
        return hooked.defSubclassProc(widget, message, wParam, lParam);
    });
    update();
}

void DialogItemKeyCode::update()
{
    DialogWindow::setText(control, codeName(code));
}

std::wstring DialogItemKeyCode::codeName(std::uint32_t keyCode)
{
    const Window::Shortcut* shortcut = Window::Shortcut::current();
    return shortcut != nullptr ? shortcut->getCodeName(keyCode) : std::wstring();
}

std::uint32_t DialogItemKeyCode::captureCode(std::uint32_t virtualKey, bool control, bool shift, bool alt)
{
    const Window::Shortcut* shortcut = Window::Shortcut::current();
    // The mask keeps only the key bits, so that the modifier flags can be added to a bare key
    // below.
    const std::uint32_t key = virtualKey & Window::Shortcut::kKeyMask;
    // Code 0 names "no key" in the table: a key the window system could not
    // place is no key either.
    if (key == 0 || shortcut == nullptr || shortcut->getKeyNames().count(static_cast<std::int32_t>(key)) == 0)
        return 0;
    // Ctrl+Shift+S: key 0x53, with 0x4000 and 0x2000 added, gives 0x6053.
    std::uint32_t captured = key;
    if (control)
        captured |= Window::Shortcut::kCtrl;
    if (shift)
        captured |= Window::Shortcut::kShift;
    if (alt)
        captured |= Window::Shortcut::kAlt;
    return captured;
}

bool DialogItemKeyCode::capture(std::uint32_t message, std::uintptr_t wParam)
{
    switch (message) {
    case kCaptureSetFocus:
        // Empty while focused: the cue asks for a key.
        DialogWindow::setText(control, L"");
        // False lets the edit process the focus change too, so its caret appears.
        return false;
    case kCaptureKillFocus:
        update();
        return false;
    case kCaptureKeyUp:
    case kCaptureChar:
    case kCaptureSysKeyUp:
    case kCaptureSysDeadChar:
        // Swallowed so that neither the characters nor the releases of a captured key reach the
        // edit as text or commands.
        return true;
    case kCaptureKeyDown:
    case kCaptureSysKeyDown: {
        const auto virtualKey = static_cast<std::uint32_t>(wParam);
        // Without this, holding Ctrl on the way to Ctrl+S would already overwrite code before S
        // arrives.
        if (virtualKey >= kCaptureFirstModifierKey && virtualKey <= kCaptureLastModifierKey)
            return true;
        code = captureCode(virtualKey, Platform::KeyState::isDown(Platform::KeyState::kControl),
                           Platform::KeyState::isDown(Platform::KeyState::kShift),
                           Platform::KeyState::isDown(Platform::KeyState::kAlt));
        update();
        return true;
    }
    default:
        return false;
    }
}

} // namespace Dialog
