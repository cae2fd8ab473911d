/*
 * Turns the caller's columns and rows into a list field and runs the dialog around it.
 */
#include "dialog/ListViewDialog.h"

namespace Dialog {

const wchar_t* ListViewDialog::ListViewItem::getText(std::int32_t column)
{
    // A row may hold fewer texts than there are columns; its remaining cells read as empty.
    if (column < 0 || static_cast<std::size_t>(column) >= texts.size())
        return L"";
    return texts[static_cast<std::size_t>(column)].c_str();
}

bool ListViewDialog::show()
{
    const auto extent = static_cast<std::int32_t>(size);
    list = addItem<DialogItemListView<ListViewItem>>(extent, false);
    for (const Column& column : columns) {
        DialogItemListViewBase::Column record;
        record.header = column.header.c_str();
        record.width = column.width;
        list->columns.push_back(std::move(record));
    }
    for (std::vector<std::wstring>& row : rows)
        list->items.push_back(std::make_unique<ListViewItem>(std::move(row)));
    // The loop above moved the texts out, so only hollow rows are left to drop.
    rows.clear();
    return create(extent);
}

} // namespace Dialog
