#pragma once

// One anchor: a handle, outline, mark or button that an effect places on the
// preview. Effects fill items on a render thread while a frame renders; the
// preview's anchor control then maps their points to control pixels, draws
// them, hit-tests them and turns presses and drags into events.
//
// Points are clip-space positions already divided by w: x and y run from -1
// to 1 across the frame, y upward. Items are plain records; after they are
// added only the fields the anchor control computes change (screenPoints,
// centre, radius, and an axis handle's tip and auxPoint).

#include "media/Matrix.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Edit {
class Object;
}
namespace Effect {
class EffectBase;
}
namespace Platform {
class Bitmap;
}

namespace Anchor {

using Float2 = std::array<float, 2>;
using Float3 = std::array<float, 3>;
using Float4 = std::array<float, 4>;

// Item types. The hit test prefers lower numbers; drawing puts them on top.
namespace AnchorType {
inline constexpr std::int32_t Button = 1;       // icon button in the side list; points (0, 0) and its size
inline constexpr std::int32_t Cross = 2;        // centre mark
inline constexpr std::int32_t ColorRing = 3;    // small ring in the item's colour
inline constexpr std::int32_t AxisHandle = 4;   // origin, tip, unit reference
inline constexpr std::int32_t CornerHandle = 5; // corner, previous corner, next corner
inline constexpr std::int32_t MediumPoint = 6;  // ring of radius 20
inline constexpr std::int32_t SmallPoint = 7;   // ring of radius 10
inline constexpr std::int32_t Point = 8;        // ring of radius 36
inline constexpr std::int32_t Area = 9;         // 3 to 8 vertices of a clipped rectangle
inline constexpr std::int32_t ColorPolyline = 10;
inline constexpr std::int32_t Polyline = 11; // movement path
inline constexpr std::int32_t PathPoint = 12;
inline constexpr std::int32_t GridLine = 13;
inline constexpr std::int32_t Background = 14; // never drawn or hit by position
} // namespace AnchorType

// Behaviour bits. 0x1 and 0x2 belong to script anchors and only take part in
// an item's identity.
namespace AnchorFlag {
inline constexpr std::uint32_t AxisX = 0x4;
inline constexpr std::uint32_t AxisY = 0x8;
inline constexpr std::uint32_t AxisZ = 0x10;
inline constexpr std::uint32_t SideLeft = 0x20;    // corner on the rectangle's -x side
inline constexpr std::uint32_t SideRight = 0x40;   // +x side
inline constexpr std::uint32_t SideTop = 0x80;     // -y side
inline constexpr std::uint32_t SideBottom = 0x100; // +y side
inline constexpr std::uint32_t ToolTip = 0x8000;
inline constexpr std::uint32_t ObjectAnchor = 0x10000;
inline constexpr std::uint32_t SideList = 0x20000;
inline constexpr std::uint32_t ClickOnly = 0x40000;
inline constexpr std::uint32_t SectionJump = 0x80000;
inline constexpr std::uint32_t AxisDrag = 0x100000;
inline constexpr std::uint32_t Resize = 0x200000;
inline constexpr std::uint32_t ResizeSize = 0x400000;
inline constexpr std::uint32_t Snap = 0x2000000;
inline constexpr std::uint32_t SnapTarget = 0x4000000;
inline constexpr std::uint32_t Hidden = 0x8000000;
inline constexpr std::uint32_t NoHit = 0x10000000;
inline constexpr std::uint32_t HoverOnly = 0x20000000;
inline constexpr std::uint32_t RawOffset = 0x40000000;
} // namespace AnchorFlag

// What an anchor addresses: 0 .. 99999999 one section point of the object
// (start, each boundary, end), or one of these.
namespace AnchorId {
inline constexpr std::int32_t WholeObject = 100000000;
inline constexpr std::int32_t ClippingButton = 200000000;
inline constexpr std::int32_t CameraViewButton = 200000001;
} // namespace AnchorId

class AnchorItem {
public:
    AnchorItem() = default;
    // Type, flags, object, effect and id as given, the effect's raw pointer
    // as owner, everything else zero or empty.
    AnchorItem(std::int32_t type, std::uint32_t flags, std::shared_ptr<Edit::Object> object,
               std::shared_ptr<Effect::EffectBase> effect, std::int32_t id);

    // Maps points to control pixels with the centre (cx, cy) and scale
    // (sx, sy) of the video, sets centre, and applies the per-type
    // adjustments: thin or tiny areas are widened, corner handles of small
    // rectangles pushed apart, axis arrows given a fixed screen length.
    void updateScreenPoints(float cx, float cy, float sx, float sy);
    // Replaces an area's screen points by a rectangle aligned with its
    // longest edge, at least 16 pixels on each side, around the same centre.
    void widenArea();
    // Whether the control pixel (x, y) hits the item.
    bool hitTest(float x, float y) const;

    std::int32_t type = 0;
    std::shared_ptr<Edit::Object> object;
    std::shared_ptr<Effect::EffectBase> effect;
    std::int32_t id = 0;
    std::uint32_t flags = 0;
    Effect::EffectBase* owner = nullptr; // the effect that added the item
    Float4 colour{};
    const Platform::Bitmap* icon = nullptr; // not owned
    // A button without icon: the window's style bitmap of this entry, made
    // and drawn on the main thread (the render workers only name it); -1
    // none.
    std::int32_t styleBitmap = -1;
    std::vector<Float2> points;
    std::vector<Float2> snapPoints;
    Media::Matrix4 matrix;
    Float4 startPoint{};
    Float4 currentPoint{};
    Float4 auxPoint{};
    Float4 auxVector{};
    Float4 basePoint{};
    std::string name; // script variable the anchor edits
    std::int32_t index = 0;
    std::vector<Float2> screenPoints; // control pixels
    Float2 centre{};
    float radius = 0.0f; // areas only
};

} // namespace Anchor
