// The movie player with a fake clock, fake render workers and a fake voice:
// prefetch depths and level settings, play and stop, the pacing of one timer
// tick, the frame callback's drop rule, the start gate, the voice's start,
// underrun recovery and queue limits, and the level measurement checked
// against ffmpeg's astats.
#include "render/MoviePlayer.h"

#include "render/RenderWorkerBase.h"

#include "anchor/AnchorList.h"
#include "edit/EditService.h"
#include "edit/Scene.h"
#include "event/EventService.h"
#include "media/AudioBuffer.h"
#include "media/LockedImageBuffer.h"
#include "media/RenderBuffer.h"
#include "media/XAudio2Service.h"
#include "platform/MainDispatcher.h"
#include "render/RenderService.h"
#include "setting/SettingService.h"
#include "system/IniFile.h"
#include "window/WindowService.h"

#include "event/MainLoopSupport.h"
#include "setting/SettingTestEnvironment.h"
#include "support/GpuServices.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

namespace {

using Render::MoviePlayer;
using testing::ElementsAre;

// Nanoseconds; each pause while spinning moves it on by 0.1 ms.
class FakeClock : public MoviePlayer::Clock {
public:
    // Reading the counter does not move it, so time stands still between calls of advance and
    // pause and a test knows the player's clock exactly.
    std::int64_t counter() override { return now; }
    std::int64_t frequency() override { return 1000000000; }
    void pause() override
    {
        ++pauses;
        // A loop that spins on pause until some time is reached ends because of this step: a wait
        // of 10 ms takes about 100 pauses.
        now += 100000;
    }
    void advance(double seconds) { now += static_cast<std::int64_t>(seconds * 1e9); }

    // Starts at 5 s instead of zero, so a player clock that took the raw counter for playback time
    // would be off by 5 s.
    std::int64_t now = 5000000000;
    int pauses = 0;
};

// Stores requests and runs nothing: the test calls the stored callbacks itself, on its own thread,
// through deliverFrames and deliverAudio. That puts the moment a frame arrives under the test's
// control.
class FakeWorkers : public MoviePlayer::Workers {
public:
    struct FrameRequest {
        std::int32_t frame;
        MoviePlayer::FrameCallback callback;
    };
    struct AudioRequest {
        std::int32_t frame;
        MoviePlayer::AudioCallback callback;
    };

    void requestFrame(std::int32_t frame, MoviePlayer::FrameCallback callback) override
    {
        frames.push_back({frame, std::move(callback)});
    }
    // The queue lengths are set by hand and are not derived from the stored requests. They stay 0
    // until a test changes them, even while requests are undelivered.
    std::size_t getVideoTaskCount() override { return videoQueued; }
    void cancelVideo() override { ++videoCancels; }
    void setPlaybackFrame(std::int32_t frame) override { playbackFrames.push_back(frame); }
    void requestAudio(std::int32_t frame, MoviePlayer::AudioCallback callback) override
    {
        audio.push_back({frame, std::move(callback)});
    }
    std::size_t getAudioTaskCount() override { return audioQueued; }
    void cancelAudio() override { ++audioCancels; }

    std::vector<FrameRequest> frames;
    std::vector<AudioRequest> audio;
    std::vector<std::int32_t> playbackFrames;
    std::size_t videoQueued = 0;
    std::size_t audioQueued = 0;
    int videoCancels = 0;
    int audioCancels = 0;
};

// Models the device as a list of block sizes. Submitting appends a size, and a block leaves once
// the test has raised played and the player asks for played blocks.
class FakeVoice : public MoviePlayer::Voice {
public:
    void create(std::uint32_t rate) override { createdRate = rate; }
    bool exists() override { return present; }
    void setVolume(std::int32_t percent) override { volume = percent; }
    void start() override
    {
        started = true;
        ++starts;
    }
    void stop() override
    {
        started = false;
        ++stops;
    }
    void clear() override
    {
        blocks.clear();
        ++clears;
    }
    std::uint32_t releasePlayed() override
    {
        // Takes blocks off the front, oldest first, until played is used up or the list is empty.
        // With 4 blocks and played at 4 the result is 0, which the player sees as an underrun. A
        // rest of played stays for the next call.
        while (played > 0 && !blocks.empty()) {
            blocks.erase(blocks.begin());
            --played;
        }
        return static_cast<std::uint32_t>(blocks.size());
    }
    std::size_t getQueuedCount() override { return blocks.size(); }
    std::uint64_t getQueuedBytes() override
    {
        std::uint64_t bytes = 0;
        for (std::uint32_t size : blocks)
            bytes += size;
        return bytes;
    }
    void submit(System::AlignedBuffer block) override
    {
        // The size is enough for the byte limit and the count. The samples go away with the
        // parameter when the call returns.
        blocks.push_back(block.getSize());
        ++submitted;
    }

    bool present = true;
    bool started = false;
    std::uint32_t createdRate = 0;
    // A value outside 0 to 100, so an untouched volume can be told from one that was set to zero.
    std::int32_t volume = -1;
    int starts = 0;
    int stops = 0;
    int clears = 0;
    int submitted = 0;
    std::size_t played = 0;
    std::vector<std::uint32_t> blocks; // sizes in bytes
};

// Joins a real project, hub and settings with fake workers, voice and clock. The fakes are shared
// pointers owned by the fixture, so their counters and stored requests carry over when a test
// makes a second player.
class Player : public testing::Test {
protected:
    static void SetUpTestSuite() { gpu_ = new TestSupport::GpuServices; }
    static void TearDownTestSuite()
    {
        delete gpu_;
        gpu_ = nullptr;
    }

    void SetUp() override
    {
        settings = std::make_unique<Setting::SettingService>(metrics);
        hub = std::make_unique<Event::EventService>();
        edit = std::make_unique<Edit::EditService>();
        scene = edit->getProject().getOrCreateScene(edit->getCurrentSceneId());
        // At 30 frames and 48000 samples per second one frame is 1600 samples, the block length
        // used throughout these tests.
        scene->setVideoRate(30, 1);
        scene->audioRate = 48000;
        setLastFrame(29);
        hub->add<Event::EventService::VideoFrameReady>([this](Render::RenderTaskType kind, std::int32_t frame) {
            // Other kinds of ready frames pass through the same event, so the filter keeps shown
            // to playback frames.
            if (kind == Render::RenderTaskType::Playback)
                shown.push_back(frame);
        });
        hub->add<Event::EventService::PlaybackChanged>([this](bool playing) { playingEvents.push_back(playing); });
    }
    void TearDown() override
    {
        // The player goes first because it holds plain pointers to the edit service and the hub.
        player.reset();
        edit.reset();
        hub.reset();
        settings.reset();
    }

    // Adds an object from frame 0 to last on a layer of its own.
    void setLastFrame(std::int32_t last)
    {
        // A fresh layer keeps the new object clear of earlier ones. SetUp has already placed one
        // that ends at 29, so a later call can lengthen the scene but not shorten it.
        scene->createObject(scene->getLastUsedLayer() + 1, 0, last);
        scene->rebuildLayers();
        // A failure here returns from this helper alone. When a test body calls it, the body still
        // runs on, with the failure recorded.
        ASSERT_EQ(scene->getLastEndFrame(), last);
    }

    // Replaces the fixture's player and returns a reference to the new one. The old player is
    // released only after the new one is built, and references to it are invalid from then on. An
    // ini passed in must outlive the player, which writes its settings there when it is released.
    MoviePlayer& makePlayer(System::IniFile* ini = nullptr)
    {
        MoviePlayer::Services services;
        services.edit = edit.get();
        services.hub = hub.get();
        services.ini = ini;
        services.workers = workers;
        services.voice = voice;
        services.clock = clock;
        // Copying does nothing, so deliverFrames can hand over an empty render buffer. These tests
        // look at frame numbers and times, not at pixels.
        services.copyFrame = [](Media::LockedImageBuffer&, const Media::RenderBuffer&) {};
        player = std::make_unique<MoviePlayer>(std::move(services));
        return *player;
    }

    // Runs the frame callback of every request not delivered yet.
    void deliverFrames()
    {
        // The size is read again on each turn, so requests added during the loop are delivered
        // too. The index remembers what was handled, so it has to go back to 0 whenever a test
        // clears the request list.
        for (; delivered < workers->frames.size(); ++delivered) {
            Media::RenderBuffer buffer;
            Anchor::AnchorList anchors;
            workers->frames[delivered].callback(workers->frames[delivered].frame, buffer, anchors);
        }
    }
    // Runs the audio callback of every audio request not delivered yet with a
    // 1600-sample stereo block of the value.
    void deliverAudio(float value = 0.25f)
    {
        for (; audioDelivered < workers->audio.size(); ++audioDelivered) {
            Media::AudioBuffer block;
            block.allocate(1600, 2);
            for (std::uint32_t channel = 0; channel < 2; ++channel)
                std::fill_n(block.getChannelData(channel), 1600, value);
            workers->audio[audioDelivered].callback(workers->audio[audioDelivered].frame, block);
        }
    }

    static inline TestSupport::GpuServices* gpu_ = nullptr;
    SettingTest::SettingEnvironment environment;
    SettingTest::FakeMetrics metrics;
    std::unique_ptr<Setting::SettingService> settings;
    std::unique_ptr<Event::EventService> hub;
    std::unique_ptr<Edit::EditService> edit;
    std::shared_ptr<Edit::Scene> scene;
    std::shared_ptr<FakeWorkers> workers = std::make_shared<FakeWorkers>();
    std::shared_ptr<FakeVoice> voice = std::make_shared<FakeVoice>();
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    std::unique_ptr<MoviePlayer> player;
    // Indexes of the first request not yet delivered in workers->frames, and below it in
    // workers->audio.
    std::size_t delivered = 0;
    std::size_t audioDelivered = 0;
    std::vector<std::int32_t> shown;
    std::vector<bool> playingEvents;
};

// ---- settings -----------------------------------------------------------

TEST_F(Player, PrefetchDepthsAndLevelWindowsFollowRateAndBufferTime)
{
    struct Case {
        std::int32_t bufferTime;
        std::int32_t videoDepth;
        std::int32_t audioDepth;
    };
    // The buffer time is in milliseconds: 500 ms at 30 frames per second gives a video depth of
    // 15. Zero and negative times end at the lower bound of 2. Audio does not go below 30, so 500
    // ms still gives 30 while 2000 ms gives 60 for both.
    for (const Case& c : {Case{500, 15, 30}, Case{0, 2, 30}, Case{-5, 2, 30}, Case{2000, 60, 60}}) {
        SCOPED_TRACE(c.bufferTime);
        MoviePlayer& p = makePlayer();
        p.bufferTime = c.bufferTime;
        p.play(false);
        EXPECT_EQ(p.getVideoDepth(), c.videoDepth);
        EXPECT_EQ(p.getAudioDepth(), c.audioDepth);
        for (int channel = 0; channel < 2; ++channel) {
            // At 30 frames per second 90 frames are 3 s of hold, 2 dB per block is a fall of 60 dB
            // per second, and a 12-block window covers 0.4 s.
            EXPECT_EQ(p.getPeakState(channel).holdFrames, 90);
            EXPECT_FLOAT_EQ(p.getPeakState(channel).fallPerBlock, 2.0f);
            EXPECT_EQ(p.getRmsWindow(channel).length, 12);
            EXPECT_EQ(p.getRmsWindow(channel).squares.size(), 12u);
        }
        p.stop(false);
    }
}

TEST_F(Player, WithoutAPlayerSectionTheDefaultsHoldAndAreWrittenBack)
{
    System::IniFile ini;
    {
        MoviePlayer& p = makePlayer(&ini);
        EXPECT_EQ(p.volume, 100);
        EXPECT_EQ(p.bufferTime, 500);
        EXPECT_EQ(p.visibleLevelMeter, 1);
        EXPECT_EQ(p.levelMeterOnlyPlayback, 0);
        EXPECT_EQ(p.levelMeterThresholdRed, -3);
        EXPECT_EQ(p.levelMeterThresholdYellow, -20);
        p.volume = 40;
        // Releasing the player is what writes the settings, so the checks on the section have to
        // come after it. The new volume of 40 shows that current values are written, not the
        // defaults.
        player.reset();
    }
    const auto& section = ini.getSection("Player");
    EXPECT_EQ(section.findValue("Volume").text, "40");
    EXPECT_EQ(section.findValue("BufferTime").text, "500");
    EXPECT_EQ(section.findValue("VisibleLevelMeter").text, "1");
    EXPECT_EQ(section.findValue("LevelMeterOnlyPlayback").text, "0");
    EXPECT_EQ(section.findValue("LevelMeterThresholdRed").text, "-3");
    EXPECT_EQ(section.findValue("LevelMeterThresholdYellow").text, "-20");

    // Read back by the next player; the volume reaches the voice clamped.
    ini.getValueRef("Player", "Volume").text = "250";
    MoviePlayer& again = makePlayer(&ini);
    // The setting keeps the 250 as read. The limit is applied on the way to the voice, which gets
    // 100.
    EXPECT_EQ(again.volume, 250);
    again.play(false);
    EXPECT_EQ(voice->volume, 100);
    EXPECT_EQ(voice->createdRate, 48000u);
    player.reset(); // before the ini it writes into
}

// ---- play and stop ------------------------------------------------------

TEST_F(Player, TheRealTimerTicksThroughTheWindowsWaitHandle)
{
    Window::WindowService window;
    MoviePlayer& p = makePlayer();
    MoviePlayer::Hooks hooks;
    int registered = -1;
    hooks.addWaitHandle = [&](int handle, std::function<void()> callback) {
        registered = handle;
        window.addWaitHandle(handle, std::move(callback));
        // The id is the handle plus one, so even handle 0 gives a nonzero id. The remove hook
        // takes the one off again.
        return static_cast<std::uint64_t>(handle) + 1;
    };
    hooks.removeWaitHandle = [&](std::uint64_t id) { window.removeWaitHandle(static_cast<int>(id - 1)); };
    p.setHooks(hooks);

    p.play(false);
    ASSERT_GE(registered, 0);
    EXPECT_TRUE(window.hasWaitHandle(registered));
    // Only a tick asks for frames; ticks keep coming while it plays.
    EXPECT_TRUE(workers->frames.empty());
    // The timer runs in real time although the player's clock is the fake one, so the ticks need a
    // running event loop. The 20 s are an upper limit, not a wait.
    ASSERT_TRUE(MainLoopTest::processEventsUntil([&] { return !workers->frames.empty(); }, std::chrono::seconds(20)));
    deliverFrames();
    const std::size_t first = workers->frames.size();
    ASSERT_TRUE(
        MainLoopTest::processEventsUntil([&] { return workers->frames.size() > first; }, std::chrono::seconds(20)));
    p.stop(false);
    EXPECT_FALSE(window.hasWaitHandle(registered));
    // The hooks refer to the local window, which is gone before TearDown runs, so the player has
    // to be released here.
    player.reset();
}

TEST_F(Player, PlayWhilePlayingAndStopWhileIdleChangeNothing)
{
    std::vector<int> handles;
    std::vector<std::uint64_t> removed;
    std::vector<MoviePlayer::Cursor> cursors;
    MoviePlayer& p = makePlayer();
    MoviePlayer::Hooks hooks;
    hooks.addWaitHandle = [&](int handle, std::function<void()>) {
        handles.push_back(handle);
        // A fixed id that is checked again after stop: the player has to give back what the add
        // hook returned, not the handle it passed in.
        return std::uint64_t{7};
    };
    hooks.removeWaitHandle = [&](std::uint64_t id) { removed.push_back(id); };
    hooks.setCursor = [&](MoviePlayer::Cursor cursor) { cursors.push_back(cursor); };
    p.setHooks(hooks);

    // Stopping an idle player must not send an event or cancel work, even with the return to the
    // start requested.
    p.stop(true);
    EXPECT_TRUE(playingEvents.empty());
    EXPECT_EQ(workers->videoCancels, 0);

    scene->cursorFrame = 4;
    p.play(false);
    EXPECT_TRUE(p.isPlaying());
    EXPECT_EQ(p.getStartFrame(), 4);
    EXPECT_EQ(p.getEndFrame(), 29);
    EXPECT_DOUBLE_EQ(p.getStartTime(), 4.0 / 30);
    EXPECT_DOUBLE_EQ(p.getEndTime(), 29.0 / 30);
    // Pre-roll: the clock waits 0.333 s for the prefetch.
    EXPECT_NEAR(p.getClock(), 4.0 / 30 - 0.333, 1e-9);
    // The clock stands at about −0.2 s here, which would be frame −6. The workers are told 0, so
    // the playback frame is held at zero during the pre-roll.
    EXPECT_THAT(workers->playbackFrames, ElementsAre(0));
    // Moving the cursor makes a wrongly accepted second play visible, since it would start from 9.
    // It is set back to 4 below because the last play of this test starts from the cursor again.
    scene->cursorFrame = 9;
    p.play(true); // already playing: nothing changes
    EXPECT_EQ(p.getStartFrame(), 4);
    EXPECT_EQ(handles.size(), 1u);
    scene->cursorFrame = 4;

    p.stop(false);
    // The second stop has to leave no trace. The single false event, single removal and cancel
    // counts of 1 below would each grow if it did its work twice.
    p.stop(false);
    EXPECT_FALSE(p.isPlaying());
    EXPECT_THAT(playingEvents, ElementsAre(true, false));
    EXPECT_THAT(removed, ElementsAre(7u));
    EXPECT_THAT(cursors, ElementsAre(MoviePlayer::Cursor::AppStarting, MoviePlayer::Cursor::Arrow));
    EXPECT_EQ(workers->videoCancels, 1);
    EXPECT_EQ(workers->audioCancels, 1);
    EXPECT_EQ(voice->clears, 1);

    // With the full-buffer wait the pre-roll is 600 s.
    p.play(true);
    EXPECT_NEAR(p.getClock(), 4.0 / 30 - 600.0, 1e-6);
    p.stop(false);
}

TEST_F(Player, ARunToTheEndLeavesTheCursorOnTheLastFrame)
{
    MoviePlayer& p = makePlayer();
    std::vector<std::int32_t> cursorFrames;
    hub->add<Event::EventService::CursorFrame>([&](std::int32_t frame) { cursorFrames.push_back(frame); });
    p.play(false);
    // A tick requests, the deliveries answer, then the clock moves 12 ms. The run needs the 0.333
    // s pre-roll plus about a second; 200 ticks give 2.4 s, so the bound is reached only if
    // playback fails to end by itself.
    for (int tick = 0; tick < 200 && p.isPlaying(); ++tick) {
        p.onTimer();
        deliverFrames();
        deliverAudio();
        clock->advance(0.012);
    }
    EXPECT_FALSE(p.isPlaying());
    EXPECT_EQ(scene->cursorFrame, 29);
    // One notification for the whole run: the cursor event comes with the end of playback and not
    // with the frames shown on the way.
    EXPECT_THAT(cursorFrames, ElementsAre(29));
    ASSERT_FALSE(shown.empty());
    EXPECT_TRUE(std::is_sorted(shown.begin(), shown.end()));
    EXPECT_EQ(shown.back(), 29);
    EXPECT_EQ(p.getFrameCount(), 0u);
    EXPECT_EQ(p.getAudioCount(), 0u);
}

TEST_F(Player, StopReturnsToTheStartFrameOrKeepsTheLastShownFrame)
{
    for (bool backToStart : {true, false}) {
        SCOPED_TRACE(backToStart);
        MoviePlayer& p = makePlayer();
        shown.clear();
        // The request list is shared by both rounds and cleared next. An index left at its old
        // value would hold back the new requests until the list had outgrown it.
        delivered = 0;
        workers->frames.clear();
        scene->cursorFrame = 3;
        p.play(false);
        // Thirty ticks give 0.36 s, barely more than the 0.333 s pre-roll. The pauses of spinning
        // move the clock as well, and that brings frame 4 within reach: after about 9 ms of
        // spinning for frame 3, the last tick stands near 24 ms and spins on to frame 4 at 33 ms.
        for (int tick = 0; tick < 30; ++tick) {
            p.onTimer();
            deliverFrames();
            deliverAudio();
            clock->advance(0.012);
        }
        ASSERT_FALSE(shown.empty());
        const std::int32_t lastShown = shown.back();
        EXPECT_GT(lastShown, 3);
        p.stop(backToStart);
        // Going back gives 3, the cursor at the time of play. Otherwise the cursor takes the frame
        // last shown, not the frame the clock has reached.
        EXPECT_EQ(scene->cursorFrame, backToStart ? 3 : lastShown);
    }
}

TEST_F(Player, HubListsFiveAndNineStopPlayback)
{
    MoviePlayer& p = makePlayer();
    p.play(false);
    hub->fire<Event::EventService::CurrentScene>(0);
    EXPECT_FALSE(p.isPlaying());
    p.play(false);
    // The event carries a null object here, and playback has to stop without looking into it.
    hub->fire<Event::EventService::ObjectsChanged>(std::shared_ptr<Edit::Object>());
    EXPECT_FALSE(p.isPlaying());
    EXPECT_THAT(playingEvents, ElementsAre(true, false, true, false));
    // A player released before the hub leaves harmless listeners behind.
    player.reset();
    hub->fire<Event::EventService::CurrentScene>(0);
}

// ---- pacing --------------------------------------------------------------

TEST_F(Player, OneTickIssuesAtMostFourRequestsOfEachKindAndShowsOrSkipsAtMostFourFrames)
{
    MoviePlayer& p = makePlayer();
    p.play(false);
    p.onTimer();
    // The depth would allow 15 requests, but one tick stops at four, which spreads the prefetch
    // over several ticks.
    EXPECT_EQ(workers->frames.size(), 4u);
    EXPECT_EQ(workers->audio.size(), 4u);
    EXPECT_EQ(p.getNextVideoFrame(), 4);
    EXPECT_EQ(p.getNextAudioFrame(), 4);
    // Queued tasks count against the depth: 15 − 0 listed − 13 queued = 2.
    workers->videoQueued = 13;
    p.onTimer();
    EXPECT_EQ(workers->frames.size(), 6u);
    workers->videoQueued = 0;
    deliverFrames();
    // Ticks video alone, so the audio request count does not move along.
    p.tickVideo(); // 15 − 6 listed: four more
    EXPECT_EQ(workers->frames.size(), 10u);
    deliverFrames();
    ASSERT_EQ(p.getFrameCount(), 10u);

    // Frames 0..9 are due, 0..8 past their slots: four are skipped per tick,
    // without a notification, and the last one is shown.
    p.setClock(9.5 / 30);
    p.tickVideo();
    EXPECT_EQ(p.getFrameCount(), 6u);
    EXPECT_TRUE(shown.empty());
    // Skipped frames still move the scene's position: after 0 to 3 are dropped it stands at 3,
    // although nothing was shown. The next tick drops 4 to 7, and the third drops 8 and shows 9.
    EXPECT_EQ(scene->playStartFrame, 3);
    p.tickVideo();
    EXPECT_EQ(p.getFrameCount(), 2u);
    p.tickVideo();
    EXPECT_THAT(shown, ElementsAre(9));
    EXPECT_EQ(p.getFrameCount(), 0u);
}

TEST_F(Player, NoFrameShowsBeforeItsTimeAndADueFrameIsWaitedForBySpinning)
{
    MoviePlayer& p = makePlayer();
    scene->cursorFrame = 10;
    p.play(false);
    p.tickVideo();
    deliverFrames(); // frames 10..13
    ASSERT_EQ(p.getFrameCount(), 4u);
    const double due10 = 10.0 / 30;

    // More than 16 ms ahead: not due, nothing shown, no spinning.
    p.setClock(due10 - 0.020);
    p.tickVideo();
    EXPECT_TRUE(shown.empty());
    EXPECT_EQ(clock->pauses, 0);

    // Within 16 ms: the tick spins until the frame's time, then shows it.
    p.setClock(due10 - 0.010);
    const std::int32_t before = clock->pauses;
    p.tickVideo();
    EXPECT_THAT(shown, ElementsAre(10));
    EXPECT_GT(clock->pauses, before);
    EXPECT_GE(p.getClock(), due10);
    EXPECT_EQ(scene->playStartFrame, 10);
}

TEST_F(Player, APassedSlotIsSkippedOnlyWhileAnotherFrameWaits)
{
    MoviePlayer& p = makePlayer();
    p.play(false);
    p.tickVideo();
    deliverFrames(); // frames 0..3 in the list
    // Frames 0 and 1 are past their slots, 2 is in its slot, 3 not yet due.
    p.setClock(2.5 / 30);
    p.tickVideo();
    EXPECT_THAT(shown, ElementsAre(2));
    EXPECT_EQ(scene->playStartFrame, 2);
    EXPECT_EQ(p.getFrameCount(), 1u);

    // Frame 3 is late now, but it is the only entry: shown all the same.
    p.setClock(10.0 / 30);
    p.tickVideo();
    EXPECT_THAT(shown, ElementsAre(2, 3));
    EXPECT_EQ(p.getFrameCount(), 0u);
}

TEST_F(Player, TheFrameCallbackDropsALateFrameUnlessTheListIsEmpty)
{
    MoviePlayer& p = makePlayer();
    p.play(false);
    p.setClock(10.0 / 30); // playback frame N(clock × 30) = 10
    Media::RenderBuffer buffer;
    Anchor::AnchorList anchors;
    // Late but the list is empty: kept.
    p.onVideoFrame(3, buffer, anchors);
    EXPECT_EQ(p.getFrameCount(), 1u);
    // The callback also tells the workers where playback stands, as the frame of the clock and not
    // the frame delivered.
    EXPECT_EQ(workers->playbackFrames.back(), 10);
    // Late with an entry waiting: dropped. Frame 9 (9 + 1 = 10, not below
    // 10) is kept.
    p.onVideoFrame(8, buffer, anchors);
    EXPECT_EQ(p.getFrameCount(), 1u);
    p.onVideoFrame(9, buffer, anchors);
    EXPECT_EQ(p.getFrameCount(), 2u);
    EXPECT_EQ(p.getFrameList().front().frame, 3);
    EXPECT_EQ(p.getFrameList().back().frame, 9);
    // After stop a callback does nothing.
    p.stop(false);
    // A worker may finish a frame after its request was cancelled. Such a late delivery must not
    // fill the list of a stopped player.
    p.onVideoFrame(12, buffer, anchors);
    EXPECT_EQ(p.getFrameCount(), 0u);
}

TEST_F(Player, TheStartGateMovesTheClockToTheStartOnceBothQueuesAreEmpty)
{
    MoviePlayer& p = makePlayer();
    scene->cursorFrame = 6;
    p.play(true);
    const double start = 6.0 / 30;
    // Play with the wait puts the clock 600 s before the start. The 500 is a loose bound that
    // tells this apart from the short pre-roll.
    EXPECT_LT(p.getClock(), start - 500);
    // One queued task on either side is enough to hold the gate. The test fills video and then
    // audio, so a check of one queue alone would fail.
    workers->videoQueued = 1;
    p.startClockWhenIdle();
    EXPECT_LT(p.getClock(), start - 500);
    workers->videoQueued = 0;
    workers->audioQueued = 2;
    p.startClockWhenIdle();
    EXPECT_LT(p.getClock(), start - 500);
    workers->audioQueued = 0;
    p.startClockWhenIdle();
    EXPECT_NEAR(p.getClock(), start, 1e-9);
    // Past the start time it does nothing.
    clock->advance(1.0);
    // Without the check against the start time, a call with idle queues would pull the running
    // clock back to the start.
    p.startClockWhenIdle();
    EXPECT_NEAR(p.getClock(), start + 1.0, 1e-9);
}

// ---- audio ---------------------------------------------------------------

TEST_F(Player, TheVoiceStartsAtTheStartTimeAndLogsOnce)
{
    TestSupport::LogCapture log;
    MoviePlayer& p = makePlayer();
    p.play(false);
    p.onTimer();
    EXPECT_EQ(voice->starts, 0); // still in the pre-roll
    deliverAudio();
    // The start time has to be reached and blocks have to be waiting before the voice starts, so
    // the delivery comes before this jump and the tick after it.
    p.setClock(p.getStartTime());
    p.onTimer();
    EXPECT_EQ(voice->starts, 1);
    EXPECT_EQ(voice->submitted, 4);
    // A block holds 1600 samples for 2 channels at 4 bytes each, which is 8 bytes per sample pair
    // and 12800 in total.
    EXPECT_EQ(voice->blocks.front(), 1600u * 8u);
    // Another tick with the voice running: its four blocks are still queued, so this is no
    // underrun and must not start or log again.
    p.onTimer();
    int lines = 0;
    for (const auto& line : log.lines()) {
        if (line.message == "start audio player") {
            ++lines;
            EXPECT_EQ(line.function, "Media::XAudio2Service::play");
            EXPECT_EQ(line.type, &System::Log::Type::info);
        }
    }
    EXPECT_EQ(lines, 1);
    EXPECT_EQ(voice->starts, 1);
}

TEST_F(Player, AnUnderrunStopsAndClearsTheVoiceAndRestartsAudioOneSecondLater)
{
    // The restart falls at 1.5 s, which is frame 45. The scene from SetUp ends at 29, so it has to
    // be longer for requests to go on there.
    setLastFrame(299);
    MoviePlayer& p = makePlayer();
    p.play(false);
    p.onTimer(); // pre-roll: 4 audio requests
    deliverAudio();
    p.setClock(0.0);
    p.onTimer(); // voice started, 4 blocks submitted, 4 more requested
    ASSERT_EQ(voice->starts, 1);
    ASSERT_EQ(voice->blocks.size(), 4u);
    // These four blocks wait in the player's list when the underrun is found. They belong to the
    // old position and are thrown away with it.
    deliverAudio();
    // The device played everything: 0 queued.
    voice->played = voice->blocks.size();
    clock->advance(0.5);
    const double now = p.getClock();
    p.tickAudio();
    EXPECT_FALSE(voice->started);
    EXPECT_EQ(voice->clears, 1);
    EXPECT_EQ(workers->audioCancels, 1);
    EXPECT_EQ(p.getAudioCount(), 0u);
    EXPECT_NEAR(p.getStartTime(), now + 1.0, 1e-9);
    // Requests go on from the new start time's frame.
    EXPECT_EQ(workers->audio[workers->audio.size() - 4].frame, static_cast<int>(std::lround((now + 1.0) * 30)));
    EXPECT_TRUE(p.getLevelList().empty());
    // The voice starts again when the clock reaches the new start time.
    p.feedAudio();
    EXPECT_EQ(voice->starts, 1);
    clock->advance(1.0);
    deliverAudio();
    p.feedAudio();
    EXPECT_EQ(voice->starts, 2);
}

TEST_F(Player, NoBlockIsSubmittedWhileSixtyFourBlocksOrTheByteLimitWait)
{
    MoviePlayer& p = makePlayer();
    p.play(false);
    p.setClock(0.0);
    p.onTimer();
    deliverAudio();
    // Sixty-four tiny blocks reach the count limit while staying far below the byte limit, so the
    // two limits are tested apart.
    voice->blocks.assign(64, 8);
    p.feedAudio();
    EXPECT_EQ(voice->blocks.size(), 64u);
    EXPECT_EQ(p.getAudioCount(), 4u);
    // Two blocks are far from the count limit but reach the byte limit exactly: 3840000 bytes, or
    // 10 s of stereo float samples at 48000 Hz. Reaching the limit already blocks.
    voice->blocks.assign(2, 1920000); // 3840000 bytes
    p.feedAudio();
    EXPECT_EQ(voice->blocks.size(), 2u);
    // 3839998 bytes are just below the limit, so one block goes in. Its 12800 bytes then put the
    // queue over the limit, and the other three stay in the list.
    voice->blocks.assign(2, 1919999);
    p.feedAudio();
    EXPECT_EQ(voice->blocks.size(), 3u);
}

TEST_F(Player, WithoutAVoicePicturesPlayAndAudioRequestsStopAtTheDepth)
{
    voice->present = false;
    MoviePlayer& p = makePlayer();
    p.play(false);
    // Forty ticks of 12 ms are 0.48 s, enough to pass the 0.333 s pre-roll and show frames.
    for (int tick = 0; tick < 40; ++tick) {
        p.onTimer();
        deliverFrames();
        deliverAudio();
        clock->advance(0.012);
    }
    EXPECT_EQ(voice->starts, 0);
    EXPECT_EQ(voice->submitted, 0);
    // With no voice nothing takes blocks out of the list, so it fills: seven ticks of four
    // requests make 28, the eighth adds two and reaches the depth of 30.
    EXPECT_EQ(workers->audio.size(), 30u);
    EXPECT_EQ(p.getAudioCount(), 30u);
    EXPECT_FALSE(shown.empty());
}

// ---- levels --------------------------------------------------------------

TEST_F(Player, LevelsOfSilenceFullScaleAndMonoBlocks)
{
    struct Case {
        const char* name;
        std::uint32_t channels;
        float left;
        float right;
        float peakLeft;
        float peakRight;
    };
    // A sample value of 0.5 is 20 log10(0.5) = −6.0206 dB, and silence ends at the floor of −60.
    // The negative case also gives −60, so the peak follows the largest sample and not the largest
    // magnitude. A mono block feeds both sides; its right value is not used.
    for (const Case& c :
         {Case{"silence", 2, 0.0f, 0.0f, -60.0f, -60.0f}, Case{"full", 2, 1.0f, 0.5f, 0.0f, -6.0206f},
          Case{"negative only", 2, -0.5f, -1.0f, -60.0f, -60.0f}, Case{"mono", 1, 0.5f, 0.0f, -6.0206f, -6.0206f}}) {
        SCOPED_TRACE(c.name);
        // A new player for each case, so a peak held from the one before cannot reach the next.
        MoviePlayer& p = makePlayer();
        p.play(false);
        Media::AudioBuffer block;
        block.allocate(1600, c.channels);
        std::fill_n(block.getChannelData(0), 1600, c.left);
        if (c.channels == 2)
            std::fill_n(block.getChannelData(1), 1600, c.right);
        p.onAudioBlock(0, block);
        ASSERT_EQ(p.getLevelList().size(), 1u);
        const MoviePlayer::LevelRecord& record = p.getLevelList().front();
        EXPECT_NEAR(record.left.peak, c.peakLeft, 1e-3);
        EXPECT_NEAR(record.right.peak, c.peakRight, 1e-3);
        EXPECT_NEAR(record.left.heldPeak, c.peakLeft, 1e-3);
        if (c.channels == 1) {
            EXPECT_EQ(record.left.rms, record.right.rms);
            EXPECT_EQ(record.left.peak, record.right.peak);
        }
        // The interleaved block carries both sides.
        ASSERT_EQ(p.getAudioCount(), 1u);
        p.stop(false);
    }
}

TEST_F(Player, TheFallingPeakDropsTwoDecibelsPerBlockAndTheRmsNeedsAFullWindow)
{
    MoviePlayer& p = makePlayer();
    p.play(false);
    Media::AudioBuffer loud;
    loud.allocate(1600, 2);
    std::fill_n(loud.getChannelData(0), 1600, 1.0f);
    std::fill_n(loud.getChannelData(1), 1600, 1.0f);
    Media::AudioBuffer quiet;
    quiet.allocate(1600, 2);
    quiet.clear();
    p.onAudioBlock(0, loud);
    for (int frame = 1; frame <= 3; ++frame)
        p.onAudioBlock(frame, quiet);
    // A reference to the live list: blocks delivered later show up in it, and back() below is the
    // newest one at that moment.
    const auto& levels = p.getLevelList();
    ASSERT_EQ(levels.size(), 4u);
    EXPECT_FLOAT_EQ(levels[0].left.peak, 0.0f);
    // The first block sets 0 dB, and three silent blocks take off 2 dB each. The fall is limited
    // per block, so silence does not drop the meter to −60 at once.
    EXPECT_FLOAT_EQ(levels[3].left.peak, -6.0f);
    EXPECT_FLOAT_EQ(levels[3].left.heldPeak, 0.0f); // held for 90 frames
    // One full-scale block in a 12-block window: 10 log10(1/12) dB.
    EXPECT_NEAR(levels[0].left.rms, 10.0 * std::log10(1.0 / 12.0), 1e-4);
    // Twelve loud blocks, 4 to 15, push the three silent ones out of the window, so the RMS climbs
    // to full scale.
    for (int frame = 4; frame < 16; ++frame)
        p.onAudioBlock(frame, loud);
    EXPECT_NEAR(levels.back().left.rms, 0.0, 1e-5);
    // A held peak older than the hold length (90 frames) takes the falling
    // peak: at frame 100 that is −2 dB, held until frame 191.
    for (int frame = 100; frame < 191; ++frame)
        p.onAudioBlock(frame, quiet);
    EXPECT_FLOAT_EQ(levels.back().left.heldPeak, -2.0f);
    // From 0 dB, thirty silent blocks at 2 dB each reach the floor of −60. This loop feeds 91, so
    // the falling peak has long arrived while the held one stays.
    EXPECT_FLOAT_EQ(levels.back().left.peak, -60.0f);
    // 190 − 100 is 90 and still held; 191 − 100 is 91 and lets go.
    p.onAudioBlock(191, quiet);
    EXPECT_FLOAT_EQ(levels.back().left.heldPeak, -60.0f);
}

// A 1 kHz sine at half scale from ffmpeg, fed in 1600-sample blocks: peak and
// RMS match ffmpeg's own astats figures.
TEST_F(Player, SineLevelsMatchFfmpegAstats)
{
    TestSupport::TempFolder folder(TestSupport::TempFolder::memoryBase());
    const std::string raw = (folder.path() / "sine.f32").string();
    const std::string source = "aevalsrc=0.5*sin(2*PI*1000*t):s=48000:d=1";
    const std::string make = "ffmpeg -hide_banner -loglevel error -y -f lavfi -i '" + source + "' -f f32le " + raw;
    // Needs ffmpeg on the path: without it the command fails and so does the test.
    ASSERT_EQ(std::system(make.c_str()), 0);
    std::vector<float> samples(48000);
    {
        std::ifstream in(raw, std::ios::binary);
        in.read(reinterpret_cast<char*>(samples.data()), static_cast<std::streamsize>(samples.size() * 4));
        // One second of raw 32-bit floats with no header is 192000 bytes. A shorter read would
        // leave zeros at the end and lower the RMS.
        ASSERT_EQ(in.gcount(), 48000 * 4);
    }
    std::string stats;
    {
        // ffmpeg writes the astats report to its error stream, so that is joined to the output,
        // the one stream popen reads here.
        const std::string command = "ffmpeg -hide_banner -f lavfi -i '" + source + "' -af astats -f null - 2>&1";
        FILE* pipe = ::popen(command.c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        char line[512];
        while (std::fgets(line, sizeof(line), pipe))
            stats += line;
        ::pclose(pipe);
    }
    std::smatch match;
    // Finds the first peak line of the report. With a single channel, the channel's figures and
    // the overall ones agree, so the first match will do. The match points into stats, so that
    // string has to stay unchanged while it is read.
    ASSERT_TRUE(std::regex_search(stats, match, std::regex("Peak level dB: (-?[0-9.]+)")));
    const double ffmpegPeak = std::stod(match[1]);
    ASSERT_TRUE(std::regex_search(stats, match, std::regex("RMS level dB: (-?[0-9.]+)")));
    const double ffmpegRms = std::stod(match[1]);

    MoviePlayer& p = makePlayer();
    p.play(false);
    // 30 blocks of 1600 use up the 48000 samples exactly.
    for (int block = 0; block < 30; ++block) {
        Media::AudioBuffer audio;
        audio.allocate(1600, 1);
        std::memcpy(audio.getChannelData(0), samples.data() + block * 1600, 1600 * sizeof(float));
        p.onAudioBlock(block, audio);
    }
    const MoviePlayer::LevelRecord& last = p.getLevelList().back();
    EXPECT_NEAR(last.left.heldPeak, ffmpegPeak, 0.01);
    EXPECT_NEAR(last.left.peak, ffmpegPeak, 0.01);
    // The meter looks at the last 12 blocks and ffmpeg at the whole second. Both give the same RMS
    // because 12 × 1600 = 19200 samples are 400 full periods of 48 samples.
    EXPECT_NEAR(last.left.rms, ffmpegRms, 0.01);
    EXPECT_NEAR(last.right.rms, ffmpegRms, 0.01);
    EXPECT_NEAR(ffmpegPeak, -6.02, 0.01);
    // A sine of amplitude 0.5 has an RMS of 0.5/√2 = 0.354, which is −9.03 dB.
    EXPECT_NEAR(ffmpegRms, -9.03, 0.01);
}

} // namespace

// ---- with the real workers --------------------------------------------------

class PlayerWithWorkers : public testing::Test {
protected:
    static void SetUpTestSuite() { gpu_ = new TestSupport::GpuServices; }
    static void TearDownTestSuite()
    {
        delete gpu_;
        gpu_ = nullptr;
    }

    void SetUp() override
    {
        ::setenv("SDL_AUDIODRIVER", "dummy", 1);
        settings = std::make_unique<Setting::SettingService>(metrics);
        hub = std::make_unique<Event::EventService>();
        edit = std::make_unique<Edit::EditService>();
        scene = edit->getProject().getOrCreateScene(edit->getCurrentSceneId());
        scene->setFrameSize(8, 6);
        scene->setVideoRate(30, 1);
        scene->createObject(0, 0, 29);
        scene->rebuildLayers();
        // Made after SDL_AUDIODRIVER is set, since SDL looks at that variable when it brings up
        // its audio driver. With the dummy driver the test needs no sound device.
        output = std::make_unique<Media::XAudio2Service>();
        render = std::make_unique<Render::RenderService>();
        // Installed before a frame is requested, so the sections of the pictures come from this
        // builder from the first frame on.
        render->getVideoWorker().setSectionBuilder(&Render::RenderVideoWorker::buildClearSection);
        // The timer ticks through the window's wait handle, as start-up
        // installs it.
        window = std::make_unique<Window::WindowService>();
        MoviePlayer::Hooks hooks;
        hooks.addWaitHandle = [this](int handle, std::function<void()> callback) {
            window->addWaitHandle(handle, std::move(callback));
            return static_cast<std::uint64_t>(handle) + 1;
        };
        hooks.removeWaitHandle = [this](std::uint64_t id) { window->removeWaitHandle(static_cast<int>(id - 1)); };
        render->getPlayer().setHooks(hooks);
    }
    void TearDown() override
    {
        // The player inside the render service calls hooks that use the window, so it has to go
        // before the window and before the services it works with.
        render.reset();
        window.reset();
        output.reset();
        edit.reset();
        hub.reset();
        settings.reset();
    }

    static inline TestSupport::GpuServices* gpu_ = nullptr;
    SettingTest::SettingEnvironment environment;
    SettingTest::FakeMetrics metrics;
    std::unique_ptr<Setting::SettingService> settings;
    std::unique_ptr<Event::EventService> hub;
    std::unique_ptr<Edit::EditService> edit;
    std::shared_ptr<Edit::Scene> scene;
    std::unique_ptr<Media::XAudio2Service> output;
    std::unique_ptr<Window::WindowService> window;
    std::unique_ptr<Render::RenderService> render;
};

TEST_F(PlayerWithWorkers, AOneSecondScenePlaysToItsEndWithRisingFrames)
{
    std::vector<std::int32_t> shown;
    std::vector<bool> playing;
    hub->add<Event::EventService::VideoFrameReady>([&](Render::RenderTaskType kind, std::int32_t frame) {
        if (kind == Render::RenderTaskType::Playback) {
            shown.push_back(frame);
            // The frame shown is the front entry, its image filled.
            const auto& front = render->getPlayer().getFrameList().front();
            EXPECT_EQ(front.frame, frame);
            // The image is shared with the worker that filled it, so its size is read under its
            // mutex.
            std::lock_guard lock(front.image->mutex);
            EXPECT_EQ(front.image->image.width, 8u);
        }
    });
    hub->add<Event::EventService::PlaybackChanged>([&](bool on) {
        playing.push_back(on);
        // The end of playback is what ends the main loop: the 0 posted here is the value expected
        // from runMainLoop. If playback hangs, the 30 s limit ends the wait instead.
        if (!on)
            Platform::MainDispatcher::postQuit(0);
    });
    render->getPlayer().play(false);
    EXPECT_EQ(MainLoopTest::runMainLoop(std::chrono::seconds(30)), 0);
    EXPECT_THAT(playing, ElementsAre(true, false));
    EXPECT_FALSE(render->getPlayer().isPlaying());
    EXPECT_EQ(scene->cursorFrame, 29);
    ASSERT_FALSE(shown.empty());
    EXPECT_TRUE(std::is_sorted(shown.begin(), shown.end()));
    // Sorted and without equal neighbours means strictly rising. The number of frames is left
    // open, because a slow machine may skip some.
    EXPECT_EQ(std::adjacent_find(shown.begin(), shown.end()), shown.end());
}

TEST_F(PlayerWithWorkers, ShutdownRightAfterPlayReturns)
{
    render->getPlayer().play(false);
    // The shutdown order: playback stops, then the workers.
    render->getPlayer().stop(false);
    // Stops both threads of the video worker and both of the audio worker while the render service
    // still exists, so its release below finds no thread at work.
    for (Worker::WorkerThread* thread :
         {&render->getVideoWorker().getThread(), &render->getVideoWorker().getObjectThread(),
          &render->getAudioWorker().getThread(), &render->getAudioWorker().getObjectThread()})
        thread->stop();
    render.reset();
    // Getting here is the result: a deadlock between stop, the threads and the release would keep
    // the test from returning.
    SUCCEED();
}
