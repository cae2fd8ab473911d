// The list-view field and the read-only table dialog, run for real through
// the test hook: moving rows, the display order read back, header sorting,
// check boxes that follow their rows, cell editors that refuse, the context
// menu, dragging past the top, and the table dialog's layout.

#include "DialogTestSupport.h"

#include "dialog/DialogItemListView.h"
#include "dialog/DialogItems.h"
#include "dialog/ListViewDialog.h"

#include "support/MenuChooser.h"
#include "support/ThrownText.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

namespace DialogTest {
namespace {

using Dialog::DialogItemListView;
using Dialog::DialogItemListViewBase;
using ::testing::ElementsAre;
using ::testing::StartsWith;

// A row of a name and a number (editable in column 1 when the column has
// an Integer editor) with a check box.
class Row : public DialogItemListViewBase::Item {
public:
    Row(std::wstring name, std::int32_t number = 0, bool checked = false)
        : name(std::move(name)), number(number), checked(checked)
    {
    }
    const wchar_t* getText(std::int32_t column) override
    {
        // The text is kept in a member because the caller receives a bare pointer that must
        // outlive this call. It stays good only until the next getText() on the same row, which
        // rewrites the member for either column.
        numberText = std::to_wstring(number);
        return column == 0 ? name.c_str() : numberText.c_str();
    }
    void loadEditor(std::int32_t, Dialog::DialogItem* editor) override
    {
        // The cast is unchecked, so a column that can be edited must have an integer editor when
        // its rows are of this class.
        static_cast<Dialog::DialogItemInteger*>(editor)->value = number;
    }
    void storeEditor(std::int32_t, Dialog::DialogItem* editor) override
    {
        // Takes the editor's value without checking it. Keeping the range is the editor's job: a
        // value it refuses must not get as far as this call.
        number = static_cast<Dialog::DialogItemInteger*>(editor)->value;
    }
    void setCheck(bool value) override { checked = value; }
    bool getCheck() override { return checked; }

    std::wstring name;
    std::int32_t number = 0;
    bool checked = false;
    std::wstring numberText;
};

// Adds nothing to Row but a type of its own, which makes a plain Row a foreign class in a list of
// OtherRow.
class OtherRow : public Row {
public:
    using Row::Row;
};

// Derives from Item directly and so is no Row at all. It leaves the check functions to the base
// class.
class NotARow : public DialogItemListViewBase::Item {
public:
    const wchar_t* getText(std::int32_t) override { return L"?"; }
    void loadEditor(std::int32_t, Dialog::DialogItem*) override {}
    void storeEditor(std::int32_t, Dialog::DialogItem*) override {}
};

// makeList() is called before the dialog runs, while the helpers that read or click cells need the
// list's control and so belong inside the hook.
class ListViewTest : public DialogFixture {
protected:
    // A dialog with the list (two columns) holding rows named by names.
    DialogItemListView<Row>* makeList(Dialog::DialogTemplate& dialog, const std::vector<std::wstring>& names,
                                      std::int32_t height = 200, bool drag = true)
    {
        // The dialog holds the list it creates here, so the returned pointer is good only as long
        // as the dialog lives. The tests use it after the window has closed to read the rows back.
        auto* list = dialog.addItem<DialogItemListView<Row>>(height, drag);
        // With a null editor a column's cells cannot be edited; a test that needs editing puts an
        // editor in before the dialog runs.
        list->columns.push_back({L"名前", 120, nullptr, true});
        list->columns.push_back({L"値", 80, nullptr, true});
        // The rows are numbered from 0 in the order given, so the second row holds 1. The cell
        // editor test relies on that as its loaded value.
        std::int32_t number = 0;
        for (const std::wstring& name : names)
            list->items.push_back(std::make_unique<Row>(name, number++));
        return list;
    }

    static std::vector<std::wstring> lineTexts(const DialogItemListViewBase& list)
    {
        std::vector<std::wstring> texts;
        // Reads the lines from the control, so it gives the order on screen, which may differ from
        // the order of list.items.
        for (std::int32_t line = 0; line < DialogWindow::listCount(list.control); ++line)
            texts.push_back(DialogWindow::listText(list.control, line, 0));
        return texts;
    }

    static std::vector<std::wstring> namesOf(const std::vector<Row*>& rows)
    {
        std::vector<std::wstring> names;
        for (const Row* row : rows)
            names.push_back(row->name);
        return names;
    }

    // The centre of a cell, in the list's viewport.
    static void cellCentre(const DialogItemListViewBase& list, std::int32_t line, std::int32_t column, std::int32_t& x,
                           std::int32_t& y)
    {
        DialogWindow::Rect cell;
        // ASSERT macros work only in functions that return void, which is why the position comes
        // back through x and y. On failure both keep the values they had, and the caller carries
        // on.
        ASSERT_TRUE(DialogWindow::listCellRect(list.control, line, column, cell));
        x = (cell.left + cell.right) / 2;
        y = (cell.top + cell.bottom) / 2;
    }

    static void clickCell(const DialogItemListViewBase& list, std::int32_t line, std::int32_t column)
    {
        std::int32_t x = 0;
        std::int32_t y = 0;
        cellCentre(list, line, column, x, y);
        const Platform::WidgetHandle viewport = DialogWindow::listViewport(list.control);
        // The press and the release both go to the viewport, at the coordinates cellCentre() works
        // out for it.
        DialogWindow::sendMouse(viewport, 0x0201, x, y);
        DialogWindow::sendMouse(viewport, 0x0202, x, y);
    }
};

TEST_F(ListViewTest, MovedRowsAreReadBackInDisplayOrderWithTheirChecks)
{
    Dialog::DialogTemplate dialog(L"一覧");
    DialogItemListView<Row>* list = makeList(dialog, {L"a", L"b", L"c", L"d", L"e"});
    list->checkBoxes = true;
    list->items[0]->setCheck(true);
    std::vector<std::wstring> afterFarMove;
    std::vector<std::wstring> afterBack;
    std::vector<bool> checks;
    ASSERT_TRUE(run(dialog, [&](DialogWindow& window) {
        list->moveItem(0, 99); // beyond the last line: the last line
        afterFarMove = lineTexts(*list);
        list->moveItem(-1, 2);
        list->moveItem(2, -1);
        list->moveItem(3, 1);
        afterBack = lineTexts(*list);
        for (std::int32_t line = 0; line < 5; ++line)
            checks.push_back(DialogWindow::listGetCheck(list->control, line));
        window.sendCommand(6);
    }));
    EXPECT_THAT(afterFarMove, ElementsAre(L"b", L"c", L"d", L"e", L"a"));
    EXPECT_THAT(afterBack, ElementsAre(L"b", L"e", L"c", L"d", L"a"));
    EXPECT_THAT(checks, ElementsAre(false, false, false, false, true)); // with row "a"
    // The view list follows the lines on screen, while getItemList() keeps the order in which the
    // rows were added, however they have been moved.
    EXPECT_THAT(namesOf(list->getItemViewList()), ElementsAre(L"b", L"e", L"c", L"d", L"a"));
    EXPECT_THAT(namesOf(list->getItemList()), ElementsAre(L"a", L"b", L"c", L"d", L"e"));
}

TEST_F(ListViewTest, HeaderClicksSortAscendingThenDescendingDigitByDigit)
{
    struct Case {
        std::vector<std::wstring> names;
        std::vector<std::wstring> first;
        std::vector<std::wstring> second;
    };
    // Digits compare as characters, so x10 comes before x9 because '1' is less than '9'. In the
    // last case the order a, ｂ, Ｃ also needs case to be ignored, since the code of Ｃ is lower than
    // that of ｂ.
    const Case cases[] = {
        {{L"b", L"A", L"c"}, {L"A", L"b", L"c"}, {L"c", L"b", L"A"}},
        {{L"x9", L"x10", L"x1"}, {L"x1", L"x10", L"x9"}, {L"x9", L"x10", L"x1"}},
        {{L"ｂ", L"a", L"Ｃ"}, {L"a", L"ｂ", L"Ｃ"}, {L"Ｃ", L"ｂ", L"a"}}, // width ignored
    };
    for (const Case& test : cases) {
        Dialog::DialogTemplate dialog(L"一覧");
        DialogItemListView<Row>* list = makeList(dialog, test.names);
        std::vector<std::wstring> first;
        std::vector<std::wstring> second;
        ASSERT_TRUE(run(dialog, [&](DialogWindow& window) {
            DialogWindow::listClickHeader(list->control, 0);
            first = lineTexts(*list);
            // The second click on the same header reverses the order the first one made, so both
            // clicks must happen in one window.
            DialogWindow::listClickHeader(list->control, 0);
            second = lineTexts(*list);
            window.sendCommand(6);
        }));
        EXPECT_EQ(first, test.first);
        EXPECT_EQ(second, test.second);
        // The display order can still be read after the window has closed, and it is the one from
        // the last click.
        EXPECT_EQ(namesOf(list->getItemViewList()), test.second);
    }
}

TEST_F(ListViewTest, ChecksChangeByTheirBoxOnlyAndSpaceSnapsBack)
{
    Dialog::DialogTemplate dialog(L"一覧");
    DialogItemListView<Row>* list = makeList(dialog, {L"a", L"b"});
    list->checkBoxes = true;
    // The tick is set on the row before the window opens, so the control has to take its first
    // state from the row.
    list->items[1]->setCheck(true);
    std::vector<bool> shown;
    ASSERT_TRUE(run(dialog, [&](DialogWindow& window) {
        // Space on the selected line: the box stays as its row says.
        DialogWindow::listSelect(list->control, 1);
        window.sendKey(list->control, 0x20, L" ");
        shown.push_back(DialogWindow::listGetCheck(list->control, 1));
        // A click on line 0's box ticks it; a click on its text does not.
        std::int32_t x = 0;
        std::int32_t y = 0;
        cellCentre(*list, 0, 0, x, y);
        DialogWindow::Rect label;
        // The cell's rectangle starts at the text, so 8 pixels to the left of it lies the check
        // box. The height comes from the centre of the same cell.
        DialogWindow::listCellRect(list->control, 0, 0, label);
        const Platform::WidgetHandle viewport = DialogWindow::listViewport(list->control);
        DialogWindow::sendMouse(viewport, 0x0201, label.left - 8, y);
        DialogWindow::sendMouse(viewport, 0x0202, label.left - 8, y);
        shown.push_back(DialogWindow::listGetCheck(list->control, 0));
        // This click lands on the text of the line just ticked. If it toggled the box as well, the
        // third entry would be false.
        DialogWindow::sendMouse(viewport, 0x0201, x, y);
        DialogWindow::sendMouse(viewport, 0x0202, x, y);
        shown.push_back(DialogWindow::listGetCheck(list->control, 0));
        window.sendCommand(6);
    }));
    EXPECT_THAT(shown, ElementsAre(true, true, true));
    // The rows themselves must agree with the boxes, as the tick made by the mouse is passed on to
    // its row.
    EXPECT_TRUE(list->items[0]->getCheck());
    EXPECT_TRUE(list->items[1]->getCheck());
}

TEST_F(ListViewTest, ARowOfAForeignClassThrows)
{
    // No window is needed here, because getItemList() works on the items alone.
    DialogItemListView<OtherRow> list(100, false);
    list.items.push_back(std::make_unique<OtherRow>(L"a"));
    EXPECT_EQ(list.getItemList().size(), 1u);
    list.items.push_back(std::make_unique<Row>(L"b"));
    // A Row is the base of OtherRow and not the other way round, so the second item fails the
    // check. One foreign item is enough for the whole call to throw.
    EXPECT_THAT(TestSupport::thrownText([&] { list.getItemList(); }), StartsWith("invalid item class."));
    DialogItemListView<Row> other(100, false);
    other.items.push_back(std::make_unique<NotARow>());
    EXPECT_THAT(TestSupport::thrownText([&] { other.getItemList(); }), StartsWith("invalid item class."));
}

TEST_F(ListViewTest, AnInvalidCellValueKeepsItsEditorOpenOnAClickElsewhereAndOnOk)
{
    Dialog::DialogTemplate dialog(L"一覧");
    DialogItemListView<Row>* list = makeList(dialog, {L"a", L"b", L"c"});
    // The editor goes in before the dialog runs, so that its control is created along with the
    // window. Its bounds are 0 and 100, as the tip for the refused value says.
    list->columns[1].editor = std::make_unique<Dialog::DialogItemInteger>(L"", 0, 0, 100);
    // The column keeps ownership; the pointer serves only to reach the editor's control and text.
    Dialog::DialogItem* editor = list->columns[1].editor.get();
    std::wstring loaded;
    bool shownOnCell = false;
    bool openAfterClick = false;
    bool openAfterOk = false;
    std::wstring tip;
    std::wstring cellAfter;
    ASSERT_TRUE(run(dialog, [&](DialogWindow& window) {
        // The click opens the editor on the second row, and loadEditor() fills in that row's
        // number, 1.
        clickCell(*list, 1, 1);
        loaded = DialogWindow::getText(editor->control);
        DialogWindow::Rect cell;
        DialogWindow::listCellRect(list->control, 1, 1, cell);
        const DialogWindow::Rect placed = DialogWindow::controlRect(editor->control);
        // Left, top and right must match the cell exactly. The bottom is not compared, so the
        // editor's height may differ from the cell's.
        shownOnCell = DialogWindow::isControlVisible(editor->control) && placed.left == cell.left &&
                      placed.top == cell.top && placed.right == cell.right;
        DialogWindow::setText(editor->control, L"500");
        // A click on another row first tries to commit the open cell. As 500 is above 100 this is
        // refused, so the editor stays visible and editingLine stays at 1.
        clickCell(*list, 2, 0);
        openAfterClick = DialogWindow::isControlVisible(editor->control) && list->editingLine == 1;
        tip = Window::ToolTips::current().text;
        // OK goes through the same commit: with 500 in the cell the dialog must stay open, and
        // with 42 it stores the number and closes.
        window.sendCommand(6);
        openAfterOk = !window.isEnded() && DialogWindow::isControlVisible(editor->control);
        DialogWindow::setText(editor->control, L"42");
        window.sendCommand(6);
        // The cell is read inside the hook, while the list's control can still be asked for its
        // text.
        cellAfter = DialogWindow::listText(list->control, 1, 1);
    }));
    EXPECT_EQ(loaded, L"1");
    EXPECT_TRUE(shownOnCell);
    EXPECT_TRUE(openAfterClick);
    EXPECT_EQ(tip, L"値が不正です (0 - 100)");
    EXPECT_TRUE(openAfterOk);
    EXPECT_EQ(cellAfter, L"42");
    EXPECT_EQ(list->getItemList().at(1)->number, 42);
    EXPECT_EQ(list->editingLine, -1);
}

TEST_F(ListViewTest, ARightClickBelowTheLastLineOpensTheMenuWithNoRow)
{
    Dialog::DialogTemplate dialog(L"一覧");
    DialogItemListView<Row>* list = makeList(dialog, {L"a", L"b"});
    std::vector<std::wstring> removed;
    std::vector<bool> hookSawRow;
    list->contextMenu.insertItem(L"削除", [&] {
        // The menu also opens where there is no row, and contextRow is then null, so an entry has
        // to test it before using it.
        if (list->contextRow != nullptr)
            removed.push_back(static_cast<Row*>(list->contextRow)->name);
    });
    list->contextMenuHook = [&] { hookSawRow.push_back(list->contextRow != nullptr); };
    // The chooser must exist before the dialog runs, because it answers each menu as it opens. Its
    // count of menus shown is checked at the end.
    TestSupport::MenuChooser chooser(L"削除");
    ASSERT_TRUE(run(dialog, [&](DialogWindow& window) {
        const Platform::WidgetHandle viewport = DialogWindow::listViewport(list->control);
        const DialogWindow::Size area = DialogWindow::listViewportSize(list->control);
        // Two rows do not fill a list 200 pixels high, so a point 4 pixels above the bottom of the
        // viewport lies below the last line.
        DialogWindow::sendMouse(viewport, 0x0204, 20, area.height - 4);
        DialogWindow::sendMouse(viewport, 0x0205, 20, area.height - 4);
        std::int32_t x = 0;
        std::int32_t y = 0;
        cellCentre(*list, 1, 0, x, y);
        DialogWindow::sendMouse(viewport, 0x0204, x, y);
        DialogWindow::sendMouse(viewport, 0x0205, x, y);
        window.sendCommand(6);
    }));
    EXPECT_EQ(chooser.shown, 2);
    // The hook runs once for each menu and finds contextRow already set: null for the click on the
    // empty area, then the row b.
    EXPECT_THAT(hookSawRow, ElementsAre(false, true));
    EXPECT_THAT(removed, ElementsAre(L"b"));
}

TEST_F(ListViewTest, DraggingARowAboveTheFirstVisibleLineScrollsUpWithTheRow)
{
    std::vector<std::wstring> names;
    // Forty rows are far more than a list 120 pixels high can show, so there is something to
    // scroll.
    for (int index = 0; index < 40; ++index)
        names.push_back(L"r" + std::to_wstring(index));
    Dialog::DialogTemplate dialog(L"一覧");
    DialogItemListView<Row>* list = makeList(dialog, names, 120);
    std::int32_t topBefore = -1;
    std::int32_t topAfter = -1;
    std::int32_t rowLine = -1;
    std::wstring dragged;
    ASSERT_TRUE(run(dialog, [&](DialogWindow& window) {
        DialogWindow::listScroll(list->control, 400);
        topBefore = DialogWindow::listTopLine(list->control);
        std::int32_t x = 0;
        std::int32_t y = 0;
        // The second visible row is picked, so the drag starts inside the list with a line still
        // above it.
        cellCentre(*list, topBefore + 1, 0, x, y);
        dragged = DialogWindow::listText(list->control, topBefore + 1, 0);
        const Platform::WidgetHandle viewport = DialogWindow::listViewport(list->control);
        DialogWindow::sendMouse(viewport, 0x0201, x, y);
        // A height of -30 lies above the viewport. This one move, with the button still down, must
        // both scroll the list up and carry the row along.
        DialogWindow::sendMouse(viewport, 0x0200, x, -30);
        topAfter = DialogWindow::listTopLine(list->control);
        // Read before the release, while the drag is still going on: the row must already stand on
        // the new top line.
        rowLine = list->getItemLine(list->dragRow);
        DialogWindow::sendMouse(viewport, 0x0202, x, -30);
        window.sendCommand(6);
    }));
    // Without lines hidden above, the list could not scroll up and the comparison after it would
    // mean nothing.
    ASSERT_GT(topBefore, 2);
    EXPECT_LT(topAfter, topBefore);
    EXPECT_EQ(rowLine, topAfter);
    EXPECT_EQ(list->getItemViewList().at(static_cast<std::size_t>(topAfter))->name, dragged);
    EXPECT_FALSE(list->dragging);
}

TEST_F(ListViewTest, TheTableDialogIsReadOnlyAndTakesTheCallersRows)
{
    Dialog::ListViewDialog dialog(L"プラグイン情報");
    // The column widths add up to 550 + 150 = 700, which is the least client width expected below.
    dialog.columns = {{L"名前", 550}, {L"情報", 150}};
    dialog.rows = {{L"a.vof2", L"1.0"}, {L"b.vof2", L"2.0"}};
    // The size is the height of the list, as the check of its rectangle shows.
    dialog.size = 700;
    std::int32_t clientWidth = 0;
    DialogWindow::Rect listRect;
    // Starts as true so that a hook that never ran cannot pass for a table without editors.
    bool anyEditor = true;
    std::vector<std::wstring> texts;
    DialogWindow::setTestHook([&](DialogWindow& window) {
        clientWidth = window.getClientSize().width;
        listRect = DialogWindow::controlRect(dialog.list->control);
        // Two opposite cells, the first of row one and the second of row two, show that both rows
        // and columns arrive in the right place.
        texts = {DialogWindow::listText(dialog.list->control, 0, 0),
                 DialogWindow::listText(dialog.list->control, 1, 1)};
        clickCell(*dialog.list, 0, 1);
        anyEditor = dialog.list->editingLine != -1;
        window.sendCommand(6);
    });
    ASSERT_TRUE(dialog.show());
    // show() takes the rows out of the caller's vector, so they have to be filled in again before
    // another call. The list still holds both after the window has closed.
    EXPECT_TRUE(dialog.rows.empty());
    EXPECT_GE(clientWidth, 700);
    EXPECT_EQ(listRect.bottom - listRect.top, 700);
    EXPECT_FALSE(dialog.list->checkBoxes);
    EXPECT_FALSE(dialog.list->dragEnabled);
    EXPECT_FALSE(anyEditor);
    EXPECT_THAT(texts, ElementsAre(L"a.vof2", L"2.0"));
    ASSERT_EQ(dialog.list->columns.size(), 2u);
    EXPECT_EQ(dialog.list->columns[0].width, 550);
    EXPECT_EQ(dialog.list->getItemViewList().size(), 2u);
}

} // namespace
} // namespace DialogTest
