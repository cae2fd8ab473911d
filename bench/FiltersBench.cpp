// The blur filters at 1920 × 1080 in the working format on this machine's
// GPU (llvmpipe where there is none), each filter made from the registry's
// prototype as an object gets it. ぼかし runs at ranges 5 to 250 through the
// pixel and the compute passes alike (a switch only benchmarks set), so the
// point where the compute passes win is known; also with 光の強さ 10, and
// 境界ぼかし, 放射ブラー and 方向ブラー; the light filters 発光, グロー (also
// its 12-ray cross at 拡散 200), ライト at 拡散 100, 拡散光 and 色ずれ; and
// レンズブラー at 範囲 5, 20 and 39 (direct kernels) and 100 (reduced);
// the colour and key filters (色調補正 through YUV, 単色化, ルミナンスキー,
// グラデーション by 通常 and 乗算, クロマキー and 特定色域変換 at 境界補正
// 1 and 8, カラーキー at 1 and 80); 領域拡張 (左 = 右 = 100, filled), 反転
// (every check), クリッピング (100 on each side), 斜めクリッピング (ぼかし 50)
// and 扇クリッピング (範囲角 90 and 270); 縁取り at サイズ 40 (direct) and 200
// (reduced), ドロップシャドウ at its defaults, マスク with ぼかし 50 and with a
// PNG file (kept by the GPU-memory cache), 凸エッジ, エッジ抽出 and シャープ;
// 画像ループ 3 × 2 (as one picture and as separate objects), オブジェクト分割
// 10 × 10 and オフスクリーン描画 of a 400 × 400 picture, each with a context
// whose output draws through the standard drawing into a 1080p frame;
// ワイプ at progress 0.5 with ぼかし 2 through "ワイプ(円)", "ワイプ(時計)" and
// a PNG wipe (a 1920 × 1080 grey ramp);
// and ノイズ "Type1" and "Type4", ノイズ除去 at 範囲 2 and 8, モザイク at 12 and
// 100, リサイズ at 50 % and 200 % (and 200 % with 補間なし), and インターレース
// 解除; ラスター (plain and random), 波紋, 極座標変換 at 拡大率 100 and 400, and
// ディスプレイスメントマップ in each method with ぼかし 5.
// Each iteration waits until the GPU has finished; nothing is read back
// inside the timed loop (the device's counters say so), and the result's
// size and centre texel are checked after timing.
//
//   build/bench/bench_filters --benchmark_repetitions=5 --benchmark_report_aggregates_only=true

#include "cache/CacheService.h"
#include "edit/Object.h"
#include "edit/Scene.h"
#include "effect/filter/AngleClipFilter.h"
#include "effect/filter/BasicExpand.h"
#include "effect/filter/BasicInvert.h"
#include "effect/filter/BevelFilter.h"
#include "effect/filter/BloomFilter.h"
#include "effect/filter/BlurDirectionFilter.h"
#include "effect/filter/BlurFilter.h"
#include "effect/filter/BokashiFilter.h"
#include "effect/filter/BokehFilter.h"
#include "effect/filter/BorderBlurFilter.h"
#include "effect/filter/BorderFilter.h"
#include "effect/filter/ChromaKeyFilter.h"
#include "effect/filter/ClipFilter.h"
#include "effect/filter/ColorChangeFilter.h"
#include "effect/filter/ColorFilter.h"
#include "effect/filter/ColorKeyFilter.h"
#include "effect/filter/ColorShiftFilter.h"
#include "effect/filter/DeinterlaceFilter.h"
#include "effect/filter/DiffusionFilter.h"
#include "effect/filter/DisplacementFilter.h"
#include "effect/filter/DropShadowFilter.h"
#include "effect/filter/EdgeFilter.h"
#include "effect/filter/GlowFilter.h"
#include "effect/filter/GradationFilter.h"
#include "effect/filter/ImageLoop.h"
#include "effect/filter/LightFilter.h"
#include "effect/filter/LineClipFilter.h"
#include "effect/filter/LuminanceKeyFilter.h"
#include "effect/filter/MaskFilter.h"
#include "effect/filter/MonochromeFilter.h"
#include "effect/filter/ObjectDivide.h"
#include "effect/filter/MosaicFilter.h"
#include "effect/filter/NoiseFilter.h"
#include "effect/filter/NoiseReductionFilter.h"
#include "effect/filter/PolarFilter.h"
#include "effect/filter/RasterFilter.h"
#include "effect/filter/ResizeFilter.h"
#include "effect/filter/RippleFilter.h"
#include "effect/filter/ShapeFilter.h"
#include "effect/filter/TempDraw.h"
#include "effect/object/VideoOutput.h"
#include "effect/filter/WipeFilter.h"
#include "effect/registry/EffectDefine.h"
#include "effect/registry/EffectService.h"
#include "media/Direct2DService.h"
#include "media/Direct3DService.h"
#include "media/ImageService.h"
#include "media/RenderBuffer.h"
#include "media/ResourceBuffer.h"
#include "platform/GpuDevice.h"
#include "platform/GpuTexture.h"
#include "platform/MessageBox.h"
#include "render/AbandonSignal.h"
#include "render/RenderObject.h"
#include "resource/DrawingResource.h"
#include "resource/ResourceService.h"

#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace {

constexpr std::uint32_t width = 1920;
constexpr std::uint32_t height = 1080;

// The GPU services and the registry, made once for all benchmarks without
// settings; the start-up warning box goes nowhere.
struct Services {
    Services()
    {
        Platform::MessageBox::setSink(
            [](const Platform::MessageBox::Request&) { return Platform::MessageBox::kAnswerOk; });
        direct3D = std::make_unique<Media::Direct3DService>();
        direct2D = std::make_unique<Media::Direct2DService>();
        resources = std::make_unique<Resource::ResourceService>();
        effects = std::make_unique<Effect::EffectService>();
        images = std::make_unique<Media::ImageService>();
        caches = std::make_unique<Cache::CacheService>();
    }
    std::unique_ptr<Media::Direct3DService> direct3D;
    // The lens blur's figures draw through it.
    std::unique_ptr<Media::Direct2DService> direct2D;
    std::unique_ptr<Resource::ResourceService> resources;
    std::unique_ptr<Effect::EffectService> effects;
    // The file mask comes through the GPU-memory cache.
    std::unique_ptr<Media::ImageService> images;
    std::unique_ptr<Cache::CacheService> caches;
};

Services& services()
{
    static Services instance;
    return instance;
}

template <typename T>
std::shared_ptr<T> makeFilter()
{
    return std::dynamic_pointer_cast<T>(services().effects->findEffect(T::kName).createEffect());
}

using Texel = std::array<float, 4>;
constexpr Texel midGrey = {0.5f, 0.5f, 0.5f, 1.0f};

// Runs the filter on an opaque grey frame of level per iteration and checks
// the output's size and its centre texel (every filter here but the noise
// keeps a uniform area uniform, so the centre is known), within 1 % of each
// channel; centreKnown false checks the size only.
void runFilter(benchmark::State& state, Effect::EffectBase& filter, std::uint32_t expectedWidth,
               std::uint32_t expectedHeight, const Texel& expectedCentre = midGrey, float level = 0.5f,
               const Render::RenderObject& start = {}, bool checkCentre = true)
{
    auto& service = *services().direct3D;
    Media::Direct3DService::Lock lock(*service.device);
    std::unique_ptr<Media::ResourceBuffer> output;
    std::uint64_t readBacks = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto image = std::make_unique<Media::ResourceBuffer>(width, height);
        image->texture->clear(level, level, level, 1.0f);
        service.device->finish();
        const std::uint64_t before = Platform::GpuDevice::getCounters().readBacks;
        state.ResumeTiming();
        Render::RenderObject context = start;
        output = filter.filterVideo(context, std::move(image));
        service.device->finish();
        readBacks += Platform::GpuDevice::getCounters().readBacks - before;
    }
    if (readBacks != 0) {
        state.SkipWithError("the filter read back inside the timed loop");
        return;
    }
    if (!output || output->getWidth() != expectedWidth || output->getHeight() != expectedHeight) {
        state.SkipWithError("the filter's result has the wrong size");
        return;
    }
    if (!checkCentre)
        return;
    const auto texels = output->texture->readFloat();
    const std::size_t centre = (static_cast<std::size_t>(expectedHeight / 2) * expectedWidth + expectedWidth / 2) * 4;
    for (std::size_t c = 0; c < 4; ++c)
        if (std::fabs(texels[centre + c] - expectedCentre[c]) > 1e-2f * std::max(1.0f, expectedCentre[c])) {
            state.SkipWithError("the filter did not write what it should");
            return;
        }
}

// ぼかし at range state.range(0), through the compute passes when
// state.range(1) is 1, else the pixel passes.
void BM_Bokashi(benchmark::State& state)
{
    auto blur = makeFilter<Effect::BokashiFilter>();
    const auto range = static_cast<std::uint32_t>(state.range(0));
    blur->range.setValue(range, 0);
    blur->forceStage(state.range(1) != 0);
    runFilter(state, *blur, std::min(width + 2 * range, 16384u), height + 2 * range);
}
BENCHMARK(BM_Bokashi)
    ->ArgNames({"range", "compute"})
    ->ArgsProduct({{5, 20, 50, 99, 100, 250}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_BokashiLight(benchmark::State& state)
{
    auto blur = makeFilter<Effect::BokashiFilter>();
    blur->range.setValue(20, 0);
    blur->lightStrength.setValue(10, 0);
    runFilter(state, *blur, width + 40, height + 40);
}
BENCHMARK(BM_BokashiLight)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BorderBlurAlpha(benchmark::State& state)
{
    auto filter = makeFilter<Effect::BorderBlurFilter>();
    filter->range.setValue(50, 0);
    filter->alphaBorder.value = true;
    runFilter(state, *filter, width, height);
}
BENCHMARK(BM_BorderBlurAlpha)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RadialBlur(benchmark::State& state)
{
    // Range 20 (k = 1.25): the bounds grow to −240 … 2160 and −135 … 1215.
    auto filter = makeFilter<Effect::BlurFilter>();
    runFilter(state, *filter, 2400, 1350);
}
BENCHMARK(BM_RadialBlur)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DirectionBlur(benchmark::State& state)
{
    // Range 20 at 50 degrees: dx = −15.3, dy = 12.9, so 16 and 13 pixels
    // on each side.
    auto filter = makeFilter<Effect::BlurDirectionFilter>();
    runFilter(state, *filter, width + 32, height + 26);
}
BENCHMARK(BM_DirectionBlur)->Unit(benchmark::kMillisecond)->UseRealTime();

// Runs the filter on an opaque mid-grey picture of inputWidth × inputHeight
// per iteration, with a context that prepare may fill first; checks after
// timing that the result has the expected size (0 × 0: no image) and that
// the timed loop read nothing back from the GPU. Reports the passes per
// iteration.
void runCountedFilter(benchmark::State& state, Effect::EffectBase& filter, std::uint32_t inputWidth,
                      std::uint32_t inputHeight, std::uint32_t expectedWidth, std::uint32_t expectedHeight,
                      const std::function<void(Render::RenderObject&)>& prepare = {})
{
    auto& service = *services().direct3D;
    Media::Direct3DService::Lock lock(*service.device);
    std::unique_ptr<Media::ResourceBuffer> output;
    std::uint64_t readBacks = 0;
    std::uint64_t passes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto image = std::make_unique<Media::ResourceBuffer>(inputWidth, inputHeight);
        image->texture->clear(0.5f, 0.5f, 0.5f, 1.0f);
        service.device->finish();
        const Platform::GpuCounters before = Platform::GpuDevice::getCounters();
        state.ResumeTiming();
        Render::RenderObject context;
        if (prepare)
            prepare(context);
        output = filter.filterVideo(context, std::move(image));
        service.device->finish();
        state.PauseTiming();
        const Platform::GpuCounters after = Platform::GpuDevice::getCounters();
        readBacks += after.readBacks - before.readBacks;
        passes += after.passes - before.passes;
        state.ResumeTiming();
    }
    state.counters["passes"] = static_cast<double>(passes) / static_cast<double>(state.iterations());
    const std::uint32_t gotWidth = output ? output->getWidth() : 0;
    const std::uint32_t gotHeight = output ? output->getHeight() : 0;
    if (readBacks != 0)
        state.SkipWithError("the filter read back from the GPU");
    else if (gotWidth != expectedWidth || gotHeight != expectedHeight)
        state.SkipWithError("the filter's result has the wrong size");
}

// A colour or key filter on a 1080p frame, which keeps its size.
void runColourFilter(benchmark::State& state, Effect::EffectBase& filter)
{
    runCountedFilter(state, filter, width, height, width, height);
}

template <typename T>
void setKeyColour(T& item, std::uint8_t r, std::uint8_t g, std::uint8_t b)
{
    item.unset = false;
    item.red = r;
    item.green = g;
    item.blue = b;
}

void BM_ColorCorrection(benchmark::State& state)
{
    auto filter = makeFilter<Effect::ColorFilter>();
    filter->hue.setValue(90, 0);
    filter->saturation.setValue(150, 0);
    runColourFilter(state, *filter);
}
BENCHMARK(BM_ColorCorrection)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Monochrome(benchmark::State& state)
{
    auto filter = makeFilter<Effect::MonochromeFilter>();
    filter->strength.setValue(50, 0);
    runColourFilter(state, *filter);
}
BENCHMARK(BM_Monochrome)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LuminanceKey(benchmark::State& state)
{
    auto filter = makeFilter<Effect::LuminanceKeyFilter>();
    runColourFilter(state, *filter);
}
BENCHMARK(BM_LuminanceKey)->Unit(benchmark::kMillisecond)->UseRealTime();

// グラデーション by 合成モード state.range(0).
void BM_Gradation(benchmark::State& state)
{
    auto filter = makeFilter<Effect::GradationFilter>();
    filter->blend.value = static_cast<std::int32_t>(state.range(0));
    filter->angle.setValue(30, 0);
    runColourFilter(state, *filter);
}
BENCHMARK(BM_Gradation)->ArgName("mode")->Arg(0)->Arg(3)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ChromaKey(benchmark::State& state)
{
    auto filter = makeFilter<Effect::ChromaKeyFilter>();
    setKeyColour(filter->keyColor, 0, 255, 0);
    filter->boundary.setValue(static_cast<double>(state.range(0)), 0);
    runColourFilter(state, *filter);
}
BENCHMARK(BM_ChromaKey)->ArgName("boundary")->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ColorChange(benchmark::State& state)
{
    auto filter = makeFilter<Effect::ColorChangeFilter>();
    setKeyColour(filter->beforeColor, 0, 255, 0);
    setKeyColour(filter->afterColor, 255, 0, 0);
    filter->boundary.setValue(static_cast<double>(state.range(0)), 0);
    runColourFilter(state, *filter);
}
BENCHMARK(BM_ColorChange)->ArgName("boundary")->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ColorKey(benchmark::State& state)
{
    auto filter = makeFilter<Effect::ColorKeyFilter>();
    setKeyColour(filter->keyColor, 0, 255, 0);
    filter->boundary.setValue(static_cast<double>(state.range(0)), 0);
    runColourFilter(state, *filter);
}
BENCHMARK(BM_ColorKey)->ArgName("boundary")->Arg(1)->Arg(80)->Unit(benchmark::kMillisecond)->UseRealTime();

// The light filters on a frame of level 0.9, above the default threshold of
// 0.8, so their bright-part passes find light everywhere.
constexpr float bright = 0.9f;

void BM_Bloom(benchmark::State& state)
{
    // s = 1.25: the light (0.1 × 1.25) × 0.9 = 0.1125 added four times.
    auto filter = makeFilter<Effect::BloomFilter>();
    runFilter(state, *filter, width + 500, height + 500, {1.35f, 1.35f, 1.35f, 1.0f}, bright);
}
BENCHMARK(BM_Bloom)->Unit(benchmark::kMillisecond)->UseRealTime();

// グロー at its defaults (the 4-ray cross, 拡散 50, ぼかし 1) and as the
// 12-ray cross at 拡散 200: each ray adds the light 0.9 × 0.1 × 12.8.
void BM_Glow(benchmark::State& state)
{
    auto filter = makeFilter<Effect::GlowFilter>();
    const auto shape = static_cast<std::int32_t>(state.range(0));
    const auto spread = static_cast<std::uint32_t>(state.range(1));
    filter->shape.value = shape;
    filter->spread.setValue(spread, 0);
    const float rays = shape == 5 ? 6.0f : 2.0f;
    const float centre = bright + rays * 1.152f;
    runFilter(state, *filter, width + 2 * spread + 2, height + 2 * spread + 2, {centre, centre, centre, 1.0f}, bright);
}
BENCHMARK(BM_Glow)
    ->ArgNames({"shape", "spread"})
    ->Args({1, 50})
    ->Args({5, 200})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_Light(benchmark::State& state)
{
    // The inner light adds 0.5 × white deep inside; the halo lies under the
    // opaque picture.
    auto filter = makeFilter<Effect::LightFilter>();
    filter->spread.setValue(100, 0);
    runFilter(state, *filter, width + 200, height + 200, {1.0f, 1.0f, 1.0f, 1.0f});
}
BENCHMARK(BM_Light)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Diffusion(benchmark::State& state)
{
    auto filter = makeFilter<Effect::DiffusionFilter>();
    runFilter(state, *filter, width + 24, height + 24);
}
BENCHMARK(BM_Diffusion)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ColorShift(benchmark::State& state)
{
    // 5 pixels at 90 degrees: 5 more on the left and the right.
    auto filter = makeFilter<Effect::ColorShiftFilter>();
    runFilter(state, *filter, width + 10, height);
}
BENCHMARK(BM_ColorShift)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LensBlur(benchmark::State& state)
{
    auto filter = makeFilter<Effect::BokehFilter>();
    const auto range = static_cast<std::uint32_t>(state.range(0));
    filter->range.setValue(range, 0);
    runFilter(state, *filter, width + 2 * range, height + 2 * range);
}
BENCHMARK(BM_LensBlur)
    ->ArgName("range")
    ->Arg(5)
    ->Arg(20)
    ->Arg(39)
    ->Arg(100)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// ---- basic transforms and clipping

void BM_Expand(benchmark::State& state)
{
    auto filter = makeFilter<Effect::BasicExpand>();
    filter->left.setValue(100, 0);
    filter->right.setValue(100, 0);
    filter->fill.value = true;
    runFilter(state, *filter, width + 200, height);
}
BENCHMARK(BM_Expand)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Invert(benchmark::State& state)
{
    // Grey keeps its colour through the mirror, luminance and hue passes;
    // the alpha pass makes the opaque picture transparent.
    auto filter = makeFilter<Effect::BasicInvert>();
    for (auto* check : {&filter->flipVertical, &filter->flipHorizontal, &filter->invertLuminance, &filter->invertHue,
                        &filter->invertAlpha})
        check->value = true;
    runFilter(state, *filter, width, height, Texel{0, 0, 0, 0});
}
BENCHMARK(BM_Invert)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Clip(benchmark::State& state)
{
    auto filter = makeFilter<Effect::ClipFilter>();
    for (auto* margin : {&filter->top, &filter->bottom, &filter->left, &filter->right})
        margin->setValue(100, 0);
    runFilter(state, *filter, width - 200, height - 200);
}
BENCHMARK(BM_Clip)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LineClip(benchmark::State& state)
{
    // The line 100 pixels below the centre, which stays whole.
    auto filter = makeFilter<Effect::LineClipFilter>();
    filter->blur.setValue(50, 0);
    filter->centerY.setValue(100, 0);
    runFilter(state, *filter, width, height);
}
BENCHMARK(BM_LineClip)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FanClip(benchmark::State& state)
{
    // The fan's centre 100 pixels up and left of the picture's, whose
    // centre stays whole: 90 degrees from the left (the upper-left quarter
    // goes), 270 from straight down (all but the lower-right quarter go).
    auto filter = makeFilter<Effect::AngleClipFilter>();
    const auto sweep = static_cast<double>(state.range(0));
    filter->sweepAngle.setValue(sweep, 0);
    filter->baseAngle.setValue(sweep < 180 ? 0 : -90, 0);
    filter->centerX.setValue(-100, 0);
    filter->centerY.setValue(-100, 0);
    runFilter(state, *filter, width, height);
}
BENCHMARK(BM_FanClip)->ArgName("sweep")->Arg(90)->Arg(270)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- decoration, mask, edge and sharpen

void BM_Border(benchmark::State& state)
{
    auto filter = makeFilter<Effect::BorderFilter>();
    const auto size = static_cast<std::uint32_t>(state.range(0));
    filter->size.setValue(size, 0);
    runFilter(state, *filter, width + 2 * size, height + 2 * size);
}
BENCHMARK(BM_Border)->ArgName("size")->Arg(40)->Arg(200)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DropShadow(benchmark::State& state)
{
    auto filter = makeFilter<Effect::DropShadowFilter>();
    runFilter(state, *filter, width + 60, height + 44);
}
BENCHMARK(BM_DropShadow)->Unit(benchmark::kMillisecond)->UseRealTime();

// マスク with a circle of サイズ 400 blurred by 50 (state.range(0) 0), or
// with a 400 × 400 PNG file of white (1) kept by the GPU-memory cache; the
// centre stays whole.
void BM_Mask(benchmark::State& state)
{
    auto filter = makeFilter<Effect::MaskFilter>();
    filter->size.setValue(400, 0);
    static const std::filesystem::path file = [] {
        const auto path = std::filesystem::temp_directory_path() / "vomira2-bench-mask.png";
        const std::string command =
            "/usr/bin/python3 -c \"from PIL import Image; "
            "Image.new('RGBA', (400, 400), (255, 255, 255, 255)).save('" +
            path.string() + "')\"";
        if (std::system(command.c_str()) != 0)
            return std::filesystem::path();
        return path;
    }();
    if (state.range(0) == 0)
        filter->blur.setValue(50, 0);
    else if (file.empty())
        return state.SkipWithError("the mask file could not be written");
    else
        filter->mask.setFilePath(file.wstring());
    runFilter(state, *filter, width, height);
}
BENCHMARK(BM_Mask)->ArgName("file")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// ワイプ at progress 0.5 (frame 7.5 of an object on frames 0 to 99 at
// 30 fps, イン 0.5 s) with ぼかし 2: "ワイプ(円)" (state.range(0) 0, whose
// centre stays whole), "ワイプ(時計)" (1) and a PNG wipe of a horizontal
// grey ramp (2), the file added to the transition list once.
void BM_Wipe(benchmark::State& state)
{
    static const std::int32_t pngWipe = [] {
        const auto folder = std::filesystem::temp_directory_path() / "vomira2-bench-wipe";
        std::filesystem::create_directories(folder);
        const auto path = folder / "ramp.png";
        const std::string command =
            "/usr/bin/python3 -c \"from PIL import Image; "
            "Image.linear_gradient('L').rotate(90).resize((1920, 1080)).save('" +
            path.string() + "')\"";
        if (std::system(command.c_str()) != 0)
            return -1;
        Resource::ResourceService& resources = *services().resources;
        resources.transitionList.fill(resources.figurePathList, (folder / "*.png").wstring());
        return static_cast<std::int32_t>(resources.transitionList.size()) - 1;
    }();
    auto filter = makeFilter<Effect::WipeFilter>();
    const std::int32_t kinds[] = {0, 2, pngWipe};
    const std::int32_t index = kinds[state.range(0)];
    if (index < 0)
        return state.SkipWithError("the wipe file could not be written");
    filter->wipe.value = index;
    static Edit::Scene scene(0);
    static Edit::Object object;
    scene.setVideoRate(30, 1);
    object.start = 0;
    object.end = 99;
    Render::RenderObject context;
    context.scene = &scene;
    context.object = &object;
    context.frame = 7;
    context.setTime(7.5);
    runFilter(state, *filter, width, height, midGrey, 0.5f, context, state.range(0) == 0);
}
BENCHMARK(BM_Wipe)->ArgName("kind")->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Bevel(benchmark::State& state)
{
    auto filter = makeFilter<Effect::BevelFilter>();
    runFilter(state, *filter, width, height);
}
BENCHMARK(BM_Bevel)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Edge(benchmark::State& state)
{
    // A uniform picture has no edges: the centre is clear.
    auto filter = makeFilter<Effect::EdgeFilter>();
    runFilter(state, *filter, width, height, Texel{0, 0, 0, 0});
}
BENCHMARK(BM_Edge)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Sharpen(benchmark::State& state)
{
    auto filter = makeFilter<Effect::ShapeFilter>();
    runFilter(state, *filter, width, height);
}
BENCHMARK(BM_Sharpen)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- placement: pieces drawn through the standard drawing

// Runs the filter as runCountedFilter does, with a context whose output
// draws through the standard drawing into a 1080p frame.
void runPlacementFilter(benchmark::State& state, Effect::EffectBase& filter, std::uint32_t inputWidth,
                        std::uint32_t inputHeight, std::uint32_t expectedWidth, std::uint32_t expectedHeight)
{
    static Media::RenderBuffer frame;
    if (frame.getWidth() != width) {
        Media::Direct3DService::Lock lock(*services().direct3D->device);
        frame.createTexture2D(width, height);
    }
    auto standard = services().effects->findEffect(Effect::VideoOutput::kName).createEffect();
    runCountedFilter(
        state, filter, inputWidth, inputHeight, expectedWidth, expectedHeight, [&](Render::RenderObject& context) {
            context.frameBuffer = &frame;
            context.outputVideo = [&](Render::RenderObject& object, Media::RenderBuffer& target,
                                      Media::ResourceBuffer* piece) { standard->outputVideo(object, target, piece); };
        });
}

// 画像ループ 3 × 2 of a 1080p picture: one picture (state.range(0) 0) or six
// objects (1).
void BM_ImageLoop(benchmark::State& state)
{
    auto filter = makeFilter<Effect::ImageLoop>();
    filter->columns.setValue(3, 0);
    filter->rows.setValue(2, 0);
    filter->separate.value = state.range(0) != 0;
    if (filter->separate.value)
        runPlacementFilter(state, *filter, width, height, 0, 0);
    else
        runPlacementFilter(state, *filter, width, height, 3 * width, 2 * height);
}
BENCHMARK(BM_ImageLoop)->ArgName("separate")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ObjectDivide(benchmark::State& state)
{
    auto filter = makeFilter<Effect::ObjectDivide>();
    runPlacementFilter(state, *filter, width, height, 0, 0);
}
BENCHMARK(BM_ObjectDivide)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TempDraw(benchmark::State& state)
{
    auto filter = makeFilter<Effect::TempDraw>();
    runPlacementFilter(state, *filter, 400, 400, width, height);
}
BENCHMARK(BM_TempDraw)->Unit(benchmark::kMillisecond)->UseRealTime();
// ---- noise, noise reduction, mosaic, resize and deinterlace

// ノイズ of type state.range(0) (0 "Type1", six octaves; 3 "Type4", two
// filtered samples) at 周期 1, moving; it draws into the picture in place.
void BM_Noise(benchmark::State& state)
{
    auto filter = makeFilter<Effect::NoiseFilter>();
    filter->noiseType.value = static_cast<std::int32_t>(state.range(0));
    filter->speedX.setValue(40, 0);
    filter->changeSpeed.setValue(10, 0);
    runFilter(state, *filter, width, height, midGrey, 0.5f, {}, false);
}
BENCHMARK(BM_Noise)->ArgName("type")->Arg(0)->Arg(3)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_NoiseReduction(benchmark::State& state)
{
    auto filter = makeFilter<Effect::NoiseReductionFilter>();
    filter->range.setValue(static_cast<double>(state.range(0)), 0);
    runFilter(state, *filter, width, height);
}
BENCHMARK(BM_NoiseReduction)->ArgName("range")->Arg(2)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Mosaic(benchmark::State& state)
{
    auto filter = makeFilter<Effect::MosaicFilter>();
    filter->size.setValue(static_cast<double>(state.range(0)), 0);
    runFilter(state, *filter, width, height);
}
BENCHMARK(BM_Mosaic)->ArgName("size")->Arg(12)->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime();

// リサイズ at state.range(0) percent, without interpolation when
// state.range(1) is 1.
void BM_Resize(benchmark::State& state)
{
    auto filter = makeFilter<Effect::ResizeFilter>();
    const auto percent = static_cast<std::uint32_t>(state.range(0));
    filter->scale.setValue(percent, 0);
    filter->nearest.value = state.range(1) != 0;
    runFilter(state, *filter, width * percent / 100, height * percent / 100);
}
BENCHMARK(BM_Resize)
    ->ArgNames({"percent", "nearest"})
    ->Args({50, 0})
    ->Args({200, 0})
    ->Args({200, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_Deinterlace(benchmark::State& state)
{
    auto filter = makeFilter<Effect::DeinterlaceFilter>();
    runFilter(state, *filter, width, height);
}
BENCHMARK(BM_Deinterlace)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- raster, ripple, polar transform and displacement map

// ラスター at its defaults (横幅 100, 高さ 100), with random amplitudes when
// state.range(0) is 1; a grey picture stays grey where the rows average it.
void BM_Raster(benchmark::State& state)
{
    auto filter = makeFilter<Effect::RasterFilter>();
    filter->random.value = state.range(0) != 0;
    runFilter(state, *filter, width + 200, height);
}
BENCHMARK(BM_Raster)->ArgName("random")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// 波紋 at its defaults at the object's start: with 波紋数 0 every ring is
// drawn, also ahead of the front; the centre pixel copies itself.
void BM_Ripple(benchmark::State& state)
{
    auto filter = makeFilter<Effect::RippleFilter>();
    filter->centerX.setValue(0.5, 0);
    filter->centerY.setValue(0.5, 0);
    runFilter(state, *filter, width, height);
}
BENCHMARK(BM_Ripple)->Unit(benchmark::kMillisecond)->UseRealTime();

// 極座標変換 at 拡大率 state.range(0): a square of side ceil(2R), R = s ×
// (w + h) ÷ π; its centre lies inside the picture's top row.
void BM_Polar(benchmark::State& state)
{
    auto filter = makeFilter<Effect::PolarFilter>();
    const auto percent = static_cast<double>(state.range(0));
    filter->scale.setValue(percent, 0);
    const auto side =
        static_cast<std::uint32_t>(std::ceil(2.0 * percent / 100.0 * (width + height) / 3.141592653589793));
    runFilter(state, *filter, side, side, midGrey, 0.5f, {}, false);
}
BENCHMARK(BM_Polar)->ArgName("percent")->Arg(100)->Arg(400)->Unit(benchmark::kMillisecond)->UseRealTime();

// ディスプレイスメントマップ by method state.range(0) with the circle of サイズ
// 200 blurred by 5, moved, zoomed or turned by 50.
void BM_Displacement(benchmark::State& state)
{
    auto filter = makeFilter<Effect::DisplacementFilter>();
    filter->method.value = static_cast<std::int32_t>(state.range(0));
    filter->moveX.setValue(50, 0);
    filter->moveY.setValue(50, 0);
    filter->zoom.setValue(50, 0);
    filter->turn.setValue(50, 0);
    runFilter(state, *filter, width, height);
}
BENCHMARK(BM_Displacement)->ArgName("method")->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- the longest pass of each filter at its largest values
//
// Every built-in video filter at the largest values its items take (one
// row per way of drawing where a check or a kind changes the passes), on
// the picture of a 四角形 of サイズ 4000 (an opaque 4000 × 4000 grey square)
// in a 1920 × 1080 scene, with the standard drawing as the object's output.
// The counters: longest_pass_ms, the longest single pass (draw or dispatch)
// of the filter, each pass waited for on its own (Platform::GpuDevice pass
// timing), which is how long the GPU is held by one piece of work that an
// abandoned frame cannot stop; passes, the passes of the frame. The filter
// runs for a frame (a Render::AbandonSignal current) that is abandoned when
// it has taken kFrameLimit, as a stop of playback would: abandoned is then
// 1 and stop_ms the time from the abandoning until the filter has returned
// and the GPU is idle. The time is the filter's whole time, once, with pass
// timing on. Run alone:
//
//   build/bench/bench_filters --benchmark_filter=BM_LargestValues

constexpr std::uint32_t squareSide = 4000;
constexpr std::chrono::seconds kFrameLimit{60};

using FilterSetup = std::function<std::shared_ptr<Effect::EffectBase>()>;

template <typename T>
FilterSetup setUp(std::function<void(T&)> set)
{
    return [set] {
        auto filter = makeFilter<T>();
        set(*filter);
        return std::static_pointer_cast<Effect::EffectBase>(filter);
    };
}

void runLargestValues(benchmark::State& state, const FilterSetup& setup)
{
    auto& service = *services().direct3D;
    static Edit::Scene scene(0);
    static Edit::Object object;
    static Media::RenderBuffer frame;
    Media::Direct3DService::Lock lock(*service.device);
    if (frame.getWidth() != width) {
        scene.setFrameSize(width, height);
        scene.setVideoRate(30, 1);
        object.start = 0;
        object.end = 299;
        frame.createTexture2D(width, height);
    }
    auto filter = setup();
    auto standard = services().effects->findEffect(Effect::VideoOutput::kName).createEffect();
    std::uint64_t longest = 0;
    std::uint64_t passes = 0;
    bool abandoned = false;
    double stopMilliseconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto image = std::make_unique<Media::ResourceBuffer>(squareSide, squareSide);
        image->texture->clear(0.5f, 0.5f, 0.5f, 1.0f);
        service.device->finish();
        Render::RenderObject context;
        context.scene = &scene;
        context.object = &object;
        context.frame = 15;
        context.setTime(15.5);
        context.frameBuffer = &frame;
        context.outputVideo = [&](Render::RenderObject& target, Media::RenderBuffer& buffer,
                                  Media::ResourceBuffer* piece) { standard->outputVideo(target, buffer, piece); };
        const std::uint64_t before = Platform::GpuDevice::getCounters().passes;
        auto signal = std::make_shared<Render::AbandonSignal>();
        std::mutex mutex;
        std::condition_variable changed;
        bool finished = false;
        std::chrono::steady_clock::time_point abandonedAt;
        std::thread watch([&] {
            std::unique_lock watchLock(mutex);
            if (!changed.wait_for(watchLock, kFrameLimit, [&] { return finished; })) {
                abandonedAt = std::chrono::steady_clock::now();
                signal->set();
            }
        });
        Platform::GpuDevice::setPassTiming(true);
        state.ResumeTiming();
        std::unique_ptr<Media::ResourceBuffer> output;
        {
            const Render::AbandonSignal::Scope frameWork(signal);
            output = filter->filterVideo(context, std::move(image));
        }
        service.device->finish();
        state.PauseTiming();
        const auto finishedAt = std::chrono::steady_clock::now();
        {
            std::lock_guard watchLock(mutex);
            finished = true;
        }
        changed.notify_all();
        watch.join();
        if (signal->isSet()) {
            abandoned = true;
            stopMilliseconds = std::chrono::duration<double, std::milli>(finishedAt - abandonedAt).count();
        }
        Platform::GpuDevice::setPassTiming(false);
        longest = std::max(longest, Platform::GpuDevice::takeLongestPassNanoseconds());
        passes += Platform::GpuDevice::getCounters().passes - before;
        output.reset();
        service.device->finish();
        state.ResumeTiming();
    }
    state.counters["longest_pass_ms"] = static_cast<double>(longest) / 1e6;
    state.counters["passes"] = static_cast<double>(passes) / static_cast<double>(state.iterations());
    state.counters["abandoned"] = abandoned ? 1 : 0;
    state.counters["stop_ms"] = stopMilliseconds;
    if (passes == 0)
        state.SkipWithError("the filter drew nothing");
}

struct LargestValues {
    const char* name;
    FilterSetup setup;
};

template <typename T>
void setMost(T& item)
{
    item.setValue(static_cast<double>(item.maxValue) / static_cast<double>(item.denominator), 0);
}

const LargestValues largestValues[] = {
    {"ぼかし 範囲 1000 光の強さ 60", setUp<Effect::BokashiFilter>([](auto& f) {
         setMost(f.range);
         setMost(f.lightStrength);
     })},
    {"境界ぼかし 範囲 1000", setUp<Effect::BorderBlurFilter>([](auto& f) { setMost(f.range); })},
    {"境界ぼかし 範囲 1000 透明度の境界", setUp<Effect::BorderBlurFilter>([](auto& f) {
         setMost(f.range);
         f.alphaBorder.value = true;
     })},
    {"放射ブラー 範囲 80", setUp<Effect::BlurFilter>([](auto& f) { setMost(f.range); })},
    {"方向ブラー 範囲 1000", setUp<Effect::BlurDirectionFilter>([](auto& f) { setMost(f.range); })},
    {"レンズブラー 範囲 1000 光の強さ 60", setUp<Effect::BokehFilter>([](auto& f) {
         setMost(f.range);
         setMost(f.lightStrength);
     })},
    {"発光 強さ 500 拡散 1000 しきい値 0", setUp<Effect::BloomFilter>([](auto& f) {
         setMost(f.strength);
         setMost(f.spread);
         f.threshold.setValue(0, 0);
     })},
    {"グロー 拡散 500 ぼかし 50 (通常)", setUp<Effect::GlowFilter>([](auto& f) {
         setMost(f.strength);
         setMost(f.spread);
         setMost(f.blur);
         f.threshold.setValue(0, 0);
         f.shape.value = 0;
     })},
    {"グロー 拡散 500 ぼかし 50 (12 本)", setUp<Effect::GlowFilter>([](auto& f) {
         setMost(f.strength);
         setMost(f.spread);
         setMost(f.blur);
         f.threshold.setValue(0, 0);
         f.shape.value = 5;
     })},
    {"ライト 強さ 300 拡散 500", setUp<Effect::LightFilter>([](auto& f) {
         setMost(f.strength);
         setMost(f.spread);
     })},
    {"拡散光 拡散 500", setUp<Effect::DiffusionFilter>([](auto& f) {
         setMost(f.strength);
         setMost(f.spread);
     })},
    {"色ずれ ずれ幅 2000", setUp<Effect::ColorShiftFilter>([](auto& f) { setMost(f.shift); })},
    {"縁取り サイズ 500 ぼかし 100", setUp<Effect::BorderFilter>([](auto& f) {
         setMost(f.size);
         setMost(f.blur);
     })},
    {"縁取り サイズ 40 ぼかし 100", setUp<Effect::BorderFilter>([](auto& f) {
         f.size.setValue(Effect::BorderFilter::kDirectLimit, 0);
         setMost(f.blur);
     })},
    {"ドロップシャドウ 1000 1000 拡散 500", setUp<Effect::DropShadowFilter>([](auto& f) {
         setMost(f.x);
         setMost(f.y);
         setMost(f.spread);
     })},
    {"マスク サイズ 4000 ぼかし 1000", setUp<Effect::MaskFilter>([](auto& f) {
         setMost(f.size);
         setMost(f.blur);
     })},
    {"凸エッジ 幅 100 高さ 3", setUp<Effect::BevelFilter>([](auto& f) {
         setMost(f.width);
         setMost(f.height);
     })},
    {"エッジ抽出 強さ 1000", setUp<Effect::EdgeFilter>([](auto& f) {
         setMost(f.strength);
         f.alphaEdge.value = true;
     })},
    {"シャープ 強さ 800 範囲 100", setUp<Effect::ShapeFilter>([](auto& f) {
         setMost(f.strength);
         setMost(f.range);
     })},
    {"ノイズ除去 範囲 8", setUp<Effect::NoiseReductionFilter>([](auto& f) { setMost(f.range); })},
    {"モザイク サイズ 2000", setUp<Effect::MosaicFilter>([](auto& f) { setMost(f.size); })},
    {"ノイズ Type1 周期 100", setUp<Effect::NoiseFilter>([](auto& f) {
         setMost(f.strength);
         setMost(f.cycleX);
         setMost(f.cycleY);
         setMost(f.changeSpeed);
     })},
    {"ノイズ Type4", setUp<Effect::NoiseFilter>([](auto& f) {
         setMost(f.strength);
         f.noiseType.value = 3;
     })},
    {"極座標変換 拡大率 800 渦巻 8", setUp<Effect::PolarFilter>([](auto& f) {
         setMost(f.scale);
         setMost(f.centerWidth);
         setMost(f.swirl);
     })},
    {"リサイズ 拡大率 10000", setUp<Effect::ResizeFilter>([](auto& f) { setMost(f.scale); })},
    {"領域拡張 4000 塗りつぶし", setUp<Effect::BasicExpand>([](auto& f) {
         for (auto* side : {&f.top, &f.bottom, &f.left, &f.right})
             setMost(*side);
         f.fill.value = true;
     })},
    {"反転 (全部)", setUp<Effect::BasicInvert>([](auto& f) {
         for (auto* check : {&f.flipVertical, &f.flipHorizontal, &f.invertLuminance, &f.invertHue, &f.invertAlpha})
             check->value = true;
     })},
    {"クリッピング 上 1000", setUp<Effect::ClipFilter>([](auto& f) { f.top.setValue(1000, 0); })},
    {"斜めクリッピング ぼかし 2000", setUp<Effect::LineClipFilter>([](auto& f) { setMost(f.blur); })},
    {"扇クリッピング ぼかし 2000", setUp<Effect::AngleClipFilter>([](auto& f) {
         setMost(f.blur);
         f.sweepAngle.setValue(270, 0);
     })},
    {"ワイプ ぼかし 100", setUp<Effect::WipeFilter>([](auto& f) {
         setMost(f.blur);
         f.fadeIn.setValue(1, 0);
     })},
    {"ディスプレイスメントマップ サイズ 4000 ぼかし 1000", setUp<Effect::DisplacementFilter>([](auto& f) {
         setMost(f.size);
         setMost(f.blur);
         setMost(f.moveX);
         setMost(f.moveY);
     })},
    {"ラスター 横幅 2000 高さ 2000", setUp<Effect::RasterFilter>([](auto& f) {
         setMost(f.width);
         setMost(f.height);
         f.random.value = true;
     })},
    {"波紋 幅 400 高さ 400", setUp<Effect::RippleFilter>([](auto& f) {
         setMost(f.width);
         setMost(f.height);
     })},
    {"色調補正", setUp<Effect::ColorFilter>([](auto& f) {
         setMost(f.hue);
         setMost(f.saturation);
     })},
    {"単色化", setUp<Effect::MonochromeFilter>([](auto&) {})},
    {"ルミナンスキー", setUp<Effect::LuminanceKeyFilter>([](auto&) {})},
    {"グラデーション 幅 2000", setUp<Effect::GradationFilter>([](auto& f) { setMost(f.width); })},
    {"クロマキー 境界補正 8", setUp<Effect::ChromaKeyFilter>([](auto& f) {
         setKeyColour(f.keyColor, 0, 255, 0);
         setMost(f.boundary);
     })},
    {"特定色域変換 境界補正 8", setUp<Effect::ColorChangeFilter>([](auto& f) {
         setKeyColour(f.beforeColor, 0, 255, 0);
         setKeyColour(f.afterColor, 255, 0, 0);
         setMost(f.boundary);
     })},
    {"カラーキー 境界補正 80", setUp<Effect::ColorKeyFilter>([](auto& f) {
         setKeyColour(f.keyColor, 0, 255, 0);
         setMost(f.boundary);
     })},
    {"インターレース解除", setUp<Effect::DeinterlaceFilter>([](auto&) {})},
    {"画像ループ 100 × 100", setUp<Effect::ImageLoop>([](auto& f) {
         setMost(f.columns);
         setMost(f.rows);
     })},
    {"画像ループ 100 × 100 個別", setUp<Effect::ImageLoop>([](auto& f) {
         setMost(f.columns);
         setMost(f.rows);
         f.separate.value = true;
     })},
    {"オブジェクト分割 100 × 100", setUp<Effect::ObjectDivide>([](auto& f) {
         setMost(f.columns);
         setMost(f.rows);
     })},
    {"オフスクリーン描画", setUp<Effect::TempDraw>([](auto&) {})},
};

[[maybe_unused]] const bool largestValuesRegistered = [] {
    for (const LargestValues& row : largestValues)
        benchmark::RegisterBenchmark((std::string("BM_LargestValues/") + row.name).c_str(),
                                     [&row](benchmark::State& state) { runLargestValues(state, row.setup); })
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    return true;
}();

} // namespace
