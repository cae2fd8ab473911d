#pragma once

// The section-synced built-in movements: no movement, play range, jump,
// amount per frame, linear, interpolated and random; and the table of all
// built-in movement prototypes. v(k) below is the item's stored value at
// the clamped index k in item units, i the position's section index.

#include "effect/MovementBase.h"

namespace Effect {

// "移動無し": v(0), one value.
class NoMove : public MovementBase {
public:
    NoMove();
    double getValue(const EffectItemNumber& item, const SectionPosition& position,
                    const Render::RenderObject& object) const override;
};

// "再生範囲": v(0); two values, the inputs read the second themselves.
class MovieRange : public MovementBase {
public:
    MovieRange();
    double getValue(const EffectItemNumber& item, const SectionPosition& position,
                    const Render::RenderObject& object) const override;
};

// "瞬間移動": v(i), held until the next section point; the last point is
// never shown, so it cannot be edited.
class TeleportationMove : public MovementBase {
public:
    TeleportationMove();
    double getValue(const EffectItemNumber& item, const SectionPosition& position,
                    const Render::RenderObject& object) const override;
    bool canEditValue(const EffectItemNumber& item, std::int32_t index) const override;
};

// "移動量指定": v(0) + v(1) per frame from the object's start; only the
// start value is editable.
class SpeedMove : public MovementBase {
public:
    SpeedMove();
    double getValue(const EffectItemNumber& item, const SectionPosition& position,
                    const Render::RenderObject& object) const override;
    bool canEditValue(const EffectItemNumber& item, std::int32_t index) const override;
};

// "直線移動": straight from v(i) to v(i+1); accelerate eases the first
// section, decelerate the last.
class LinearMove : public MovementBase {
public:
    LinearMove();
    double getValue(const EffectItemNumber& item, const SectionPosition& position,
                    const Render::RenderObject& object) const override;
};

// "補間移動": a curve through the stored values with tangents weighted by
// the distances to the neighbours over up to three grouped coordinates.
class InterpolationMove : public MovementBase {
public:
    InterpolationMove();
    double getValue(const EffectItemNumber& item, const SectionPosition& position,
                    const Render::RenderObject& object) const override;
};

// "ランダム移動": a smooth curve through pseudo-random values between the
// first two stored values, new every period frames, the same on every run.
class RandomMove : public MovementBase {
public:
    RandomMove();
    double getValue(const EffectItemNumber& item, const SectionPosition& position,
                    const Render::RenderObject& object) const override;
    bool isSmooth(const EffectItemNumber& item) const override;

    // The noise N(k) in [0, 1] for a seed.
    static double noise(std::uint32_t seed, std::int32_t k);
};

// The nine built-in prototypes, NoMove first; created once, never changed.
const std::vector<const MovementBase*>& builtInMovements();

} // namespace Effect
