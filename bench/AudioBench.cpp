// Audio rendering speed: one second of 48 kHz output assembled by the audio
// cache from 44.1 kHz blocks at speeds 1, 1.5 and −1 (blocks already
// stored, so the resampling alone is timed), and one audio request of a
// frame with 30 sounding objects through the audio worker's two threads;
// one second of 48 kHz stereo in 30 frame blocks through 音量フェード (イン
// 0.5 s), モノラル化 (比率 25) and 音量調整 (音量 150, 左右 −20), the
// filters' own CPU work.
// Each run checks that the work produced samples.
//
//   build/bench/bench_audio --benchmark_repetitions=5 --benchmark_report_aggregates_only=true

#include "cache/AudioCache.h"
#include "edit/EditService.h"
#include "edit/Object.h"
#include "edit/Scene.h"
#include "effect/EffectBase.h"
#include "effect/filter/AudioFadeFilter.h"
#include "effect/filter/AudioMonoFilter.h"
#include "effect/filter/AudioVolume.h"
#include "effect/object/OutputAudioEffect.h"
#include "media/AudioBlockBuffer.h"
#include "plugin/io/InputFile.h"
#include "render/AudioRenderObject.h"
#include "render/RenderAudioWorker.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <future>
#include <memory>
#include <vector>

namespace {

// Ten seconds of synthetic stereo served as ten one-second blocks, so neither a disk nor a decoder
// takes part in the measurement.
class ToneFile : public Plugin::InputFile {
public:
    ToneFile()
    {
        streamFlags = kAudio;
        sampleRate = 44100;
        channelCount = 2;
        sampleCount = 44100 * 10;
    }
    std::shared_ptr<Media::AudioBlockBuffer> readAudio(std::int32_t block) override
    {
        // Valid blocks are 0 to 9, matching the sampleCount of 441000; a request outside them
        // yields null.
        if (block < 0 || block >= 10)
            return nullptr;
        auto buffer = std::make_shared<Media::AudioBlockBuffer>();
        buffer->allocate(44100, 2);
        for (std::uint32_t i = 0; i < 44100; ++i) {
            // The phase counts samples from the start of the file, so the sine runs on unbroken
            // across block borders: block 1 begins at sample 44100. A step of 0.0627 radians at
            // 44100 Hz is about 440 Hz.
            const float value = std::sin(static_cast<float>(block * 44100 + i) * 0.0627f);
            buffer->getChannelData(0)[i] = value;
            buffer->getChannelData(1)[i] = -value;
        }
        return buffer;
    }
};

void CacheSecondAt48kFrom44k(benchmark::State& state)
{
    // Benchmark arguments are integers, so the speed comes in tenths: 15 gives 1.5 and -10 gives
    // -1.
    const double speed = static_cast<double>(state.range(0)) / 10.0;
    Cache::AudioCache cache;
    auto file = std::make_shared<ToneFile>();
    // The opener ignores the path and hands out the same file, so "/tone.wav" need not exist.
    cache.setFileOpener([file](const std::wstring&) { return file; });
    // Stores the blocks the timed calls read.
    cache.getAudioBuffer(L"/tone.wav", 0, {48000, 48000}, 48000, 0.0, speed);
    double checksum = 0.0;
    for (auto _ : state) {
        auto result = cache.getAudioBuffer(L"/tone.wav", 0, {48000, 48000}, 48000, 0.0, speed);
        if (!result || result->samples != 48000) {
            // SkipWithError does not leave the loop by itself, hence the break.
            state.SkipWithError("no samples");
            break;
        }
        // Absolute values cannot cancel out across iterations, so the sum stays zero only if this
        // sample was zero in each of them.
        checksum += std::fabs(result->getChannelData(0)[1234]);
        benchmark::DoNotOptimize(result.get());
    }
    if (checksum == 0.0)
        state.SkipWithError("the output was silent");
    state.SetItemsProcessed(state.iterations() * 48000);
}
BENCHMARK(CacheSecondAt48kFrom44k)->Arg(10)->Arg(15)->Arg(-10)->Unit(benchmark::kMicrosecond);

class ToneInput : public Effect::EffectBase {
public:
    ToneInput() : EffectBase(L"tone", Effect::EffectType::Input, Effect::EffectMedia::Audio) {}
    std::unique_ptr<Media::AudioBuffer> inputAudio(Render::RenderObject& context) override
    {
        const Render::SampleRange range = context.audioObject->sampleRange;
        auto block = std::make_unique<Media::AudioBuffer>();
        block->allocate(static_cast<std::uint32_t>(range.count), 2);
        for (std::int32_t i = 0; i < range.count; ++i) {
            // The ramp follows the absolute sample position, so it continues from frame to frame:
            // sample 100 gives 100 % 97 = 3, or 0.03.
            block->getChannelData(0)[i] = 0.01f * static_cast<float>((range.start + i) % 97);
            // The constant right channel makes the mixed sum the same for every frame, which is
            // what the benchmark checks.
            block->getChannelData(1)[i] = 0.02f;
        }
        return block;
    }
    std::shared_ptr<EffectBase> create() override { return nullptr; }
};

class MixOutput : public Effect::EffectBase {
public:
    MixOutput() : EffectBase(L"mix", Effect::EffectType::Output, Effect::EffectMedia::Audio) {}
    void outputAudio(Render::RenderObject& context, Media::AudioBuffer& target, Media::AudioBuffer* block) override
    {
        // Both the audio object and the block are dereferenced unchecked, so the caller must
        // supply them.
        Effect::OutputAudioEffect::mixAudio(*context.audioObject, target, *block);
    }
    std::shared_ptr<EffectBase> create() override { return nullptr; }
};

void AudioRequestOf30Objects(benchmark::State& state)
{
    Edit::EditService edit;
    auto scene = edit.getProject().getOrCreateScene(edit.getCurrentSceneId());
    // 30 frames per second at 48000 Hz makes 1600 samples a frame, the length the callback
    // expects.
    scene->setVideoRate(30, 1);
    scene->audioRate = 48000;
    for (std::int32_t layer = 0; layer < 30; ++layer) {
        auto object = std::make_shared<Edit::Object>();
        // All objects cover the same frames, so each gets a layer of its own.
        object->layerIndex = layer;
        object->start = 0;
        object->end = 10000;
        object->effects = {std::make_shared<ToneInput>(), std::make_shared<MixOutput>()};
        scene->addObject(object);
    }
    Render::RenderAudioWorker worker(&edit);
    std::int32_t frame = 0;
    for (auto _ : state) {
        // A promise can be fulfilled only once, so each request needs a new one.
        std::promise<float> done;
        // Frames cycle through 0 to 999, inside the objects' range, and consecutive requests ask
        // for different frames.
        worker.requestRenderingAudio(Render::RenderTaskType::Export, frame++ % 1000,
                                     [&done](std::int32_t, Media::AudioBuffer& block) {
                                         // A block of the wrong length reports 0, which fails the
                                         // comparison with 0.6 below.
                                         done.set_value(block.samples == 1600 ? block.getChannelData(1)[5] : 0.0f);
                                     });
        const float value = done.get_future().get();
        // 30 objects × 0.02 = 0.6. One missing object would give 0.58, far outside the tolerance.
        if (std::fabs(value - 0.6f) > 1e-4f) {
            state.SkipWithError("the 30 objects were not mixed");
            break;
        }
    }
}
// The rendering runs on the worker's threads, so wall time is measured; this thread's CPU time
// would miss it.
BENCHMARK(AudioRequestOf30Objects)->Unit(benchmark::kMicrosecond)->UseRealTime();

void AudioFiltersSecond(benchmark::State& state)
{
    Edit::Scene scene(0);
    scene.setVideoRate(30, 1);
    scene.audioRate = 48000;
    Edit::Object object;
    object.start = 0;
    object.end = 299;
    Effect::AudioFadeFilter fade;
    fade.fadeIn.setValue(0.5, 0);
    fade.fadeOut.setValue(0, 0);
    Effect::AudioMonoFilter mono;
    mono.ratio.setValue(25, 0);
    Effect::AudioVolume volume;
    volume.volume.setValue(150, 0);
    volume.balance.setValue(-20, 0);
    std::vector<std::unique_ptr<Media::AudioBuffer>> blocks(30);
    // The filters alter the samples, so each iteration must start from fresh input; otherwise it
    // would filter the previous output again. Buffers handed back by the filters are reused.
    const auto fill = [&blocks] {
        for (std::size_t f = 0; f < blocks.size(); ++f) {
            if (!blocks[f])
                blocks[f] = std::make_unique<Media::AudioBuffer>();
            blocks[f]->allocate(1600, 2);
            std::fill_n(blocks[f]->getChannelData(0), 1600, 0.5f);
            std::fill_n(blocks[f]->getChannelData(1), 1600, 0.25f);
        }
    };
    Render::AudioRenderObject audio;
    for (auto _ : state) {
        state.PauseTiming();
        fill();
        state.ResumeTiming();
        for (std::int32_t f = 0; f < 30; ++f) {
            Render::RenderObject context;
            context.scene = &scene;
            context.object = &object;
            context.frame = f;
            context.setTime(f);
            context.audioObject = &audio;
            // One audio object serves all frames, so its gains go back to 1 before each; the check
            // after the loop then sees the last frame's result alone.
            audio.leftGain = 1.0f;
            audio.rightGain = 1.0f;
            auto& block = blocks[static_cast<std::size_t>(f)];
            // Each filter takes ownership of the block and returns the one to pass on, so the slot
            // is refilled at every step.
            block = fade.filterAudio(context, std::move(block));
            block = mono.filterAudio(context, std::move(block));
            block = volume.filterAudio(context, std::move(block));
        }
        benchmark::DoNotOptimize(blocks.back()->getChannelData(0));
    }
    // The last block is past the fade: 0.75 × 0.5 + 0.25 in both channels;
    // the right gain lowered by the balance.
    const float last = blocks.back()->getChannelData(1)[100];
    // Frame 29 starts at about 0.97 s, after the 0.5 s fade. The volume goes into the gains and
    // not the samples: 1.5 × 0.8 = 1.2 on the right, while the sample stays 0.625.
    if (std::fabs(last - 0.625f) > 1e-6f || std::fabs(audio.rightGain - 1.2f) > 1e-6f)
        state.SkipWithError("the filters did not compute what they should");
    state.SetItemsProcessed(state.iterations() * 48000);
}
BENCHMARK(AudioFiltersSecond)->Unit(benchmark::kMicrosecond);

} // namespace
