// Image passes at 1920 × 1080 in the working format on this machine's GPU
// (llvmpipe where there is none): a copy, one blend-mode pass, a resample
// to half size, 1000 overlapping translucent textured quads drawn in
// primitive order into the translucent layer, and 200 object images drawn
// through the output drawing core, flat and in a camera scope, one opaque
// frame-sized image, and a translucent one drawn at half size (the reference
// composition's still). Each iteration waits until the GPU has finished, so the
// time is the pass's, not just its submission. The counters give the GL
// state changes one pass makes (render-target binds include the unbinding
// after the pass).
//
//   build/bench/bench_gpu_passes --benchmark_repetitions=5 --benchmark_report_aggregates_only=true

#include "edit/Object.h"
#include "effect/OutputShaderEffect.h"
#include "effect/object/CameraControl.h"
#include "media/Direct3DService.h"
#include "media/ImageBuffer.h"
#include "media/Matrix.h"
#include "media/PixelShader.h"
#include "media/RenderBuffer.h"
#include "media/ResourceBuffer.h"
#include "media/VertexList.h"
#include "media/YUVformat.h"
#include "platform/GpuContext.h"
#include "platform/GpuFramebuffer.h"
#include "platform/GpuTexture.h"
#include "platform/MessageBox.h"
#include "render/RenderObject.h"
#include "resource/ResourceService.h"
#include "shader/ShaderList.h"
#include "system/IniFile.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <random>
#include <vector>

namespace {

constexpr std::uint32_t width = 1920;
constexpr std::uint32_t height = 1080;

// The GPU services, made once for all benchmarks without settings (formats
// take their defaults); the start-up warning box goes nowhere.
struct Services {
    Services()
    {
        Platform::MessageBox::setSink(
            [](const Platform::MessageBox::Request&) { return Platform::MessageBox::kAnswerOk; });
        direct3D = std::make_unique<Media::Direct3DService>();
        // The YUV frames convert through the shipped colour tables.
        System::IniFile systemConfig;
        systemConfig.loadFile((std::filesystem::path(VOMIRA_SOURCE_DIR) / "shipped" / "system.conf").wstring());
        Media::YUVformat::InitializeColorTable(systemConfig);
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

// A frame-sized work texture of one colour.
std::unique_ptr<Media::ResourceBuffer> filledBuffer(std::uint32_t w, std::uint32_t h, float r, float g, float b,
                                                    float a)
{
    auto buffer = std::make_unique<Media::ResourceBuffer>(w, h);
    buffer->texture->clear(r, g, b, a);
    return buffer;
}

// One texel of the target, read back after the timing, against the value
// the pass must have written.
void checkWritten(benchmark::State& state, const Media::ResourceBuffer& target, float expectedRed)
{
    const auto texels = target.texture->readFloat();
    const float red = texels[(texels.size() / 8) * 4]; // a texel in the middle
    if (std::fabs(red - expectedRed) > 1e-2f)
        state.SkipWithError("the pass did not write what it should");
}

// Render-target binds and draws per pass, from the context's change counts.
class StateCounter {
public:
    explicit StateCounter(Media::Direct3DService& service) : service_(service), before_(service.context->stateChanges())
    {
    }
    void report(benchmark::State& state) const
    {
        const auto& after = service_.context->stateChanges();
        const double passes = static_cast<double>(state.iterations());
        state.counters["targetBinds/pass"] = static_cast<double>(after.renderTarget - before_.renderTarget) / passes;
        state.counters["programChanges/pass"] = static_cast<double>(after.pixelProgram + after.vertexProgram -
                                                                    before_.pixelProgram - before_.vertexProgram) /
                                                passes;
        state.counters["blendChanges/pass"] = static_cast<double>(after.blend - before_.blend) / passes;
        state.counters["draws/pass"] = static_cast<double>(after.draws - before_.draws) / passes;
    }

private:
    Media::Direct3DService& service_;
    Platform::GpuStateChanges before_;
};

void BM_CopyPass(benchmark::State& state)
{
    auto& service = *services().direct3D;
    auto& table = services().resources->shaderList;
    Media::Direct3DService::Lock lock(*service.device);
    auto source = filledBuffer(width, height, 0.25f, 0.5f, 0.75f, 1);
    auto target = filledBuffer(width, height, 0, 0, 0, 0);
    table.copyShader.drawResourceToResourceNoConstant(*target, *source, nullptr); // first use outside the timing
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

void BM_BlendModePass(benchmark::State& state)
{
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

void BM_ResampleToHalfSize(benchmark::State& state)
{
    auto& service = *services().direct3D;
    auto& resources = *services().resources;
    auto& table = resources.shaderList;
    Media::Direct3DService::Lock lock(*service.device);
    auto source = filledBuffer(width, height, 0.5f, 0.5f, 0.5f, 1);
    auto target = filledBuffer(width / 2, height / 2, 0, 0, 0, 0);
    service.bindPixelSampler0(resources.samplerStateList[1].createResource());
    table.constants.setFloat(0, 2.0f); // inverseRatio at byte 0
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

// The steps of a frame that are not shader passes of their own: clearing a
// frame-sized working-format texture and copying one, on the GPU.
void BM_ClearFrameTexture(benchmark::State& state)
{
    auto& service = *services().direct3D;
    Media::Direct3DService::Lock lock(*service.device);
    auto target = filledBuffer(width, height, 0, 0, 0, 0);
    service.device->finish();
    float red = 0;
    for (auto _ : state) {
        red = red == 0.25f ? 0.5f : 0.25f;
        target->texture->clear(red, 0, 0, 1);
        service.device->finish();
    }
    checkWritten(state, *target, red);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * width * height);
}
BENCHMARK(BM_ClearFrameTexture)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CopyFrameTexture(benchmark::State& state)
{
    auto& service = *services().direct3D;
    Media::Direct3DService::Lock lock(*service.device);
    auto source = filledBuffer(width, height, 0.25f, 0.5f, 0.75f, 1);
    auto target = filledBuffer(width, height, 0, 0, 0, 0);
    service.device->finish();
    for (auto _ : state) {
        target->texture->copyFrom(*source->texture, 0, 0, width, height, 0, 0);
        service.device->finish();
    }
    checkWritten(state, *target, 0.25f);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * width * height);
}
BENCHMARK(BM_CopyFrameTexture)->Unit(benchmark::kMillisecond)->UseRealTime();

// A decoded 1920 × 1080 YUY2 video frame made a working-format texture, as the
// movie input does with every frame: upload and colour conversion.
void BM_Yuy2FrameToWorkingFormat(benchmark::State& state)
{
    auto& service = *services().direct3D;
    services();
    Media::Direct3DService::Lock lock(*service.device);
    Media::ImageBuffer frame(Media::DxgiFormat::YUY2);
    frame.allocate(width, height);
    for (std::uint32_t row = 0; row < height; ++row)
        for (std::uint32_t x = 0; x < width; x += 2) {
            std::uint8_t* pair = frame.getRow(row) + x * 2;
            pair[0] = pair[2] = 126; // grey: Y 126, U = V = 128
            pair[1] = pair[3] = 128;
        }
    std::unique_ptr<Media::ResourceBuffer> converted = Media::ResourceBuffer::createFromImageBuffer(frame);
    service.device->finish();
    for (auto _ : state) {
        converted = Media::ResourceBuffer::createFromImageBuffer(frame);
        service.device->finish();
    }
    // Limited range: (126 - 16) / 219 = 0.502.
    checkWritten(state, *converted, 0.502f);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * width * height);
}
BENCHMARK(BM_Yuy2FrameToWorkingFormat)->Unit(benchmark::kMillisecond)->UseRealTime();

// 1000 translucent 128 × 128-pixel textured quads at random places and
// depths over the frame, one list, through the shaders that keep the depth
// buffer and translucent layer: the list splits the draw into batches whose
// screen rectangles do not overlap ("draws/pass" is the batch count).
void BM_OrderedTranslucentQuads(benchmark::State& state)
{
    auto& service = *services().direct3D;
    auto& table = services().resources->shaderList;
    auto& context = *service.context;
    Media::Direct3DService::Lock lock(*service.device);
    using Platform::GpuFormat;
    Platform::GpuTexture target(*service.device, width, height, GpuFormat::Rgba16F);
    Platform::GpuTexture frameCopy(*service.device, width, height, GpuFormat::Rgba16F);
    Platform::GpuTexture depth(*service.device, width, height, GpuFormat::R32F);
    Platform::GpuTexture layer(*service.device, width, height, GpuFormat::Rgba16F);
    Platform::GpuTexture layerDepth(*service.device, width, height, GpuFormat::R32F);
    Platform::GpuTexture texture(*service.device, 64, 64, GpuFormat::Rgba16F);
    target.clear(0, 0, 0, 0);
    frameCopy.clear(0, 0, 0, 0);
    depth.clear(1e10f, 0, 0, 0);
    layerDepth.clear(1e10f, 0, 0, 0);
    texture.clear(0.5f, 0.25f, 0.75f, 1);
    Platform::GpuFramebuffer framebuffer(target);

    // Pixel positions straight to clip space.
    auto& constants = table.objectConstant;
    constants = {};
    constants.projection[0] = 2.0f / width;
    constants.projection[5] = -2.0f / height;
    constants.projection[10] = 1;
    constants.projection[3] = -1; // stored transposed: the translation is column 3
    constants.projection[7] = 1;
    constants.projection[15] = 1;
    constants.normalWorld[0] = constants.normalWorld[5] = constants.normalWorld[10] = constants.normalWorld[15] = 1;
    constants.alpha = 1;
    table.uploadObjectConstants();
    Platform::GpuRasterizerState noCulling;
    noCulling.cull = Platform::GpuCullMode::None;
    context.setRasterizerState(&noCulling);
    service.bound.rasterizerState = nullptr;
    context.setBlendState(nullptr, nullptr);
    service.bound.blendState = nullptr;
    context.setRenderTarget(&framebuffer);
    context.setTexture(0, &texture);
    context.setTexture(1, &frameCopy);
    context.setImage(1, &depth);
    context.setImage(2, &layer);
    context.setImage(3, &layerDepth);

    Media::VertexListQuadPosUv quads;
    std::mt19937 random(1);
    std::uniform_real_distribution<float> x(0, width - 128.0f), y(0, height - 128.0f), z(0.2f, 0.9f);
    for (int quad = 0; quad < 1000; ++quad) {
        const float left = x(random), top = y(random), d = z(random);
        quads.vertices.push_back({left, top, d, 0, 0, 0.5f, 0});
        quads.vertices.push_back({left + 128, top, d, 1, 0, 0.5f, 0});
        quads.vertices.push_back({left + 128, top + 128, d, 1, 1, 0.5f, 0});
        quads.vertices.push_back({left, top + 128, d, 0, 1, 0.5f, 0});
    }
    quads.bindShaderSet1();
    layer.clear(0, 0, 0, 0);
    quads.draw(); // first use outside the timing
    service.device->finish();
    StateCounter counter(service);
    for (auto _ : state) {
        quads.draw();
        service.device->finish();
    }
    counter.report(state);
    float reached = 0;
    const auto texels = layer.readFloat();
    for (std::size_t i = 3; i < texels.size(); i += 4)
        reached = std::max(reached, texels[i]);
    if (reached < 0.5f)
        state.SkipWithError("the quads did not reach the translucent layer");
    for (int image = 1; image <= 3; ++image)
        context.setImage(image, nullptr);
    context.setTexture(0, nullptr);
    context.setTexture(1, nullptr);
    context.setRenderTarget(nullptr);
}
BENCHMARK(BM_OrderedTranslucentQuads)->Unit(benchmark::kMillisecond)->UseRealTime();

class Output : public Effect::OutputShaderEffect {};

class BenchCamera : public Effect::CameraControl {
public:
    BenchCamera() : CameraControl(L"カメラ制御", Effect::EffectType::Control, Effect::EffectMedia::Video) {}
    std::shared_ptr<EffectBase> create() override { return nullptr; }
};

// 200 opaque 256 × 256 images at random places over a 1920 × 1080 frame,
// each through drawObject as an object's output would draw it: flat
// (argument 0) or in a camera scope (argument 1) at random depths around the
// default eye, the depth buffer reset each frame.
void BM_DrawObjects(benchmark::State& state)
{
    auto& service = *services().direct3D;
    services();
    Media::Direct3DService::Lock lock(*service.device);
    const bool camera = state.range(0) != 0;
    Media::RenderBuffer frame;
    frame.createTexture2D(width, height);
    frame.texture->clear(0, 0, 0, 1);
    auto image = filledBuffer(256, 256, 0.5f, 0.25f, 0.75f, 1);
    std::shared_ptr<Edit::Object> cameraObject;
    if (camera) {
        auto control = std::make_shared<BenchCamera>();
        Media::Matrix4 projection{};
        projection.at(0, 0) = 2048.0f / width;
        projection.at(1, 1) = -2048.0f / height;
        projection.at(2, 3) = 1.0f;
        projection.at(3, 2) = 51.2f;
        control->viewProjectionMatrix = Media::Matrix4::translation(0, 0, 1024) * projection;
        cameraObject = std::make_shared<Edit::Object>();
        cameraObject->effects.push_back(control);
    }
    std::vector<Render::RenderObject> objects(200);
    std::mt19937 random(3);
    std::uniform_real_distribution<float> x(-800, 800), y(-400, 400), z(-200, 200), turn(-30, 30);
    for (auto& object : objects) {
        object.frameBuffer = &frame;
        object.positionX = x(random);
        object.positionY = y(random);
        object.rotationZ = turn(random);
        if (camera) {
            object.cameraObject = cameraObject;
            object.positionZ = z(random);
        }
    }
    Output output;
    auto drawAll = [&] {
        if (camera)
            frame.getDepthBuffer()->clearUnorderedAccess(1e10f);
        for (auto& object : objects)
            output.drawObject(object, frame, image.get());
    };
    drawAll(); // first use outside the timing
    service.device->finish();
    StateCounter counter(service);
    for (auto _ : state) {
        drawAll();
        service.device->finish();
    }
    counter.report(state);
    const auto texels = frame.texture->readFloat();
    float reached = 0;
    for (std::size_t i = 0; i < texels.size(); i += 4)
        reached = std::max(reached, texels[i]);
    if (reached < 0.25f)
        state.SkipWithError("the images did not reach the frame");
}
BENCHMARK(BM_DrawObjects)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// Draws image through the output drawing core, as the object's output
// would, over a black frame of the bench's size cleared to frameAlpha: once
// outside the timing and once per iteration, waiting for the GPU each time;
// gives the frame's texels after. The caller holds the GPU lock.
std::vector<float> timeObjectDraw(benchmark::State& state, Render::RenderObject& object, Media::ResourceBuffer& image,
                                  float frameAlpha)
{
    auto& service = *services().direct3D;
    Media::RenderBuffer frame;
    frame.createTexture2D(width, height);
    frame.texture->clear(0, 0, 0, frameAlpha);
    object.frameBuffer = &frame;
    Output output;
    output.drawObject(object, frame, &image); // first use outside the timing
    service.device->finish();
    StateCounter counter(service);
    for (auto _ : state) {
        output.drawObject(object, frame, &image);
        service.device->finish();
    }
    counter.report(state);
    return frame.texture->readFloat();
}

// One opaque frame-sized image drawn over the whole frame through the output
// drawing core, as a full-frame video object is drawn.
void BM_DrawFrameSizedObject(benchmark::State& state)
{
    Media::Direct3DService::Lock lock(*services().direct3D->device);
    auto image = filledBuffer(width, height, 0.5f, 0.25f, 0.75f, 1);
    Render::RenderObject object;
    const auto texels = timeObjectDraw(state, object, *image, 0);
    if (std::fabs(texels[(texels.size() / 8) * 4] - 0.5f) > 1e-2f)
        state.SkipWithError("the image did not reach the frame");
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * width * height);
}
BENCHMARK(BM_DrawFrameSizedObject)->Unit(benchmark::kMillisecond)->UseRealTime();

// A translucent frame-sized image drawn at half size and 80 % opacity in the
// middle of the frame, as the reference composition draws its still: every
// pixel averages the texels of its 2 × 2 footprint.
void BM_DrawHalfSizeObject(benchmark::State& state)
{
    Media::Direct3DService::Lock lock(*services().direct3D->device);
    auto image = filledBuffer(width, height, 0.25f, 0.125f, 0.375f, 0.5f);
    Render::RenderObject object;
    object.scaleX = object.scaleY = 0.5f;
    object.alpha = 0.8f;
    const auto texels = timeObjectDraw(state, object, *image, 1);
    if (texels[((height / 2) * width + width / 2) * 4] < 0.1f)
        state.SkipWithError("the image did not reach the frame");
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * (width / 2) * (height / 2));
}
BENCHMARK(BM_DrawHalfSizeObject)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
