#pragma once

// The linear and the interpolated movement with time control: over the
// whole object they travel the path through the stored values with
// progress proportional to path length (over the item and its grouped
// siblings), reshaped by the item's time curve. The section points fall
// where the path length puts them, so both report their own section index
// and section ratios. Lengths are rebuilt in every call; nothing is kept.

#include "effect/MovementBase.h"

namespace Effect {

// "直線移動(時間制御)".
class LinearSpeed : public MovementBase {
public:
    LinearSpeed();
    double getValue(const EffectItemNumber& item, const SectionPosition& position,
                    const Render::RenderObject& object) const override;
    std::int32_t getSectionIndex(const EffectItemNumber& item, const SectionPosition& position) const override;
    std::vector<double> getSectionRatios(const Edit::Object& object, const EffectItemNumber& item) const override;
};

// "補間移動(時間制御)".
class InterpolationSpeed : public MovementBase {
public:
    InterpolationSpeed();
    double getValue(const EffectItemNumber& item, const SectionPosition& position,
                    const Render::RenderObject& object) const override;
    std::int32_t getSectionIndex(const EffectItemNumber& item, const SectionPosition& position) const override;
    std::vector<double> getSectionRatios(const Edit::Object& object, const EffectItemNumber& item) const override;
};

} // namespace Effect
