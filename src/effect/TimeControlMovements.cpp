/*
 * Turns progress through an object into a value on a path whose segments take time in proportion
 * to their length. For a value or a section index, segment lengths are built from the item's
 * stored values, the object ratio goes through the item's easing, and mapTime picks the segment
 * and the place inside it. Both queries share that route, so the index names the segment the value
 * lies in. Section ratios come from the same lengths without easing. The interpolated path needs
 * at least two values, which its callers check before building it.
 */
#include "effect/TimeControlMovements.h"

#include "effect/EffectItemNumber.h"
#include "effect/SectionPosition.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace Effect {

namespace {

using Point = std::array<double, 3>;

double distance(const Point& a, const Point& b)
{
    return std::hypot(b[0] - a[0], b[1] - a[1], b[2] - a[2]);
}

// P(k) over the item and its grouped siblings at group positions +1, +2.
Point pointAt(const EffectItemNumber& item, std::int32_t k)
{
    return {item.getValueOf(k), item.getGroupItem(1).getValueOf(k), item.getGroupItem(2).getValueOf(k)};
}

std::int32_t countOf(const EffectItemNumber& item)
{
    return static_cast<std::int32_t>(item.values.size());
}

// A place on the path: the fraction t of the segment at index. t leaves the range 0 to 1 when the
// eased progress does.
struct Segment {
    std::int32_t index = 0;
    double t = 0.0;
};

// Progress u (the eased object ratio) along the segments, by path length.
Segment mapTime(const std::vector<double>& lengths, double u)
{
    // With a single segment the length would cancel out, so u is used directly and a segment of
    // zero length still advances. An empty list takes this way too.
    if (lengths.size() < 2)
        return {0, u};
    double total = 0.0;
    for (const double length : lengths)
        total += length;
    double remaining = total * u;
    // Lengths {100, 300} with u = 0.5 leave 200 to travel: the first segment uses up 100, and the
    // other 100 give index 1, t = 1/3. At u = 0.25 the boundary stays in the first segment with t
    // = 1. A zero length gives t = 0 instead of dividing 0 by 0.
    for (std::size_t k = 0; k < lengths.size(); ++k) {
        if (lengths[k] >= remaining)
            return {static_cast<std::int32_t>(k), lengths[k] == 0.0 ? 0.0 : remaining / lengths[k]};
        remaining -= lengths[k];
    }
    // Only for u beyond 1: extrapolate along the last segment.
    const double last = lengths.back();
    return {static_cast<std::int32_t>(lengths.size()) - 1, last == 0.0 ? 1.0 : remaining / last + 1.0};
}

// Where the inner points fall, as fractions of the whole: lengths {100, 300} give {0.25}. The last
// segment is left out because its end is the object's end. The result is empty without an inner
// point or when all points coincide, which also avoids dividing by zero.
std::vector<double> ratiosOf(const std::vector<double>& lengths, std::int32_t count)
{
    double total = 0.0;
    for (const double length : lengths)
        total += length;
    std::vector<double> ratios;
    if (count <= 2 || !(total > 0.0))
        return ratios;
    double sum = 0.0;
    for (std::size_t k = 0; k + 1 < lengths.size(); ++k) {
        sum += lengths[k];
        ratios.push_back(sum / total);
    }
    return ratios;
}

std::vector<double> linearLengths(const EffectItemNumber& item)
{
    const std::int32_t n = countOf(item);
    std::vector<double> lengths;
    for (std::int32_t k = 0; k + 1 < n; ++k)
        lengths.push_back(distance(pointAt(item, k), pointAt(item, k + 1)));
    // A doubled length gives that segment twice the share of time for the same distance: {100,
    // 100} with acceleration becomes {200, 100}, so the first segment takes 2/3 of the progress.
    // With one segment both factors hit the same entry, but mapTime then ignores lengths.
    if (!lengths.empty()) {
        if (item.hasFlag(EffectItemNumber::accelerate))
            lengths.front() *= 2.0;
        if (item.hasFlag(EffectItemNumber::decelerate))
            lengths.back() *= 2.0;
    }
    return lengths;
}

// The n + 2 points Q of the interpolated path with both ends extended, and
// len_j = |Q(j+1) - Q(j)| for j = 0 .. n. Needs n >= 2.
struct InterpolationPath {
    std::vector<Point> q;
    std::vector<double> len;

    explicit InterpolationPath(const EffectItemNumber& item)
    {
        const std::int32_t n = countOf(item);
        // k = -1 and k = n reserve the two outer slots, which the loops below overwrite, so q[k +
        // 1] holds stored value k.
        for (std::int32_t k = -1; k <= n; ++k)
            q.push_back(pointAt(item, k));
        // The weights add up to 1, so moving all points moves the extension along: 0, 100, 200 put
        // q[0] at -33.3. With n = 2, q[3] is still the value read for k = n here, and the next
        // loop uses the q[0] computed now, so the order of the loops affects the result.
        for (int axis = 0; axis < 3; ++axis)
            q[0][axis] = 5.0 / 3.0 * q[1][axis] - q[2][axis] + 1.0 / 3.0 * q[3][axis];
        const auto last = static_cast<std::size_t>(n) + 1;
        for (int axis = 0; axis < 3; ++axis)
            q[last][axis] = 5.0 / 3.0 * q[last - 1][axis] - q[last - 2][axis] + 1.0 / 3.0 * q[last - 3][axis];
        for (std::size_t j = 0; j + 1 < q.size(); ++j)
            len.push_back(distance(q[j], q[j + 1]));
    }

    // S_k = len_{k+1}, the lengths between stored values.
    std::vector<double> segmentLengths() const { return {len.begin() + 1, len.end() - 1}; }
};

} // namespace

LinearSpeed::LinearSpeed() : MovementBase(L"直線移動(時間制御)", -1, 0, 0, 0, 0, 1, 1) {}

double LinearSpeed::getValue(const EffectItemNumber& item, const SectionPosition& position,
                             const Render::RenderObject&) const
{
    const Segment segment = mapTime(linearLengths(item), item.applyEasing(position.objectRatio));
    const std::int32_t k = segment.index;
    const double a = item.getValueOf(k);
    const double b = item.getValueOf(k + 1);
    const bool acc = item.hasFlag(EffectItemNumber::accelerate) && k == 0;
    // The last segment is found by the object's section count, while linearLengths doubles the
    // last entry of the item's own list. They mean the same segment when the item holds
    // sectionCount + 1 values.
    const bool dec = item.hasFlag(EffectItemNumber::decelerate) && k == position.sectionCount - 1;
    if (!acc && !dec)
        return a + (b - a) * segment.t;
    // An end without its flag gets the midpoint as control value. From 0 to 100, acceleration
    // alone passes 0, 0, 50, 100; both flags on one segment pass 0, 0, 100, 100.
    const double middle = (a + b) / 2;
    return bezier(a, acc ? a : middle, dec ? b : middle, b, segment.t);
}

std::int32_t LinearSpeed::getSectionIndex(const EffectItemNumber& item, const SectionPosition& position) const
{
    return mapTime(linearLengths(item), item.applyEasing(position.objectRatio)).index;
}

std::vector<double> LinearSpeed::getSectionRatios(const Edit::Object&, const EffectItemNumber& item) const
{
    return ratiosOf(linearLengths(item), countOf(item));
}

InterpolationSpeed::InterpolationSpeed() : MovementBase(L"補間移動(時間制御)", -1, -1, -1, -1, 0, 1, 1) {}

double InterpolationSpeed::getValue(const EffectItemNumber& item, const SectionPosition& position,
                                    const Render::RenderObject&) const
{
    // One value has no segment: that value, as the linear one gives.
    if (countOf(item) < 2)
        return item.getValueOf(0);
    const InterpolationPath path(item);
    const Segment segment = mapTime(path.segmentLengths(), item.applyEasing(position.objectRatio));
    // Segment i runs from q[i + 1] to q[i + 2], so d1 is its own length and d0 and d2 are those of
    // its neighbours.
    const auto i = static_cast<std::size_t>(segment.index);
    const double d0 = path.len[i];
    const double d1 = path.len[i + 1];
    const double d2 = path.len[i + 2];
    // A(k) is the item's coordinate of Q(k + 1).
    const double before = path.q[i][0];
    const double a = path.q[i + 1][0];
    const double b = path.q[i + 2][0];
    const double after = path.q[i + 3][0];
    // The warp evens out differing neighbour lengths: equal ones give 1/3 and 2/3, while d0 = 100,
    // d1 = 300 give warpA = 0.5. The floor of 0.0001 prevents a division by zero where points
    // coincide.
    const double warpA = 2.0 * d1 / (3.0 * std::max(d0 + d1, 0.0001));
    const double warpB = 1.0 - 2.0 * d1 / (3.0 * std::max(d1 + d2, 0.0001));
    const double s = bezier(0.0, warpA, warpB, 1.0, segment.t);
    // Tangents at a and b weight each step by the other segment's length, so the shorter segment
    // counts more. With before = 0, a = 100, b = 400, d0 = 100 and d1 = 300, t1 is 150 and the
    // first control value 150.
    const double t1 = (d0 * (b - a) + d1 * (a - before)) / std::max(d0 + d1, 0.0001);
    const double t2 = (d2 * (b - a) + d1 * (after - b)) / std::max(d1 + d2, 0.0001);
    return bezier(a, a + t1 / 3.0, b - t2 / 3.0, b, s);
}

std::int32_t InterpolationSpeed::getSectionIndex(const EffectItemNumber& item, const SectionPosition& position) const
{
    if (countOf(item) < 2)
        return 0;
    return mapTime(InterpolationPath(item).segmentLengths(), item.applyEasing(position.objectRatio)).index;
}

std::vector<double> InterpolationSpeed::getSectionRatios(const Edit::Object&, const EffectItemNumber& item) const
{
    // Returning early matters for fewer than two values, as building the path would then read q[3]
    // past its end.
    if (countOf(item) <= 2)
        return {};
    return ratiosOf(InterpolationPath(item).segmentLengths(), countOf(item));
}

} // namespace Effect
