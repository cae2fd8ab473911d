#pragma once

// The shortcut key dialog: every command of the shortcut service in its
// order with its current key ("操作" 400 pixels, read-only; "ショートカットキー"
// 200 pixels, edited by a key-capture field), a list 600 high in a dialog at
// least 600 wide. The context menu puts the right-clicked command, or every
// command, back on its default key. On OK every command whose row holds
// another key takes it, its menu item shows the new key's name after a
// tab, and "keyboard.ini" is written. Two commands may end with one key:
// the service decides which one a key press reaches. Cancel changes
// nothing. The title is the opener's. Main thread only.

#include "dialog/DialogItemListView.h"
#include "dialog/DialogTemplate.h"
#include "window/Shortcut.h"

#include <cstdint>
#include <string>

namespace Dialog {

class ShortcutKeyDialog : public DialogTemplate {
public:
    static constexpr const wchar_t* kTitle = L"ショートカットキーの設定";
    static constexpr std::int32_t kListHeight = 600;
    static constexpr std::int32_t kMinimumWidth = 600;

    // One command: its record (not owned), the key the row holds and its
    // name.
    class ShortcutItem : public DialogItemListViewBase::Item {
    public:
        ShortcutItem(Window::Shortcut::Command& command, std::uint32_t code);
        const wchar_t* getText(std::int32_t column) override;
        void loadEditor(std::int32_t column, DialogItem* editor) override;
        void storeEditor(std::int32_t column, DialogItem* editor) override;
        // The row's key becomes code.
        void setCode(std::uint32_t newCode);

        Window::Shortcut::Command* command;
        const std::wstring* name;
        std::wstring keyText;
        std::uint32_t code = 0;
    };

    using DialogTemplate::DialogTemplate;

    // Runs the dialog over the shortcut service's commands (none: false).
    bool show();

    // The list field once show made it.
    DialogItemListView<ShortcutItem>* list = nullptr;
};

} // namespace Dialog
