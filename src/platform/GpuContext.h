#pragma once

#include "platform/GpuProgram.h"

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <utility>
#include <vector>

namespace Platform {

class GpuBuffer;
class GpuConstantBuffer;
class GpuDevice;
class GpuFramebuffer;
class GpuSampler;
class GpuTexture;

enum class GpuTopology {
    TriangleList,
    TriangleStrip,
};

enum class GpuFillMode {
    Solid,
    Wireframe,
};

enum class GpuCullMode {
    None,
    Front,
    Back,
};

// Rasterizer state. Windings are as seen on the target (row 0 at the top).
struct GpuRasterizerState {
    GpuFillMode fill = GpuFillMode::Solid;
    GpuCullMode cull = GpuCullMode::Back;
    bool frontCounterClockwise = false; // front faces run clockwise unless set
    bool depthClip = true;
    bool scissor = false;
};

// A rectangle of a target in texels, row 0 at the top.
struct GpuRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// How the values of a vertex attribute are stored in the record: 32 bits
// each, read as floats or as integers.
enum class GpuVertexType {
    Float,
    SInt,
    UInt,
};

// One vertex attribute: `components` 32-bit values at byte `offset` of each
// record, fed to the vertex program's input at `location`.
struct GpuVertexElement {
    int location;
    int components;
    unsigned offset;
    GpuVertexType type = GpuVertexType::Float;
};

// GL state changes made by the set calls, by kind, and the draws issued; for
// tests and benchmarks that check how much state traffic a pass causes.
struct GpuStateChanges {
    std::uint64_t vertexProgram = 0;
    std::uint64_t pixelProgram = 0;
    std::uint64_t computeProgram = 0;
    std::uint64_t blend = 0;
    std::uint64_t rasterizer = 0;
    std::uint64_t sampler = 0;
    std::uint64_t renderTarget = 0;
    std::uint64_t constantBuffer = 0;
    std::uint64_t draws = 0;
};

// What GL itself has bound right now (queried, not remembered), for tests
// that check that passes leave nothing bound behind them.
struct GpuNativeBindings {
    unsigned drawFramebuffer = 0;
    std::vector<unsigned> textureUnits; // the 2-D texture of each unit
    std::vector<unsigned> imageUnits;   // the texture of each image unit
    bool blending = false;
};

// The device's drawing state, kept bound between calls as a D3D immediate
// context keeps it: separable programs of each stage on one program
// pipeline, blend and rasterizer state, textures, sampler objects, images,
// the render target and the vertex buffer. Each set call changes GL state
// at once (samplers are matched to the pixel program's texture units at the
// draw); nothing is compared here, callers skip redundant calls themselves.
// One context per device; every call takes the device's GPU lock.
class GpuContext {
public:
    explicit GpuContext(GpuDevice& device);
    ~GpuContext();
    GpuContext(const GpuContext&) = delete;
    GpuContext& operator=(const GpuContext&) = delete;

    GpuDevice& device() const { return device_; }

    // Registers of each kind (t, s, u and b of each stage) run 0 .. registerCount − 1.
    static constexpr int registerCount = 16;

    // Separable programs of the stage; null leaves the stage empty. The
    // vertex program comes with the layout of its input records.
    void setVertexProgram(const GpuProgram* program, std::span<const GpuVertexElement> layout);
    void setPixelProgram(const GpuProgram* program);
    void setComputeProgram(const GpuProgram* program);

    // null: blending off, all channels written. factor: four floats, or null
    // for (1, 1, 1, 1).
    void setBlendState(const GpuBlendState* state, const float* factor);
    // null: solid, back faces culled, front faces clockwise.
    void setRasterizerState(const GpuRasterizerState* state);

    // By HLSL register. null unbinds; a texture register read through a
    // sampler register without a sampler set samples linear and clamped.
    void setSampler(int samplerRegister, const GpuSampler* sampler);
    void setTexture(int textureRegister, const GpuTexture* texture);
    // An image (u register), bound read-write with its texture's own format.
    void setImage(int imageRegister, GpuTexture* texture);

    // A constant buffer at register b of the stage (the stages have separate
    // registers, as in D3D); null unbinds. Programs of the stage receive its
    // contents at the next draw or dispatch.
    void setConstantBuffer(GpuShaderStage stage, int bufferRegister, const GpuConstantBuffer* buffer);
    const GpuConstantBuffer* constantBuffer(GpuShaderStage stage, int bufferRegister) const;

    // Draws write only inside rect (cut to the target); null: the whole
    // target again (unless a rasterizer state with its scissor flag is set,
    // which keeps the last rectangle). Stays set across draws and targets.
    void setScissorRect(const GpuRect* rect);

    // The only render target, with a viewport of its size; null unbinds.
    void setRenderTarget(GpuFramebuffer* target);
    // Width and height of the bound render target; (0, 0) when none is bound.
    std::pair<int, int> renderTargetSize() const;
    // The vertex buffer at input slot 0, records stride bytes apart.
    void setVertexBuffer(const GpuBuffer* buffer, unsigned stride);

    // Draws vertexCount vertices from firstVertex. Image writes of the draw
    // are made visible to everything after it, so that consecutive draws see
    // each other's image writes in order.
    void draw(GpuTopology topology, unsigned vertexCount, unsigned firstVertex = 0);
    // Runs the compute program on x × y × z groups, then makes its image
    // writes visible. An image the program declares in an integer format
    // (GpuProgram::integerImages) runs on an integer copy of the texture
    // bound there, written back into the texture's channels afterwards
    // (Internal::IntegerImageCopy).
    void dispatch(unsigned x, unsigned y, unsigned z);

    const GpuStateChanges& stateChanges() const { return changes_; }
    // The pixel program the next draw runs.
    const GpuProgram* pixelProgram() const { return pixelProgram_; }
    GpuNativeBindings queryNativeBindings() const;

    // Called by the objects' destructors: an object going away is unbound
    // wherever the context still holds it (a D3D context would keep it
    // alive instead).
    void forgetProgram(const GpuProgram* program);
    void forgetTexture(const GpuTexture* texture);
    void forgetFramebuffer(const GpuFramebuffer* framebuffer);
    void forgetSampler(const GpuSampler* sampler);
    void forgetConstantBuffer(const GpuConstantBuffer* buffer);

private:
    void applyColorMask();
    void applyScissor();
    // Texels a draw into the bound target may write: the target cut to the
    // scissor rectangle.
    std::uint64_t drawnTexels() const;
    // Texels of the images bound for writing.
    std::uint64_t imageTexels() const;
    void bindSamplersFor(const GpuProgram* program);
    // Carries out the pending clears of the bound target, textures and images.
    void fillPendingClears();
    void checkError(const char* call);

    GpuDevice& device_;
    unsigned pipeline_ = 0;
    unsigned vertexArray_ = 0;
    unsigned deviceVertexArray_ = 0; // bound again after each draw
    std::unique_ptr<GpuSampler> defaultSampler_;

    const GpuProgram* vertexProgram_ = nullptr;
    const GpuProgram* pixelProgram_ = nullptr;
    const GpuProgram* computeProgram_ = nullptr;
    unsigned blendWriteMask_ = 0xF;
    bool rasterizerScissor_ = false;
    bool hasScissorRect_ = false;
    GpuRect scissorRect_;
    GpuFramebuffer* renderTarget_ = nullptr;
    std::array<const GpuSampler*, registerCount> samplers_{};
    std::array<const GpuTexture*, registerCount> textures_{};
    std::array<GpuTexture*, registerCount> images_{};
    // By stage (vertex, pixel, compute) and register.
    std::array<std::array<const GpuConstantBuffer*, registerCount>, 3> constantBuffers_{};
    // Units above the registers that hold a texture read through a second
    // sampler: unit → texture register.
    std::vector<std::pair<unsigned, int>> mirroredUnits_;
    std::vector<unsigned> unitSamplers_; // sampler object bound per texture unit
    unsigned enabledAttributes_ = 0;     // bit per location
    GpuStateChanges changes_;
};

} // namespace Platform
