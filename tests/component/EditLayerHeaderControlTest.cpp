// The timeline's layer header column driven like the user drives it: hover,
// clicks that show or hide a layer, Ctrl+clicks that select its objects,
// dragging rows (one undo step per drag), the wheel, the right button that
// pans the object area, the context menu's actions with their undo, and
// what a row paints. The column lies at (0, 20), 100 pixels wide, rows 26
// pixels high.

#include "component/TimelineFixture.h"

#include "dialog/InputStringDialog.h"
#include "media/ImageService.h"
#include "window/StyleBitmapList.h"

#include <gmock/gmock.h>

#include <algorithm>

namespace LayerHeaderTest {
namespace {

using ::testing::UnorderedElementsAre;
using ObjectPointer = std::shared_ptr<Edit::Object>;

// The middle of a layer's row in window pixels (scroll layer 0).
constexpr std::int32_t kRowX = 50;
std::int32_t rowY(std::int32_t layer)
{
    return 20 + 13 + 26 * layer;
}

// Objects on layers 0 to 3 (two on layer 0), so the last used layer is 3.
class LayerHeader : public TimelineTest::TimelineFixture {
protected:
    LayerHeader() : TimelineFixture(true)
    {
        {
            Edit::UpdateSection scope(edit);
            scope.updateLayer = true;
            Edit::Scene& s = *scope.scene;
            s.clear();
            p = s.createObjectByEffect(ModelTest::kVideoInput, 0, 0, 99);
            q = s.createObjectByEffect(ModelTest::kVideoInput, 0, 200, 299);
            r = s.createObjectByEffect(ModelTest::kVideoInput, 1, 100, 199);
            t = s.createObjectByEffect(ModelTest::kVideoInput, 2, 50, 150);
            u = s.createObjectByEffect(ModelTest::kVideoInput, 3, 300, 400);
        }
        pane->refresh(-1);
        // Painting gives the rows up to the vertical range their slots.
        pane->procPaint();
        // The history starts with this scene.
        scene().undoHistory.groups.clear();
        scene().undoHistory.position = 0;
        hub.add<Event::EventService::SelectionChanged>([this] { ++selectionCalls; });
        hub.add<Event::EventService::LayersChanged>([this] { ++layerCalls; });
    }
    ~LayerHeader() override { Dialog::InputStringDialog::setHandler({}); }

    Component::EditLayerHeaderControl& header() { return pane->layerHeader; }
    TimelineTest::PointerDriver& input() { return *pointer; }
    Edit::Layer& setting(std::int32_t layer) { return *scene().getLayer(layer).layer; }
    std::size_t undoSteps() { return scene().undoHistory.groups.size(); }
    // The layer index of each object, in the order p, q, r, t, u.
    std::vector<std::int32_t> layers() const
    {
        return {p->layerIndex, q->layerIndex, r->layerIndex, t->layerIndex, u->layerIndex};
    }
    // A right click on the row with the chooser answering the popup.
    void menuOnRow(std::int32_t layer, TestSupport::MenuChooser& chooser)
    {
        (void)chooser;
        input().move(kRowX, rowY(layer));
        input().rightPress(kRowX, rowY(layer));
        input().rightRelease(kRowX, rowY(layer));
    }
    void choose(std::int32_t layer, const std::wstring& text)
    {
        TestSupport::MenuChooser chooser(text);
        menuOnRow(layer, chooser);
        ASSERT_EQ(chooser.shown, 1);
    }

    ObjectPointer p, q, r, t, u;
    int selectionCalls = 0;
    int layerCalls = 0;
};

TEST_F(LayerHeader, HoverFollowsTheRowsAndLeaving)
{
    input().move(kRowX, rowY(2));
    EXPECT_EQ(header().getHoverLayer(), 2);
    input().move(kRowX, rowY(0));
    EXPECT_EQ(header().getHoverLayer(), 0);
    input().move(500, rowY(0)); // into the object area
    EXPECT_EQ(header().getHoverLayer(), -1);
}

TEST_F(LayerHeader, AClickTogglesTheRowButADragDoesNot)
{
    input().click(kRowX, rowY(1));
    EXPECT_EQ(setting(1).hide, 1);
    EXPECT_EQ(undoSteps(), 1u);
    undo.undo();
    EXPECT_EQ(setting(1).hide, 0);
    // Past the drag distance inside the same row: not a click.
    input().press(kRowX, rowY(1));
    input().move(kRowX + 40, rowY(1));
    input().release(kRowX + 40, rowY(1));
    EXPECT_EQ(setting(1).hide, 0);
    EXPECT_EQ(layers(), (std::vector<std::int32_t>{0, 0, 1, 2, 3}));
}

TEST_F(LayerHeader, CtrlClickSelectsTheLayerUntilCtrlGoesUp)
{
    input().ctrl(true);
    input().click(kRowX, rowY(0));
    EXPECT_THAT(scene().selection.objects, UnorderedElementsAre(p, q));
    EXPECT_EQ(selectionCalls, 1);
    EXPECT_EQ(input().service.keyHoldTarget, &header());
    EXPECT_EQ(input().service.keyHoldKey, 17);
    EXPECT_EQ(setting(0).hide, 0);
    input().ctrl(false);
    EXPECT_TRUE(scene().selection.objects.empty());
    EXPECT_EQ(selectionCalls, 2);
}

TEST_F(LayerHeader, DraggingARowIsOneUndoStepHoweverFarItWent)
{
    setting(2).name = L"moved";
    input().press(kRowX, rowY(2));
    input().move(kRowX, rowY(5));
    EXPECT_EQ(t->layerIndex, 5);
    input().move(kRowX, rowY(3));
    input().release(kRowX, rowY(3));
    EXPECT_EQ(layers(), (std::vector<std::int32_t>{0, 0, 1, 3, 2}));
    EXPECT_EQ(setting(3).name, L"moved");
    EXPECT_EQ(undoSteps(), 1u);
    EXPECT_GE(layerCalls, 1);
    // Not a click: the row's visibility stays.
    EXPECT_EQ(setting(3).hide, 0);
    undo.undo();
    EXPECT_EQ(layers(), (std::vector<std::int32_t>{0, 0, 1, 2, 3}));
    EXPECT_EQ(setting(2).name, L"moved");
    undo.redo();
    EXPECT_EQ(layers(), (std::vector<std::int32_t>{0, 0, 1, 3, 2}));
}

TEST_F(LayerHeader, TheWheelScrollsOneLayerAndTheRightButtonPans)
{
    extend(8, 60); // the vertical range now allows scrolling
    pane->refresh(-1);
    ASSERT_GT(pane->getLayerRange(), pane->getVisibleRows());
    input().wheel(kRowX, rowY(1), -1);
    EXPECT_EQ(scene().displayLayer, 1);
    input().now += 1000; // a new wheel gesture
    input().wheel(kRowX, rowY(1), 1);
    EXPECT_EQ(scene().displayLayer, 0);

    // A right press on the column pans the view in the object area, which
    // sees the press left of itself.
    pane->setScroll(1, 0, 0);
    input().rightPress(kRowX, rowY(1));
    EXPECT_EQ(input().service.getPress(), &pane->layerObject);
    EXPECT_EQ(pane->layerObject.getDragState().mode, Component::EditLayerObjectControl::DragMode::Pan);
    EXPECT_LT(pane->layerObject.getDragState().startFrame, 0);
    input().move(kRowX, rowY(2));
    EXPECT_EQ(scene().displayLayer, 0);
    input().rightRelease(kRowX, rowY(2));
}

TEST_F(LayerHeader, TheMenuListsTheLayerActionsThenTheOptions)
{
    setting(1).lock = 1;
    TestSupport::MenuChooser chooser([](Platform::MenuHandle) { return 0u; });
    menuOnRow(1, chooser);
    ASSERT_EQ(chooser.shown, 1);
    const auto& items = chooser.lastItems;
    ASSERT_GE(items.size(), 9u);
    EXPECT_EQ(items[0].text, L"レイヤーをロック");
    EXPECT_TRUE(items[0].checked);
    EXPECT_EQ(items[1].text, L"レイヤーの表示");
    EXPECT_TRUE(items[1].checked);
    EXPECT_EQ(items[2].text, L"レイヤー名を変更");
    EXPECT_EQ(items[3].text, L"他のレイヤーを表示/非表示");
    EXPECT_TRUE(items[4].separator);
    EXPECT_EQ(items[5].text, L"レイヤーを挿入");
    EXPECT_EQ(items[6].text, L"レイヤーを削除");
    EXPECT_TRUE(items[7].separator);
    EXPECT_EQ(items[8].text, L"グリッド(BPM)の表示");

    choose(1, L"レイヤーをロック");
    EXPECT_EQ(setting(1).lock, 0);
    choose(1, L"レイヤーの表示");
    EXPECT_EQ(setting(1).hide, 1);
    undo.undo();
    undo.undo();
    EXPECT_EQ(setting(1).lock, 1);
    EXPECT_EQ(setting(1).hide, 0);
}

TEST_F(LayerHeader, SoloHidesTheOthersThenShowsAll)
{
    choose(1, L"他のレイヤーを表示/非表示");
    const auto& slots = scene().getLayers();
    for (std::size_t i = 0; i < slots.size(); ++i)
        EXPECT_EQ(slots[i]->layer->hide, i == 1 ? 0 : 1) << i;
    choose(1, L"他のレイヤーを表示/非表示");
    for (std::size_t i = 0; i < slots.size(); ++i)
        EXPECT_EQ(slots[i]->layer->hide, 0) << i;
    // With one layer hidden beforehand the first use shows all too.
    setting(3).hide = 1;
    choose(2, L"他のレイヤーを表示/非表示");
    EXPECT_EQ(setting(3).hide, 0);
    // Each use is one undo step.
    EXPECT_EQ(undoSteps(), 3u);
    undo.undo();
    EXPECT_EQ(setting(3).hide, 1);
}

TEST_F(LayerHeader, InsertMovesAFreshSlotUpAndUndoTakesItOut)
{
    setting(1).name = L"one";
    choose(1, L"レイヤーを挿入");
    EXPECT_EQ(layers(), (std::vector<std::int32_t>{0, 0, 2, 3, 4}));
    EXPECT_TRUE(setting(1).name.empty());
    EXPECT_EQ(setting(1).index, 1);
    EXPECT_EQ(setting(2).name, L"one");
    EXPECT_TRUE(scene().getLayer(1).objects.empty());
    EXPECT_EQ(scene().getLastUsedLayer(), 4);
    undo.undo();
    EXPECT_EQ(layers(), (std::vector<std::int32_t>{0, 0, 1, 2, 3}));
    EXPECT_EQ(setting(1).name, L"one");
    undo.redo();
    EXPECT_EQ(layers(), (std::vector<std::int32_t>{0, 0, 2, 3, 4}));
    // Below the last used layer the fresh slot still moves down to the row;
    // no object moves.
    setting(5).name = L"five";
    choose(7, L"レイヤーを挿入");
    EXPECT_EQ(layers(), (std::vector<std::int32_t>{0, 0, 2, 3, 4}));
    EXPECT_TRUE(setting(7).name.empty());
    EXPECT_EQ(setting(7).index, 7);
}

TEST_F(LayerHeader, DeleteTakesTheObjectsOffAndUndoBringsThemBack)
{
    setting(0).name = L"zero";
    // A selection kept with Ctrl loses the objects that went.
    input().ctrl(true);
    input().click(kRowX, rowY(0));
    input().click(kRowX, rowY(1));
    ASSERT_EQ(scene().selection.objects.size(), 3u);
    setting(0).lock = 1;
    choose(0, L"レイヤーを削除");
    EXPECT_THAT(scene().selection.objects, UnorderedElementsAre(r));
    EXPECT_EQ(p->selected, 0);
    input().ctrl(false);
    EXPECT_EQ(p->layerIndex, -1);
    EXPECT_EQ(q->layerIndex, -1);
    EXPECT_EQ(r->layerIndex, 0);
    EXPECT_EQ(u->layerIndex, 2);
    EXPECT_EQ(setting(0).index, 0);
    EXPECT_EQ(setting(3).lock, 0); // the slot at the end has fresh settings
    EXPECT_TRUE(setting(3).name.empty());
    EXPECT_EQ(header().getHoverLayer(), -1);
    undo.undo();
    EXPECT_EQ(layers(), (std::vector<std::int32_t>{0, 0, 1, 2, 3}));
    EXPECT_EQ(setting(0).name, L"zero");
    EXPECT_EQ(setting(0).lock, 1);
    EXPECT_EQ(scene().getLayer(0).objects.size(), 2u);
}

TEST_F(LayerHeader, RenameTakesAnyTextAndAnUnchangedNameLeavesNoStep)
{
    setting(2).name = L"old";
    std::wstring answer = L"";
    std::wstring shownTitle;
    std::wstring shownText;
    Dialog::InputStringDialog::setHandler([&](Dialog::InputStringDialog& dialog) {
        shownTitle = dialog.title;
        shownText = dialog.text;
        EXPECT_FALSE(dialog.required);
        dialog.text = answer;
        return true;
    });
    choose(2, L"レイヤー名を変更");
    EXPECT_EQ(shownTitle, L"レイヤー名を変更");
    EXPECT_EQ(shownText, L"old");
    EXPECT_TRUE(setting(2).name.empty());
    EXPECT_EQ(edit.getLayerName(2), L"Layer3");
    EXPECT_EQ(undoSteps(), 1u);
    answer = L"";
    choose(2, L"レイヤー名を変更");
    EXPECT_EQ(undoSteps(), 1u);
    undo.undo();
    EXPECT_EQ(setting(2).name, L"old");
    // Cancel changes nothing.
    Dialog::InputStringDialog::setHandler([](Dialog::InputStringDialog& dialog) {
        dialog.text = L"never";
        return false;
    });
    choose(2, L"レイヤー名を変更");
    EXPECT_EQ(setting(2).name, L"old");
}

// Which calls of the recorder draw the row of a layer (its clip first).
std::vector<std::string> rowCalls(const std::vector<std::string>& calls, std::int32_t layer)
{
    const std::string clip = fmt::format("clip 0 {} 100 {}", 20 + 26 * layer, 46 + 26 * layer);
    std::vector<std::string> result;
    auto at = std::find(calls.begin(), calls.end(), clip);
    if (at == calls.end())
        return result;
    for (++at; at != calls.end() && *at != "unclip"; ++at)
        result.push_back(*at);
    return result;
}

// A call that begins with prefix and has word among its space-separated
// words (a brush name, an opacity).
bool hasCall(const std::vector<std::string>& calls, const std::string& prefix, const std::string& word)
{
    return std::any_of(calls.begin(), calls.end(), [&](const std::string& call) {
        return call.rfind(prefix, 0) == 0 && (" " + call + " ").find(" " + word + " ") != std::string::npos;
    });
}

TEST_F(LayerHeader, RowsPaintTheirStateNameAndPadlock)
{
    Media::ImageService images;
    Window::StyleBitmapList bitmaps;
    bitmaps.renderTarget = &root;
    header().styleBitmapList = &bitmaps;
    setting(1).lock = 1;
    setting(2).hide = 1;
    input().move(kRowX, rowY(0));
    recorder.calls.clear();
    pane->paintControls({&header()});
    const auto& calls = recorder.calls;

    const auto row0 = rowCalls(calls, 0);
    EXPECT_TRUE(hasCall(row0, "fill 0 20 100 46", "LayerHover")) << fmt::format("{}", fmt::join(row0, "\n"));
    // The outline of (0, 0)–(w, h + 1), drawn on pixel centres.
    EXPECT_TRUE(hasCall(row0, "frame 0.5 20.5 99.5 46.5 w2", "Border")) << fmt::format("{}", fmt::join(row0, "\n"));
    const auto row1 = rowCalls(calls, 1);
    EXPECT_TRUE(hasCall(row1, "fill 0 46 100 72", "LayerHeader"));
    EXPECT_TRUE(hasCall(row1, "bitmap ", "86 53 99 65 o1")) << fmt::format("{}", fmt::join(row1, "\n"));
    EXPECT_TRUE(hasCall(row1, "text 'Layer2' 4", "Text"));
    const auto row2 = rowCalls(calls, 2);
    EXPECT_TRUE(hasCall(row2, "fill 0 72 100 98", "LayerDisable"));
    EXPECT_TRUE(hasCall(row2, "text 'Layer3' 4", "TextDisable"));
    EXPECT_FALSE(hasCall(row2, "bitmap ", "o1"));
    // Past the last used layer: the default name in the normal colours.
    const auto row6 = rowCalls(calls, 6);
    EXPECT_TRUE(hasCall(row6, "fill 0 176 100 202", "LayerHeader"));
    EXPECT_TRUE(hasCall(row6, "text 'Layer7' 4", "Text"));
    EXPECT_GT(scene().getLayers().size(), 6u);
}

// Painting grows the slots up to the vertical range, but not while the scene
// plays: the scope would stop playback from inside the player's frame.
TEST_F(LayerHeader, PaintGrowsNoSlotsWhileTheScenePlays)
{
    scene().playing = 1;
    host.calls.clear();
    const std::size_t slots = scene().getLayers().size();
    layout(1116, 900);
    ASSERT_GE(static_cast<std::size_t>(pane->getLayerRange()), slots);
    pane->paintControls({&header()});
    EXPECT_EQ(scene().getLayers().size(), slots);
    EXPECT_TRUE(host.calls.empty());
    EXPECT_EQ(scene().playing, 1);
    scene().playing = 0;
    pane->paintControls({&header()});
    EXPECT_EQ(scene().getLayers().size(), static_cast<std::size_t>(pane->getLayerRange()) + 1);
}

} // namespace
} // namespace LayerHeaderTest
