#include "effect/SectionPosition.h"

#include "edit/Object.h"

#include <algorithm>

namespace Effect {

SectionPosition::SectionPosition(const Edit::Object& object, std::int32_t frame, double time)
{
    const auto& bounds = object.sectionOffsets;
    const std::int32_t count = static_cast<std::int32_t>(bounds.size());
    const std::int32_t relative = frame - object.start;
    // Upper bound: a frame on a boundary belongs to the section that begins
    // there. The frame is not clamped into the object; callers pass frames
    // inside it.
    const auto index =
        static_cast<std::int32_t>(std::upper_bound(bounds.begin(), bounds.end(), relative) - bounds.begin());
    const std::int32_t span = object.end - object.start;
    const std::int32_t sectionStart = index == 0 ? 0 : bounds[static_cast<std::size_t>(index) - 1];
    std::int32_t length;
    if (count == 0)
        length = span;
    else if (index == count)
        length = span - bounds.back();
    else
        length = bounds[static_cast<std::size_t>(index)] - sectionStart;

    sectionIndex = index;
    sectionCount = count + 1;
    offset = time - (object.start + sectionStart);
    sectionLength = std::max(length, 1);
    objectRatio = (time - object.start) / std::max(span, 1);
}

} // namespace Effect
