#pragma once

// The per-object render context that effects receive. So far it holds what
// drawing a model needs: the vertex list and sampler the output effect draws
// with, the zoom and opacity that the filters multiply, the target frame
// and the output effect's video output operation. The scene, object chain,
// matrices and the rest follow with the renderer. A copy copies every field
// and shares the shared members.

#include "media/Direct3DService.h"

#include <functional>
#include <memory>

namespace Media {
class RenderBuffer;
class ResourceBuffer;
class VertexList;
} // namespace Media

namespace Render {

class RenderObject {
public:
    // The object's output effect drawing an image (or, when the context has a
    // vertex list, that list textured with the image) onto the target.
    using OutputVideo =
        std::function<void(RenderObject& object, Media::RenderBuffer& target, Media::ResourceBuffer* image)>;

    // Calls the output effect with the context's target and the image.
    // Returns at once when there is neither an image nor a vertex list, when
    // the context has no target or no output effect. unused is not read.
    static void drawOutput(RenderObject& object, int unused, Media::ResourceBuffer* image);

    // Empty by default; when set, the output effect draws this list instead
    // of the object's image rectangle.
    std::shared_ptr<Media::VertexList> vertexList;
    // Bound by the output effect for its drawing; none by default.
    const Media::SamplerState* samplerState = nullptr;
    // 1.0 = 100 %, multiplied by the basic scale filter.
    float zoomX = 1.0f;
    float zoomY = 1.0f;
    float zoomZ = 1.0f;
    // 1.0 = opaque, multiplied by the basic transparency filter.
    float opacity = 1.0f;
    // The frame the object is drawn onto; none outside a render.
    Media::RenderBuffer* target = nullptr;
    OutputVideo outputVideo;
};

} // namespace Render
