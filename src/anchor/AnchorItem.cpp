/*
 * Places an anchor's points on the control and decides whether a pixel hits it. updateScreenPoints
 * rebuilds the screen points and centre from the clip-space points, then adjusts them by type,
 * calling widenArea for areas too thin to grab. hitTest reads nothing but the type and those
 * screen points, so updateScreenPoints has to run first, and again whenever the points or the
 * video placement change. Each run starts from a fresh copy, so the adjustments do not add up.
 */
#include "anchor/AnchorItem.h"

#include "effect/EffectBase.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Anchor {

namespace {

float squaredLength(float x, float y)
{
    return x * x + y * y;
}

// The smallest width or height an area is grabbed within, in pixels.
constexpr float kMinimumAreaSide = 16.0f;

} // namespace

AnchorItem::AnchorItem(std::int32_t type, std::uint32_t flags, std::shared_ptr<Edit::Object> object,
                       std::shared_ptr<Effect::EffectBase> effect, std::int32_t id)
    : type(type), object(std::move(object)), effect(std::move(effect)), id(id), flags(flags)
{
    // Read through this->, because the parameter of the same name has already been moved from.
    owner = this->effect.get();
}

void AnchorItem::updateScreenPoints(float cx, float cy, float sx, float sy)
{
    // With cx = 960 and sx = 960, x = 0.5 lands at 1440. Nothing here flips y, so turning upward
    // clip y into downward pixels takes a negative sy.
    screenPoints.resize(points.size());
    for (std::size_t i = 0; i < points.size(); ++i)
        screenPoints[i] = Float2{cx + points[i][0] * sx, cy + points[i][1] * sy};

    centre = Float2{};
    if (!screenPoints.empty()) {
        float sumX = 0.0f;
        float sumY = 0.0f;
        for (const Float2& point : screenPoints) {
            sumX += point[0];
            sumY += point[1];
        }
        const float count = static_cast<float>(screenPoints.size());
        centre = Float2{sumX / count, sumY / count};
    }

    switch (type) {
    case AnchorType::Area: {
        const std::size_t count = screenPoints.size();
        for (std::size_t i = 0; i < count; ++i) {
            const Float2& p = screenPoints[(i + count - 1) % count]; // the vertex before
            const Float2& q = screenPoints[i];
            if (squaredLength(q[0] - centre[0], q[1] - centre[1]) < 1.0f) {
                // widenArea replaces the vector that p and q refer into and may change its size,
                // so the loop has to end here.
                widenArea();
                break;
            }
            // Distance of the centre from the infinite line through p and q,
            // compared squared: cross² < 8² · |q − p|². Two equal vertices
            // give no line; the distance to their point is taken instead.
            const float ex = q[0] - p[0];
            const float ey = q[1] - p[1];
            const float edge = squaredLength(ex, ey);
            // For an edge from (0, 0) to (100, 0) and a centre at (50, 5), cross is 500 and 250000
            // < 64 · 10000, so the area counts as too thin.
            const float cross = ex * (centre[1] - p[1]) - ey * (centre[0] - p[0]);
            const bool nearLine =
                edge > 0.0f ? cross * cross < 64.0f * edge : squaredLength(centre[0] - p[0], centre[1] - p[1]) < 64.0f;
            if (nearLine) {
                widenArea();
                break;
            }
        }
        // Measured after any widening, so the radius reaches the corners hitTest uses; centre is
        // still the mean of the vertices before widening.
        float largest = 0.0f;
        for (const Float2& point : screenPoints)
            largest = std::max(largest, squaredLength(point[0] - centre[0], point[1] - centre[1]));
        radius = std::sqrt(largest);
        break;
    }
    case AnchorType::CornerHandle: {
        if (screenPoints.size() < 3)
            break;
        const Float2 s0 = screenPoints[0];
        const Float2 s1 = screenPoints[1];
        const Float2 s2 = screenPoints[2];
        const float d1 = std::sqrt(squaredLength(s0[0] - s1[0], s0[1] - s1[1]));
        const float d2 = std::sqrt(squaredLength(s0[0] - s2[0], s0[1] - s2[1]));
        auto unit = [](float x, float y, float length) {
            return length > 0.0f ? Float2{x / length, y / length} : Float2{};
        };
        const Float2 n1 = unit(s0[0] - s1[0], s0[1] - s1[1], d1);
        const Float2 n2 = unit(s0[0] - s2[0], s0[1] - s2[1], d2);
        // Half the shortfall goes to this corner: at d1 = 10 it moves 3 pixels away from s1, and
        // if the neighbour's own item does the same the two end 16 apart. Both directions come
        // from the unmoved s0, so the pushes are independent. Coinciding points give a zero
        // direction and stay put.
        if (kMinimumAreaSide - d1 > 0.0f) {
            screenPoints[0][0] += n1[0] * (kMinimumAreaSide - d1) / 2.0f;
            screenPoints[0][1] += n1[1] * (kMinimumAreaSide - d1) / 2.0f;
        }
        if (kMinimumAreaSide - d2 > 0.0f) {
            screenPoints[0][0] += n2[0] * (kMinimumAreaSide - d2) / 2.0f;
            screenPoints[0][1] += n2[1] * (kMinimumAreaSide - d2) / 2.0f;
        }
        break;
    }
    case AnchorType::AxisHandle: {
        if (screenPoints.size() < 3)
            break;
        const Float2 s0 = screenPoints[0];
        const Float2 s1 = screenPoints[1];
        const Float2 s2 = screenPoints[2];
        // Pixels of one clip unit at the origin's depth.
        const float unitPixels = std::sqrt(squaredLength(s2[0] - s0[0], s2[1] - s0[1]));
        // With unitPixels = 0.5 a tip 20 pixels out moves to 40 and yields 1 unit per pixel; a
        // foreshortened one 10 pixels out moves to 20 and yields 2.
        if (unitPixels > 0.0f)
            screenPoints[1] = Float2{s0[0] + (s1[0] - s0[0]) / unitPixels, s0[1] + (s1[1] - s0[1]) / unitPixels};
        else
            screenPoints[1] = s0;
        const float length = std::sqrt(squaredLength(screenPoints[1][0] - s0[0], screenPoints[1][1] - s0[1]));
        // Tips sit 40 units from the origin, so this is units per pixel along
        // the arrow. An arrow of no length would give an infinite factor that
        // a drag multiplies into item values: it gets 0 and moves nothing.
        const float unitsPerPixel = 40.0f / length;
        auxPoint = Float4{std::isfinite(unitsPerPixel) ? unitsPerPixel : 0.0f, 0.0f, 0.0f, 0.0f};
        break;
    }
    default:
        break;
    }
}

void AnchorItem::widenArea()
{
    const std::size_t count = screenPoints.size();
    if (count == 0)
        return;
    Float2 longest{};
    float longestLength = -1.0f;
    for (std::size_t i = 0; i < count; ++i) {
        const Float2& p = screenPoints[(i + count - 1) % count];
        const Float2& q = screenPoints[i];
        const float length = squaredLength(q[0] - p[0], q[1] - p[1]);
        if (length > longestLength) { // the first longest wins
            longestLength = length;
            longest = Float2{q[0] - p[0], q[1] - p[1]};
        }
    }
    const float half = kMinimumAreaSide / 2.0f;
    // No edge reaches one pixel, so there is no usable direction and an upright square is built
    // around centre, which the caller must have set.
    if (longestLength < 1.0f) {
        screenPoints = {Float2{centre[0] - half, centre[1] - half}, Float2{centre[0] + half, centre[1] - half},
                        Float2{centre[0] + half, centre[1] + half}, Float2{centre[0] - half, centre[1] + half}};
        return;
    }
    // θ turns the longest edge onto the vertical axis.
    const float theta = std::atan2(longest[0], longest[1]);
    // For a horizontal longest edge (10, 0) θ is 90°, c is 0 and s is 1, so the edge becomes (0,
    // 10).
    const float c = std::cos(theta);
    const float s = std::sin(theta);
    float minX = std::numeric_limits<float>::max();
    float minY = std::numeric_limits<float>::max();
    float maxX = std::numeric_limits<float>::lowest();
    float maxY = std::numeric_limits<float>::lowest();
    for (const Float2& point : screenPoints) {
        const float x = point[0] * c - point[1] * s;
        const float y = point[0] * s + point[1] * c;
        minX = std::min(minX, x);
        maxX = std::max(maxX, x);
        minY = std::min(minY, y);
        maxY = std::max(maxY, y);
    }
    // A box 4 wide and 100 high grows by 6 on its left and right to a width of 16 and keeps its
    // height.
    const float growX = std::max(0.0f, kMinimumAreaSide - (maxX - minX)) / 2.0f;
    const float growY = std::max(0.0f, kMinimumAreaSide - (maxY - minY)) / 2.0f;
    minX -= growX;
    maxX += growX;
    minY -= growY;
    maxY += growY;
    // Back by −θ.
    auto back = [&](float x, float y) { return Float2{x * c + y * s, -x * s + y * c}; };
    screenPoints = {back(minX, minY), back(maxX, minY), back(maxX, maxY), back(minX, maxY)};
}

// Flags play no part here, so a caller that honours bits such as NoHit has to test them itself.
// Types without a case, such as Polyline or Cross, never hit.
bool AnchorItem::hitTest(float x, float y) const
{
    auto within = [&](float radiusSquared) {
        return !screenPoints.empty() && squaredLength(x - screenPoints[0][0], y - screenPoints[0][1]) <= radiusSquared;
    };
    switch (type) {
    case AnchorType::Area: {
        // Non-zero winding rule.
        int winding = 0;
        const std::size_t count = screenPoints.size();
        for (std::size_t i = 0; i < count; ++i) {
            const Float2& p = screenPoints[i];
            const Float2& q = screenPoints[(i + 1) % count];
            // The half-open range counts a vertex where the outline passes through y only once,
            // and skips horizontal edges, so the division below never has a zero divisor.
            const bool upward = p[1] <= y && y < q[1];
            const bool downward = q[1] <= y && y < p[1];
            if (!upward && !downward)
                continue;
            const float crossingX = p[0] + (q[0] - p[0]) * (y - p[1]) / (q[1] - p[1]);
            if (crossingX > x)
                winding += upward ? 1 : -1;
        }
        return winding != 0;
    }
    case AnchorType::Point:
        return within(1296.0f);
    case AnchorType::MediumPoint:
        return within(400.0f);
    case AnchorType::SmallPoint:
        return within(100.0f);
    case AnchorType::Button:
        // Needs point 0 at the smaller x and y; a negative scale on either axis would swap them
        // and no pixel would hit.
        return screenPoints.size() >= 2 && screenPoints[0][0] <= x && x <= screenPoints[1][0] &&
               screenPoints[0][1] <= y && y <= screenPoints[1][1];
    case AnchorType::AxisHandle:
        return screenPoints.size() >= 2 && squaredLength(x - screenPoints[1][0], y - screenPoints[1][1]) <= 25.0f;
    case AnchorType::CornerHandle:
        return !screenPoints.empty() && std::fabs(x - screenPoints[0][0]) <= 6.0f &&
               std::fabs(y - screenPoints[0][1]) <= 6.0f;
    default:
        return false;
    }
}

} // namespace Anchor
