/*
 * Checks a number item whose value names a layer and whose result is the position of the video
 * input found there, and also how plain number items read legacy track values. The fixture builds
 * a scene, a target object and a rendering context. A test changes one part and then asks for the
 * blended position or for the single points. The item looks for the object on the named layer at
 * the rendered frame and asks its output effect for the view, which a fake answers while noting
 * the context it was given. The legacy tests swap a conversion function shared by all number
 * items, so a guard removes it after use.
 */
#include "edit/Object.h"
#include "edit/Scene.h"
#include "effect/EffectBase.h"
#include "effect/EffectItemLayerObject.h"
#include "effect/EffectItemNumberGroup.h"
#include "render/RenderObject.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

namespace {

using Effect::EffectItemLayerObject;
using Effect::EffectItemNumber;

// An input effect whose kind bytes each test chooses.
class FollowedInput : public Effect::EffectBase {
public:
    FollowedInput(std::uint8_t type, std::uint8_t media) : EffectBase(L"テスト入力", type, media) {}
    // Passes on the current kind bytes, so an effect created after a test changed them gets the
    // changed ones.
    std::shared_ptr<EffectBase> create() override { return std::make_shared<FollowedInput>(type, media); }
};

// An output effect answering with a fixed view and noting the context asked.
class FollowedOutput : public Effect::EffectBase {
public:
    explicit FollowedOutput(Effect::OutputView view)
        : EffectBase(L"テスト出力", Effect::EffectType::Output, Effect::EffectMedia::Video), view(view)
    {
    }
    // The new effect gives the same view but starts with its own counters at their defaults.
    std::shared_ptr<EffectBase> create() override { return std::make_shared<FollowedOutput>(view); }
    // Copies the values out of the context instead of keeping a reference, because the context
    // need not exist, or be unchanged, when the test looks at them.
    Effect::OutputView getOutputView(Render::RenderObject& object) override
    {
        ++calls;
        askedObject = object.object;
        askedFrame = object.frame;
        askedTime = object.time;
        askedSection = object.sectionPosition.sectionIndex;
        return view;
    }
    Effect::OutputView view;
    int calls = 0;
    Edit::Object* askedObject = nullptr;
    // The -1 in these fields differs from what the tests expect, so an effect that was not asked
    // cannot pass for one that was.
    std::int32_t askedFrame = -1;
    double askedTime = -1.0;
    std::int32_t askedSection = -1;
};

// Sets the position only; the rest of the view keeps its defaults.
Effect::OutputView viewAtPosition(float x, float y, float z)
{
    Effect::OutputView view;
    view.positionX = x;
    view.positionY = y;
    view.positionZ = z;
    return view;
}

// A scene whose layer 1 (index 0) holds a video input over frames 0 to 100
// with one section boundary at 20, followed by a control object on layer 3
// that renders at frame 25 and holds the layer item.
struct FollowFixture {
    Edit::Scene scene{0};
    std::shared_ptr<Edit::Object> target = std::make_shared<Edit::Object>();
    std::shared_ptr<FollowedInput> input =
        std::make_shared<FollowedInput>(Effect::EffectType::Input, Effect::EffectMedia::Video);
    // 1.125 and -2.375 have exact binary forms and lie halfway between two hundredths, so they
    // show the rounding rule without floating-point noise.
    std::shared_ptr<FollowedOutput> output = std::make_shared<FollowedOutput>(viewAtPosition(1.125f, -2.375f, 0.25f));
    Edit::Object control;
    // Declared before the item, which adds itself to this list when it is built.
    EffectItemNumber::ItemList owner;
    // Step 0.1, so the layer numbers have a fraction to truncate.
    EffectItemLayerObject item{owner, L"目標レイヤー", 0, 0, 100, 0.1};
    Render::RenderObject render;

    FollowFixture()
    {
        target->start = 0;
        target->end = 100;
        // The boundary puts frame 25 in section 1 of the target, while the control, which has no
        // boundary, is in section 0. The difference shows whose section position reaches the
        // output effect.
        target->sectionOffsets = {20};
        target->layerIndex = 0;
        // The order counts: the item judges the object by its first effect, so the input has to
        // come before the output.
        target->effects = {input, output};
        scene.addObject(target);
        control.start = 0;
        control.end = 100;
        // Layer indices count from 0 but the item names layers from 1, so index 2 is layer 3.
        control.layerIndex = 2;
        render.scene = &scene;
        render.object = &control;
        render.layerIndex = 2;
        render.frame = 25;
        // The time is counted in frames like the frame number, but with a fraction.
        render.time = 25.5;
        render.sectionPosition = Effect::SectionPosition(control, 25, 25.5);
    }
    Effect::EffectItemLayerObject::Position followLayer(double layer)
    {
        // Only point 0 is written, which is enough while the item has a single section point.
        item.setValue(layer, 0);
        return item.getTargetPosition(render);
    }
};

TEST(EffectItemLayerObject, OwnsLinkedXYZInItsOwnList)
{
    EffectItemNumber::ItemList owner;
    EffectItemLayerObject item(owner, L"目標レイヤー", 0, 0, 100, 1);
    // Only the layer item enters the caller's list. The axes and their group go into the item's
    // own list, three numbers followed by the group, so they do not show up beside it.
    ASSERT_EQ(owner.size(), 1u);
    EXPECT_EQ(owner[0], &item);
    ASSERT_EQ(item.items.size(), 4u);
    const wchar_t* names[] = {L"X", L"Y", L"Z"};
    for (std::size_t i = 0; i < 3; ++i) {
        const auto& axis = item.items[i]->to<EffectItemNumber>();
        EXPECT_EQ(axis.name, names[i]);
        EXPECT_EQ(axis.kind, Effect::ItemKind::Number);
        EXPECT_EQ(axis.defaultValue, 0);
        // The limits are stored in hundredths, as the denominator says, so they stand for
        // -100000.00 and 100000.00.
        EXPECT_EQ(axis.minValue, -10000000);
        EXPECT_EQ(axis.maxValue, 10000000);
        EXPECT_EQ(axis.denominator, 100);
        EXPECT_EQ(axis.group, &item.positionGroup);
    }
    const auto& group = item.items[3]->to<Effect::EffectItemNumberGroup>();
    EXPECT_EQ(group.name, L"Group");
    EXPECT_EQ(group.kind, Effect::ItemKind::NumberGroup);
    EXPECT_TRUE(group.linked);
    // The members are compared by address: the group has to link the item's own axes, in the order
    // X, Y, Z.
    EXPECT_EQ(group.members, (std::vector<EffectItemNumber*>{&item.positionX, &item.positionY, &item.positionZ}));
    // The layer item itself belongs to no group.
    EXPECT_EQ(item.group, nullptr);
}

TEST(EffectItemLayerObject, FollowsTheInputOnTheNamedLayerRoundingHalvesAway)
{
    FollowFixture f;
    // 1.9 names layer 1: the layer number is truncated.
    const auto p = f.followLayer(1.9);
    // Positions are rounded to hundredths, halves away from zero: 1.125 is 112.5 hundredths and
    // becomes 113, and -2.375 is -237.5 and becomes -238.
    EXPECT_FLOAT_EQ(p.x, 1.13f);
    EXPECT_FLOAT_EQ(p.y, -2.38f);
    EXPECT_FLOAT_EQ(p.z, 0.25f);
    // Gives one entry for each section point, in whole hundredths, before any movement is applied.
    // This item has one point, so each axis has one entry.
    const auto points = f.item.getFollowedPoints(f.render);
    EXPECT_EQ(points.x, (std::vector<std::int32_t>{113}));
    EXPECT_EQ(points.y, (std::vector<std::int32_t>{-238}));
    EXPECT_EQ(points.z, (std::vector<std::int32_t>{25}));
    // The output effect was asked for the followed object at the same time,
    // with that object's own section position (once per call).
    EXPECT_EQ(f.output->calls, 2);
    EXPECT_EQ(f.output->askedObject, f.target.get());
    EXPECT_EQ(f.output->askedFrame, 25);
    EXPECT_DOUBLE_EQ(f.output->askedTime, 25.5);
    // Frame 25 lies past the target's boundary at 20, so the index is 1. The control's own
    // position would have given 0.
    EXPECT_EQ(f.output->askedSection, 1);
    // The caller's context is left as it was.
    EXPECT_EQ(f.render.object, &f.control);
    // Still 0, so the section position of the target was not written into the caller's context.
    EXPECT_EQ(f.render.sectionPosition.sectionIndex, 0);
}

TEST(EffectItemLayerObject, GivesZeroWithoutAVisibleEnabledVideoInput)
{
    namespace EffectMedia = Effect::EffectMedia;
    namespace EffectType = Effect::EffectType;
    struct Case {
        const char* what;
        double layer;
        // Left empty when the layer number alone makes the case; the loop tests for that, since
        // calling an empty std::function throws.
        std::function<void(FollowFixture&)> change;
    };
    // Each entry breaks one condition for following. The object that starts at 26 and the one that
    // ends at 24 miss the rendered frame 25 by a single frame, and resizing the effects to 1
    // leaves the input without its output effect.
    const Case cases[] = {
        {"layer 0", 0, {}},
        {"layer 0.9 truncates to 0", 0.9, {}},
        {"negative layer", -1, {}},
        {"above the layer count", 2, {}},
        {"hidden layer", 1, [](FollowFixture& f) { f.scene.setLayerHidden(0, true); }},
        {"no object at the frame", 1, [](FollowFixture& f) { f.target->start = 26; }},
        {"object ended before the frame", 1, [](FollowFixture& f) { f.target->end = 24; }},
        {"first effect disabled", 1, [](FollowFixture& f) { f.input->disable = true; }},
        {"filter object, all effects disabled", 1,
         [](FollowFixture& f) {
             // The kind of the first effect makes this a filter object. Disabling both effects
             // leaves it with none enabled, unlike the next case.
             f.input->type = EffectType::Filter;
             f.input->disable = true;
             f.output->disable = true;
         }},
        {"filter object, some effects enabled", 1, [](FollowFixture& f) { f.input->type = EffectType::Filter; }},
        {"audio input", 1, [](FollowFixture& f) { f.input->media = EffectMedia::Audio; }},
        {"camera input", 1, [](FollowFixture& f) { f.input->media = EffectMedia::Camera; }},
        {"first effect a control", 1, [](FollowFixture& f) { f.input->type = EffectType::Control; }},
        {"input without an output effect", 1, [](FollowFixture& f) { f.target->effects.resize(1); }},
    };
    for (const auto& c : cases) {
        // A new fixture for each case, so that one change does not carry over into the next.
        FollowFixture f;
        // Positions stored in the item play no part.
        f.item.positionX.values = {999};
        if (c.change)
            c.change(f);
        const auto p = f.followLayer(c.layer);
        EXPECT_EQ(p.x, 0.0f) << c.what;
        EXPECT_EQ(p.y, 0.0f) << c.what;
        EXPECT_EQ(p.z, 0.0f) << c.what;
        // A point with nothing to follow still keeps its entry, as 0, so the points stay in step
        // with the sections.
        EXPECT_EQ(f.item.getFollowedPoints(f.render).x, (std::vector<std::int32_t>{0})) << c.what;
        EXPECT_EQ(f.output->calls, 0) << c.what;
    }
}

TEST(EffectItemLayerObject, VideoAndAudioInputCounts)
{
    FollowFixture f;
    // This kind carries a picture as well as sound, so it is followed, unlike the plain audio
    // input in the table above.
    f.input->media = Effect::EffectMedia::VideoAudio;
    EXPECT_FLOAT_EQ(f.followLayer(1).x, 1.13f);
}

TEST(EffectItemLayerObject, EachSectionPointFollowsItsLayerAndTheMovementBlends)
{
    FollowFixture f;
    // A second input on layer 2 placed at (-4, 8, 1).
    auto second = std::make_shared<Edit::Object>();
    // Frames 10 to 40 include the rendered frame 25 but not frame 0, where the section point
    // naming this layer lies. The point is followed all the same, so layers are searched at the
    // rendered frame and not at the frame of each point.
    second->start = 10;
    second->end = 40;
    second->layerIndex = 1;
    second->effects = {std::make_shared<FollowedInput>(Effect::EffectType::Input, Effect::EffectMedia::Video),
                       std::make_shared<FollowedOutput>(viewAtPosition(-4.0f, 8.0f, 1.0f))};
    f.scene.addObject(second);

    // The control has sections [0, 50) and [50, 100]: three section points
    // naming layers 2, none and 1, moving linearly with acceleration.
    f.control.sectionOffsets = {50};
    f.item.movement = Effect::findMovement(L"直線移動");
    f.item.flags = EffectItemNumber::accelerate;
    f.item.resizeValues(3);
    // Two sections have three points. The values count tenths, so 20 is layer 2, 0 is no layer and
    // 10 is layer 1.
    f.item.values = {20, 0, 10};
    // The fixture worked out the section position before the control had a boundary, so it has to
    // be computed again.
    f.render.sectionPosition = Effect::SectionPosition(f.control, 25, 25.5);
    const auto storedValues = f.item.positionX.values;
    const auto* storedMovement = f.item.positionX.movement;
    const auto storedFlags = f.item.positionX.flags;
    const auto p = f.item.getTargetPosition(f.render);
    // Render threads share the item: the stored X, Y and Z are not written.
    EXPECT_EQ(f.item.positionX.values, storedValues);
    EXPECT_EQ(f.item.positionX.movement, storedMovement);
    EXPECT_EQ(f.item.positionX.flags, storedFlags);

    const auto points = f.item.getFollowedPoints(f.render);
    // The first point takes -4 as -400, the second has no layer and gives 0, and the third is
    // 1.125 rounded to 113.
    EXPECT_EQ(points.x, (std::vector<std::int32_t>{-400, 0, 113}));
    EXPECT_EQ(points.y, (std::vector<std::int32_t>{800, 0, -238}));
    EXPECT_EQ(points.z, (std::vector<std::int32_t>{100, 0, 25}));
    // The result is what an item holding those points, with this item's
    // movement and flags, gives at the context's frame.
    auto expectedX = f.item.positionX.clone();
    // The clone of X brings the denominator 100 with it, so the followed points, already in
    // hundredths, can be used as its values unchanged. Working on a clone leaves the item alone.
    auto& x = static_cast<EffectItemNumber&>(*expectedX);
    x.movement = f.item.movement;
    x.flags = f.item.flags;
    x.timeCurve = f.item.timeCurve;
    x.movementParams = f.item.movementParams;
    x.values = points.x;
    EXPECT_FLOAT_EQ(p.x, static_cast<float>(x.getValue(f.render)));
    // Between -4 and 0 at ratio 25.5 / 50 of section 0, accelerated.
    EXPECT_GT(p.x, -4.0f);
    // Without acceleration the ratio 0.51 would give -4 * 0.49 = -1.96. An accelerated movement
    // starts slowly and is still closer to -4 at that moment.
    EXPECT_LT(p.x, -4.0f * (1.0f - 25.5f / 50.0f));

    // With one point the result is that point's position.
    f.item.movement = Effect::findMovement(L"移動無し");
    f.item.flags = 0;
    f.item.resizeValues(1);
    f.item.values = {20};
    const auto single = f.item.getTargetPosition(f.render);
    EXPECT_FLOAT_EQ(single.x, -4.0f);
    EXPECT_FLOAT_EQ(single.y, 8.0f);
    EXPECT_FLOAT_EQ(single.z, 1.0f);
}

// Installs a track-value conversion for one test and removes it afterwards.
struct TrackConversionGuard {
    explicit TrackConversionGuard(EffectItemNumber::TrackValueConversion conversion)
    {
        EffectItemNumber::convertSkoTrackValue = std::move(conversion);
    }
    // The installed function may hold references to local variables of a test. Clearing it here
    // also covers a test that ends early through an exception.
    ~TrackConversionGuard() { EffectItemNumber::convertSkoTrackValue = nullptr; }
};

TEST(EffectItemNumberLegacy, ConvertsTrackValuesUnlessAlreadyConverted)
{
    struct Case {
        bool installed;
        bool alreadyConverted;
        const char* text;
        const char* expected;
        int conversions;
    };
    // "legacy" is no number, so the first case can pass only if the converted text is what gets
    // read. In the other cases the text is read as it stands, either because it is marked as
    // converted or because no function is installed.
    const Case cases[] = {
        {true, false, "legacy", "1.50,2.50,直線移動,0", 1},
        {true, true, "3.25", "3.25", 0},
        {false, false, "3.25", "3.25", 0},
        {false, true, "0.00,-1.00,直線移動,4", "0.00,-1.00,直線移動,4", 0},
    };
    for (const auto& c : cases) {
        int conversions = 0;
        std::string seen;
        TrackConversionGuard guard(c.installed ? EffectItemNumber::TrackValueConversion([&](const std::string& text) {
            ++conversions;
            seen = text;
            return std::string("1.50,2.50,直線移動,0");
        })
                                               : nullptr);
        EffectItemNumber::ItemList items;
        EffectItemNumber item(items, L"X", 0, -100, 100, 0.01);
        // The call goes through the base type, so it has to reach the number item's own handling
        // from there.
        Effect::EffectItem& base = item;
        base.fromSkoKeyValue(c.text, L"X", L"テスト", c.alreadyConverted);
        EXPECT_EQ(item.toString(), c.expected) << c.text;
        EXPECT_EQ(conversions, c.conversions) << c.text;
        // The text is noted only when the conversion ran; otherwise seen stays empty and there is
        // nothing to compare.
        if (c.conversions) {
            EXPECT_EQ(seen, c.text);
        }
    }
}

TEST(EffectItemNumberLegacy, AFailedConversionLeavesTheValue)
{
    TrackConversionGuard guard(
        [](const std::string&) -> std::string { throw std::invalid_argument("bad track value"); });
    EffectItemNumber::ItemList items;
    EffectItemNumber item(items, L"X", 0, -100, 100, 0.01);
    item.setValue(7, 0);
    // The exception passes through to the caller, and the 7 set before is still there afterwards.
    // The conversion therefore has to succeed before the item is changed.
    EXPECT_THROW(item.fromSkoKeyValue("1,2,x", L"X", L"テスト", false), std::invalid_argument);
    EXPECT_EQ(item.toString(), "7.00");
}

} // namespace
