/*
 * Feeds an object the image the video worker has kept, holding no state of its own between calls.
 */
#include "effect/object/BeforeObjectLoad.h"

#include "media/ResourceBuffer.h"
#include "render/RenderObject.h"
#include "render/RenderVideoWorker.h"

namespace Effect {

BeforeObjectLoad::BeforeObjectLoad() : EffectBase(kName, EffectType::Input, EffectMedia::Video) {}

BeforeObjectLoad::~BeforeObjectLoad() = default;

std::shared_ptr<EffectBase> BeforeObjectLoad::create()
{
    return std::make_shared<BeforeObjectLoad>();
}

std::unique_ptr<Media::ResourceBuffer> BeforeObjectLoad::inputVideo(Render::RenderObject& object)
{
    // The cache is only tested, not used; returning here leaves any kept image in the worker's
    // slot.
    if (!object.resourceCache || !object.videoWorker)
        return nullptr;
    return object.videoWorker->takeLastObjectImage();
}

} // namespace Effect
