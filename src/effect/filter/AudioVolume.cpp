/*
 * Applies volume and balance by changing the left and right gains of the object's audio object;
 * the samples in the block stay untouched and the block is handed back as it came. Without an
 * audio object nothing changes.
 */
#include "effect/filter/AudioVolume.h"

#include "media/AudioBuffer.h"
#include "render/AudioRenderObject.h"
#include "render/RenderObject.h"

namespace Effect {

AudioVolume::AudioVolume() : EffectBase(kName, EffectType::Filter, EffectMedia::Audio)
{
    category = L"音声効果";
}

std::shared_ptr<EffectBase> AudioVolume::create()
{
    return std::make_shared<AudioVolume>();
}

std::unique_ptr<Media::AudioBuffer> AudioVolume::filterAudio(Render::RenderObject& object,
                                                             std::unique_ptr<Media::AudioBuffer>&& block)
{
    // Owned from here: a throwing item read frees it.
    std::unique_ptr<Media::AudioBuffer> owned = std::move(block);
    Render::AudioRenderObject* audio = object.audioObject;
    if (audio == nullptr)
        return owned;
    const auto v = static_cast<float>(volume.getValue(object) * 0.01);
    // Multiplying keeps whatever gains were set before.
    audio->leftGain *= v;
    audio->rightGain *= v;
    const auto p = static_cast<float>(balance.getValue(object) * 0.01);
    // Balance only lowers the opposite side: volume 50 with balance 25 scales left by 0.375 and
    // right by 0.5.
    if (p > 0.0f)
        audio->leftGain *= 1.0f - p;
    else if (p < 0.0f)
        audio->rightGain *= 1.0f + p;
    return owned;
}

} // namespace Effect
