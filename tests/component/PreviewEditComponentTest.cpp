// The preview pane and its picture view, headless: fake render workers that
// record requests and call back on threads of their own, the pane drawing
// into a recorder (placement, calls) or into an image (pixels).

#include "component/PreviewEditComponent.h"

#include "anchor/AnchorItem.h"
#include "dialog/GridCameraDialog.h"
#include "dialog/GridDialog.h"
#include "dialog/LevelMeterDialog.h"
#include "edit/EditCommand.h"
#include "edit/EditService.h"
#include "edit/EffectManager.h"
#include "edit/Scene.h"
#include "edit/UpdateSection.h"
#include "event/EventService.h"
#include "media/AudioBuffer.h"
#include "media/ImageBuffer.h"
#include "media/RenderBuffer.h"
#include "platform/Clipboard.h"
#include "platform/Draw2D.h"
#include "platform/SystemMemory.h"
#include "plugin/io/OutputService.h"
#include "render/RenderService.h"
#include "setting/SettingService.h"
#include "system/Clipboard.h"
#include "system/Exception.h"
#include "system/Log.h"
#include "undo/UndoService.h"
#include "window/PopupMenu.h"
#include "window/StyleBrushList.h"

#include "control/ControlTestSupport.h"
#include "edit/ModelTestEffects.h"
#include "effect/RecordingEffectHost.h"
#include "event/MainLoopSupport.h"
#include "support/LogCapture.h"
#include "support/MenuChooser.h"
#include "support/TempFolder.h"
#include "window/DropTarget.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>
#include <regex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace PreviewEditComponentTest {

using namespace std::chrono_literals;
using Component::PreviewEditComponent;
using Render::RenderTaskType;

// The kinds are named here by the way the tests use them: hub changes and requestFrame must ask
// for kPreview, onFrameReady takes kPlayback for the player's own frames, and copyImage must ask
// for kCapture.
constexpr auto kPreview = static_cast<RenderTaskType>(1);
constexpr auto kPlayback = static_cast<RenderTaskType>(2);
constexpr auto kCapture = static_cast<RenderTaskType>(3);

// These three repeat PlayerControlHeight, LevelMeterWidth and ScrollBarSize from the style text in
// previewStyle. Change both places together, or the expected rectangles no longer match what the
// pane lays out.
constexpr std::int32_t kPlayerHeight = 40;
constexpr std::int32_t kMeterWidth = 30;
constexpr std::int32_t kScrollBar = 16;

// Builds the style text the pane reads its sizes and colours from. With withSizes false, the
// player bar height and the meter width are left out, which PreviewStyle uses to provoke the
// pane's error.
inline std::string previewStyle(bool withSizes = true)
{
    std::string style = "[Font]\nControl=14,DejaVu Sans\n[Layout]\nScrollBarSize=16\n";
    // Added while [Layout] is still the open section, so the two sizes belong to it. Moved below
    // the next append, they would land in [Color].
    if (withSizes)
        style += "PlayerControlHeight=40\nLevelMeterWidth=30\n";
    // OutsideDisplay is read back as 0x20, 0x40, 0x60 by the pixel test for the area around the
    // picture, so a new colour here needs new numbers there.
    style +=
        "[Color]\nBackground=000000\nOutsideDisplay=204060\nBorder=202020\nText=f0f0f0\n"
        "ButtonBody=300000\nButtonBodyHover=003000\nButtonBodyPress=000030\nButtonBodyDisable=303000\n";
    return style;
}

// Supplies the style at construction, so a fixture can create it with no arguments. It has to
// exist before a pane does, because the pane reads its layout sizes while it is constructed.
struct Services : ControlTest::Services {
    Services() : ControlTest::Services(previewStyle()) {}
};

// Records each request; a test runs the callbacks where it likes.
class FakeWorkers : public PreviewEditComponent::Workers {
public:
    struct FrameRequest {
        RenderTaskType kind;
        std::int32_t frame;
        PreviewEditComponent::FrameCallback callback;
    };
    struct AudioRequest {
        RenderTaskType kind;
        std::int32_t frame;
        PreviewEditComponent::AudioCallback callback;
    };
    // Only stores the request and never runs the callback, so nothing renders until a test takes
    // the callback out. The mutex guards the lists against renderFrame, which reads them under the
    // same lock.
    void requestFrame(RenderTaskType kind, std::int32_t frame, PreviewEditComponent::FrameCallback callback) override
    {
        std::lock_guard lock(mutex);
        frames.push_back({kind, frame, std::move(callback)});
    }
    void requestAudio(RenderTaskType kind, std::int32_t frame, PreviewEditComponent::AudioCallback callback) override
    {
        std::lock_guard lock(mutex);
        audio.push_back({kind, frame, std::move(callback)});
    }
    std::mutex mutex;
    std::vector<FrameRequest> frames;
    std::vector<AudioRequest> audio;
};

// Fills the frame copy with a solid premultiplied colour of the buffer's
// size, in place of the GPU read-back.
inline void fillCopy(Media::LockedImageBuffer& copy, std::uint32_t width, std::uint32_t height,
                     const std::vector<std::uint8_t>& rgba)
{
    // Held for the whole fill, since the copy is shared between the render threads that write it
    // and the main thread that makes a picture from it.
    std::lock_guard lock(copy.mutex);
    // A size of 0 × 0 leaves an image without pixels, and the loops below then write nothing. One
    // test uses that as the empty frame.
    copy.image.allocate(width, height);
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x) {
            // The colour list wraps around, so 4 bytes fill the whole picture with one colour and
            // 16 bytes give each pixel of a 2 × 2 picture its own. With 8 bytes and width 2, pixel
            // (0, 1) has index 2 and offset 8 % 8 = 0, so each row repeats the first. The list
            // must not be empty, and its size must be a multiple of 4.
            const std::size_t i = (static_cast<std::size_t>(y) * width + x) * 4 % rgba.size();
            // Rows are stepped by the image's pitch and not by width * 4, because an allocated row
            // may be longer than its pixels.
            std::memcpy(copy.image.pixels.getData() + static_cast<std::size_t>(y) * copy.image.pitch + x * 4,
                        rgba.data() + i, 4);
        }
}

// Holds a complete editing environment around one pane: event hub, undo, edit service with a 1920
// × 1080 scene, fake workers and a recording draw target. Tests either deliver a picture directly
// or request one, run its callback with renderFrame and then let the main loop handle what was
// posted. The style services are made once per suite, and the rest is new for each test.
class PreviewFixture : public ::testing::Test {
protected:
    static void SetUpTestSuite() { services_ = new Services; }
    static void TearDownTestSuite()
    {
        // Cleared as well as deleted, because the pointer is one static shared by the derived
        // fixtures, whose suites each create and delete their own services.
        delete services_;
        services_ = nullptr;
    }

    PreviewFixture()
    {
        Edit::Scene& s = *edit.getCurrentScene();
        s.setFrameSize(1920, 1080);
        {
            // The section is confined to its braces, so the edit is closed before the pane is
            // made. It puts one video input on layer 0 over frames 0 to 99, which the menu and
            // drop tests rely on.
            Edit::UpdateSection scope(edit);
            scope.updateLayer = true;
            scope.scene->createObjectByEffect(ModelTest::kVideoInput, 0, 0, 99);
        }
        root.target = &recorder;
        brushes.renderTarget = &root;
        Component::PreviewEditComponent::FrameAccess access;
        // Takes the place of the GPU read-back and runs on whichever thread calls the frame
        // callback, hence the atomics. The call is counted before the failure check, so copies
        // includes failed attempts too.
        access.copyFrame = [this](Media::LockedImageBuffer& copy, const Media::RenderBuffer& frame) {
            copies.fetch_add(1);
            if (failCopies.load())
                throw System::makeErrorCodeException("System::AlignedBuffer::allocMemory", 14);
            fillCopy(copy, frame.width, frame.height, solid);
        };
        // Returns an image of the frame's size that carries the requested format, which is how the
        // copy test can tell an opaque request from one with alpha. The pixels are left unset.
        access.readImage = [](Media::RenderBuffer& frame, std::uint32_t format) {
            auto image = std::make_shared<Media::ImageBuffer>(28);
            image->allocate(frame.width, frame.height);
            image->format = format;
            return image;
        };
        // The pane gets the shared workers while the fixture keeps its own reference, so a test
        // can read the recorded requests at any time.
        pane = std::make_unique<PreviewEditComponent>(workers, access);
        // Binding comes before layout, so the pane and its controls already have a draw target,
        // root and brushes when procMove runs.
        bind(recorder);
        layout(800 + kMeterWidth + kScrollBar, 600 + kPlayerHeight + kScrollBar);
    }
    // The pane holds raw pointers to root and brushes, so it is destroyed here while those members
    // still exist.
    ~PreviewFixture() override { pane.reset(); }

    // Points the pane and its nested controls at one draw target. It can be called again to switch
    // targets, as PreviewPixels does to go from the recorder to an image.
    void bind(Platform::DrawTarget& drawTarget)
    {
        root.target = &drawTarget;
        pane->target = &drawTarget;
        pane->root = &root;
        pane->styleBrushList = &brushes;
        bindArea(pane->controlArea, drawTarget);
    }
    // Walks the controls and sets the target on those that draw. The list holds base pointers, so
    // the casts pick the drawing controls out and others are passed over. A scroll bar keeps its
    // parts in an area of its own, so the walk goes down into it, or its parts would stay without
    // a target.
    void bindArea(Window::ControlArea& area, Platform::DrawTarget& drawTarget)
    {
        for (Window::WindowControl* control : area.controls) {
            if (auto* drawing = dynamic_cast<Window::WindowControlRenderTarget*>(control)) {
                drawing->target = &drawTarget;
                drawing->root = &root;
                drawing->styleBrushList = &brushes;
            }
            if (auto* bar = dynamic_cast<Control::ScrollBarControl*>(control))
                bindArea(bar->ownArea, drawTarget);
        }
    }
    // Places the pane at the origin, so pane and window coordinates agree. Setting rect alone
    // moves no child control; procMove lays them out from it.
    void layout(std::int32_t width, std::int32_t height)
    {
        pane->rect = {0, 0, width, height};
        pane->procMove();
    }
    Edit::Scene& scene() { return *edit.getCurrentScene(); }

    // A picture of the size straight into the pane, as a delivered frame.
    void deliver(std::uint32_t width, std::uint32_t height, std::vector<std::uint8_t> rgba = {10, 20, 30, 255})
    {
        // Goes round the workers and the frame callback: the copy is filled here and the ready
        // handler is called on the main thread. No anchors are handed over, and the copies counter
        // does not move.
        fillCopy(pane->frameCopy, width, height, rgba);
        pane->onFrameReady(kPreview, 0);
    }

    // Runs the newest frame request's callback on a thread of its own with a
    // buffer of the size and the given anchors.
    void renderFrame(std::size_t index, std::uint32_t width, std::uint32_t height, Anchor::AnchorList& anchors)
    {
        // The index chooses the request, so tests can answer an older one first or pass
        // frames.size() - 1 for the latest. A bad index throws from at(). The anchor list is
        // passed by reference, because the callback may empty it and tests check for that.
        PreviewEditComponent::FrameCallback callback;
        std::int32_t frame = 0;
        {
            // The callback is copied out and the lock released before it runs. Were it still held,
            // a callback that made a new request would block on the same mutex.
            std::lock_guard lock(workers->mutex);
            callback = workers->frames.at(index).callback;
            frame = workers->frames.at(index).frame;
        }
        std::thread worker([&] {
            // Only the size is filled in, because the fixture's copyFrame and readImage read
            // nothing else from the buffer. It lives on this thread's stack, so it is gone once
            // the callback has returned.
            Media::RenderBuffer buffer(28);
            buffer.width = width;
            buffer.height = height;
            callback(frame, buffer, anchors);
        });
        // On return the callback has finished, but whatever it posted to the main thread has not
        // run yet. Tests follow up with processEventsUntil before they look at the pane.
        worker.join();
    }

    static Services& services() { return *services_; }

    ModelTest::QuietLog quiet;
    ModelTest::TestRegistry registry;
    EffectTest::RecordingEffectHost host;
    // Members are constructed in the order written and destroyed in reverse. Hub, undo and edit
    // come in the same order in the style test at the end, and the pane comes last, after
    // everything it uses.
    Event::EventService hub;
    Undo::UndoService undo;
    Edit::EditService edit;
    ControlTest::Recorder recorder;
    Media::RenderTargetWindow root;
    Window::StyleBrushList brushes;
    std::shared_ptr<FakeWorkers> workers = std::make_shared<FakeWorkers>();
    std::vector<std::uint8_t> solid{10, 20, 30, 255};
    // Atomic because the copy function runs on worker threads while the test reads the count from
    // the main thread.
    std::atomic<int> copies{0};
    // The copy fails as a block the system has no memory for does.
    std::atomic<bool> failCopies{false};
    std::unique_ptr<PreviewEditComponent> pane;

private:
    // One pointer for the base and its derived fixtures. It is set only between SetUpTestSuite and
    // TearDownTestSuite, so services() must not be called outside a running suite.
    static inline Services* services_ = nullptr;
};

// ---------------------------------------------------------------- requests

TEST_F(PreviewFixture, HubListsRequestOneFrameAndOneAudioBlockEach)
{
    // Fires each hub list in turn and expects one frame request and one audio request, both of the
    // preview kind and for the same frame. The lists are cleared before each event, so the counts
    // belong to that event alone.
    struct Case {
        const char* name;
        std::function<void(Event::EventService&)> fire;
    };
    const std::vector<Case> cases = {
        {"cursor", [](Event::EventService& h) { h.fire<Event::EventService::CursorFrame>(7); }},
        {"focus", [](Event::EventService& h) { h.fire<Event::EventService::FocusObject>(nullptr); }},
        {"section", [](Event::EventService& h) { h.fire<Event::EventService::SelectSection>(1); }},
        {"scene", [](Event::EventService& h) { h.fire<Event::EventService::CurrentScene>(0); }},
        {"objects", [](Event::EventService& h) { h.fire<Event::EventService::ObjectsChanged>(nullptr); }},
    };
    // Differs from the 7 that the cursor event carries, so the test can tell where the frame
    // number came from.
    scene().cursorFrame = 12;
    for (const Case& c : cases) {
        workers->frames.clear();
        workers->audio.clear();
        c.fire(hub);
        ASSERT_EQ(workers->frames.size(), 1u) << c.name;
        ASSERT_EQ(workers->audio.size(), 1u) << c.name;
        EXPECT_EQ(workers->frames[0].kind, kPreview) << c.name;
        EXPECT_EQ(workers->audio[0].kind, kPreview) << c.name;
        // The cursor event brings its own frame, 7, which wins over the scene's 12. The other
        // events carry no frame, so the pane falls back to the scene's cursor.
        EXPECT_EQ(workers->frames[0].frame, std::string(c.name) == "cursor" ? 7 : 12) << c.name;
        EXPECT_EQ(workers->audio[0].frame, workers->frames[0].frame) << c.name;
    }
}

// Checks the two conditions that hold requests back, one at a time, and then that requests work
// again once both are gone. Without that last step, a pane that never asked for anything would
// pass.
TEST_F(PreviewFixture, NothingIsRequestedWhilePlayingOrHidden)
{
    scene().playing = 1;
    pane->requestFrame(3);
    EXPECT_TRUE(workers->frames.empty());
    scene().playing = 0;
    pane->layout.hide = 1;
    pane->requestFrame(3);
    EXPECT_TRUE(workers->frames.empty());
    // Hidden, a delivered frame is ignored too.
    fillCopy(pane->frameCopy, 4, 4, solid);
    // The copy does hold 4 × 4 pixels at this point, so a null picture shows that the handler
    // stopped because the pane is hidden and not for want of a frame.
    pane->onFrameReady(kPreview, 3);
    EXPECT_EQ(pane->preview.picture, nullptr);
    pane->layout.hide = 0;
    pane->requestFrame(3);
    EXPECT_EQ(workers->frames.size(), 1u);
}

// With level-meter-only playback the meter belongs to the player, so a preview request asks for
// the picture but no sound, and preview levels that still arrive are dropped.
TEST_F(PreviewFixture, LevelMeterOnlyPlaybackAsksNoAudioAndIgnoresPreviewLevels)
{
    Render::MoviePlayer::Services playerServices;
    Render::MoviePlayer player(playerServices);
    pane->player = &player;
    player.levelMeterOnlyPlayback = 1;
    pane->requestFrame(2);
    EXPECT_EQ(workers->frames.size(), 1u);
    EXPECT_TRUE(workers->audio.empty());
    // 0 dB is far from the meter's resting value of -60, so a record that slipped through would be
    // seen at once.
    pane->pendingLevels.left.peak = 0.0f;
    pane->onLevelReady(kPreview, 2);
    EXPECT_FLOAT_EQ(pane->levelMeter.record.left.peak, -60.0f);
    // With the flag cleared, the same pending record is accepted, which shows that the flag alone
    // had kept it out.
    player.levelMeterOnlyPlayback = 0;
    pane->onLevelReady(kPreview, 2);
    EXPECT_FLOAT_EQ(pane->levelMeter.record.left.peak, 0.0f);
    // The player is a local and dies at the end of the test, before the fixture destroys the pane.
    // Taking the pointer back keeps the pane from holding a dead player.
    pane->player = nullptr;
}

TEST_F(PreviewFixture, WheelUpGoesBackOneFrameAndDownForward)
{
    scene().cursorFrame = 10;
    pane->procMouseWheel(0, 0, 120);
    EXPECT_EQ(scene().cursorFrame, 9);
    pane->procMouseWheel(0, 0, -120);
    // A delta of 0 counts as forward, since only a positive one goes back. The cursor runs 10, 9,
    // 10, 11 over the three calls.
    pane->procMouseWheel(0, 0, 0);
    EXPECT_EQ(scene().cursorFrame, 11);
    // The cursor change requested the new frame through hub list 0.
    ASSERT_FALSE(workers->frames.empty());
    EXPECT_EQ(workers->frames.back().frame, 11);
}

// ---------------------------------------------------------------- grid

std::vector<float> xsOf(const Anchor::AnchorList& list)
{
    // Collects the x of the vertical lines: items with two points whose x is equal. Horizontal
    // lines have different x values at their ends and are skipped, so comparing the result's size
    // with the list's shows whether any are present.
    std::vector<float> xs;
    for (const Anchor::AnchorItem& item : list.items)
        if (item.points.size() == 2 && item.points[0][0] == item.points[1][0])
            xs.push_back(item.points[0][0]);
    return xs;
}

// At spacing 100 the half width is 960 pixels, so lines fit at 0 and at ±100 to ±900: 1 + 2 × 9 =
// 19. Positions are normalised with the centre at 0 and the edges at ±1, so the first line to the
// right is at 100 / 960.
TEST(PreviewGrid, VerticalLinesFromTheCentreOutwardsEachAFlaggedGridLine)
{
    PreviewEditComponent::GridSettings grid;
    grid.enabled = true;
    grid.width = 100;
    Anchor::AnchorList list;
    PreviewEditComponent::addGridAnchors(list, 1920, 1080, grid);
    ASSERT_EQ(list.items.size(), 19u);
    const std::vector<float> xs = xsOf(list);
    ASSERT_EQ(xs.size(), 19u);
    EXPECT_EQ(std::count(xs.begin(), xs.end(), 0.0f), 1);
    for (int k = 1; k <= 9; ++k) {
        // std::count compares floats exactly, so the expected value has to be computed in the same
        // steps as the pane's: multiply first, then divide by the half width.
        const float x = static_cast<float>(k) * 100.0f / 960.0f;
        EXPECT_EQ(std::count(xs.begin(), xs.end(), x), 1) << k;
        EXPECT_EQ(std::count(xs.begin(), xs.end(), -x), 1) << k;
    }
    for (const Anchor::AnchorItem& item : list.items) {
        EXPECT_EQ(item.type, Anchor::AnchorType::GridLine);
        EXPECT_EQ(item.flags, 0x4000000u);
        EXPECT_EQ(item.id, 0);
        EXPECT_EQ(item.object, nullptr);
        EXPECT_EQ(item.effect, nullptr);
        // Each line runs from the bottom edge to the top one, whatever its x.
        EXPECT_EQ(item.points[0][1], -1.0f);
        EXPECT_EQ(item.points[1][1], 1.0f);
    }
}

// Spacing 8 gives 960 / 8 = 120 lines on each side and one in the middle, 241 in all. The 120th
// lies exactly on the edge, so the limit is inclusive. Spacings of 7, 0 and -8 are under the
// minimum and give no line at all.
TEST(PreviewGrid, SpacingBelowEightDrawsNothingAndEightDrawsEveryEightPixels)
{
    struct Case {
        std::int32_t width;
        std::size_t lines;
    };
    for (const Case c : {Case{7, 0}, Case{8, 241}, Case{0, 0}, Case{-8, 0}}) {
        PreviewEditComponent::GridSettings grid;
        grid.enabled = true;
        grid.width = c.width;
        Anchor::AnchorList list;
        PreviewEditComponent::addGridAnchors(list, 1920, 1080, grid);
        EXPECT_EQ(list.items.size(), c.lines) << c.width;
    }
}

TEST(PreviewGrid, GuidesCountFromTheirEdgeAndThoseBeyondThePictureAreLeftOut)
{
    PreviewEditComponent::GridSettings grid;
    grid.enabled = true;
    // A value from 0 up counts from the left edge and a negative one from the right. 0 gives -1,
    // -1 gives one pixel inside the right edge, 1 - 1 / 960, and 2000 is beyond the 1920 wide
    // picture and is dropped. With the single y guide, three items remain.
    grid.x = {0, -1, 2000};
    grid.y = {0};
    Anchor::AnchorList list;
    PreviewEditComponent::addGridAnchors(list, 1920, 1080, grid);
    ASSERT_EQ(list.items.size(), 3u);
    EXPECT_EQ(list.items[0].points[0][0], -1.0f);
    EXPECT_FLOAT_EQ(list.items[1].points[0][0], 1.0f - 1.0f / 960.0f);
    // y = 0 lies on the top edge (y upwards).
    EXPECT_EQ(list.items[2].points[0][1], 1.0f);
    EXPECT_EQ(list.items[2].points[1][1], 1.0f);
    EXPECT_EQ(list.items[2].points[0][0], -1.0f);
    EXPECT_EQ(list.items[2].points[1][0], 1.0f);
}

// The grid goes with the request: a change of the scene after the request
// (a dialog while the worker renders) does not reach that frame's anchors.
TEST_F(PreviewFixture, GridIsTakenWithTheRequestNotInTheCallback)
{
    pane->displayAidsWithoutRenderer[0] = 1; // "GridXY"
    scene().gridWidth = 100;
    // Height 0 and empty guide lists leave the vertical lines as the only grid, so the count at
    // the end depends on the width alone.
    scene().gridHeight = 0;
    scene().gridX.clear();
    scene().gridY.clear();
    pane->requestFrame(0);
    // Changed after the request but before its callback. If the callback read the scene, spacing 8
    // would give 241 lines; the 19 expected below belong to the spacing of 100 at the time of the
    // request.
    scene().gridWidth = 8;
    Anchor::AnchorList anchors;
    renderFrame(0, 1920, 1080, anchors);
    // The callback only posts its frame; the picture and its anchors appear once the main loop has
    // handled that.
    ASSERT_TRUE(MainLoopTest::processEventsUntil([&] { return pane->preview.picture != nullptr; }, 30s));
    EXPECT_EQ(pane->preview.video.anchors.items.size(), 19u);
    pane->displayAidsWithoutRenderer[0] = 0;
}

// ---------------------------------------------------------------- levels

TEST(PreviewLevels, RecordIsThirtySixBytesSharedWithThePlayer)
{
    // Checked at compile time: both names must be one type, so a record can pass from the player
    // to the meter without conversion. The size fits a 4-byte frame number and eight floats, 4 + 8
    // × 4 = 36.
    static_assert(std::is_same_v<Component::LevelMeterControl::LevelRecord, Render::MoviePlayer::LevelRecord>);
    EXPECT_EQ(sizeof(Component::LevelMeterControl::LevelRecord), 36u);
}

// Feeds mono blocks of 64 equal samples and checks both sides of the pending record. The held peak
// follows the peak, and the fourth value follows the RMS.
TEST_F(PreviewFixture, BlockLevelsFillAllEightValuesInDecibels)
{
    struct Case {
        const char* name;
        std::vector<float> samples;
        float peak;
        float rms;
    };
    // A steady 0.5 has the same peak and RMS, 20 * log10(0.5), about -6.02 dB. Silence has no
    // finite logarithm and is expected at the floor of -60. The all-negative block keeps its RMS
    // but has its peak at the floor, because the peak is taken from the signed samples and not
    // from their magnitude.
    const float half = 20.0f * std::log10(0.5f);
    const std::vector<Case> cases = {
        {"half", std::vector<float>(64, 0.5f), half, half},
        {"silence", std::vector<float>(64, 0.0f), -60.0f, -60.0f},
        {"negative", std::vector<float>(64, -0.5f), -60.0f, half},
    };
    for (const Case& c : cases) {
        Media::AudioBuffer audio;
        // One channel only, yet the left and the right side are both expected to be filled from
        // it.
        audio.allocate(static_cast<std::uint32_t>(c.samples.size()), 1);
        std::memcpy(audio.getChannelData(0), c.samples.data(), c.samples.size() * sizeof(float));
        // The block is rendered for frame 5, but the record's frame number must stay 77: the audio
        // callback writes the levels and leaves that field alone.
        pane->pendingLevels.frame = 77;
        pane->onAudioRendered(5, audio);
        const auto& r = pane->pendingLevels;
        EXPECT_EQ(r.frame, 77) << c.name;
        for (const auto* side : {&r.left, &r.right}) {
            EXPECT_NEAR(side->peak, c.peak, 1e-4) << c.name;
            EXPECT_NEAR(side->heldPeak, c.peak, 1e-4) << c.name;
            EXPECT_NEAR(side->rms, c.rms, 1e-4) << c.name;
            EXPECT_NEAR(side->fourth, c.rms, 1e-4) << c.name;
        }
    }
    EXPECT_NEAR(half, -6.0206, 1e-4);
}

// One second of a stereo tone from the ffmpeg command line, against its
// astats figures.
TEST_F(PreviewFixture, StereoToneMatchesFfmpegAstats)
{
    // Needs the ffmpeg program on the path. It is run twice from the same source expression, once
    // for the raw samples and once for the astats report, so that the pane's levels can be
    // compared with figures computed elsewhere.
    TestSupport::TempFolder folder(TestSupport::TempFolder::memoryBase());
    const std::string raw = (folder.path() / "tone.f32").string();
    // Two channels separated by the bar, amplitudes 0.5 and 0.25. The commands below put the
    // expression in single quotes, since the shell would otherwise interpret the bar, the
    // asterisks and the parentheses.
    const std::string source = "aevalsrc=0.5*sin(2*PI*1000*t)|0.25*sin(2*PI*1000*t):s=48000:d=1";
    const std::string make = "ffmpeg -hide_banner -loglevel error -y -f lavfi -i '" + source + "' -f f32le " + raw;
    ASSERT_EQ(std::system(make.c_str()), 0);
    // One second at 48000 samples for each of two channels. The read below must deliver exactly
    // 96000 × 4 bytes, so a short file fails here and not later as a wrong level.
    std::vector<float> interleaved(96000);
    {
        std::ifstream in(raw, std::ios::binary);
        in.read(reinterpret_cast<char*>(interleaved.data()), static_cast<std::streamsize>(interleaved.size() * 4));
        ASSERT_EQ(in.gcount(), 96000 * 4);
    }
    std::string stats;
    {
        // astats reports through ffmpeg's log on the error stream, so that stream is redirected
        // into the pipe. The log level is left as it is here, because the quiet setting of the
        // first command would suppress the report.
        const std::string command = "ffmpeg -hide_banner -f lavfi -i '" + source + "' -af astats -f null - 2>&1";
        FILE* pipe = ::popen(command.c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        char line[512];
        // Lines longer than the buffer arrive in pieces and are joined again by the append, so the
        // patterns below still match.
        while (std::fgets(line, sizeof(line), pipe))
            stats += line;
        ::pclose(pipe);
    }
    // The channel sections come first, in channel order.
    std::vector<double> peaks;
    std::vector<double> rmss;
    const std::regex peakLine("Peak level dB: (-?[0-9.]+)");
    const std::regex rmsLine("RMS level dB: (-?[0-9.]+)");
    for (auto it = std::sregex_iterator(stats.begin(), stats.end(), peakLine); it != std::sregex_iterator(); ++it)
        peaks.push_back(std::stod((*it)[1]));
    for (auto it = std::sregex_iterator(stats.begin(), stats.end(), rmsLine); it != std::sregex_iterator(); ++it)
        rmss.push_back(std::stod((*it)[1]));
    // At least two and not exactly two, because astats adds an overall section after the channels.
    // Only the first two matches are used.
    ASSERT_GE(peaks.size(), 2u);
    ASSERT_GE(rmss.size(), 2u);

    Media::AudioBuffer audio;
    audio.allocate(48000, 2);
    // Splits the interleaved file into one array per channel: even positions go to the left, odd
    // ones to the right.
    for (std::uint32_t i = 0; i < 48000; ++i) {
        audio.getChannelData(0)[i] = interleaved[2 * i];
        audio.getChannelData(1)[i] = interleaved[2 * i + 1];
    }
    pane->onAudioRendered(0, audio);
    const auto& r = pane->pendingLevels;
    EXPECT_NEAR(r.left.peak, peaks[0], 0.01);
    EXPECT_NEAR(r.right.peak, peaks[1], 0.01);
    EXPECT_NEAR(r.left.rms, rmss[0], 0.01);
    EXPECT_NEAR(r.right.rms, rmss[1], 0.01);
    // Checks the reference itself. Amplitude 0.5 is -6.02 dB and 0.25 is -12.04 dB, and the RMS of
    // a sine lies 3.01 dB lower, at -9.03 and -15.05. At 1000 Hz and 48000 samples a period has 48
    // samples, so the crest falls on a sample and the peak is reached.
    EXPECT_NEAR(peaks[0], -6.02, 0.01);
    EXPECT_NEAR(peaks[1], -12.04, 0.01);
    EXPECT_NEAR(rmss[0], -9.03, 0.01);
    EXPECT_NEAR(rmss[1], -15.05, 0.01);
}

TEST_F(PreviewFixture, CommandOneFeedsTheMeterOnlyWhileItIsShown)
{
    Media::AudioBuffer audio;
    audio.allocate(16, 1);
    for (std::uint32_t i = 0; i < 16; ++i)
        audio.getChannelData(0)[i] = 0.5f;
    // One request records a frame and an audio block; only the audio callback is run here.
    pane->requestFrame(4);
    auto callback = workers->audio.at(0).callback;
    // The callback runs on another thread, as a render worker would run it, so the meter can only
    // change after the main loop has handled the posted command.
    std::thread worker([&] { callback(4, audio); });
    worker.join();
    ASSERT_TRUE(MainLoopTest::processEventsUntil(
        [&] { return std::abs(pane->levelMeter.record.left.peak + 6.0206f) < 1e-3f; }, 30s));
    // Playback stopped: the meter resets.
    hub.fire<Event::EventService::PlaybackChanged>(false);
    EXPECT_FLOAT_EQ(pane->levelMeter.record.left.peak, -60.0f);
    EXPECT_FLOAT_EQ(pane->levelMeter.record.right.fourth, -60.0f);
}

// ---------------------------------------------------------------- the road

TEST_F(PreviewFixture, TwoFramesBeforeTheMainThreadRunsLeaveOnlyTheNewestAnchors)
{
    // Both callbacks finish before the main loop runs, so two ready notices wait with a single
    // pending anchor list between them. The second list must replace the first, not be appended to
    // it: three anchors with id 2, not six.
    pane->requestFrame(1);
    pane->requestFrame(2);
    auto anchorsOf = [](std::int32_t id) {
        Anchor::AnchorList list;
        for (int i = 0; i < 3; ++i) {
            Anchor::AnchorItem item(Anchor::AnchorType::Cross, 0, nullptr, nullptr, id);
            item.points = {{0.0f, 0.0f}};
            list.items.push_back(std::move(item));
        }
        return list;
    };
    Anchor::AnchorList first = anchorsOf(1);
    Anchor::AnchorList second = anchorsOf(2);
    renderFrame(0, 8, 8, first);
    renderFrame(1, 8, 8, second);
    // The worker keeps emptied storage.
    EXPECT_TRUE(first.items.empty());
    EXPECT_TRUE(second.items.empty());
    // The fresh mark goes down when the main thread has taken the pending anchors, so it tells the
    // test that the posted frame has been handled.
    ASSERT_TRUE(MainLoopTest::processEventsUntil([&] { return !pane->pendingAnchors.fresh; }, 30s));
    ASSERT_EQ(pane->preview.video.anchors.items.size(), 3u);
    for (const Anchor::AnchorItem& item : pane->preview.video.anchors.items)
        EXPECT_EQ(item.id, 2);
    EXPECT_TRUE(pane->pendingAnchors.list.items.empty());
    // Both frames were copied, even though only the second one's anchors are left to show.
    EXPECT_EQ(copies.load(), 2);
    ASSERT_NE(pane->preview.picture, nullptr);
    EXPECT_EQ(pane->preview.picture->width(), 8u);
}

// A frame the copy has no memory for is not shown: the callback logs it
// and returns on the render thread (nothing goes on to the main thread,
// where it would end the editor), its anchors are not taken, and the pane
// keeps the picture it has. The next frame shows again.
TEST_F(PreviewFixture, AFrameTheCopyHasNoMemoryForIsLoggedAndThePictureStays)
{
    // An 8 × 8 picture is in place first and the later frames are 16 × 16, so the width alone
    // tells which one is on show.
    deliver(8, 8);
    ASSERT_NE(pane->preview.picture, nullptr);
    TestSupport::LogCapture log;
    failCopies = true;
    pane->requestFrame(3);
    Anchor::AnchorList anchors;
    anchors.items.emplace_back(Anchor::AnchorType::Cross, 0, nullptr, nullptr, 7);
    renderFrame(workers->frames.size() - 1, 16, 16, anchors);
    failCopies = false;
    std::vector<std::string> notShown;
    // Other parts may log as well, so only the lines from the frame callback are kept, and exactly
    // one is expected.
    for (const auto& line : log.lines())
        if (line.function == "Component::PreviewEditComponent::onFrameRendered")
            notShown.push_back(line.message);
    ASSERT_EQ(notShown.size(), 1u);
    // rfind with position 0 tests for a prefix. The message goes on after the line break with the
    // error's own text, which is not compared.
    EXPECT_EQ(notShown[0].rfind("preview frame [3] not shown\n", 0), 0u) << notShown[0];
    EXPECT_FALSE(pane->pendingAnchors.fresh);
    // The caller's list still has its anchor, since the callback gave up before taking it. The
    // same list is then used for frame 4, where it is taken.
    EXPECT_EQ(anchors.items.size(), 1u);
    ASSERT_NE(pane->preview.picture, nullptr);
    EXPECT_EQ(pane->preview.picture->width(), 8u);

    pane->requestFrame(4);
    renderFrame(workers->frames.size() - 1, 16, 16, anchors);
    ASSERT_TRUE(MainLoopTest::processEventsUntil([&] { return !pane->pendingAnchors.fresh; }, 30s));
    ASSERT_NE(pane->preview.picture, nullptr);
    EXPECT_EQ(pane->preview.picture->width(), 16u);
}

// A picture the system has no memory for is not made: the frame is not
// drawn, a line says so, and the pane goes on without a picture.
TEST_F(PreviewFixture, APictureTheSystemCannotHoldIsLoggedAndNotDrawn)
{
    deliver(8, 8);
    ASSERT_NE(pane->preview.picture, nullptr);
    {
        // 5120 × 5120 pixels of 4 bytes make 104857600 bytes, which is 100 MiB. The braces release
        // the copy's lock before onFrameReady is called.
        std::lock_guard lock(pane->frameCopy.mutex);
        pane->frameCopy.image.allocate(5120, 5120); // 100 MiB, mapped but not written
    }
    TestSupport::LogCapture log;
    // Reports 600 MiB as available for the one call below. The override is removed straight
    // afterwards, before the checks, so neither they nor the delivery at the end run under it.
    Platform::overrideAvailableMemory(std::uint64_t{600} << 20);
    EXPECT_NO_THROW(pane->onFrameReady(kPreview, 5));
    Platform::overrideAvailableMemory(std::nullopt);
    // The earlier 8 × 8 picture is gone too. Unlike a failed copy, a failed picture leaves the
    // pane with nothing to show until the next delivery.
    EXPECT_EQ(pane->preview.picture, nullptr);
    bool logged = false;
    for (const auto& line : log.lines())
        logged = logged || (line.function == "Component::PreviewControl::updatePicture" &&
                            line.message.rfind("preview picture not made\n", 0) == 0);
    EXPECT_TRUE(logged);
    // An ordinary frame makes a picture again, so the failure leaves no lasting state behind.
    deliver(8, 8);
    EXPECT_NE(pane->preview.picture, nullptr);
}

// The callbacks on two threads while the main thread takes frames and the
// player shows its own: meant to run under ThreadSanitizer too.
TEST_F(PreviewFixture, FrameAndAudioCallbacksOnWorkerThreadsRaceNothingOnTheMainThread)
{
    for (int i = 0; i < 4; ++i)
        pane->requestFrame(i);
    // The callbacks are copied out before the threads start, so the threads only read these
    // vectors and never touch the workers' lists.
    std::vector<PreviewEditComponent::FrameCallback> frameCallbacks;
    std::vector<PreviewEditComponent::AudioCallback> audioCallbacks;
    for (auto& request : workers->frames)
        frameCallbacks.push_back(request.callback);
    for (auto& request : workers->audio)
        audioCallbacks.push_back(request.callback);
    constexpr int kRounds = 200;
    // Each thread adds one when its rounds are over. The main thread keeps working until the count
    // is 2 and joins them only then, so its work overlaps with theirs.
    std::atomic<int> done{0};
    std::thread video([&] {
        Media::RenderBuffer buffer(28);
        buffer.width = 16;
        buffer.height = 9;
        for (int round = 0; round < kRounds; ++round) {
            // Built anew in each round, because the callback empties the list it is given. The id
            // is the round number, which lets the end of the test see which list won.
            Anchor::AnchorList list;
            Anchor::AnchorItem item(Anchor::AnchorType::Cross, 0, nullptr, nullptr, round);
            item.points = {{0.0f, 0.0f}};
            list.items.push_back(std::move(item));
            frameCallbacks[round % frameCallbacks.size()](round, buffer, list);
        }
        done.fetch_add(1);
    });
    std::thread sound([&] {
        Media::AudioBuffer audio;
        audio.allocate(32, 2);
        for (int round = 0; round < kRounds; ++round) {
            // The first sample changes from round to round, so the levels being written are not
            // the same each time.
            audio.getChannelData(0)[0] = static_cast<float>(round % 10) * 0.1f;
            audioCallbacks[round % audioCallbacks.size()](round, audio);
        }
        done.fetch_add(1);
    });
    // Meanwhile the main thread runs commands and paints; a playback frame
    // arrives between them (the player's record, no anchors).
    Render::MoviePlayer::Services playerServices;
    Render::MoviePlayer player(playerServices);
    pane->player = &player;
    while (done.load() < 2) {
        // The predicate is never true, so the call handles events for about a millisecond and
        // returns. Painting follows, which reads the picture and anchors that the commands have
        // just set.
        MainLoopTest::processEventsUntil([] { return false; }, 1ms);
        pane->procPaint();
    }
    video.join();
    sound.join();
    // The last callback may have posted after the loop's final pass, so the events are run once
    // more. Then only the anchor of round 199 may be left, whatever was skipped in between.
    ASSERT_TRUE(MainLoopTest::processEventsUntil([&] { return !pane->pendingAnchors.fresh; }, 30s));
    ASSERT_EQ(pane->preview.video.anchors.items.size(), 1u);
    EXPECT_EQ(pane->preview.video.anchors.items[0].id, kRounds - 1);
    pane->player = nullptr;
}

TEST_F(PreviewFixture, PlaybackShowsThePlayersFrontRecordWithoutAnchors)
{
    // The player is given the edit service here because it has to know the scene's playing state
    // and start frame.
    Render::MoviePlayer::Services playerServices;
    playerServices.edit = &edit;
    Render::MoviePlayer player(playerServices);
    pane->player = &player;
    // Anchors of an edit frame first.
    Anchor::AnchorList list;
    Anchor::AnchorItem item(Anchor::AnchorType::Cross, 0, nullptr, nullptr, 5);
    item.points = {{0.0f, 0.0f}};
    list.items.push_back(std::move(item));
    pane->requestFrame(0);
    renderFrame(0, 8, 8, list);
    ASSERT_TRUE(MainLoopTest::processEventsUntil([&] { return !pane->pendingAnchors.fresh; }, 30s));
    ASSERT_EQ(pane->preview.video.anchors.items.size(), 1u);

    // The player hands its frame queue out as const. The cast lets the test put a finished frame
    // at the front without running playback.
    auto& frames = const_cast<std::deque<Render::MoviePlayer::PlayFrame>&>(player.getFrameList());
    Render::MoviePlayer::PlayFrame shown;
    shown.frame = 3;
    shown.image = std::make_unique<Media::LockedImageBuffer>();
    fillCopy(*shown.image, 6, 4, {200, 0, 0, 255});
    frames.push_back(std::move(shown));
    {
        std::lock_guard lock(player.getLevelMutex());
        // Levels for frames 1 to 5, each with its negated number as peak. Showing frame 3 must
        // drop 1 and 2, make 3 the current record and leave 4 and 5 in the list, so the meter
        // reads -3.
        for (int f = 1; f <= 5; ++f) {
            Render::MoviePlayer::LevelRecord record;
            record.frame = f;
            record.left.peak = static_cast<float>(-f);
            player.getLevelList().push_back(record);
        }
    }
    scene().playStartFrame = 3;
    // Not playing: kind 2 does nothing.
    pane->onFrameReady(kPlayback, 3);
    // Still the 8 × 8 edit picture: a playback notice is ignored while the scene is not playing.
    EXPECT_EQ(pane->preview.picture->width(), 8u);
    scene().playing = 1;
    const std::int32_t barPaints = pane->playerBar.paintCount;
    pane->onFrameReady(kPlayback, 3);
    scene().playing = 0;
    ASSERT_NE(pane->preview.picture, nullptr);
    EXPECT_EQ(pane->preview.picture->width(), 6u);
    // The colour bytes are 200, 0, 0, 255 in R, G, B, A order. Read as a little-endian word, that
    // is 0xFF0000C8, with 200 = 0xC8 in the lowest byte.
    EXPECT_EQ(pane->preview.picture->pixel(0, 0), 0xFF0000C8u);
    EXPECT_TRUE(pane->preview.video.anchors.items.empty());
    // The player bar is painted along with the picture, so its position follows playback.
    EXPECT_GT(pane->playerBar.paintCount, barPaints);
    EXPECT_EQ(player.getLevelList().size(), 2u);
    EXPECT_EQ(player.getCurrentLevel().frame, 3);
    EXPECT_FLOAT_EQ(pane->levelMeter.record.left.peak, -3.0f);
    frames.clear();
    pane->player = nullptr;
}

// ---------------------------------------------------------------- placement

TEST_F(PreviewFixture, FitPlacesThePictureAcrossTheLongerSide)
{
    // In 800 × 600 the width limits: 1080 * 800 / 1920 = 450 high, with (600 - 450) / 2 = 75
    // above. In 800 × 300 the height limits: 533.33 wide, cut to 533, with (800 - 533) / 2 = 133.5
    // at the left. The size is a whole number, but the offset may be a half.
    struct Case {
        std::int32_t width;
        std::int32_t height;
        Platform::RectF expected;
    };
    deliver(1920, 1080);
    for (const Case& c : {Case{800, 600, {0, 75, 800, 525}}, Case{800, 300, {133.5f, 0, 666.5f, 300}}}) {
        layout(c.width + kMeterWidth, c.height + kPlayerHeight);
        const Platform::RectF r = pane->preview.getPictureRect();
        EXPECT_FLOAT_EQ(r.left, c.expected.left) << c.width << "x" << c.height;
        EXPECT_FLOAT_EQ(r.top, c.expected.top);
        EXPECT_FLOAT_EQ(r.right, c.expected.right);
        EXPECT_FLOAT_EQ(r.bottom, c.expected.bottom);
        EXPECT_FALSE(pane->preview.scrollBarsShown);
    }
    layout(800 + kMeterWidth, 600 + kPlayerHeight);
    // 800 / 1920 is 41.67 %, and the fit zoom is cut to a whole percent, not rounded.
    EXPECT_EQ(pane->preview.getFitZoom(), 41);
}

TEST_F(PreviewFixture, WithoutPictureOrWithAnEmptyOneNothingIsPlaced)
{
    // Without a picture the fit zoom is 100 and the rectangle is empty, so callers need no special
    // case and nothing is divided by a zero size.
    EXPECT_EQ(pane->preview.getFitZoom(), 100);
    Platform::RectF r = pane->preview.getPictureRect();
    EXPECT_EQ(r.right, 0.0f);
    // A copy without pixels makes no picture; a 0-wide bitmap counts as none.
    deliver(0, 0);
    EXPECT_EQ(pane->preview.picture, nullptr);
    // Has a height but no width, so a check for a null picture or for the height alone would let
    // it through to the fit calculation.
    pane->preview.setPicture(std::make_shared<Platform::Bitmap>(0u, 10u));
    r = pane->preview.getPictureRect();
    EXPECT_EQ(r.bottom, 0.0f);
    EXPECT_EQ(pane->preview.getFitZoom(), 100);
    EXPECT_NO_THROW(pane->procPaint());
}

TEST_F(PreviewFixture, ZoomBeyondThePaneShowsScrollBarsThatStopAtTheirEnds)
{
    deliver(320, 240);
    layout(800 + kMeterWidth, 1000 + kPlayerHeight);
    // Setting the zoom changes nothing by itself. getPictureRect works out the new size and shows
    // or hides the scroll bars, so it has to be called before they are checked.
    pane->displayZoom = 400;
    const Platform::RectF r = pane->preview.getPictureRect();
    ASSERT_TRUE(pane->preview.scrollBarsShown);
    auto& h = pane->preview.horizontalScrollBar;
    auto& v = pane->preview.verticalScrollBar;
    // 320 × 240 at 400 % is 1280 × 960. The picture area is 800 × 1000, so only the width is too
    // large, yet both bars get their range.
    EXPECT_EQ(h.max, 1280);
    EXPECT_EQ(v.max, 960);
    // The vertical axis fits: centred by integer division of the height.
    EXPECT_EQ(r.top, 20.0f);
    EXPECT_EQ(r.bottom, 980.0f);
    EXPECT_EQ(r.left, static_cast<float>(-h.start));
    // Far past the end on purpose. The start may go no further than max less the visible page, and
    // a negative position in the next call ends at 0.
    pane->preview.scrollTo(100000, v.start);
    const int page = h.end - h.start;
    EXPECT_EQ(h.start, h.max - page);
    pane->preview.scrollTo(-50, v.start);
    EXPECT_EQ(h.start, 0);
    // Back to fit: the bars go.
    pane->displayZoom = 0;
    pane->preview.getPictureRect();
    EXPECT_FALSE(pane->preview.scrollBarsShown);
    EXPECT_FALSE(h.visible);
}

TEST_F(PreviewFixture, ResizeWhileScrolledKeepsTheCentre)
{
    deliver(320, 240);
    pane->displayZoom = 800;
    pane->preview.getPictureRect();
    auto& h = pane->preview.horizontalScrollBar;
    pane->preview.scrollTo(1000, pane->preview.verticalScrollBar.start);
    // The middle of the visible part as a fraction of the whole range. It is compared before and
    // after the resize with a tolerance of one scroll step, because positions are whole numbers.
    const double before = (h.start + h.end + 1) * 0.5 / (h.max - h.min + 1.0);
    layout(600 + kMeterWidth, 500 + kPlayerHeight);
    const double after = (h.start + h.end + 1) * 0.5 / (h.max - h.min + 1.0);
    EXPECT_NEAR(after, before, 1.0 / h.max);
}

TEST_F(PreviewFixture, ZoomMenuFollowsPreviewZoomAndChecksTheCurrentZoom)
{
    TestSupport::MenuApplication application;
    auto& value = services().settings->config.getValueRef("PreviewZoom");
    // The settings are shared by the whole suite, so the old text is kept and put back at the end.
    const std::string saved = value.text;
    // 0 becomes the window-size entry, while the negative and the empty value are passed over, so
    // six fields give four entries. The entry matching the present zoom, 50, is the one checked.
    value.text = "0,25,50,-1,,100";
    pane->displayZoom = 50;
    {
        Window::PopupMenu menu;
        pane->preview.insertZoomMenu(menu);
        const auto items = menu.getItems();
        ASSERT_EQ(items.size(), 4u);
        EXPECT_EQ(items[0].text, L"WindowSize");
        EXPECT_EQ(items[1].text, L"25%");
        EXPECT_EQ(items[2].text, L"50%");
        EXPECT_EQ(items[3].text, L"100%");
        for (std::size_t i = 0; i < items.size(); ++i)
            EXPECT_EQ(items[i].checked, i == 2) << i;
        // Runs the command as a click would and shows that each entry carries its own zoom.
        menu.getRoot().runCommand(items[3].id);
        EXPECT_EQ(pane->displayZoom, 100);
    }
    value.text = "abc";
    {
        Window::PopupMenu menu;
        // Text that is not a number is reported by an exception and not skipped like an empty
        // field.
        EXPECT_THROW(pane->preview.insertZoomMenu(menu), std::exception);
    }
    value.text = saved;
}

// ---------------------------------------------------------------- pixels

class PreviewPixels : public PreviewFixture {
protected:
    // Draws into an image whose picture area is 120 × 120, so results can be read back pixel by
    // pixel. The base constructor has already bound the pane to the recorder, so binding and
    // layout are done again for the image.
    PreviewPixels() : image(120 + kMeterWidth, 120 + kPlayerHeight, Platform::ImageFormat::Rgba8Premultiplied)
    {
        bind(image);
        layout(120 + kMeterWidth, 120 + kPlayerHeight);
    }
    // R, G, B, A of a window pixel.
    std::array<int, 4> at(int x, int y)
    {
        // Rows are found by the image's stride, and the bytes are already in the order in which
        // they are returned.
        const std::uint8_t* p = image.bits() + static_cast<std::size_t>(y) * image.stride() + x * 4;
        return {p[0], p[1], p[2], p[3]};
    }
    Platform::ImageDrawTarget image;
};

// At 400 % the picture covers 8 × 8 pixels and each source pixel a 4 × 4 block. (3, 0) is still
// white and (4, 0) already black, so any smoothing at the borders would show. The red channel is
// enough for black and white.
TEST_F(PreviewPixels, FourHundredPercentKeepsPixelsHard)
{
    // 2 × 2 checkerboard, white and black, opaque.
    fillCopy(pane->frameCopy, 2, 2, {255, 255, 255, 255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255, 255});
    pane->displayZoom = 400;
    pane->onFrameReady(kPreview, 0);
    pane->procPaint();
    const Platform::RectF r = pane->preview.getPictureRect();
    const int x0 = static_cast<int>(r.left);
    const int y0 = static_cast<int>(r.top);
    EXPECT_EQ(r.right - r.left, 8.0f);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            const int expected = ((x / 4) + (y / 4)) % 2 == 0 ? 255 : 0;
            EXPECT_EQ(at(x0 + x, y0 + y)[0], expected) << x << "," << y;
        }
}

// Each target pixel covers a 2 × 2 block with two white and two black pixels, so the mean is
// 127.5. Picking one source pixel would give 0 or 255; the tolerance of 2 only allows for
// rounding.
TEST_F(PreviewPixels, HalfSizeAveragesTheCheckerboardToGrey)
{
    // 4 × 4 one-pixel checkerboard drawn at 50 %.
    std::vector<std::uint8_t> rows;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            const std::uint8_t c = (x + y) % 2 == 0 ? 255 : 0;
            rows.insert(rows.end(), {c, c, c, 255});
        }
    fillCopy(pane->frameCopy, 4, 4, rows);
    pane->displayZoom = 50;
    pane->onFrameReady(kPreview, 0);
    pane->procPaint();
    const Platform::RectF r = pane->preview.getPictureRect();
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x)
            EXPECT_NEAR(at(static_cast<int>(r.left) + x, static_cast<int>(r.top) + y)[1], 128, 2) << x << "," << y;
}

TEST_F(PreviewPixels, PremultipliedColourShowsOverBlackAndTheRestIsOutsideDisplay)
{
    // Two colours for a width of 2: the left column is half-transparent red, already multiplied by
    // its alpha, and the right column is fully transparent. Over black the red stays 128, since a
    // second multiplication would give about 64, and the transparent column shows pure black and
    // not the outside colour.
    fillCopy(pane->frameCopy, 2, 2, {128, 0, 0, 128, 0, 0, 0, 0});
    pane->displayZoom = 100;
    pane->onFrameReady(kPreview, 0);
    pane->procPaint();
    const Platform::RectF r = pane->preview.getPictureRect();
    const int x0 = static_cast<int>(r.left);
    const int y0 = static_cast<int>(r.top);
    EXPECT_EQ(at(x0, y0), (std::array<int, 4>{128, 0, 0, 255}));
    EXPECT_EQ(at(x0 + 1, y0), (std::array<int, 4>{0, 0, 0, 255}));
    // "OutsideDisplay" 204060 around it.
    EXPECT_EQ(at(2, 2), (std::array<int, 4>{0x20, 0x40, 0x60, 255}));
}

// ---------------------------------------------------------------- menu

TEST_F(PreviewFixture, MenuWithoutSelectionStartsWithPasteAndChecksTheDisplayAids)
{
    TestSupport::MenuApplication application;
    // Only the XY grid is switched on here. The other aids are checked below in the state a new
    // pane gives them, with the camera-view entry as the one that is off.
    pane->displayAidsWithoutRenderer[0] = 1; // GridXY on
    Window::PopupMenu menu;
    pane->buildContextMenu(menu);
    const auto items = menu.getItems();
    ASSERT_FALSE(items.empty());
    EXPECT_EQ(items[0].text, L"貼り付け");
    EXPECT_FALSE(items[0].enabled); // empty object clipboard
    // Looks an entry up by its text. If it is missing, the test is marked as failed and an empty
    // entry is returned, so the remaining checks still run.
    auto find = [&](const std::wstring& text) {
        for (const auto& item : items)
            if (item.text == text)
                return item;
        ADD_FAILURE() << "missing item";
        return Platform::NativeMenu::ItemInfo{};
    };
    EXPECT_TRUE(find(L"グリッド(XY軸)の表示").checked);
    EXPECT_TRUE(find(L"グリッド(カメラ制御)の表示").checked);
    EXPECT_FALSE(find(L"編集視点(カメラ制御)表示").checked);
    EXPECT_TRUE(find(L"クリッピングオブジェクトの視覚化").checked);
    EXPECT_TRUE(find(L"音量レベルメーターの表示").checked);
    pane->displayAidsWithoutRenderer[0] = 0;
}

TEST_F(PreviewFixture, MenuWithSelectionOffersSectionEntriesByTheCursorFrame)
{
    TestSupport::MenuApplication application;
    const auto object = scene().getLayer(0).objects.front();
    scene().selection.objects = {object};
    // The object covers frames 0 to 99 and gets a section boundary at 40. At cursor 20 there is no
    // boundary to remove, so only adding is enabled; at 40 the cursor is on the boundary and both
    // are.
    struct Case {
        std::int32_t cursor;
        bool add;
        bool remove;
    };
    Edit::EditCommand::createSection(object, 40);
    // The object's own rule: at 40 the section after the boundary still has
    // room for another.
    for (const Case c : {Case{20, true, false}, Case{40, true, true}}) {
        scene().cursorFrame = c.cursor;
        Window::PopupMenu menu;
        pane->buildContextMenu(menu);
        const auto items = menu.getItems();
        EXPECT_EQ(items[0].text, L"切り取り");
        bool sawAdd = false;
        for (const auto& item : items) {
            if (item.text == L"中間点を追加") {
                sawAdd = true;
                EXPECT_EQ(item.enabled, c.add) << c.cursor;
            }
            if (item.text == L"中間点を削除") {
                EXPECT_EQ(item.enabled, c.remove) << c.cursor;
            }
        }
        // Guards against a menu without the entry, in which case the loop would have compared
        // nothing.
        EXPECT_TRUE(sawAdd);
    }
    scene().selection.objects.clear();
}

// A right click on an object's anchor selects the object first, unless Ctrl
// is held; a section handle stands for its object's whole-object handle.
TEST_F(PreviewFixture, RightClickOnAnAnchorSelectsItsObjectUnlessCtrlIsHeld)
{
    TestSupport::MenuApplication application;
    // Answers the menu with 0, which chooses no command, so only the selection made before the
    // menu opens is observed.
    TestSupport::MenuChooser dismiss([](Platform::MenuHandle) { return 0u; });
    const auto object = scene().getLayer(0).objects.front();
    auto& video = pane->preview.video;
    // Puts two handles of one object into the view: the whole-object handle at x = 0.8 and a
    // section handle, id 1, in the middle. The video rectangle covers the whole control, so the
    // normalised point (0, 0) lies at its centre. updateAnchorList must follow, so the hit test
    // works with the new items.
    const auto placeAnchors = [&] {
        video.anchors.clear();
        for (const std::int32_t id : {Anchor::AnchorId::WholeObject, 1}) {
            Anchor::AnchorItem item(Anchor::AnchorType::Point, 0, object, object->effects.front(), id);
            // The whole-object handle away from the point clicked.
            item.points = {{id == 1 ? 0.0f : 0.8f, 0.0f}};
            video.anchors.items.push_back(std::move(item));
        }
        video.videoRect = {0.0f, 0.0f, static_cast<float>(video.unclippedRect.width),
                           static_cast<float>(video.unclippedRect.height)};
        video.updateAnchorList();
    };
    // The section handle at the middle of the video control, in pane pixels.
    const std::int32_t x = video.unclippedRect.x - pane->rect.x + video.unclippedRect.width / 2;
    const std::int32_t y = video.unclippedRect.y - pane->rect.y + video.unclippedRect.height / 2;
    placeAnchors();
    // Makes sure the click does hit a handle. Otherwise the empty selection after the Ctrl click
    // could simply mean that it missed.
    ASSERT_NE(video.findAnchor(video.unclippedRect.width / 2, video.unclippedRect.height / 2), nullptr);
    pane->ctrlKey = true;
    pane->procContextMenu(x, y);
    EXPECT_TRUE(scene().selection.objects.empty());
    pane->ctrlKey = false;
    // The handles are placed anew, so the second click starts from the same state whatever the
    // first one did to the list.
    placeAnchors();
    pane->procContextMenu(x, y);
    ASSERT_EQ(scene().selection.objects.size(), 1u);
    EXPECT_EQ(scene().selection.objects.front(), object);
    scene().selection.objects.clear();
}

TEST_F(PreviewFixture, TurningTheMeterOffLogsParksItAndWidensThePicture)
{
    Render::MoviePlayer::Services playerServices;
    Render::MoviePlayer player(playerServices);
    pane->player = &player;
    TestSupport::LogCapture log;
    // The command is not given the pane or the player; the effect on both is checked below.
    Edit::EditCommand::setVisibleLevelMeter(false);
    EXPECT_EQ(player.visibleLevelMeter, 0);
    bool logged = false;
    for (const auto& line : log.lines())
        logged =
            logged || (line.type == &System::Log::Type::info && line.message == "set visible level meter enable=0");
    EXPECT_TRUE(logged);
    const auto& meter = pane->levelMeter.relativeRect;
    // A hidden meter is parked with all four values at -1, which marks it as not placed.
    EXPECT_EQ(meter.x, -1);
    EXPECT_EQ(meter.y, -1);
    EXPECT_EQ(meter.width, -1);
    EXPECT_EQ(meter.height, -1);
    EXPECT_FALSE(pane->levelMeter.visible);
    const auto& picture = pane->preview.relativeRect;
    EXPECT_EQ(picture.x, 0);
    EXPECT_EQ(picture.y, 0);
    // Zero and negative sizes are measured from the pane's own: width 0 takes the full width, and
    // -40 leaves the player bar's height free at the bottom. With the meter shown again, the
    // picture gives up its 30 pixels.
    EXPECT_EQ(picture.width, 0);
    EXPECT_EQ(picture.height, -kPlayerHeight);
    EXPECT_EQ(pane->preview.unclippedRect.width, pane->rect.width);
    Edit::EditCommand::setVisibleLevelMeter(true);
    EXPECT_TRUE(pane->levelMeter.visible);
    EXPECT_EQ(pane->preview.unclippedRect.width, pane->rect.width - kMeterWidth);
    pane->player = nullptr;
}

TEST_F(PreviewFixture, GridDialogStoresTheGridInTheSceneAndTheDefaults)
{
    scene().gridX = {16, -16};
    // The handler takes the place of the modal dialog: it sees the values the dialog was opened
    // with, edits them, and returns true for OK or false for Cancel.
    Dialog::GridDialog::setHandler([](Dialog::GridDialog& dialog) {
        EXPECT_EQ(dialog.xAxes, L"16,-16");
        dialog.width = 4; // below the range
        dialog.height = 50;
        // The list is read up to the first entry that is not a number, so 10 and 20 are kept and
        // the 30 after the word is lost. An empty text gives an empty list.
        dialog.xAxes = L"10,20,word,30";
        dialog.yAxes = L"";
        return true;
    });
    pane->showGridDialog();
    // The 4 entered is raised to 8, the smallest spacing for which grid lines are drawn. The
    // corrected value goes to the scene and to the settings alike, and one new frame is requested.
    EXPECT_EQ(scene().gridWidth, 8);
    EXPECT_EQ(scene().gridHeight, 50);
    EXPECT_EQ(scene().gridX, (std::vector<std::int32_t>{10, 20}));
    EXPECT_TRUE(scene().gridY.empty());
    EXPECT_EQ(services().settings->gridX, L"10,20");
    EXPECT_EQ(services().settings->gridWidth, 8);
    EXPECT_EQ(workers->frames.size(), 1u);
    // The handler is set for the dialog class and not for one instance, so it is removed again, or
    // it would answer in later tests.
    Dialog::GridDialog::setHandler({});
}

TEST_F(PreviewFixture, LevelMeterDialogStoresBothThresholdsAndLaysTheMeterOutAgain)
{
    Render::MoviePlayer::Services playerServices;
    Render::MoviePlayer player(playerServices);
    pane->player = &player;
    pane->procMove();
    const std::int32_t h = pane->levelMeter.unclippedRect.height;
    ASSERT_GT(h, 100);
    // The meter covers 60 dB from -60 to 0. The yellow threshold of -20 lies 40 dB above the
    // bottom, so it is at 40 / 60 of the height.
    EXPECT_EQ(pane->levelMeter.geometry.yellowHeight, std::lround(h * 40.0 / 60.0));

    // Cancel changes nothing.
    Dialog::LevelMeterDialog::setHandler([](Dialog::LevelMeterDialog& dialog) {
        dialog.thresholdRed = -1;
        return false;
    });
    pane->showLevelMeterDialog();
    EXPECT_EQ(player.levelMeterThresholdRed, -3);
    EXPECT_EQ(player.levelMeterThresholdYellow, -20);

    // OK shows the present values and stores the new ones, clamped to -60 .. 0.
    Dialog::LevelMeterDialog::setHandler([](Dialog::LevelMeterDialog& dialog) {
        EXPECT_EQ(dialog.thresholdRed, -3);
        EXPECT_EQ(dialog.thresholdYellow, -20);
        // Above the upper limit, so it is stored as 0 and the red mark ends up at the full height.
        // The new yellow value of -30 is half of the range, hence h * 0.5 below.
        dialog.thresholdRed = 5;
        dialog.thresholdYellow = -30;
        return true;
    });
    const std::int32_t paints = pane->levelMeter.paintCount;
    pane->showLevelMeterDialog();
    EXPECT_EQ(player.levelMeterThresholdRed, 0);
    EXPECT_EQ(player.levelMeterThresholdYellow, -30);
    EXPECT_EQ(pane->levelMeter.geometry.yellowHeight, std::lround(h * 0.5));
    EXPECT_EQ(pane->levelMeter.geometry.redHeight, h);
    // A new geometry alone would not be seen; the meter also has to be painted again.
    EXPECT_GT(pane->levelMeter.paintCount, paints);
    Dialog::LevelMeterDialog::setHandler({});
    pane->player = nullptr;
}

TEST_F(PreviewFixture, CameraGridDialogStoresBothValuesAndRendersAgain)
{
    Dialog::GridCameraDialog::setHandler([](Dialog::GridCameraDialog& dialog) {
        EXPECT_EQ(dialog.title, L"グリッド(カメラ制御)の設定");
        EXPECT_EQ(std::wstring(Dialog::GridCameraDialog::kStepLabel), L"表示間隔");
        EXPECT_EQ(std::wstring(Dialog::GridCameraDialog::kRangeLabel), L"表示範囲");
        EXPECT_EQ(dialog.step, 200.0f); // the scene's values to start with
        dialog.step = 0.5f;             // below the range
        dialog.range = 500000.0f;       // above
        return true;
    });
    pane->showGridCameraDialog();
    // The step 0.5 is raised to 1 and the range 500000 lowered to 100000. Scene and settings both
    // get the limited values.
    EXPECT_EQ(scene().gridStep, 1.0f);
    EXPECT_EQ(scene().gridRange, 100000.0f);
    EXPECT_EQ(services().settings->gridStep, 1.0f);
    EXPECT_EQ(services().settings->gridRange, 100000.0f);
    // Hub list 9 asked for the frame again.
    EXPECT_EQ(workers->frames.size(), 1u);
    // Cancel changes nothing.
    Dialog::GridCameraDialog::setHandler([](Dialog::GridCameraDialog& dialog) {
        dialog.step = 50.0f;
        return false;
    });
    pane->showGridCameraDialog();
    // The cancelled dialog had 50 entered, so a step still at 1 shows that its values were
    // dropped.
    EXPECT_EQ(scene().gridStep, 1.0f);
    Dialog::GridCameraDialog::setHandler({});
}

// ---------------------------------------------------------------- copy image

// The kind-3 callback posts the image; nothing waits for the main thread,
// so the worker goes on even while the main thread waits for it.
TEST_F(PreviewFixture, CopyImagePostsTheFrameInTheAskedFormatWithoutWaiting)
{
    std::vector<std::uint32_t> formats;
    // Collects only the format of each image that arrives, which also records the order of
    // arrival. The handler captures a local by reference, so it must be removed before the test
    // ends.
    Event::EventService::setClipboardImageHandler(
        [&](const Media::ImageBuffer& image) { formats.push_back(image.format); });
    pane->copyImage(false);
    pane->copyImage(true);
    ASSERT_EQ(workers->frames.size(), 2u);
    EXPECT_EQ(workers->frames[0].kind, kCapture);
    Anchor::AnchorList first;
    Anchor::AnchorList second;
    // renderFrame joins its thread while the main loop is not running. A callback that waited for
    // the main thread would hang here; the images are counted only afterwards.
    renderFrame(0, 4, 4, first);
    renderFrame(1, 4, 4, second);
    ASSERT_TRUE(MainLoopTest::processEventsUntil([&] { return formats.size() == 2; }, 30s));
    // The images arrive in the order requested: the opaque copy with format 88, then the one with
    // alpha with format 87.
    EXPECT_EQ(formats[0], 88u);
    EXPECT_EQ(formats[1], 87u);
    Event::EventService::setClipboardImageHandler({});
}

// ---------------------------------------------------------------- drops

// The registry names the text input for ".txt" files; its objects stand for
// any input file's.
bool isTextObject(const std::shared_ptr<Edit::Object>& object)
{
    // getObjectAt gives an empty pointer for a free place, so the pointer and the effect list are
    // tested before the first effect is read.
    return object && !object->effects.empty() && std::wstring_view(object->effects.front()->name) == L"テキスト";
}

// Adds a folder with three text files and one of an unknown type, and a scene whose cursor at 150
// lies behind layer 0's object and inside layer 1's. From layer 0 down, the free layers at the
// cursor are therefore 0, 2, 3 and so on.
class PreviewDrops : public PreviewFixture {
protected:
    PreviewDrops()
    {
        for (const char* name : {"a.txt", "b.txt", "c.txt", "x.zzz"})
            std::ofstream(folder.path() / name) << "text";
        // Layer 1 holds an object at the cursor frame; layer 0's ends at 99.
        Edit::UpdateSection scope(edit);
        scope.updateLayer = true;
        scope.scene->createObjectByEffect(ModelTest::kVideoInput, 1, 100, 200);
        scope.scene->cursorFrame = 150;
    }
    std::wstring path(const char* name) { return (folder.path() / name).wstring(); }
    // Hands the paths to the pane as one drop, in the order given, and returns the pane's answer.
    // The order matters, as the first file decides whether a project is opened.
    bool drop(std::vector<std::wstring> paths)
    {
        Window::DropRecord record;
        record.paths = std::move(paths);
        return pane->procDrop(0, 0, record);
    }
    TestSupport::TempFolder folder{TestSupport::TempFolder::memoryBase()};
};

TEST_F(PreviewDrops, FilesBecomeObjectsOnConsecutiveLayersFromTheFirstFreeOne)
{
    // The search for a free layer starts at the first displayed one, so layer 0 is not used
    // although it is free at frame 150.
    scene().displayLayer = 1;
    EXPECT_TRUE(drop({path("a.txt"), path("b.txt"), path("c.txt")}));
    // Layer 1 is taken at frame 150: layers 2, 3 and 4.
    for (std::int32_t layer = 2; layer <= 4; ++layer) {
        const auto& object = scene().getObjectAt(layer, 150);
        ASSERT_TRUE(object) << layer;
        EXPECT_EQ(object->start, 150) << layer;
    }
    for (std::int32_t layer = 2; layer <= 4; ++layer)
        EXPECT_TRUE(isTextObject(scene().getObjectAt(layer, 150))) << layer;
    EXPECT_FALSE(scene().getObjectAt(5, 150));
}

TEST_F(PreviewDrops, AnUnsupportedFileStopsTheDropAfterTheObjectsBeforeIt)
{
    MainLoopTest::MessageBoxRecorder boxes;
    // The unknown file is in the middle: the object before it stays, the one after it is never
    // made, and the drop as a whole reports false. Layer 2 is checked because it is the next free
    // one, where b.txt would have gone.
    EXPECT_FALSE(drop({path("a.txt"), path("x.zzz"), path("b.txt")}));
    // displayLayer 0 is free at 150: a.txt there, nothing after it.
    EXPECT_TRUE(isTextObject(scene().getObjectAt(0, 150)));
    EXPECT_FALSE(scene().getObjectAt(2, 150));
    // The message is shown from the event loop and not inside the drop, so events are run until
    // the recorder has it.
    ASSERT_TRUE(MainLoopTest::processEventsUntil([&] { return !boxes.requests().empty(); }, 30s));
    EXPECT_EQ(boxes.requests()[0].text, "このファイルには対応していません");
}

TEST_F(PreviewDrops, AProjectFirstOpensIt)
{
    // A saved project with the cursor at 42; then the open one moves on.
    const std::wstring project = path("saved.vop2");
    // The saved cursor, 42, differs from the 7 set afterwards, so the cursor shows whether the
    // project was really loaded.
    scene().cursorFrame = 42;
    ASSERT_TRUE(edit.saveProject(project, true));
    scene().cursorFrame = 7;
    MainLoopTest::MessageBoxRecorder boxes; // answers a discard question with OK
    // With a project first, the drop opens it and ignores the other files, yet still reports
    // success.
    EXPECT_TRUE(drop({project, path("a.txt")}));
    EXPECT_EQ(scene().cursorFrame, 42);
    // The text file after it makes no object.
    EXPECT_FALSE(isTextObject(scene().getObjectAt(0, 42)));
    EXPECT_FALSE(drop({path("missing.vop2")}));
    // Gives a message box from the failed open up to two seconds to arrive while the recorder is
    // still alive to answer it. The result is not checked.
    MainLoopTest::processEventsUntil([&] { return !boxes.requests().empty(); }, 2s);
}

TEST_F(PreviewDrops, ALanguageFileWithOthersTakesTheObjectPath)
{
    MainLoopTest::MessageBoxRecorder boxes;
    std::ofstream(folder.path() / "lang.vol2") << "[x]\n";
    scene().displayLayer = 0;
    // Layer 0 is free at 150 (its object ends at 99): the language file
    // makes no object and stops the drop, the text file before it stays.
    EXPECT_FALSE(drop({path("a.txt"), path("lang.vol2")}));
    EXPECT_TRUE(isTextObject(scene().getObjectAt(0, 150)));
    EXPECT_FALSE(scene().getObjectAt(2, 150));
    ASSERT_TRUE(MainLoopTest::processEventsUntil([&] { return !boxes.requests().empty(); }, 30s));
    EXPECT_EQ(boxes.requests()[0].text, "このファイルには対応していません");
}

// The real road of a copied image: the render service's workers, the GPU
// read-back and the desktop clipboard (offscreen). A white square of 20 × 20
// in the middle of a 64 × 36 scene, nothing elsewhere.
class PreviewCopyImage : public PreviewFixture {
protected:
    PreviewCopyImage()
    {
        // Without the fixture's test input, which draws nothing real.
        edit.clearProject();
        {
            Edit::UpdateSection scope(edit);
            scope.updateLayer = true;
            Edit::Scene& s = *scope.scene;
            // With the 20 pixel square centred in 64 × 36, it covers x from 22 to 42 and y from 8
            // to 28. The pixel checks use (32, 18) well inside it and (2, 2) well outside.
            s.setFrameSize(64, 36);
            auto square = s.createObjectByEffect(L"図形", 2, 0, 99);
            // The shape gets a drawing effect of its own in addition, so the object ends with
            // something that puts it on the picture.
            Edit::EffectManager::addEffectByName(*square, L"標準描画", nullptr);
            square->effects[0]->findItem(L"図形の種類")->fromString("四角形");
            square->effects[0]->findItem(L"サイズ")->fromString("20");
            s.cursorFrame = 0;
        }
        Event::EventService::setClipboardImageHandler(
            [](const Media::ImageBuffer& image) { System::Clipboard::setImage(image); });
    }
    // Runs before the base destructor, so the handler is gone before the fixture's services are.
    ~PreviewCopyImage() override { Event::EventService::setClipboardImageHandler({}); }

    // The clipboard's BMP file: width, height, bits and the pixel at (x, y)
    // from the top as B, G, R(, A).
    struct Bmp {
        std::int32_t width = 0;
        std::int32_t height = 0;
        std::int32_t bits = 0;
        std::vector<std::uint8_t> bytes;
        std::array<int, 4> at(int x, int y) const
        {
            const int bytesPerPixel = bits / 8;
            // BMP rows are padded to a multiple of 4 bytes: a row of 64 pixels at 3 bytes is 192
            // and needs no padding, while 63 pixels would take 189 and be padded to 192.
            const int stride = (width * bytesPerPixel + 3) / 4 * 4;
            // The pixels follow the 14-byte file header and the 40-byte info header. Rows are
            // stored from the bottom up, so y from the top is turned round: in a height of 36, y =
            // 2 is stored row 33.
            const std::size_t offset = 14 + 40 + static_cast<std::size_t>(height - 1 - y) * stride + x * bytesPerPixel;
            return {bytes[offset], bytes[offset + 1], bytes[offset + 2], bytesPerPixel == 4 ? bytes[offset + 3] : 255};
        }
    };
    static Bmp readClipboard()
    {
        Bmp bmp;
        bmp.bytes = Platform::Clipboard::getData("image/bmp");
        // Too short to hold both headers. The size then stays 0 × 0, so the caller's check of the
        // width fails before at() can read outside the bytes.
        if (bmp.bytes.size() < 54)
            return bmp;
        // Width, height and bit count are at offsets 18, 22 and 28 of a BMP file. They are copied
        // out because 18 and 22 are not aligned for a 4-byte read, and the bit count is only 2
        // bytes wide.
        std::memcpy(&bmp.width, bmp.bytes.data() + 18, 4);
        std::memcpy(&bmp.height, bmp.bytes.data() + 22, 4);
        std::uint16_t bits = 0;
        std::memcpy(&bits, bmp.bytes.data() + 28, 2);
        bmp.bits = bits;
        return bmp;
    }
};

TEST_F(PreviewCopyImage, OpaqueAndTransparentCopiesReachTheClipboardWhileTheMainThreadWaitsForTheWorker)
{
    // An output service that came and went leaves the clipboard's command
    // alone.
    {
        Plugin::OutputService output;
    }
    Render::RenderService render;
    // Declared after the render service, so it is destroyed before the workers it sends requests
    // to. It is never laid out or bound, since copying an image draws nothing in the pane.
    PreviewEditComponent real; // the render service's workers, the GPU read-back
    for (const bool withAlpha : {false, true}) {
        // Without this, the second pass would find the first pass's image and go on before its own
        // had arrived.
        Platform::Clipboard::clear();
        real.copyImage(withAlpha);
        // The main thread waits for the video worker's queue, as the
        // player's stop does: the worker must not wait for it in turn.
        render.getVideoWorker().getThread().waitTasks();
        ASSERT_TRUE(MainLoopTest::processEventsUntil([] { return Platform::Clipboard::hasImage(); }, 20s)) << withAlpha;
        const Bmp bmp = readClipboard();
        ASSERT_EQ(bmp.width, 64) << withAlpha;
        ASSERT_EQ(bmp.height, 36) << withAlpha;
        // The opaque copy is stored with 24 bits and the one with alpha with 32, which is also how
        // at() knows whether there is an alpha byte to read.
        EXPECT_EQ(bmp.bits, withAlpha ? 32 : 24);
        EXPECT_EQ(bmp.at(32, 18), (std::array<int, 4>{255, 255, 255, 255})) << withAlpha;
        // Outside the square: black, and transparent in the copy with alpha.
        EXPECT_EQ(bmp.at(2, 2), (std::array<int, 4>{0, 0, 0, withAlpha ? 0 : 255})) << withAlpha;
    }
}

// ---------------------------------------------------------------- style

TEST(PreviewStyle, MissingLayoutSizeIsTheConfigurationError)
{
    // The shipped style holds both sizes: a malformed one stands for a
    // missing one.
    ControlTest::Services services(previewStyle(false) + "[Layout]\nPlayerControlHeight=abc\n");
    // The same objects in the same order as in PreviewFixture, so the exception expected below can
    // be put down to the style and not to a service that is absent.
    ModelTest::QuietLog quiet;
    ModelTest::TestRegistry registry;
    EffectTest::RecordingEffectHost host;
    Event::EventService hub;
    Undo::UndoService undo;
    Edit::EditService edit;
    EXPECT_THROW(PreviewEditComponent pane(std::make_shared<FakeWorkers>()), std::exception);
}

} // namespace PreviewEditComponentTest
