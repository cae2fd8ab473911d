/*
 * Converts a pixel offset on the preview into a new position in the space the matrix maps from, by
 * shifting the point in clip space and applying the inverse matrix.
 */
#include "anchor/AnchorEvent.h"

#include "anchor/AnchorControl.h"

#include <algorithm>
#include <cmath>

namespace Anchor {

std::optional<Float4> AnchorEvent::unprojectCursor(const Float4& r, const Media::Matrix4& matrix, float dx,
                                                   float dy) const
{
    if (control == nullptr)
        return std::nullopt;
    const std::optional<Media::Matrix4> inverse = Media::inverse(matrix);
    if (!inverse)
        return std::nullopt;
    Float4 clip = Media::transform(r, matrix);
    const float w = std::max(std::fabs(clip[3]), 1.0f);
    const auto& rect = control->videoRect; // left, top, right, bottom
    // With a rect 1920 wide, w = 2 and dx = 96 this adds 0.2; divided by w that is 0.1, or 96
    // pixels.
    clip[0] += 2.0f * dx * w / std::max(1.0f, rect[2] - rect[0]);
    clip[1] -= 2.0f * dy * w / std::max(1.0f, rect[3] - rect[1]);
    const Float4 result = Media::transform(clip, *inverse);
    for (float value : result)
        if (!std::isfinite(value))
            return std::nullopt;
    return result;
}

} // namespace Anchor
