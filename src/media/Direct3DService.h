#pragma once

// The process-wide owner of the GPU: one GL 4.5 core device and its drawing
// context, the "Direct3D" configuration section, the working pixel format and
// the mask format, render-target binding, vertex-buffer drawing and the
// bound-state cache through which all drawing binds shaders and states.
//
// Formats are DXGI numbers throughout the program; the platform layer maps
// them to GL storage (textureFormat). State objects are the platform's
// descriptions and sampler objects, held by the state lists.
//
// One thread draws at a time and holds the GPU lock (Lock) for its passes;
// the context and the cache take no lock of their own.

#include "platform/GpuContext.h"
#include "platform/GpuDevice.h"
#include "platform/GpuFramebuffer.h"
#include "platform/GpuProgram.h"
#include "platform/GpuSampler.h"
#include "platform/GpuTexture.h"
#include "system/Config.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

namespace Platform {
struct HlslShaderCode;
}

namespace Render {
class AbandonSignal;
}

namespace Media {

class ComputeShader;
class PixelShader;
class RenderBuffer;
class ResourceBuffer;
class VertexBufferCommon;
class VertexShader;
struct XYZ_UV;

// What the drawing code binds, in the platform's terms.
using BlendState = Platform::GpuBlendState;
using SamplerState = Platform::GpuSampler;
using RasterizerState = Platform::GpuRasterizerState;
// A texture is its own shader-resource view and, bound as an image, its own
// unordered-access view; a render-target view is a framebuffer object.
using ShaderResourceView = Platform::GpuTexture;
using UnorderedAccessView = Platform::GpuTexture;
using RenderTargetView = Platform::GpuFramebuffer;

// DXGI formats the program uses by number.
namespace DxgiFormat {
inline constexpr std::uint32_t R32G32B32A32_FLOAT = 2;
inline constexpr std::uint32_t R16G16B16A16_FLOAT = 10;
inline constexpr std::uint32_t R16G16B16A16_UNORM = 11;
inline constexpr std::uint32_t R16G16B16A16_SNORM = 13;
inline constexpr std::uint32_t R8G8B8A8_UNORM = 28;
inline constexpr std::uint32_t R32_FLOAT = 41;
inline constexpr std::uint32_t A8_UNORM = 65;
inline constexpr std::uint32_t G8R8_G8B8_UNORM = 69;
inline constexpr std::uint32_t B8G8R8A8_UNORM = 87;
inline constexpr std::uint32_t B8G8R8X8_UNORM = 88;
inline constexpr std::uint32_t YUY2 = 107;
} // namespace DxgiFormat

class Direct3DService {
public:
    // The GPU lock: held by the thread that draws, for the whole of its work.
    using Lock = Platform::GpuDevice::Lock;

    // Loads "Direct3D", makes the device and checks it, reads the formats,
    // logs what the device supports, warns when rasterizer-ordered views
    // are missing and builds the YUV colour tables (YUVformat). Throws the "D3D11CreateDevice" exception when the
    // device cannot be made or lacks what the program needs; a second service while one exists is refused.
    Direct3DService();
    // Writes "Direct3D" back, then releases the context and the device.
    ~Direct3DService();
    Direct3DService(const Direct3DService&) = delete;
    Direct3DService& operator=(const Direct3DService&) = delete;

    static Direct3DService& Get();
    // The service that exists now, or null.
    static Direct3DService* current();

    // Throws the "D3D11CreateDevice" exception unless the device has GL 4.5,
    // dual-source blending, clip control, compute shaders, image load/store
    // and textures of 16384 texels per side.
    static void checkRequirements(const Platform::GpuCapabilities& capabilities);
    // The GL storage of a DXGI format; none for formats the program never makes.
    static std::optional<Platform::GpuFormat> textureFormat(std::uint32_t format);
    // The HRESULT exception of a failed platform call: call and place as the
    // program names them, the result code from the kind of failure. The
    // platform's own text is logged beside it (WARN), since the code alone
    // does not tell what GL refused.
    static std::runtime_error makePlatformException(const char* call, const char* place, const std::exception& failure);
    // The GLSL the device runs for compiled code: images in the working
    // format are declared in the service's pixel format, the format of the
    // textures bound to them (GL leaves image accesses undefined when the
    // declared format differs from the bound one).
    std::string programGlsl(const Platform::HlslShaderCode& code) const;
    // Links the program of one stage from code packed by the shader compiler
    // (its GLSL from programGlsl). Code of another stage, or a program GL
    // refuses, raises the exception of the platform call.
    std::unique_ptr<Platform::GpuProgram> makeProgram(const void* code, std::size_t size,
                                                      Platform::GpuShaderStage stage, const char* call,
                                                      const char* place) const;

    // Binds the target (its render-target view made first when missing) as
    // the only render target, with a viewport of its size.
    void setRenderTarget(RenderBuffer& target);
    // As setRenderTarget, with the views bound at unordered-access (image)
    // slots 1 .. count and the slots after them unbound.
    void setRenderTargetAndUnorderedAccessViews(RenderBuffer& target, std::uint32_t count,
                                                UnorderedAccessView* const* views);
    void setRenderTargetResource(ResourceBuffer& target);
    // Binds the buffer's unordered-access view at the compute slot.
    void setComputeUnorderedAccessView(std::uint32_t slot, ResourceBuffer& buffer);
    // Draws the list's vertices with its topology from input slot 0.
    void drawVertexBuffer(const VertexBufferCommon& vertexBuffer);
    // Draws three 28-byte vertices as a strip through a temporary buffer.
    void drawTriangle(const XYZ_UV vertices[3]);

    // The bound-state cache: each call reaches the context only when the
    // object differs from the one bound last (compared by identity); a blend
    // state bound with a factor always reaches it, since the factor may differ.
    void bindVertexShader(const VertexShader* shader);
    void bindPixelShader(const PixelShader* shader);
    void bindComputeShader(const ComputeShader* shader);
    void bindBlendState(const BlendState* state, const float* factor = nullptr);
    void bindRasterizerState(const RasterizerState* state);
    void bindPixelSampler0(const SamplerState* state);

    // Draws made while the scope lives write only inside rect of their
    // target (texels, row 0 at the top); the whole target again after it.
    class ScissorScope {
    public:
        ScissorScope(Direct3DService& service, const Platform::GpuRect& rect);
        ~ScissorScope();
        ScissorScope(const ScissorScope&) = delete;
        ScissorScope& operator=(const ScissorScope&) = delete;

    private:
        Direct3DService& service_;
        Lock lock_;
    };

    // Long work of one object's render done in pieces (the batches of a
    // large draw, the strips or slices of a large pass), so that a frame
    // abandoned meanwhile (Render::AbandonSignal) stops within a piece: after
    // each piece but the last the worker asks goOn(), which reads the signal
    // of the frame this thread works for. What was handed to the GPU before
    // must not run on for long either: a fence follows each piece and the
    // one before it is waited for, so the GPU stays at most one piece
    // behind. Outside the work of a frame (no signal) nothing is waited for
    // and the work always goes on. The pieces are made the same way in both
    // cases, and their texels are those of the work done whole.
    //
    // Work is counted in texel reads of a pixel pass (a pass of k taps over
    // n texels is n × k of them); a piece holds at most pieceWork() of them.
    //
    // The device's clears, read-backs and copies of large textures ask one
    // of these between their bands of rows too (Platform::GpuPieceGate): the
    // service makes one for each such piece of work done for a frame.
    class WorkPieces : public Platform::GpuPieceGate {
    public:
        // The work of one piece: about a quarter of a second on the software
        // GPU of eight cores that other work keeps busy too (a pass of 2001
        // reads a texel ran at about half a billion reads a second beside
        // other builds and tests), so that the fence and the flush between
        // two pieces cost next to nothing (750 particles over the whole of a
        // 1920 x 1080 frame took about 2 % longer than in one draw).
        static constexpr std::uint64_t kPieceWork = 128ull << 20;
        // Bytes a clear, read-back or copy moves in the time of one texel
        // read of a pixel pass: those run on one thread of the software GPU
        // where a pass runs on all of them, and move a band of 256 MiB in
        // about a quarter of a second.
        static constexpr std::uint64_t kBytesPerWork = 2;

        explicit WorkPieces(Direct3DService& service);
        ~WorkPieces() override;
        WorkPieces(const WorkPieces&) = delete;
        WorkPieces& operator=(const WorkPieces&) = delete;

        // Called between two pieces, with the GPU lock held: false once the
        // frame has been abandoned, and the rest is left undone.
        bool goOn() override;
        // The bytes of one band of a clear, read-back or copy: a piece of
        // work's worth (kBytesPerWork bytes a texel read).
        std::uint64_t pieceBytes() const override;
        // Whether the frame has been abandoned already (before a first piece).
        bool isAbandoned() const;

        // The work of one piece now.
        static std::uint64_t pieceWork();
        // The lines (rows or columns) of each piece of work of lines lines,
        // workPerLine each: as few pieces as hold it, evened out (a short last
        // piece would leave most of the GPU's threads idle), each a multiple
        // of granule lines, at least one granule; lines itself when one piece
        // holds them all.
        static std::uint32_t linesPerPiece(std::uint64_t workPerLine, std::uint32_t lines, std::uint32_t granule);
        // For tests: pieces of this much work instead, so that small work is
        // split too; 0 goes back to kPieceWork.
        static void setPieceWork(std::uint64_t work);

        // What a texel of a pixel pass costs beside its reads, in texel
        // reads: its fragment and its write. A pass of one read a texel over
        // 4000 x 4000 texels takes about a fifth of a second on the software
        // GPU of eight cores that other work keeps busy.
        static constexpr std::uint64_t kTexelWork = 12;
        // One pixel pass over target in which every texel reads readsPerTexel
        // texels (a box pass of radius k: 2k + 1; a copy: 1), drawn by draw:
        // once, whole and without a scissor, when one piece holds it; else
        // once for each strip of whole tiles of the software GPU (64 rows;
        // of a half, a quarter... of a tile's rows when a tile's rows hold
        // more than a piece) under a scissor, the same texels, with goOn()
        // between two strips.
        // False when the frame was abandoned before the pass or between two
        // strips: the target is then unfinished (not drawn at all when the
        // frame was abandoned before).
        static bool drawInStrips(const ResourceBuffer& target, std::uint64_t readsPerTexel,
                                 const std::function<void()>& draw);

    private:
        Direct3DService& service_;
        const Render::AbandonSignal* signal_;
        std::unique_ptr<Platform::GpuFence> previous_;
    };

    // What the cache holds; all null at start, never reset.
    struct BoundState {
        const VertexShader* vertexShader = nullptr;
        const PixelShader* pixelShader = nullptr;
        const ComputeShader* computeShader = nullptr;
        const BlendState* blendState = nullptr;
        const RasterizerState* rasterizerState = nullptr;
        const SamplerState* pixelSampler0 = nullptr;
    };

    std::unique_ptr<Platform::GpuDevice> device;
    std::unique_ptr<Platform::GpuContext> context;
    std::uint32_t pixelFormat = DxgiFormat::R16G16B16A16_FLOAT; // frames and work textures
    std::uint32_t maskFormat = DxgiFormat::A8_UNORM;
    // Frame buffers are single-sampled.
    std::uint32_t frameSampleCount = 1;
    std::uint32_t frameSampleQuality = 0;

    // "MultiSampleCount" and "MaxAnisotropy" are kept and saved, not applied.
    std::int32_t multiSampleCount = 8;
    std::int32_t maxAnisotropy = 16;
    std::int32_t highDpiMode = 1;
    std::wstring outputYUVColorSpace;
    std::int32_t outputYUVColorRange = 0;

    BoundState bound;

private:
    System::Config config_{"Direct3D"};
    System::Config::Int multiSampleCountParameter_{config_, "MultiSampleCount", &multiSampleCount, 8};
    System::Config::Int maxAnisotropyParameter_{config_, "MaxAnisotropy", &maxAnisotropy, 16};
    System::Config::Int highDpiModeParameter_{config_, "HighDpiMode", &highDpiMode, 1};
    System::Config::String outputYUVColorSpaceParameter_{config_, "OutputYUVColorSpace", &outputYUVColorSpace, L""};
    System::Config::Int outputYUVColorRangeParameter_{config_, "OutputYUVColorRange", &outputYUVColorRange, 0};
    // Loads the section when made, writes it back first when the service goes.
    std::unique_ptr<System::Config::Binding> binding_;
};

} // namespace Media
