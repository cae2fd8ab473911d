/*
 * Runs a report-style list whose lines can be edited in place, checked, dragged and sorted. Each
 * line's parameter is a raw pointer to an entry of items; sorting and dragging move these pointers
 * between lines and leave items as it is, and viewOrder records the resulting order. Mouse moves
 * and presses on the viewport go to mouseProc instead of the list, which opens a column's editor
 * over a cell; endEdit submits the editor, stores its value in the row and hides it. The rows must
 * therefore outlive the control, and columns and items are to be filled before create.
 */
#include "dialog/DialogItemListView.h"

#include "platform/LocaleCollator.h"
#include "system/Exception.h"

#include <algorithm>
#include <cstdint>
#include <string>

namespace Dialog {

namespace {

using Platform::DialogWindow;

// The list view's styles: border, no label wrap, selection always shown,
// single selection, report view.
constexpr std::uint32_t kListViewListStyle = 0x80008D;

constexpr std::uint32_t kListViewSetFocus = 0x0007;
constexpr std::uint32_t kListViewKillFocus = 0x0008;
constexpr std::uint32_t kListViewMouseMove = 0x0200;
constexpr std::uint32_t kListViewLeftDown = 0x0201;
constexpr std::uint32_t kListViewLeftUp = 0x0202;
constexpr std::uint32_t kListViewRightDown = 0x0204;
constexpr std::uint32_t kListViewRightUp = 0x0205;

// The signed point of a mouse message.
void listPointOf(std::intptr_t lParam, std::int32_t& x, std::int32_t& y)
{
    // The cast to 16 bits keeps the sign: a low word of 0xFFFB becomes -5, the position of a
    // pointer left of the viewport.
    x = static_cast<std::int16_t>(lParam & 0xFFFF);
    y = static_cast<std::int16_t>((lParam >> 16) & 0xFFFF);
}

[[noreturn]] void failListView(const char* place, const char* message)
{
    throw System::makeException(place, message, nullptr);
}

} // namespace

void throwInvalidItemClass(const char* place)
{
    failListView(place, "invalid item class.");
}

DialogItemListViewBase::DialogItemListViewBase(std::int32_t fieldHeight, bool dragEnabled) : dragEnabled(dragEnabled)
{
    height = fieldHeight;
    width = 0;
}

DialogItemListViewBase::~DialogItemListViewBase() = default;

void DialogItemListViewBase::create(Platform::DialogWindow& dialog, std::int32_t x, std::int32_t y,
                                    std::int32_t fieldWidth, std::int32_t fieldHeight)
{
    dialog_ = &dialog;
    control = createControl(dialog, L"SysListView32", kListViewListStyle, L"", 0, x, y, fieldWidth, fieldHeight);
    DialogWindow::listSetCheckBoxes(control, checkBoxes);
    // Cell texts come from the row on demand, so a changed row needs only listRefresh to show. A
    // null text gives an empty cell.
    DialogWindow::listSetTextProvider(control, [](std::intptr_t param, std::int32_t column) {
        const wchar_t* text = reinterpret_cast<Item*>(param)->getText(column);
        return std::wstring(text != nullptr ? text : L"");
    });

    // The list never keeps the focus; its display order is kept before it
    // goes.
    subclass.registerProc(control, [this](Window::Subclass& hooked, Platform::WidgetHandle widget,
                                          std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) {
        if (message == Window::Subclass::kMessageDestroy) {
            // With control null, updateItemViewList, moveItem and notify return early, so
            // viewOrder still holds the last recorded order once the window has gone.
            control = nullptr;
            return std::intptr_t{0};
        }
        if (message == kListViewSetFocus) {
            if (dialog_ != nullptr)
                dialog_->focusDialog();
            return std::intptr_t{0};
        }
        return hooked.defSubclassProc(widget, message, wParam, lParam);
    });
    viewportSubclass_.registerProc(
        DialogWindow::listViewport(control),
        [this](Window::Subclass& hooked, Platform::WidgetHandle widget, std::uint32_t message, std::uintptr_t wParam,
               std::intptr_t lParam) {
            // The range 0x0200 to 0x0205 covers moving and the left and right presses and
            // releases; 0x0203 within it, the left double-click, is left to the list's default
            // procedure.
            if (message >= kListViewMouseMove && message <= kListViewRightUp && message != 0x0203)
                return mouseProc(widget, message, lParam);
            return hooked.defSubclassProc(widget, message, wParam, lParam);
        });

    for (std::size_t index = 0; index < columns.size(); ++index) {
        Column& column = columns[index];
        const auto at = static_cast<std::int32_t>(index);
        if (!DialogWindow::listInsertColumn(control, at, translateDialogText(column.header), column.width))
            failListView("Dialog::DialogItemListViewBase::create", "ListView_InsertColumn failed.");
        if (!column.editor)
            continue;
        DialogItem& editor = *column.editor;
        // Losing the focus commits the editor, as any other way out does.
        DialogItem::MessageHook own = editor.messageHook;
        editor.messageHook = [this, own](Platform::WidgetHandle widget, std::uint32_t message, std::uintptr_t wParam,
                                         std::intptr_t lParam) {
            if (own && own(widget, message, wParam, lParam))
                return true;
            if (message == kListViewKillFocus)
                endEdit();
            return false;
        };
        // Made at zero size as a child of the dialog, then moved under the viewport, where the
        // cell's rectangle later serves as its position; it stays hidden until a click opens it.
        editor.create(dialog, 0, 0, 0, 0);
        DialogWindow::setControlParent(editor.control, DialogWindow::listViewport(control));
        DialogWindow::moveControl(editor.control, DialogWindow::Rect{});
        DialogWindow::showControl(editor.control, false);
    }

    for (std::size_t index = 0; index < items.size(); ++index) {
        const auto line = static_cast<std::int32_t>(index);
        Item* row = items[index].get();
        if (DialogWindow::listInsertLine(control, line, reinterpret_cast<std::intptr_t>(row)) != line)
            failListView("Dialog::DialogItemListViewBase::create", "ListView_InsertItem failed.");
        if (checkBoxes)
            DialogWindow::listSetCheck(control, line, row->getCheck());
    }
    updateItemViewList();
}

bool DialogItemListViewBase::submit()
{
    // An open editor with refused content keeps the dialog open; otherwise its value reaches the
    // row before the order is recorded.
    if (!endEdit())
        return false;
    updateItemViewList();
    return true;
}

void DialogItemListViewBase::update()
{
    DialogWindow::listRefresh(control);
}

bool DialogItemListViewBase::notify(std::intptr_t header)
{
    const auto* record = reinterpret_cast<const DialogWindow::NotifyRecord*>(header);
    if (record == nullptr || control == nullptr || record->control != control)
        return false;
    switch (record->code) {
    case DialogWindow::kListBeginScroll:
        // The editor was placed at the cell's rectangle when it opened, so it is closed before
        // that rectangle shifts.
        endEdit();
        break;
    case DialogWindow::kListColumnClick:
        endEdit();
        sortByColumn(record->column);
        break;
    case DialogWindow::kListItemChanged:
        // The row's own flag decides, so a mark the list changed by itself is put back. It ends
        // there, as syncChecks writes only a mark that differs.
        if (record->line >= 0 && record->line < DialogWindow::listCount(control))
            syncChecks(record->line, record->line);
        break;
    default:
        break;
    }
    return false;
}

void DialogItemListViewBase::syncChecks(std::int32_t first, std::int32_t last)
{
    if (!checkBoxes)
        return;
    for (std::int32_t line = first; line <= last; ++line) {
        const bool checked = getItem(line)->getCheck();
        if (DialogWindow::listGetCheck(control, line) != checked)
            DialogWindow::listSetCheck(control, line, checked);
    }
}

// Sorts the row pointers by the column's text and writes them back line by line. Rows with equal
// text keep their present order in both directions, so sorting by one column and then another
// leaves the first as the tie-breaker.
void DialogItemListViewBase::sortByColumn(std::int32_t column)
{
    if (column < 0 || static_cast<std::size_t>(column) >= columns.size())
        return;
    const std::int32_t count = DialogWindow::listCount(control);
    std::vector<Item*> rows;
    for (std::int32_t line = 0; line < count; ++line)
        rows.push_back(getItem(line));
    // The system's order for names, digits compared one by one.
    const Platform::LocaleCollator collator(false);
    const bool ascending = columns[static_cast<std::size_t>(column)].ascending;
    std::stable_sort(rows.begin(), rows.end(), [&](Item* left, Item* right) {
        const wchar_t* leftText = left->getText(column);
        const wchar_t* rightText = right->getText(column);
        const int order =
            collator.compare(leftText != nullptr ? leftText : L"", rightText != nullptr ? rightText : L"");
        return ascending ? order < 0 : order > 0;
    });
    for (std::int32_t line = 0; line < count; ++line) {
        if (!DialogWindow::listSetParam(control, line, reinterpret_cast<std::intptr_t>(rows[line])))
            failListView("Dialog::DialogItemListViewBase::notify", "ListView_SetItem failed.");
    }
    // Check marks belong to lines, not to parameters, so after the pointers have moved they are
    // set again from the rows.
    syncChecks(0, count - 1);
    columns[static_cast<std::size_t>(column)].ascending = !ascending;
    updateItemViewList();
}

// Moves a row by swapping it with its neighbour until it arrives, so the rows between shift by
// one. With A B C D, from 0 to 2 gives B A C D, then B C A D. Positions past the end are limited
// to the last line; an empty list makes from -1 and returns.
void DialogItemListViewBase::moveItem(std::int32_t from, std::int32_t to)
{
    if (from < 0 || to < 0 || control == nullptr)
        return;
    const std::int32_t last = DialogWindow::listCount(control) - 1;
    from = std::min(from, last);
    to = std::min(to, last);
    if (from == to || from < 0)
        return;
    const std::int32_t step = from < to ? 1 : -1;
    for (std::int32_t line = from; line != to; line += step) {
        std::intptr_t here = 0;
        std::intptr_t next = 0;
        if (!DialogWindow::listGetParam(control, line, here) || !DialogWindow::listGetParam(control, line + step, next))
            failListView("Dialog::DialogItemListViewBase::moveItem", "ListView_GetItem failed.");
        if (!DialogWindow::listSetParam(control, line, next) || !DialogWindow::listSetParam(control, line + step, here))
            failListView("Dialog::DialogItemListViewBase::moveItem", "ListView_SetItem failed.");
    }
    // The check marks go with their rows.
    syncChecks(std::min(from, to), std::max(from, to));
    updateItemViewList();
}

std::int32_t DialogItemListViewBase::getItemLine(Item* row) const
{
    const std::int32_t line = DialogWindow::listFindParam(control, reinterpret_cast<std::intptr_t>(row));
    if (line < 0)
        failListView("Dialog::DialogItemListViewBase::getItemLine", "ListView_FindItem not found.");
    return line;
}

DialogItemListViewBase::Item* DialogItemListViewBase::getItem(std::int32_t line) const
{
    std::intptr_t param = 0;
    if (!DialogWindow::listGetParam(control, line, param))
        failListView("Dialog::DialogItemListViewBase::getItem", "ListView_GetItem failed.");
    return reinterpret_cast<Item*>(param);
}

void DialogItemListViewBase::updateItemViewList()
{
    if (control == nullptr)
        return;
    // Collected apart from viewOrder, so a failed read leaves the old order whole.
    std::vector<Item*> order;
    const std::int32_t count = DialogWindow::listCount(control);
    for (std::int32_t line = 0; line < count; ++line) {
        std::intptr_t param = 0;
        if (!DialogWindow::listGetParam(control, line, param))
            failListView("Dialog::DialogItemListViewBase::updateItemViewList", "ListView_GetItem failed.");
        order.push_back(reinterpret_cast<Item*>(param));
    }
    viewOrder = std::move(order);
}

// Commits the open editor and returns false only when its submit refuses, in which case it stays
// open on its cell. With no editor open it returns true, so callers need not check first.
bool DialogItemListViewBase::endEdit()
{
    if (editingLine < 0 || editingColumn < 0)
        return true;
    DialogItem* editor = columns.at(static_cast<std::size_t>(editingColumn)).editor.get();
    if (editor != nullptr) {
        if (!editor->submit())
            return false;
        getItem(editingLine)->storeEditor(editingColumn, editor);
        DialogWindow::listRefresh(control);
    }
    // Cleared before the editor is hidden: hiding it or moving the focus can make it lose the
    // focus, its hook then calls endEdit again, and that nested call must find nothing open.
    editingLine = -1;
    editingColumn = -1;
    if (editor != nullptr)
        DialogWindow::showControl(editor->control, false);
    if (dialog_ != nullptr)
        dialog_->focusDialog();
    return true;
}

void DialogItemListViewBase::selectLine(std::int32_t line)
{
    if (!DialogWindow::listIsSelected(control, line))
        DialogWindow::listSelect(control, line);
}

std::intptr_t DialogItemListViewBase::mouseProc(Platform::WidgetHandle viewport, std::uint32_t message,
                                                std::intptr_t lParam)
{
    std::int32_t x = 0;
    std::int32_t y = 0;
    listPointOf(lParam, x, y);
    DialogWindow::toLogicalPoint(viewport, x, y);
    switch (message) {
    case kListViewMouseMove: {
        if (dragging && dragRow != nullptr) {
            // Above or below the lines shown: scroll by the distance, and
            // the row follows to the line at that edge.
            const DialogWindow::Size area = DialogWindow::listViewportSize(control);
            if (y < 0)
                DialogWindow::listScroll(control, y);
            else if (y > area.height)
                DialogWindow::listScroll(control, y - area.height);
            // With a viewport 200 high, y = 230 scrolls by 30 and is then tested at 199, the
            // bottom edge; y = -12 scrolls by -12 and is tested at 0. The inner max keeps the
            // clamp's upper limit from falling below its lower one at height 0.
            const DialogWindow::ListHit hit =
                DialogWindow::listHitTest(control, x, std::clamp(y, 0, std::max(area.height - 1, 0)));
            // Found again on each move, since the row's line changes as it is dragged while its
            // pointer does not.
            const std::int32_t dragLine = getItemLine(dragRow);
            if (hit.line >= 0 && hit.line != dragLine) {
                moveItem(dragLine, hit.line);
                selectLine(hit.line);
            }
            return 0;
        }
        const DialogWindow::ListHit hit = DialogWindow::listHitTest(control, x, y);
        if (hit.line >= 0)
            selectLine(hit.line);
        return 0;
    }
    case kListViewLeftDown: {
        const DialogWindow::ListHit hit = DialogWindow::listHitTest(control, x, y);
        // endEdit comes first in the test, so a press on empty space also commits the editor, and
        // a refusal makes the press do nothing else.
        if (!endEdit() || hit.line < 0)
            return 0;
        Item* row = getItem(hit.line);
        DialogItem* editor = columns.at(static_cast<std::size_t>(hit.column)).editor.get();
        if (checkBoxes && hit.onCheckBox) {
            row->setCheck(!row->getCheck());
            DialogWindow::listSetCheck(control, hit.line, row->getCheck());
        } else if (editor == nullptr) {
            if (dragEnabled) {
                dragRow = row;
                dragging = true;
            }
        } else {
            // The value goes from the row into the editor and from there into its control before
            // that is shown, so the previous cell's text does not appear in this one.
            editingLine = hit.line;
            editingColumn = hit.column;
            row->loadEditor(hit.column, editor);
            editor->update();
            DialogWindow::Rect cell;
            if (!DialogWindow::listCellRect(control, hit.line, hit.column, cell))
                failListView("Dialog::DialogItemListViewBase::setFocus", "ListView_GetItemIndexRect failed.");
            DialogWindow::moveControl(editor->control, cell);
            DialogWindow::showControl(editor->control, true);
            if (dialog_ != nullptr)
                dialog_->setFocus(editor->control);
        }
        return 0;
    }
    case kListViewLeftUp:
        // The press ends; so does a drag.
        dragging = false;
        dragRow = nullptr;
        return 0;
    case kListViewRightDown:
        endEdit();
        return 0;
    case kListViewRightUp: {
        endEdit();
        if (contextMenu.getItems().empty())
            return 0;
        const DialogWindow::ListHit hit = DialogWindow::listHitTest(control, x, y);
        // Set before the hook and the menu, so both can see which row was clicked; null means the
        // click hit no row.
        contextRow = hit.line >= 0 ? getItem(hit.line) : nullptr;
        if (contextMenuHook)
            contextMenuHook();
        contextMenu.show({});
        return 0;
    }
    default:
        return 0;
    }
}

} // namespace Dialog
