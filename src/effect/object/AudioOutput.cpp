#include "effect/object/AudioOutput.h"

#include "render/AudioRenderObject.h"

namespace Effect {

AudioOutput::AudioOutput() : EffectBase(kName, EffectType::Output, EffectMedia::Audio)
{
    objectClass = EffectMedia::Audio;
}

AudioOutput::~AudioOutput() = default;

std::shared_ptr<EffectBase> AudioOutput::create()
{
    return std::make_shared<AudioOutput>();
}

void AudioOutput::applyGains(const Render::RenderObject& object, float& gainLeft, float& gainRight) const
{
    const auto level = static_cast<float>(volume.getValue(object) * 0.01);
    gainLeft *= level;
    gainRight *= level;
    const double pan = balance.getValue(object) * 0.01;
    if (pan > 0)
        gainLeft = static_cast<float>(gainLeft * (1.0 - pan));
    else if (pan < 0)
        gainRight = static_cast<float>(gainRight * (1.0 + pan));
}

void AudioOutput::outputAudio(Render::AudioRenderObject& object, Media::AudioBuffer& target,
                              const Media::AudioBuffer& source)
{
    applyGains(itemContext(object), object.leftGain, object.rightGain);
    mixAudio(object, target, source);
}

void AudioOutput::outputAudio(Render::RenderObject& object, Media::AudioBuffer& target, Media::AudioBuffer* audio)
{
    // Called by the audio walk: its context carries the gains.
    if (object.audioObject) {
        if (audio)
            outputAudio(*object.audioObject, target, *audio);
        return;
    }
    // Called with a video-side context, which carries no gains: the object
    // starts at full level on both sides, outside any audio group.
    float gainLeft = 1.0f;
    float gainRight = 1.0f;
    applyGains(object, gainLeft, gainRight);
    if (audio)
        mixAudio(gainLeft, gainRight, target, *audio);
}

} // namespace Effect
