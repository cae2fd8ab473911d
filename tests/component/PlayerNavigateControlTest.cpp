// The player bar: the layout of its cells and buttons, the enable states and
// the play button's state through the hub, the range buttons, the counter
// and the track bar, the volume and the zoom buttons (the zoom button's right
// drag pans the picture) and the bar's menu.

#include "component/PlayerNavigateControl.h"

#include "component/PreviewControl.h"
#include "control/VectorIcon.h"
#include "edit/EditService.h"
#include "edit/Scene.h"
#include "edit/UpdateSection.h"
#include "event/EventService.h"
#include "undo/UndoService.h"
#include "window/PopupMenu.h"
#include "window/StyleBrushList.h"
#include "window/ToolTips.h"

#include "component/TimelineFixture.h"
#include "control/ControlTestSupport.h"
#include "control/ScrollTestSupport.h"
#include "edit/ModelTestEffects.h"
#include "effect/RecordingEffectHost.h"
#include "support/MenuChooser.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace PlayerNavigateControlTest {

using Component::PlayerNavigateControl;
using Component::ZoomButtonControl;

// Together with the 6-pixel margins these give the numbers in the layout test: cells 30 - 12 = 18
// high, and a content edge at 800 - 6 = 794.
constexpr std::int32_t kBarHeight = 30;
constexpr std::int32_t kBarWidth = 800;

// PreviewTime is the font entry for the time counter, whose width the layout test measures. The
// button colours cover the normal, hovered, pressed and disabled states.
struct Services : ControlTest::Services {
    Services()
        : ControlTest::Services(
              "[Font]\nControl=14,DejaVu Sans\nPreviewTime=16,DejaVu Sans\n"
              "[Color]\nBackground=000000\nText=ffffff\nBorder=202020\n"
              "ButtonBody=300000\nButtonBodyHover=003000\nButtonBodyPress=000030\n"
              "ButtonBodyDisable=303000\n")
    {
    }
};

// The audio voice: records the volumes set on it.
class FakeVoice : public Render::MoviePlayer::Voice {
public:
    // Takes any format and just notes that the voice now exists. A test may also set created
    // directly to choose whether the player finds a voice.
    void create(std::uint32_t) override { created = true; }
    bool exists() override { return created; }
    // Keeps each value in order, so a test sees how often the volume was set and not just the last
    // value.
    void setVolume(std::int32_t percent) override { volumes.push_back(percent); }
    void start() override {}
    void stop() override {}
    void clear() override {}
    std::uint32_t releasePlayed() override { return 0; }
    std::size_t getQueuedCount() override { return 0; }
    std::uint64_t getQueuedBytes() override { return 0; }
    void submit(System::AlignedBuffer) override {}

    bool created = false;
    std::vector<std::int32_t> volumes;
};

// Fixture with a scene, a player over the fake voice and a bar of 800 by 30 pixels that draws into
// a recorder. No preview is attached; the zoom test does that itself.
class PlayerBarFixture : public ::testing::Test {
protected:
    static void SetUpTestSuite() { services_ = new Services; }
    static void TearDownTestSuite()
    {
        delete services_;
        services_ = nullptr;
    }

    PlayerBarFixture()
    {
        {
            // The section is closed before the bar is built, so the bar starts on a finished
            // scene. The one object covers frames 0 to 99 on layer 0, which makes 99 the last end
            // frame.
            Edit::UpdateSection scope(edit);
            scope.updateLayer = true;
            object = scope.scene->createObjectByEffect(ModelTest::kVideoInput, 0, 0, 99);
        }
        // Collects the range announcements, which lets a test tell one call from two or none.
        hub.add<Event::EventService::SelectRange>(
            [this](std::int32_t start, std::int32_t end) { ranges.emplace_back(start, end); });
        // The player is built on these services, so the voice is set first.
        playerServices.voice = voice;
        player = std::make_unique<Render::MoviePlayer>(playerServices);
        bar = std::make_unique<PlayerNavigateControl>(area, 0, 0, 0, kBarHeight);
        bar->setPlayer(player.get());
        root.target = &recorder;
        brushes.renderTarget = &root;
        // The bar has put its controls into area by now, and those that draw get the recorder.
        for (Window::WindowControl* control : area.controls)
            if (auto* drawing = dynamic_cast<Window::WindowControlRenderTarget*>(control)) {
                drawing->target = &recorder;
                drawing->root = &root;
                drawing->styleBrushList = &brushes;
            }
        // Places the controls first, then update() fills in the counter, the track bar and the
        // button states for the first time.
        area.updateLayout();
        bar->update();
    }
    // The bar keeps a pointer to the player and its controls sit in area, so it is destroyed
    // before both.
    ~PlayerBarFixture() override { bar.reset(); }

    Edit::Scene& scene() { return *edit.getCurrentScene(); }
    static Window::WindowMouse::Rect rectOf(const Window::WindowControl& control) { return control.unclippedRect; }

    ModelTest::QuietLog quiet;
    ModelTest::TestRegistry registry;
    EffectTest::RecordingEffectHost host;
    Event::EventService hub;
    Undo::UndoService undo;
    Edit::EditService edit;
    std::shared_ptr<Edit::Object> object;
    std::vector<std::pair<std::int32_t, std::int32_t>> ranges;
    // Shared with the player's services; the fixture keeps its own pointer to read the volumes and
    // to switch the voice on and off.
    std::shared_ptr<FakeVoice> voice = std::make_shared<FakeVoice>();
    Render::MoviePlayer::Services playerServices;
    std::unique_ptr<Render::MoviePlayer> player;
    ControlTest::Recorder recorder;
    Media::RenderTargetWindow root;
    Window::StyleBrushList brushes;
    Window::WindowMouse::Rect pane{0, 0, kBarWidth, kBarHeight};
    // The area works on the address of pane, so pane is declared before it.
    Window::ControlArea area{&pane, &pane};
    std::unique_ptr<PlayerNavigateControl> bar;

private:
    static inline Services* services_ = nullptr;
};

TEST_F(PlayerBarFixture, LayoutPlacesCounterTrackBarButtonsAndTheRightCell)
{
    // The counter's width depends on the font, so it is asked from the bar and the positions after
    // it are computed from it.
    const std::int32_t tw = bar->counterWidth();
    EXPECT_GT(tw, 40) << "the width of \"00:00:00.00\" in the counter font, + 2";
    const auto counter = rectOf(bar->timeCounter);
    EXPECT_EQ(counter.x, 6);
    EXPECT_EQ(counter.width, tw);
    EXPECT_EQ(counter.height, kBarHeight);

    const std::int32_t contentRight = kBarWidth - 6;
    const auto cell = rectOf(bar->buttonCell);
    // 794 - 218 = 576, and with its width of 186 the cell ends at 762, six pixels before the right
    // cell, which starts at 768.
    EXPECT_EQ(cell.x, contentRight - 218);
    EXPECT_EQ(cell.width, 186);
    EXPECT_EQ(cell.y, 6);
    EXPECT_EQ(cell.height, kBarHeight - 12);

    const auto track = rectOf(bar->trackBar);
    EXPECT_EQ(track.x, 6 + tw + 8);
    // The track bar takes what is left over: it starts 8 pixels after the counter and ends at 576
    // - 6 = 570.
    EXPECT_EQ(track.x + track.width, cell.x - 6) << "six pixels before the button cell";

    // The order of this list is the order on screen, from left to right.
    const Window::WindowControl* buttons[] = {&bar->playButton,       &bar->stopButton,        &bar->prevFrameButton,
                                              &bar->nextFrameButton,  &bar->prevSectionButton, &bar->nextSectionButton,
                                              &bar->rangeStartButton, &bar->rangeEndButton};
    for (int k = 0; k < 8; ++k) {
        const auto r = rectOf(*buttons[k]);
        // Eight buttons of 18 pixels at a pitch of 24 end at 7 * 24 + 18 = 186, exactly the cell's
        // width.
        EXPECT_EQ(r.x - cell.x, 24 * k) << k;
        EXPECT_EQ(r.width, 18) << k;
        EXPECT_EQ(r.y, 6) << k;
        EXPECT_EQ(r.height, 18) << k;
    }

    const auto right = rectOf(bar->rightCell);
    EXPECT_EQ(right.x, contentRight - 26);
    EXPECT_EQ(right.width, 26);
    EXPECT_EQ(rectOf(bar->volumeButton).x - right.x, 0);
    EXPECT_EQ(rectOf(bar->volumeButton).width, 10);
    // The two small buttons of 10 pixels with a gap of 6 fill the right cell: 16 + 10 = 26. At y =
    // 10 the zoom button is centred in the height of 30.
    EXPECT_EQ(rectOf(bar->zoomButton).x - right.x, 16);
    EXPECT_EQ(rectOf(bar->zoomButton).width, 10);
    EXPECT_EQ(rectOf(bar->zoomButton).y, 10);
    EXPECT_EQ(rectOf(bar->zoomButton).height, 10);
}

TEST_F(PlayerBarFixture, FrameAndSectionButtonsFollowTheCursorAndTheFocusObject)
{
    const std::int32_t last = scene().getLastEndFrame();
    ASSERT_EQ(last, 99);
    struct Case {
        std::int32_t cursor;
        bool focus;
        bool prevFrame, nextFrame, prevSection, nextSection;
    };
    // The frame buttons depend on the cursor alone: back needs a frame before it, forward a frame
    // before 99. The section buttons need a focus object as well. The object spans 0 to 99, so
    // with the focus they match the frame buttons.
    const Case cases[] = {
        {0, false, false, true, false, false}, {99, false, true, false, false, false},
        {50, false, true, true, false, false}, {0, true, false, true, false, true},
        {50, true, true, true, true, true},    {99, true, true, false, true, false},
    };
    for (const Case& c : cases) {
        scene().setFocusObject(c.focus ? object : nullptr);
        scene().cursorFrame = c.cursor == 0 ? 1 : 0; // a change, so that the hub list fires
        edit.setFrame(c.cursor);
        ASSERT_EQ(scene().cursorFrame, c.cursor);
        // Called once both the focus and the cursor are set, so the states are taken from the
        // final combination. The next test leaves this call out.
        bar->updateButtons();
        EXPECT_EQ(bar->prevFrameButton.enabled, c.prevFrame) << c.cursor << " " << c.focus;
        EXPECT_EQ(bar->nextFrameButton.enabled, c.nextFrame) << c.cursor << " " << c.focus;
        EXPECT_EQ(bar->prevSectionButton.enabled, c.prevSection) << c.cursor << " " << c.focus;
        EXPECT_EQ(bar->nextSectionButton.enabled, c.nextSection) << c.cursor << " " << c.focus;
    }
}

TEST_F(PlayerBarFixture, CursorChangeAloneUpdatesTheButtonsThroughTheHub)
{
    // The bar has to hear of each move from the hub, since nothing here calls updateButtons() or
    // update().
    edit.setFrame(50);
    EXPECT_TRUE(bar->prevFrameButton.enabled);
    edit.setFrame(0);
    EXPECT_FALSE(bar->prevFrameButton.enabled);
    EXPECT_EQ(bar->trackBar.position, 0);
    edit.setFrame(99);
    EXPECT_FALSE(bar->nextFrameButton.enabled);
    EXPECT_EQ(bar->trackBar.position, 99);
}

TEST_F(PlayerBarFixture, PlayingStateSwapsThePlayIconAndItsTip)
{
    // The state comes with the event: scene().playing is not touched here, and the icon and tip
    // change all the same.
    hub.fire<Event::EventService::PlaybackChanged>(true);
    // Icons are compared by address, so the button must point at the shared icon object itself.
    EXPECT_EQ(bar->playButton.icon, &Control::IconPause);
    EXPECT_EQ(bar->playButton.toolTipText, L"プレビュー一時停止");
    hub.fire<Event::EventService::PlaybackChanged>(false);
    EXPECT_EQ(bar->playButton.icon, &Control::IconTriangleRight);
    EXPECT_EQ(bar->playButton.toolTipText, L"プレビュー再生");
}

TEST_F(PlayerBarFixture, RangeButtonsStoreTheSelectionOnceWithoutUndo)
{
    const bool undoBefore = undo.canUndo();
    // The cursor, the range before the click (-1, -1 for none), which of the two buttons is
    // clicked and the range wanted after it.
    struct Case {
        std::int32_t cursor, start, end;
        bool rangeStart;
        std::int32_t wantStart, wantEnd;
    };
    const Case cases[] = {
        {50, -1, -1, true, 50, 99},  // no selection: to the last frame
        {30, 50, 70, false, 0, 30},  // the start after the cursor: from 0
        {60, 50, 70, false, 50, 60}, // the start kept
        {80, 50, 70, true, 80, 99},  // the cursor after the end: to the last frame
        {20, 50, 70, true, 20, 70},  // the end kept
    };
    for (const Case& c : cases) {
        scene().cursorFrame = c.cursor;
        scene().frameRangeStart = c.start;
        scene().frameRangeEnd = c.end;
        ranges.clear();
        (c.rangeStart ? bar->rangeStartButton : bar->rangeEndButton).clickCallback(bar->rangeStartButton);
        EXPECT_EQ(scene().frameRangeStart, c.wantStart) << c.cursor;
        EXPECT_EQ(scene().frameRangeEnd, c.wantEnd) << c.cursor;
        // Comparing the whole list also proves that there was exactly one announcement.
        EXPECT_EQ(ranges, (std::vector<std::pair<std::int32_t, std::int32_t>>{{c.wantStart, c.wantEnd}}));
        EXPECT_EQ(bar->trackBar.selectStart, c.wantStart);
        EXPECT_EQ(bar->trackBar.selectEnd, c.wantEnd);
        // The same again changes nothing and calls nothing.
        ranges.clear();
        (c.rangeStart ? bar->rangeStartButton : bar->rangeEndButton).clickCallback(bar->rangeStartButton);
        // The second click finds the range it would set already there, so listeners are spared a
        // needless call.
        EXPECT_TRUE(ranges.empty()) << c.cursor;
    }
    EXPECT_EQ(undo.canUndo(), undoBefore) << "no undo step";
}

TEST_F(PlayerBarFixture, CounterAndTrackBarFollowThePlaybackFrame)
{
    scene().cursorFrame = 100;
    // No update() has run since the cursor was set, so the counter works out its text when asked.
    // Frame 100 at 30 frames a second is 3.33 seconds.
    EXPECT_EQ(bar->timeCounter.getText(), L"00:00:03.33");
    scene().displayFrame = 10;
    scene().displayFrameCount = 40;
    scene().cursorFrame = 20;
    bar->update();
    EXPECT_EQ(bar->trackBar.position, 20);
    EXPECT_EQ(bar->trackBar.bandStart, 10);
    // The band's end is the first visible frame plus the count: 10 + 40 = 50.
    EXPECT_EQ(bar->trackBar.bandEnd, 50);

    scene().playing = 1;
    // While playing, the track bar and the counter follow playStartFrame and not the cursor at 20.
    // Frame 45 gives 45 / 30 = 1.50 seconds.
    scene().playStartFrame = 45;
    bar->update();
    EXPECT_EQ(bar->trackBar.position, 45);
    EXPECT_EQ(bar->trackBar.bandStart, 0) << "no visible-range mark while playing";
    EXPECT_EQ(bar->trackBar.bandEnd, 0);
    EXPECT_EQ(bar->timeCounter.getText(), L"00:00:01.50");
    // Playing has to be off again before the event below, as no band is shown during playback.
    scene().playing = 0;

    // The event carries a start and a count, so 5 and 20 give a band from 5 to 25. The band moves
    // without a call of update().
    hub.fire<Event::EventService::ViewRange>(5, 20);
    EXPECT_EQ(bar->trackBar.bandStart, 5);
    EXPECT_EQ(bar->trackBar.bandEnd, 25);
}

TEST_F(PlayerBarFixture, CounterDrawsTheCentredTimeInText)
{
    scene().cursorFrame = 100;
    recorder.calls.clear();
    bar->timeCounter.procPaint();
    const auto calls = recorder.drawing();
    // Exactly two calls are expected: the background first, then the text over it.
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].rfind("fill ", 0), 0u);
    // Looks for the text inside the call, so its position, which depends on the font, is left
    // open.
    EXPECT_NE(calls[1].find("text '00:00:03.33'"), std::string::npos) << calls[1];
}

TEST_F(PlayerBarFixture, MenuEnablesByThePlayingStateAndTheSelection)
{
    TestSupport::MenuApplication application;
    // Builds a fresh menu on each call, because the enabled states are fixed when the menu is
    // built. Separators are left out to keep the expected lists short.
    auto items = [&] {
        Window::PopupMenu menu;
        bar->buildMenu(menu);
        std::vector<std::pair<std::wstring, bool>> result;
        for (const auto& item : menu.getItems())
            if (!item.separator)
                result.emplace_back(item.text, item.enabled);
        return result;
    };
    using Items = std::vector<std::pair<std::wstring, bool>>;
    EXPECT_EQ(items(), (Items{{L"再生", true},
                              {L"一時停止", false},
                              {L"停止", false},
                              {L"再生バッファの最大まで取得して再生", true},
                              {L"指定時間に移動", true},
                              {L"フレーム範囲選択を解除", false}}));
    // The flag and the range are set together, so one more build shows both effects: the play
    // items swap their states and clearing the range becomes possible.
    scene().playing = 1;
    scene().frameRangeStart = 10;
    scene().frameRangeEnd = 20;
    EXPECT_EQ(items(), (Items{{L"再生", false},
                              {L"一時停止", true},
                              {L"停止", true},
                              {L"再生バッファの最大まで取得して再生", false},
                              {L"指定時間に移動", true},
                              {L"フレーム範囲選択を解除", true}}));
    scene().playing = 0;
    bar->clearRange();
    EXPECT_EQ(scene().frameRangeStart, -1);
    // The cleared range is announced like any other, with -1 for both ends.
    EXPECT_EQ(ranges.back(), (std::pair<std::int32_t, std::int32_t>{-1, -1}));
}

TEST_F(PlayerBarFixture, VolumeDragStoresThePlayersVolumeAndSetsTheVoice)
{
    voice->created = true; // a voice exists: the change reaches it at once
    player->volume = 50;
    auto& button = bar->volumeButton;
    struct Case {
        std::int32_t dy, want;
    };
    // Two pixels make one percent, upward is louder and the half is dropped: -9 gives 50 + 4 = 54,
    // and 3 gives 50 - 1 = 49. The long drags would give 200 and -100 and are held at 100 and 0.
    for (const Case c : {Case{-9, 54}, Case{-300, 100}, Case{300, 0}, Case{3, 49}}) {
        // The drag starts from the volume at the press, so each case goes back to 50 first.
        player->volume = 50;
        voice->volumes.clear();
        button.procMouseDown(0, 0);
        button.procMouseDrag(0, c.dy);
        EXPECT_EQ(player->volume, c.want) << c.dy;
        // One drag step sets the voice once, and with the volume already held within 0 to 100.
        EXPECT_EQ(voice->volumes, std::vector<std::int32_t>{c.want}) << c.dy;
        EXPECT_EQ(Window::ToolTips::current().text, std::to_wstring(c.want) + L"%");
        button.procMouseRelease();
    }
    // Without a voice nothing is set on it.
    voice->created = false;
    voice->volumes.clear();
    // The limit lies in setVolume() itself: 130 becomes 100 and is stored even when there is no
    // voice to pass it to.
    player->setVolume(130);
    EXPECT_EQ(player->volume, 100);
    EXPECT_TRUE(voice->volumes.empty());
}

TEST_F(PlayerBarFixture, VolumeMenuListsTheTensWithTheCurrentChecked)
{
    TestSupport::MenuApplication application;
    player->volume = 70;
    Window::PopupMenu menu;
    bar->volumeButton.buildMenu(menu);
    const auto items = menu.getItems();
    // 0% to 100% in tens makes eleven items, and item i stands for i * 10, so a volume of 70
    // checks item 7.
    ASSERT_EQ(items.size(), 11u);
    for (std::size_t i = 0; i < items.size(); ++i) {
        EXPECT_EQ(items[i].text, std::to_wstring(i * 10) + L"%");
        EXPECT_EQ(items[i].checked, i == 7) << i;
    }
}

TEST(ZoomButton, StepsFromTheBaseWithinTheLimits)
{
    // The second argument counts steps, with positive values zooming out by a factor of 1.01 each:
    // 100 / 1.01 = 99.01, rounded to 99.
    EXPECT_EQ(ZoomButtonControl::zoomFrom(100, 1), 99);
    EXPECT_EQ(ZoomButtonControl::zoomFrom(100, -1), 101);
    // 10 * 1.01 = 10.1 would round back to 10, so a step must move the zoom by at least 1. Without
    // that rule a drag upward could not leave the smallest zoom.
    EXPECT_EQ(ZoomButtonControl::zoomFrom(10, -1), 11) << "rounding alone would stay at 10";
    // In the other direction 10 is the lower limit, which wins over the rule of moving by at least
    // 1.
    EXPECT_EQ(ZoomButtonControl::zoomFrom(10, 1), 10);
    EXPECT_EQ(ZoomButtonControl::zoomFrom(100, 0), 100);
    EXPECT_EQ(ZoomButtonControl::zoomFrom(100, -10), 110); // 1.01^10 × 100 = 110.46
    // 4000 is the upper limit. The result must be held while it is still a floating-point value,
    // because the larger cases below do not fit into an integer.
    EXPECT_EQ(ZoomButtonControl::zoomFrom(3000, -1000), 4000);
    EXPECT_EQ(ZoomButtonControl::zoomFrom(50, 1000), 10);
    // Drags long enough to pass any 32-bit zoom stay at the limits.
    EXPECT_EQ(ZoomButtonControl::zoomFrom(4000, -1500), 4000); // 1.01^1500 × 4000 ≈ 1.2e10
    EXPECT_EQ(ZoomButtonControl::zoomFrom(10, -1500), 4000);
    EXPECT_EQ(ZoomButtonControl::zoomFrom(100, -1000000), 4000); // 1.01^1000000 is infinite
    EXPECT_EQ(ZoomButtonControl::zoomFrom(4000, 1000000), 10);
    // Zero is not a percentage but the mode in which the picture is fitted to the window.
    EXPECT_EQ(ZoomButtonControl::zoomText(0), L"WindowSize");
    EXPECT_EQ(ZoomButtonControl::zoomText(100), L"100%");
}

TEST_F(PlayerBarFixture, ZoomDragFromWindowSizeStartsFromTheFitZoom)
{
    // The preview gets the address of this variable, so the test reads and sets the zoom here. It
    // starts in the fit mode.
    std::int32_t zoom = 0;
    Component::PreviewControl preview(area, 0, 0, 400, 300, &zoom, 16);
    bar->setPreview(&preview);
    auto& button = bar->zoomButton;
    button.procMouseDown(0, 0);
    EXPECT_EQ(Window::ToolTips::current().text, L"WindowSize");
    button.procMouseDrag(0, 2);
    // A drag cannot scale from 0, so it starts from the zoom at which the picture currently fits.
    // Two pixels downward are one step out, which makes the zoom a real percentage from then on.
    EXPECT_EQ(zoom, preview.getFitZoom() - 1);
    EXPECT_EQ(Window::ToolTips::current().text, std::to_wstring(zoom) + L"%");
    button.procMouseRelease();
    EXPECT_FALSE(Window::ToolTips::current().visible);
    zoom = 100;
    button.procMouseDown(0, 0);
    EXPECT_EQ(Window::ToolTips::current().text, L"100%");
    button.procMouseDrag(0, -20);
    // Twenty pixels upward are ten steps in: 100 * 1.01^10 = 110.46, rounded to 110.
    EXPECT_EQ(zoom, 110);
    button.procMouseRelease();
    // A long upward drag from the largest zoom stays there.
    zoom = 4000;
    button.procMouseDown(0, 0);
    // 3000 pixels are 1500 steps, the same case that the step test above computes directly.
    button.procMouseDrag(0, -3000);
    EXPECT_EQ(zoom, 4000);
    EXPECT_EQ(Window::ToolTips::current().text, L"4000%");
    button.procMouseRelease();
    // The preview is local to the test and the bar is not, so the bar must let go of it before it
    // is destroyed.
    bar->setPreview(nullptr);
}

// Through the window's mouse dispatch: a right drag on the zoom button pans
// the zoomed picture against the motion, counted from where the press was,
// and asks for no menu; the zoom stays and a left drag zooms again.
class ZoomPanTest : public ControlTest::WindowFixture {
protected:
    // A pane of its own next to the fixture's window: the preview fills it down to the bar, and
    // the bar takes the bottom 30 pixels.
    Window::WindowMouse::Rect pane{0, 0, 480, 400};
    Window::ControlArea paneArea{&pane, &pane};
};

TEST_F(ZoomPanTest, RightDragOnTheZoomButtonScrollsThePicture)
{
    std::int32_t zoom = 400;
    Component::PreviewControl preview(paneArea, 0, 0, 0, -kBarHeight, &zoom, 16);
    PlayerNavigateControl bar(paneArea, 0, -kBarHeight, 0, kBarHeight);
    bar.setPreview(&preview);
    paneArea.updateLayout();
    // Gives the picture a range of 2000 by 1500 to scroll over, then moves away from the edges so
    // that a drag has room on both sides.
    preview.setScrollBars(true, 2000, 1500);
    preview.scrollTo(500, 400);
    // References, so that the checks in the loop read the bars' current positions.
    const Control::ScrollBarControl& h = preview.horizontalScrollBar;
    const Control::ScrollBarControl& v = preview.verticalScrollBar;
    ASSERT_EQ(h.start, 500);
    ASSERT_EQ(v.start, 400);
    const Window::WindowMouse::Rect& r = bar.zoomButton.unclippedRect;
    // A button without a size would take no press, and the steps below would then fail for an
    // unrelated reason.
    ASSERT_GT(r.width, 0);
    const std::int32_t x = r.x + r.width / 2;
    const std::int32_t y = r.y + r.height / 2;

    rightPress(x, y);
    now += 1000;
    struct Step {
        std::int32_t dx, dy, wantX, wantY;
    };
    // The picture moves against the drag: 30 to the right gives 500 - 30 = 470, and 20 up gives
    // 400 + 20 = 420. In the last step the end is the full range less the part that is visible.
    const Step steps[] = {
        {30, -20, 470, 420},
        {-100, 50, 600, 350}, // from the press point, not from the last step
        {1000, 1000, 0, 0},   // held at the start
        {-5000, -5000, 2000 - (h.end - h.start), 1500 - (v.end - v.start)}, // and at the end
    };
    for (const Step& step : steps) {
        // Each position is given relative to the press, not to the step before.
        rightDragTo(x + step.dx, y + step.dy);
        EXPECT_EQ(h.start, step.wantX) << step.dx << "," << step.dy;
        EXPECT_EQ(v.start, step.wantY) << step.dx << "," << step.dy;
    }
    EXPECT_TRUE(send(Msg::kRButtonUp, 0, point(x - 5000, y - 5000))) << "a right drag asks for no menu";
    EXPECT_EQ(zoom, 400);

    now += 1000;
    press(x, y);
    now += 1000;
    dragTo(x, y + 2);
    // The left drag zooms again after the pan: two pixels are one step, and 400 / 1.01 = 396.04 is
    // rounded to 396.
    EXPECT_EQ(zoom, 396);
    release(x, y + 2);
    bar.setPreview(nullptr);
}

// With the timeline pane: the range buttons repaint its time ruler, the
// section buttons move along the focus object's sections.
class PlayerBarWithTimeline : public TimelineTest::TimelineFixture {
protected:
    PlayerBarWithTimeline()
    {
        // The bar stands in an area of its own and not in the timeline's pane. What the two share
        // is the scene and the edit service of the base class. No player or preview is set.
        bar = std::make_unique<PlayerNavigateControl>(barArea, 0, 0, 0, kBarHeight);
        barArea.updateLayout();
        bar->update();
    }
    // The bar is destroyed while the edit service and the hub of the base class still exist.
    ~PlayerBarWithTimeline() override { bar.reset(); }

    Window::WindowMouse::Rect barPane{0, 0, kBarWidth, kBarHeight};
    Window::ControlArea barArea{&barPane, &barPane};
    std::unique_ptr<PlayerNavigateControl> bar;
};

TEST_F(PlayerBarWithTimeline, RangeButtonRepaintsTheRulerOnce)
{
    // What the timeline itself repaints on hub list 2 alone.
    recorder.calls.clear();
    edit.notifyFrameRange();
    // Taken as the baseline, so the test does not depend on how often the timeline itself repaints
    // its ruler for this event.
    const int byTheHub = repaints()["ruler"];

    scene().cursorFrame = 50;
    recorder.calls.clear();
    bar->setRangeStart();
    EXPECT_EQ(scene().frameRangeStart, 50);
    EXPECT_EQ(scene().frameRangeEnd, scene().getLastEndFrame());
    // The bar adds exactly one repaint of its own to those caused by the announcement.
    EXPECT_EQ(repaints()["ruler"], byTheHub + 1);

    recorder.calls.clear();
    bar->setRangeStart(); // unchanged: nothing
    // Cursor and range are as before, so neither the announcement nor the bar's own repaint takes
    // place.
    EXPECT_EQ(repaints()["ruler"], 0);
}

TEST_F(PlayerBarWithTimeline, SectionButtonsStepThroughTheFocusObjectsSections)
{
    // The section buttons work on the focus object, so it is set before the first click.
    scene().setFocusObject(sectioned);
    edit.setFrame(10);
    bar->nextSectionButton.clickCallback(bar->nextSectionButton);
    // From frame 10 the next section border is 30 and the one after it 60. Going back from 60
    // leads to 30 and not to the frame where the test began.
    EXPECT_EQ(scene().cursorFrame, 30);
    bar->nextSectionButton.clickCallback(bar->nextSectionButton);
    EXPECT_EQ(scene().cursorFrame, 60);
    bar->prevSectionButton.clickCallback(bar->prevSectionButton);
    EXPECT_EQ(scene().cursorFrame, 30);
    // At 30 there is a border on either side, so both buttons stay usable.
    EXPECT_TRUE(bar->prevSectionButton.enabled);
    EXPECT_TRUE(bar->nextSectionButton.enabled);
}

} // namespace PlayerNavigateControlTest
