#pragma once

// The view an output effect draws an object with: the placement values that
// the anchors and the matrices of the render context read. So far it holds
// the size of the target it draws onto; the placement, group and camera
// parts join it with the anchor effects.

#include <cstdint>

namespace Effect {

struct OutputView {
    std::int32_t targetWidth = 0;
    std::int32_t targetHeight = 0;
};

} // namespace Effect
