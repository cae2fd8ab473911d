#pragma once

// The anchors of one edit-preview frame, in the order they were added (side
// buttons stack in that order). A list is made empty for each frame on the
// render thread, filled by the effects while the frame renders (one thread
// at a time appends; the add operations take no lock), then moved to the
// preview's anchor control on the main thread. It is moved, never copied.
//
// Positions go in already projected: a point (x, y, z, 1) becomes clip space
// as the row vector times the matrix, and a clip point (x, y, z, w) is kept
// as (x / w, y / w). A clip point is visible when w / z - 1 > 0; a quotient
// that is not a number counts as visible.
//
// The add operations that return an item return the calling thread's scratch
// item when they add nothing, so callers can fill its fields unchecked;
// nothing reads it.

#include "anchor/AnchorItem.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Anchor {

class AnchorList {
public:
    AnchorList() = default;
    AnchorList(AnchorList&&) noexcept = default;
    AnchorList& operator=(AnchorList&&) noexcept = default;
    AnchorList(const AnchorList&) = delete;
    AnchorList& operator=(const AnchorList&) = delete;

    // The visibility test of clip-space points.
    static bool isVisible(const Float4& clip);
    // This thread's scratch item.
    static AnchorItem& getScratchItem();

    // A ring of radius 36 (20, 10) at the point, flags | ToolTip.
    AnchorItem& addPoint(std::shared_ptr<Edit::Object> object, std::shared_ptr<Effect::EffectBase> effect,
                         std::int32_t id, const Float3& point, const Media::Matrix4& matrix, std::uint32_t flags);
    AnchorItem& addMediumPoint(std::shared_ptr<Edit::Object> object, std::shared_ptr<Effect::EffectBase> effect,
                               std::int32_t id, const Float3& point, const Media::Matrix4& matrix, std::uint32_t flags);
    AnchorItem& addSmallPoint(std::shared_ptr<Edit::Object> object, std::shared_ptr<Effect::EffectBase> effect,
                              std::int32_t id, const Float3& point, const Media::Matrix4& matrix, std::uint32_t flags);
    // The outline of the width × height rectangle centred on the origin,
    // clipped where it lies behind the camera; with Snap or SnapTarget its
    // corners at the depth of its centre become snap points.
    AnchorItem& addArea(std::shared_ptr<Edit::Object> object, std::shared_ptr<Effect::EffectBase> effect,
                        std::int32_t id, std::int32_t width, std::int32_t height, const Media::Matrix4& matrix,
                        std::uint32_t flags);
    // An axis arrow from clip origin a to clip tip b; point is the handle's
    // 3-D position.
    void addAxisHandle(const Float4& a, const Float4& b, std::shared_ptr<Edit::Object> object,
                       std::shared_ptr<Effect::EffectBase> effect, std::int32_t id, const Float3& point,
                       const Media::Matrix4& matrix, std::uint32_t flags);
    // A resize corner at clip a between its neighbours b (previous) and c
    // (next).
    void addCornerHandle(const Float4& a, const Float4& b, const Float4& c, std::shared_ptr<Edit::Object> object,
                         std::shared_ptr<Effect::EffectBase> effect, std::int32_t id, const Float4& startPoint,
                         const Float4& auxPoint, const Float3& basePoint, const Float4& auxVector,
                         const Media::Matrix4& matrix, std::uint32_t flags);
    // The four corner handles of the width × height rectangle: projected by
    // projection, their reference corners by reference, each handle keeping
    // stored as its matrix.
    void addResizeHandles(std::shared_ptr<Edit::Object> object, std::shared_ptr<Effect::EffectBase> effect,
                          std::int32_t id, std::int32_t width, std::int32_t height, const Float3& basePoint,
                          const Float4& auxVector, const Media::Matrix4& reference, const Media::Matrix4& projection,
                          const Media::Matrix4& stored, std::uint32_t flags);
    // One item per run of at least two consecutive visible clip points: a
    // coloured polyline when colour is given, else a movement path.
    void addPolyline(Effect::EffectBase* owner, const Float4* points, std::int32_t count, const Float4* colour);
    // A centre mark, or a coloured ring when colour is given.
    void addCross(Effect::EffectBase* owner, const Float4& point, const Float4* colour);
    void addPathPoint(Effect::EffectBase* owner, const Float4& point);
    // A side-list button (flags ToolTip | SideList | ClickOnly); always adds.
    AnchorItem& addButton(std::shared_ptr<Edit::Object> object, std::shared_ptr<Effect::EffectBase> effect,
                          std::int32_t id, const Platform::Bitmap* icon);

    // The video render worker empties the list at the start of every frame.
    void clear() { items.clear(); }
    bool empty() const { return items.empty(); }
    std::size_t size() const { return items.size(); }

    std::vector<AnchorItem> items;

private:
    AnchorItem& addPointOfType(std::int32_t type, std::shared_ptr<Edit::Object> object,
                               std::shared_ptr<Effect::EffectBase> effect, std::int32_t id, const Float3& point,
                               const Media::Matrix4& matrix, std::uint32_t flags);
};

} // namespace Anchor
