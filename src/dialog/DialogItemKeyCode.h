#pragma once

// The key-capture field: an edit that takes one key combination instead of
// text. Every key reaches it before the dialog, Tab, Enter and Escape
// included, so none of them moves the focus or ends the dialog while the
// field has the focus. A key press sets the code to the key's virtual-key
// code (by physical key) with 0x4000 for Ctrl, 0x2000 for Shift and 0x1000
// for Alt as the event had them held; Shift, Ctrl or Alt pressed alone
// change nothing; a key the shortcut service has no name for gives 0 (no
// key). The field shows the code's name ("Ctrl+Shift+S"); it is emptied
// while it has the focus, when its cue "キーを入力してください" shows. It
// has no context menu and no input method. Submitting always succeeds.

#include "dialog/DialogItem.h"

#include <cstdint>
#include <string>

namespace Dialog {

class DialogItemKeyCode : public DialogItem {
public:
    static constexpr const wchar_t* kCue = L"キーを入力してください";

    DialogItemKeyCode(std::wstring label, std::uint32_t code) : DialogItem(std::move(label)), code(code) {}

    void create(Platform::DialogWindow& dialog, std::int32_t x, std::int32_t y, std::int32_t width,
                std::int32_t height) override;
    bool submit() override { return true; }
    // Shows the code's name.
    void update() override;

    // The name of a key code through the shortcut service ("" without one).
    static std::wstring codeName(std::uint32_t keyCode);
    // The code a key press gives: virtualKey with the held modifiers, 0 for
    // a key without a name.
    static std::uint32_t captureCode(std::uint32_t virtualKey, bool control, bool shift, bool alt);

    std::uint32_t code = 0;

private:
    // The capture procedure; true swallows the message.
    bool capture(std::uint32_t message, std::uintptr_t wParam);
};

} // namespace Dialog
