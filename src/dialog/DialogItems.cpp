/*
 * Shows the values of dialog fields in platform controls and reads them back under each field's
 * own rule. Fields sized by their text first measure the translated text, and their create then
 * lays out the controls with the stored widths, so measure has to run before create. A submit
 * takes the control's content into the field, and where a rule is broken it shows a tip and
 * returns false. Text fields and combo boxes share one rule for empty text, and the stricter name,
 * folder and frame checks run after it on the value it has just stored.
 */
#include "dialog/DialogItems.h"

#include "setting/SettingService.h"
#include "window/ToolTips.h"

#include <fmt/format.h>
#include <fmt/xchar.h>

#include <algorithm>
#include <cmath>
#include <regex>

namespace Dialog {

namespace {

using Platform::DialogWindow;

constexpr std::uint32_t kEditStyle = 0x810080;    // border, tab stop, horizontal scrolling
// Without horizontal scrolling an edit control accepts only as much typing as fits its visible
// width, so a field with this style must be wide enough for its longest number.
constexpr std::uint32_t kNumberStyle = 0x810000;  // border, tab stop
constexpr std::uint32_t kComboStyle = 0x810042;   // border, tab stop, editable, horizontal scrolling
constexpr std::uint32_t kListStyle = 0x810003;    // border, tab stop, plain drop-down list
constexpr std::uint32_t kPushButtonStyle = 0xC00; // text centred vertically
constexpr std::uint32_t kIconStyle = 0x43;        // an icon at its real size

// The fourteen characters no name may hold.
constexpr const wchar_t* kNameCharacters = L"\\/:*?\"'<>|%=,.";

// Hands the text out along with the answer, so the caller stores exactly the text that was tested
// and reads the control once.
bool isTextEmpty(Platform::WidgetHandle control, std::wstring& text)
{
    text = DialogWindow::getText(control);
    return text.empty();
}

// The text rule of text fields and combo boxes: a non-empty text becomes the
// value; an empty one is refused when required, else the value becomes empty.
bool submitRequiredText(Platform::WidgetHandle control, bool required, std::wstring& value)
{
    std::wstring text;
    if (!isTextEmpty(control, text)) {
        value = std::move(text);
        return true;
    }
    if (required) {
        // A refusal returns before value is touched, so the field keeps its former value while the
        // dialog stays open.
        DialogItem::showTip(control, kRequiredMessage);
        return false;
    }
    value.clear();
    return true;
}

} // namespace

// ---- Text and its rules

void DialogItemText::create(Platform::DialogWindow& dialog, std::int32_t x, std::int32_t y, std::int32_t fieldWidth,
                            std::int32_t fieldHeight)
{
    control = createControl(dialog, L"Edit", kEditStyle, L"", 0, x, y, fieldWidth, fieldHeight);
    hookControl();
    update();
}

bool DialogItemText::submitText()
{
    return submitRequiredText(control, required, value);
}

bool DialogItemText::submit()
{
    return submitText();
}

// Replaces whatever the control shows with the stored value; typing that was not submitted is
// lost.
void DialogItemText::update()
{
    DialogWindow::setText(control, value);
}

// Static and given the field as a parameter, because the name combo box uses it too and does not
// derive from the text field.
bool DialogItemNameText::checkName(const DialogItem& field, const std::wstring& text)
{
    if (text.find_first_of(kNameCharacters) == std::wstring::npos)
        return true;
    Window::ToolTips::showBelowWindow(field.control, kInvalidCharacterMessage, kNameDetail);
    return false;
}

// The order matters: submitText refuses an empty text and stores the rest, and checkName then
// reads the stored value. After a refused name the value already holds that name, so read it only
// once submit has returned true.
bool DialogItemNameText::submit()
{
    return submitText() && checkName(*this, value);
}

bool DialogItemMoveFrameText::submit()
{
    if (!submitText())
        return false;
    // Accepts "12", "1.5" and "30f"; refuses ".5", "5.", "-3" and "1.5f", since a fraction and the
    // "f" exclude each other. Being static, the pattern is compiled once, at the first call.
    static const std::wregex pattern(L"^[0-9]+([.]?[0-9]+|f)?$");
    if (std::regex_match(value, pattern))
        return true;
    showTip(control, kInvalidValueMessage);
    return false;
}

void DialogItemFile::measure(const Platform::DialogWindow& dialog)
{
    // The 32 is room around the caption; create takes this width off the edit's right end.
    buttonWidth = dialog.textExtent(translateDialogText(buttonText)).width + 32;
}

void DialogItemFile::create(Platform::DialogWindow& dialog, std::int32_t x, std::int32_t y, std::int32_t fieldWidth,
                            std::int32_t fieldHeight)
{
    // With a field width of 300 and a button width of 92, the edit gets 208 and the button starts
    // at x + 208. The edit's width stops at 0 when the button is wider than the field.
    control =
        createControl(dialog, L"Edit", kEditStyle, L"", 0, x, y, std::max(fieldWidth - buttonWidth, 0), fieldHeight);
    DialogWindow::setText(control, value);
    button = createControl(dialog, L"Button", kPushButtonStyle, buttonText, buttonCommandId,
                           x + fieldWidth - buttonWidth, y, buttonWidth, fieldHeight);
}

// ---- combo boxes

void DialogItemComboBox::create(Platform::DialogWindow& dialog, std::int32_t x, std::int32_t y, std::int32_t fieldWidth,
                                std::int32_t fieldHeight)
{
    // The list is filled from suggestions as they stand; the provider is asked only by update.
    control = createControl(dialog, L"ComboBox", kComboStyle, L"", 0, x, y, fieldWidth, fieldHeight);
    DialogWindow::setText(control, value);
    // Suggestions are shown as they are, untranslated.
    for (const std::wstring& suggestion : suggestions)
        DialogWindow::comboAddString(control, suggestion);
    hookControl();
}

bool DialogItemComboBox::submitText()
{
    return submitRequiredText(control, required, value);
}

bool DialogItemComboBox::submit()
{
    return submitText();
}

void DialogItemComboBox::update()
{
    if (suggestionProvider) {
        // The provider receives the previous list by reference, so it must clear it first, or
        // entries pile up with each update.
        suggestionProvider(suggestions);
        DialogWindow::comboReset(control);
        for (const std::wstring& suggestion : suggestions)
            DialogWindow::comboAddString(control, suggestion);
    }
    // Written after the list is rebuilt, so the edit part ends up showing the value whatever the
    // reset left there.
    DialogWindow::setText(control, value);
}

// Unlike the name text field, required starts out false here, so an empty name passes both checks
// unless the caller sets it.
bool DialogItemNameComboBox::submit()
{
    return submitText() && DialogItemNameText::checkName(*this, value);
}

bool DialogItemNameFolderComboBox::checkFolderName(const DialogItem& field, const std::wstring& text)
{
    // Whether an empty text is allowed was already decided by submitText through required.
    if (text.empty())
        return true;
    // A single backslash separates two folder names.
    if (text.front() == L'\\' || text.back() == L'\\' || text.find(L"\\\\") != std::wstring::npos) {
        // "a\b" passes; "\a", "a\" and "a\\b" are refused here, because each would contain an
        // empty folder name.
        showTip(field.control, kInvalidFormatMessage);
        return false;
    }
    // Skips the backslash, which must therefore stay the first of kNameCharacters; the other
    // thirteen characters remain forbidden.
    if (text.find_first_of(kNameCharacters + 1) == std::wstring::npos)
        return true;
    Window::ToolTips::showBelowWindow(field.control, kInvalidCharacterMessage, DialogItemNameText::kFolderNameDetail);
    return false;
}

bool DialogItemNameFolderComboBox::submit()
{
    return submitText() && checkFolderName(*this, value);
}

// ---- numbers

void DialogItemInteger::create(Platform::DialogWindow& dialog, std::int32_t x, std::int32_t y, std::int32_t fieldWidth,
                               std::int32_t fieldHeight)
{
    // Digits only unless a negative value may be typed.
    const std::uint32_t style = minimum >= 0 && maximum >= 0 ? DialogItem::kDigitsStyle : kNumberStyle;
    control = createControl(dialog, L"Edit", style, L"", 0, x, y, fieldWidth, fieldHeight);
    // With the input method off, keys arrive as plain characters and not as composed text.
    DialogWindow::setInputMethodEnabled(control, false);
    hookControl();
    update();
}

bool DialogItemInteger::submit()
{
    return submitInteger(control, value, minimum, maximum);
}

void DialogItemInteger::update()
{
    DialogWindow::setText(control, std::to_wstring(value));
}

// A value of 0.1 appears as "0.100000" and one third as "0.333333"; digits past the sixth decimal
// are not in the text that submit reads.
void DialogItemNumber::create(Platform::DialogWindow& dialog, std::int32_t x, std::int32_t y, std::int32_t fieldWidth,
                              std::int32_t fieldHeight)
{
    control = createControl(dialog, L"Edit", kNumberStyle, L"", 0, x, y, fieldWidth, fieldHeight);
    // Six decimals, as "%f" writes them in the "C" locale.
    DialogWindow::setText(control, fmt::format(L"{:f}", value));
    hookControl();
}

bool DialogItemNumber::submit()
{
    return submitNumber(control, value, minimum, maximum);
}

// ---- list

void DialogItemListBox::create(Platform::DialogWindow& dialog, std::int32_t x, std::int32_t y, std::int32_t fieldWidth,
                               std::int32_t fieldHeight)
{
    control = createControl(dialog, L"ComboBox", kListStyle, L"", 0, x, y, fieldWidth, fieldHeight);
    // Entries are added in their own order and only their display is translated, so the control's
    // index is also the index into entries.
    for (const std::wstring& entry : entries)
        DialogWindow::comboAddString(control, translateDialogText(entry));
    DialogWindow::comboSetCurSel(control, selected);
    hookControl();
}

bool DialogItemListBox::submit()
{
    // -1 means that nothing is selected; the former index is then kept, and submit succeeds either
    // way.
    const std::int32_t current = DialogWindow::comboGetCurSel(control);
    if (current != -1)
        selected = current;
    return true;
}

// Compares with the untranslated entries and changes only the stored index. The control takes it
// over in create, so call this after adding the entries and before create.
void DialogItemListBox::selectText(const std::wstring& text)
{
    const auto found = std::find(entries.begin(), entries.end(), text);
    if (found != entries.end())
        selected = static_cast<std::int32_t>(found - entries.begin());
}

// ---- static text and buttons

void DialogItemStatic::measure(const Platform::DialogWindow& dialog)
{
    const DialogWindow::Size extent = dialog.textExtent(translateDialogText(text), strongFont);
    width = extent.width;
    height = extent.height;
    if ((extraStyle & DialogWindow::kStyleBorder) != 0)
        height += 8;
    if (warningIcon) {
        // Without a setting service the icon is measured at scale 1. At a scale of 1.5 it becomes
        // 48 wide, and a text 200 wide gives a field width of 200 + 48 + 8 = 256.
        const Setting::SettingService* setting = Setting::SettingService::current();
        const float scale = setting != nullptr ? setting->dpiScale : 1.0f;
        iconSize = static_cast<std::int32_t>(std::lround(32.0 * scale));
        width += iconSize + 8;
        height = std::max(height, iconSize);
    }
}

void DialogItemStatic::create(Platform::DialogWindow& dialog, std::int32_t x, std::int32_t y, std::int32_t fieldWidth,
                              std::int32_t fieldHeight)
{
    std::int32_t textX = x;
    std::int32_t textWidth = fieldWidth;
    std::int32_t textHeight = fieldHeight;
    if (warningIcon) {
        Platform::WidgetHandle icon = createControl(dialog, L"Static", kIconStyle, L"", 0, x, y, iconSize, iconSize);
        DialogWindow::setWarningIcon(icon, iconSize);
        // The same gap of 8 that measure added to the width, so the text gets back its measured
        // width; change both together.
        textX += iconSize + 8;
        textWidth = std::max(fieldWidth - iconSize - 8, 0);
        textHeight = std::max(fieldHeight, iconSize);
    }
    control = createControl(dialog, L"Static", extraStyle | DialogWindow::kStaticCenterImage, text, 0, textX, y,
                            textWidth, textHeight);
    if (strongFont)
        DialogWindow::setBold(control, true);
}

// A cancel text 40 wide gives a button width of 72; an OK text 60 wide then makes the field 60 +
// 32 + 144 = 236. In create that leaves 92 for OK, a gap of 72, and cancel at x + 164.
void DialogItemConfirmButton::measure(const Platform::DialogWindow& dialog)
{
    buttonWidth = dialog.textExtent(translateDialogText(cancelText)).width + 32;
    const DialogWindow::Size ok = dialog.textExtent(translateDialogText(okText));
    width = ok.width + 32 + 2 * buttonWidth;
    height = ok.height + 16;
}

void DialogItemConfirmButton::create(Platform::DialogWindow& dialog, std::int32_t x, std::int32_t y,
                                     std::int32_t fieldWidth, std::int32_t fieldHeight)
{
    // One button width stays free between the two.
    okButton = createControl(dialog, L"Button", kPushButtonStyle, okText, 6, x, y,
                             std::max(fieldWidth - 2 * buttonWidth, 0), fieldHeight);
    cancelButton = createControl(dialog, L"Button", kPushButtonStyle, cancelText, 2, x + fieldWidth - buttonWidth, y,
                                 buttonWidth, fieldHeight);
    DialogWindow::setBold(okButton, true);
    DialogWindow::setBold(cancelButton, true);
    // Code that handles a field through its control reaches the OK button; cancel is reachable
    // only through cancelButton.
    control = okButton;
}

} // namespace Dialog
