#pragma once

// The record of one interaction with an anchor: built by the anchor control
// from an item and handed to the owning effect's anchorEvent. The receiver
// may change the reference vectors; the changes last for the rest of the
// drag.

#include "anchor/AnchorItem.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace Anchor {

class AnchorControl;

class AnchorEvent {
public:
    // Event types.
    static constexpr std::int32_t DragStep = 1;
    static constexpr std::int32_t Click = 2;
    static constexpr std::int32_t DoubleClick = 3;
    static constexpr std::int32_t RightDragStep = 4;

    // The point whose projection lies (dx, dy) pixels from that of r, at r's
    // own clip depth: r × matrix moved on screen, then brought back through
    // the inverse matrix (all four components, no division by w). Nothing
    // when the matrix has no inverse (a group zoomed to 0), the result is
    // not finite, or the event has no control: the drag step then changes
    // nothing instead of writing inf or NaN into item values.
    std::optional<Float4> unprojectCursor(const Float4& r, const Media::Matrix4& matrix, float dx, float dy) const;

    AnchorControl* control = nullptr; // not owned
    std::shared_ptr<Edit::Object> object;
    std::shared_ptr<Effect::EffectBase> effect; // the receiver
    std::int32_t id = 0;
    std::uint32_t flags = 0;
    std::int32_t type = 0;
    Media::Matrix4 matrix;
    Float4 startPoint{};
    Float4 currentPoint{};
    Float4 auxPoint{};
    Float4 auxVector{};
    Float4 basePoint{};
    std::string name;
    std::int32_t index = 0;
    std::int32_t offsetX = 0; // total drag offset since the press, pixels
    std::int32_t offsetY = 0;
    std::int32_t deltaX = 0; // change since the previous step
    std::int32_t deltaY = 0;
    // The modifier keys as the control saw them when it made the event.
    bool ctrlKey = false;
    bool shiftKey = false;
};

} // namespace Anchor
