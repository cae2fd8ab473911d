/*
 * Turns the points, rectangles and lines of effects into anchor items appended to one shared list.
 * Some methods take positions with a matrix and transform them here, others take finished
 * clip-space vectors. Either way visibility is decided on all four components first, and only then
 * are x and y divided by w and stored. A shape that fails the test adds no item: methods that
 * return a reference then hand out a scratch item, the others just return. Buttons skip all this,
 * as they have no place in the scene.
 */
#include "anchor/AnchorList.h"

#include "effect/EffectBase.h"

namespace Anchor {

namespace {

// Drops z and w, so every depth decision has to be made before this.
Float2 divided(const Float4& clip)
{
    return Float2{clip[0] / clip[3], clip[1] / clip[3]};
}

// w / z - 1; positive on the visible side.
float visibility(const Float4& clip)
{
    return clip[3] / clip[2] - 1.0f;
}

} // namespace

// w = 2 and z = 1 give 1 and pass; w = 1 and z = 2 give -0.5 and fail, as does w equal to z, which
// gives 0.
bool AnchorList::isVisible(const Float4& clip)
{
    // Written as "not ≤ 0" so that a quotient that is not a number passes.
    return !(visibility(clip) <= 0.0f);
}

// Lets callers fill in the returned item without checking whether one was added. Each thread has
// its own, so threads do not write into each other's. It is not cleared between calls, so old
// contents remain and nothing should be read from it.
AnchorItem& AnchorList::getScratchItem()
{
    thread_local AnchorItem scratch;
    return scratch;
}

// Sets the projected point and the constructor's fields only. The matrix and the start and current
// points are left for the caller to fill in through the returned reference.
AnchorItem& AnchorList::addPointOfType(std::int32_t type, std::shared_ptr<Edit::Object> object,
                                       std::shared_ptr<Effect::EffectBase> effect, std::int32_t id, const Float3& point,
                                       const Media::Matrix4& matrix, std::uint32_t flags)
{
    const Float4 clip = Media::transform({point[0], point[1], point[2], 1.0f}, matrix);
    if (!isVisible(clip))
        return getScratchItem();
    AnchorItem& item = items.emplace_back(type, flags | AnchorFlag::ToolTip, std::move(object), std::move(effect), id);
    item.points.push_back(divided(clip));
    return item;
}

AnchorItem& AnchorList::addPoint(std::shared_ptr<Edit::Object> object, std::shared_ptr<Effect::EffectBase> effect,
                                 std::int32_t id, const Float3& point, const Media::Matrix4& matrix,
                                 std::uint32_t flags)
{
    return addPointOfType(AnchorType::Point, std::move(object), std::move(effect), id, point, matrix, flags);
}

AnchorItem& AnchorList::addMediumPoint(std::shared_ptr<Edit::Object> object, std::shared_ptr<Effect::EffectBase> effect,
                                       std::int32_t id, const Float3& point, const Media::Matrix4& matrix,
                                       std::uint32_t flags)
{
    return addPointOfType(AnchorType::MediumPoint, std::move(object), std::move(effect), id, point, matrix, flags);
}

AnchorItem& AnchorList::addSmallPoint(std::shared_ptr<Edit::Object> object, std::shared_ptr<Effect::EffectBase> effect,
                                      std::int32_t id, const Float3& point, const Media::Matrix4& matrix,
                                      std::uint32_t flags)
{
    return addPointOfType(AnchorType::SmallPoint, std::move(object), std::move(effect), id, point, matrix, flags);
}

AnchorItem& AnchorList::addArea(std::shared_ptr<Edit::Object> object, std::shared_ptr<Effect::EffectBase> effect,
                                std::int32_t id, std::int32_t width, std::int32_t height, const Media::Matrix4& matrix,
                                std::uint32_t flags)
{
    const float halfWidth = static_cast<float>(width) / 2.0f;
    const float halfHeight = static_cast<float>(height) / 2.0f;
    const Float4 corners[4] = {
        Media::transform({-halfWidth, halfHeight, 0.0f, 1.0f}, matrix),
        Media::transform({-halfWidth, -halfHeight, 0.0f, 1.0f}, matrix),
        Media::transform({halfWidth, -halfHeight, 0.0f, 1.0f}, matrix),
        Media::transform({halfWidth, halfHeight, 0.0f, 1.0f}, matrix),
    };
    // Clip the quadrilateral against the visible side, edge by edge; at most
    // eight vertices come out (each edge gives its start and one crossing).
    std::vector<Float4> clipped;
    for (int i = 0; i < 4; ++i) {
        const Float4& a = corners[i];
        const Float4& b = corners[(i + 1) % 4];
        const float da = visibility(a);
        const float db = visibility(b);
        if (da <= 0.0f && db <= 0.0f)
            continue;
        // Vertices come out in outline order, which the winding test in hitTest and the edge
        // search in widenArea depend on. One visible corner gives a triangle, three give five
        // vertices.
        if (da > 0.0f)
            clipped.push_back(a);
        if ((da > 0.0f) != (db > 0.0f)) {
            // t is the share of the way from a to b, so da = 1 and db = -3 give 1/4. The signs
            // differ here, so the divisor is not zero. All four components are blended before the
            // division, which gives the new vertex its own w.
            const float t = da / (da - db);
            clipped.push_back(Float4{a[0] - t * (a[0] - b[0]), a[1] - t * (a[1] - b[1]), a[2] - t * (a[2] - b[2]),
                                     a[3] - t * (a[3] - b[3])});
        }
    }
    if (clipped.size() < 3)
        return getScratchItem();

    AnchorItem& item =
        items.emplace_back(AnchorType::Area, flags | AnchorFlag::ToolTip, std::move(object), std::move(effect), id);
    for (const Float4& vertex : clipped)
        item.points.push_back(divided(vertex));

    // The corners from before clipping are used, so a crossing never becomes a snap point.
    if (flags & (AnchorFlag::Snap | AnchorFlag::SnapTarget)) {
        // Only corners at exactly the depth of the centre: all four of a
        // rectangle facing the viewer, fewer of a tilted one.
        const float centreDepth = Media::transform({0.0f, 0.0f, 0.0f, 1.0f}, matrix)[2];
        for (const Float4& corner : corners)
            if (corner[2] == centreDepth)
                item.snapPoints.push_back(divided(corner));
    }
    return item;
}

// a is the origin and b the tip, both in clip space, while point is the origin before projection.
// Ends with equal clip x and y, as with an axis running straight into the view, add nothing. For a
// with x = 2, y = 1 and w = 4 the stored origin is (0.5, 0.25) and the third point (0.75, 0.25).
void AnchorList::addAxisHandle(const Float4& a, const Float4& b, std::shared_ptr<Edit::Object> object,
                               std::shared_ptr<Effect::EffectBase> effect, std::int32_t id, const Float3& point,
                               const Media::Matrix4& matrix, std::uint32_t flags)
{
    if (!isVisible(a) || !isVisible(b))
        return;
    if (a[0] == b[0] && a[1] == b[1])
        return;
    AnchorItem& item = items.emplace_back(AnchorType::AxisHandle, flags, std::move(object), std::move(effect), id);
    // The third point lies one clip unit to the right of the origin at the
    // origin's depth; the control measures the arrow against it.
    item.points = {divided(a), divided(b), Float2{a[0] / a[3] + 1.0f / a[3], a[1] / a[3]}};
    item.matrix = matrix;
    item.startPoint = item.currentPoint = Float4{point[0], point[1], point[2], 1.0f};
}

// a is the handle itself, b and c its neighbours; updateScreenPoints relies on that order and
// moves only the first. A corner that coincides with a neighbour, as in a rectangle of zero width
// or height, gets no handle.
void AnchorList::addCornerHandle(const Float4& a, const Float4& b, const Float4& c,
                                 std::shared_ptr<Edit::Object> object, std::shared_ptr<Effect::EffectBase> effect,
                                 std::int32_t id, const Float4& startPoint, const Float4& auxPoint,
                                 const Float3& basePoint, const Float4& auxVector, const Media::Matrix4& matrix,
                                 std::uint32_t flags)
{
    if (!isVisible(a) || !isVisible(b) || !isVisible(c))
        return;
    if ((a[0] == b[0] && a[1] == b[1]) || (a[0] == c[0] && a[1] == c[1]))
        return;
    AnchorItem& item = items.emplace_back(AnchorType::CornerHandle, flags, std::move(object), std::move(effect), id);
    item.points = {divided(a), divided(b), divided(c)};
    item.matrix = matrix;
    item.startPoint = item.currentPoint = startPoint;
    item.auxPoint = auxPoint;
    item.auxVector = auxVector;
    item.basePoint = Float4{basePoint[0], basePoint[1], basePoint[2], 1.0f};
}

// The three matrices have separate jobs: projection places the handles on screen, reference
// produces the start and opposite corner points, and stored is only kept in the items for later
// use.
void AnchorList::addResizeHandles(std::shared_ptr<Edit::Object> object, std::shared_ptr<Effect::EffectBase> effect,
                                  std::int32_t id, std::int32_t width, std::int32_t height, const Float3& basePoint,
                                  const Float4& auxVector, const Media::Matrix4& reference,
                                  const Media::Matrix4& projection, const Media::Matrix4& stored, std::uint32_t flags)
{
    const float halfWidth = static_cast<float>(width) / 2.0f;
    const float halfHeight = static_cast<float>(height) / 2.0f;
    const Float4 corners[4] = {
        {-halfWidth, -halfHeight, 0.0f, 1.0f},
        {halfWidth, -halfHeight, 0.0f, 1.0f},
        {halfWidth, halfHeight, 0.0f, 1.0f},
        {-halfWidth, halfHeight, 0.0f, 1.0f},
    };
    constexpr std::uint32_t sides[4] = {
        AnchorFlag::SideLeft | AnchorFlag::SideTop,
        AnchorFlag::SideRight | AnchorFlag::SideTop,
        AnchorFlag::SideRight | AnchorFlag::SideBottom,
        AnchorFlag::SideLeft | AnchorFlag::SideBottom,
    };
    // All corners are computed up front, because each handle also needs its neighbours and the
    // corner across.
    Float4 projected[4];
    Float4 referenced[4];
    for (int i = 0; i < 4; ++i) {
        projected[i] = Media::transform(corners[i], projection);
        referenced[i] = Media::transform(corners[i], reference);
    }
    // Corner 0 gets 3 as previous, 1 as next and 2 as opposite. One hidden corner also drops the
    // handles beside it, leaving only the one across. object and effect are copied, not moved,
    // since every pass needs them.
    for (int i = 0; i < 4; ++i)
        addCornerHandle(projected[i], projected[(i + 3) % 4], projected[(i + 1) % 4], object, effect, id, referenced[i],
                        referenced[(i + 2) % 4], basePoint, auxVector, stored,
                        flags | AnchorFlag::Resize | AnchorFlag::ToolTip | sides[i]);
}

// Each unbroken run of visible points becomes its own item, so no line bridges a hidden stretch:
// two visible, one hidden and three visible points give items of two and three points. A run of
// one point is dropped.
void AnchorList::addPolyline(Effect::EffectBase* owner, const Float4* points, std::int32_t count, const Float4* colour)
{
    if (count <= 0 || points == nullptr)
        return;
    std::vector<Float2> run;
    auto endRun = [&] {
        if (run.size() >= 2) {
            AnchorItem& item =
                items.emplace_back(colour ? AnchorType::ColorPolyline : AnchorType::Polyline, 0u, nullptr, nullptr, 0);
            // The constructor takes the owner from the effect, which is null here, so it has to be
            // set by hand.
            item.owner = owner;
            item.points = std::move(run);
            if (colour)
                item.colour = *colour;
        }
        // Also brings the vector back to a known empty state after the move above.
        run.clear();
    };
    for (std::int32_t i = 0; i < count; ++i) {
        if (isVisible(points[i]))
            run.push_back(divided(points[i]));
        else
            endRun(); // a hidden point belongs to no run
    }
    // Without this call a run that reaches the last point would be lost.
    endRun();
}

void AnchorList::addCross(Effect::EffectBase* owner, const Float4& point, const Float4* colour)
{
    if (!isVisible(point))
        return;
    AnchorItem& item = items.emplace_back(colour ? AnchorType::ColorRing : AnchorType::Cross, 0u, nullptr, nullptr, 0);
    item.owner = owner;
    item.points.push_back(divided(point));
    if (colour)
        item.colour = *colour;
}

void AnchorList::addPathPoint(Effect::EffectBase* owner, const Float4& point)
{
    if (!isVisible(point))
        return;
    AnchorItem& item = items.emplace_back(AnchorType::PathPoint, 0u, nullptr, nullptr, 0);
    item.owner = owner;
    item.points.push_back(divided(point));
}

// The points are pixels and pass no visibility test, so every call adds an item. Only the pointer
// to icon is kept, so the bitmap has to outlive the item.
AnchorItem& AnchorList::addButton(std::shared_ptr<Edit::Object> object, std::shared_ptr<Effect::EffectBase> effect,
                                  std::int32_t id, const Platform::Bitmap* icon)
{
    AnchorItem& item =
        items.emplace_back(AnchorType::Button, AnchorFlag::ToolTip | AnchorFlag::SideList | AnchorFlag::ClickOnly,
                           std::move(object), std::move(effect), id);
    item.points = {Float2{0.0f, 0.0f}, Float2{32.0f, 32.0f}}; // the second point is the button's size
    item.icon = icon;
    return item;
}

} // namespace Anchor
