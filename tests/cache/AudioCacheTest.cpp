// The audio cache: locating a position, the box-filter resampling at any
// rate, speed and direction against hand-computed values and against samples
// made by the ffmpeg command line and averaged by numpy, the end of a source,
// failing reads, scene blocks through a renderer double and the
// scene-changed listener. Files are served by a fake reader; every call runs
// under a time-out, so a call that would wait forever fails instead of
// stalling the suite.

#include "cache/AudioCache.h"
#include "edit/EditService.h"
#include "edit/Scene.h"
#include "event/EventService.h"
#include "media/AudioBlockBuffer.h"
#include "plugin/io/InputFile.h"
#include "render/AudioSection.h"

#include "support/PythonOracle.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <future>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Cache::AudioCache;

constexpr auto kAudioCallTimeout = 60s;

template <typename F>
auto withinTimeLimit(F&& function)
{
    auto future = std::async(std::launch::async, std::forward<F>(function));
    if (future.wait_for(kAudioCallTimeout) != std::future_status::ready) {
        ADD_FAILURE() << "a cache call did not return";
        std::abort(); // the call still waits inside the cache
    }
    return future.get();
}

// A file of the given samples (planar; one or two channels) at a rate; each
// readAudio gives one second, the last one shorter, nothing past the end.
class FakeAudioFile : public Plugin::InputFile {
public:
    FakeAudioFile(std::uint32_t rate, std::vector<std::vector<float>> channels) : channels_(std::move(channels))
    {
        streamFlags = kAudio;
        sampleRate = rate;
        channelCount = static_cast<std::uint32_t>(channels_.size());
        sampleCount = static_cast<std::int64_t>(channels_.front().size());
    }
    std::shared_ptr<Media::AudioBlockBuffer> readAudio(std::int32_t block) override
    {
        ++reads;
        if (failNext.exchange(false))
            throw std::runtime_error("read failed");
        const std::int64_t begin = std::int64_t{block} * sampleRate;
        if (block < 0 || begin >= sampleCount)
            return nullptr;
        const std::int64_t end = std::min<std::int64_t>(begin + sampleRate, sampleCount);
        auto buffer = std::make_shared<Media::AudioBlockBuffer>();
        buffer->allocate(static_cast<std::uint32_t>(end - begin), channelCount);
        for (std::uint32_t c = 0; c < channelCount; ++c)
            std::copy(channels_[c].begin() + begin, channels_[c].begin() + end, buffer->getChannelData(c));
        return buffer;
    }

    std::atomic<int> reads{0};
    std::atomic<bool> failNext{false};

private:
    std::vector<std::vector<float>> channels_;
};

// Sample i of the ramp: exact in float, distinct for every index used here.
float ramp(std::int64_t i)
{
    return static_cast<float>(i % 200000) / 262144.0f;
}

std::vector<float> rampSamples(std::int64_t count, float sign = 1.0f)
{
    std::vector<float> samples(static_cast<std::size_t>(count));
    for (std::int64_t i = 0; i < count; ++i)
        samples[static_cast<std::size_t>(i)] = sign * ramp(i);
    return samples;
}

std::vector<float> channel(const Media::AudioBuffer& buffer, std::uint32_t c)
{
    const float* data = buffer.getChannelData(c);
    return {data, data + buffer.samples};
}

class AudioCacheTest : public testing::Test {
protected:
    void SetUp() override
    {
        for (const int id : {5, 6}) {
            auto scene = std::make_shared<Edit::Scene>(id);
            scene->setVideoRate(30, 1);
            scene->audioRate = 48000;
            edit.getProject().addScene(std::move(scene));
        }
        cache.setFileOpener([this](const std::wstring& name) -> std::shared_ptr<Plugin::InputFile> {
            std::lock_guard lock(filesMutex);
            auto found = files.find(name);
            return found == files.end() ? nullptr : found->second;
        });
    }
    std::shared_ptr<FakeAudioFile> addFile(const std::wstring& name, std::uint32_t rate,
                                           std::vector<std::vector<float>> channels)
    {
        auto file = std::make_shared<FakeAudioFile>(rate, std::move(channels));
        std::lock_guard lock(filesMutex);
        files[name] = file;
        return file;
    }
    std::unique_ptr<Media::AudioBuffer> get(const std::wstring& name, std::int64_t position, std::int32_t rate,
                                            std::int32_t count, double offset, double speed)
    {
        return withinTimeLimit([&] { return cache.getAudioBuffer(name, 0, {position, rate}, count, offset, speed); });
    }

    Event::EventService hub;
    Edit::EditService edit;
    AudioCache cache;
    std::mutex filesMutex;
    std::map<std::wstring, std::shared_ptr<FakeAudioFile>> files;
};

TEST(AudioCacheLocate, MapsPositionSpeedAndOffsetToBlockSampleAndRemainder)
{
    struct Case {
        std::int64_t position;
        std::int32_t rate;
        std::int32_t sourceRate;
        double offset;
        double speed;
        std::int64_t step;
        std::int32_t block;
        std::int32_t sample;
        std::int64_t remainder;
    };
    const Case cases[] = {
        {48000, 48000, 48000, 0.0, 1.0, 48000, 1, 0, 0},      // block 1, sample 0 exactly
        {1, 48000, 44100, 0.0, 1.0, 44100, 0, 0, 44100},      // 44100 of 48000 units in
        {48001, 48000, 44100, 0.0, 1.0, 44100, 1, 0, 44100},  // 44101 source samples, minus 44100
        {100, 48000, 48000, 0.0, 2.0, 96000, 0, 200, 0},      // twice as far
        {100, 48000, 48000, 0.0, -2.0, 96000, 0, 200, 0},     // the sign does not enter
        {100, 48000, 48000, 0.5, 1.0, 48000, 0, 24100, 0},    // half a second further on
        {0, 48000, 48000, -10.0, 1.0, 48000, 0, 0, 0},        // clamps to the start
        {1, 48000, 44100, 0.0, 1.5, 66150, 0, 1, 18150},      // |44100 × 1.5|
        {10, 48000, 48000, 0.0, 0.0, 0, 0, 0, 0},             // speed 0: no step
        {3, 48000, 44100, 0.0, 0.333333, 14700, 0, 0, 44100}, // llround(14699.985)
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(testing::Message() << "position " << test.position << " speed " << test.speed << " offset "
                                        << test.offset);
        const AudioCache::Location at =
            AudioCache::locate({test.position, test.rate}, test.sourceRate, test.offset, test.speed);
        EXPECT_EQ(at.step, test.step);
        EXPECT_EQ(at.block, test.block);
        EXPECT_EQ(at.sampleInBlock, test.sample);
        EXPECT_EQ(at.remainder, test.remainder);
    }
}

TEST_F(AudioCacheTest, SpeedOneReadsTheSamplesExactlyAcrossBlocks)
{
    addFile(L"/a/ramp.wav", 48000, {rampSamples(150000), rampSamples(150000, -1.0f)});
    // Position 48000 is sample 0 of block 1; the stretch runs into block 2.
    auto result = get(L"/a/ramp.wav", 48000 - 100, 48000, 48100 + 50, 0.0, 1.0);
    ASSERT_NE(result, nullptr);
    ASSERT_EQ(result->channels, 2u);
    ASSERT_EQ(result->samples, 48150u);
    EXPECT_EQ(result->getChannelData(0)[100], ramp(48000));
    for (std::uint32_t i = 0; i < result->samples; ++i) {
        ASSERT_EQ(result->getChannelData(0)[i], ramp(47900 + i)) << i;
        ASSERT_EQ(result->getChannelData(1)[i], -ramp(47900 + i)) << i;
    }
    EXPECT_EQ(cache.getStore().getEntryCount(), 3u); // blocks 0, 1, 2
    EXPECT_EQ(cache.getStore().getStoredSize(), 2u * 4u * (48000u + 48000u + 48000u));
}

TEST_F(AudioCacheTest, SpeedTwoAveragesPairsAndNegativeSpeedReversesTheStretch)
{
    addFile(L"/a/ramp.wav", 48000, {rampSamples(150000)});
    const std::int64_t position = 23990; // source sample 47980: pairs cross into block 1
    auto twice = get(L"/a/ramp.wav", position, 48000, 40, 0.0, 2.0);
    ASSERT_NE(twice, nullptr);
    for (std::uint32_t i = 0; i < 40; ++i) {
        const std::int64_t s = 2 * position + 2 * i;
        ASSERT_EQ(twice->getChannelData(0)[i], (ramp(s) + ramp(s + 1)) / 2) << i;
        // A mono source feeds both channels.
        ASSERT_EQ(twice->getChannelData(1)[i], twice->getChannelData(0)[i]) << i;
    }

    auto forward = get(L"/a/ramp.wav", 47990, 48000, 30, 0.0, 1.0);
    auto backward = get(L"/a/ramp.wav", 47990, 48000, 30, 0.0, -1.0);
    auto reversed = channel(*forward, 0);
    std::reverse(reversed.begin(), reversed.end());
    EXPECT_EQ(channel(*backward, 0), reversed);
    EXPECT_EQ(channel(*backward, 1), reversed);
    auto backTwice = get(L"/a/ramp.wav", position, 48000, 40, 0.0, -2.0);
    auto twiceReversed = channel(*twice, 0);
    std::reverse(twiceReversed.begin(), twiceReversed.end());
    EXPECT_EQ(channel(*backTwice, 0), twiceReversed);
}

TEST_F(AudioCacheTest, SpeedZeroOffsetClampAndNoSource)
{
    addFile(L"/a/ramp.wav", 48000, {rampSamples(50000)});
    auto still = get(L"/a/ramp.wav", 1000, 48000, 1600, 0.0, 0.0);
    ASSERT_NE(still, nullptr);
    EXPECT_EQ(still->samples, 1600u);
    EXPECT_EQ(channel(*still, 0), std::vector<float>(1600, 0.0f));
    EXPECT_EQ(channel(*still, 1), std::vector<float>(1600, 0.0f));

    auto clamped = get(L"/a/ramp.wav", 0, 48000, 64, -10.0, 1.0);
    auto start = get(L"/a/ramp.wav", 0, 48000, 64, 0.0, 1.0);
    EXPECT_EQ(channel(*clamped, 0), channel(*start, 0));
    EXPECT_EQ(clamped->getChannelData(0)[5], ramp(5));

    // No such file, and a scene id that does not exist: rate 0, no result.
    EXPECT_EQ(get(L"/a/missing.wav", 0, 48000, 64, 0.0, 1.0), nullptr);
    EXPECT_EQ(get(L"*77", 0, 48000, 64, 0.0, 1.0), nullptr);
    EXPECT_EQ(cache.getSourceRate(L"/a/ramp.wav"), 48000);
    EXPECT_EQ(cache.getSourceRate(L"*5"), 48000);
}

TEST_F(AudioCacheTest, ACountPastTheEndGivesTheSamplesThenSilence)
{
    struct Case {
        const char* what;
        std::int64_t length; // samples of the source
        std::int64_t position;
        double speed;
        std::uint32_t available;
    };
    const Case cases[] = {
        // The last block is short: nothing is read past its last sample.
        {"short last block", 72000, 70000, 1.0, 2000},
        // Two whole blocks: block 2 does not exist.
        {"missing next block", 96000, 95000, 1.0, 1000},
        // Backwards: the samples produced, reversed, then silence.
        {"backward", 72000, 70000, -1.0, 2000},
        // The first block itself is missing: silence.
        {"first block missing", 48000, 50000, 1.0, 0},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        const std::wstring name = L"/a/end" + std::to_wstring(test.length) + L".wav";
        addFile(name, 48000, {rampSamples(test.length)});
        auto result = get(name, test.position, 48000, 4000, 0.0, test.speed);
        ASSERT_NE(result, nullptr);
        ASSERT_EQ(result->samples, 4000u);
        for (std::uint32_t i = 0; i < test.available; ++i) {
            const std::int64_t source = test.speed > 0 ? test.position + i : test.position + (test.available - 1 - i);
            ASSERT_EQ(result->getChannelData(0)[i], ramp(source)) << i;
        }
        for (std::uint32_t i = test.available; i < 4000; ++i)
            ASSERT_EQ(result->getChannelData(0)[i], 0.0f) << i;
    }
}

TEST_F(AudioCacheTest, ConstantAt44100ReadAt48000IsExactlyOneEverywhere)
{
    addFile(L"/a/one.wav", 44100, {std::vector<float>(44100 * 3, 1.0f)});
    for (const double speed : {1.0, 1.5, -1.0, 0.75}) {
        SCOPED_TRACE(speed);
        auto result = get(L"/a/one.wav", 12345, 48000, 48000, 0.0, speed);
        ASSERT_NE(result, nullptr);
        EXPECT_EQ(channel(*result, 0), std::vector<float>(48000, 1.0f));
        EXPECT_EQ(channel(*result, 1), std::vector<float>(48000, 1.0f));
    }
    // 44100 to 48000: output sample 1 blends source samples 0 and 1 by
    // 3900 and 40200 units of 44100.
    std::vector<float> steps(44100 * 2);
    for (std::size_t i = 0; i < steps.size(); ++i)
        steps[i] = static_cast<float>(i);
    addFile(L"/a/steps.wav", 44100, {steps});
    auto blended = get(L"/a/steps.wav", 0, 48000, 3, 0.0, 1.0);
    EXPECT_EQ(blended->getChannelData(0)[0], 0.0f);
    EXPECT_EQ(blended->getChannelData(0)[1], static_cast<float>(40200.0 / 44100.0));
    EXPECT_EQ(blended->getChannelData(0)[2], static_cast<float>((7800.0 + 36300.0 * 2) / 44100.0));
}

TEST_F(AudioCacheTest, MatchesFfmpegSamplesAndNumpyPairMeans)
{
    TestSupport::TempFolder folder;
    const std::string raw = (folder.path() / "sine.f32").string();
    const std::string command =
        "ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i "
        "\"sine=frequency=441:sample_rate=48000:duration=2.5\" -f f32le -ac 1 '" +
        raw + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    std::ifstream in(raw, std::ios::binary);
    std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    ASSERT_EQ(bytes.size(), 120000u * 4);
    std::vector<float> samples(bytes.size() / 4);
    std::memcpy(samples.data(), bytes.data(), bytes.size());
    addFile(L"/a/sine.wav", 48000, {samples});

    // numpy reads the same file: speed 1 is the samples themselves, speed 2
    // the float32 means of the pairs.
    const std::string output = TestSupport::runPython(R"(
import sys, numpy as np
x = np.fromfile(sys.argv[1] if len(sys.argv) > 1 else sys.stdin.readline().strip(), dtype='<f4')
one = x[47000:47000 + 2000]
pairs = x[2 * 23000:2 * 23000 + 2 * 2000].reshape(-1, 2)
two = ((pairs[:, 0] + pairs[:, 1]) / np.float32(2)).astype(np.float32)
print(' '.join(repr(float(v)) for v in np.concatenate([one, two])))
)",
                                                      raw + "\n");
    const std::vector<float> expected = TestSupport::parseFloats(output);
    ASSERT_EQ(expected.size(), 4000u);

    auto one = get(L"/a/sine.wav", 47000, 48000, 2000, 0.0, 1.0);
    auto two = get(L"/a/sine.wav", 23000, 48000, 2000, 0.0, 2.0);
    EXPECT_EQ(channel(*one, 0), std::vector<float>(expected.begin(), expected.begin() + 2000));
    EXPECT_EQ(channel(*two, 0), std::vector<float>(expected.begin() + 2000, expected.end()));
}

TEST_F(AudioCacheTest, AFailedReadStoresNothingAndTheNextRequestReadsAgain)
{
    auto file = addFile(L"/a/flaky.wav", 48000, {rampSamples(48000)});
    file->failNext = true;
    auto failed = get(L"/a/flaky.wav", 10, 48000, 8, 0.0, 1.0);
    ASSERT_NE(failed, nullptr);
    EXPECT_EQ(channel(*failed, 0), std::vector<float>(8, 0.0f));
    EXPECT_FALSE(cache.getStore().isStoredOrPending({L"/a/flaky.wav", 0}));
    auto again = get(L"/a/flaky.wav", 10, 48000, 8, 0.0, 1.0);
    EXPECT_EQ(again->getChannelData(0)[0], ramp(10));
    EXPECT_EQ(file->reads.load(), 2);
}

TEST_F(AudioCacheTest, PreloadLoadsEveryBlockTheSameGetNeeds)
{
    auto file = addFile(L"/a/long.wav", 48000, {rampSamples(48000 * 6)});
    // Speed 2 from position 40000 over 30000 samples: source 80000..140000,
    // blocks 1 and 2.
    cache.preload(L"/a/long.wav", 0, {40000, 48000}, 30000, 0.0, 2.0);
    cache.getStore().getLoaderThread().waitTasks();
    EXPECT_FALSE(cache.getStore().isStored({L"/a/long.wav", 0}));
    EXPECT_TRUE(cache.getStore().isStored({L"/a/long.wav", 1}));
    EXPECT_TRUE(cache.getStore().isStored({L"/a/long.wav", 2}));
    EXPECT_FALSE(cache.getStore().isStored({L"/a/long.wav", 3}));
    const int reads = file->reads.load();
    get(L"/a/long.wav", 40000, 48000, 30000, 0.0, 2.0);
    EXPECT_EQ(file->reads.load(), reads);
}

TEST_F(AudioCacheTest, SceneBlocksAreRenderedOnceAndDroppedWhenTheSceneChanges)
{
    std::mutex mutex;
    std::map<std::pair<int, int>, int> renders;
    cache.setSceneRenderer([&](Edit::Scene& scene, std::int32_t second, AudioCache::SceneBlockDone done) {
        {
            std::lock_guard lock(mutex);
            ++renders[{scene.getId(), second}];
        }
        auto block = std::make_shared<Media::AudioBlockBuffer>();
        block->allocate(48000, 2);
        for (std::uint32_t i = 0; i < 48000; ++i) {
            block->getChannelData(0)[i] = static_cast<float>(scene.getId() * 10 + second);
            block->getChannelData(1)[i] = 0.5f;
        }
        done(block);
    });
    auto rendersOf = [&](int scene, int second) {
        std::lock_guard lock(mutex);
        return renders[{scene, second}];
    };

    // Neither stored nor pending: getAudioBuffer asks for the render itself
    // instead of returning silence for a block nobody renders.
    auto first = get(L"*5", 48000 + 10, 48000, 4, 0.0, 1.0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->getChannelData(0)[0], 51.0f);
    EXPECT_EQ(first->getChannelData(1)[3], 0.5f);
    EXPECT_EQ(rendersOf(5, 1), 1);

    // preload renders the blocks the same call needs, once.
    cache.preload(L"*5", 0, {47990, 48000}, 20, 0.0, 1.0);
    cache.preload(L"*6", 0, {0, 48000}, 20, 0.0, 1.0);
    EXPECT_EQ(rendersOf(5, 0), 1);
    EXPECT_EQ(rendersOf(5, 1), 1);
    EXPECT_EQ(rendersOf(6, 0), 1);
    auto across = get(L"*5", 47990, 48000, 20, 0.0, 1.0);
    EXPECT_EQ(across->getChannelData(0)[9], 50.0f);
    EXPECT_EQ(across->getChannelData(0)[10], 51.0f);

    addFile(L"/a/ramp.wav", 48000, {rampSamples(1000)});
    get(L"/a/ramp.wav", 0, 48000, 8, 0.0, 1.0);

    // An edit of scene 5 drops "*5" blocks only.
    hub.fire<Event::EventService::CurrentScene>(5);
    EXPECT_FALSE(cache.getStore().isStored({L"*5", 0}));
    EXPECT_FALSE(cache.getStore().isStored({L"*5", 1}));
    EXPECT_TRUE(cache.getStore().isStored({L"*6", 0}));
    EXPECT_TRUE(cache.getStore().isStored({L"/a/ramp.wav", 0}));
    get(L"*5", 48000, 48000, 4, 0.0, 1.0);
    EXPECT_EQ(rendersOf(5, 1), 2);
}

TEST_F(AudioCacheTest, AFailedSceneRenderGivesSilenceAndIsTriedAgain)
{
    std::atomic<int> calls{0};
    cache.setSceneRenderer([&](Edit::Scene&, std::int32_t, AudioCache::SceneBlockDone) {
        ++calls; // drops done: the render failed
    });
    auto silent = get(L"*5", 0, 48000, 16, 0.0, 1.0);
    ASSERT_NE(silent, nullptr);
    EXPECT_EQ(channel(*silent, 0), std::vector<float>(16, 0.0f));
    EXPECT_FALSE(cache.getStore().isStoredOrPending({L"*5", 0}));
    get(L"*5", 0, 48000, 16, 0.0, 1.0);
    EXPECT_EQ(calls.load(), 2);
}

TEST_F(AudioCacheTest, AThreadWalkingItsOwnSceneSoundWaitsABoundedTimeForASceneBlock)
{
    // The worker's render cannot finish while the asking thread holds what
    // it needs (a script engine): here it keeps done until the test gives
    // it back.
    std::mutex mutex;
    std::vector<AudioCache::SceneBlockDone> held;
    cache.setSceneRenderer([&](Edit::Scene&, std::int32_t, AudioCache::SceneBlockDone done) {
        std::lock_guard lock(mutex);
        held.push_back(std::move(done));
    });

    auto asked = withinTimeLimit([&] {
        const Render::RenderWorkerBase::AudioSection::ThisThreadWalk walking;
        EXPECT_TRUE(Render::RenderWorkerBase::AudioSection::isWalkingOnThisThread());
        // Started, then given up: silence, the render still pending. A
        // second request neither starts another render nor waits forever.
        auto first = cache.getAudioBuffer(L"*5", 0, {0, 48000}, 8, 0.0, 1.0);
        auto second = cache.getAudioBuffer(L"*5", 0, {0, 48000}, 8, 0.0, 1.0);
        return std::make_pair(std::move(first), std::move(second));
    });
    EXPECT_FALSE(Render::RenderWorkerBase::AudioSection::isWalkingOnThisThread());
    ASSERT_NE(asked.first, nullptr);
    ASSERT_NE(asked.second, nullptr);
    EXPECT_EQ(channel(*asked.first, 0), std::vector<float>(8, 0.0f));
    EXPECT_EQ(channel(*asked.second, 0), std::vector<float>(8, 0.0f));
    ASSERT_EQ(held.size(), 1u);
    EXPECT_TRUE(cache.getStore().isStoredOrPending({L"*5", 0}));

    // Once the render completes, the block is stored and read.
    auto block = std::make_shared<Media::AudioBlockBuffer>();
    block->allocate(48000, 2);
    std::fill_n(block->getChannelData(0), 48000, 0.25f);
    std::fill_n(block->getChannelData(1), 48000, 0.25f);
    held.front()(block);
    auto later = get(L"*5", 0, 48000, 8, 0.0, 1.0);
    EXPECT_EQ(channel(*later, 0), std::vector<float>(8, 0.25f));
}

} // namespace
