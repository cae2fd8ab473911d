// The audio render worker: the sample arithmetic (checked against Python's
// exact fractions), the audio walk (which objects sound, time controls,
// groups, the order of the mix), the request kinds, the recursion guard,
// scene-audio seconds assembled from frames, pre-input audio whose event is
// set on every way out, and a failing walk that waits for the queued tasks.
// Every wait has a time-out, so a hang fails instead of stalling the suite.
#include "render/RenderAudioWorker.h"

#include "cache/AudioCache.h"
#include "edit/EditService.h"
#include "edit/Object.h"
#include "edit/Scene.h"
#include "effect/EffectItemInteger.h"
#include "effect/object/GroupAudioControl.h"
#include "media/AudioBlockBuffer.h"
#include "render/AudioRenderObject.h"
#include "render/AudioSection.h"

#include "support/LogCapture.h"
#include "support/PythonOracle.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using Render::AudioRenderObject;
using Render::RenderAudioWorker;
using Render::RenderTaskType;
using testing::ElementsAre;
namespace EffectType = Effect::EffectType;
namespace EffectMedia = Effect::EffectMedia;

// An upper bound, not a delay: a wait given this limit returns as soon as its condition holds, so
// only a hang costs the full 20 seconds.
constexpr auto kAudioLimit = std::chrono::seconds(20);

// The sound every fake input makes: a value per absolute sample of the
// scene, exact in float, so frames rendered apart can be compared with a
// second assembled from them.
float soundAt(std::int64_t sample, float scale)
{
    // The remainder stays below 100000 and the divisor is 2 to the 17th, so the quotient has no
    // rounding error. Scales of 1 and 0.5 and sums of a few sounds stay exact too, which lets the
    // tests compare with ==. The pattern repeats after 100000 samples.
    return scale * static_cast<float>(sample % 100000) / 131072.0f;
}

// Collects lines from effects that run on worker threads, in the order they call in. The tests
// compare whole sequences, so a line that is extra, absent or out of order fails them.
class AudioJournal {
public:
    void add(std::string line)
    {
        std::lock_guard lock(mutex_);
        lines_.push_back(std::move(line));
    }
    // Hands out a copy made under the lock, so a test can go through it while tasks may still be
    // adding lines.
    std::vector<std::string> lines()
    {
        std::lock_guard lock(mutex_);
        return lines_;
    }

private:
    std::mutex mutex_;
    std::vector<std::string> lines_;
};

// An audio input: logs the frame and window its task sees and returns the
// window's samples of soundAt, times scale.
class FakeAudioInput : public Effect::EffectBase {
public:
    FakeAudioInput(AudioJournal& journal, std::string tag, std::uint8_t media, float scale)
        : EffectBase(L"テスト音声", EffectType::Input, media), journal(journal), tag(std::move(tag)), scale(scale)
    {
    }
    std::unique_ptr<Media::AudioBuffer> inputAudio(Render::RenderObject& context) override
    {
        // The sample window comes from the audio context alone, so a task that arrives without one
        // throws instead of returning a made-up block.
        AudioRenderObject* audio = context.audioObject;
        if (!audio)
            throw std::runtime_error("no audio context");
        // A copy taken before the hook runs: what onInput does to the context changes neither the
        // journal line nor the samples returned.
        const Render::SampleRange range = audio->sampleRange;
        journal.add(tag + " f=" + std::to_string(audio->frame) + " start=" + std::to_string(range.start) +
                    " offset=" + std::to_string(range.objectOffset) + (audio->audioGroupObject ? " group" : ""));
        if (onInput)
            onInput(*audio);
        auto block = std::make_unique<Media::AudioBuffer>();
        block->allocate(static_cast<std::uint32_t>(range.count), 2);
        for (std::int32_t i = 0; i < range.count; ++i) {
            // Samples are numbered from the start of the scene, not of the object or frame, so a
            // window shifted by even one sample gives other values. The right channel is the
            // negated left, which exposes swapped channels.
            block->getChannelData(0)[i] = soundAt(range.start + i, scale);
            block->getChannelData(1)[i] = -soundAt(range.start + i, scale);
        }
        return block;
    }
    // Runs during the walk, before the object's sound is made. Tests use the hook to throw, to ask
    // for another block or to note the thread.
    void prepareAudio(Render::RenderObject& context) override
    {
        if (onPrepare)
            onPrepare(context);
    }
    std::shared_ptr<EffectBase> create() override { return nullptr; }

    // Held by reference, so the fixture's journal has to outlive the tasks that call this effect.
    AudioJournal& journal;
    std::string tag;
    float scale;
    std::function<void(Render::RenderObject&)> onPrepare;
    std::function<void(AudioRenderObject&)> onInput;
};

// An output that mixes with the context's gains.
class FakeAudioOutput : public Effect::EffectBase {
public:
    explicit FakeAudioOutput(std::uint8_t media) : EffectBase(L"テスト出力", EffectType::Output, media) {}
    // Adds to the target instead of overwriting it, so objects output one after another are mixed.
    // Without an audio context both gains are 1.
    void outputAudio(Render::RenderObject& context, Media::AudioBuffer& target, Media::AudioBuffer* block) override
    {
        AudioRenderObject* audio = context.audioObject;
        const float left = audio ? audio->leftGain : 1.0f;
        const float right = audio ? audio->rightGain : 1.0f;
        // The shorter of the two buffers sets the length, so neither is read or written past its
        // end.
        for (std::uint32_t i = 0; i < std::min(target.samples, block->samples); ++i) {
            target.getChannelData(0)[i] += block->getChannelData(0)[i] * left;
            target.getChannelData(1)[i] += block->getChannelData(1)[i] * right;
        }
        if (onOutput)
            onOutput();
    }
    std::shared_ptr<EffectBase> create() override { return nullptr; }
    std::function<void()> onOutput;
};

// A control of any name with a layer-range item.
class FakeAudioControl : public Effect::EffectBase {
public:
    FakeAudioControl(AudioJournal& journal, std::string tag, const wchar_t* name, std::uint8_t media)
        : EffectBase(name, EffectType::Control, media), journal(journal), tag(std::move(tag))
    {
    }
    void prepareAudio(Render::RenderObject& context) override
    {
        if (onPrepare)
            onPrepare(context);
    }
    void controlAudio(Render::RenderObject& context) override
    {
        // Controls make no sound; this line is how a test sees that the control's task ran, at
        // which frame, and where it fell among the inputs.
        journal.add(tag + ".control f=" + std::to_string(context.frame));
    }
    Effect::EffectItemInteger* getLayerRange() override { return &range; }
    std::shared_ptr<EffectBase> create() override { return nullptr; }

    AudioJournal& journal;
    std::string tag;
    Effect::EffectItemInteger range{items, L"対象レイヤー数", 1, 1, 0, 100};
    std::function<void(Render::RenderObject&)> onPrepare;
};

class FakeAudioGroup : public Effect::GroupAudioControl {
public:
    // Both channels get the same gain. The count becomes the value of the layer-range item: with
    // 1, a group on layer 1 covers layer 2 but not layer 3.
    FakeAudioGroup(std::int32_t count, float gain) : count(count)
    {
        leftGain = gain;
        rightGain = gain;
    }
    Effect::EffectItemInteger* getLayerRange() override { return &range; }
    std::shared_ptr<EffectBase> create() override { return nullptr; }
    // Must stay declared above range: members are initialised in declaration order, and the
    // initialiser of range reads this one.
    std::int32_t count;
    Effect::EffectItemInteger range{items, L"対象レイヤー数", count, 1, 0, 100};
};

// Adds an object to the scene and hands it back. The end frame is inclusive: an object from 0 to
// 40 sounds for 41 frames, which is 65600 samples at 1600 per frame.
std::shared_ptr<Edit::Object> placeAudio(Edit::Scene& scene, std::int32_t layer, std::int32_t start, std::int32_t end,
                                         std::vector<std::shared_ptr<Effect::EffectBase>> effects)
{
    auto object = std::make_shared<Edit::Object>();
    object->layerIndex = layer;
    object->start = start;
    object->end = end;
    object->effects = std::move(effects);
    scene.addObject(object);
    return object;
}

// What one callback delivered. The samples are copied because the callback gets its block by
// reference, and the tests look at them after it has returned.
struct Heard {
    std::int32_t frame;
    std::vector<float> left;
    std::vector<float> right;
    std::uint32_t channels;
    // True if the edit lock could be taken exclusively during the callback, which means that no
    // thread held it then, not even shared.
    bool editLockFree;
};

class AudioWorker : public testing::Test {
protected:
    void SetUp() override
    {
        edit = std::make_unique<Edit::EditService>();
        scene = edit->getProject().getOrCreateScene(edit->getCurrentSceneId());
        // With 30 frames and 48000 samples a second a frame is exactly 1600 samples, the figure
        // behind most expected numbers below. Tests of uneven frames set 30000/1001 instead.
        scene->setVideoRate(30, 1);
        scene->audioRate = 48000;
        worker = std::make_unique<RenderAudioWorker>(edit.get());
    }
    void TearDown() override
    {
        // The worker holds a plain pointer to the edit service, so it has to go first; in the
        // other order its threads could still reach a destroyed service.
        worker.reset();
        edit.reset();
    }

    // Places an object that has one input and one output of the same media. Returning the input
    // lets a test set its hooks or disable it before a request is made.
    std::shared_ptr<FakeAudioInput> sound(std::int32_t layer, std::string tag, std::int32_t start = 0,
                                          std::int32_t end = 1000, std::uint8_t media = EffectMedia::Audio,
                                          float scale = 1.0f)
    {
        auto input = std::make_shared<FakeAudioInput>(journal, std::move(tag), media, scale);
        placeAudio(*scene, layer, start, end, {input, std::make_shared<FakeAudioOutput>(media)});
        return input;
    }

    RenderAudioWorker::AudioCallback record()
    {
        return [this](std::int32_t frame, Media::AudioBuffer& block) {
            // try_lock, because a blocking lock would hang the callback if the walk still held the
            // lock. If it succeeds the lock is given back at once.
            const bool lockFree = edit->getEditLock().try_lock();
            if (lockFree)
                edit->getEditLock().unlock();
            Heard h{frame, {}, {}, block.channels, lockFree};
            // A block without samples is still recorded, with empty channels, so a test can tell
            // an empty delivery from none at all.
            if (block.samples) {
                h.left.assign(block.getChannelData(0), block.getChannelData(0) + block.samples);
                h.right.assign(block.getChannelData(1), block.getChannelData(1) + block.samples);
            }
            // Taken only for the push: the callback runs on the worker's side while the test may
            // be reading heard.
            std::lock_guard lock(mutex);
            heard.push_back(std::move(h));
        };
    }
    std::vector<std::int32_t> heardFrames()
    {
        std::lock_guard lock(mutex);
        std::vector<std::int32_t> frames;
        for (const Heard& h : heard)
            frames.push_back(h.frame);
        return frames;
    }
    void finish() { worker->getThread().waitTasks(); }
    // Requests one frame and waits for the request thread to finish it. The callback must have
    // come, since back() on an empty list is undefined; a test whose walk fails has to call
    // requestRenderingAudio itself.
    Heard renderFrame(std::int32_t frame)
    {
        worker->requestRenderingAudio(RenderTaskType::Export, frame, record());
        finish();
        std::lock_guard lock(mutex);
        return heard.back();
    }

    // Holds the worker's request thread until the returned promise is set.
    std::shared_ptr<std::promise<void>> blockRequestThread()
    {
        // Two promises make the hand-over certain: started tells the test that the thread is
        // occupied, and gate lets it go on. Without the first, a request could be served before
        // the test had queued the rest.
        auto gate = std::make_shared<std::promise<void>>();
        auto started = std::make_shared<std::promise<void>>();
        auto opened = gate->get_future().share();
        // The task owns started and a shared future, so it stays valid after this function
        // returns. If the gate is never opened it gives up after the time limit, and the thread
        // can still finish.
        worker->getThread().pushTask(99, [opened, started] {
            started->set_value();
            opened.wait_for(kAudioLimit);
        });
        started->get_future().wait_for(kAudioLimit);
        return gate;
    }

    std::unique_ptr<Edit::EditService> edit;
    std::shared_ptr<Edit::Scene> scene;
    std::unique_ptr<RenderAudioWorker> worker;
    AudioJournal journal;
    std::mutex mutex;
    std::vector<Heard> heard;
};

// ---- sample arithmetic ----

TEST(AudioSampleArithmetic, FrameStartsMatchExactFractionsRoundedHalfAwayFromZero)
{
    // At 30 frames a second the division has no remainder, so each of the first 90 frames must be
    // exactly 1600 samples long.
    for (std::int32_t frame = 0; frame < 90; ++frame)
        ASSERT_EQ(Render::frameToSample(48000, frame + 1, 30, 1) - Render::frameToSample(48000, frame, 30, 1), 1600);
    // One frame is 48000 * 1001 / 30000 = 1601.6 samples. Frame 1 rounds up to 1602, while frame 2
    // at 3203.2 rounds down to 3203, so the lengths alternate instead of adding up an error.
    EXPECT_EQ(Render::frameToSample(48000, 1, 30000, 1001), 1602);
    EXPECT_EQ(Render::frameToSample(48000, 2, 30000, 1001), 3203);
    // Exact halves go away from zero: 44100 × 1 × 1 ÷ 2 = 22050 exactly,
    // 1 × 1 ÷ 2 = 0.5 → 1, −0.5 → −1.
    EXPECT_EQ(Render::frameToSample(1, 1, 2, 1), 1);
    EXPECT_EQ(Render::frameToSample(1, -1, 2, 1), -1);
    // 3 * 1 / 2 = 1.5, which also goes away from zero, to 2.
    EXPECT_EQ(Render::frameToSample(3, 1, 2, 1), 2);

    std::string computed;
    // Compares a thousand frame starts as one string. Each number is followed by a space on both
    // sides, and Python's print adds the newline that the comparison appends.
    for (std::int32_t frame = 0; frame < 1000; ++frame)
        computed += std::to_string(Render::frameToSample(48000, frame, 30000, 1001)) + " ";
    const std::string expected = TestSupport::runPython(R"(
from fractions import Fraction
import math
def away(q):
    n = math.floor(abs(q) + Fraction(1, 2))
    return n if q >= 0 else -n
print(' '.join(str(away(Fraction(48000 * f * 1001, 30000))) for f in range(1000)) + ' ')
)",
                                                        "");
    EXPECT_EQ(computed + "\n", expected);
}

TEST(AudioSampleArithmetic, FrameSampleRangeOfAnObject)
{
    Edit::Scene scene(1);
    scene.setVideoRate(30, 1);
    Edit::Object object;
    object.start = 10;
    AudioRenderObject context;
    context.scene = &scene;
    context.frame = 12;
    context.object = &object;
    // The rate is an input: the function takes it from the context's range and passes it on in the
    // result.
    context.sampleRange.audioRate = 48000;
    const Render::SampleRange range = Render::getFrameSampleRange(context);
    // The object starts at frame 10, so at frame 12 it is two frames in: 2 * 1600 = 3200. The
    // start counts from the scene instead: 12 * 1600 = 19200.
    EXPECT_EQ(range.objectOffset, 3200);
    EXPECT_EQ(range.audioRate, 48000);
    EXPECT_EQ(range.start, 19200);
    EXPECT_EQ(range.count, 1600);

    scene.setVideoRate(30000, 1001);
    context.frame = 0;
    object.start = 0;
    // Lengths are the gaps between rounded frame starts: 1602 - 0 for frame 0 and 3203 - 1602 =
    // 1601 for frame 1. Neighbouring frames therefore join without a gap or an overlap.
    EXPECT_EQ(Render::getFrameSampleRange(context).count, 1602);
    context.frame = 1;
    EXPECT_EQ(Render::getFrameSampleRange(context).count, 1601);
    EXPECT_EQ(Render::getFrameSampleRange(context).objectOffset, 1602);
}

// ---- the walk ----

TEST_F(AudioWorker, VideoOnlyObjectsAreSkippedAndEveryObjectOffsetIsItsOwn)
{
    sound(0, "video", 0, 100, EffectMedia::Video);
    sound(1, "both", 0, 100, EffectMedia::VideoAudio);
    sound(2, "late", 10, 100);
    auto hidden = sound(3, "off", 0, 100);
    // Disabling the input is enough to keep the whole object out of the journal and the mix.
    hidden->disable = 1;
    // Frame 12 starts at sample 19200. The object from frame 0 is that far in, while the one from
    // frame 10 is only 3200 samples in, so a shared offset would show.
    const Heard h = renderFrame(12);
    EXPECT_THAT(journal.lines(),
                ElementsAre("both f=12 start=19200 offset=19200", "late f=12 start=19200 offset=3200"));
    EXPECT_EQ(h.channels, 2u);
    ASSERT_EQ(h.left.size(), 1600u);
    // Two sounding objects mixed in layer order.
    EXPECT_EQ(h.left[7], 2.0f * soundAt(19207, 1.0f));
    EXPECT_EQ(h.right[7], -2.0f * soundAt(19207, 1.0f));
    EXPECT_TRUE(h.editLockFree);
}

TEST_F(AudioWorker, TimeControlShiftsOnlyTheLayersItCovers)
{
    sound(0, "l0");
    sound(1, "l1");
    auto time = std::make_shared<FakeAudioControl>(journal, "time", L"時間制御(オブジェクト)", EffectMedia::Audio);
    // The control sits on layer 2 and covers two layers, so 3 and 4 are shifted while 5 keeps the
    // frame that was asked for.
    time->range.value = 2;
    // Moves frame, time and sample start together by ten frames, so frame 5 becomes 15 and its
    // start 24000. The object offset is left alone here; the 24000 expected for it has to be
    // worked out from the shifted frame.
    time->onPrepare = [](Render::RenderObject& context) {
        AudioRenderObject& audio = *context.audioObject;
        audio.frame += 10;
        audio.setTime(audio.frame);
        audio.sampleRange.start = Render::frameToSample(48000, audio.frame, 30, 1);
    };
    auto timeObject = placeAudio(*scene, 2, 0, 1000, {time});
    timeObject->layerRange = 1;
    sound(3, "l3");
    sound(4, "l4");
    sound(5, "l5");
    renderFrame(5);
    EXPECT_THAT(journal.lines(), ElementsAre("l0 f=5 start=8000 offset=8000", "l1 f=5 start=8000 offset=8000",
                                             "l3 f=15 start=24000 offset=24000", "l4 f=15 start=24000 offset=24000",
                                             "l5 f=5 start=8000 offset=8000"));
}

TEST_F(AudioWorker, AudioGroupScalesTheLayersItCoversAndControlTasksRunInOrder)
{
    sound(0, "outside", 0, 1000, EffectMedia::Audio, 1.0f);
    // Covers one layer, so only the sound on layer 2 carries the group mark in the journal. The
    // sound above the group and the one past its range must not.
    auto group = std::make_shared<FakeAudioGroup>(1, 0.5f);
    placeAudio(*scene, 1, 0, 1000, {group});
    sound(2, "inside", 0, 1000, EffectMedia::Audio, 1.0f);
    sound(3, "after", 0, 1000, EffectMedia::Audio, 1.0f);
    auto other = std::make_shared<FakeAudioControl>(journal, "other", L"その他", EffectMedia::Audio);
    placeAudio(*scene, 4, 0, 1000, {other});
    const Heard h = renderFrame(0);
    EXPECT_THAT(journal.lines(), ElementsAre("outside f=0 start=0 offset=0", "inside f=0 start=0 offset=0 group",
                                             "after f=0 start=0 offset=0", "other.control f=0"));
    // No other group surrounds this one, which is reported as -1 and not as a layer number.
    EXPECT_EQ(group->enclosingGroupLayer, -1);
    // The fake output applies the context's gains; the group's own gain is
    // applied by the real outputs, so here all three mix at 1.
    EXPECT_EQ(h.left[100], 3.0f * soundAt(100, 1.0f));
}

TEST_F(AudioWorker, OnlyTheNewestQueuedPreviewIsRenderedAndPlaybackIsNeverSkipped)
{
    sound(0, "s");
    // With the thread held, all five requests are queued before the first can run. Otherwise frame
    // 1 might be rendered before frames 2 and 3 had replaced it.
    auto gate = blockRequestThread();
    for (std::int32_t frame : {1, 2, 3})
        worker->requestRenderingAudio(RenderTaskType::Preview, frame, record());
    for (std::int32_t frame : {7, 4})
        worker->requestRenderingAudio(RenderTaskType::Playback, frame, record());
    gate->set_value();
    finish();
    // Frame 3 keeps its place in the queue; the playback frames follow in
    // the order asked, 4 after 7.
    EXPECT_THAT(heardFrames(), ElementsAre(3, 7, 4));
}

TEST_F(AudioWorker, AnEmptySceneCallsBackWithSilenceOfTheFramesLength)
{
    scene->setVideoRate(30000, 1001);
    // The callback still comes when nothing sounds, and its block has the true length of the
    // frame: 1602 samples for frame 0 and 1601 for frame 1.
    const Heard first = renderFrame(0);
    EXPECT_EQ(first.left, std::vector<float>(1602, 0.0f));
    EXPECT_EQ(first.right, std::vector<float>(1602, 0.0f));
    EXPECT_EQ(renderFrame(1).left.size(), 1601u);
}

TEST_F(AudioWorker, ASceneThatContainsItselfLogsAndItsBlockStaysSilent)
{
    TestSupport::LogCapture log;
    std::shared_ptr<Media::AudioBlockBuffer> inner;
    auto input = sound(0, "self");
    // Asks for the scene's own audio in the middle of its walk, which would recurse without end if
    // nothing stopped it. The test on inner keeps later calls from asking again once a block has
    // arrived.
    input->onPrepare = [&](Render::RenderObject&) {
        if (!inner)
            worker->createSceneAudioBlock(*scene, 0,
                                          [&](std::shared_ptr<Media::AudioBlockBuffer> block) { inner = block; });
    };
    const Heard outer = renderFrame(2);
    const std::string expected = "recursive scene. index=" + std::to_string(scene->getId()) + " num=1";
    bool warned = false;
    // Text and type must both match, so the same message logged as something other than a warning
    // does not count.
    for (const auto& line : log.lines())
        warned |= line.message == expected && line.type == &System::Log::Type::warning;
    EXPECT_TRUE(warned);
    ASSERT_NE(inner, nullptr);
    // The refused inner request still delivers a full second of zeros, so whoever waits for it
    // gets a usable block.
    ASSERT_EQ(inner->samples, 48000u);
    for (std::uint32_t i = 0; i < inner->samples; ++i)
        ASSERT_EQ(inner->getChannelData(0)[i], 0.0f) << i;
    // The outer frame still sounds.
    EXPECT_EQ(outer.left[1], soundAt(3201, 1.0f));
}

// ---- scene audio for the audio cache ----

class SceneAudio : public AudioWorker {
protected:
    // Requests one second of scene audio and waits for it. A block that never comes is recorded as
    // a failure and returned as null, so callers check the pointer before they use it.
    std::shared_ptr<Media::AudioBlockBuffer> second(std::int32_t index)
    {
        // Shared with the callback, so a delivery after the time limit still finds a live promise.
        auto done = std::make_shared<std::promise<std::shared_ptr<Media::AudioBlockBuffer>>>();
        {
            // The caller holds the edit lock shared, as a walk does.
            std::shared_lock lock(edit->getEditLock());
            worker->createSceneAudioBlock(
                *scene, index, [done](std::shared_ptr<Media::AudioBlockBuffer> block) { done->set_value(block); });
        }
        auto future = done->get_future();
        if (future.wait_for(kAudioLimit) != std::future_status::ready) {
            ADD_FAILURE() << "the scene block was never delivered";
            return nullptr;
        }
        return future.get();
    }
};

TEST_F(SceneAudio, ASecondEqualsItsFramesRenderedOneByOne)
{
    scene->setVideoRate(30000, 1001);
    sound(0, "a", 0, 200);
    sound(2, "b", 20, 200, EffectMedia::Audio, 0.5f);
    // Second 1 starts inside frame 29 (samples 46446 to 48047).
    auto block = second(1);
    ASSERT_NE(block, nullptr);
    ASSERT_EQ(block->samples, 48000u);
    std::vector<float> joined;
    // Second 1 is samples 48000 to 95999. Frames 29 to 60 span 46446 to 97697, which covers it
    // with some to spare at both ends.
    for (std::int32_t frame = 29; frame <= 60; ++frame) {
        const Heard h = renderFrame(frame);
        joined.insert(joined.end(), h.left.begin(), h.left.end());
    }
    // Frame 29 starts at 46446, so its first 48000 - 46446 = 1554 samples belong to the second
    // before and are cut off.
    const std::int64_t skip = 48000 - Render::frameToSample(48000, 29, 30000, 1001);
    ASSERT_EQ(skip, 1554);
    const std::vector<float> expected(joined.begin() + skip, joined.begin() + skip + 48000);
    EXPECT_EQ(std::vector<float>(block->getChannelData(0), block->getChannelData(0) + 48000), expected);
    // Checks the first sample against the formula as well, because the comparison above would also
    // pass if both paths were wrong in the same way.
    EXPECT_EQ(block->getChannelData(0)[0], soundAt(48000, 1.0f) + soundAt(48000, 0.5f));
}

TEST_F(SceneAudio, PastTheEndIsSilentAndAShortSceneLeavesTheRestSilent)
{
    sound(0, "a", 0, 40); // the scene ends with frame 40: sample 65600
    // Second 3 begins at sample 144000, far past the end, yet a full block of zeros is expected
    // instead of null.
    auto past = second(3);
    ASSERT_NE(past, nullptr);
    ASSERT_EQ(past->samples, 48000u);
    for (std::uint32_t i = 0; i < 48000; ++i)
        ASSERT_EQ(past->getChannelData(0)[i], 0.0f) << i;

    auto partly = second(1);
    ASSERT_NE(partly, nullptr);
    for (std::uint32_t i = 0; i < 48000; ++i) {
        // The sound lasts for the first 65600 - 48000 = 17600 samples of this second; from there
        // on the block must hold zeros.
        const float wanted = 48000 + i < 65600 ? soundAt(48000 + i, 1.0f) : 0.0f;
        ASSERT_EQ(partly->getChannelData(0)[i], wanted) << i;
    }
}

TEST_F(SceneAudio, AnotherThreadsRequestWalksOnTheWorkerAndAGoneSceneGivesNoBlock)
{
    std::mutex idMutex;
    std::vector<std::thread::id> walkers;
    auto input = sound(0, "a", 0, 100);
    // Notes which thread walks the scene. The request comes from the test's thread, so its id
    // turning up here would mean that the walk ran in the caller.
    input->onPrepare = [&](Render::RenderObject&) {
        std::lock_guard lock(idMutex);
        walkers.push_back(std::this_thread::get_id());
    };
    ASSERT_NE(second(0), nullptr);
    std::promise<std::thread::id> workerId;
    worker->getThread().pushTask(99, [&] { workerId.set_value(std::this_thread::get_id()); });
    const std::thread::id expected = workerId.get_future().get();
    {
        std::lock_guard lock(idMutex);
        // One second at 30 frames a second takes 30 walks, and each prepares the single input
        // once.
        ASSERT_EQ(walkers.size(), 30u);
        for (const std::thread::id& id : walkers)
            ASSERT_EQ(id, expected);
    }

    // The scene is deleted before the queued walk runs: the callback is
    // dropped uncalled, which the cache takes as no block.
    auto gate = blockRequestThread();
    std::shared_ptr<Edit::Scene> doomed = edit->getProject().getOrCreateScene(7);
    // Owned jointly with the callback, so that it could still be written if the callback ran after
    // the test had returned.
    auto called = std::make_shared<std::atomic<bool>>(false);
    auto released = std::make_shared<Sync::Event>();
    struct SetOnRelease {
        std::shared_ptr<Sync::Event> event;
        ~SetOnRelease() { event->set(); }
    };
    auto marker = std::make_shared<SetOnRelease>(SetOnRelease{released});
    worker->createSceneAudioBlock(*doomed, 0,
                                  [called, marker](std::shared_ptr<Media::AudioBlockBuffer>) { *called = true; });
    marker.reset();
    edit->getProject().deleteScene(7);
    // Drops the test's own reference as well, before the gate opens, so that it does not keep the
    // deleted scene alive for the queued walk.
    doomed.reset();
    gate->set_value();
    EXPECT_TRUE(released->waitFor(kAudioLimit));
    EXPECT_FALSE(called->load());
}

TEST_F(SceneAudio, TheAudioCacheReadsASceneThroughTheWorker)
{
    // Scene 0 is never a scene source ("*0" names none): the sound is in scene 4.
    std::shared_ptr<Edit::Scene> nested = edit->getProject().getOrCreateScene(4);
    nested->setVideoRate(30, 1);
    nested->audioRate = 48000;
    placeAudio(*nested, 0, 0, 200,
               {std::make_shared<FakeAudioInput>(journal, "a", EffectMedia::Audio, 1.0f),
                std::make_shared<FakeAudioOutput>(EffectMedia::Audio)});
    Cache::AudioCache cache;
    // Connects the two: when the cache needs a second of a scene it calls this, and the worker
    // later delivers the block through done.
    cache.setSceneRenderer([this](Edit::Scene& target, std::int32_t index, Cache::AudioCache::SceneBlockDone done) {
        worker->createSceneAudioBlock(target, index, std::move(done));
    });
    const std::wstring name = L"*4";
    // The read has to wait for a block made on the worker's threads, so it runs on a thread of its
    // own, holding the edit lock shared as a walk would.
    auto read = std::async(std::launch::async, [&] {
        std::shared_lock lock(edit->getEditLock());
        // Half speed from sample 90000: source samples 45000 to 45999, the
        // means of equal neighbours where the step stays inside one sample.
        return cache.getAudioBuffer(name, 0, {90000, 48000}, 2000, 0.0, 0.5);
    });
    ASSERT_EQ(read.wait_for(kAudioLimit), std::future_status::ready);
    auto result = read.get();
    ASSERT_NE(result, nullptr);
    // At half speed two outputs share one source sample: i = 0 and 1 both give 45000, and i = 1999
    // gives 45999. All of them lie in second 0, the one block the cache is then asked about.
    for (std::uint32_t i = 0; i < 2000; ++i)
        ASSERT_EQ(result->getChannelData(0)[i], soundAt(45000 + i / 2, 1.0f)) << i;
    EXPECT_TRUE(cache.getStore().isStored({name, 0}));
    // The delivering task lets go of its delivery after the waiter woke: the
    // cache must outlive it, as the caches outlive the workers at shutdown.
    worker->getObjectThread().waitTasks();
}

// ---- pre-input audio ----

TEST_F(AudioWorker, PreInputAudioIsCompleteWhenItsEventIsSet)
{
    sound(0, "a");
    std::shared_ptr<RenderAudioWorker::RenderingBuffer> buffer;
    {
        // Held during the wait on purpose: the walk must get by with shared access, as one that
        // needed the lock exclusively could not finish until the time limit.
        std::shared_lock lock(edit->getEditLock());
        buffer = worker->requestPreInputAudio(*scene, 3);
        ASSERT_TRUE(buffer->event.waitFor(kAudioLimit));
    }
    ASSERT_EQ(buffer->samples, 1600u);
    // Frame 3 starts at 3 * 1600 = 4800. Reading it right after the wait shows that the samples
    // are written before the event is set.
    EXPECT_EQ(buffer->getChannelData(0)[0], soundAt(4800, 1.0f));
}

TEST_F(AudioWorker, PreInputAudioSetsItsEventWhenTheWalkThrowsOrTheTaskIsDropped)
{
    TestSupport::LogCapture log;
    auto input = sound(0, "a");
    // The walk fails before any sound is made. The event must be set all the same, or whoever
    // waits on the buffer would be stuck.
    input->onPrepare = [](Render::RenderObject&) { throw std::runtime_error("prepare failed"); };
    auto failed = worker->requestPreInputAudio(*scene, 3);
    EXPECT_TRUE(failed->event.waitFor(kAudioLimit));

    // Dropped while the worker stops: queued behind a task that runs until
    // the stop has begun.
    auto started = std::make_shared<std::promise<void>>();
    Worker::WorkerThread& thread = worker->getThread();
    // Keeps the thread busy until it no longer counts as running, so the next request cannot start
    // and is still queued when the stop comes. The deadline ends the loop if that never happens.
    thread.pushTask(99, [&thread, started] {
        started->set_value();
        const auto until = std::chrono::steady_clock::now() + kAudioLimit;
        while (thread.isRunning() && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    // Waits until the blocking task is really running, so that the request for frame 4 ends up
    // behind it.
    started->get_future().wait_for(kAudioLimit);
    auto dropped = worker->requestPreInputAudio(*scene, 4);
    thread.stop();
    EXPECT_TRUE(dropped->event.waitFor(kAudioLimit));
    // And one asked for after the stop.
    auto late = worker->requestPreInputAudio(*scene, 5);
    EXPECT_TRUE(late->event.waitFor(kAudioLimit));
    // No walk ran for this request, so the set event comes with an empty buffer. Readers have to
    // check samples before they use the data.
    EXPECT_EQ(late->samples, 0u);
}

TEST_F(AudioWorker, AFailingWalkWaitsForQueuedTasksUnderTheLockAndSkipsTheCallback)
{
    TestSupport::LogCapture log;
    // Atomic because the tasks change these on the worker's side while the test's thread reads
    // them.
    std::atomic<int> tasksRun{0};
    std::atomic<bool> lockHeld{true};
    for (std::int32_t layer = 0; layer < 6; ++layer) {
        auto input = sound(layer, "s" + std::to_string(layer));
        input->onInput = [&](AudioRenderObject& audio) {
            // Slows the six tasks down so that some are likely still queued when the walk reaches
            // the failing object on layer 6.
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            // Touches the request's block: freed memory here is what
            // AddressSanitizer reports.
            audio.target->getChannelData(0)[0] += 1.0f;
            // Success would mean that the walk had let go of the edit lock while its tasks were
            // still running. The lock is then released at once, so that the test fails by its flag
            // and does not hang.
            if (edit->getEditLock().try_lock()) {
                lockHeld = false;
                edit->getEditLock().unlock();
            }
            ++tasksRun;
        };
    }
    auto failing = sound(6, "fail");
    failing->onPrepare = [](Render::RenderObject&) { throw std::runtime_error("prepare failed"); };
    worker->requestRenderingAudio(RenderTaskType::Export, 5, record());
    finish();
    // All six tasks queued before the failure must have run, although the frame itself is given up
    // and its callback never called.
    EXPECT_EQ(tasksRun.load(), 6);
    EXPECT_TRUE(lockHeld.load());
    EXPECT_TRUE(heardFrames().empty());
    bool logged = false;
    for (const auto& line : log.lines())
        logged |= line.message == "[RenderAudioWorker] exception.\nprepare failed";
    EXPECT_TRUE(logged);

    // With the fault removed the same worker must serve the next frame. A list holding just 6 also
    // confirms that frame 5 was not delivered late.
    failing->onPrepare = nullptr;
    renderFrame(6);
    EXPECT_THAT(heardFrames(), ElementsAre(6));
}

} // namespace
