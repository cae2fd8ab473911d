// The scene change's transitions and the partial filter at 1920 × 1080 in
// the working format on this machine's GPU (llvmpipe where there is none).
// Each transition runs from a prepared copy of the before frame (making it
// is not timed) into a fresh after frame at progress 0.3, the wipe with the
// first wipe of the transition list; the partial filter draws the frame back
// through a 400-pixel square mask blurred by 20. Each iteration waits until
// the GPU has finished; one texel is checked after timing.
//
//   build/bench/bench_scene_change --benchmark_repetitions=5 --benchmark_report_aggregates_only=true

#include "edit/Object.h"
#include "edit/Scene.h"
#include "effect/object/PartEffect.h"
#include "effect/object/SceneChange.h"
#include "effect/registry/EffectDefine.h"
#include "effect/registry/EffectService.h"
#include "media/Direct2DService.h"
#include "media/Direct3DService.h"
#include "media/RenderBuffer.h"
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

namespace {

constexpr std::uint32_t width = 1920;
constexpr std::uint32_t height = 1080;

// The GPU services, the 2-D service the figures are drawn with and the
// registry, made once without settings; the start-up warning box goes
// nowhere.
struct Services {
    Services()
    {
        Platform::MessageBox::setSink(
            [](const Platform::MessageBox::Request&) { return Platform::MessageBox::kAnswerOk; });
        direct3D = std::make_unique<Media::Direct3DService>();
        direct2D = std::make_unique<Media::Direct2DService>();
        resources = std::make_unique<Resource::ResourceService>();
        effects = std::make_unique<Effect::EffectService>();
    }
    std::unique_ptr<Media::Direct3DService> direct3D;
    std::unique_ptr<Media::Direct2DService> direct2D;
    std::unique_ptr<Resource::ResourceService> resources;
    std::unique_ptr<Effect::EffectService> effects;
};

Services& services()
{
    static Services instance;
    return instance;
}

template <typename T>
std::shared_ptr<T> makeEffect()
{
    return std::dynamic_pointer_cast<T>(services().effects->findEffect(T::kName).createEffect());
}

// Transition state.range(0) (13 = the first wipe) from opaque red to opaque
// blue.
void BM_SceneChange(benchmark::State& state)
{
    auto effect = makeEffect<Effect::SceneChange>();
    auto& service = *services().direct3D;
    Media::Direct3DService::Lock lock(*service.device);
    auto before = std::make_unique<Media::ResourceBuffer>(width, height);
    Media::RenderBuffer frame;
    frame.createTexture2D(width, height);
    for (auto _ : state) {
        state.PauseTiming();
        before->texture->clear(1.0f, 0.0f, 0.0f, 1.0f);
        frame.texture->clear(0.0f, 0.0f, 1.0f, 1.0f);
        service.device->finish();
        state.ResumeTiming();
        Effect::SceneChange::SceneChangeParams params;
        params.effect = effect.get();
        params.resource = effect->getCommonResource().get();
        params.before = before.get();
        params.frameBuffer = &frame;
        params.progress = 0.3f;
        params.divide = 5;
        params.blur = 2;
        params.fixedAspect = 1;
        effect->runTransition(params, static_cast<std::int32_t>(state.range(0)));
        service.device->finish();
    }
    const auto texels = frame.texture->readFloat();
    for (float value : texels)
        if (!std::isfinite(value)) {
            state.SkipWithError("the transition wrote a value that is not finite");
            return;
        }
}
BENCHMARK(BM_SceneChange)
    ->ArgName("type")
    ->DenseRange(0, Effect::SceneChange::kWipeStart)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The partial filter without filters below (the copy is drawn back through
// the mask), its mask a 400-pixel square blurred by 20.
void BM_PartialFilter(benchmark::State& state)
{
    auto part = makeEffect<Effect::PartEffect>();
    part->mask.index = 1;
    part->size.setValue(400, 0);
    part->blur.setValue(20, 0);
    auto scene = std::make_shared<Edit::Scene>(0);
    scene->setFrameSize(width, height);
    auto object = std::make_shared<Edit::Object>();
    object->end = 10;
    object->effects = {part};
    scene->addObject(object);
    auto& service = *services().direct3D;
    Media::Direct3DService::Lock lock(*service.device);
    Media::RenderBuffer frame;
    frame.createTexture2D(width, height);
    for (auto _ : state) {
        state.PauseTiming();
        frame.texture->clear(0.5f, 0.5f, 0.5f, 1.0f);
        service.device->finish();
        state.ResumeTiming();
        Render::RenderObject context;
        context.scene = scene.get();
        context.setCurrentObject(object.get());
        context.frameBuffer = &frame;
        context.device = &service;
        part->controlVideo(context);
        service.device->finish();
    }
    // Without filters the frame comes back unchanged.
    const auto texels = frame.texture->readFloat();
    const std::size_t centre = (static_cast<std::size_t>(height / 2) * width + width / 2) * 4;
    if (std::fabs(texels[centre] - 0.5f) > 1e-2f || std::fabs(texels[centre + 3] - 1.0f) > 1e-2f)
        state.SkipWithError("the partial filter did not draw the frame back");
}
BENCHMARK(BM_PartialFilter)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
