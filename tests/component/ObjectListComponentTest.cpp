// The object list: which objects it lists under the cursor and in what
// order, the five filter options, the rows' icons, checks and hover texts,
// reused rows, clicks through the real mouse dispatcher, the menus, and a
// row deleted from its own menu while it holds the Ctrl key.

#include "component/ObjectListComponent.h"
#include "edit/EditCommand.h"
#include "effect/EffectBase.h"
#include "platform/MainDispatcher.h"
#include "setting/SettingService.h"
#include "window/ToolTips.h"

#include "component/ListPaneFixture.h"
#include "support/MenuChooser.h"

#include <gmock/gmock.h>

namespace ObjectListComponentTest {
namespace {

using ::testing::ElementsAre;
using Row = Component::ObjectButtonControl;

// Fixture for the object list inside the shared list-pane surroundings. Objects are put on the
// timeline with place(), the cursor is moved with at(), and rows are read through shown() or
// clicked at the height rowY() gives.
class ObjectList : public ListPaneFixture::ListPaneFixture {
protected:
    ObjectList()
    {
        pane = std::make_unique<Component::ObjectListComponent>();
        // The options persist in the suite's main ini: each test starts
        // from the defaults.
        pane->getOptions() = {};
        bind(*pane, pane->controlArea);
        // The tests rely on this size: painted rows are 300 wide, and y = 390 lies inside the pane
        // but below its few rows.
        layout(*pane, 300, 400);
    }
    // The pane goes before the surroundings of the base class. Its destruction also writes the
    // options to the ini, which is why the constructor has to reset them for the next test.
    ~ObjectList() override { pane.reset(); }

    Component::ObjectListComponent& list() { return *pane; }
    std::vector<Row*> rows() { return pane->getRows(); }
    // The rows' objects, top first.
    std::vector<std::shared_ptr<Edit::Object>> shown()
    {
        std::vector<std::shared_ptr<Edit::Object>> objects;
        for (Row* row : rows())
            objects.push_back(row->object);
        return objects;
    }
    // Sets the cursor without telling listeners and rebuilds by hand, so a test of the list's
    // contents does not depend on the notification path. edit.setFrame() is used where that path
    // is meant.
    void at(std::int32_t cursor)
    {
        scene().cursorFrame = cursor;
        pane->rebuild();
    }
    // The middle of row k in window pixels: below the title header, rows
    // of ListItemHeight + 2.
    std::int32_t rowY(std::int32_t k) const
    {
        // With an item height of h, row 1 starts h + 2 below row 0, so its middle is at y + h + 2
        // + h / 2.
        return pane->list.unclippedRect.y + k * (pane->getItemHeight() + 2) + pane->getItemHeight() / 2;
    }

    std::unique_ptr<Component::ObjectListComponent> pane;
};

TEST_F(ObjectList, ListsTheObjectUnderTheCursorOfEachLayerTopFirst)
{
    // The lower object is placed first on purpose: the expected order then comes from the layer
    // numbers and not from the order of creation. The other object covers the single frame 100.
    const auto low = place(ModelTest::kVideoInput, 3, 50, 150);
    const auto high = place(ModelTest::kVideoInput, 1, 100, 100);
    at(100);
    EXPECT_THAT(shown(), ElementsAre(high, low));
    // Both ends are inclusive.
    at(150);
    EXPECT_THAT(shown(), ElementsAre(low));
    at(50);
    EXPECT_THAT(shown(), ElementsAre(low));
    at(49);
    EXPECT_TRUE(shown().empty());
    at(151);
    EXPECT_TRUE(shown().empty());
    // The cursor listener rebuilds.
    edit.setFrame(100);
    EXPECT_THAT(shown(), ElementsAre(high, low));
    // So does an edit: the upper object leaves.
    {
        // The block ends the section before the list is checked, because the flags set inside it
        // take effect when the section closes.
        Edit::UpdateSection scope(edit);
        scope.notifyObject = true;
        // Moving the object from layer 1 to layer 5 puts it below the one on layer 3, so the two
        // rows change places.
        scope.scene->setObjectLayer(high, 5);
        scope.updateLayer = true;
    }
    EXPECT_THAT(shown(), ElementsAre(low, high));
}

TEST_F(ObjectList, FilterOptionsNeedTheKindAndTheMediaKey)
{
    // The five objects share frames 0 to 10 on layers 0 to 4, so the cursor at 5 meets them all
    // and the options alone decide what is listed.
    const auto video = place(ModelTest::kVideoInput, 0, 0, 10);
    const auto audio = place(ModelTest::kAudioInput, 1, 0, 10);
    const auto videoFilter = place(ModelTest::kVideoFilter, 2, 0, 10);
    const auto audioFilter = place(ModelTest::kAudioFilter, 3, 0, 10);
    const auto group = place(L"グループ制御", 4, 0, 10);
    // Names the option to switch off by a pointer to member; nullptr leaves them all on.
    struct Case {
        std::int32_t Component::ObjectListComponent::Options::*option;
        std::vector<std::shared_ptr<Edit::Object>> listed;
    };
    using Options = Component::ObjectListComponent::Options;
    // An object passes two tests, one for its kind (media, filter, control) and one for its key
    // (video or audio). The audio filter therefore goes with either the audio or the filter
    // option, and the group control goes with the video option too.
    const Case cases[] = {
        {nullptr, {video, audio, videoFilter, audioFilter, group}},
        {&Options::displayAudioObject, {video, videoFilter, group}},
        {&Options::displayVideoObject, {audio, audioFilter}},
        {&Options::displayMediaObject, {videoFilter, audioFilter, group}},
        {&Options::displayFilterObject, {video, audio, group}},
        {&Options::displayControlObject, {video, audio, videoFilter, audioFilter}},
    };
    for (const Case& c : cases) {
        // Back to the defaults first, so that each case has at most one option off.
        list().getOptions() = Options{};
        if (c.option != nullptr)
            list().getOptions().*c.option = 0;
        at(5);
        // The message is the case's index in the table.
        EXPECT_EQ(shown(), c.listed) << (&c - cases);
    }
}

TEST_F(ObjectList, IconsByKindNameMediaAndClipping)
{
    // One object, the icon number its row must have and whether the row offers the lock check.
    struct Case {
        const wchar_t* effect;
        bool clipping;
        std::uint32_t icon;
        bool lockCheck;
    };
    // Clipping wins over the icon chosen by name or kind: the video input has 151 without it and
    // 147 with it. The lock check depends on the sound alone, so the clipped audio file still has
    // none, while the filter for both kinds has one.
    const Case cases[] = {
        {L"音声ファイル", false, 142, false},
        {ModelTest::kAudioInput, false, 142, false},
        {ModelTest::kVideoInput, true, 147, true},
        {L"音声ファイル", true, 147, false},
        {L"テキスト", false, 156, true},
        {L"動画ファイル", false, 150, true},
        {L"シーン", false, 150, true},
        {ModelTest::kVideoInput, false, 151, true},
        {L"カメラ制御", false, 138, true},
        {L"グループ制御(音声)", false, 152, false},
        {L"グループ制御", false, 152, true},
        {ModelTest::kSceneChange, false, 154, true},
        {ModelTest::kVideoFilter, false, 155, true},
        {ModelTest::kAudioFilter, false, 154, false},
        {ModelTest::kBothFilter, false, 154, true},
    };
    // Each case gets a layer of its own in table order, so row i belongs to case i.
    std::int32_t layer = 0;
    for (const Case& c : cases) {
        const auto object = place(c.effect, layer++, 0, 10);
        object->clipping = c.clipping ? 1 : 0;
    }
    // The rows are built after the clipping flags are set, because the icon is chosen while
    // building.
    at(0);
    const std::vector<Row*> made = rows();
    ASSERT_EQ(made.size(), std::size(cases));
    for (std::size_t i = 0; i < made.size(); ++i) {
        EXPECT_EQ(made[i]->iconResource, cases[i].icon) << i;
        EXPECT_EQ(made[i]->lockCheck.visible, cases[i].lockCheck) << i;
    }
}

TEST_F(ObjectList, ChecksCallTheToggleCommandsAndShowTheFlags)
{
    const auto video = place(ModelTest::kVideoInput, 1, 0, 10);
    const auto filter = place(ModelTest::kVideoFilter, 2, 0, 10);
    at(0);
    ASSERT_EQ(rows().size(), 2u);
    // A reference held across the edits below, which is valid just as long as the row itself is
    // reused.
    Row& row = *rows()[0];
    EXPECT_EQ(row.lockCheck.toolTipText, L"プレビュー編集の操作をロック");
    EXPECT_EQ(row.visibleCheck.toolTipText, L"オブジェクトの表示・非表示");
    EXPECT_EQ(rows()[1]->visibleCheck.toolTipText, L"フィルタ効果の有効・無効");
    EXPECT_FALSE(row.lockCheck.checked);
    EXPECT_TRUE(row.visibleCheck.checked);
    // The hover text counts layers from 1: the object on layer index 1 is shown as "Layer2".
    EXPECT_EQ(row.getToolTipText(), L"Layer2 : " + std::wstring(ModelTest::kVideoInput));

    // The callback is called directly, without a mouse event. The lock reaches every effect of the
    // object, whereas the visibility check below is read from the first effect's disable flag.
    row.lockCheck.clickCallback(row.lockCheck);
    for (const auto& effect : video->effects)
        EXPECT_TRUE(effect->lock);
    row.visibleCheck.clickCallback(row.visibleCheck);
    EXPECT_TRUE(video->effects.front()->disable);
    // Each command's edit rebuilt the list; the rows stayed and show the flags.
    ASSERT_EQ(rows()[0], &row);
    EXPECT_TRUE(row.lockCheck.checked);
    EXPECT_FALSE(row.visibleCheck.checked);
    (void)filter;
}

TEST_F(ObjectList, AReusedRowTakesTheLockCheckAndTextsOfItsNewObject)
{
    // This object spans all the cursor positions used, and the three on layer 1 take turns. There
    // are two rows each time, and row 1 has to serve video, audio and filter in turn.
    place(ModelTest::kVideoInput, 0, 0, 100);
    place(ModelTest::kVideoInput, 1, 0, 10);
    place(ModelTest::kAudioInput, 1, 20, 30);
    place(ModelTest::kVideoFilter, 1, 40, 50);
    at(5);
    // The pointers are kept to prove that the same controls come back; equal contents would not
    // show that.
    const std::vector<Row*> before = rows();
    ASSERT_EQ(before.size(), 2u);
    EXPECT_TRUE(before[1]->lockCheck.visible);

    at(25);
    ASSERT_EQ(rows(), before) << "the same number of rows is reused";
    EXPECT_EQ(before[1]->iconResource, 142u);
    EXPECT_FALSE(before[1]->lockCheck.visible) << "an audio row has no lock check";

    at(45);
    ASSERT_EQ(rows(), before);
    // The check that the audio object hid must be shown again, so a reused row has to set the
    // visibility both ways.
    EXPECT_TRUE(before[1]->lockCheck.visible);
    EXPECT_EQ(before[1]->visibleCheck.toolTipText, L"フィルタ効果の有効・無効");
    EXPECT_EQ(before[1]->iconResource, 155u);

    // From the filter back to the video: the tip has to be written for an ordinary object too, or
    // the filter's text would remain.
    at(5);
    EXPECT_EQ(before[1]->visibleCheck.toolTipText, L"オブジェクトの表示・非表示");
}

TEST_F(ObjectList, PlainClickFocusesAndLeavesNoSelection)
{
    const auto a = place(ModelTest::kVideoInput, 0, 0, 10);
    const auto b = place(ModelTest::kVideoInput, 2, 0, 10);
    at(0);
    std::vector<std::shared_ptr<Edit::Object>> focused;
    // Notes each focus event, so the test also sees that one click announces the object once.
    hub.add<Event::EventService::FocusObject>(
        [&](const std::shared_ptr<Edit::Object>& object) { focused.push_back(object); });

    click(50, rowY(1), false);
    EXPECT_EQ(scene().getFocusObject(), b);
    EXPECT_THAT(focused, ElementsAre(b));
    EXPECT_TRUE(scene().selection.objects.empty());
    // Focus and selection are separate: the clicked object has the focus but is not marked as
    // selected.
    EXPECT_EQ(b->selected, 0);

    // The focused row paints "ButtonBodySelect", the other "ButtonBody".
    recorder.calls.clear();
    // Row 0 covers top to top + item. The 2 pixels after it are filled with "Grouping", so row 1
    // runs from top + item + 2 to top + 2 * item + 2.
    pane->procPaint();
    const std::vector<std::string> drawing = recorder.drawing();
    const std::int32_t item = pane->getItemHeight();
    const std::int32_t top = pane->list.unclippedRect.y;
    EXPECT_THAT(drawing, ::testing::Contains(fmt::format("fill 0 {} 300 {} ButtonBody", top, top + item)));
    EXPECT_THAT(drawing, ::testing::Contains(
                             fmt::format("fill 0 {} 300 {} ButtonBodySelect", top + item + 2, top + 2 * item + 2)));
    EXPECT_THAT(drawing, ::testing::Contains(fmt::format("fill 0 {} 300 {} Grouping", top + item, top + item + 2)));
    (void)a;
}

TEST_F(ObjectList, CtrlClicksOnTwoRowsSelectBothUntilCtrlComesUp)
{
    const auto a = place(ModelTest::kVideoInput, 0, 0, 10);
    const auto b = place(ModelTest::kVideoInput, 2, 0, 10);
    at(0);
    click(50, rowY(0), true);
    click(50, rowY(1), true);
    EXPECT_THAT(scene().selection.objects, ElementsAre(a, b));
    // The first row that was clicked with Ctrl keeps the hold, and the second click does not take
    // it over. Key 17 is the Ctrl key's virtual code.
    EXPECT_EQ(dispatch.service.keyHoldTarget, rows()[0]);
    EXPECT_EQ(dispatch.service.keyHoldKey, 17);
    // Letting go of Ctrl reaches the holding row, and that ends the selection.
    releaseCtrl();
    EXPECT_TRUE(scene().selection.objects.empty());
}

TEST_F(ObjectList, CtrlClickStartsTheSelectionWithTheFocusedObject)
{
    const auto a = place(ModelTest::kVideoInput, 0, 0, 10);
    const auto b = place(ModelTest::kVideoInput, 2, 0, 10);
    at(0);
    // A plain click gives the focus without selecting. The Ctrl click on the other row then takes
    // the focused object in first, so one Ctrl click leaves two selected.
    click(50, rowY(0), false);
    ASSERT_EQ(scene().getFocusObject(), a);
    click(50, rowY(1), true);
    EXPECT_THAT(scene().selection.objects, ElementsAre(a, b));
}

TEST_F(ObjectList, RightClickWithNothingSelectedSelectsTheRowAndShowsTheEditItems)
{
    const auto a = place(ModelTest::kVideoInput, 0, 0, 10);
    place(ModelTest::kVideoInput, 1, 0, 10);
    at(0);
    // Returning 0 chooses no command: the menu is recorded and closed without changing anything.
    TestSupport::MenuChooser chooser([](Platform::MenuHandle) { return 0u; });
    contextMenu(50, rowY(0));
    ASSERT_EQ(chooser.shown, 1);
    EXPECT_THAT(texts(chooser.lastItems),
                ElementsAre("切り取り", "コピー", "貼り付け", "削除", "複製", "-", "グループ化", "グループ解除", "-",
                            "オプション", "ウィンドウ配置"));
    EXPECT_THAT(scene().selection.objects, ElementsAre(a));
}

TEST_F(ObjectList, PaneMenuWithoutSelectionOffersPasteAndTheOptions)
{
    place(ModelTest::kVideoInput, 0, 0, 10);
    place(ModelTest::kAudioInput, 1, 0, 10);
    at(0);
    ASSERT_EQ(rows().size(), 2u);
    std::vector<Platform::NativeMenu::ItemInfo> options;
    // The submenu is read inside the chooser, while the menu is up. The id returned is the command
    // that then runs.
    TestSupport::MenuChooser chooser([&](Platform::MenuHandle menu) {
        const Platform::NativeMenu::ItemInfo sub = TestSupport::findMenuItem(menu, L"オプション");
        options = Platform::NativeMenu::items(sub.subMenu);
        return TestSupport::findMenuId(menu, L"音声系のオブジェクトを表示する");
    });
    // Below the rows: the pane itself.
    contextMenu(50, 390);
    ASSERT_EQ(chooser.shown, 1);
    EXPECT_THAT(texts(chooser.lastItems), ElementsAre("貼り付け", "-", "オプション", "ウィンドウ配置"));
    EXPECT_FALSE(chooser.lastItems[0].enabled) << "the object clipboard is empty";
    EXPECT_THAT(texts(options), ElementsAre("メディアオブジェクトを表示する", "フィルタオブジェクトを表示する",
                                            "制御オブジェクトを表示する", "-", "映像(画像)系のオブジェクトを表示する",
                                            "音声系のオブジェクトを表示する"));
    for (const auto& item : options)
        EXPECT_TRUE(item.separator || item.checked);
    // The chosen option flipped and the list was rebuilt without the sound.
    EXPECT_EQ(list().getOptions().displayAudioObject, 0);
    // Two rows became one: the audio object left and the video object stayed.
    EXPECT_EQ(rows().size(), 1u);
}

TEST_F(ObjectList, LayerRangeItemForAControlInASelectionOfTwo)
{
    const auto camera = place(L"カメラ制御", 0, 0, 10);
    const auto video = place(ModelTest::kVideoInput, 1, 0, 10);
    at(0);
    // Both objects are selected through the edit service, and the click lands below the rows, so
    // the menu is built from this selection and not from a clicked row.
    edit.addSelectObject(camera, false);
    edit.addSelectObject(video, false);
    TestSupport::MenuChooser chooser([](Platform::MenuHandle) { return 0u; });
    contextMenu(50, 390);
    EXPECT_THAT(texts(chooser.lastItems),
                ElementsAre("切り取り", "コピー", "貼り付け", "削除", "複製", "-", "対象レイヤー範囲を調整", "-",
                            "グループ化", "グループ解除", "-", "オプション", "ウィンドウ配置"));
}

TEST_F(ObjectList, DeletingTheRowsObjectFromItsMenuRetiresTheRowSafely)
{
    const auto a = place(ModelTest::kVideoInput, 0, 0, 10);
    const auto b = place(ModelTest::kVideoInput, 1, 0, 10);
    at(0);
    // Kept for its address alone, to tell the old row from the new ones.
    Row* doomed = rows()[0];
    {
        // The chooser lives for this one menu; the block ends it before the results are checked.
        TestSupport::MenuChooser chooser(L"削除");
        contextMenu(50, rowY(0));
        ASSERT_EQ(chooser.shown, 1);
    }
    EXPECT_EQ(a->layerIndex, -1) << "deleted";
    EXPECT_THAT(shown(), ElementsAre(b));
    // The old row is still waiting in retired, so its address cannot have been given to a new row
    // and the comparison is meaningful.
    EXPECT_NE(rows()[0], doomed);
    // The old row left the dispatcher at once (it held the Ctrl key) and
    // waits to be freed after this event.
    EXPECT_EQ(dispatch.service.keyHoldTarget, nullptr);
    const auto& targets = dispatch.service.getTargets();
    EXPECT_EQ(std::count(targets.begin(), targets.end(), static_cast<Window::WindowMouse*>(doomed)), 0);
    EXPECT_EQ(list().retired.size(), 2u) << "the count changed: every row was replaced";
    // Ctrl comes up once while the old rows still wait and once after they are freed. Neither may
    // reach a row that has left the dispatcher.
    releaseCtrl();
    // Running the pending events is what frees the retired rows.
    Platform::MainDispatcher::processEvents();
    EXPECT_EQ(list().retired.size(), 0u);
    releaseCtrl();
    // The new row works.
    click(50, rowY(0), false);
    EXPECT_EQ(scene().getFocusObject(), b);
}

TEST_F(ObjectList, OptionsAreWrittenToTheirSection)
{
    list().getOptions().displayFilterObject = 0;
    // Destroying the pane is what writes the options, so the ini is read after this line.
    pane.reset();
    System::IniFile* ini = Setting::SettingServiceSystem::getMainIni();
    ASSERT_NE(ini, nullptr);
    const auto section = ini->getSection("Window.object.list");
    EXPECT_EQ(section.findValue("DisplayFilterObject").text, "0");
    for (const char* key : {"DisplayVideoObject", "DisplayAudioObject", "DisplayControlObject", "DisplayMediaObject"})
        EXPECT_EQ(section.findValue(key).text, "1") << key;
    // A new pane reads them back.
    pane = std::make_unique<Component::ObjectListComponent>();
    EXPECT_EQ(list().getOptions().displayFilterObject, 0);
    // This pane writes its options when it is destroyed as well, so the default is put back before
    // the ini gets them.
    list().getOptions().displayFilterObject = 1;
}

} // namespace
} // namespace ObjectListComponentTest
