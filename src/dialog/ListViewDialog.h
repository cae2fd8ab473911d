#pragma once

// A read-only table in a dialog: the caller fills the title, the columns
// (header and width), the rows (one text per column) and the size, the
// list's height and the dialog's least width. No dragging, no check boxes,
// no editing; the rows move into the list, leaving the caller's vector
// empty.

#include "dialog/DialogItemListView.h"
#include "dialog/DialogTemplate.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Dialog {

class ListViewDialog : public DialogTemplate {
public:
    struct Column {
        std::wstring header;
        std::int32_t width = 0;
    };

    class ListViewItem : public DialogItemListViewBase::Item {
    public:
        explicit ListViewItem(std::vector<std::wstring> texts) : texts(std::move(texts)) {}
        const wchar_t* getText(std::int32_t column) override;
        void loadEditor(std::int32_t, DialogItem*) override {}
        void storeEditor(std::int32_t, DialogItem*) override {}

        std::vector<std::wstring> texts;
    };

    using DialogTemplate::DialogTemplate;

    // Runs the dialog; true for OK.
    bool show();

    std::vector<Column> columns;
    std::vector<std::vector<std::wstring>> rows;
    std::uint32_t size = 0;
    // The list field once show made it.
    DialogItemListView<ListViewItem>* list = nullptr;
};

} // namespace Dialog
