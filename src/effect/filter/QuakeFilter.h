#pragma once

// The filter "振動" (menu category "アニメーション効果"): shakes the object by
// adding a pseudo-random, periodic offset to its position and hands the
// picture on unchanged. The shake is a pure function of the frame position,
// the object's start and end frames, the instance index and the layer, so a
// frame shakes the same way on every render, while objects differing in any
// of those shake differently.
//
// Each period of 周期 frames swings one way and the next the other way (a
// half sine per period); with "ランダムに強さを変える" the strength of each
// period is drawn from the seeded hash generator (System::SeededHash), one draw per
// axis. "複雑に振動" adds octaves of halved period and halved weight, each
// with its own seed offset.

#include "effect/EffectBase.h"
#include "effect/EffectItemCheck.h"
#include "effect/EffectItemNumber.h"

#include <array>
#include <cstdint>
#include <memory>

namespace Effect {

class QuakeFilter : public EffectBase {
public:
    static constexpr const wchar_t* kName = L"振動";
    // The seed offset between one octave and the next.
    static constexpr std::int32_t kOctaveSeedStep = 3571;

    QuakeFilter();
    std::shared_ptr<EffectBase> create() override;
    std::unique_ptr<Media::ResourceBuffer> filterVideo(Render::RenderObject& object,
                                                       std::unique_ptr<Media::ResourceBuffer> image) override;

    // The offset (x, y, z) the filter adds for the context as it stands.
    std::array<double, 3> getOffset(const Render::RenderObject& object) const;

    // The seed of one octave: the end frame, instance index, start frame,
    // seed offset and layer folded together in 32 bits (shifts wrap).
    static std::int32_t octaveSeed(std::int32_t endFrame, std::int32_t instanceIndex, std::int32_t startFrame,
                                   std::int32_t seedOffset, std::int32_t layer);

    EffectItemNumber x{items, L"X", 10, -500, 500, 1};
    EffectItemNumber y{items, L"Y", 10, -500, 500, 1};
    EffectItemNumber z{items, L"Z", 0, -500, 500, 1};
    EffectItemNumber period{items, L"周期", 1, 1, 100, 1};
    EffectItemCheck randomStrength{items, L"ランダムに強さを変える", true};
    EffectItemCheck complex{items, L"複雑に振動", false};
};

} // namespace Effect
