#include "effect/object/OutputAudioEffect.h"

#include "edit/Object.h"
#include "effect/object/GroupAudioControl.h"
#include "media/AudioBuffer.h"
#include "render/AudioRenderObject.h"

#include <algorithm>
#include <cstdint>

namespace Effect {

namespace {

// A plain loop the compiler vectorises; no reads past count.
void addScaled(float* __restrict target, const float* __restrict source, std::uint32_t count, float gain)
{
    for (std::uint32_t i = 0; i < count; ++i)
        target[i] += source[i] * gain;
}

} // namespace

void OutputAudioEffect::mixAudio(float gainLeft, float gainRight, Media::AudioBuffer& target,
                                 const Media::AudioBuffer& source)
{
    const std::uint32_t count = std::min(source.samples, target.samples);
    if (count == 0 || source.channels == 0 || target.channels == 0)
        return;
    addScaled(target.getChannelData(0), source.getChannelData(0), count, gainLeft);
    // Channel 1 of a mono buffer is its channel 0: a mono source feeds the
    // right side too, a mono destination takes the right contribution too.
    addScaled(target.getChannelData(1), source.getChannelData(1), count, gainRight);
}

void OutputAudioEffect::mixAudio(const Render::AudioRenderObject& object, Media::AudioBuffer& target,
                                 const Media::AudioBuffer& source)
{
    float gainLeft = object.leftGain;
    float gainRight = object.rightGain;
    if (const Edit::Object* group = object.audioGroupObject.get(); group && !group->effects.empty()) {
        if (const auto* control = dynamic_cast<const GroupAudioControl*>(group->effects.front().get())) {
            gainLeft *= control->leftGain;
            gainRight *= control->rightGain;
        }
    }
    mixAudio(gainLeft, gainRight, target, source);
}

Render::RenderObject OutputAudioEffect::itemContext(const Render::AudioRenderObject& object)
{
    Render::RenderObject context;
    static_cast<Render::RenderObjectBase&>(context) = object;
    return context;
}

} // namespace Effect
