// The timeline pane on the fixture: the coordinate model, the ranges and
// scrolling, zoom, cursor drags, the redraw rule per child, the hub
// listeners, the scene button, the options menu and its keys.

#include "component/TimelineFixture.h"

#include "edit/Project.h"
#include "platform/KeyState.h"
#include "render/RenderService.h"
#include "system/Log.h"
#include "window/PopupMenu.h"
#include "window/TimelineGeometry.h"

#include "support/MenuChooser.h"

#include <gmock/gmock.h>

#include <cstdio>

namespace TimelineTest {
namespace {

using ::testing::ElementsAre;

// Adds nothing to the fixture; it gives these tests a suite name of their own.
class Timeline : public TimelineFixture {};

TEST_F(Timeline, CoordinateModelTruncatesTowardZero)
{
    // Zoom 4000 means 0.4 columns a frame. Frame 115 is 15 frames past displayFrame, so 15 * 0.4 =
    // 6; back again, column 5 is 12.5 frames and gives 112. Left of the view, -1.2 columns give 0
    // and -1.6 give -1, so truncating the bare product does not reproduce these values.
    scene().displayFrame = 100;
    scene().zoom.set(4000);
    scene().displayLayer = 2;
    const Component::EditComponent& t = timeline();
    EXPECT_EQ(t.frameToX(115), 6);
    EXPECT_EQ(t.frameToX(100), 0);
    EXPECT_EQ(t.frameToX(97), 0);
    EXPECT_EQ(t.frameToX(96), -1);
    EXPECT_EQ(t.xToFrame(6), 115);
    EXPECT_EQ(t.xToFrame(5), 112);
    // Layer 5 lies three rows below displayLayer 2, at 26 pixels a row, so 77 is still the last
    // pixel of layer 4.
    EXPECT_EQ(t.layerToY(5), 78);
    EXPECT_EQ(t.yToLayer(77), 4);
    // Every frame owns the columns [x(f), x(f + 1)), and frame(x) lands on
    // the frame owning x, for every zoom of the table.
    for (const std::int32_t zoom : System::frameZoomTable) {
        scene().zoom.set(zoom);
        for (std::int32_t x = 0; x < 300; ++x) {
            const std::int32_t f = t.xToFrame(x);
            ASSERT_LE(t.frameToX(f), x) << zoom << " " << x;
            // Below zoom 10000 several frames share a column, so x(f + 1) can equal x(f) and the
            // interval would be empty. The max grants such a frame its one column.
            ASSERT_LT(x, std::max(t.frameToX(f + 1), t.frameToX(f) + 1)) << zoom << " " << x;
        }
    }
}

TEST_F(Timeline, RangesFollowThePaneAndTheScene)
{
    // One frame a column over 1000 columns, plus one.
    EXPECT_EQ(timeline().getVisibleFrames(), 1001);
    EXPECT_EQ(scene().displayFrameCount, 1001);
    EXPECT_EQ(timeline().getVisibleRows(), 11);
    // The fixture's last frame is 400 and its last used layer 4.
    EXPECT_EQ(timeline().getFrameRange(), std::max(1001, 400 + 500));
    // The content would need 4 + 5 = 9 layers, fewer than the 11 visible rows, so the row count
    // wins. After extend(30, 3000) below the content wins: 30 + 5 = 35 layers and 3000 + 500 =
    // 3500 frames.
    EXPECT_EQ(timeline().getLayerRange(), 11);

    std::vector<std::pair<std::int32_t, std::int32_t>> ranges;
    hub.add<Event::EventService::ViewRange>(
        [&](std::int32_t first, std::int32_t count) { ranges.emplace_back(first, count); });
    extend(30, 3000);
    EXPECT_EQ(timeline().getFrameRange(), 3500);
    EXPECT_EQ(timeline().getLayerRange(), 35);
    EXPECT_TRUE(ranges.empty()) << "neither the scroll frame nor V changed";
    // The scroll position is limited to the range less what is visible: 3500 - 1001 = 2499. The
    // listener is told the limited value, not the 5000 asked for.
    timeline().setScroll(0, 5000, 0);
    EXPECT_EQ(scene().displayFrame, 2499);
    EXPECT_THAT(ranges, ElementsAre(std::make_pair(2499, 1001)));
    EXPECT_EQ(timeline().horizontalScrollBar.start, 2499);
    EXPECT_EQ(timeline().horizontalScrollBar.max, 3500);
    EXPECT_EQ(timeline().horizontalScrollBar.step, 100);
    // Asking for the position already held must not fire the event a second time.
    timeline().setScroll(0, 2499, 0);
    EXPECT_EQ(ranges.size(), 1u);
    timeline().setScroll(100, 2499, 0);
    EXPECT_EQ(scene().displayLayer, 35 - 11);
}

TEST_F(Timeline, AnEmptySceneKeepsBothScrollPositionsAtZero)
{
    // With nothing in the scene both ranges shrink to what the pane shows, which leaves a scroll
    // limit of 0 for layers and frames alike.
    edit.getProject().getOrCreateScene(1);
    edit.updateScene(1);
    EXPECT_EQ(timeline().getFrameRange(), timeline().getVisibleFrames());
    EXPECT_EQ(timeline().getLayerRange(), timeline().getVisibleRows());
    timeline().setScroll(5, 500, 0);
    EXPECT_EQ(scene().displayFrame, 0);
    EXPECT_EQ(scene().displayLayer, 0);
}

TEST_F(Timeline, PastePlacesAtTheMousePointThroughTheGeometrySource)
{
    scene().displayLayer = 0;
    Edit::EditCommand::copyObject();
    // Drops whatever the first copy left, so that the clipboard checked below can be filled only
    // by the object selected next.
    edit.getClipboard().clear();
    scene().selection.pushSelectObject(scene().getLayerObjects(0).front());
    Edit::EditCommand::copyObject();
    ASSERT_FALSE(edit.getClipboard().empty());
    const auto& area = timeline().layerObject.unclippedRect;
    // frameToX and layerToY count from the corner of the object area, while the mouse position is
    // in the coordinates of that area's rectangle, hence the added offset. The paste gets no
    // position as an argument; it has to come from these two fields.
    timeline().mouseX = area.x + timeline().frameToX(500);
    timeline().mouseY = area.y + timeline().layerToY(6);
    Edit::EditCommand::pasteObject();
    ASSERT_EQ(scene().getLayerObjects(6).size(), 1u);
    EXPECT_EQ(scene().getLayerObjects(6).front()->start, 500);

    Window::TimelineGeometry geometry;
    ASSERT_TRUE(Window::TimelineGeometry::get(geometry));
    pane.reset();
    EXPECT_FALSE(Window::TimelineGeometry::get(geometry)) << "the pane removes its source";
}

TEST_F(Timeline, ZoomKeepsTheAnchorAndTheValidatorRejectsValuesOffTheTable)
{
    // Makes the scene long enough that the scroll limit does not interfere with the positions
    // expected below.
    extend(0, 60000);
    timeline().setScroll(0, 100, 0);
    Edit::FrameZoom zoom;
    zoom.set(20000);
    // The second argument is the frame that must keep its column. Frame 300 stands at column 200
    // while displayFrame is 100; at two columns a frame those 200 columns hold 100 frames, so
    // displayFrame becomes 300 - 100 = 200.
    timeline().setZoom(zoom, 300);
    EXPECT_EQ(scene().displayFrame, 200);
    EXPECT_EQ(scene().zoom.get(), 20000);
    EXPECT_EQ(timeline().zoomGauge.zoom.get(), 20000);
    EXPECT_EQ(timeline().getZoomIndex(), 21);

    // A value missing from the table becomes 10000; the 20000 set before is not kept.
    scene().zoom.set(12345);
    EXPECT_EQ(scene().zoom.get(), 10000);
    timeline().zoomGauge.zoom.set(12345);
    EXPECT_EQ(timeline().zoomGauge.zoom.get(), 10000);
    Edit::FrameZoom empty;
    // This is the exception an empty std::function throws when called, so a listener must be
    // callable at the moment it is set.
    EXPECT_THROW(empty.setListener({}), std::bad_function_call);
}

TEST_F(Timeline, DraggingPastTheRightEdgeScrollsByTheZoom)
{
    // At zoom 100 the pane shows about 100000 frames, so a shorter scene would hit the scroll
    // limit and hide the step measured here.
    extend(0, 200000);
    std::vector<std::int32_t> cursors;
    hub.add<Event::EventService::CursorFrame>([&](std::int32_t frame) { cursors.push_back(frame); });
    const std::int32_t width = timeline().layerObject.unclippedRect.width;
    struct Case {
        std::int32_t zoom;
        std::int32_t scrolled;
    };
    // The step is 10000 / zoom in whole numbers: 100 frames at zoom 100, but 0 at zoom 20000,
    // where half a frame is cut off.
    for (const Case test : {Case{100, 100}, Case{20000, 0}}) {
        SCOPED_TRACE(test.zoom);
        Edit::FrameZoom zoom;
        zoom.set(test.zoom);
        timeline().setZoom(zoom, 0);
        timeline().setScroll(0, 1000, 1000);
        // Forgets cursor events from setting up the case, so that the single one expected below
        // belongs to the drag.
        cursors.clear();
        timeline().dragCursor(width);
        EXPECT_EQ(scene().displayFrame, 1000 + test.scrolled);
        // Counted from frame 1000, the scroll position before the drag: the scrolling must not be
        // added to the cursor as well.
        EXPECT_EQ(scene().cursorFrame, 1000 + static_cast<std::int64_t>(width) * 10000 / test.zoom);
        EXPECT_THAT(cursors, ElementsAre(scene().cursorFrame));
    }
}

TEST_F(Timeline, RedrawRuleRepaintsOnlyTheChildrenAChangeConcerns)
{
    edit.setFrame(150);
    auto counts = repaints();
    // A child that was not repainted has no entry; operator[] then yields 0, which the checks for
    // header and vertical rely on.
    EXPECT_EQ(counts["horizontal"], 1);
    EXPECT_EQ(counts["ruler"], 1);
    EXPECT_EQ(counts["objects"], 1);
    EXPECT_EQ(counts["header"], 0);
    EXPECT_EQ(counts["vertical"], 0);

    extend(0, 5000);
    edit.setFrame(3000);
    // Frame 3000 lay outside the view, so the view is centred on it: 3000 - 500 = 2500.
    EXPECT_EQ(scene().displayFrame, 3000 - 1001 / 2);

    recorder.calls.clear();
    hub.fire<Event::EventService::VideoFrameReady>(static_cast<Render::RenderTaskType>(1), 100);
    EXPECT_EQ(scene().displayFrame, 3000 - 1001 / 2) << "kind 1 moves nothing";
    EXPECT_TRUE(repaints().empty());
    hub.fire<Event::EventService::VideoFrameReady>(static_cast<Render::RenderTaskType>(2), 4000);
    // Kind 2 puts the frame at the left edge instead of centring it; centring would give 3500.
    EXPECT_EQ(scene().displayFrame, 4000);

    extend(40, 5000);
    recorder.calls.clear();
    // Passing the current frame and cursor back leaves the layer as the one difference, so the
    // horizontal children must stay untouched.
    timeline().setScroll(3, scene().displayFrame, scene().cursorFrame);
    counts = repaints();
    EXPECT_EQ(counts["header"], 1);
    EXPECT_EQ(counts["vertical"], 1);
    EXPECT_EQ(counts["objects"], 1);
    EXPECT_EQ(counts["horizontal"], 0) << "only the layers changed";
    EXPECT_EQ(counts["ruler"], 0);

    recorder.calls.clear();
    timeline().setScroll(3, scene().displayFrame, scene().cursorFrame);
    EXPECT_TRUE(repaints().empty()) << "nothing changed";
}

TEST_F(Timeline, ShiftExtendsTheFrameRangeFromTheAnchor)
{
    std::vector<std::pair<std::int32_t, std::int32_t>> told;
    hub.add<Event::EventService::SelectRange>([&](std::int32_t a, std::int32_t b) { told.emplace_back(a, b); });
    // Without Shift the third argument, the cursor, also becomes the anchor that later ranges
    // start from.
    timeline().setScroll(0, 0, 100);
    EXPECT_EQ(scene().frameRangeAnchor, 100);
    EXPECT_TRUE(told.empty());
    {
        const Platform::KeyState::Override shift(false, true, false);
        // The range is told in ascending order on whichever side of the anchor the cursor lies: 40
        // gives {40, 100}, then 200 gives {100, 200}. The repeated call changes nothing and tells
        // nothing.
        timeline().setScroll(0, 0, 40);
        timeline().setScroll(0, 0, 200);
        timeline().setScroll(0, 0, 200);
    }
    EXPECT_EQ(scene().frameRangeStart, 100);
    EXPECT_EQ(scene().frameRangeEnd, 200);
    EXPECT_EQ(told, (std::vector<std::pair<std::int32_t, std::int32_t>>{{40, 100}, {100, 200}}));
    // Without the range mode Shift only moves the anchor.
    edit.getOptions().moveFrameSelectRangeMode = 0;
    {
        const Platform::KeyState::Override shift(false, true, false);
        timeline().setScroll(0, 0, 300);
    }
    EXPECT_EQ(scene().frameRangeAnchor, 300);
    EXPECT_EQ(told.size(), 2u);
    edit.getOptions().moveFrameSelectRangeMode = 1;
}

TEST_F(Timeline, SceneSwitchAppliesTheScenesViewAndNamesIt)
{
    TestSupport::MenuApplication application;
    auto other = edit.getProject().getOrCreateScene(1);
    other->setName(L"Other");
    other->zoom.set(4000);
    edit.updateScene(1);
    EXPECT_EQ(timeline().sceneButton.text, L"Other");
    EXPECT_EQ(timeline().zoomGauge.zoom.get(), 4000);
    EXPECT_EQ(timeline().getVisibleFrames(), 1000 * 10000 / 4000 + 1);

    // Answering 0 chooses no entry; the chooser is here for the items it records.
    TestSupport::MenuChooser chooser([](Platform::MenuHandle) { return 0u; });
    timeline().sceneButton.showSceneMenu();
    ASSERT_EQ(chooser.lastItems.size(), 2u);
    EXPECT_EQ(chooser.lastItems[0].text, L"Root");
    EXPECT_TRUE(chooser.lastItems[0].radio);
    EXPECT_FALSE(chooser.lastItems[0].checked);
    EXPECT_TRUE(chooser.lastItems[1].checked);
    timeline().sceneButton.procContextMenu(0, 0);
    EXPECT_EQ(chooser.lastItems.front().text, L"シーンを新規作成");
}

TEST_F(Timeline, OptionsMenuFollowsTheKeysAndTheyAreSaved)
{
    TestSupport::MenuApplication application;
    std::vector<std::string> lines;
    // The handler refers to the local lines, so an empty handler takes its place once both menu
    // choices have been made.
    System::Log::setHandler([&](const System::Log::Type&, const char*, const char* text) { lines.push_back(text); });
    {
        Window::PopupMenu menu;
        timeline().createMenu(menu);
        const auto items = menu.getItems();
        ASSERT_GE(items.size(), 5u);
        EXPECT_EQ(items[0].text, L"グリッド(BPM)の表示");
        EXPECT_FALSE(items[0].checked);
        EXPECT_EQ(items[1].text, L"音声波形の表示");
        EXPECT_TRUE(items[1].checked);
        EXPECT_TRUE(items[2].separator);
        EXPECT_EQ(items[3].text, L"オプション");
        EXPECT_EQ(items[4].text, L"ウィンドウ配置");
        const auto options = Platform::NativeMenu::items(items[3].subMenu);
        std::vector<std::wstring> texts;
        for (const auto& item : options)
            texts.push_back(item.text);
        // The empty text takes up a place too, so the indices below count it: 3 is the
        // single-click entry and 13 the scroll bar entry.
        EXPECT_THAT(texts, ElementsAre(L"グリッド(BPM)の設定", L"", L"選択オブジェクトの追従",
                                       L"シングルクリックでオブジェクトをフォーカス(レイヤー)",
                                       L"クリック時にオブジェクトのグループを選択(レイヤー)",
                                       L"オブジェクトのスナップ(レイヤー)", L"マウスホイールで縦スクロール(レイヤー)",
                                       L"中間点追加・分割を現在のフレームで行う", L"音声波形を絶対値で表示",
                                       L"音声波形表示時はオブジェクト名を非表示", L"オブジェクト名を常に先頭から表示",
                                       L"オブジェクトの区間変更時に時間を表示", L"対象レイヤー範囲を表示",
                                       L"スクロールバーを上側に表示"));
        EXPECT_TRUE(options[3].checked) << "SingleClickFocusLayerObject defaults to 1";
        EXPECT_FALSE(options[13].checked);
    }
    {
        // This chooser picks the entry by its text, so show runs the entry's action as a click
        // would.
        TestSupport::MenuChooser chooser(L"グリッド(BPM)の表示");
        Window::PopupMenu menu;
        timeline().createMenu(menu);
        menu.show({});
    }
    EXPECT_EQ(timeline().getOptions().tempoGrid, 1);
    EXPECT_THAT(lines, ::testing::Contains("set tempo grid enable=1"));
    {
        TestSupport::MenuChooser chooser(L"スクロールバーを上側に表示");
        Window::PopupMenu menu;
        timeline().createMenu(menu);
        menu.show({});
    }
    System::Log::setHandler([](const System::Log::Type&, const char*, const char*) {});
    EXPECT_EQ(timeline().getOptions().displayScrollBarUp, 1);
    // With the bar on top the ruler starts below its 16 pixels, and the object area must reach
    // down to the pane's bottom edge at 300.
    EXPECT_EQ(timeline().horizontalScrollBar.unclippedRect.y, 0);
    EXPECT_EQ(timeline().timeGauge.unclippedRect.y, 16);
    EXPECT_EQ(timeline().layerObject.unclippedRect.y + timeline().layerObject.unclippedRect.height, 300);

    Edit::EditCommand::setWaveform(false);
    EXPECT_EQ(timeline().getOptions().displayWaveform, 0);
    // Set back so that the saved file holds 0 for this key, the last value printed by the script.
    timeline().getOptions().displayScrollBarUp = 0;
    pane.reset();
    services().settings->saveMainIni();
    // A separate parser reads the file. Setting optionxform to str keeps the case of the keys,
    // which configparser would otherwise lower, so their exact spelling is checked. The script
    // must stay free of double quotes, because the shell command encloses it in them.
    const std::string script =
        "import "
        "configparser,sys\np=configparser.ConfigParser()\np.optionxform=str\np.read(sys.argv[1],encoding='utf-8')\n"
        "e=p['Edit']\nprint(','.join(e[k] for k in ['DisplayLayerRange','TempoGrid','ShowMoveObjectTime',"
        "'LayerWheelMode','DisplayObjectNameFromHead','DisplayWaveform','HideObjectNameWaveform',"
        "'DisplayAbsoluteWaveform','displayScrollBarUp']))\n";
    const std::string command =
        "/usr/bin/python3 -c \"" + script + "\" '" + services().environment.mainIniPath().string() + "'";
    std::FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char buffer[256] = {};
    const std::size_t read = std::fread(buffer, 1, sizeof buffer - 1, pipe);
    ::pclose(pipe);
    // In the order of the key list: the second value is the tempo grid switched on through the
    // menu, the sixth the waveform switched off by the command.
    EXPECT_EQ(std::string(buffer, read), "1,1,1,0,0,0,0,0,0\n");
}

} // namespace
} // namespace TimelineTest
