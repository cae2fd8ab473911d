#include "media/Direct3DService.h"

#include "media/ComputeShader.h"
#include "media/PixelShader.h"
#include "media/RenderBuffer.h"
#include "media/ResourceBuffer.h"
#include "media/ResultCode.h"
#include "media/VertexBufferCommon.h"
#include "media/VertexShader.h"
#include "media/YUVformat.h"
#include "platform/GpuBuffer.h"
#include "platform/HlslCompiler.h"
#include "platform/MessageBox.h"
#include "render/AbandonSignal.h"
#include "setting/SettingService.h"
#include "system/Exception.h"
#include "system/Log.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <new>

namespace Media {
namespace {

constexpr const char* constructorPlace = "Media::Direct3DService::Direct3DService";

// The one feature level the program runs at: 11_1.
constexpr std::uint32_t featureLevel = 0xB100;

std::atomic<Direct3DService*> currentDirect3DService{nullptr};

// The formats whose support is logged at start, in this order; the answers
// are only logged.
constexpr struct {
    const char* name;
    std::uint32_t format;
} loggedFormats[] = {
    {"DXGI_FORMAT_R8G8B8A8_UNORM", DxgiFormat::R8G8B8A8_UNORM},
    {"DXGI_FORMAT_B8G8R8A8_UNORM", DxgiFormat::B8G8R8A8_UNORM},
    {"DXGI_FORMAT_A8_UNORM", DxgiFormat::A8_UNORM},
    {"DXGI_FORMAT_R16G16B16A16_FLOAT", DxgiFormat::R16G16B16A16_FLOAT},
    {"DXGI_FORMAT_G8R8_G8B8_UNORM", DxgiFormat::G8R8_G8B8_UNORM},
    {"DXGI_FORMAT_R16G16B16A16_UNORM", DxgiFormat::R16G16B16A16_UNORM},
    {"DXGI_FORMAT_R16G16B16A16_SNORM", DxgiFormat::R16G16B16A16_SNORM},
};

// Reads an integer of section "Config" of the system configuration; an
// empty or missing value gives the default, text that is no integer throws.
std::uint32_t systemConfigFormat(const char* key, std::uint32_t defaultValue)
{
    auto* settings = Setting::SettingService::current();
    if (!settings)
        return defaultValue;
    return static_cast<std::uint32_t>(
        settings->config.getValueRef(key).toIntDefault(static_cast<std::int32_t>(defaultValue)));
}

// Told at start on a device that could not keep the per-pixel order of the
// 3-D object passes.
void warnMissingRasterizerOrderedViews()
{
    Platform::MessageBox::Request request;
    request.title = "Vomira Skorva2";
    request.text = "D3D ROVs not supported.\n\n一部の機能が正しく動作しない可能性があります";
    // The service is made before the window: the box has no owner and is
    // modal for the whole program.
    request.style = Platform::MessageBox::kOk | Platform::MessageBox::kIconWarning | Platform::MessageBox::kTaskModal;
    request.ownedByMainWindow = false;
    Platform::MessageBox::show(request);
}

Platform::GpuTopology topologyOf(std::uint32_t topology)
{
    return topology == VertexBufferCommon::TriangleList ? Platform::GpuTopology::TriangleList
                                                        : Platform::GpuTopology::TriangleStrip;
}

} // namespace

Direct3DService::Direct3DService()
{
    if (currentDirect3DService.load())
        throw System::makeException(constructorPlace, "Direct3D service already exists.", nullptr);

    binding_ = std::make_unique<System::Config::Binding>(config_, Setting::SettingServiceSystem::getMainIni());

    try {
        device = std::make_unique<Platform::GpuDevice>();
    } catch (const std::exception& error) {
        throw makePlatformException("D3D11CreateDevice", constructorPlace, error);
    }
    checkRequirements(device->capabilities());
    // Clears, read-backs and copies done for a frame go in pieces that stop
    // when the frame is abandoned; other work is never cut short.
    device->setPieceGateMaker([this]() -> std::unique_ptr<Platform::GpuPieceGate> {
        if (!Render::AbandonSignal::current())
            return nullptr;
        return std::make_unique<WorkPieces>(*this);
    });
    System::Log::info(constructorPlace, "D3D feature level : 0x%08x", featureLevel);
    try {
        context = std::make_unique<Platform::GpuContext>(*device);
    } catch (const std::exception& error) {
        throw makePlatformException("context1.As", constructorPlace, error);
    }

    pixelFormat = systemConfigFormat("PixelFormat", DxgiFormat::R16G16B16A16_FLOAT);
    maskFormat = systemConfigFormat("MaskFormat", DxgiFormat::A8_UNORM);
    frameSampleCount = 1;
    frameSampleQuality = 0;

    // GL here has no fragment-shader interlock, but the vertex lists keep the
    // per-pixel primitive order of the object shaders' images themselves
    // (batches whose screen rectangles do not overlap, an image barrier
    // between batches), which is what rasterizer-ordered views provide.
    const int rovsSupported = 1;
    System::Log::info(constructorPlace, "D3D ROVsSupported : %d", rovsSupported);
    if (!rovsSupported)
        warnMissingRasterizerOrderedViews();

    for (const auto& entry : loggedFormats) {
        auto storage = textureFormat(entry.format);
        int supported = storage && Platform::gpuFormatSupported(*device, *storage) ? 1 : 0;
        System::Log::info(constructorPlace, "D3D %s Texture2D Supported : %d", entry.name, supported);
    }

    // Start-up fails when the colour tables cannot be built.
    YUVformat::InitializeColorTable();

    currentDirect3DService.store(this);
}

Direct3DService::~Direct3DService()
{
    Direct3DService* expected = this;
    currentDirect3DService.compare_exchange_strong(expected, nullptr);
    // The section is written back first; the context goes before the device.
    binding_.reset();
    context.reset();
    device.reset();
}

Direct3DService& Direct3DService::Get()
{
    Direct3DService* service = currentDirect3DService.load();
    if (!service)
        throw System::makeException("Media::Direct3DService::Get", "Direct3D service not created.", nullptr);
    return *service;
}

Direct3DService* Direct3DService::current()
{
    return currentDirect3DService.load();
}

void Direct3DService::checkRequirements(const Platform::GpuCapabilities& capabilities)
{
    if (capabilities.meetsRequirements())
        return;
    System::Log::warn(constructorPlace,
                      "GL %d.%d (%s): dual-source blending %d, clip control %d, compute shaders %d, image "
                      "load/store %d, texture size %d",
                      capabilities.majorVersion, capabilities.minorVersion, capabilities.renderer.c_str(),
                      capabilities.dualSourceBlending, capabilities.clipControl, capabilities.computeShaders,
                      capabilities.imageLoadStore, capabilities.maxTextureSize);
    throw System::makeHResultException("D3D11CreateDevice", constructorPlace, resultUnsupported);
}

std::optional<Platform::GpuFormat> Direct3DService::textureFormat(std::uint32_t format)
{
    using Platform::GpuFormat;
    switch (format) {
    case DxgiFormat::R32G32B32A32_FLOAT:
        return GpuFormat::Rgba32F;
    case DxgiFormat::R16G16B16A16_FLOAT:
        return GpuFormat::Rgba16F;
    case DxgiFormat::R16G16B16A16_UNORM:
        return GpuFormat::Rgba16;
    case DxgiFormat::R16G16B16A16_SNORM:
        return GpuFormat::Rgba16Snorm;
    case DxgiFormat::R8G8B8A8_UNORM:
        return GpuFormat::Rgba8;
    case DxgiFormat::R32_FLOAT:
        return GpuFormat::R32F;
    case DxgiFormat::A8_UNORM:
        return GpuFormat::Alpha8;
    case DxgiFormat::G8R8_G8B8_UNORM:
        return GpuFormat::Yuy2;
    case DxgiFormat::B8G8R8A8_UNORM:
        return GpuFormat::Bgra8;
    case DxgiFormat::B8G8R8X8_UNORM:
        return GpuFormat::Bgrx8;
    default:
        return std::nullopt;
    }
}

std::runtime_error Direct3DService::makePlatformException(const char* call, const char* place,
                                                          const std::exception& failure)
{
    std::int32_t result = resultFail;
    if (dynamic_cast<const std::invalid_argument*>(&failure) || dynamic_cast<const std::out_of_range*>(&failure))
        result = resultInvalidArgument;
    else if (dynamic_cast<const std::bad_alloc*>(&failure))
        result = resultOutOfMemory;
    System::Log::warn(place, "%s", failure.what());
    return System::makeHResultException(call, place, result);
}

void Direct3DService::setRenderTarget(RenderBuffer& target)
{
    if (!target.renderTargetView)
        target.createRenderTargetView();
    context->setRenderTarget(target.renderTargetView.get());
}

void Direct3DService::setRenderTargetAndUnorderedAccessViews(RenderBuffer& target, std::uint32_t count,
                                                             UnorderedAccessView* const* views)
{
    Lock lock(*device);
    setRenderTarget(target);
    // Slot 0 belongs to the render target. The views given replace the whole
    // set beside it: slots past the last view are unbound, so that no view of
    // an earlier, longer call stays writable.
    for (std::uint32_t i = 0; i < count; ++i)
        context->setImage(static_cast<int>(i + 1), views[i]);
    for (int slot = static_cast<int>(count) + 1; slot < Platform::GpuContext::registerCount; ++slot)
        context->setImage(slot, nullptr);
}

Direct3DService::ScissorScope::ScissorScope(Direct3DService& service, const Platform::GpuRect& rect)
    : service_(service), lock_(*service.device)
{
    service_.context->setScissorRect(&rect);
}

Direct3DService::ScissorScope::~ScissorScope()
{
    service_.context->setScissorRect(nullptr);
}

namespace {

// The work of one piece now (Direct3DService::WorkPieces::setPieceWork).
std::atomic<std::uint64_t> pieceWorkNow{Direct3DService::WorkPieces::kPieceWork};

} // namespace

Direct3DService::WorkPieces::WorkPieces(Direct3DService& service)
    : service_(service), signal_(Render::AbandonSignal::current())
{
}

Direct3DService::WorkPieces::~WorkPieces() = default;

bool Direct3DService::WorkPieces::goOn()
{
    if (!signal_)
        return true;
    if (isAbandoned())
        return false;
    // The piece just given waits behind a fence while the GPU finishes the
    // one before it; then at most that piece is left when the frame stops.
    auto fence = std::make_unique<Platform::GpuFence>(*service_.device);
    if (previous_)
        previous_->wait(std::chrono::hours(1));
    previous_ = std::move(fence);
    return !isAbandoned();
}

std::uint64_t Direct3DService::WorkPieces::pieceBytes() const
{
    return std::max<std::uint64_t>(pieceWork() * kBytesPerWork, 1);
}

bool Direct3DService::WorkPieces::isAbandoned() const
{
    return signal_ && signal_->isSet();
}

std::uint64_t Direct3DService::WorkPieces::pieceWork()
{
    return pieceWorkNow.load(std::memory_order_relaxed);
}

std::uint32_t Direct3DService::WorkPieces::linesPerPiece(std::uint64_t workPerLine, std::uint32_t lines,
                                                         std::uint32_t granule)
{
    granule = std::max<std::uint32_t>(granule, 1);
    const std::uint64_t most =
        std::max<std::uint64_t>(pieceWork() / std::max<std::uint64_t>(workPerLine, 1) / granule, 1) * granule;
    if (most >= lines)
        return lines;
    const std::uint64_t pieces = (lines + most - 1) / most;
    const std::uint64_t even = (lines + pieces - 1) / pieces;
    // Rounded up to whole granules: still at most most, a multiple of them.
    return static_cast<std::uint32_t>((even + granule - 1) / granule * granule);
}

void Direct3DService::WorkPieces::setPieceWork(std::uint64_t work)
{
    pieceWorkNow.store(work ? work : kPieceWork, std::memory_order_relaxed);
}

bool Direct3DService::WorkPieces::drawInStrips(const ResourceBuffer& target, std::uint64_t readsPerTexel,
                                               const std::function<void()>& draw)
{
    constexpr std::uint32_t kTileRows = 64;
    if (Render::AbandonSignal::isCurrentSet())
        return false;
    const std::uint32_t width = target.getWidth();
    const std::uint32_t height = target.getHeight();
    const std::uint64_t rowWork = static_cast<std::uint64_t>(width) * (readsPerTexel + kTexelWork);
    // Strips of whole tiles, unless a tile's rows hold more than a piece (a
    // pass of thousands of reads a texel): then of the halves, quarters...
    // of a tile's rows that do, down to single rows.
    std::uint32_t granule = kTileRows;
    while (granule > 1 && rowWork * granule > pieceWork())
        granule /= 2;
    const std::uint32_t rows = linesPerPiece(rowWork, height, granule);
    if (rows >= height) {
        draw();
        return true;
    }
    Direct3DService& service = Direct3DService::Get();
    Lock lock(*service.device);
    WorkPieces pieces(service);
    for (std::uint32_t top = 0; top < height; top += rows) {
        if (top > 0 && !pieces.goOn())
            return false;
        const Platform::GpuRect strip{0, static_cast<int>(top), static_cast<int>(width),
                                      static_cast<int>(std::min(rows, height - top))};
        ScissorScope scissor(service, strip);
        draw();
    }
    return true;
}

void Direct3DService::setRenderTargetResource(ResourceBuffer& target)
{
    if (!target.renderTargetView)
        target.createRenderTargetView();
    context->setRenderTarget(target.renderTargetView.get());
}

void Direct3DService::setComputeUnorderedAccessView(std::uint32_t slot, ResourceBuffer& buffer)
{
    context->setImage(static_cast<int>(slot), buffer.createUnorderedAccessView());
}

void Direct3DService::drawVertexBuffer(const VertexBufferCommon& vertexBuffer)
{
    Lock lock(*device);
    context->setVertexBuffer(vertexBuffer.buffer.get(), vertexBuffer.stride);
    context->draw(topologyOf(vertexBuffer.topology), vertexBuffer.count);
}

void Direct3DService::drawTriangle(const XYZ_UV vertices[3])
{
    Lock lock(*device);
    std::unique_ptr<Platform::GpuBuffer> buffer;
    try {
        buffer = std::make_unique<Platform::GpuBuffer>(*device, vertices, sizeof(XYZ_UV) * 3);
    } catch (const std::exception& error) {
        throw makePlatformException("device->CreateBuffer", "Media::Direct3DService::drawTriangle", error);
    }
    context->setVertexBuffer(buffer.get(), sizeof(XYZ_UV));
    context->draw(Platform::GpuTopology::TriangleStrip, 3);
    context->setVertexBuffer(nullptr, 0);
}

void Direct3DService::bindVertexShader(const VertexShader* shader)
{
    if (bound.vertexShader == shader)
        return;
    bound.vertexShader = shader;
    // The shader and its input layout go together.
    if (shader)
        context->setVertexProgram(shader->shader.get(), shader->inputLayout.attributes);
    else
        context->setVertexProgram(nullptr, {});
}

void Direct3DService::bindPixelShader(const PixelShader* shader)
{
    if (bound.pixelShader == shader)
        return;
    bound.pixelShader = shader;
    context->setPixelProgram(shader ? shader->shader.get() : nullptr);
}

void Direct3DService::bindComputeShader(const ComputeShader* shader)
{
    if (bound.computeShader == shader)
        return;
    bound.computeShader = shader;
    context->setComputeProgram(shader ? shader->shader.get() : nullptr);
}

void Direct3DService::bindBlendState(const BlendState* state, const float* factor)
{
    // A factor may differ from the bound one even when the state does not.
    if (bound.blendState == state && !factor)
        return;
    bound.blendState = state;
    context->setBlendState(state, factor);
}

void Direct3DService::bindRasterizerState(const RasterizerState* state)
{
    if (bound.rasterizerState == state)
        return;
    bound.rasterizerState = state;
    context->setRasterizerState(state);
}

void Direct3DService::bindPixelSampler0(const SamplerState* state)
{
    if (bound.pixelSampler0 == state)
        return;
    bound.pixelSampler0 = state;
    context->setSampler(0, state);
}

std::string Direct3DService::programGlsl(const Platform::HlslShaderCode& code) const
{
    // A format without GL storage has no textures to bind: the code's own
    // declarations serve as well as any.
    const auto working = textureFormat(pixelFormat);
    return working ? Platform::HlslCompiler::glslForWorkingFormat(code, *working) : code.glsl;
}

std::unique_ptr<Platform::GpuProgram> Direct3DService::makeProgram(const void* code, std::size_t size,
                                                                   Platform::GpuShaderStage stage, const char* call,
                                                                   const char* place) const
{
    try {
        const auto parts = Platform::HlslCompiler::unpackCode(code, size);
        if (parts.stage != stage)
            throw std::invalid_argument("the code is for another shader stage");
        return Platform::GpuProgram::separable(*device, stage, programGlsl(parts));
    } catch (const std::exception& error) {
        throw makePlatformException(call, place, error);
    }
}

} // namespace Media
