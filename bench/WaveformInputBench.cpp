// The waveform image input's pictures of one frame's sound (1600 samples: a
// 30 fps frame at 48 kHz) on this machine's GPU (llvmpipe where there is
// none): a 1920 × 400 waveform, and a 1920 × 400 mirrored spectrum of 256
// bands, the band analysis included. Each iteration draws a fresh picture
// and waits until the GPU has finished; one picture is checked after
// timing.
//
//   build/bench/bench_waveform_input --benchmark_repetitions=5 --benchmark_report_aggregates_only=true

#include "edit/Object.h"
#include "edit/Scene.h"
#include "effect/object/WaveImageInput.h"
#include "effect/registry/EffectDefine.h"
#include "effect/registry/EffectService.h"
#include "media/AudioBuffer.h"
#include "media/Direct3DService.h"
#include "media/ResourceBuffer.h"
#include "platform/GpuDevice.h"
#include "platform/GpuTexture.h"
#include "platform/MessageBox.h"
#include "render/RenderObject.h"
#include "resource/ResourceService.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>

namespace {

constexpr std::uint32_t kSamples = 1600;

// The GPU services and the registry, made once without settings; the
// start-up warning box goes nowhere.
struct Services {
    Services()
    {
        Platform::MessageBox::setSink(
            [](const Platform::MessageBox::Request&) { return Platform::MessageBox::kAnswerOk; });
        direct3D = std::make_unique<Media::Direct3DService>();
        resources = std::make_unique<Resource::ResourceService>();
        effects = std::make_unique<Effect::EffectService>();
    }
    std::unique_ptr<Media::Direct3DService> direct3D;
    std::unique_ptr<Resource::ResourceService> resources;
    std::unique_ptr<Effect::EffectService> effects;
};

Services& services()
{
    static Services instance;
    return instance;
}

// Two tones and a little of their sum, well inside the picture.
Media::AudioBuffer makeBlock()
{
    Media::AudioBuffer block;
    block.allocate(kSamples, 2);
    for (std::uint32_t i = 0; i < kSamples; ++i) {
        const double t = i / 48000.0;
        block.getChannelData(0)[i] = static_cast<float>(0.6 * std::sin(2 * std::numbers::pi * 440 * t));
        block.getChannelData(1)[i] = static_cast<float>(0.4 * std::sin(2 * std::numbers::pi * 2700 * t));
    }
    return block;
}

// Draws with the spectrum switch and band count given; 0 bands for the
// waveform.
void drawPictures(benchmark::State& state, bool spectrum, std::int32_t bands)
{
    auto effect = std::dynamic_pointer_cast<Effect::WaveImageInput>(
        services().effects->findEffect(Effect::WaveImageInput::kName).createEffect());
    effect->width.setValue(1920, 0);
    effect->height.setValue(400, 0);
    effect->spectrum.value = spectrum;
    effect->mirror.value = spectrum;
    effect->horizontalResolution.value = bands;
    auto scene = std::make_shared<Edit::Scene>(0);
    auto object = std::make_shared<Edit::Object>();
    object->end = 10;
    object->effects = {effect};
    scene->addObject(object);
    Render::RenderObject context;
    context.scene = scene.get();
    context.setCurrentObject(object.get());
    const Media::AudioBuffer block = makeBlock();

    auto& service = *services().direct3D;
    Media::Direct3DService::Lock lock(*service.device);
    std::unique_ptr<Media::ResourceBuffer> image;
    for (auto _ : state) {
        image = spectrum ? effect->drawSpectrum(context, block) : effect->drawWaveform(context, block);
        service.device->finish();
    }
    if (!image || image->getWidth() != 1920 || image->getHeight() != 400) {
        state.SkipWithError("no picture of 1920 x 400");
        return;
    }
    float lit = 0;
    for (float value : image->texture->readFloat()) {
        if (!std::isfinite(value)) {
            state.SkipWithError("the picture holds a value that is not finite");
            return;
        }
        lit += value;
    }
    if (lit <= 0)
        state.SkipWithError("the picture is empty");
}

void BM_Waveform(benchmark::State& state)
{
    drawPictures(state, false, 0);
}
BENCHMARK(BM_Waveform)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MirroredSpectrum(benchmark::State& state)
{
    drawPictures(state, true, 256);
}
BENCHMARK(BM_MirroredSpectrum)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
