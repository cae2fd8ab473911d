// The timeline's right-click menus as popups answered by a chooser: the
// scene menu greys what the root scene cannot do, the object menus grey
// what cannot run, and a chosen item runs its command.

#include "edit/EditCommand.h"
#include "edit/Scene.h"
#include "undo/UndoFixture.h"
#include "window/PopupMenu.h"

#include "event/MainLoopSupport.h"
#include "support/MenuChooser.h"

#include <gmock/gmock.h>

#include <string>
#include <vector>

namespace UndoTest {
namespace {

using Edit::EditCommand;
using ::testing::ElementsAre;
using TestSupport::MenuChooser;

// A separator has no text and appears as an empty string, which keeps the positions in step with
// the menu.
std::vector<std::wstring> texts(const std::vector<Window::BaseMenu::ItemInfo>& items)
{
    std::vector<std::wstring> result;
    for (const auto& item : items)
        result.push_back(item.text);
    return result;
}

// A separator reports itself enabled, so the expected lists hold true at its position.
std::vector<bool> enabled(const std::vector<Window::BaseMenu::ItemInfo>& items)
{
    std::vector<bool> result;
    for (const auto& item : items)
        result.push_back(item.enabled);
    return result;
}

class ObjectMenus : public UndoFixture {
protected:
    // Adds to the selection without clearing it, so selecting a and then b leaves both selected.
    void select(const std::shared_ptr<Edit::Object>& object) { scene().selection.pushSelectObject(object); }
};

TEST_F(ObjectMenus, SceneMenuGreysDeleteAndDuplicateForTheRootScene)
{
    // Scene 0 is the root; scene 1 is created on demand as an ordinary scene to compare with.
    for (std::int32_t id : {0, 1}) {
        SCOPED_TRACE(id);
        Window::PopupMenu menu;
        edit.getProject().getOrCreateScene(id)->insertSceneMenu(menu);
        const auto items = menu.getItems();
        EXPECT_THAT(texts(items), ElementsAre(L"シーンを新規作成", L"シーンを削除", L"シーンを複製", L"",
                                              L"シーン名を変更", L"シーンの設定"));
        EXPECT_TRUE(items[3].separator);
        EXPECT_THAT(enabled(items), ElementsAre(true, id != 0, id != 0, true, true, true));
    }
}

TEST_F(ObjectMenus, ObjectMenusGreyWhatCannotRunAndRunTheChosenItem)
{
    {
        Window::PopupMenu editMenu;
        EditCommand::insertObjectEditMenu(edit, editMenu);
        const auto items = editMenu.getItems();
        EXPECT_THAT(texts(items), ElementsAre(L"切り取り", L"コピー", L"貼り付け", L"削除", L"複製"));
        // Nothing is selected or has been copied in this test, so none of the five commands can
        // run.
        EXPECT_THAT(enabled(items), ElementsAre(false, false, false, false, false));
    }

    // The two objects share frames 0 to 9 and therefore need separate layers.
    const auto a = createObject(0, 0, 9);
    const auto b = createObject(1, 0, 9);
    select(a);
    {
        Window::PopupMenu groupMenu;
        EditCommand::insertObjectGroupMenu(edit, groupMenu);
        EXPECT_THAT(texts(groupMenu.getItems()), ElementsAre(L"グループ化", L"グループ解除"));
        // Grouping needs at least two selected objects, and the one selected here has no group to
        // dissolve.
        EXPECT_THAT(enabled(groupMenu.getItems()), ElementsAre(false, false));
    }
    select(b);
    // Counted after both objects exist, so the difference later is the grouping alone.
    const std::size_t before = scene().undoHistory.groups.size();
    {
        // The chooser must be in place before the menu is shown, as it answers the popup by
        // picking the item with this text.
        MenuChooser choose(L"グループ化");
        Window::PopupMenu groupMenu;
        EditCommand::insertObjectGroupMenu(edit, groupMenu);
        EXPECT_THAT(enabled(groupMenu.getItems()), ElementsAre(true, false));
        groupMenu.show(nullptr);
        EXPECT_EQ(choose.shown, 1);
    }
    // Checked first, because two objects without a group would also compare equal below.
    EXPECT_NE(a->group, nullptr);
    EXPECT_EQ(a->group, b->group);
    EXPECT_EQ(scene().undoHistory.groups.size(), before + 1);
    // The grey states belong to the moment the items are inserted, so a fresh menu is built. A
    // selection that is already grouped may be grouped again, and can now be ungrouped too.
    Window::PopupMenu third;
    EditCommand::insertObjectGroupMenu(edit, third);
    EXPECT_THAT(enabled(third.getItems()), ElementsAre(true, true));
}

} // namespace
} // namespace UndoTest
