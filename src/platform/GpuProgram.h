#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Platform {

class GpuConstantBuffer;
class GpuDevice;
class GpuSampler;
class GpuTexture;

enum class GpuShaderStage {
    Vertex,
    Pixel,
    Compute,
};

enum class GpuBlendFactor {
    Zero,
    One,
    SrcColor,
    InvSrcColor,
    SrcAlpha,
    InvSrcAlpha,
    DestColor,
    InvDestColor,
    DestAlpha,
    InvDestAlpha,
    Src1Color, // the second output of a dual-source pixel shader
    InvSrc1Color,
    Src1Alpha,
    InvSrc1Alpha,
    BlendFactor, // the factor handed to draw
    InvBlendFactor,
};

enum class GpuBlendOp {
    Add,
    Subtract,        // source − destination
    ReverseSubtract, // destination − source
    Min,
    Max,
};

struct GpuBlendState {
    bool enabled = false;
    GpuBlendFactor srcColor = GpuBlendFactor::One;
    GpuBlendFactor destColor = GpuBlendFactor::Zero;
    GpuBlendOp colorOp = GpuBlendOp::Add;
    GpuBlendFactor srcAlpha = GpuBlendFactor::One;
    GpuBlendFactor destAlpha = GpuBlendFactor::Zero;
    GpuBlendOp alphaOp = GpuBlendOp::Add;
    unsigned writeMask = 0xF; // bit 0 red, 1 green, 2 blue, 3 alpha
};

// The texture unit a program reads texture register t on, and the sampler
// register it samples through (-1: read without a sampler).
struct GpuTextureSlot {
    int textureRegister;
    int samplerRegister;
    int unit;
};

// An image unit a program declares with an integer format (GL's internal
// format: GL_R32UI, GL_RGBA32I...), which a dispatch runs on an integer copy
// of the texture bound there (see GpuContext::dispatch).
struct GpuIntegerImage {
    int unit;
    unsigned internalFormat;
};

// A linked GL program: a vertex and a pixel shader, or one compute shader,
// from GLSL 4.50 text; or one stage alone as a separable program, which a
// GpuContext combines with the other stage. A one-stage program is compiled
// when it is made (a GLSL error throws there) but linked on its first use:
// the software GPU holds about 1 MB for each linked program, and most of the
// programs made at start-up are never used in a session. Resources are addressed by their HLSL register
// numbers; the program finds them in the GLSL by the names the HLSL compiler
// gives them:
//   hlsl_cb<b>        a constant buffer flattened into a vec4 array (bytes kept
//                     exactly as the HLSL packs them)
//   hlsl_t<t>_s<s>    texture t read through sampler s (texture unit in its
//                     binding); hlsl_t<t> for a texture read without a sampler
//   images            image unit = the u register
// Other sampler uniforms count as texture and sampler register = their unit.
//
// Textures, samplers and images given to the set... calls are remembered and
// bound at the next draw or dispatch, which unbinds everything it bound
// (framebuffer, texture units, samplers, image units) before it returns.
// Every call takes the device's GPU lock itself.
class GpuProgram {
public:
    // Throws std::runtime_error with the compiler's or linker's log (the
    // linker's of a one-stage program at its first use, from the call that
    // uses it, and again at every later use).
    GpuProgram(GpuDevice& device, std::string_view vertexGlsl, std::string_view pixelGlsl);
    GpuProgram(GpuDevice& device, std::string_view computeGlsl);
    // One stage alone, linked separable for a GpuContext's pipeline.
    static std::unique_ptr<GpuProgram> separable(GpuDevice& device, GpuShaderStage stage, std::string_view glsl);
    ~GpuProgram();
    GpuProgram(const GpuProgram&) = delete;
    GpuProgram& operator=(const GpuProgram&) = delete;

    // A vertex shader that draws the full-target quad as a 4-vertex strip from
    // the vertex index alone: positions (−1, −1), (1, −1), (−1, 1), (1, 1) with
    // TEXCOORD (location 0) = (0, 1), (1, 1), (0, 0), (1, 0). With the upper-left
    // clip origin, y = 1 is row 0, so v = 0 is the top row.
    static std::string_view fullTargetQuadVertexGlsl();

    bool isCompute() const;
    bool isSeparable() const { return separable_; }
    // The stage of a separable program.
    GpuShaderStage stage() const { return stage_; }
    // The GL program name and the texture units it reads, for the platform
    // layer's own use.
    unsigned nativeHandle() const { return linkedProgram(); }
    const std::vector<GpuTextureSlot>& textureSlots() const;
    const std::vector<GpuIntegerImage>& integerImages() const;

    void setTexture(int textureRegister, const GpuTexture* texture);
    void setSampler(int samplerRegister, const GpuSampler* sampler);
    void setImage(int imageRegister, GpuTexture* texture);

    // Uploads the bytes of constant buffer b<register>. Shorter data is padded
    // with zeros, longer data is cut to the buffer's size; a buffer the shader
    // does not use is ignored.
    void setConstants(int bufferRegister, const void* bytes, std::size_t size);
    // Bytes of constant buffer b<register> as the GLSL declares it (a multiple
    // of 16); 0 when the shader has no such buffer.
    std::size_t constantBufferSize(int bufferRegister) const;

    // For a GpuContext at a draw or dispatch: gives each constant buffer of
    // the program the contents of the buffer bound at its register (index =
    // register), uploading only contents the program has not received yet.
    // A register without a buffer keeps what the program holds (zeros at
    // first, or what setConstants gave it). The caller holds the GPU lock.
    void applyConstantBuffers(std::span<const GpuConstantBuffer* const> buffersByRegister) const;

    // Draws the 4-vertex strip (the full-target quad with
    // fullTargetQuadVertexGlsl) into the target through a framebuffer, with a
    // viewport of the target's size. blendFactor: four floats or null.
    // draw and dispatch are self-contained: they leave the framebuffer, blend
    // state, units and program unbound, so they do not mix with a GpuContext
    // that keeps state bound between its calls.
    void draw(GpuTexture& target, const GpuBlendState& blend = {}, const float* blendFactor = nullptr);

    // Runs the compute shader on x × y × z thread groups, then makes the
    // image writes visible to everything that reads them afterwards.
    void dispatch(unsigned x, unsigned y = 1, unsigned z = 1);

private:
    struct Resources;
    struct SeparableTag {};
    GpuProgram(GpuDevice& device, GpuShaderStage stage, std::string_view glsl, SeparableTag);
    void link(const std::vector<std::pair<unsigned, std::string_view>>& stages) const;
    // Checks that each stage compiles and keeps its text for linkedProgram.
    void compileForLaterLink(unsigned kind, std::string_view glsl);
    // The GL program, linked now if this is its first use.
    unsigned linkedProgram() const;
    void findIntegerImages(std::string_view glsl) const;
    void findResources() const;
    void bindResources();
    void unbindResources();
    bool writesImages() const;

    GpuDevice& device_;
    mutable unsigned program_ = 0;
    // The stages' GLSL until the first use links them; set under the GPU
    // lock, and linked_ tells other threads when program_ is complete.
    mutable std::vector<std::pair<unsigned, std::string>> unlinked_;
    mutable std::atomic<bool> linked_{false};
    unsigned framebuffer_ = 0; // graphics programs draw through their own
    bool compute_ = false;
    bool separable_ = false;
    GpuShaderStage stage_ = GpuShaderStage::Pixel;
    std::unique_ptr<Resources> resources_;
};

} // namespace Platform
