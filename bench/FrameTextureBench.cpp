// Clears, read-backs and copies of frame-sized textures on this machine's GPU
// (llvmpipe where there is none): a 16384 x 16384 frame in the working
// format (2 GiB) cleared and read back, a 16384 x 16384 depth buffer (R32F,
// 1 GiB) cleared to its far value, and copies of 5000 x 5000 and 16384 x
// 16384 work textures. Each is done whole, as outside a frame's work, and in
// the pieces a frame's work cuts it into (Media::Direct3DService::
// WorkPieces), between which an abandoned frame stops. The counters give the
// whole work's time and the longest piece: the longest the work makes an
// abandoned frame wait. Each iteration waits until the GPU has finished.
//
//   build/bench/bench_frame_texture --benchmark_repetitions=3 --benchmark_report_aggregates_only=true

#include "media/Direct3DService.h"
#include "platform/GpuDevice.h"
#include "platform/GpuTexture.h"
#include "platform/MessageBox.h"
#include "platform/SystemMemory.h"
#include "render/AbandonSignal.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Services {
    Services()
    {
        Platform::MessageBox::setSink(
            [](const Platform::MessageBox::Request&) { return Platform::MessageBox::kAnswerOk; });
        direct3D = std::make_unique<Media::Direct3DService>();
    }
    std::unique_ptr<Media::Direct3DService> direct3D;
};

Services& services()
{
    static Services instance;
    return instance;
}

Platform::GpuDevice& device();

// The pieces of the work of one iteration: when each began, measured where
// the gate lets the next piece go (the one before it is then done).
std::vector<Clock::time_point> pieceStarts;

// The service's gate, with the time each piece starts noted.
class TimedPieces : public Platform::GpuPieceGate {
public:
    TimedPieces() : pieces_(*services().direct3D) {}
    bool goOn() override
    {
        const bool on = pieces_.goOn();
        pieceStarts.push_back(Clock::now());
        return on;
    }
    std::uint64_t pieceBytes() const override { return pieces_.pieceBytes(); }

private:
    Media::Direct3DService::WorkPieces pieces_;
};

// The service's own gates, for the work of a frame, timed.
Platform::GpuDevice& device()
{
    static Platform::GpuDevice& gpu = []() -> Platform::GpuDevice& {
        Platform::GpuDevice& made = *services().direct3D->device;
        made.setPieceGateMaker([]() -> std::unique_ptr<Platform::GpuPieceGate> {
            if (!Render::AbandonSignal::current())
                return nullptr;
            return std::make_unique<TimedPieces>();
        });
        return made;
    }();
    return gpu;
}

// Runs work once per iteration, whole or in pieces, the GPU finished after
// it; the counters give the whole time and the longest piece in ms.
template <typename Work>
void timeWork(benchmark::State& state, std::uint64_t bytesNeeded, Work&& work)
{
    if (!Platform::systemMemoryFits(bytesNeeded)) {
        state.SkipWithError("not enough memory available");
        return;
    }
    const bool pieces = state.range(0) != 0;
    Platform::GpuDevice& gpu = device();
    Platform::GpuDevice::Lock lock(gpu);
    // In pieces the work runs as for a frame that is still wanted.
    std::unique_ptr<Render::AbandonSignal::Scope> frame;
    if (pieces) {
        frame = std::make_unique<Render::AbandonSignal::Scope>(std::make_shared<Render::AbandonSignal>());
    }
    double longest = 0;
    double whole = 0;
    std::size_t count = 0;
    for (auto _ : state) {
        pieceStarts.clear();
        const auto start = Clock::now();
        pieceStarts.push_back(start);
        work();
        gpu.finish();
        const auto end = Clock::now();
        pieceStarts.push_back(end);
        for (std::size_t i = 1; i < pieceStarts.size(); ++i)
            longest = std::max(
                longest, std::chrono::duration<double, std::milli>(pieceStarts[i] - pieceStarts[i - 1]).count());
        whole = std::max(whole, std::chrono::duration<double, std::milli>(end - start).count());
        count = pieceStarts.size() - 1;
    }
    state.counters["whole_ms"] = whole;
    state.counters["longest_piece_ms"] = longest;
    state.counters["pieces"] = static_cast<double>(count);
}

constexpr int kLarge = 16384;

void BM_ClearFrame(benchmark::State& state)
{
    Platform::GpuTexture frame(device(), kLarge, kLarge, Platform::GpuFormat::Rgba16F,
                               Platform::GpuInitialContents::Undefined);
    frame.deleteStorageWithTexture();
    timeWork(state, 512ull << 20, [&] { frame.clear(0.25f, 0.5f, 0.75f, 1.0f); });
}

void BM_ClearDepth(benchmark::State& state)
{
    Platform::GpuTexture depth(device(), kLarge, kLarge, Platform::GpuFormat::R32F,
                               Platform::GpuInitialContents::Undefined);
    depth.deleteStorageWithTexture();
    timeWork(state, 512ull << 20, [&] { depth.clear(1e10f, 1e10f, 1e10f, 1e10f); });
}

void BM_ReadBackFrame(benchmark::State& state)
{
    constexpr std::uint64_t kBytes = 8ull * kLarge * kLarge;
    Platform::GpuTexture frame(device(), kLarge, kLarge, Platform::GpuFormat::Rgba16F,
                               Platform::GpuInitialContents::Undefined);
    frame.deleteStorageWithTexture();
    frame.clear(0.25f, 0.5f, 0.75f, 1.0f);
    std::vector<std::uint8_t> bytes(kBytes);
    timeWork(state, kBytes, [&] {
        frame.readBytes(bytes.data(), bytes.size());
        benchmark::DoNotOptimize(bytes.data());
    });
    if (bytes[kBytes - 1] != 0x3C)
        state.SkipWithError("the last texel was not read");
}

void BM_CopyTexture(benchmark::State& state)
{
    const int side = static_cast<int>(state.range(1));
    Platform::GpuTexture source(device(), side, side, Platform::GpuFormat::Rgba16F,
                                Platform::GpuInitialContents::Undefined);
    Platform::GpuTexture copy(device(), side, side, Platform::GpuFormat::Rgba16F,
                              Platform::GpuInitialContents::Undefined);
    source.deleteStorageWithTexture();
    copy.deleteStorageWithTexture();
    source.clear(0.25f, 0.5f, 0.75f, 1.0f);
    timeWork(state, 512ull << 20, [&] { copy.copyFrom(source, 0, 0, side, side, 0, 0); });
}

BENCHMARK(BM_ClearFrame)->ArgName("pieces")->Arg(0)->Arg(1)->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ClearDepth)->ArgName("pieces")->Arg(0)->Arg(1)->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadBackFrame)->ArgName("pieces")->Arg(0)->Arg(1)->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CopyTexture)
    ->ArgNames({"pieces", "side"})
    ->Args({0, 5000})
    ->Args({1, 5000})
    ->Args({0, kLarge})
    ->Args({1, kLarge})
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond);

} // namespace
