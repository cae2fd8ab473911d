#include "effect/object/MovieOutput.h"

#include "render/RenderObject.h"

namespace Effect {

MovieOutput::MovieOutput() : BasicOutput(kName, EffectMedia::VideoAudio) {}

MovieOutput::~MovieOutput() = default;

std::shared_ptr<EffectBase> MovieOutput::create()
{
    return std::make_shared<MovieOutput>();
}

void MovieOutput::outputAudio(Render::RenderObject& object, Media::AudioBuffer& target, Media::AudioBuffer* audio)
{
    // Full level on both sides until the audio context carries gains.
    const auto level = static_cast<float>(volume.getValue(object) * 0.01);
    if (audio)
        mixAudio(level, level, target, *audio);
}

} // namespace Effect
