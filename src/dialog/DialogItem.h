#pragma once

// The base of every field of a dialog built by DialogTemplate. A field holds
// its value, makes its controls inside the client rectangle the layout gives
// it, checks and stores the control's content on submit and writes its value
// back on update. Fields that size themselves set width and height in
// measure; a height of 0 means one text line.
//
// The message hook, when set before create, sees every message of the
// field's main control first (key, character, focus, mouse, destroy; see
// Window::Subclass); true swallows the message.

#include "platform/DialogWindow.h"
#include "platform/WidgetHandle.h"
#include "window/Subclass.h"

#include <cstdint>
#include <functional>
#include <string>

namespace Dialog {

// Texts of the fields' refusals (translated through the Message table).
inline constexpr const wchar_t* kRequiredMessage = L"必須項目です";
inline constexpr const wchar_t* kInvalidValueMessage = L"値が不正です";
inline constexpr const wchar_t* kInvalidCharacterMessage = L"使用できない文字が含まれています";
inline constexpr const wchar_t* kInvalidFormatMessage = L"フォーマットが正しくありません";
// How long a refusal shows under its field.
inline constexpr std::int32_t kRefusalMilliseconds = 3000;

// The text through the language file's "Dialog" table while one is in use.
std::wstring translateDialogText(const std::wstring& text);

class DialogItem {
public:
    using MessageHook = std::function<bool(Platform::WidgetHandle control, std::uint32_t message, std::uintptr_t wParam,
                                           std::intptr_t lParam)>;

    // The style of a digits-only edit field: border, tab stop, digits only.
    static constexpr std::uint32_t kDigitsStyle = 0x812000;

    explicit DialogItem(std::wstring label = {}) : label(std::move(label)) {}
    virtual ~DialogItem();
    DialogItem(const DialogItem&) = delete;
    DialogItem& operator=(const DialogItem&) = delete;

    // Makes the controls inside the client rectangle. The base throws "not
    // implement.".
    virtual void create(Platform::DialogWindow& dialog, std::int32_t x, std::int32_t y, std::int32_t width,
                        std::int32_t height);
    // Checks the control's content and stores it; false keeps the dialog
    // open (the field has shown why). The base throws.
    virtual bool submit();
    // Writes the value into the control. The base throws.
    virtual void update();
    // A notification from the field's control; false: not handled.
    virtual bool notify(std::intptr_t header);
    // Sets width and height from the texts shown; the base does nothing.
    virtual void measure(const Platform::DialogWindow& dialog);

    // Makes a child control: the text translated through the "Dialog" table.
    // An unknown class throws "CreateWindowExW" at
    // "Dialog::DialogItem::createControl".
    static Platform::WidgetHandle createControl(Platform::DialogWindow& parent, const wchar_t* className,
                                                std::uint32_t style, const std::wstring& text, std::intptr_t id,
                                                std::int32_t x, std::int32_t y, std::int32_t width,
                                                std::int32_t height);

    // Reads the control as a decimal integer (leading blanks and a sign
    // allowed, reading stops at the first non-digit) within minimum ..
    // maximum; on failure shows "値が不正です" with "(min - max)" under it.
    static bool submitInteger(Platform::WidgetHandle control, std::int32_t& value, std::int32_t minimum,
                              std::int32_t maximum);
    // The same for a decimal number: the text stripped of blanks at both
    // ends first; NaN and values out of range fail; the detail is
    // "(%.16lg - %.16lg)".
    static bool submitNumber(Platform::WidgetHandle control, double& value, double minimum, double maximum);

    // The tip under a control (left edge, one pixel below), for 3000 ms.
    static void showTip(Platform::WidgetHandle control, const std::wstring& message);

    std::wstring label; // untranslated; empty: no label
    std::int32_t width = 0;
    std::int32_t height = 0;
    Platform::WidgetHandle control = nullptr;
    Window::Subclass subclass;
    MessageHook messageHook;

protected:
    // Routes the control's messages through the message hook when one is
    // set.
    void hookControl();
};

} // namespace Dialog
