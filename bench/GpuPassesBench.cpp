// Image passes at 1920 × 1080 in the working format on this machine's GPU
// (llvmpipe where there is none): a copy, one blend-mode pass and a resample
// to half size. Each iteration waits until the GPU has finished, so the
// time is the pass's, not just its submission. The counters give the GL
// state changes one pass makes (render-target binds include the unbinding
// after the pass).
//
//   build/bench/bench_gpu_passes --benchmark_repetitions=5 --benchmark_report_aggregates_only=true

#include "media/Direct3DService.h"
#include "media/PixelShader.h"
#include "media/ResourceBuffer.h"
#include "platform/MessageBox.h"
#include "resource/ResourceService.h"
#include "shader/ShaderList.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

constexpr std::uint32_t width = 1920;
constexpr std::uint32_t height = 1080;

// The GPU services, made once for all benchmarks without settings (formats
// take their defaults); the start-up warning box goes nowhere.
struct Services {
    Services() {
        Platform::MessageBox::setSink([](const Platform::MessageBox::Request&) {
            return Platform::MessageBox::kAnswerOk;
        });
        direct3D = std::make_unique<Media::Direct3DService>();
        resources = std::make_unique<Resource::ResourceService>();
    }
    std::unique_ptr<Media::Direct3DService> direct3D;
    std::unique_ptr<Resource::ResourceService> resources;
};

Services& services() {
    static Services instance;
    return instance;
}

// A frame-sized work texture of one colour.
std::unique_ptr<Media::ResourceBuffer> filledBuffer(std::uint32_t w, std::uint32_t h, float r, float g, float b,
                                                    float a) {
    auto buffer = std::make_unique<Media::ResourceBuffer>(w, h);
    buffer->texture->clear(r, g, b, a);
    return buffer;
}

// One texel of the target, read back after the timing, against the value
// the pass must have written.
void checkWritten(benchmark::State& state, const Media::ResourceBuffer& target, float expectedRed) {
    const auto texels = target.texture->readFloat();
    const float red = texels[(texels.size() / 8) * 4];  // a texel in the middle
    if (std::fabs(red - expectedRed) > 1e-2f)
        state.SkipWithError("the pass did not write what it should");
}

// Render-target binds and draws per pass, from the context's change counts.
class StateCounter {
public:
    explicit StateCounter(Media::Direct3DService& service)
        : service_(service), before_(service.context->stateChanges()) {}
    void report(benchmark::State& state) const {
        const auto& after = service_.context->stateChanges();
        const double passes = static_cast<double>(state.iterations());
        state.counters["targetBinds/pass"] = static_cast<double>(after.renderTarget - before_.renderTarget) / passes;
        state.counters["programChanges/pass"] =
            static_cast<double>(after.pixelProgram + after.vertexProgram - before_.pixelProgram - before_.vertexProgram) /
            passes;
        state.counters["blendChanges/pass"] = static_cast<double>(after.blend - before_.blend) / passes;
        state.counters["draws/pass"] = static_cast<double>(after.draws - before_.draws) / passes;
    }

private:
    Media::Direct3DService& service_;
    Platform::GpuStateChanges before_;
};

void BM_CopyPass(benchmark::State& state) {
    auto& service = *services().direct3D;
    auto& table = services().resources->shaderList;
    Media::Direct3DService::Lock lock(*service.device);
    auto source = filledBuffer(width, height, 0.25f, 0.5f, 0.75f, 1);
    auto target = filledBuffer(width, height, 0, 0, 0, 0);
    table.copyShader.drawResourceToResourceNoConstant(*target, *source, nullptr);  // first use outside the timing
    service.device->finish();
    StateCounter counter(service);
    for (auto _ : state) {
        table.copyShader.drawResourceToResourceNoConstant(*target, *source, nullptr);
        service.device->finish();
    }
    counter.report(state);
    checkWritten(state, *target, 0.25f);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * width * height);
}
BENCHMARK(BM_CopyPass)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BlendModePass(benchmark::State& state) {
    auto& service = *services().direct3D;
    auto& table = services().resources->shaderList;
    Media::Direct3DService::Lock lock(*service.device);
    auto source = filledBuffer(width, height, 0.25f, 0.125f, 0.375f, 0.5f);
    auto frameCopy = filledBuffer(width, height, 0.5f, 0.25f, 0.75f, 1);
    auto target = filledBuffer(width, height, 0, 0, 0, 0);
    // Overlay (mode 5) at full opacity: blend at byte 0, alpha at byte 4.
    table.constants.setInt(0, 5);
    table.constants.setFloat(1, 1.0f);
    table.uploadConstants();
    service.context->setConstantBuffer(Platform::GpuShaderStage::Pixel, 0, table.constantBuffer.buffer.get());
    table.blendModeShader.drawResource2ToResource(*target, *source, *frameCopy, nullptr);
    service.device->finish();
    StateCounter counter(service);
    for (auto _ : state) {
        table.blendModeShader.drawResource2ToResource(*target, *source, *frameCopy, nullptr);
        service.device->finish();
    }
    counter.report(state);
    // d = 0.5 is not below 0.5: 2·(s + d·(s.a − s)) − s.a = 2·(0.25 + 0.125) − 0.5.
    checkWritten(state, *target, 0.25f);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * width * height);
}
BENCHMARK(BM_BlendModePass)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ResampleToHalfSize(benchmark::State& state) {
    auto& service = *services().direct3D;
    auto& resources = *services().resources;
    auto& table = resources.shaderList;
    Media::Direct3DService::Lock lock(*service.device);
    auto source = filledBuffer(width, height, 0.5f, 0.5f, 0.5f, 1);
    auto target = filledBuffer(width / 2, height / 2, 0, 0, 0, 0);
    service.bindPixelSampler0(resources.samplerStateList[1].createResource());
    table.constants.setFloat(0, 2.0f);  // inverseRatio at byte 0
    table.constants.setFloat(1, 2.0f);
    table.uploadConstants();
    table.resampleShader.drawResourceToResource(*target, *source, table.constantBuffer, nullptr);
    service.device->finish();
    StateCounter counter(service);
    for (auto _ : state) {
        table.resampleShader.drawResourceToResource(*target, *source, table.constantBuffer, nullptr);
        service.device->finish();
    }
    counter.report(state);
    checkWritten(state, *target, 0.5f);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * (width / 2) * (height / 2));
}
BENCHMARK(BM_ResampleToHalfSize)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
