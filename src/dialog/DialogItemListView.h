#pragma once

// A dialog field showing rows in a report-style list view: rows can be
// reordered by dragging, cells of a column with an editor are edited in
// place by that ordinary dialog field laid over the cell, check boxes are
// ticked by the mouse, a header click sorts by that column (ascending, then
// descending; case, width, kana type and symbols ignored, digits compared
// digit by digit), and a right click runs the context menu's commands on
// the row under the pointer.
//
// The row is the one truth: a check box changes only by a click on it or
// by the dialog's commands (Space snaps back), and check marks follow their
// rows when lines move. An open editor is committed by a click elsewhere,
// by scrolling, by a header click, by its losing the focus and by the
// dialog's OK; an invalid value keeps it open with its message.
//
// Set up (columns, rows, check boxes, menu entries, hook) before the
// dialog's create; read the display order through getItemViewList after
// create returned true. Main thread only.

#include "dialog/DialogItem.h"
#include "window/PopupMenu.h"
#include "window/Subclass.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace Dialog {

class DialogItemListViewBase : public DialogItem {
public:
    // The base of every row.
    class Item {
    public:
        virtual ~Item() = default;
        // The text of a cell; the row keeps it alive.
        virtual const wchar_t* getText(std::int32_t column) = 0;
        // Copies the row's value of the column into the column's editor.
        virtual void loadEditor(std::int32_t column, DialogItem* editor) = 0;
        // Copies the editor's submitted value back into the row.
        virtual void storeEditor(std::int32_t column, DialogItem* editor) = 0;
        virtual void setCheck(bool checked) { (void)checked; }
        virtual bool getCheck() { return false; }
    };

    struct Column {
        const wchar_t* header = L""; // untranslated
        std::int32_t width = 0;
        std::unique_ptr<DialogItem> editor; // null: read-only
        bool ascending = true;              // the direction of the next sort
    };

    DialogItemListViewBase(std::int32_t fieldHeight, bool dragEnabled);
    ~DialogItemListViewBase() override;

    void create(Platform::DialogWindow& dialog, std::int32_t x, std::int32_t y, std::int32_t width,
                std::int32_t height) override;
    // Commits an open editor; false keeps the dialog open.
    bool submit() override;
    // Redraws every line.
    void update() override;
    // Scrolling, header clicks and check boxes changed by the keyboard.
    bool notify(std::intptr_t header) override;

    // Carries the row of line from to line to, one line at a time; targets
    // beyond the last line mean the last line, negative lines nothing.
    void moveItem(std::int32_t from, std::int32_t to);
    // Throws "ListView_FindItem not found." for a row not shown.
    std::int32_t getItemLine(Item* row) const;
    // Throws "ListView_GetItem failed." for no such line.
    Item* getItem(std::int32_t line) const;
    void updateItemViewList();
    // Commits the open editor: false (the editor stays open) when it refuses
    // its value; true when none is open.
    bool endEdit();
    void selectLine(std::int32_t line);

    std::int32_t editingLine = -1;
    std::int32_t editingColumn = -1;
    std::function<void()> contextMenuHook;
    Window::PopupMenu contextMenu;
    bool checkBoxes = false;
    bool dragEnabled = false;
    bool dragging = false;
    Item* dragRow = nullptr;
    // The row under the pointer when the context menu opened, or null.
    Item* contextRow = nullptr;
    std::vector<Column> columns;
    std::vector<std::unique_ptr<Item>> items; // insertion order
    std::vector<Item*> viewOrder;             // display order

private:
    std::intptr_t mouseProc(Platform::WidgetHandle viewport, std::uint32_t message, std::intptr_t lParam);
    void sortByColumn(std::int32_t column);
    // The check marks of lines first .. last set from their rows.
    void syncChecks(std::int32_t first, std::int32_t last);

    Platform::DialogWindow* dialog_ = nullptr;
    Window::Subclass viewportSubclass_;
};

// The field a dialog creates, with its rows read back as RowClass.
template <class RowClass>
class DialogItemListView : public DialogItemListViewBase {
public:
    using DialogItemListViewBase::DialogItemListViewBase;

    // Rows in insertion order; a row of another class throws "invalid item
    // class.".
    std::vector<RowClass*> getItemList() const
    {
        std::vector<RowClass*> list;
        for (const std::unique_ptr<Item>& row : items)
            list.push_back(cast(row.get(), "Dialog::DialogItemListView::getItemList"));
        return list;
    }
    // Rows in display order.
    std::vector<RowClass*> getItemViewList() const
    {
        std::vector<RowClass*> list;
        for (Item* row : viewOrder)
            list.push_back(cast(row, "Dialog::DialogItemListView::getItemViewList"));
        return list;
    }

private:
    static RowClass* cast(Item* row, const char* place)
    {
        auto* typed = dynamic_cast<RowClass*>(row);
        if (typed == nullptr)
            throwInvalidClass(place);
        return typed;
    }
    [[noreturn]] static void throwInvalidClass(const char* place);
};

// Throws the program's exception "invalid item class." at place.
[[noreturn]] void throwInvalidItemClass(const char* place);

template <class RowClass>
void DialogItemListView<RowClass>::throwInvalidClass(const char* place)
{
    throwInvalidItemClass(place);
}

} // namespace Dialog
