/*
 * Copies two items into fields of the render context and moves the image through unchanged, so its
 * effect shows only in code that reads the context afterwards.
 */
#include "effect/object/CameraOption.h"

#include "effect/EffectSourceTables.h"
#include "effect/object/CameraLight.h"
#include "media/ResourceBuffer.h"
#include "render/RenderObject.h"

namespace Effect {

EffectItemSelect::SharedList& CameraOption::orientationList()
{
    // Built on the first call, so the list is ready whenever a member initializer asks for it, and
    // the selects refer to one list.
    static EffectItemSelect::SharedList list = [] {
        EffectItemSelect::SharedList made;
        for (const auto& [value, name] : SourceTables::objectOrientation())
            made.insert(value, name);
        return made;
    }();
    return list;
}

CameraOption::CameraOption() : EffectBase(kName, EffectType::Filter, EffectMedia::Video)
{
    objectClass = EffectMedia::Video;
    category = CameraLight::kCategory;
}

CameraOption::~CameraOption() = default;

std::shared_ptr<EffectBase> CameraOption::create()
{
    return std::make_shared<CameraOption>();
}

std::unique_ptr<Media::ResourceBuffer> CameraOption::filterVideo(Render::RenderObject& object,
                                                                 std::unique_ptr<Media::ResourceBuffer> image)
{
    // Written on every run, so an unticked box sets culling back to 0.
    object.cullBackFaces = hideBackFaces.value ? 1 : 0;
    object.orientation = orientation.value;
    return image;
}

} // namespace Effect
