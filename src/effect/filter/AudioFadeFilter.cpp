/*
 * Fades a block of sound by a gain that changes linearly across its samples. filterAudio passes
 * the evaluated fade times to ramp, which derives the gains at both ends of the block from the
 * object's time alone, and apply spreads them over the samples in place. No state is carried from
 * one block to the next.
 */
#include "effect/filter/AudioFadeFilter.h"

#include "edit/Object.h"
#include "edit/Scene.h"
#include "media/AudioBuffer.h"
#include "render/RenderObject.h"

#include <algorithm>

namespace Effect {

AudioFadeFilter::Ramp AudioFadeFilter::ramp(const Render::RenderObject& object, double fadeIn, double fadeOut)
{
    Ramp result;
    const Edit::Scene* scene = object.scene;
    const Edit::Object* owner = object.object;
    // A zero rate is caught here because the frame duration divides by it.
    if (scene == nullptr || owner == nullptr || scene->getVideoRate() == 0)
        return result;
    const double in = static_cast<float>(fadeIn);
    const double out = static_cast<float>(fadeOut);
    const double d = static_cast<double>(scene->getVideoScale()) / scene->getVideoRate();
    const double t0 = (object.time - owner->start) * d;
    const double rem = static_cast<double>(owner->end - owner->start) * d - t0;
    // At 30 frames per second, frame 3 of a 0.5 second fade-in has t0 = 0.1, giving gains 0.2 and
    // about 0.267. Testing in > 0 keeps a fade time of zero from being a divisor.
    if (in > 0.0 && in > t0) {
        result.start = std::clamp(t0 / in, 0.0, 1.0);
        result.end = std::clamp((t0 + d) / in, 0.0, 1.0);
    }
    // Taking the minimum lets overlapping fades in a short object follow the lower gain instead of
    // multiplying both.
    if (out > 0.0 && out > rem) {
        result.start = std::min(result.start, std::clamp(rem / out, 0.0, 1.0));
        result.end = std::min(result.end, std::clamp((rem - d) / out, 0.0, 1.0));
    }
    return result;
}

void AudioFadeFilter::apply(float* left, float* right, std::uint32_t count, const Ramp& ramp)
{
    if (count == 0)
        return;
    // Dividing by count, not count - 1, places the end gain on the sample after the last one,
    // where the next block starts, so the gain does not repeat at the seam.
    const auto step = static_cast<float>((ramp.end - ramp.start) / count);
    const auto start = static_cast<float>(ramp.start);
    const float groupStep = 8.0f * step;
    float factor[8];
    for (int k = 0; k < 8; ++k)
        factor[k] = start + static_cast<float>(k) * step;
    for (std::uint32_t base = 0; base < count; base += 8) {
        // The last group may be partial: 20 samples run as 8, 8 and 4.
        const std::uint32_t lanes = std::min<std::uint32_t>(8, count - base);
        for (std::uint32_t k = 0; k < lanes; ++k) {
            left[base + k] *= factor[k];
            // With one shared array a second multiplication would square the gain.
            if (right != left)
                right[base + k] *= factor[k];
        }
        for (float& f : factor)
            f += groupStep;
    }
}

AudioFadeFilter::AudioFadeFilter() : EffectBase(kName, EffectType::Filter, EffectMedia::Audio)
{
    category = L"音声効果";
}

std::shared_ptr<EffectBase> AudioFadeFilter::create()
{
    return std::make_shared<AudioFadeFilter>();
}

std::unique_ptr<Media::AudioBuffer> AudioFadeFilter::filterAudio(Render::RenderObject& object,
                                                                 std::unique_ptr<Media::AudioBuffer>&& block)
{
    // Owned from here: a throwing item read frees it.
    std::unique_ptr<Media::AudioBuffer> owned = std::move(block);
    // Null and empty blocks return before any item is read.
    if (!owned || owned->samples == 0)
        return owned;
    apply(owned->getChannelData(0), owned->getChannelData(1), owned->samples,
          ramp(object, fadeIn.getValue(object), fadeOut.getValue(object)));
    return owned;
}

} // namespace Effect
