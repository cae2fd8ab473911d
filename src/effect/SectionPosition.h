#pragma once

// Where a time lies in an object: its section, the offset into the section,
// the section's length and the progress over the whole object. The integer
// frame selects the section; the time (the frame or a fractional frame)
// gives the offset and the ratio.

#include <cstdint>

namespace Edit {
class Object;
}

namespace Effect {

struct SectionPosition {
    SectionPosition() = default;
    // Fills the record for object at frame and time.
    SectionPosition(const Edit::Object& object, std::int32_t frame, double time);

    // Boundaries b with b <= frame - start: a frame on a boundary belongs to
    // the section that begins there.
    std::int32_t sectionIndex = 0;
    // Boundaries + 1.
    std::int32_t sectionCount = 1;
    // time - the section's start frame.
    double offset = 0.0;
    // Frames of the section (end - start for a single section), at least 1.
    std::int32_t sectionLength = 1;
    // (time - start) / max(end - start, 1).
    double objectRatio = 0.0;
};

} // namespace Effect
