// Where a frame lies in an object's sections.
#include "edit/Object.h"
#include "effect/SectionPosition.h"

#include <gtest/gtest.h>

namespace {

Edit::Object makeObject(std::int32_t start, std::int32_t end, std::vector<std::int32_t> offsets)
{
    Edit::Object object;
    object.start = start;
    object.end = end;
    object.sectionOffsets = std::move(offsets);
    return object;
}

TEST(SectionPosition, FrameOnABoundaryBelongsToTheSectionThatBeginsThere)
{
    const auto object = makeObject(0, 99, {30});
    const Effect::SectionPosition at30(object, 30, 30.0);
    EXPECT_EQ(at30.sectionIndex, 1);
    EXPECT_EQ(at30.sectionCount, 2);
    EXPECT_EQ(at30.offset, 0.0);
    EXPECT_EQ(at30.sectionLength, 69);
    EXPECT_DOUBLE_EQ(at30.objectRatio, 30.0 / 99.0);
    const Effect::SectionPosition at99(object, 99, 99.0);
    EXPECT_EQ(at99.objectRatio, 1.0);
    EXPECT_EQ(at99.sectionIndex, 1);
}

TEST(SectionPosition, Table)
{
    struct Case {
        std::int32_t start;
        std::int32_t end;
        std::vector<std::int32_t> offsets;
        std::int32_t frame;
        double time;
        std::int32_t index;
        std::int32_t count;
        double offset;
        std::int32_t length;
        double ratio;
    };
    const Case cases[] = {
        {0, 99, {30}, 29, 29.0, 0, 2, 29.0, 30, 29.0 / 99},          // first section: boundary 1
        {10, 109, {}, 10, 10.0, 0, 1, 0.0, 99, 0.0},                 // no boundary: end - start
        {10, 109, {20, 50}, 45, 45.5, 1, 3, 15.5, 30, 35.5 / 99},    // middle section, fractional time
        {10, 109, {20, 50}, 60, 60.0, 2, 3, 0.0, 49, 50.0 / 99},     // last section: end - start - last
        {5, 5, {}, 5, 5.0, 0, 1, 0.0, 1, 0.0},                       // one-frame object: length raised to 1
        {0, 10, {10}, 10, 10.0, 1, 2, 0.0, 1, 1.0},                  // boundary on the end: length 0 -> 1
        {100, 199, {10, 40}, 110, 110.0, 1, 3, 0.0, 30, 10.0 / 99},  // on a boundary: the later section
        {100, 199, {10, 40}, 150, 150.0, 2, 3, 10.0, 59, 50.0 / 99}, // last section: 99 - 40
        {100, 199, {10, 40}, 109, 109.0, 0, 3, 9.0, 10, 9.0 / 99},   // first section: length 10
        {7, 7, {}, 7, 7.25, 0, 1, 0.25, 1, 0.25},                    // s = e: ratio t - s
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.start << "-" << c.end << " frame " << c.frame);
        const auto object = makeObject(c.start, c.end, c.offsets);
        const Effect::SectionPosition position(object, c.frame, c.time);
        EXPECT_EQ(position.sectionIndex, c.index);
        EXPECT_EQ(position.sectionCount, c.count);
        EXPECT_DOUBLE_EQ(position.offset, c.offset);
        EXPECT_EQ(position.sectionLength, c.length);
        EXPECT_DOUBLE_EQ(position.objectRatio, c.ratio);
    }
}

} // namespace
