// The waveform cache: built in the background from a WAV that ffmpeg made,
// announced by command 2 and hub list 8, abandoned by playback, an export,
// a pause or closing, two builds queued at most.
#include "cache/WaveformCache.h"

#include "cache/AudioCache.h"
#include "edit/EditService.h"
#include "edit/Scene.h"
#include "event/EventService.h"
#include "media/WaveformBuffer.h"
#include "plugin/io/InputService.h"
#include "plugin/io/OutputService.h"
#include "setting/SettingService.h"

#include "event/MainLoopSupport.h"
#include "setting/SettingTestEnvironment.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <future>
#include <mutex>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;

constexpr auto kLimit = 20s;

// ---- waveform cache -----------------------------------------------------------

class WaveformCacheTest : public testing::Test {
protected:
    void SetUp() override
    {
        settings = std::make_unique<Setting::SettingService>(metrics);
        hub = std::make_unique<Event::EventService>();
        edit = std::make_unique<Edit::EditService>();
        input = std::make_unique<Plugin::InputService>();
        output = std::make_unique<Plugin::OutputService>();
        audio = std::make_unique<Cache::AudioCache>();
        waveforms = std::make_unique<Cache::WaveformCache>(nullptr, audio.get());
        // Commands an earlier test left posted run now, before anyone listens.
        Platform::MainDispatcher::processEvents();
        hub->add<Event::EventService::WaveformReady>([this] { ++ready; });
    }
    void TearDown() override
    {
        waveforms.reset();
        audio.reset();
        output.reset();
        input.reset();
        edit.reset();
        hub.reset();
        settings.reset();
    }

    // A silent 48 kHz WAV from ffmpeg.
    std::wstring makeWav(const char* name, double seconds)
    {
        const auto path = folder.path() / name;
        const std::string command = "ffmpeg -hide_banner -loglevel error -y -f lavfi -i anullsrc=r=48000 -t " +
                                    std::to_string(seconds) + " " + path.string();
        EXPECT_EQ(std::system(command.c_str()), 0);
        return path.wstring();
    }

    // Handles main-thread events until list 8 has fired count times.
    bool waitReady(int count)
    {
        return MainLoopTest::processEventsUntil([&] { return ready >= count; }, kLimit);
    }

    // Stops the next build after its first second until the gate opens.
    struct Gate {
        std::mutex mutex;
        std::condition_variable changed;
        bool entered = false;
        bool open = false;
    };
    std::shared_ptr<Gate> holdBuilds()
    {
        auto gate = std::make_shared<Gate>();
        waveforms->setBlockHook([gate](std::int32_t) {
            std::unique_lock lock(gate->mutex);
            gate->entered = true;
            gate->changed.notify_all();
            gate->changed.wait_for(lock, kLimit, [&] { return gate->open; });
        });
        return gate;
    }
    static bool waitEntered(Gate& gate)
    {
        std::unique_lock lock(gate.mutex);
        return gate.changed.wait_for(lock, kLimit, [&] { return gate.entered; });
    }
    static void openGate(Gate& gate)
    {
        std::lock_guard lock(gate.mutex);
        gate.open = true;
        gate.changed.notify_all();
    }

    TestSupport::TempFolder folder{TestSupport::TempFolder::memoryBase()};
    SettingTest::SettingEnvironment environment;
    SettingTest::FakeMetrics metrics;
    std::unique_ptr<Setting::SettingService> settings;
    std::unique_ptr<Event::EventService> hub;
    std::unique_ptr<Edit::EditService> edit;
    std::unique_ptr<Plugin::InputService> input;
    std::unique_ptr<Plugin::OutputService> output;
    std::unique_ptr<Cache::AudioCache> audio;
    std::unique_ptr<Cache::WaveformCache> waveforms;
    int ready = 0;
};

TEST_F(WaveformCacheTest, TenAndAHalfSecondsGiveElevenSecondsOfColumnsAnnouncedByListEight)
{
    const std::wstring path = makeWav("tone.wav", 10.5);
    EXPECT_FALSE(waveforms->getWaveform(path, 0)); // queued, never waited for
    ASSERT_TRUE(waitReady(1));
    auto waveform = waveforms->getWaveform(path, 0);
    ASSERT_TRUE(waveform);
    EXPECT_EQ(waveform->columnCount, 1408);
    EXPECT_EQ(waveform->columns.getSize(), 2816u);
    EXPECT_EQ(waveforms->getStore().getStoredSize(), 11u * 256u);
    // Silence: every column {128, 128}.
    const std::uint8_t* bytes = waveform->columns.getData();
    EXPECT_EQ(bytes[0], 128);
    EXPECT_EQ(bytes[2815], 128);
    // The blocks came through the audio cache.
    EXPECT_TRUE(audio->getStore().find({path, 10}));
    EXPECT_EQ(ready, 1);
}

TEST_F(WaveformCacheTest, PlaybackAnExportOrClosingAbandonABuildThatIsQueuedAgainLater)
{
    const std::wstring path = makeWav("long.wav", 4.0);
    const std::shared_ptr<Edit::Scene> scene = edit->getCurrentScene();
    ASSERT_TRUE(scene);
    struct Case {
        const char* name;
        std::function<void(bool)> set;
    };
    const std::vector<Case> cases = {
        {"playing", [&](bool on) { scene->playing.store(on ? 1 : 0); }},
        {"export", [&](bool on) { output->setCurrentExport(on); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto gate = holdBuilds();
        EXPECT_FALSE(waveforms->getWaveform(path, 0));
        ASSERT_TRUE(waitEntered(*gate));
        c.set(true);
        openGate(*gate);
        waveforms->getPreloadThread().waitTasks();
        EXPECT_FALSE(waveforms->getStore().find({path, 0}));
        // Nothing was posted.
        MainLoopTest::processEventsUntil([] { return false; }, 50ms);
        EXPECT_EQ(ready, 0);
        // While the condition holds a new build gives up at once.
        waveforms->setBlockHook({});
        EXPECT_FALSE(waveforms->getWaveform(path, 0));
        waveforms->getPreloadThread().waitTasks();
        EXPECT_FALSE(waveforms->getStore().find({path, 0}));
        c.set(false);
    }
    // Asked again afterwards, it is built.
    EXPECT_FALSE(waveforms->getWaveform(path, 0));
    ASSERT_TRUE(waitReady(1));
    EXPECT_TRUE(waveforms->getWaveform(path, 0));

    // Closing: the build under way gives up, the thread ends.
    const std::wstring other = makeWav("other.wav", 3.0);
    auto gate = holdBuilds();
    EXPECT_FALSE(waveforms->getWaveform(other, 0));
    ASSERT_TRUE(waitEntered(*gate));
    std::thread closer([&] { waveforms->stop(); });
    while (!waveforms->isStopped())
        std::this_thread::yield();
    openGate(*gate);
    closer.join();
    EXPECT_FALSE(waveforms->getStore().find({other, 0}));
    EXPECT_TRUE(waveforms->shouldAbort());
}

TEST_F(WaveformCacheTest, APauseAbandonsTheBuildUnderWayAndTheLoaderBuildsAgainAfterIt)
{
    const std::wstring path = makeWav("paused.wav", 3.0);
    auto gate = holdBuilds();
    EXPECT_FALSE(waveforms->getWaveform(path, 0));
    ASSERT_TRUE(waitEntered(*gate));
    // pause waits for the build, which sees the flag once the gate opens.
    std::thread pauser([&] { waveforms->pause(); });
    const auto deadline = std::chrono::steady_clock::now() + kLimit;
    while (!waveforms->isPaused() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    EXPECT_TRUE(waveforms->isPaused());
    openGate(*gate);
    pauser.join();
    EXPECT_FALSE(waveforms->isPaused());
    EXPECT_FALSE(waveforms->isStopped());
    EXPECT_FALSE(waveforms->getStore().find({path, 0}));

    // Unlike stop, the loader goes on: asked again, the waveform is built,
    // and a paused clear empties the store and leaves the flag lowered.
    waveforms->setBlockHook({});
    EXPECT_FALSE(waveforms->getWaveform(path, 0));
    ASSERT_TRUE(waitReady(1));
    EXPECT_TRUE(waveforms->getWaveform(path, 0));
    waveforms->clearPaused();
    EXPECT_FALSE(waveforms->getStore().find({path, 0}));
    EXPECT_FALSE(waveforms->isPaused());
}

TEST_F(WaveformCacheTest, WithTwoBuildsQueuedAThirdRequestIsDropped)
{
    const std::wstring first = makeWav("a.wav", 2.0);
    const std::wstring second = makeWav("b.wav", 1.0);
    const std::wstring third = makeWav("c.wav", 1.0);
    const std::wstring fourth = makeWav("d.wav", 1.0);
    auto gate = holdBuilds();
    EXPECT_FALSE(waveforms->getWaveform(first, 0));
    ASSERT_TRUE(waitEntered(*gate)); // running, no longer queued
    EXPECT_FALSE(waveforms->getWaveform(second, 0));
    EXPECT_FALSE(waveforms->getWaveform(third, 0));
    EXPECT_EQ(waveforms->getPreloadThread().getTaskCount(), 2u);
    EXPECT_FALSE(waveforms->getWaveform(fourth, 0)); // dropped, returns at once
    EXPECT_EQ(waveforms->getPreloadThread().getTaskCount(), 2u);
    openGate(*gate);
    ASSERT_TRUE(waitReady(3));
    EXPECT_TRUE(waveforms->getWaveform(first, 0));
    EXPECT_TRUE(waveforms->getWaveform(second, 0));
    EXPECT_TRUE(waveforms->getWaveform(third, 0));
    // The dropped one was not queued; asking again queues it.
    EXPECT_FALSE(waveforms->getWaveform(fourth, 0));
    ASSERT_TRUE(waitReady(4));
    EXPECT_TRUE(waveforms->getWaveform(fourth, 0));
}

} // namespace
