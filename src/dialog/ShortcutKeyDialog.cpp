/*
 * Lets the user change a working copy of the shortcut keys and writes them back on OK. show makes
 * one row per command; the key editor and the context menu change the key held by the row, and the
 * commands themselves are touched once create has returned true. The rows keep pointers to the
 * records and their names rather than copies.
 */
#include "dialog/ShortcutKeyDialog.h"

#include "dialog/DialogItemKeyCode.h"

namespace Dialog {

ShortcutKeyDialog::ShortcutItem::ShortcutItem(Window::Shortcut::Command& command, std::uint32_t code)
    : command(&command), name(&command.name)
{
    setCode(code);
}

const wchar_t* ShortcutKeyDialog::ShortcutItem::getText(std::int32_t column)
{
    switch (column) {
    case 0:
        return name->c_str();
    case 1:
        return keyText.c_str();
    default:
        return L"";
    }
}

void ShortcutKeyDialog::ShortcutItem::loadEditor(std::int32_t column, DialogItem* editor)
{
    // Column 1 is the key column and show gives it a DialogItemKeyCode as its editor, which is
    // what makes the unchecked cast valid here and in storeEditor.
    if (column == 1)
        static_cast<DialogItemKeyCode*>(editor)->code = code;
}

void ShortcutKeyDialog::ShortcutItem::storeEditor(std::int32_t column, DialogItem* editor)
{
    if (column == 1)
        setCode(static_cast<DialogItemKeyCode*>(editor)->code);
}

void ShortcutKeyDialog::ShortcutItem::setCode(std::uint32_t newCode)
{
    // Code and text change together, so the key column cannot show the name of an earlier code.
    code = newCode;
    keyText = DialogItemKeyCode::codeName(code);
}

bool ShortcutKeyDialog::show()
{
    Window::Shortcut* shortcut = Window::Shortcut::current();
    if (shortcut == nullptr)
        return false;
    list = addItem<DialogItemListView<ShortcutItem>>(kListHeight, false);
    list->columns.push_back({L"操作", 400, nullptr, true});
    list->columns.push_back({L"ショートカットキー", 200, std::make_unique<DialogItemKeyCode>(L"", 0), true});
    // The records stay where they are while the dialog runs: nothing
    // registers or removes commands inside its modal loop.
    for (Window::Shortcut::Command& command : shortcut->getCommands())
        list->items.push_back(std::make_unique<ShortcutItem>(command, command.code));

    DialogItemListView<ShortcutItem>* rows = list;
    list->contextMenu.insertItem(L"ショートカットキーを標準に戻す", [rows] {
        // A context row that is null or of another type gives null here, and nothing changes.
        auto* row = dynamic_cast<ShortcutItem*>(rows->contextRow);
        if (row == nullptr)
            return;
        row->setCode(row->command->defaultCode);
        rows->update();
    });
    list->contextMenu.insertSeparator();
    list->contextMenu.insertItem(L"全てのショートカットキーを標準に戻す", [rows] {
        for (ShortcutItem* row : rows->getItemList())
            row->setCode(row->command->defaultCode);
        rows->update();
    });

    if (!create(kMinimumWidth))
        return false;
    for (ShortcutItem* row : list->getItemList()) {
        Window::Shortcut::Command& command = *row->command;
        // Commands whose key is unchanged keep their menu text as it is.
        if (row->code == command.code)
            continue;
        command.code = row->code;
        if (command.menu != nullptr)
            Window::Shortcut::getMenuItemName(command.menu, command.itemId, shortcut->getCodeName(command.code));
    }
    shortcut->save();
    return true;
}

} // namespace Dialog
