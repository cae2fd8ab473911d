/*
 * Shows menu definitions as list rows and copies the edited order, label and visibility back to
 * them after OK. A subclass supplies the rows through buildItems; until OK, edits live in the rows
 * and the definitions stay untouched. The context commands are not templated: they work on
 * base-class rows and reach the label and the visible flag through two virtual methods. Commands
 * that walk the rows first take a snapshot, because moving rows changes the list's own order.
 */
#include "dialog/MenuDefineDialog.h"

#include "effect/MovementParamsDefine.h"
#include "effect/MovementParamsManager.h"
#include "effect/PaletteManager.h"
#include "effect/PresetColorDefine.h"
#include "effect/registry/EffectMenuDefine.h"
#include "effect/registry/EffectService.h"
#include "effect/registry/MovementDefine.h"
#include "media/Direct2DService.h"
#include "media/FontDefine.h"
#include "media/FontManager.h"

#include <algorithm>

namespace Dialog {

using Row = DialogItemListViewBase::Item;

// ---- context commands

std::vector<Row*> MenuDefineCommands::snapshot(DialogItemListViewBase& list)
{
    // Refreshed first, then returned by value: the caller's copy keeps its order while moveItem
    // rearranges the list.
    list.updateItemViewList();
    return list.viewOrder;
}

void MenuDefineCommands::addContextCommands(DialogItemListViewBase& list)
{
    // The commands keep this pointer, and some also keep this object, so both must outlive the
    // menu's use.
    DialogItemListViewBase* rows = &list;
    list.contextMenu.insertItem(L"先頭に移動", [rows] {
        // contextRow is read when the command runs, not when the menu is filled, so one set of
        // commands serves whichever row was clicked.
        if (rows->contextRow != nullptr)
            rows->moveItem(rows->getItemLine(rows->contextRow), 0);
    });
    list.contextMenu.insertItem(L"最後に移動", [rows] {
        if (rows->contextRow != nullptr)
            rows->moveItem(rows->getItemLine(rows->contextRow), static_cast<std::int32_t>(rows->items.size()) - 1);
    });
    list.contextMenu.insertSeparator();
    list.contextMenu.insertItem(L"同じラベルの項目を全て先頭に移動", [this, rows] { moveSameLabelToFront(*rows); });
    list.contextMenu.insertItem(L"同じラベルの項目を全て最後に移動", [this, rows] { moveSameLabelToEnd(*rows); });
    list.contextMenu.insertSeparator();
    list.contextMenu.insertItem(L"全ての項目をラベルのグループで纏める", [this, rows] { groupByLabel(*rows); });
    list.contextMenu.insertSeparator();
    list.contextMenu.insertItem(L"全ての項目の表示を有効にする", [this, rows] { setAllVisible(*rows, true); });
    list.contextMenu.insertItem(L"全ての項目の表示を無効にする", [this, rows] { setAllVisible(*rows, false); });
}

// The moved rows keep their relative order in each of the three.

void MenuDefineCommands::moveSameLabelToFront(DialogItemListViewBase& list)
{
    if (list.contextRow == nullptr)
        return;
    const std::wstring label = labelOf(*list.contextRow);
    std::int32_t line = 0;
    for (Row* row : snapshot(list)) {
        if (labelOf(*row) == label)
            list.moveItem(list.getItemLine(row), line++);
    }
}

void MenuDefineCommands::moveSameLabelToEnd(DialogItemListViewBase& list)
{
    if (list.contextRow == nullptr)
        return;
    const std::wstring label = labelOf(*list.contextRow);
    const std::vector<Row*> rows = snapshot(list);
    auto line = static_cast<std::int32_t>(rows.size());
    for (auto row = rows.rbegin(); row != rows.rend(); ++row) {
        if (labelOf(**row) == label)
            list.moveItem(list.getItemLine(*row), --line);
    }
}

void MenuDefineCommands::groupByLabel(DialogItemListViewBase& list)
{
    const std::vector<Row*> rows = snapshot(list);
    // The groups in the order their first members appear, the empty label
    // one of them.
    std::vector<std::wstring> labels;
    // A linear search over a vector keeps the order of first appearance, which a sorted set would
    // lose.
    for (Row* row : rows) {
        if (std::find(labels.begin(), labels.end(), labelOf(*row)) == labels.end())
            labels.push_back(labelOf(*row));
    }
    std::int32_t line = 0;
    for (const std::wstring& label : labels) {
        for (Row* row : rows) {
            if (labelOf(*row) == label)
                list.moveItem(list.getItemLine(row), line++);
        }
    }
}

void MenuDefineCommands::setAllVisible(DialogItemListViewBase& list, bool visible)
{
    const std::vector<Row*> rows = snapshot(list);
    for (std::size_t line = 0; line < rows.size(); ++line) {
        setVisible(*rows[line], visible);
        // The row's flag and the control's tick are set separately. The snapshot index serves as
        // the control's line because the snapshot is in display order and nothing moves here.
        Platform::DialogWindow::listSetCheck(list.control, static_cast<std::int32_t>(line), visible);
    }
}

// ---- the dialog

template <class T>
MenuDefineDialog<T>::MenuDefineItem::MenuDefineItem(T& define)
    : name(define.getDisplayName()), label(define.label), visible(define.hide == 0), definition(&define)
{
}

template <class T>
const wchar_t* MenuDefineDialog<T>::MenuDefineItem::getText(std::int32_t column)
{
    // The returned pointers refer to the row's own strings, so they hold only until that string
    // changes or the row goes.
    switch (column) {
    case 0:
        return name.c_str();
    case 1:
        return label.c_str();
    default:
        return L"";
    }
}

template <class T>
void MenuDefineDialog<T>::MenuDefineItem::loadEditor(std::int32_t column, DialogItem* editor)
{
    // Only the label column is given an editor, a combo box, which is what makes the cast valid.
    if (column == 1)
        static_cast<DialogItemComboBox*>(editor)->value = label;
}

template <class T>
void MenuDefineDialog<T>::MenuDefineItem::storeEditor(std::int32_t column, DialogItem* editor)
{
    // Changes the row alone; the definition gets the label after OK.
    if (column == 1)
        label = static_cast<DialogItemComboBox*>(editor)->value;
}

template <class T>
bool MenuDefineDialog<T>::show()
{
    list = addItem<ListView>(kListHeight, true);
    list->checkBoxes = true;
    list->columns.push_back({L"項目(表示順)", 400, nullptr, true});
    auto editor = std::make_unique<DialogItemNameFolderComboBox>(L"", L"");
    // The provider captures this local pointer by value, so it stays usable after show's local
    // variables are out of reach.
    ListView* rows = list;
    // The labels in use, each once, in row order; asked at every opening of
    // the editor, so labels typed meanwhile are offered too.
    editor->suggestionProvider = [rows](std::vector<std::wstring>& suggestions) {
        suggestions.clear();
        for (MenuDefineItem* row : rows->getItemList()) {
            // Rows without a label add no suggestion.
            if (!row->label.empty() &&
                std::find(suggestions.begin(), suggestions.end(), row->label) == suggestions.end())
                suggestions.push_back(row->label);
        }
    };
    list->columns.push_back({L"ラベル", 240, std::move(editor), true});
    buildItems(*list);
    addContextCommands(*list);
    if (!create(kMinimumWidth))
        return false;
    std::int32_t order = 0;
    // Numbers the rows from 0 as displayed, so drags, context moves and header sorts all count.
    // Unticked rows take a number too, which leaves no gaps.
    for (MenuDefineItem* row : list->getItemViewList()) {
        row->definition->order = order++;
        row->definition->label = row->label;
        // hide is the inverse of the tick, matching the constructor's test for 0.
        row->definition->hide = row->visible ? 0 : 1;
    }
    return true;
}

template <class T>
void MenuDefineDialog<T>::addRow(ListView& rows, T& define)
{
    // The row stores the definition's address, so the definition must stay alive and in place
    // until show has written back.
    rows.items.push_back(std::make_unique<MenuDefineItem>(define));
}

template <class T>
const std::wstring& MenuDefineDialog<T>::labelOf(Row& row)
{
    // The cast relies on the list holding MenuDefineItem rows, the kind addRow creates.
    return static_cast<MenuDefineItem&>(row).label;
}

template <class T>
void MenuDefineDialog<T>::setVisible(Row& row, bool visible)
{
    static_cast<MenuDefineItem&>(row).visible = visible;
}

// The member bodies are in this source file, so a further kind of definition needs a line here and
// a matching extern declaration in the header.
template class MenuDefineDialog<Effect::EffectMenuDefine>;
template class MenuDefineDialog<Effect::MovementDefine>;
template class MenuDefineDialog<Effect::MovementParamsDefine>;
template class MenuDefineDialog<Effect::PresetColorDefine>;
template class MenuDefineDialog<Media::FontDefine>;

// ---- the five row builders

void EffectMenuDialog::buildItems(ListView& rows)
{
    // Without the service no row is added and the dialog opens with an empty list; the other
    // builders do the same.
    if (Effect::EffectService* effects = Effect::EffectService::current()) {
        // Effects and aliases of every kind, by order (an alias's kind is read
        // from its file on the way).
        for (Effect::EffectMenuDefine* define : effects->getEffectMenuList(0, 0, 0))
            addRow(rows, *define);
    }
}

void MovementMenuDialog::buildItems(ListView& rows)
{
    if (Effect::EffectService* effects = Effect::EffectService::current()) {
        for (Effect::MovementDefine* define : effects->getMovementList())
            addRow(rows, *define);
    }
}

void MovementParamsMenuDialog::buildItems(ListView& rows)
{
    if (Effect::EffectService* effects = Effect::EffectService::current()) {
        for (Effect::MovementParamsDefine* define : effects->getMovementParamsManager().getSortedList())
            addRow(rows, *define);
    }
}

void PresetColorMenuDialog::buildItems(ListView& rows)
{
    if (Effect::PaletteManager* palettes = Effect::PaletteManager::current()) {
        for (Effect::PresetColorDefine* define : palettes->getSortedPresetColorList())
            addRow(rows, *define);
    }
}

void FontMenuDialog::buildItems(ListView& rows)
{
    if (Media::Direct2DService* direct2d = Media::Direct2DService::current()) {
        for (Media::FontDefine* define : direct2d->fontManager.getFontListByOrder())
            addRow(rows, *define);
    }
}

} // namespace Dialog
