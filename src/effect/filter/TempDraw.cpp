#include "effect/filter/TempDraw.h"

#include "media/RenderBuffer.h"
#include "media/ResourceBuffer.h"
#include "render/RenderObject.h"

namespace Effect {

TempDraw::TempDraw() : EffectBase(kName, EffectType::Filter, EffectMedia::Video) {}

std::shared_ptr<EffectBase> TempDraw::create()
{
    return std::make_shared<TempDraw>();
}

std::unique_ptr<Media::ResourceBuffer> TempDraw::filterVideo(Render::RenderObject& object,
                                                             std::unique_ptr<Media::ResourceBuffer> image)
{
    // The offscreen flag is the pixel-aligned one: set, an earlier offscreen
    // drawing of the chain has placed the object already.
    if (object.pixelAligned || !object.frameBuffer)
        return image;
    // A new buffer is cleared to transparent black.
    auto frame =
        std::make_unique<Media::ResourceBuffer>(object.frameBuffer->getWidth(), object.frameBuffer->getHeight());
    drawTempBuffer(object, *frame, image.get());
    object.pixelAligned = 1;
    object.cameraSpace = 1;
    object.positionX = object.positionY = object.positionZ = 0.0f;
    object.rotationX = object.rotationY = object.rotationZ = 0.0f;
    object.scaleX = object.scaleY = object.scaleZ = 1.0f;
    object.centerX = object.centerY = object.centerZ = 0.0f;
    return frame;
}

} // namespace Effect
