// The scene list: buttons in display order, reordering by drags and its
// thresholds, scene 0 pinned first, clicks that switch scenes inside the
// button's own release, painting, the menus and file drops.

#include "component/SceneListComponent.h"
#include "edit/Project.h"
#include "platform/MainDispatcher.h"
#include "window/DropTarget.h"
#include "window/ToolTips.h"

#include "component/ListPaneFixture.h"
#include "support/MenuChooser.h"
#include "support/PythonOracle.h"
#include "support/TempFolder.h"

#include <gmock/gmock.h>

#include <algorithm>

namespace SceneListComponentTest {
namespace {

using ::testing::ElementsAre;
using Button = Component::SceneButtonControl;

// Puts a project of three scenes behind a 200 by 300 pane. The tests drive the list either through
// a button's own methods, such as dragTo and procPaint, or by presses, moves and clicks sent to
// the dispatcher at heights taken from buttonY. They read the result back from the button order,
// the project and the dispatcher's targets. A scene switch or deletion replaces the buttons, so
// pointers to them last only until the next processEvents, while a drag reorders the buttons that
// exist.
class SceneList : public ListPaneFixture::ListPaneFixture {
protected:
    SceneList()
    {
        // Scenes 1 and 2 after the root scene, in that display order.
        edit.getProject().getOrCreateScene(1)->setName(L"one");
        edit.getProject().getOrCreateScene(2)->setName(L"two");
        pane = std::make_unique<Component::SceneListComponent>();
        bind(*pane, pane->controlArea);
        layout(*pane, 200, 300);
        // The pane rebuilds its buttons on this notification, so each test body starts with one
        // for every scene, including the two just created.
        hub.fire<Event::EventService::CurrentScene>(0);
    }
    // Destroys the pane while the base fixture's edit, hub and dispatch still exist, since base
    // members go only after this destructor.
    ~SceneList() override { pane.reset(); }

    std::vector<Button*> buttons() { return pane->getButtons(); }
    std::vector<std::int32_t> ids()
    {
        std::vector<std::int32_t> result;
        for (Button* button : buttons())
            result.push_back(button->scene->getId());
        return result;
    }
    // Gives the middle of row k, counted by position and not by scene id. With an item height of
    // 20, row 2 is at top + 2 * 22 + 10 = top + 54.
    std::int32_t buttonY(std::int32_t k) const
    {
        return pane->list.unclippedRect.y + k * (pane->getItemHeight() + 2) + pane->getItemHeight() / 2;
    }
    // Searches the current list by scene id, so the result is right after a reorder too. It
    // returns a reference and therefore throws when no button has the id.
    Button& buttonOf(std::int32_t id)
    {
        for (Button* button : buttons())
            if (button->scene->getId() == id)
                return *button;
        throw std::runtime_error("no button");
    }

    std::unique_ptr<Component::SceneListComponent> pane;
};

TEST_F(SceneList, ButtonsFollowTheDisplayOrderAfterASceneNotification)
{
    EXPECT_THAT(ids(), ElementsAre(0, 1, 2));
    // Scene 1 keeps its own order between -5 and 7, so the sorted result is 2, 1, 0. Sorting gives
    // scene 0 no special place; only drags pin it. The fields are written directly, so the list
    // learns of them from the notification below.
    edit.getProject().getScene(2)->displayOrder = -5;
    edit.getProject().getScene(0)->displayOrder = 7;
    hub.fire<Event::EventService::CurrentScene>(0);
    EXPECT_THAT(ids(), ElementsAre(2, 1, 0));
    // Stacked in that order, each ListItemHeight + 2 high.
    const std::int32_t top = pane->list.unclippedRect.y;
    for (std::size_t k = 0; k < buttons().size(); ++k) {
        EXPECT_EQ(buttons()[k]->unclippedRect.y, top + static_cast<std::int32_t>(k) * (pane->getItemHeight() + 2));
        EXPECT_EQ(buttons()[k]->unclippedRect.height, pane->getItemHeight() + 2);
        EXPECT_EQ(buttons()[k]->unclippedRect.width, 200);
    }
}

TEST_F(SceneList, DragThresholdsAreFourPixelsBeyondTheEdges)
{
    Button& last = buttonOf(2);
    const std::int32_t h = last.unclippedRect.height;
    // The argument is measured from the button's own top edge: -4 is still within the tolerance,
    // -5 is the first value that swaps with the row above.
    EXPECT_FALSE(last.dragTo(-4));
    EXPECT_THAT(ids(), ElementsAre(0, 1, 2));
    EXPECT_TRUE(last.dragTo(-5));
    EXPECT_THAT(ids(), ElementsAre(0, 2, 1));
    // A swap stores the new positions in the scenes themselves, so 2 gets 1 and 1 gets 2, and the
    // order survives a later rebuild from the project.
    EXPECT_EQ(edit.getProject().getScene(2)->displayOrder, 1);
    EXPECT_EQ(edit.getProject().getScene(1)->displayOrder, 2);
    // Now in the middle: down past the lower edge.
    EXPECT_FALSE(last.dragTo(h + 4));
    // The height h includes the two pixels below the item, so the lower limit counts from h: h + 4
    // stays, h + 5 swaps. The same Button reference is used throughout because dragTo does not
    // replace the buttons.
    EXPECT_TRUE(last.dragTo(h + 5));
    EXPECT_THAT(ids(), ElementsAre(0, 1, 2));
    // The last one goes no further down, the first no further up.
    EXPECT_FALSE(last.dragTo(h + 50));
    EXPECT_FALSE(buttonOf(0).dragTo(-50));
}

TEST_F(SceneList, SceneZeroNeverMoves)
{
    // Scene 1 cannot pass above scene 0, and scene 0 not below scene 1.
    EXPECT_FALSE(buttonOf(1).dragTo(-50));
    EXPECT_FALSE(buttonOf(0).dragTo(buttonOf(0).unclippedRect.height + 50));
    EXPECT_THAT(ids(), ElementsAre(0, 1, 2));

    // Its press shows the forbidden cursor and its drag does nothing.
    press(50, buttonY(0), false);
    EXPECT_TRUE(dispatch.service.isCursor(dispatch.service.currentCursor, Window::WindowMouseService::CursorForbidden));
    dispatch.send(Platform::MainWindow::Message::kMouseMove, Platform::MainWindow::kFlagLButton,
                  ControlTest::MouseDispatch::point(50, buttonY(2)));
    // The release happens over scene 2's row, so the checks below also show that a button is not
    // clicked by a release that began on another one.
    release(50, buttonY(2), false);
    EXPECT_THAT(ids(), ElementsAre(0, 1, 2));
    EXPECT_EQ(edit.getCurrentSceneId(), 0);
}

TEST_F(SceneList, DraggingThroughTheDispatcherReordersWithoutSwitching)
{
    press(50, buttonY(2), false);
    EXPECT_TRUE(dispatch.service.isCursor(dispatch.service.currentCursor, Window::WindowMouseService::Cursor32652));
    // Up by one button and a half: past the threshold of scene 1.
    const std::int32_t y = buttonY(2) - (pane->getItemHeight() + 2) - 8;
    // With an item height of 20, row 2's middle is top + 54 and y is top + 24, which lies inside
    // row 1 (top + 22 to top + 44).
    dispatch.send(Platform::MainWindow::Message::kMouseMove, Platform::MainWindow::kFlagLButton,
                  ControlTest::MouseDispatch::point(50, y));
    release(50, y, false);
    EXPECT_THAT(ids(), ElementsAre(0, 2, 1));
    EXPECT_EQ(edit.getCurrentSceneId(), 0) << "a drag does not switch";
}

TEST_F(SceneList, AReorderIsKeptByTheSavedProject)
{
    EXPECT_TRUE(buttonOf(2).dragTo(-5));
    TestSupport::TempFolder folder;
    const std::filesystem::path file = folder.path() / "order.vop2";
    edit.getProject().saveIniFile(file.wstring());
    // Python's own ini reader: each scene section's id and display order.
    const std::string orders = TestSupport::runPython(
        "import configparser,sys\n"
        "c=configparser.ConfigParser(interpolation=None, strict=False)\n"
        "c.read(sys.argv[1] if len(sys.argv)>1 else sys.stdin.readline().strip(), encoding='utf-8')\n"
        "print(' '.join(c[s].get('scene','0')+':'+c[s]['display.order'] for s in c.sections() "
        "if s.startswith('scene')))\n",
        file.string() + "\n");
    // Each pair is id:order, and a section without a scene key counts as id 0. The pairs come in
    // file order, so this also requires scene 2's section to be written before scene 1's.
    EXPECT_EQ(orders, "0:0 2:1 1:2\n");
}

TEST_F(SceneList, AClickSwitchesScenesInsideTheButtonsOwnRelease)
{
    // Kept only to compare addresses after the click. The old button stays allocated in retired
    // until processEvents, so no new button can take its address and spoil the counts below.
    Button* clicked = buttons()[1];
    click(50, buttonY(1), false);
    EXPECT_EQ(edit.getCurrentSceneId(), 1);
    // The release's scene switch rebuilt the list: the clicked button left
    // the dispatcher at once and is freed after this event.
    const std::vector<Button*> now = buttons();
    EXPECT_EQ(std::count(now.begin(), now.end(), clicked), 0);
    const auto& targets = dispatch.service.getTargets();
    EXPECT_EQ(std::count(targets.begin(), targets.end(), static_cast<Window::WindowMouse*>(clicked)), 0);
    EXPECT_EQ(dispatch.service.getPress(), nullptr);
    // All three old buttons wait here, not just the clicked one, because the switch replaces the
    // whole list. The clicked one must outlive its own release handler, which is still running
    // when the rebuild happens.
    EXPECT_EQ(pane->retired.size(), 3u);
    Platform::MainDispatcher::processEvents();
    EXPECT_EQ(pane->retired.size(), 0u);
    // And the new buttons work.
    click(50, buttonY(2), false);
    EXPECT_EQ(edit.getCurrentSceneId(), 2);
    click(50, buttonY(0), false);
    EXPECT_EQ(edit.getCurrentSceneId(), 0);
}

TEST_F(SceneList, TheCurrentScenesButtonStaysSelectedWhileHovered)
{
    Button& current = buttonOf(0);
    // Set by hand so that painting can be checked without moving the mouse. Selection has to win
    // over hover here.
    current.hover = true;
    recorder.calls.clear();
    current.procPaint();
    const std::int32_t item = pane->getItemHeight();
    const std::int32_t top = current.unclippedRect.y;
    const std::vector<std::string> drawing = recorder.drawing();
    ASSERT_FALSE(drawing.empty());
    // The recorded numbers are left, top, right and bottom. The body covers the item height and
    // the last fill covers the two pixel gap below it.
    EXPECT_EQ(drawing.front(), fmt::format("fill 0 {} 200 {} ButtonBodySelect", top, top + item));
    EXPECT_EQ(drawing.back(), fmt::format("fill 0 {} 200 {} Grouping", top + item, top + item + 2));

    Button& other = buttonOf(1);
    other.hover = true;
    recorder.calls.clear();
    other.procPaint();
    EXPECT_THAT(recorder.drawing().front(), ::testing::EndsWith("ButtonBodyHover"));
    // Hover is still set, so this checks that an open menu takes precedence over it.
    other.menuOpen = true;
    recorder.calls.clear();
    other.procPaint();
    EXPECT_THAT(recorder.drawing().front(), ::testing::EndsWith("ButtonBodyPress"));
}

TEST_F(SceneList, PaneMenuAndButtonMenu)
{
    // Returning 0 chooses nothing, so the menus are only listed and no command runs between the
    // two openings.
    TestSupport::MenuChooser chooser([](Platform::MenuHandle) { return 0u; });
    contextMenu(50, 290);
    ASSERT_EQ(chooser.shown, 1);
    EXPECT_THAT(texts(chooser.lastItems), ElementsAre("シーンを新規作成", "-", "ウィンドウ配置"));

    contextMenu(50, buttonY(1));
    ASSERT_EQ(chooser.shown, 2);
    EXPECT_THAT(texts(chooser.lastItems), ElementsAre("シーンを新規作成", "シーンを削除", "シーンを複製", "-",
                                                      "シーン名を変更", "シーンの設定", "-", "ウィンドウ配置"));
    EXPECT_FALSE(buttonOf(1).menuOpen) << "cleared when the menu closed";
}

TEST_F(SceneList, AButtonsMenuDeletesItsOwnScene)
{
    // Like the clicked button above, this pointer is only compared, and the retired list keeps its
    // address taken until processEvents.
    Button* doomed = &buttonOf(1);
    {
        TestSupport::MenuChooser chooser(L"シーンを削除");
        contextMenu(50, buttonY(1));
        ASSERT_EQ(chooser.shown, 1);
    }
    // The command rebuilt the list inside the button's own menu handler.
    EXPECT_EQ(edit.getProject().getScene(1), nullptr);
    EXPECT_THAT(ids(), ElementsAre(0, 2));
    const auto& targets = dispatch.service.getTargets();
    EXPECT_EQ(std::count(targets.begin(), targets.end(), static_cast<Window::WindowMouse*>(doomed)), 0);
    // Deleting one scene retires all three buttons, including those of the scenes that remain,
    // since the list is rebuilt as a whole.
    EXPECT_EQ(pane->retired.size(), 3u);
    Platform::MainDispatcher::processEvents();
    EXPECT_EQ(pane->retired.size(), 0u);
}

TEST_F(SceneList, DragsTakeLegacyFilesAndInputFilesButNoText)
{
    Window::DropRecord record;
    struct Case {
        std::vector<std::wstring> paths;
        bool accepted;
    };
    // The first path alone decides: a.txt before b.sko is refused, the reverse is accepted. The
    // extension is compared without regard to case, and none of these files exists, so the answer
    // cannot depend on reading them.
    const Case cases[] = {
        {{L"/work/a.sko"}, true},
        {{L"/work/A.SKO"}, true},
        {{L"/work/a.txt"}, false},
        {{L"/work/a.svg"}, true},
        {{L"/work/a.obj"}, true},
        {{L"/work/a.txt", L"/work/b.sko"}, false},
        {{L"/work/b.sko", L"/work/a.txt"}, true},
        {{L"/work/noextension"}, false},
    };
    for (const Case& c : cases) {
        // Clears the tip of the previous case, which would otherwise still be visible when a
        // refused path is checked.
        Window::ToolTips::hide();
        record.paths = c.paths;
        EXPECT_EQ(pane->procDragOver(0, 0, record), c.accepted) << ControlTest::utf8(c.paths.front());
        EXPECT_EQ(Window::ToolTips::current().visible && Window::ToolTips::current().text == L"シーンを作成",
                  c.accepted);
        if (c.accepted) {
            EXPECT_EQ(Window::ToolTips::current().timeout, 0);
        }
    }
    // The tip's window goes as at exit.
    Window::ToolTips::uninitialize();
}

TEST_F(SceneList, DroppingALegacyFileImportsTheFirstPathOnly)
{
    TestSupport::TempFolder folder;
    // Code page 932, as the old program wrote it, encoded by Python.
    const std::string text =
        "[skorva]\r\nwidth=640\r\nheight=480\r\nrate=30\r\nscale=1\r\n"
        "[0]\r\nlayer=2\r\nstart=1\r\nend=20\r\n[0.0]\r\n_name=テスト映像\r\nX=0\r\n";
    const std::string bytes = TestSupport::runPython(
        "import sys\nsys.stdout.buffer.write(sys.stdin.buffer.read().decode('utf-8').encode('cp932'))\n", text);
    const std::wstring sko = folder.write("scene.sko", bytes).wstring();
    // Holds the same valid content as the first file, so importing it as well would show up as a
    // fifth scene.
    const std::wstring second = folder.write("other.sko", bytes).wstring();

    Window::DropRecord record;
    record.paths = {sko, second};
    EXPECT_TRUE(pane->procDrop(0, 0, record));
    EXPECT_EQ(edit.getProject().getSceneCount(), 4u) << "one new scene";
    EXPECT_EQ(edit.getCurrentSceneId(), 3);
    const Edit::Scene& made = *edit.getCurrentScene();
    EXPECT_EQ(made.getFrameWidth(), 640);
    // Legacy layers and frames count from 1.
    ASSERT_EQ(made.getLayerObjects(1).size(), 1u);
    // The file's end=20 becomes 19 and its layer=2 becomes index 1, each one less than written.
    EXPECT_EQ(made.getLayerObjects(1).front()->end, 19);
    // The list follows the new scene.
    EXPECT_THAT(ids(), ElementsAre(0, 1, 2, 3));

    record.paths = {L"/work/a.txt"};
    EXPECT_FALSE(pane->procDrop(0, 0, record));
    EXPECT_EQ(edit.getProject().getSceneCount(), 4u);
    Platform::MainDispatcher::processEvents();
}

} // namespace
} // namespace SceneListComponentTest
