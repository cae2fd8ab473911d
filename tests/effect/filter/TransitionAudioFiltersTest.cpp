// The progress of the transition filters and the three audio filters,
// without a GPU: "フェード"'s alpha at the object's first and last frames,
// short objects and a start offset; "音量調整"'s gains; "モノラル化" against
// numpy's fused float32 mix; "音量フェード" against ffmpeg's afade and at the
// object's ends; and the three in an object's chain as the audio worker
// renders a frame.

#include "edit/EditService.h"
#include "edit/Object.h"
#include "edit/Scene.h"
#include "effect/filter/AudioFadeFilter.h"
#include "effect/filter/AudioMonoFilter.h"
#include "effect/filter/AudioVolume.h"
#include "effect/filter/FadeFilter.h"
#include "effect/object/OutputAudioEffect.h"
#include "media/AudioBuffer.h"
#include "media/ResourceBuffer.h"
#include "render/AudioRenderObject.h"
#include "render/RenderAudioWorker.h"
#include "render/RenderObject.h"

#include "support/PythonOracle.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <future>
#include <memory>
#include <random>
#include <vector>

namespace {

using Effect::AudioFadeFilter;
using Effect::AudioMonoFilter;
using Effect::AudioVolume;
using Effect::FadeFilter;

// An object of the scene (30 fps unless set) from start to end, both
// inclusive, and the context of one frame position in it.
class ObjectTime : public ::testing::Test {
protected:
    ObjectTime() { scene.setVideoRate(30, 1); }

    Render::RenderObject at(double time, std::int32_t start, std::int32_t end, std::int32_t frameOffset = 0)
    {
        object.start = start;
        object.end = end;
        Render::RenderObject context;
        context.scene = &scene;
        context.object = &object;
        context.frame = static_cast<std::int32_t>(std::floor(time));
        context.setTime(time);
        context.frameOffset = frameOffset;
        return context;
    }

    Edit::Scene scene{0};
    Edit::Object object;
};

// ---- the progress and "フェード" ----

TEST_F(ObjectTime, FadeProgressAtTheEndsOfShortAndOffsetObjects)
{
    // {time, start, end, offset, in, out, g}: 30 fps; the end frame is
    // inclusive (rest 0 there); the smaller ramp wins; the offset moves the
    // fade-in only.
    const struct {
        double time;
        std::int32_t start;
        std::int32_t end;
        std::int32_t offset;
        double in;
        double out;
        double g;
    } cases[] = {
        {0, 0, 99, 0, 0.5, 0.5, 0.0},         // first frame
        {99, 0, 99, 0, 0.5, 0.5, 0.0},        // last frame
        {0, 0, 99, 0, 0, 0, 1.0},             // no ramps
        {99, 0, 99, 0, 0, 0, 1.0},            //
        {7.5, 0, 99, 0, 0.5, 0.5, 0.5},       // half-way in
        {15, 0, 99, 0, 0.5, 0.5, 1.0},        // in has ended
        {96, 0, 99, 0, 0.5, 0.5, 0.2},        // 3 frames before the end
        {110, 100, 199, 0, 1, 0, 1.0 / 3.0},  // a later object
        {5, 0, 9, 0, 0.5, 0.5, 4.0 / 15.0},   // 10 frames: the fade-out wins
        {3, 0, 9, 0, 0.5, 0.5, 0.2},          // the fade-in wins
        {10, 0, 99, 4, 0.5, 0.5, 0.4},        // offset 4: own time 6 frames
        {2, 0, 99, 4, 0.5, 0.5, 0.0},         // own time before the start
        {94, 0, 99, 4, 0.5, 0.5, 5.0 / 15.0}, // the fade-out from the real end
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.time << " in [" << c.start << ", " << c.end << "] offset " << c.offset
                                          << " in " << c.in << " out " << c.out);
        const Render::RenderObject context = at(c.time, c.start, c.end, c.offset);
        const FadeFilter::Progress g = FadeFilter::progress(context, c.in, c.out);
        EXPECT_NEAR(g.value, c.g, 1e-6);
        FadeFilter fade;
        fade.fadeIn.setValue(c.in, 0);
        fade.fadeOut.setValue(c.out, 0);
        Render::RenderObject alpha = at(c.time, c.start, c.end, c.offset);
        alpha.alpha = 0.8f;
        EXPECT_EQ(fade.filterVideo(alpha, nullptr), nullptr);
        EXPECT_FLOAT_EQ(alpha.alpha, 0.8f * static_cast<float>(g.value));
    }
    // The stored seconds go through float: 1/3 s is 0.3333333432674408.
    const FadeFilter::Progress third = FadeFilter::progress(at(1, 0, 99), 1.0 / 3.0, 0);
    EXPECT_EQ(third.value, (1.0 / 30.0) / static_cast<double>(static_cast<float>(1.0 / 3.0)));
    EXPECT_TRUE(third.fadingIn);
    EXPECT_FALSE(third.fadingOut);
    // First and last frames exactly 0.
    EXPECT_EQ(FadeFilter::progress(at(0, 0, 99), 0.5, 0.5).value, 0.0);
    EXPECT_EQ(FadeFilter::progress(at(99, 0, 99), 0.5, 0.5).value, 0.0);
}

// ---- "音量調整" ----

TEST_F(ObjectTime, VolumeChangesOnlyTheGains)
{
    // {音量, 左右, left, right}, from gains (0.5, 0.25).
    const struct {
        double volume;
        double balance;
        float left;
        float right;
    } cases[] = {
        {200, 50, 0.5f, 0.5f},    // left × 2 × 0.5, right × 2
        {100, -100, 0.5f, 0.0f},  // the right goes, the left stays
        {100, 100, 0.0f, 0.25f},  //
        {50, 0, 0.25f, 0.125f},   //
        {0, 0, 0.0f, 0.0f},       //
        {1000, -25, 5.0f, 1.875f} //
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.volume << " " << c.balance);
        AudioVolume filter;
        filter.volume.setValue(c.volume, 0);
        filter.balance.setValue(c.balance, 0);
        Render::AudioRenderObject audio;
        audio.leftGain = 0.5f;
        audio.rightGain = 0.25f;
        Render::RenderObject context = at(0, 0, 29);
        context.audioObject = &audio;
        auto block = std::make_unique<Media::AudioBuffer>();
        block->allocate(4, 2);
        for (std::uint32_t i = 0; i < 4; ++i) {
            block->getChannelData(0)[i] = 0.1f * static_cast<float>(i);
            block->getChannelData(1)[i] = -0.2f;
        }
        Media::AudioBuffer* raw = block.get();
        auto out = filter.filterAudio(context, std::move(block));
        ASSERT_EQ(out.get(), raw);
        EXPECT_FLOAT_EQ(audio.leftGain, c.left);
        EXPECT_FLOAT_EQ(audio.rightGain, c.right);
        EXPECT_FLOAT_EQ(out->getChannelData(0)[3], 0.3f);
        EXPECT_FLOAT_EQ(out->getChannelData(1)[0], -0.2f);
    }
}

// ---- "モノラル化" ----

std::unique_ptr<Media::AudioBuffer> stereo(const std::vector<float>& left, const std::vector<float>& right)
{
    auto block = std::make_unique<Media::AudioBuffer>();
    block->allocate(static_cast<std::uint32_t>(left.size()), 2);
    std::memcpy(block->getChannelData(0), left.data(), left.size() * sizeof(float));
    std::memcpy(block->getChannelData(1), right.data(), right.size() * sizeof(float));
    return block;
}

std::vector<float> channel(const Media::AudioBuffer& block, std::uint32_t index)
{
    const float* data = block.getChannelData(index);
    return {data, data + block.samples};
}

TEST_F(ObjectTime, MonoMixesBothSidesIntoBothChannels)
{
    const std::vector<float> left = {0.5f, -0.25f, 1.0f, 0.0f, 0.125f};
    const std::vector<float> right = {0.25f, 0.25f, -1.0f, 0.75f, 0.5f};
    // {比率, expected mix}: 0 sums, 100 keeps the right, −100 the left.
    const struct {
        double ratio;
        std::vector<float> mix;
    } cases[] = {
        {0, {0.75f, 0.0f, 0.0f, 0.75f, 0.625f}},
        {100, right},
        {-100, left},
        {50, {0.5f, 0.125f, -0.5f, 0.75f, 0.5625f}},
        {-50, {0.625f, -0.125f, 0.5f, 0.375f, 0.375f}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ratio);
        AudioMonoFilter filter;
        filter.ratio.setValue(c.ratio, 0);
        Render::RenderObject context = at(0, 0, 29);
        auto out = filter.filterAudio(context, stereo(left, right));
        EXPECT_EQ(channel(*out, 0), c.mix);
        EXPECT_EQ(channel(*out, 1), c.mix);
    }
    // One channel: both sides are the one array, so x becomes (a + b)·x.
    AudioMonoFilter filter;
    auto mono = std::make_unique<Media::AudioBuffer>();
    mono->allocate(3, 1);
    mono->getChannelData(0)[0] = 0.25f;
    mono->getChannelData(0)[1] = -0.5f;
    mono->getChannelData(0)[2] = 0.375f;
    Render::RenderObject context = at(0, 0, 29);
    auto out = filter.filterAudio(context, std::move(mono));
    EXPECT_THAT(channel(*out, 0), ::testing::ElementsAre(0.5f, -1.0f, 0.75f));
}

TEST_F(ObjectTime, MonoEqualsNumpysFloat32MixAndStaysInsideTheBlock)
{
    // 1601 samples: not a whole number of groups of 8. The arrays are made
    // larger first (a smaller allocate keeps them), so what lies past the
    // block's padding can be watched.
    constexpr std::uint32_t kCount = 1601;
    constexpr std::uint32_t kCapacity = 2048;
    std::mt19937 random(95);
    std::uniform_real_distribution<float> sample(-1.0f, 1.0f);
    for (const double ratio : {37.5, -62.25, 0.0, 99.99}) {
        SCOPED_TRACE(ratio);
        auto block = std::make_unique<Media::AudioBuffer>();
        block->allocate(kCapacity, 2);
        for (std::uint32_t side = 0; side < 2; ++side)
            for (std::uint32_t i = 0; i < kCapacity; ++i)
                block->getChannelData(side)[i] = i < kCount ? sample(random) : 7.0f;
        block->allocate(kCount, 2);
        const std::vector<float> left = channel(*block, 0);
        const std::vector<float> right = channel(*block, 1);

        AudioMonoFilter filter;
        filter.ratio.setValue(ratio, 0);
        Render::RenderObject context = at(0, 0, 29);
        auto out = filter.filterAudio(context, std::move(block));

        const std::string script = R"(
import sys, numpy as np
v = sys.stdin.read().split()
r = np.float32(float(v[0]) * 0.01)
n = int(v[1])
L = np.array([float(x) for x in v[2:2 + n]], dtype=np.float32)
R = np.array([float(x) for x in v[2 + n:2 + 2 * n]], dtype=np.float32)
a = np.float32(1) - r if r > 0 else np.float32(1)
b = np.float32(1) + r if r < 0 else np.float32(1)
# The fused multiply-add: a·L exact in float64 (two 24-bit products), plus
# b·R rounded to float32, rounded once more to float32.
c = (b * R).astype(np.float32)
m = (np.float64(a) * L.astype(np.float64) + c.astype(np.float64)).astype(np.float32)
print(' '.join(repr(float(x)) for x in m))
)";
        const std::vector<float> expected = TestSupport::parseFloats(TestSupport::runPython(
            script,
            fmt::format("{} {} ", ratio, kCount) + TestSupport::floatText(left) + TestSupport::floatText(right)));
        ASSERT_EQ(expected.size(), kCount);
        const std::vector<float> mixed = channel(*out, 0);
        EXPECT_EQ(channel(*out, 1), mixed);
        int far = 0;
        for (std::uint32_t i = 0; i < kCount; ++i) {
            // The float64 sum may round before the float32 rounding: one ulp
            // apart at most.
            const float ulp = std::nextafter(std::fabs(expected[i]), INFINITY) - std::fabs(expected[i]);
            if (std::fabs(mixed[i] - expected[i]) > ulp)
                ++far;
        }
        EXPECT_EQ(far, 0);
        // Past the last group of the block nothing changed.
        for (std::uint32_t side = 0; side < 2; ++side)
            for (std::uint32_t i = (kCount + 7) / 8 * 8; i < kCapacity; ++i)
                ASSERT_EQ(out->getChannelData(side)[i], 7.0f) << side << " " << i;
    }
}

// ---- "音量フェード" ----

std::unique_ptr<Media::AudioBuffer> constant(std::uint32_t count, std::uint32_t channels, float value)
{
    auto block = std::make_unique<Media::AudioBuffer>();
    block->allocate(count, channels);
    for (std::uint32_t side = 0; side < channels; ++side)
        std::fill_n(block->getChannelData(side), count, value);
    return block;
}

// ffmpeg's linear fade-in over 0.5 s of one second of 1.0 at 48 kHz.
std::vector<float> ffmpegFadeIn()
{
    std::vector<float> samples;
    FILE* pipe = ::popen(
        "ffmpeg -v error -f lavfi -i aevalsrc=1:s=48000:d=1 -af afade=t=in:st=0:d=0.5:curve=tri "
        "-f f32le - 2>/dev/null",
        "r");
    if (pipe == nullptr)
        return samples;
    float buffer[4096];
    while (std::size_t count = std::fread(buffer, sizeof(float), 4096, pipe))
        samples.insert(samples.end(), buffer, buffer + count);
    ::pclose(pipe);
    return samples;
}

TEST_F(ObjectTime, FadeInEqualsFfmpegsAfadeFrameByFrame)
{
    scene.audioRate = 48000;
    const std::vector<float> reference = ffmpegFadeIn();
    ASSERT_EQ(reference.size(), 48000u);
    for (const std::uint32_t channels : {2u, 1u}) {
        for (std::int32_t frame = 0; frame < 30; ++frame) {
            SCOPED_TRACE(::testing::Message() << channels << " channels, frame " << frame);
            AudioFadeFilter filter;
            filter.fadeIn.setValue(0.5, 0);
            filter.fadeOut.setValue(0, 0);
            Render::RenderObject context = at(frame, 0, 299);
            auto out = filter.filterAudio(context, constant(1600, channels, 1.0f));
            for (std::uint32_t side = 0; side < channels; ++side) {
                const float* samples = out->getChannelData(side);
                int far = 0;
                for (std::uint32_t i = 0; i < 1600; ++i)
                    if (std::fabs(samples[i] - reference[static_cast<std::size_t>(frame) * 1600 + i]) > 1e-4f)
                        ++far;
                EXPECT_EQ(far, 0) << "side " << side;
            }
        }
    }
}

TEST_F(ObjectTime, FadeRampsAtTheObjectsEnds)
{
    constexpr std::uint32_t kCount = 1600;
    const double d = 1.0 / 30.0;
    // {time, start, end, in, out, first factor, last factor}: the ramp runs
    // from the gain at the block's start to the gain one frame later, the
    // last sample one step short of it.
    const auto last = [](double g0, double g1) { return g0 + (g1 - g0) * (kCount - 1) / kCount; };
    const struct {
        double time;
        std::int32_t start;
        std::int32_t end;
        double in;
        double out;
        double first;
        double lastFactor;
    } cases[] = {
        {0, 0, 299, 1, 0, 0.0, last(0, d)},                            // fade-in from 0 to d
        {299, 0, 299, 0, 1, 0.0, 0.0},                                 // the end frame's block is silent
        {298, 0, 299, 0, 1, d, last(d, 0)},                            // the block before it reaches 0
        {10, 0, 299, 0, 0, 1.0, 1.0},                                  // no fades
        {5, 0, 9, 0.5, 0.5, 4.0 / 15.0, last(4.0 / 15.0, 0.2)},        // the fade-out wins
        {3, 0, 9, 0.5, 0.5, 0.2, last(0.2, 4.0 / 15.0)},               // the fade-in wins
        {4, 0, 9, 0.5, 0.5, 4.0 / 15.0, last(4.0 / 15.0, 4.0 / 15.0)}, // each end its own smaller
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << c.time << " in [" << c.start << ", " << c.end << "] in " << c.in << " out " << c.out);
        AudioFadeFilter filter;
        filter.fadeIn.setValue(c.in, 0);
        filter.fadeOut.setValue(c.out, 0);
        Render::RenderObject context = at(c.time, c.start, c.end);
        auto out = filter.filterAudio(context, constant(kCount, 2, 1.0f));
        for (std::uint32_t side = 0; side < 2; ++side) {
            EXPECT_NEAR(out->getChannelData(side)[0], c.first, 1e-6);
            EXPECT_NEAR(out->getChannelData(side)[kCount - 1], c.lastFactor, 1e-5);
        }
    }
    // The first sample of the first frame is exactly silent.
    AudioFadeFilter filter;
    filter.fadeIn.setValue(1, 0);
    Render::RenderObject context = at(0, 0, 299);
    auto out = filter.filterAudio(context, constant(kCount, 1, 0.75f));
    EXPECT_EQ(out->getChannelData(0)[0], 0.0f);
    EXPECT_NEAR(out->getChannelData(0)[800], 0.75 * d / 2, 1e-6);
}

// ---- in an object's chain ----

// A sound of 0.5 left and 0.25 right, and an output that mixes it with the
// context's gains.
class ConstantSound : public Effect::EffectBase {
public:
    ConstantSound() : EffectBase(L"constant", Effect::EffectType::Input, Effect::EffectMedia::Audio) {}
    std::unique_ptr<Media::AudioBuffer> inputAudio(Render::RenderObject& context) override
    {
        auto block = std::make_unique<Media::AudioBuffer>();
        block->allocate(static_cast<std::uint32_t>(context.audioObject->sampleRange.count), 2);
        std::fill_n(block->getChannelData(0), block->samples, 0.5f);
        std::fill_n(block->getChannelData(1), block->samples, 0.25f);
        return block;
    }
    std::shared_ptr<EffectBase> create() override { return nullptr; }
};

class GainMix : public Effect::EffectBase {
public:
    GainMix() : EffectBase(L"mix", Effect::EffectType::Output, Effect::EffectMedia::Audio) {}
    void outputAudio(Render::RenderObject& context, Media::AudioBuffer& target, Media::AudioBuffer* block) override
    {
        Effect::OutputAudioEffect::mixAudio(*context.audioObject, target, *block);
    }
    std::shared_ptr<EffectBase> create() override { return nullptr; }
};

TEST(AudioFilterChain, TheWorkerRunsTheFiltersInChainOrderWithTheObjectsGains)
{
    Edit::EditService edit;
    auto scene = edit.getProject().getOrCreateScene(edit.getCurrentSceneId());
    scene->setVideoRate(30, 1);
    scene->audioRate = 48000;
    auto object = std::make_shared<Edit::Object>();
    object->layerIndex = 0;
    object->start = 0;
    object->end = 299;
    auto fade = std::make_shared<AudioFadeFilter>();
    fade->fadeIn.setValue(1, 0);
    fade->fadeOut.setValue(0, 0);
    auto mono = std::make_shared<AudioMonoFilter>();
    mono->ratio.setValue(-50, 0); // a = 1, b = 0.5
    auto volume = std::make_shared<AudioVolume>();
    volume->volume.setValue(200, 0);
    volume->balance.setValue(50, 0); // left × 2 × 0.5, right × 2
    // Input and output first, then the filters in chain order, as objects keep them.
    object->effects = {std::make_shared<ConstantSound>(), std::make_shared<GainMix>(), fade, mono, volume};
    scene->addObject(object);

    Render::RenderAudioWorker worker(&edit);
    // Frame 15 at イン 1 s: the gain ramps from 0.5 to 0.5 + 1/30.
    std::promise<std::vector<float>> done;
    worker.requestRenderingAudio(Render::RenderTaskType::Export, 15, [&done](std::int32_t, Media::AudioBuffer& block) {
        std::vector<float> picked;
        if (block.samples == 1600 && block.channels == 2)
            for (std::uint32_t side = 0; side < 2; ++side)
                picked.insert(picked.end(), {block.getChannelData(side)[0], block.getChannelData(side)[1599]});
        done.set_value(picked);
    });
    std::future<std::vector<float>> result = done.get_future();
    ASSERT_EQ(result.wait_for(std::chrono::seconds(120)), std::future_status::ready);
    // m = (0.5 + 0.5 × 0.25) × fade = 0.625 × fade; left × 1, right × 2.
    const double end = 0.5 + (1.0 / 30.0) * 1599.0 / 1600.0;
    const std::vector<float> samples = result.get();
    ASSERT_EQ(samples.size(), 4u);
    EXPECT_NEAR(samples[0], 0.625 * 0.5, 1e-6);
    EXPECT_NEAR(samples[1], 0.625 * end, 1e-5);
    EXPECT_NEAR(samples[2], 2 * 0.625 * 0.5, 1e-6);
    EXPECT_NEAR(samples[3], 2 * 0.625 * end, 1e-5);
}

} // namespace
