#pragma once

// A pixel shader that draws a full-target quad, and the pass functions that
// bind a target and textures around one such pass. The quad drawer is chosen
// by the shader's inputs: SV_Position alone draws through the position quad,
// SV_Position and TEXCOORD through the quad with texture coordinates;
// anything else draws nothing.
//
// Every pass binds its target with a viewport of the target's size and its
// sources at t0 (and t1), runs the drawer, then unbinds those slots and the
// target, also when an exception passes. Samplers are the caller's business.

#include "media/Direct3DService.h"

#include <functional>
#include <memory>
#include <string_view>

namespace Media {

class PixelShader {
public:
    using DrawFunction = std::function<void(PixelShader* shader, const BlendState* blend, const float* factor)>;

    PixelShader();
    // Leaves the service's bound-state cache when it is the bound shader.
    ~PixelShader();
    PixelShader(const PixelShader&) = delete;
    PixelShader& operator=(const PixelShader&) = delete;

    // GLSL of the pixel stage and the semantics of its inputs in location
    // order (space-separated, e.g. "SV_POSITION TEXCOORD").
    void loadFromMemory(std::string_view glsl, std::string_view inputSemantics);
    // Compiles HLSL text; warnings count as errors ("D3DCompile() failed" with
    // the compiler's messages as note).
    void compile(const char* sourceName, const char* source, const char* entryPoint);

    // The quad drawers: rasterizer entry 0, the blend state (entry 4, blending
    // off, when null) with the factor, the quad's vertex shader and this
    // shader through the bound-state cache, then the quad.
    static void drawQuadPos(PixelShader* shader, const BlendState* blend, const float* factor);
    static void drawQuadPosUv(PixelShader* shader, const BlendState* blend, const float* factor);

    void drawResourceToResourceNoConstant(ResourceBuffer& target, const ResourceBuffer& source,
                                          const BlendState* blend);
    // Always blending off.
    void drawResourceToRenderNoConstant(RenderBuffer& target, const ResourceBuffer& source);
    void drawResourceToRenderWithFactor(RenderBuffer& target, const ResourceBuffer& source, const float factor[4],
                                        const BlendState* blend);
    void drawResource2ToResource(ResourceBuffer& target, const ResourceBuffer& source0,
                                 const ResourceBuffer& source1, const BlendState* blend);
    void drawResource2ToRender(RenderBuffer& target, const ResourceBuffer& source0, const ResourceBuffer& source1,
                               const BlendState* blend);
    void drawViewToRender(RenderBuffer& target, const ShaderResourceView* view, const BlendState* blend);
    // Always blending off.
    void drawRenderToResource(ResourceBuffer& target, const RenderBuffer& source);

    Direct3DService* service;
    std::unique_ptr<Platform::GpuProgram> shader;
    DrawFunction drawFunction;

private:
    void selectDrawFunction(std::string_view inputSemantics);
};

}  // namespace Media
