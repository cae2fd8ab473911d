/*
 * Turns a frame's place within its object into a factor from 0 to 1 and scales the context's alpha
 * by it. The time arithmetic sits in the static progress, which reads no item of the filter, so a
 * caller can pass durations of its own.
 */
#include "effect/filter/FadeFilter.h"

#include "edit/Object.h"
#include "edit/Scene.h"
#include "media/ResourceBuffer.h"
#include "render/RenderObject.h"

#include <algorithm>

namespace Effect {

FadeFilter::Progress FadeFilter::progress(const Render::RenderObject& object, double fadeIn, double fadeOut)
{
    Progress result;
    const Edit::Scene* scene = object.scene;
    const Edit::Object* owner = object.object;
    // The rate is a divisor below; without a usable one the default progress of 1 means no fade.
    if (scene == nullptr || owner == nullptr || scene->getVideoRate() == 0)
        return result;
    const double secondsPerFrame = static_cast<double>(scene->getVideoScale()) / scene->getVideoRate();
    const double in = static_cast<float>(fadeIn);
    const double out = static_cast<float>(fadeOut);
    const double ownTime = (object.time - owner->start - object.frameOffset) * secondsPerFrame;
    const double total = static_cast<double>(owner->end - owner->start) * secondsPerFrame;
    // frameOffset shifts only the fade-in clock, not the time left.
    const double rest = total - (object.time - owner->start) * secondsPerFrame;
    if (in > 0.0 && in > ownTime) {
        // At 0.2 seconds into a 0.5 second fade-in the value is 0.4.
        result.value = std::clamp(ownTime / in, 0.0, 1.0);
        result.fadingIn = true;
    }
    if (out > 0.0 && out > rest) {
        // Where both ramps overlap the smaller wins: 0.4 and 0.3 give 0.3.
        result.value = std::min(result.value, std::clamp(rest / out, 0.0, 1.0));
        result.fadingOut = true;
    }
    return result;
}

FadeFilter::FadeFilter() : EffectBase(kName, EffectType::Filter, EffectMedia::Video)
{
    category = L"切り替え効果";
}

std::shared_ptr<EffectBase> FadeFilter::create()
{
    return std::make_shared<FadeFilter>();
}

std::unique_ptr<Media::ResourceBuffer> FadeFilter::filterVideo(Render::RenderObject& object,
                                                               std::unique_ptr<Media::ResourceBuffer> image)
{
    const Progress g = progress(object, fadeIn.getLimitedValue(object), fadeOut.getLimitedValue(object));
    // Multiplying keeps the alpha that was already set in the context.
    object.alpha *= static_cast<float>(g.value);
    return image;
}

} // namespace Effect
