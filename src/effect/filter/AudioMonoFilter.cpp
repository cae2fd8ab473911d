#include "effect/filter/AudioMonoFilter.h"

#include "media/AudioBuffer.h"
#include "render/RenderObject.h"

#include <cmath>

namespace Effect {

AudioMonoFilter::AudioMonoFilter() : EffectBase(kName, EffectType::Filter, EffectMedia::Audio)
{
    category = L"音声効果";
}

std::shared_ptr<EffectBase> AudioMonoFilter::create()
{
    return std::make_shared<AudioMonoFilter>();
}

void AudioMonoFilter::weights(double ratio, float& a, float& b)
{
    const auto r = static_cast<float>(ratio * 0.01);
    a = 1.0f;
    b = 1.0f;
    if (r < 0.0f)
        b = 1.0f + r;
    else if (r > 0.0f)
        a = 1.0f - r;
}

void AudioMonoFilter::mix(float* left, float* right, std::uint32_t count, float a, float b)
{
    // Both reads come before either write, so one array for both sides
    // (a one-channel block) gives (a + b)·x, rounded once by the fused
    // multiply-add.
    for (std::uint32_t i = 0; i < count; ++i) {
        const float m = std::fma(a, left[i], b * right[i]);
        left[i] = m;
        right[i] = m;
    }
}

std::unique_ptr<Media::AudioBuffer> AudioMonoFilter::filterAudio(Render::RenderObject& object,
                                                                 std::unique_ptr<Media::AudioBuffer>&& block)
{
    // Owned from here: a throwing item read frees it.
    std::unique_ptr<Media::AudioBuffer> owned = std::move(block);
    if (!owned || owned->samples == 0)
        return owned;
    float a = 1.0f;
    float b = 1.0f;
    weights(ratio.getValue(object), a, b);
    mix(owned->getChannelData(0), owned->getChannelData(1), owned->samples, a, b);
    return owned;
}

} // namespace Effect
