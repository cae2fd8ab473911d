#pragma once

// The filter "モノラル化" (menu category "音声効果"): mixes left and right
// into one signal written to both channels, m = a·L + b·R, where 比率
// (percent) weights the sides: 0 gives L + R, 100 only R (a = 0), −100 only
// L (b = 0). On a one-channel block both sides are the one array, so each
// sample becomes (a + b)·x.

#include "effect/EffectBase.h"
#include "effect/EffectItemNumber.h"

#include <cstdint>
#include <memory>

namespace Effect {

class AudioMonoFilter : public EffectBase {
public:
    static constexpr const wchar_t* kName = L"モノラル化";

    AudioMonoFilter();
    std::shared_ptr<EffectBase> create() override;
    std::unique_ptr<Media::AudioBuffer> filterAudio(Render::RenderObject& object,
                                                    std::unique_ptr<Media::AudioBuffer>&& block) override;

    // The weights of a ratio in percent: {a, b}.
    static void weights(double ratio, float& a, float& b);
    // The mix over count samples of left and right (the same array for one
    // channel): each m = fma(a, L, b·R), stored into both.
    static void mix(float* left, float* right, std::uint32_t count, float a, float b);

    EffectItemNumber ratio{items, L"比率", 0, -100, 100, 0.01};
};

} // namespace Effect
