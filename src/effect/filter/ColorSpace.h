#pragma once

// The colour filters' YUV of an RGB colour (components 0..1), in floats:
// Y = 0.299 R + 0.587 G + 0.114 B, U = −0.169 R − 0.331 G + 0.5 B,
// V = 0.5 R − 0.419 G − 0.081 B.

#include "media/ColorHelper.h"

#include <array>

namespace Effect {

inline std::array<float, 3> colorToYuv(const Media::ColorF& color)
{
    return {0.299f * color.r + 0.587f * color.g + 0.114f * color.b,
            -0.169f * color.r - 0.331f * color.g + 0.5f * color.b,
            0.5f * color.r - 0.419f * color.g - 0.081f * color.b};
}

} // namespace Effect
