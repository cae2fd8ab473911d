#pragma once

// How a number item's value changes between its stored values over the
// time of an object. One prototype exists per movement kind; every item
// points to the prototype it uses and movements are compared by pointer.
// A movement keeps no state that changes while rendering: the item's
// values, flags, settings and time curve come in with every call, so one
// prototype serves all items on all render workers at once.

#include <cstdint>
#include <string>
#include <vector>

namespace Edit {
class Object;
}
namespace Render {
class RenderObject;
}

namespace Effect {

class EffectItemNumber;
struct SectionPosition;

class MovementBase {
public:
    MovementBase(std::wstring name, std::int32_t valueCount, std::int32_t accelerateDefault,
                 std::int32_t decelerateDefault, std::int32_t twoPointDefault, std::uint8_t sectionSynced,
                 std::uint8_t showInMenu, std::uint8_t timeControl, std::vector<double> defaultParams = {});
    virtual ~MovementBase() = default;
    MovementBase(const MovementBase&) = delete;
    MovementBase& operator=(const MovementBase&) = delete;

    // The value in item units. Base: throws "not implement.".
    virtual double getValue(const EffectItemNumber& item, const SectionPosition& position,
                            const Render::RenderObject& object) const;
    // The path segment the position falls in; -1 for section-synced movements.
    virtual std::int32_t getSectionIndex(const EffectItemNumber& item, const SectionPosition& position) const;
    // Where the inner section points lie, as fractions of the object's
    // length. Base: each boundary / max(end - start, 1).
    virtual std::vector<double> getSectionRatios(const Edit::Object& object, const EffectItemNumber& item) const;
    // Whether the value at index may be changed directly (anchors, edits of
    // all points). Base: true.
    virtual bool canEditValue(const EffectItemNumber& item, std::int32_t index) const;
    // False when the anchor layer draws no movement path. Base: true.
    virtual bool isSmooth(const EffectItemNumber& item) const;

    // Display name and registry key; the item's text form stores it.
    std::wstring name;
    // Fixed value count, or -1 for one value per section point.
    std::int32_t valueCount;
    std::vector<double> defaultTimeCurve;
    // Copied into an item's settings; their count is enforced when read.
    std::vector<double> defaultParams;
    // -1: option not offered; 0 offered, off; 1 offered, on.
    std::int32_t accelerateDefault;
    std::int32_t decelerateDefault;
    // >= 1 turns two-point on by default; 2 means always on.
    std::int32_t twoPointDefault;
    // 1 when each stored value is reached at its section point's frame.
    std::uint8_t sectionSynced;
    std::uint8_t showInMenu;
    // 1 when time is mapped through the item's time curve.
    std::uint8_t timeControl;
};

// Bezier(p0, p1, p2, p3; t) of one coordinate.
inline double bezier(double p0, double p1, double p2, double p3, double t)
{
    const double u = 1.0 - t;
    return u * u * u * p0 + 3.0 * u * u * t * p1 + 3.0 * u * t * t * p2 + t * t * t * p3;
}

} // namespace Effect
