/*
 * Hands the scene's mix block to the object as its input by cloning it, then clears the original
 * if the check item is on.
 */
#include "effect/object/AudioBufferLoad.h"

#include "media/AudioBuffer.h"
#include "render/AudioRenderObject.h"
#include "render/RenderObject.h"

namespace Effect {

AudioBufferLoad::AudioBufferLoad()
    : EffectBase(kName, EffectType::Input, EffectMedia::Audio), clearBuffer(items, L"オーディオバッファをクリア", true)
{
}

std::shared_ptr<EffectBase> AudioBufferLoad::create()
{
    return std::make_shared<AudioBufferLoad>();
}

std::unique_ptr<Media::AudioBuffer> AudioBufferLoad::inputAudio(Render::RenderObject& object)
{
    if (!object.audioObject || !object.audioObject->target)
        return nullptr;
    Media::AudioBuffer& mix = *object.audioObject->target;
    // The clone must precede the clear, or the object would receive the silenced block.
    std::unique_ptr<Media::AudioBuffer> copy = mix.clone();
    if (clearBuffer.value)
        mix.clear();
    return copy;
}

} // namespace Effect
