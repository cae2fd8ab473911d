#pragma once

// A pixel shader that draws a full-target quad, and the pass functions that
// bind a target, textures and a constant buffer around one such pass. The
// quad drawer is chosen from the shader's input signature when its code is
// loaded: SV_Position alone draws through the position quad, SV_Position and
// TEXCOORD (both float) through the quad with texture coordinates; any other
// signature keeps the drawer there was (for a new shader, one that draws
// nothing).
//
// Every pass binds its target with a viewport of the target's size, its
// sources at t0 (and t1) and its constant buffer at b0 of the pixel stage,
// runs the drawer, then unbinds the texture slots it bound and the target,
// also when an exception passes. Constant buffers stay bound. Samplers are
// the caller's business.

#include "media/Direct3DService.h"
#include "media/ShaderBase.h"
#include "media/ShaderCompile.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

namespace Media {

class ConstantBufferCommon;

class PixelShader : public ShaderBase, private ShaderCompile {
public:
    using DrawFunction = std::function<void(PixelShader* shader, const BlendState* blend, const float* factor)>;

    PixelShader();
    // Leaves the service's bound-state cache when it is the bound shader.
    ~PixelShader() override;

    // Creates the shader from compiled code (replacing any earlier one), then
    // chooses the draw function from its input signature. Code of another
    // stage or unusable GLSL throws the "Direct3D.device->CreatePixelShader"
    // exception; the shader is then left without program and draws nothing.
    void loadFromMemory(const void* code, std::size_t size);
    // compileFromMemory with target "ps_5_0", then loadFromMemory.
    void compile(const char* sourceName, const char* source, const char* entryPoint,
                 const ShaderCompileOptions& choice = {});

    // The quad drawers: rasterizer entry 0, the blend state (entry 4, blending
    // off, when null) with the factor, the quad's vertex shader and this
    // shader through the bound-state cache, then the quad.
    static void drawQuadPos(PixelShader* shader, const BlendState* blend, const float* factor);
    static void drawQuadPosUv(PixelShader* shader, const BlendState* blend, const float* factor);

    void drawToResource(ResourceBuffer& target, const ConstantBufferCommon& constantBuffer, const BlendState* blend);
    void drawResourceToResource(ResourceBuffer& target, const ResourceBuffer& source,
                                const ConstantBufferCommon& constantBuffer, const BlendState* blend);
    // As drawResourceToResource, for a pass in which every target texel reads
    // readsPerTexel source texels (a box pass of radius k: 2k + 1). A pass of
    // more than one piece of work (Direct3DService::WorkPieces) is drawn in
    // strips (WorkPieces::drawInStrips), the same texels, and stops between
    // two strips once its frame has been abandoned: false then, the target
    // unfinished (not drawn at all when it was abandoned before). A pass of
    // one piece is drawn whole, without a scissor.
    bool drawResourceToResourceInPieces(ResourceBuffer& target, const ResourceBuffer& source,
                                        const ConstantBufferCommon& constantBuffer, const BlendState* blend,
                                        std::uint64_t readsPerTexel);
    void drawResourceToRender(RenderBuffer& target, const ResourceBuffer& source,
                              const ConstantBufferCommon& constantBuffer, const BlendState* blend);
    void drawResourceToRenderWithFactor(RenderBuffer& target, const ResourceBuffer& source, const float factor[4],
                                        const BlendState* blend);
    void drawResourceToResourceNoConstant(ResourceBuffer& target, const ResourceBuffer& source,
                                          const BlendState* blend);
    // Always blending off.
    void drawResourceToRenderNoConstant(RenderBuffer& target, const ResourceBuffer& source);
    void drawResource2ToResource(ResourceBuffer& target, const ResourceBuffer& source0, const ResourceBuffer& source1,
                                 const BlendState* blend);
    // As drawResource2ToResource, in pieces as drawResourceToResourceInPieces.
    bool drawResource2ToResourceInPieces(ResourceBuffer& target, const ResourceBuffer& source0,
                                         const ResourceBuffer& source1, const BlendState* blend,
                                         std::uint64_t readsPerTexel);
    void drawResource2ToRender(RenderBuffer& target, const ResourceBuffer& source0, const ResourceBuffer& source1,
                               const BlendState* blend);
    void drawViewToRender(RenderBuffer& target, const ShaderResourceView* view, const BlendState* blend);
    // Always blending off.
    void drawRenderToResource(ResourceBuffer& target, const RenderBuffer& source);

    std::unique_ptr<Platform::GpuProgram> shader;
    DrawFunction drawFunction;

private:
    // The quad drawer for the code's input signature; empty when the
    // signature has none.
    DrawFunction selectDrawFunction(const void* code, std::size_t size);
};

} // namespace Media
