#include "effect/object/MovieOutput.h"

#include "render/AudioRenderObject.h"

namespace Effect {

MovieOutput::MovieOutput() : BasicOutput(kName, EffectMedia::VideoAudio) {}

MovieOutput::~MovieOutput() = default;

std::shared_ptr<EffectBase> MovieOutput::create()
{
    return std::make_shared<MovieOutput>();
}

void MovieOutput::outputAudio(Render::AudioRenderObject& object, Media::AudioBuffer& target,
                              const Media::AudioBuffer& source)
{
    const auto level = static_cast<float>(volume.getValue(itemContext(object)) * 0.01);
    object.leftGain *= level;
    object.rightGain *= level;
    mixAudio(object, target, source);
}

void MovieOutput::outputAudio(Render::RenderObject& object, Media::AudioBuffer& target, Media::AudioBuffer* audio)
{
    // Called by the audio walk: its context carries the gains.
    if (object.audioObject) {
        if (audio)
            outputAudio(*object.audioObject, target, *audio);
        return;
    }
    // A video-side context carries no gains: full level on both sides.
    const auto level = static_cast<float>(volume.getValue(object) * 0.01);
    if (audio)
        mixAudio(level, level, target, *audio);
}

} // namespace Effect
