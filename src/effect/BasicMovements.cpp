/*
 * Computes the value of a number item at a moment of an object, one class per movement rule, and
 * lists one shared instance of each rule. A caller passes the item and a section position;
 * getValue picks stored values by section index and either holds, extrapolates or blends them, the
 * curved rules through bezier. The instances are const and shared by all items, so whatever
 * differs between items, such as flags or the random period, is read from the item at each call.
 * canEditValue and isSmooth tell the anchor code which points may be dragged and whether a path
 * can be drawn.
 */
#include "effect/BasicMovements.h"

#include "edit/Object.h"
#include "effect/EffectItemNumber.h"
#include "effect/SectionPosition.h"
#include "effect/TimeControlMovements.h"
#include "render/RenderObject.h"
#include "system/CurveHelper.h"
#include "system/SeededHash.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace Effect {

namespace {

// The length of section k by the rule of the section position, not raised
// to 1.
std::int32_t sectionLengthOf(const Edit::Object& object, std::int32_t k)
{
    // Start 0, end 100 and offsets 30 and 70 give the lengths 30, 40 and 30. An index outside the
    // sections yields the first or last one, and the early return for no offsets keeps front() and
    // back() off an empty list.
    const auto& bounds = object.sectionOffsets;
    const auto count = static_cast<std::int32_t>(bounds.size());
    if (count == 0)
        return object.end - object.start;
    if (k <= 0)
        return bounds.front();
    if (k >= count)
        return object.end - object.start - bounds.back();
    return bounds[static_cast<std::size_t>(k)] - bounds[static_cast<std::size_t>(k) - 1];
}

} // namespace

NoMove::NoMove() : MovementBase(L"移動無し", 1, -1, -1, 0, 1, 1, 0) {}

double NoMove::getValue(const EffectItemNumber& item, const SectionPosition&, const Render::RenderObject&) const
{
    return item.getValueOf(0);
}

MovieRange::MovieRange() : MovementBase(L"再生範囲", 2, -1, -1, 0, 1, 0, 0) {}

double MovieRange::getValue(const EffectItemNumber& item, const SectionPosition&, const Render::RenderObject&) const
{
    return item.getValueOf(0);
}

TeleportationMove::TeleportationMove() : MovementBase(L"瞬間移動", -1, -1, -1, -1, 1, 1, 0) {}

double TeleportationMove::getValue(const EffectItemNumber& item, const SectionPosition& position,
                                   const Render::RenderObject&) const
{
    // Holds the value at the section's start and jumps at the next boundary, without looking at
    // the offset.
    return item.getValueOf(position.sectionIndex);
}

bool TeleportationMove::canEditValue(const EffectItemNumber& item, std::int32_t index) const
{
    // The last value belongs to the object's end, where no section starts, so it is never shown
    // and may not be edited. Of four values, indices 0 to 2 are editable.
    return index < static_cast<std::int32_t>(item.values.size()) - 1;
}

SpeedMove::SpeedMove() : MovementBase(L"移動量指定", -1, -1, -1, 2, 1, 1, 0) {}

double SpeedMove::getValue(const EffectItemNumber& item, const SectionPosition& position,
                           const Render::RenderObject&) const
{
    const auto second = std::min<std::int32_t>(1, static_cast<std::int32_t>(item.values.size()) - 1);
    // The second value is an amount per unit of offset, not a target: values 100 and 2 give 130 at
    // offset 15.
    return item.getValueOf(0) + item.getValueOf(second) * position.offset;
}

bool SpeedMove::canEditValue(const EffectItemNumber&, std::int32_t index) const
{
    // Dragging a handle sets a position, and only the first value is one; the second is a rate.
    return index == 0;
}

LinearMove::LinearMove() : MovementBase(L"直線移動", -1, 0, 0, 0, 1, 1, 0) {}

double LinearMove::getValue(const EffectItemNumber& item, const SectionPosition& position,
                            const Render::RenderObject&) const
{
    const std::int32_t i = position.sectionIndex;
    const double a = item.getValueOf(i);
    const double b = item.getValueOf(i + 1);
    // Easing applies at the outer ends of the whole movement: acceleration in the first section,
    // deceleration in the last. An object with one section can have both, and inner sections stay
    // straight.
    const bool acc = item.hasFlag(EffectItemNumber::accelerate) && i == 0;
    const bool dec = item.hasFlag(EffectItemNumber::decelerate) && i == position.sectionCount - 1;
    const double t = position.offset / position.sectionLength;
    if (!acc && !dec)
        return a + (b - a) * t;
    const double middle = (a + b) / 2;
    // A control point equal to its end point makes the speed there zero. From 0 to 100 with
    // acceleration only, the points are 0, 0, 50, 100 and halfway gives 31.25 instead of 50.
    return bezier(a, acc ? a : middle, dec ? b : middle, b, t);
}

InterpolationMove::InterpolationMove() : MovementBase(L"補間移動", -1, 1, 1, -1, 1, 1, 0) {}

double InterpolationMove::getValue(const EffectItemNumber& item, const SectionPosition& position,
                                   const Render::RenderObject& object) const
{
    const std::int32_t i = position.sectionIndex;
    // Only axis 0 yields the result. The other two enter through the distances, so the curve is
    // shaped by the spacing of the points in space.
    const EffectItemNumber* axes[3] = {&item, &item.getGroupItem(1), &item.getGroupItem(2)};
    // p[k][axis] holds P(i - 1 + k).
    std::array<std::array<double, 3>, 4> p{};
    // The first section asks for index -1 and the last for one past the end value, so this relies
    // on getValueOf accepting such indices.
    for (int axis = 0; axis < 3; ++axis)
        for (int k = 0; k < 4; ++k)
            p[k][axis] = axes[axis]->getValueOf(i - 1 + k);
    // Kept because the next step may replace p[0], while the end point's formula needs the stored
    // one. Both happen when the object has a single section.
    const auto storedStart = p[0];
    // Without acceleration a point before the start is made up: values 0, 30, 60 give -10. The
    // weights sum to 1, so shifting the whole path shifts this point equally. The end is treated
    // as the mirror image.
    if (i <= 0 && !item.hasFlag(EffectItemNumber::accelerate))
        for (int axis = 0; axis < 3; ++axis)
            p[0][axis] = 5.0 / 3.0 * p[1][axis] - p[2][axis] + 1.0 / 3.0 * p[3][axis];
    if (i >= position.sectionCount - 1 && !item.hasFlag(EffectItemNumber::decelerate))
        for (int axis = 0; axis < 3; ++axis)
            p[3][axis] = 5.0 / 3.0 * p[2][axis] - p[1][axis] + 1.0 / 3.0 * storedStart[axis];
    const auto distance = [&](int from, int to) {
        return std::hypot(p[to][0] - p[from][0], p[to][1] - p[from][1], p[to][2] - p[from][2]);
    };
    const double d0 = distance(0, 1);
    const double d1 = distance(1, 2);
    const double d2 = distance(2, 3);
    // Each chord is weighted by the other one's length, so the shorter one counts more: 0, 10, 40
    // on one axis gives (10 × 30 + 30 × 10) / 40 = 15. The lower limit turns coinciding points
    // into a zero tangent instead of a division by zero.
    const double t1 = (d0 * (p[2][0] - p[1][0]) + d1 * (p[1][0] - p[0][0])) / std::max(d0 + d1, 0.0001);
    const double t2 = (d1 * (p[3][0] - p[2][0]) + d2 * (p[2][0] - p[1][0])) / std::max(d1 + d2, 0.0001);
    // A third of the tangent turns it into a Bézier control point; in that example 10 + 5 = 15.
    const double c1 = p[1][0] + t1 / 3.0;
    const double c2 = p[2][0] - t2 / 3.0;

    const std::int32_t length = position.sectionLength;
    // At the outer ends, or without an object, the missing neighbour counts as equally long.
    std::int32_t previous = length;
    std::int32_t next = length;
    if (object.object) {
        if (i > 0)
            previous = sectionLengthOf(*object.object, i - 1);
        if (i < position.sectionCount - 1)
            next = sectionLengthOf(*object.object, i + 1);
    }
    const double t = position.offset / length;
    // Equal lengths give 0.375 and 0.625; length 30 after a section of 90 gives 0.1875. Dividing
    // by the sum of both lengths makes s advance at the same rate per frame on either side of a
    // boundary, so the speed does not jump there.
    const double a = 0.75 * length / std::max(previous + length, 1);
    const double b = 1.0 - 0.75 * length / std::max(next + length, 1);
    const double s = bezier(0.0, a, b, 1.0, t);
    return bezier(p[1][0], c1, c2, p[2][0], s);
}

RandomMove::RandomMove() : MovementBase(L"ランダム移動", -1, -1, -1, 2, 1, 1, 0, {15.0}) {}

// Depends on nothing but seed and k, so a frame gets the same value however often and in whatever
// order frames are rendered.
double RandomMove::noise(std::uint32_t seed, std::int32_t k)
{
    // The seed is sign-extended from 32 bits; one draw after seeding.
    const std::uint64_t h = System::SeededHash::next(System::SeededHash::seed(k, static_cast<std::int32_t>(seed)));
    return static_cast<double>(System::SeededHash::u(h));
}

double RandomMove::getValue(const EffectItemNumber& item, const SectionPosition& position,
                            const Render::RenderObject& object) const
{
    const auto params = item.getMovementParams();
    const double first = params.empty() ? 15.0 : params.front();
    double truncated = std::trunc(first);
    // Written as a negation so that NaN also becomes 1. A period of 0.4 truncates to 0 and is
    // raised to 1; 7.9 becomes 7.
    if (!(truncated >= 1.0))
        truncated = 1.0;
    const double period = std::min(truncated, 2147483647.0);
    const auto index = static_cast<std::uint32_t>(object.characterIndex);
    const auto start = static_cast<std::uint32_t>(object.object ? object.object->start : 0);
    const auto layer = static_cast<std::uint32_t>(object.layerIndex);
    // Index 1, start 2 and layer 3 combine to 0x10203 before the item's hash is mixed in.
    // Characters thus get their own sequences, and moving the object in time or to another layer
    // changes its sequence.
    const std::uint32_t seed = item.getHash() ^ ((((index << 8) ^ start) << 8)) ^ layer;

    const double x = position.offset / period;
    // Offset 20 with period 15 gives n = 1 and t = 1/3, between draws 1 and 2. The next step
    // begins at draw 2, so the curve has no gap.
    const double whole = std::trunc(x);
    const auto n = static_cast<std::int32_t>(whole);
    const double t = x - whole;
    const double lo = item.getValueOf(0);
    const double hi = item.getValueOf(std::min<std::int32_t>(1, static_cast<std::int32_t>(item.values.size()) - 1));
    const double range = hi - lo;
    const double p0 = lo + noise(seed, n - 1) * range;
    const double p1 = lo + noise(seed, n) * range;
    const double p2 = lo + noise(seed, n + 1) * range;
    const double p3 = lo + noise(seed, n + 2) * range;
    const double b = System::getSmoothMidValue(p0, p1, p2);
    // The arguments run backwards because this control point belongs to p2, seen from the far
    // side.
    const double a = System::getSmoothMidValue(p3, p2, p1);
    return bezier(p1, b, a, p2, t);
}

bool RandomMove::isSmooth(const EffectItemNumber&) const
{
    // Makes addMovementPath draw no trajectory for this movement.
    return false;
}

const std::vector<const MovementBase*>& builtInMovements()
{
    static const NoMove noMove;
    static const MovieRange movieRange;
    static const LinearMove linearMove;
    static const LinearSpeed linearSpeed;
    static const InterpolationMove interpolationMove;
    static const InterpolationSpeed interpolationSpeed;
    static const RandomMove randomMove;
    static const TeleportationMove teleportationMove;
    static const SpeedMove speedMove;
    // Holds addresses of the statics above, which live until the program ends, so callers may keep
    // the pointers and must not delete them.
    static const std::vector<const MovementBase*> table{&noMove,      &movieRange,        &linearMove,
                                                        &linearSpeed, &interpolationMove, &interpolationSpeed,
                                                        &randomMove,  &teleportationMove, &speedMove};
    return table;
}

} // namespace Effect
