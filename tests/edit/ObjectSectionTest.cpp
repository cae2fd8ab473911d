/*
 * Checks that an object's frames, section boundaries and item values stay in step when sections
 * are added, removed or resized and when the object is split or stretched. An object covers start
 * to end inclusive, and sectionOffsets holds its inner boundaries counted from start. A moving
 * item keeps one value per point, that is for the start, each boundary and the end, so an edit of
 * the boundaries has to edit the values as well. The section tests mostly share one prepared
 * object, while the length tests build scenes of their own and call rebuildLayers after placing
 * objects and before resizing them.
 */
#include "ModelTestEffects.h"
#include "edit/EffectManager.h"
#include "edit/Object.h"
#include "edit/Scene.h"
#include "effect/EffectItemNumber.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <vector>

namespace {

using Edit::Object;
using Edit::Scene;
using Offsets = std::vector<std::int32_t>;

// The X item of the object's first effect.
Effect::EffectItemNumber& xOf(const Object& object)
{
    // The cast holds only for objects made from kVideoInput, and for pieces split from them, whose
    // first effect is a VideoInput. The object must have at least one effect.
    return static_cast<ModelTest::VideoInput&>(*object.effects.front()).x;
}

// Members are initialised in the order they stand: the registry and the scene must exist before
// the object, whose initialiser uses the scene to create an effect by name.
struct SectionFixture : ::testing::Test {
    ModelTest::TestRegistry test;
    Scene scene{1};
    // 0..99 with one boundary at 30; X holds 0, 300, 990 at the three points.
    std::shared_ptr<Object> object = [this] {
        auto made = scene.createObjectByEffect(ModelTest::kVideoInput, 0, 0, 99);
        made->sectionOffsets = {30};
        xOf(*made).setMovement(Effect::findMovement(L"直線移動"));
        // The boundary was written straight into sectionOffsets, which adds no value, so the three
        // values for the three points are set by hand.
        xOf(*made).values = {0, 300, 990};
        scene.rebuildLayers();
        return made;
    }();
};

TEST_F(SectionFixture, PointsSectionsAndInnerFrames)
{
    EXPECT_EQ(object->getFrameList(), (Offsets{0, 30, 99}));
    struct Case {
        std::int32_t frame, section;
        bool inner;
    };
    // A boundary frame belongs to the section it starts: 29 is in section 0 and 30 in section 1.
    // Frames outside the object take the nearest section. Inner means strictly between two points,
    // so 0, 30, 99 and outside frames are not inner.
    for (const Case& c : {Case{-5, 0, false}, Case{0, 0, false}, Case{29, 0, true}, Case{30, 1, false},
                          Case{31, 1, true}, Case{98, 1, true}, Case{99, 1, false}, Case{150, 1, false}}) {
        EXPECT_EQ(object->getSectionIndex(c.frame), c.section) << c.frame;
        EXPECT_EQ(object->isInnerSectionFrame(c.frame), c.inner) << c.frame;
    }
}

TEST_F(SectionFixture, AddSectionOnAPointMovesOneFrameOnAndInsertsAValue)
{
    object->addSection(30, nullptr);
    EXPECT_EQ(object->sectionOffsets, (Offsets{30, 31}));
    // The new value point sits at index 2 with the default value.
    EXPECT_EQ(xOf(*object).values, (std::vector<std::int32_t>{0, 300, 0, 990}));

    Object::Presets presets{{&xOf(*object), {7.0, -1}}};
    // The points are now 0, 30, 31, 50 and 99, so the new value goes in at index 3. The preset
    // supplies 7 for this item where the default would be 0.
    object->addSection(50, &presets);
    EXPECT_EQ(object->sectionOffsets, (Offsets{30, 31, 50}));
    EXPECT_EQ(xOf(*object).values, (std::vector<std::int32_t>{0, 300, 0, 7, 990}));
}

TEST(EditObjectSections, AddSectionFindsRoomInALaterSectionOrDoesNothing)
{
    Object object;
    object.start = 10;
    object.end = 14;
    object.sectionOffsets = {1, 2};
    // Sections 10, 11, 12..13 (ending at point 14): only the last has room.
    EXPECT_TRUE(object.canCreateSection(10));
    // Frames 10, 11 and 12 are points already, so the boundary lands on 13, which is offset 3.
    // After that each frame from 10 to 14 is a point and no room is left.
    object.addSection(10, nullptr);
    EXPECT_EQ(object.sectionOffsets, (Offsets{1, 2, 3}));
    EXPECT_FALSE(object.canCreateSection(10));
    object.addSection(10, nullptr);
    EXPECT_EQ(object.sectionOffsets, (Offsets{1, 2, 3}));
}

TEST_F(SectionFixture, RemoveSectionMergesAndDropsTheValue)
{
    // The index counts points, not sections: 0 is the start and 2 the end, and neither can be
    // removed. Index 1 is the boundary at 30, and its value 300 goes with it.
    object->removeSection(0);
    object->removeSection(2);
    EXPECT_EQ(object->sectionOffsets, (Offsets{30}));
    object->removeSection(1);
    EXPECT_TRUE(object->sectionOffsets.empty());
    EXPECT_EQ(xOf(*object).values, (std::vector<std::int32_t>{0, 990}));
}

TEST_F(SectionFixture, RemoveSectionThrowsForAnItemWithoutValues)
{
    ModelTest::QuietLog quiet;
    xOf(*object).values.clear();
    // The boundary exists but there is no value at index 1 to drop, so the call must throw instead
    // of erasing past the end of the list.
    EXPECT_THROW(object->removeSection(1), std::runtime_error);
}

TEST_F(SectionFixture, SplitAtTheBoundaryLeavesNoOffsetsInEitherPiece)
{
    Object left, right;
    // The split frame goes to the right piece. The old boundary becomes that piece's start, so it
    // is no longer an inner boundary of either.
    ASSERT_TRUE(object->split(30, left, right, &scene));
    EXPECT_EQ(left.start, 0);
    EXPECT_EQ(left.end, 29);
    EXPECT_TRUE(left.sectionOffsets.empty());
    EXPECT_EQ(right.start, 30);
    EXPECT_EQ(right.end, 99);
    EXPECT_TRUE(right.sectionOffsets.empty());
    // Linear movement: frame 29 lies 29/30 of the way from 0 to 300; the
    // right piece starts at the boundary's own value.
    EXPECT_EQ(xOf(left).values, (std::vector<std::int32_t>{0, 290}));
    EXPECT_EQ(xOf(right).values, (std::vector<std::int32_t>{300, 990}));
    // Deep copies: the pieces hold their own effects.
    EXPECT_NE(left.effects.front(), object->effects.front());
    // Splitting only fills the two pieces; the source object keeps its boundary and values.
    EXPECT_EQ(object->sectionOffsets, (Offsets{30}));
    EXPECT_EQ(xOf(*object).values, (std::vector<std::int32_t>{0, 300, 990}));
}

TEST_F(SectionFixture, SplitAfterTheStartGivesAOneFrameLeftPiece)
{
    Object left, right;
    ASSERT_TRUE(object->split(1, left, right, &scene));
    EXPECT_EQ(left.start, 0);
    EXPECT_EQ(left.end, 0);
    EXPECT_TRUE(left.sectionOffsets.empty());
    EXPECT_EQ(right.start, 1);
    EXPECT_EQ(right.end, 99);
    // Offsets count from the piece's own start: the boundary at frame 30 is offset 29 in a piece
    // that begins at 1.
    EXPECT_EQ(right.sectionOffsets, (Offsets{29}));
    // Even a one-frame piece keeps a start and an end value, both taken at frame 0. The right
    // piece starts at 1/30 of the way from 0 to 300, which is 10.
    EXPECT_EQ(xOf(left).values, (std::vector<std::int32_t>{0, 0}));
    EXPECT_EQ(xOf(right).values, (std::vector<std::int32_t>{10, 300, 990}));
}

TEST_F(SectionFixture, SplitRefusesFramesOutsideTheObject)
{
    // Splitting at 0 would leave the left piece without a frame, and 100 is past the end. The last
    // frame, 99, is still allowed and gives a one-frame right piece.
    for (const std::int32_t frame : {-1, 0, 100}) {
        Object left, right;
        EXPECT_FALSE(object->split(frame, left, right, &scene)) << frame;
        EXPECT_TRUE(left.effects.empty());
    }
    Object left, right;
    EXPECT_TRUE(object->split(99, left, right, &scene));
    EXPECT_EQ(right.start, 99);
    EXPECT_EQ(right.end, 99);
}

TEST(EditObjectLength, SetObjectLengthStopsAtNeighboursAndFrameZero)
{
    Scene scene(1);
    auto previous = scene.createObject(0, 0, 9);
    auto object = scene.createObject(0, 20, 29);
    auto next = scene.createObject(0, 40, 49);
    auto first = scene.createObject(1, 5, 9);
    scene.rebuildLayers();
    struct Case {
        std::int32_t length;
        bool fromEnd;
        std::int32_t start, end;
    };
    // With fromEnd the end stays and the start moves; otherwise the reverse. The neighbours leave
    // frames 10 to 39 free, so a length of 100 stops at 10 or at 39. A length of 0 still keeps one
    // frame.
    for (const Case& c : {Case{5, false, 20, 24}, Case{5, true, 25, 29}, Case{100, true, 10, 29},
                          Case{100, false, 20, 39}, Case{0, false, 20, 20}, Case{10, false, 20, 29}}) {
        object->start = 20;
        object->end = 29;
        scene.setObjectLength(*object, c.length, c.fromEnd);
        EXPECT_EQ(object->start, c.start) << c.length << c.fromEnd;
        EXPECT_EQ(object->end, c.end) << c.length << c.fromEnd;
    }
    // Nothing before it: the start stops at frame 0, never below.
    scene.setObjectLength(*first, 100, true);
    EXPECT_EQ(first->start, 0);
    EXPECT_EQ(first->end, 9);
    // An object with sections is left alone.
    object->sectionOffsets = {3};
    // Without the section this would give an end of 22.
    scene.setObjectLength(*object, 3, false);
    EXPECT_EQ(object->end, 29);
}

TEST(EditObjectLength, StretchScalesSectionPoints)
{
    Scene scene(1);
    auto object = scene.createObject(0, 0, 100);
    object->sectionOffsets = {50};
    scene.rebuildLayers();
    scene.stretchObject(*object, 201);
    EXPECT_EQ(object->end, 200);
    // The boundary keeps its share of the span: 50 of 100 becomes 100 of 200.
    EXPECT_EQ(object->sectionOffsets, (Offsets{100}));

    auto single = scene.createObject(1, 10, 20);
    scene.rebuildLayers();
    scene.stretchObject(*single, 1);
    // Stretching to length 1 still leaves two frames, 10 and 11, whereas setObjectLength goes down
    // to one.
    EXPECT_EQ(single->end, 11);

    auto blocked = scene.createObject(2, 0, 9);
    scene.createObject(2, 15, 20);
    scene.rebuildLayers();
    scene.stretchObject(*blocked, 100);
    // The neighbour starts at 15, so the stretch stops one frame before it.
    EXPECT_EQ(blocked->end, 14);
}

TEST(EditObjectLength, SectionLengthShiftsLaterPoints)
{
    Scene scene(1);
    auto object = scene.createObject(0, 0, 99);
    object->sectionOffsets = {30, 60};
    scene.rebuildLayers();
    scene.setSectionLength(*object, 0, 10);
    // The first boundary moves from 30 to 10, and what follows moves by the same 20 frames: 60 to
    // 40 and the end from 99 to 79.
    EXPECT_EQ(object->sectionOffsets, (Offsets{10, 40}));
    EXPECT_EQ(object->end, 79);
    // The last section: E = point n + L.
    scene.setSectionLength(*object, 2, 5);
    // The last section starts at point 40, and 40 + 5 gives 45. No later boundary has to move.
    EXPECT_EQ(object->end, 45);
}

} // namespace
