#pragma once

// The filter "音量フェード" (menu category "音声効果"): fades the object's
// sound in over イン seconds from its start and out over アウト seconds to
// its end. Each block is one video frame of sound at the context's frame
// position; its gain ramps linearly from the fade's value at the block's
// start to its value one frame later, so blocks can be rendered in any
// order. The fade-out reaches 0 at the start of the end frame's block.

#include "effect/EffectBase.h"
#include "effect/EffectItemNumber.h"

#include <cstdint>
#include <memory>

namespace Effect {

class AudioFadeFilter : public EffectBase {
public:
    static constexpr const wchar_t* kName = L"音量フェード";

    // The gains at the block's start and one frame later.
    struct Ramp {
        double start = 1.0;
        double end = 1.0;
    };
    // In double precision, fadeIn and fadeOut first rounded to 32-bit
    // floats: t0 = (time − start) × scale ÷ rate, rem = (end − start) × scale
    // ÷ rate − t0, d = scale ÷ rate; the fade-in gives t0 ÷ イン and (t0 + d)
    // ÷ イン while イン > t0, the fade-out the smaller of those and rem ÷
    // アウト, (rem − d) ÷ アウト while アウト > rem, each clamped to [0, 1].
    // {1, 1} without a scene or an object.
    static Ramp ramp(const Render::RenderObject& object, double fadeIn, double fadeOut);
    // Multiplies sample i of each channel array (one array for a one-channel
    // block) by start + i × step in 32-bit floats: the eight factors of a
    // group are start + k × step, and each group adds 8 × step to them.
    static void apply(float* left, float* right, std::uint32_t count, const Ramp& ramp);

    AudioFadeFilter();
    std::shared_ptr<EffectBase> create() override;
    std::unique_ptr<Media::AudioBuffer> filterAudio(Render::RenderObject& object,
                                                    std::unique_ptr<Media::AudioBuffer>&& block) override;

    EffectItemNumber fadeIn{items, L"イン", 0.5, 0, 10, 0.01};
    EffectItemNumber fadeOut{items, L"アウト", 0.5, 0, 10, 0.01};
};

} // namespace Effect
