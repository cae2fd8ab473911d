#pragma once

// The view an output effect draws an object with: the placement values that
// the anchors and the matrices of the render context read. So far it holds
// the position and the size of the target it draws onto; the rest of the
// placement, group and camera parts join it with the anchor effects.

#include <cstdint>

namespace Effect {

struct OutputView {
    // Scene units (pixels, y downwards).
    float positionX = 0.0f;
    float positionY = 0.0f;
    float positionZ = 0.0f;
    std::int32_t targetWidth = 0;
    std::int32_t targetHeight = 0;
};

} // namespace Effect
