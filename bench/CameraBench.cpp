// A camera scope at 1920 × 1080 on this machine's GPU (llvmpipe where there
// is none): the camera's opening call, 200 opaque 256 × 256 images drawn at
// random places and depths through the output drawing core, and the closing
// call. Argument 1 renders as the edit preview (anchor list present: floor
// grid every 200 up to ±10000 and the focused target's axes drawn as
// guides), argument 0 as an export (no guides). Each iteration waits until
// the GPU has finished.
//
// BM_CameraScopeLit renders the export's scope with two directional lights
// in the camera's chain (the objects then write normals and the closing
// call runs the lighting pass), argument 1 with a light bloom of "拡散" 400
// on the finished frame as well.
//
//   build/bench/bench_camera --benchmark_repetitions=5 --benchmark_report_aggregates_only=true

#include "anchor/AnchorList.h"
#include "edit/Object.h"
#include "edit/Scene.h"
#include "effect/OutputShaderEffect.h"
#include "effect/object/CameraControl.h"
#include "effect/object/CameraLight.h"
#include "effect/object/CameraLightBloom.h"
#include "media/Direct3DService.h"
#include "media/RenderBuffer.h"
#include "media/ResourceBuffer.h"
#include "platform/GpuTexture.h"
#include "platform/MessageBox.h"
#include "render/RenderObject.h"
#include "resource/ResourceService.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

namespace {

constexpr std::uint32_t width = 1920;
constexpr std::uint32_t height = 1080;

struct Services {
    Services()
    {
        Platform::MessageBox::setSink(
            [](const Platform::MessageBox::Request&) { return Platform::MessageBox::kAnswerOk; });
        direct3D = std::make_unique<Media::Direct3DService>();
        resources = std::make_unique<Resource::ResourceService>();
    }
    std::unique_ptr<Media::Direct3DService> direct3D;
    std::unique_ptr<Resource::ResourceService> resources;
};

Services& services()
{
    static Services instance;
    return instance;
}

class Output : public Effect::OutputShaderEffect {};

void BM_CameraScope(benchmark::State& state)
{
    auto& service = *services().direct3D;
    Media::Direct3DService::Lock lock(*service.device);
    const bool preview = state.range(0) != 0;

    Edit::Scene scene{0};
    scene.setFrameSize(width, height);
    auto camera = std::make_shared<Effect::CameraControl>();
    camera->createResource();
    auto cameraObject = std::make_shared<Edit::Object>();
    cameraObject->start = 0;
    cameraObject->end = 9;
    cameraObject->effects = {camera};
    scene.addObject(cameraObject);
    scene.setFocusObject(cameraObject);

    Media::RenderBuffer frame;
    frame.createTexture2D(width, height);
    auto image = std::make_unique<Media::ResourceBuffer>(256, 256);
    image->texture->clear(0.5f, 0.25f, 0.75f, 1.0f);
    Anchor::AnchorList anchors;

    std::vector<Render::RenderObject> objects(200);
    std::mt19937 random(3);
    std::uniform_real_distribution<float> x(-800, 800), y(-400, 400), z(-200, 200), turn(-30, 30);
    for (auto& object : objects) {
        object.frameBuffer = &frame;
        object.positionX = x(random);
        object.positionY = y(random);
        object.positionZ = z(random);
        object.rotationZ = turn(random);
    }
    Output output;
    std::size_t guides = 0;
    auto renderFrame = [&] {
        frame.texture->clear(0, 0, 0, 1);
        frame.getDepthBuffer()->clearUnorderedAccess(1e10f);
        Render::RenderObject scope;
        scope.scene = &scene;
        scope.frameBuffer = &frame;
        scope.setCurrentObject(cameraObject.get());
        scope.anchorList = preview ? &anchors : nullptr;
        camera->controlVideo(scope); // opening
        for (auto& object : objects) {
            object.cameraObject = scope.cameraObject;
            output.drawObject(object, frame, image.get());
        }
        // The section hands the preview's anchor list back for the closing call.
        scope.anchorList = preview ? &anchors : nullptr;
        guides = camera->collectGuides(scope).size();
        camera->controlVideo(scope); // closing
    };
    renderFrame(); // first use outside the timing
    service.device->finish();
    for (auto _ : state) {
        renderFrame();
        service.device->finish();
    }
    state.counters["guide lines"] = static_cast<double>(guides);
    const auto texels = frame.texture->readFloat();
    float reached = 0;
    for (std::size_t i = 0; i < texels.size(); i += 4)
        reached = std::max(reached, texels[i]);
    if (reached < 0.25f)
        state.SkipWithError("the images did not reach the frame");
    if (preview != (guides > 0))
        state.SkipWithError("guides drawn only for the preview");
}
BENCHMARK(BM_CameraScope)->ArgName("preview")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CameraScopeLit(benchmark::State& state)
{
    auto& service = *services().direct3D;
    Media::Direct3DService::Lock lock(*service.device);
    const bool withBloom = state.range(0) != 0;

    Edit::Scene scene{0};
    scene.setFrameSize(width, height);
    auto camera = std::make_shared<Effect::CameraControl>();
    camera->createResource();
    // Two bright lights, so that lit surfaces pass luminance 1 and glow.
    auto key = std::make_shared<Effect::CameraLight>();
    key->brightness.setValue(150, 0);
    auto fill = std::make_shared<Effect::CameraLight>();
    fill->latitude.setValue(30, 0);
    fill->longitude.setValue(-40, 0);
    fill->brightness.setValue(100, 0);
    auto bloom = std::make_shared<Effect::CameraLightBloom>();
    bloom->createResource();
    auto cameraObject = std::make_shared<Edit::Object>();
    cameraObject->start = 0;
    cameraObject->end = 9;
    cameraObject->effects = {camera, key, fill};
    if (withBloom)
        cameraObject->effects.push_back(bloom);
    scene.addObject(cameraObject);

    Media::RenderBuffer frame;
    frame.createTexture2D(width, height);
    auto image = std::make_unique<Media::ResourceBuffer>(256, 256);
    image->texture->clear(0.5f, 0.25f, 0.75f, 1.0f);

    std::vector<Render::RenderObject> objects(200);
    std::mt19937 random(3);
    std::uniform_real_distribution<float> x(-800, 800), y(-400, 400), z(-200, 200), turn(-30, 30);
    for (auto& object : objects) {
        object.frameBuffer = &frame;
        object.positionX = x(random);
        object.positionY = y(random);
        object.positionZ = z(random);
        object.rotationZ = turn(random);
        object.rotationY = turn(random);
    }
    Output output;
    std::size_t lights = 0;
    auto renderFrame = [&] {
        // What the section's clear task does.
        frame.texture->clear(0, 0, 0, 1);
        frame.lights.clear();
        frame.getDepthBuffer()->clearUnorderedAccess(1e10f);
        frame.getFloatWorkBuffer()->texture->clear(0, 0, 0, -1);
        frame.getSecondFloatWorkBuffer()->texture->clear(0, 0, 0, -1);
        Render::RenderObject scope;
        scope.scene = &scene;
        scope.frameBuffer = &frame;
        scope.setCurrentObject(cameraObject.get());
        camera->controlVideo(scope); // opening: the lights append their records
        lights = frame.lights.size();
        for (auto& object : objects) {
            object.cameraObject = scope.cameraObject;
            output.drawObject(object, frame, image.get());
        }
        camera->controlVideo(scope); // closing: lighting, resolve, bloom
    };
    renderFrame(); // first use outside the timing
    service.device->finish();
    for (auto _ : state) {
        renderFrame();
        service.device->finish();
    }
    state.counters["lights"] = static_cast<double>(lights);
    const auto texels = frame.texture->readFloat();
    float brightest = 0;
    for (std::size_t i = 0; i < texels.size(); i += 4)
        brightest = std::max(brightest, texels[i + 2]);
    if (lights != 2)
        state.SkipWithError("the lights did not reach the frame's list");
    if (brightest <= 1.0f)
        state.SkipWithError("the lights did not brighten the objects above 1");
    if (withBloom) {
        // The same frame without the bloom must differ from the bloomed one.
        bloom->disable = true;
        renderFrame();
        bloom->disable = false;
        const auto plain = frame.texture->readFloat();
        std::size_t glowing = 0;
        for (std::size_t i = 0; i < texels.size(); ++i)
            glowing += texels[i] > plain[i] ? 1 : 0;
        state.counters["brightened values"] = static_cast<double>(glowing);
        if (glowing == 0)
            state.SkipWithError("the bloom did not act");
    }
}
BENCHMARK(BM_CameraScopeLit)->ArgName("bloom")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
