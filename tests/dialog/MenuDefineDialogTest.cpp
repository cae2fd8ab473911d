// The menu definition dialogs run for real through the test hook, on the
// object-add menu's definitions (a registry with the model tests' effects):
// the layout, dragging and unticking stored on OK, Cancel after moves,
// the header sort stored on OK, the context commands on a table of labels,
// and the label editor's suggestions and refusal.

#include "DialogTestSupport.h"
#include "ListViewDriver.h"

#include "dialog/MenuDefineDialog.h"
#include "effect/registry/EffectMenuDefine.h"
#include "window/ToolTips.h"

#include "edit/ModelTestEffects.h"
#include "support/MenuChooser.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace DialogTest {
namespace {

using Dialog::EffectMenuDialog;
using ::testing::ElementsAreArray;

// Keeps the definitions as raw pointers into the registry, so they are valid only while the
// registry exists. The tests name rows by index into defines: index i is the row shown on line i
// when the dialog opens with nothing moved, and the expected orders are written in those indices.
class MenuDefineDialogTest : public DialogFixture {
protected:
    MenuDefineDialogTest()
    {
        // Built in the constructor body, after the base fixture and the application member exist,
        // and before the menu list is read from it.
        registry.emplace();
        for (Effect::EffectMenuDefine* define : registry->registry.getEffectMenuList(0, 0, 0))
            defines.push_back(define);
    }
    // Destroys the registry ahead of the remaining members and the base fixture; the pointers in
    // defines dangle from here on.
    ~MenuDefineDialogTest() override { registry.reset(); }

    // Turns expected indices into the texts the list shows in its first column. An index past the
    // end throws from at() and fails the test instead of reading beyond the vector.
    std::vector<std::wstring> namesOf(const std::vector<std::size_t>& indices) const
    {
        std::vector<std::wstring> names;
        for (std::size_t index : indices)
            names.push_back(defines.at(index)->getDisplayName());
        return names;
    }
    // Every definition's label: the given ones first, the rest "Z".
    void setLabels(const std::vector<std::wstring>& labels)
    {
        // An empty string among the given labels counts as given and stays empty; only indices
        // past the end of the argument become "Z".
        for (std::size_t index = 0; index < defines.size(); ++index)
            defines[index]->label = index < labels.size() ? labels[index] : L"Z";
    }
    std::vector<std::size_t> allIndices() const
    {
        std::vector<std::size_t> indices;
        for (std::size_t index = 0; index < defines.size(); ++index)
            indices.push_back(index);
        return indices;
    }

    TestSupport::MenuApplication application;
    std::optional<ModelTest::TestRegistry> registry;
    std::vector<Effect::EffectMenuDefine*> defines; // in menu order
};

TEST_F(MenuDefineDialogTest, DraggingTheLastRowToTheTopAndUntickingAreStoredOnOk)
{
    ASSERT_GE(defines.size(), 5u);
    const std::size_t last = defines.size() - 1;
    EffectMenuDialog dialog;
    std::wstring title;
    DialogWindow::Size client;
    DialogWindow::Rect listRect;
    std::vector<std::wstring> shown;
    // The hook runs while show() is still active, so it only records what it sees; the captured
    // values are checked once show() has returned.
    DialogWindow::setTestHook([&](DialogWindow& window) {
        title = window.getTitle();
        client = window.getClientSize();
        listRect = DialogWindow::controlRect(dialog.list->control);
        shown = lineTexts(*dialog.list);
        dragLine(*dialog.list, static_cast<std::int32_t>(last), 0);
        // Untick the row now on line 2 by a click on its box.
        std::int32_t x = 0;
        std::int32_t y = 0;
        // Only y is used from the centre; the horizontal position comes from the label's rectangle
        // below.
        cellCentre(*dialog.list, 2, 0, x, y);
        DialogWindow::Rect label;
        DialogWindow::listCellRect(dialog.list->control, 2, 0, label);
        const Platform::WidgetHandle viewport = DialogWindow::listViewport(dialog.list->control);
        // The box sits left of the label, so a point 8 pixels before the label's left edge hits
        // it. Both messages of the click go to the same point.
        DialogWindow::sendMouse(viewport, 0x0201, label.left - 8, y);
        DialogWindow::sendMouse(viewport, 0x0202, label.left - 8, y);
        // Command 6 is OK and makes show() return true; command 2, used in the other tests, is
        // Cancel and makes it return false.
        window.sendCommand(6);
    });
    ASSERT_TRUE(dialog.show());
    EXPECT_EQ(title, L"オブジェクト追加メニューの設定");
    EXPECT_EQ(shown, namesOf(allIndices()));
    EXPECT_GE(client.width, 600);
    EXPECT_EQ(listRect.bottom - listRect.top, 640);
    ASSERT_EQ(dialog.list->columns.size(), 2u);
    EXPECT_EQ(std::wstring(dialog.list->columns[0].header), L"項目(表示順)");
    EXPECT_EQ(dialog.list->columns[0].width, 400);
    EXPECT_EQ(dialog.list->columns[0].editor, nullptr);
    EXPECT_EQ(std::wstring(dialog.list->columns[1].header), L"ラベル");
    EXPECT_EQ(dialog.list->columns[1].width, 240);
    EXPECT_TRUE(dialog.list->checkBoxes);
    EXPECT_TRUE(dialog.list->dragEnabled);

    // The stored order is the final line number. With five definitions the dragged defines[4] gets
    // 0, and defines[0] to defines[3] get 1 to 4.
    EXPECT_EQ(defines[last]->order, 0);
    for (std::size_t index = 0; index < last; ++index) {
        EXPECT_EQ(defines[index]->order, static_cast<std::int32_t>(index) + 1) << index;
        // Line 2 holds the definition that was second: unticked, in place.
        EXPECT_EQ(defines[index]->hide, index == 1 ? 1 : 0) << index;
    }
}

TEST_F(MenuDefineDialogTest, CancelAfterManyMovesAndChangesKeepsEveryDefinition)
{
    setLabels({L"B", L"", L"A"});
    // Snapshot of the three values the dialog can change, keyed by pointer so that the comparison
    // does not depend on row order.
    std::map<Effect::EffectMenuDefine*, std::tuple<std::int32_t, std::wstring, std::int32_t>> before;
    for (Effect::EffectMenuDefine* define : defines)
        before[define] = {define->order, define->label, define->hide};
    // Answers the context menu opened by the right click below with the command that turns off the
    // display of every item.
    TestSupport::MenuChooser chooser(L"全ての項目の表示を無効にする");
    EffectMenuDialog dialog;
    DialogWindow::setTestHook([&](DialogWindow& window) {
        // The six moves are 0 to 4, 1 to 3, 2 to 4, 0 to 3, 1 to 4 and 2 to 3, so rows travel
        // repeatedly over the same lines before the drag.
        for (std::int32_t step = 0; step < 6; ++step)
            dialog.list->moveItem(step % 3, 4 - step % 2);
        dragLine(*dialog.list, 3, 0);
        clickCell(*dialog.list, 0, 0, true);
        window.sendCommand(2);
    });
    EXPECT_FALSE(dialog.show());
    // Shows that the context menu really opened. Without this the test could pass although the
    // command never ran.
    EXPECT_EQ(chooser.shown, 1);
    for (Effect::EffectMenuDefine* define : defines)
        EXPECT_EQ(before[define], std::make_tuple(define->order, define->label, define->hide));
}

TEST_F(MenuDefineDialogTest, AHeaderClickSortsByLabelAndOkStoresThatOrder)
{
    // The mixed case matters: a plain comparison by character code would put "B" before "a", while
    // the expected order ignores case.
    std::vector<std::wstring> labels = {L"d", L"B", L"c", L"a"};
    setLabels(labels);
    EffectMenuDialog dialog;
    std::vector<std::wstring> sorted;
    DialogWindow::setTestHook([&](DialogWindow& window) {
        // Column 1 is the label column; the click goes through the header as a user's would.
        DialogWindow::listClickHeader(dialog.list->control, 1);
        sorted = lineTexts(*dialog.list, 1);
        window.sendCommand(6);
    });
    ASSERT_TRUE(dialog.show());
    ASSERT_GE(sorted.size(), 4u);
    // Only four rows are compared because all later ones share the label "Z" and sort behind "d".
    EXPECT_EQ(std::vector<std::wstring>(sorted.begin(), sorted.begin() + 4),
              (std::vector<std::wstring>{L"a", L"B", L"c", L"d"}));
    // The definitions themselves stay where they are in defines; only their order values follow
    // the sorted lines.
    EXPECT_EQ(defines[3]->order, 0); // "a"
    EXPECT_EQ(defines[1]->order, 1); // "B"
    EXPECT_EQ(defines[2]->order, 2); // "c"
    EXPECT_EQ(defines[0]->order, 3); // "d"
}

TEST_F(MenuDefineDialogTest, LabelCommandsKeepTheRelativeOrderOfTheRowsTheyMove)
{
    // Five rows get labels of their own, so a sixth guarantees that at least one "Z" row is there
    // to be moved past.
    ASSERT_GE(defines.size(), 6u);
    const std::size_t count = defines.size();
    // The indices 5 .. count-1 ("Z") after the five given.
    std::vector<std::size_t> rest;
    for (std::size_t index = 5; index < count; ++index)
        rest.push_back(index);
    // Takes head by value, so it can be extended and returned without changing the caller's list.
    const auto join = [&](std::vector<std::size_t> head, const std::vector<std::size_t>& tail) {
        head.insert(head.end(), tail.begin(), tail.end());
        return head;
    };
    // One context command: the labels to start from, the line it is invoked on, and the resulting
    // rows as indices into defines.
    struct Case {
        std::wstring command;
        std::vector<std::wstring> labels;
        std::int32_t line; // the right-clicked line
        std::vector<std::size_t> expected;
    };
    const std::vector<std::wstring> labels = {L"B", L"", L"A", L"B", L""};
    const Case cases[] = {
        {L"全ての項目をラベルのグループで纏める", labels, 0, join({0, 3, 1, 4, 2}, rest)},
        {L"同じラベルの項目を全て先頭に移動", labels, 1, join({1, 4, 0, 2, 3}, rest)},
        {L"同じラベルの項目を全て最後に移動", labels, 0, join(join({1, 2, 4}, rest), {0, 3})},
        {L"先頭に移動", labels, 2, join({2, 0, 1, 3, 4}, rest)},
        {L"最後に移動", labels, 0, join(join({1, 2, 3, 4}, rest), {0})},
    };
    for (const Case& test : cases) {
        setLabels(test.labels);
        TestSupport::MenuChooser chooser(test.command);
        EffectMenuDialog dialog;
        std::vector<std::wstring> lines;
        DialogWindow::setTestHook([&](DialogWindow& window) {
            clickCell(*dialog.list, test.line, 0, true);
            // Read after the command has run and before the dialog closes, since Cancel discards
            // the new order.
            lines = lineTexts(*dialog.list);
            // Cancelling leaves the stored orders alone, so the next case starts again from the
            // menu order and needs only its labels set.
            window.sendCommand(2);
        });
        EXPECT_FALSE(dialog.show());
        EXPECT_EQ(chooser.shown, 1) << test.command;
        EXPECT_EQ(lines, namesOf(test.expected)) << test.command;
    }

    // With no label at all grouping changes nothing.
    for (Effect::EffectMenuDefine* define : defines)
        define->label.clear();
    // With all labels empty there is a single group holding every row, so the lines must equal the
    // starting order.
    TestSupport::MenuChooser chooser(L"全ての項目をラベルのグループで纏める");
    EffectMenuDialog dialog;
    std::vector<std::wstring> lines;
    DialogWindow::setTestHook([&](DialogWindow& window) {
        clickCell(*dialog.list, 2, 0, true);
        lines = lineTexts(*dialog.list);
        window.sendCommand(2);
    });
    EXPECT_FALSE(dialog.show());
    EXPECT_EQ(lines, namesOf(allIndices()));
}

TEST_F(MenuDefineDialogTest, TheLabelEditorOffersTheLabelsInUseAndRefusesABadFolderPath)
{
    // "B" occurs twice and one label is empty, which lets the suggestions show both the removal of
    // duplicates and the skipping of empty labels.
    setLabels({L"B", L"", L"A", L"B"});
    TestSupport::MenuChooser chooser(L"全ての項目の表示を無効にする");
    EffectMenuDialog dialog;
    std::vector<std::wstring> offered;
    std::wstring tip;
    bool keptOpen = false;
    std::vector<bool> checks;
    DialogWindow::setTestHook([&](DialogWindow& window) {
        clickCell(*dialog.list, 1, 1);
        Dialog::DialogItem* editor = dialog.list->columns[1].editor.get();
        for (std::int32_t index = 0; index < DialogWindow::comboCount(editor->control); ++index)
            offered.push_back(DialogWindow::comboItemText(editor->control, index));
        // A path that begins with a backslash has an empty first folder name and is refused.
        DialogWindow::setText(editor->control, L"\\a");
        window.sendCommand(6);
        keptOpen = !window.isEnded() && dialog.list->editingLine == 1;
        tip = Window::ToolTips::current().text;
        // A backslash between two names is accepted. This text has to replace the refused one
        // before OK can succeed.
        DialogWindow::setText(editor->control, L"X\\Y");
        // Runs the command that unticks every row while the label edit is still open; neither
        // change may undo the other.
        clickCell(*dialog.list, 0, 0, true);
        for (std::int32_t line = 0; line < DialogWindow::listCount(dialog.list->control); ++line)
            checks.push_back(DialogWindow::listGetCheck(dialog.list->control, line));
        window.sendCommand(6);
    });
    ASSERT_TRUE(dialog.show());
    // Distinct, non-empty, first-seen order ("Z" is every later row's).
    EXPECT_THAT(offered, ElementsAreArray({L"B", L"A", L"Z"}));
    EXPECT_TRUE(keptOpen);
    EXPECT_THAT(tip, ::testing::StartsWith(L"フォーマットが正しくありません"));
    EXPECT_THAT(checks, ::testing::Each(false));
    // The corrected label arrives at the definition of the edited row, together with the hide
    // flags set by the command.
    EXPECT_EQ(defines[1]->label, L"X\\Y");
    for (Effect::EffectMenuDefine* define : defines)
        EXPECT_EQ(define->hide, 1);
}

} // namespace
} // namespace DialogTest
