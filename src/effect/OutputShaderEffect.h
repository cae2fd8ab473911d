#pragma once

// The drawing core of every effect that puts an object image into a frame:
// a non-virtual mix-in that an output effect derives from beside EffectBase.
// It turns an image and the placement of its object (an OutputView) into one
// draw into the scene's frame buffer with the shared object constant buffer
// ("Constant", 160 bytes), the built-in object shaders and the shared state
// objects, each bound only when it differs from the one bound last. It also
// holds the two full-screen passes that finish a camera scope: the lighting
// of the frame and its translucent layer, and the resolve of that layer.
//
// A flat object drawn with its own quad writes only inside the quad's
// projected bounds (a scissor rectangle); one whose placement moves its
// image by whole texels, without scale, turn or perspective, in blend mode 0,
// is drawn unfiltered by an offset pass inside its rectangle, which gives
// the same texels as the filtered draw without its cost. A finished image
// the GPU-memory cache keeps, drawn flat in blend mode 0 at a placement it
// had on an earlier frame, is laid over the frame from what that draw gave
// (kept in the cache under the image's text and the placement) by the same
// offset pass.
//
// Shader sets: 0 flat, 1 camera scope (depth buffer and translucent layer at
// u1-u3), 2 camera scope with lights (normals at u4, u5 as well). Blend mode
// 0 draws without reading the frame; any other mode reads a copy of the
// frame taken before the draw, bound at t1.
//
// Everything runs on the object-rendering thread, which alone draws while a
// frame renders; the shared constant buffers and the bound-state cache rely
// on that. Failures are the exceptions of the GPU layer, passed on.

#include "effect/OutputView.h"
#include "media/Direct3DInstance.h"
#include "resource/ShaderResource.h"
#include "resource/ShaderStateResource.h"

#include <array>
#include <memory>

namespace Media {
class RenderBuffer;
class ResourceBuffer;
class VertexList;
} // namespace Media

namespace Render {
class RenderObject;
}

namespace Effect {

class OutputShaderEffect : public Media::Direct3DInstance,
                           public Resource::ShaderStateResource,
                           public Resource::ShaderResource {
public:
    // A view ray of the camera, one per corner of the frame.
    using CornerVector = std::array<float, 3>;

    // Draws image as the render object's output into target: flat, in the
    // camera's scope, or in the scope with lights when the target has any.
    // Blend modes of 20 and above, and below 0, draw as mode 0 here.
    void drawObject(Render::RenderObject& object, Media::RenderBuffer& target, Media::ResourceBuffer* image);
    // Pixel-aligned draw without transform: the image's centre lands at the
    // frame's centre moved by (position − centre), with the object's alpha
    // and blend mode (passed unchanged, blend entry 0 for every mode).
    void drawAligned(Render::RenderObject& object, Media::RenderBuffer& target, Media::ResourceBuffer& image);
    // Draws into a work texture (script render targets) with the view's own
    // placement; the blend value passes unchanged, and from 20 up blending is
    // off so that the mode's result replaces the target pixel.
    void drawToRenderTarget(const OutputView& view, Media::ResourceBuffer& target, Media::ResourceBuffer* image,
                            const std::shared_ptr<Media::VertexList>& vertices);
    // Draws the object opaque-normal (alpha 1, blend 0) into the offscreen
    // buffer, placed as drawObject places it but without camera targets.
    void drawTempBuffer(Render::RenderObject& object, Media::ResourceBuffer& offscreen, Media::ResourceBuffer* image);
    // Draws an image placed by the view alone (transitions); without keep
    // the image overwrites the target (blending off).
    void drawWithView(const OutputView& view, Media::RenderBuffer& target, Media::ResourceBuffer& image, bool keep);

    // Sampler (the given one, else entry 1 for own vertex lists and entry 0
    // for the plain quad) at s0, blend entry 0, rasterizer entry 1 with
    // culling else 0; each only when changed.
    void bindStates(const Media::SamplerState* sampler, bool cull, bool ownVertices);
    // Uploads the shared object constant buffer from its CPU copy and binds it
    // at b0 of the vertex and the pixel stage.
    void updateConstant();
    // The target as render target with its depth buffer, work buffer and
    // second depth buffer (made on first use) at u1, u2, u3.
    // False (nothing bound) once the frame has been abandoned.
    bool bindDepthTargets(Media::RenderBuffer& target);
    // image (when given) at t0, the list drawn, then t0, t1 and the targets
    // unbound.
    void drawWithShaderResource(Media::ResourceBuffer* image, Media::VertexList& vertices);
    // Camera pass: the translucent layer laid over the frame where it lies in
    // front of the stored surface.
    void resolveTransparentLayer(Media::RenderBuffer& target);
    // Camera pass: the frame and then its translucent layer multiplied by the
    // lighting of the first eight lights of the target's list. corners are
    // the camera's view rays, top-left, top-right, bottom-right, bottom-left.
    void applyCameraLights(Media::RenderBuffer& target, const std::array<CornerVector, 4>& corners);

    // For tests: objects drawn while this is set take the filtered path over
    // the whole target, as if no placement were exact and no bounds known.
    static void forceFilteredDrawing(bool forced);

private:
    void unbindTargets();
    // image moved by whole texels to (left, top) of target and drawn over it
    // with the opacity, unfiltered, inside its own rectangle. With
    // mayTakeTexture, an opaque image that replaces every texel of an empty
    // target of its own size gives the target its texture instead of a copy,
    // and keeps its texels through GpuTexture::copyToWhenNeeded.
    void drawPlaced(Media::RenderBuffer& target, Media::ResourceBuffer& image, std::int32_t left, std::int32_t top,
                    float alpha, bool mayTakeTexture);
};

} // namespace Effect
