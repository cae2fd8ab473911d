#pragma once

// The per-object render context that effects, items, movements and anchors
// receive: the scene and object being rendered, the frame and time with the
// object's section position, the individual-object index, the base view of
// the object's scope, the frame's anchor list, the focus and clipping-button
// flags, the figure device, the named image buffers and the colour
// conversion; and what drawing a model needs: the vertex list and sampler
// the output effect draws with, the zoom and opacity that the filters
// multiply, the target frame and the output effect's video output
// operation. The object chain walk and the matrices follow with the
// renderer. A copy copies every field and shares the shared members.

#include "effect/OutputView.h"
#include "effect/SectionPosition.h"
#include "media/Direct3DService.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace Anchor {
class AnchorList;
}
namespace Edit {
class Object;
class Scene;
} // namespace Edit
namespace Effect {
class ImageBufferCache;
}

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

    // Converts an item colour's three bytes (red, green, blue) in place the
    // way a later extended-colour effect of the object would.
    using ColorConversion = std::function<void(const RenderObject& object, std::uint8_t* rgb)>;

    // Sets the time and clears timeState.
    void setTime(double value)
    {
        time = value;
        timeState = 0;
    }

    // The scene being rendered (rate, scale, layer slots, focus object) and
    // the object's layer, counted from 0.
    Edit::Scene* scene = nullptr;
    std::int32_t layerIndex = 0;
    // The object being rendered.
    Edit::Object* object = nullptr;
    // The frame, and the time: the frame or a fractional frame.
    std::int32_t frame = 0;
    double time = 0.0;
    // Free for the effect that changes the time; cleared by setTime.
    std::int32_t timeState = 0;
    // The object's section position at frame and time.
    Effect::SectionPosition sectionPosition;
    // 0 for an ordinary object; the index of an individual object.
    std::int32_t individualIndex = 0;
    // The view of the scope the object is in.
    Effect::OutputView baseView;
    // The frame's anchor list on edit-preview requests, else null.
    Anchor::AnchorList* anchorList = nullptr;
    std::uint8_t fixedSizeFocus = 0;
    std::uint8_t clippingButton = 0;
    // The device figures are drawn with; null outside a render.
    Media::Direct3DService* device = nullptr;
    // The image buffers scripts store by name; null outside a render.
    Effect::ImageBufferCache* imageBufferCache = nullptr;
    // When set, colour items pass their bytes through convertColor.
    bool colorConversion = false;
    ColorConversion convertColor;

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
