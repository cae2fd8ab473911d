// The particle output per 1920 × 1080 frame: 10000 particles of a 32 × 32
// figure (frequency 500, 30 s into the object), first the building of the
// one vertex list on the CPU, then its drawing with one call.
//
//   build/bench/bench_particles --benchmark_repetitions=5 --benchmark_report_aggregates_only=true

#include "edit/Object.h"
#include "effect/SectionPosition.h"
#include "effect/object/ParticleOutput.h"
#include "media/Direct3DService.h"
#include "media/RenderBuffer.h"
#include "media/ResourceBuffer.h"
#include "media/VertexList.h"
#include "platform/GpuTexture.h"
#include "platform/MessageBox.h"
#include "render/RenderObject.h"
#include "resource/ResourceService.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

// Times the particle output in two halves: building the vertex list on the CPU, and drawing a
// finished list on the GPU. Emitter gives both benchmarks the same effect settings, object and
// render state at frame 900. The build benchmark runs without Services; the draw benchmark makes
// them on its first call, builds its list once ahead of the loop and times the draw alone. Checks
// after the loops report a short list or an empty frame as an error. Services installs the message
// sink before it makes the device service, and its resources, declared last, are destroyed first.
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

// The member initialisers below run before the constructor body, so particles and object already
// exist when it fills them. render.object is a raw pointer to the object held here, so a copy of
// render must not outlive that object.
struct Emitter {
    Emitter()
    {
        particles->frequency.fromString("500");
        particles->speed.fromString("300");
        particles->spread.fromString("360");
        particles->gravity.fromString("40");
        particles->rotationSpeed.fromString("0.5");
        object->start = 0;
        object->end = 2000;
        object->effects = {particles, particles};
        render.object = object.get();
        render.objectChain = std::make_shared<Render::ObjectChain>(Render::ObjectChain{object});
        render.frame = 900; // 30 s at 30/1: 15000 emitted, 10000 drawn
        render.setTime(900);
        render.sectionPosition = Effect::SectionPosition(*object, 900, 900);
    }
    std::shared_ptr<Effect::ParticleOutput> particles = std::make_shared<Effect::ParticleOutput>();
    std::shared_ptr<Edit::Object> object = std::make_shared<Edit::Object>();
    Render::RenderObject render;
};

// Counts four vertices to a particle: 40000 vertices give 10000. A null list or one of another
// type fails the cast and gives 0, which the build check then reports.
std::size_t countOf(const std::shared_ptr<Media::VertexList>& list)
{
    const auto* quads = dynamic_cast<const Media::VertexListQuadPosUv*>(list.get());
    return quads ? quads->vertices.size() / 4 : 0;
}

void BM_ParticlesBuild(benchmark::State& state)
{
    Emitter emitter;
    std::size_t built = 0;
    for (auto _ : state) {
        auto list = emitter.particles->buildParticles(emitter.render, 32, 32);
        built = countOf(list);
        benchmark::DoNotOptimize(list);
    }
    if (built != Effect::ParticleOutput::kMaxParticles)
        state.SkipWithError("the list does not hold 10000 particles");
    state.counters["particles"] = static_cast<double>(built);
}
BENCHMARK(BM_ParticlesBuild)->Unit(benchmark::kMillisecond);

void BM_ParticlesDraw(benchmark::State& state)
{
    // Static because the library may call this function several times while it settles the
    // iteration count; the services are made once, outside the timed loop.
    static Services services;
    // Declared ahead of the frame and the figure, so it is released after both are destroyed.
    Media::Direct3DService::Lock lock(*services.direct3D->device);
    Media::RenderBuffer frame;
    frame.createTexture2D(1920, 1080);
    std::vector<float> white(32 * 32 * 4, 1.0f);
    Media::ResourceBuffer figure(32, 32);
    figure.texture->upload(white.data(), Platform::GpuPixelLayout::Float);

    Emitter emitter;
    emitter.render.frameBuffer = &frame;
    const auto list = emitter.particles->buildParticles(emitter.render, 32, 32);
    for (auto _ : state) {
        // The list as outputVideo leaves it: the draw alone is measured.
        emitter.render.vertexList = list;
        emitter.particles->drawObject(emitter.render, frame, &figure);
        services.direct3D->device->finish();
    }
    const std::vector<float> texels = frame.texture->readFloat();
    // Sums the alpha values, from index 3 in steps of 4: 2,073,600 of them for a 1920 × 1080
    // frame.
    double ink = 0.0;
    for (std::size_t index = 3; index < texels.size(); index += 4)
        ink += texels[index];
    if (ink <= 0.0)
        state.SkipWithError("nothing was drawn");
    state.counters["particles"] = static_cast<double>(countOf(list));
}
BENCHMARK(BM_ParticlesDraw)->Unit(benchmark::kMillisecond);

} // namespace
