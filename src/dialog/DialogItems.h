#pragma once

// The field classes dialogs are built from (DialogTemplate::addItem). Each
// keeps its value; create shows it, submit checks the control's content and
// stores it, the caller reads the value after create returned true. A
// refused content shows a tip under the field for 3000 ms and keeps the
// dialog open.
//
//   Text            a one-line edit; required: empty is refused ("必須項目です")
//   NameText        Text, always required, refusing \ / : * ? " ' < > | % = , .
//   MoveFrameText   Text, always required, digits with a fraction or "f"
//   File            Text with a button (its own command id) at its right end
//   ComboBox        an editable combo box with suggestions; Text's rule
//   NameComboBox    ComboBox with the name rule
//   NameFolderComboBox  ComboBox with the folder-name rule (single
//                   backslashes between names)
//   Integer         a decimal integer within minimum .. maximum
//   Number          a decimal number within minimum .. maximum
//   ListBox         a drop-down list of translated entries; the index counts
//                   in the untranslated list
//   Static          a text (with the warning icon when asked), sized by it
//   ConfirmButton   an OK (command 6) and a cancel (command 2) button
//   Margin          empty space of a given height

#include "dialog/DialogItem.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace Dialog {

class DialogItemText : public DialogItem {
public:
    DialogItemText(std::wstring label, std::wstring text, bool required = false)
        : DialogItem(std::move(label)), value(std::move(text)), required(required)
    {
    }
    void create(Platform::DialogWindow& dialog, std::int32_t x, std::int32_t y, std::int32_t width,
                std::int32_t height) override;
    bool submit() override;
    void update() override;

    std::wstring value;
    bool required = false;

protected:
    // The text rule: a non-empty text becomes the value; an empty one is
    // refused when required, else the value becomes empty.
    bool submitText();
};

class DialogItemNameText : public DialogItemText {
public:
    DialogItemNameText(std::wstring label, std::wstring text) : DialogItemText(std::move(label), std::move(text), true)
    {
    }
    bool submit() override;

    // The name rule: true when the text holds none of the fourteen
    // characters; otherwise shows the refusal under the field's control.
    static bool checkName(const DialogItem& field, const std::wstring& text);
    // The characters' list shown with the refusal.
    static constexpr const wchar_t* kNameDetail = L"  \\ / :*? \"'<>|%=,.";
    static constexpr const wchar_t* kFolderNameDetail = L"  / :*? \"'<>|%=,.";
};

class DialogItemMoveFrameText : public DialogItemText {
public:
    DialogItemMoveFrameText(std::wstring label, std::wstring text)
        : DialogItemText(std::move(label), std::move(text), true)
    {
    }
    bool submit() override;
};

class DialogItemFile : public DialogItemText {
public:
    DialogItemFile(std::wstring label, std::wstring text, std::wstring buttonText, std::uint32_t buttonCommandId)
        : DialogItemText(std::move(label), std::move(text)),
          buttonText(std::move(buttonText)),
          buttonCommandId(buttonCommandId)
    {
    }
    void create(Platform::DialogWindow& dialog, std::int32_t x, std::int32_t y, std::int32_t width,
                std::int32_t height) override;
    void measure(const Platform::DialogWindow& dialog) override;

    std::wstring buttonText;
    std::int32_t buttonWidth = 0;
    std::uint32_t buttonCommandId = 0;
    Platform::WidgetHandle button = nullptr;
};

class DialogItemComboBox : public DialogItem {
public:
    DialogItemComboBox(std::wstring label, std::wstring text) : DialogItem(std::move(label)), value(std::move(text)) {}
    void create(Platform::DialogWindow& dialog, std::int32_t x, std::int32_t y, std::int32_t width,
                std::int32_t height) override;
    bool submit() override;
    void update() override;

    std::wstring value;
    bool required = false;
    std::vector<std::wstring> suggestions;
    // Refills the suggestions at every update; may be empty.
    std::function<void(std::vector<std::wstring>& suggestions)> suggestionProvider;

protected:
    bool submitText();
};

class DialogItemNameComboBox : public DialogItemComboBox {
public:
    using DialogItemComboBox::DialogItemComboBox;
    bool submit() override;
};

class DialogItemNameFolderComboBox : public DialogItemComboBox {
public:
    using DialogItemComboBox::DialogItemComboBox;
    bool submit() override;

    // The folder-name rule: true for an empty text or names joined by single
    // backslashes; otherwise shows the refusal under the field's control.
    static bool checkFolderName(const DialogItem& field, const std::wstring& text);
};

class DialogItemInteger : public DialogItem {
public:
    DialogItemInteger(std::wstring label, std::int32_t value, std::int32_t minimum, std::int32_t maximum)
        : DialogItem(std::move(label)), value(value), minimum(minimum), maximum(maximum)
    {
    }
    void create(Platform::DialogWindow& dialog, std::int32_t x, std::int32_t y, std::int32_t width,
                std::int32_t height) override;
    bool submit() override;
    void update() override;

    std::int32_t value = 0;
    std::int32_t minimum = 0;
    std::int32_t maximum = 0;
};

class DialogItemNumber : public DialogItem {
public:
    DialogItemNumber(std::wstring label, double value, double minimum, double maximum)
        : DialogItem(std::move(label)), value(value), minimum(minimum), maximum(maximum)
    {
    }
    void create(Platform::DialogWindow& dialog, std::int32_t x, std::int32_t y, std::int32_t width,
                std::int32_t height) override;
    bool submit() override;

    double value = 0.0;
    double minimum = 0.0;
    double maximum = 0.0;
};

class DialogItemListBox : public DialogItem {
public:
    DialogItemListBox(std::wstring label, std::int32_t selected) : DialogItem(std::move(label)), selected(selected) {}
    void create(Platform::DialogWindow& dialog, std::int32_t x, std::int32_t y, std::int32_t width,
                std::int32_t height) override;
    bool submit() override;

    void addItem(std::wstring entry) { entries.push_back(std::move(entry)); }
    // Selects the first entry equal to text; no equal entry changes nothing.
    void selectText(const std::wstring& text);

    std::int32_t selected = 0;
    std::vector<std::wstring> entries; // untranslated
};

class DialogItemStatic : public DialogItem {
public:
    explicit DialogItemStatic(std::wstring text) : text(std::move(text)) {}
    void create(Platform::DialogWindow& dialog, std::int32_t x, std::int32_t y, std::int32_t width,
                std::int32_t height) override;
    bool submit() override { return true; }
    void update() override {}
    void measure(const Platform::DialogWindow& dialog) override;

    std::int32_t iconSize = 0;
    std::wstring text;
    std::uint32_t extraStyle = 0;
    bool warningIcon = false;
    bool strongFont = false;
};

class DialogItemConfirmButton : public DialogItem {
public:
    DialogItemConfirmButton(std::wstring okText, std::wstring cancelText)
        : okText(std::move(okText)), cancelText(std::move(cancelText))
    {
    }
    void create(Platform::DialogWindow& dialog, std::int32_t x, std::int32_t y, std::int32_t width,
                std::int32_t height) override;
    bool submit() override { return true; }
    void measure(const Platform::DialogWindow& dialog) override;

    std::int32_t buttonWidth = 64;
    std::wstring okText;
    std::wstring cancelText;
    Platform::WidgetHandle okButton = nullptr;
    Platform::WidgetHandle cancelButton = nullptr;
};

class DialogItemMargin : public DialogItem {
public:
    explicit DialogItemMargin(std::int32_t marginHeight) { height = marginHeight; }
    void create(Platform::DialogWindow&, std::int32_t, std::int32_t, std::int32_t, std::int32_t) override {}
    bool submit() override { return true; }
    void update() override {}
};

} // namespace Dialog
