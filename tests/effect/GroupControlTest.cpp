// The group controls: the video group's matrices against numpy and the
// numbers the behaviour fixes, and the audio group's gains, nested, and
// applied by an audio output.
#include "effect/object/GroupAudioControl.h"
#include "effect/object/GroupControl.h"

#include "edit/Object.h"
#include "edit/Scene.h"
#include "effect/object/AudioOutput.h"
#include "media/AudioBuffer.h"
#include "render/AudioRenderObject.h"
#include "render/RenderObject.h"
#include "support/PythonOracle.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <memory>

namespace {

using Effect::GroupControl;
using Media::Matrix4;

// The value is in the unit the item shows, not in its stored integer steps: the zoom item has a
// default of 100000 over a denominator of 1000, so its default corresponds to set(zoom, 100).
void set(Effect::EffectItemNumber& item, double value)
{
    item.setValue(value, 0);
}

// A 1920 × 1080 scene holding group objects; contexts render frame 0.
struct GroupFixture {
    Edit::Scene scene{0};

    // The frame size feeds the projection, so it has to agree with the 1920 and 1080 written out
    // in the oracle input and in the expected pixel positions below.
    GroupFixture() { scene.setFrameSize(1920, 1080); }

    // The control becomes the object's only effect, which is how a group can be reached from
    // nothing but its object. The caller keeps its own shared pointer to read the matrices after
    // the control has run.
    std::shared_ptr<Edit::Object> place(std::int32_t layer, std::shared_ptr<Effect::EffectBase> control)
    {
        auto object = std::make_shared<Edit::Object>();
        object->start = 0;
        object->end = 99;
        object->layerIndex = layer;
        object->effects = {std::move(control)};
        scene.addObject(object);
        return object;
    }

    // The context the section hands the group: its own object current, the
    // enclosing group (if any) in force.
    Render::RenderObject contextFor(const std::shared_ptr<Edit::Object>& object,
                                    std::shared_ptr<Edit::Object> enclosing = nullptr)
    {
        // The context gets the address of the fixture's scene and a raw pointer to the object, so
        // both must outlive it. A null enclosing object makes the group a top-level one.
        Render::RenderObject context;
        context.scene = &scene;
        context.setCurrentObject(object.get());
        context.groupObject = std::move(enclosing);
        return context;
    }
};

std::array<float, 3> placed(const Matrix4& m, std::array<float, 3> p)
{
    return Media::transformPoint(p, m);
}

TEST(GroupControl, KindBytesAndItems)
{
    GroupControl group;
    // Comparing whole vectors shows the three values together on a failure. The extra parentheses
    // are needed because the preprocessor would otherwise split the macro's arguments at the
    // commas inside the braces.
    EXPECT_EQ((std::vector<int>{group.type, group.media, group.objectClass}), (std::vector<int>{4, 1, 1}));
    EXPECT_STREQ(group.name, L"グループ制御");
    std::vector<std::wstring> names;
    for (const auto* item : group.items)
        names.push_back(item->name);
    // Comparing the full list pins the order and the number of the items as well as their names.
    EXPECT_EQ(names, (std::vector<std::wstring>{L"X", L"Y", L"Z", L"Group", L"X軸回転", L"Y軸回転", L"Z軸回転",
                                                L"拡大率", L"対象レイヤー数"}));
    // 100000 over 1000 is 100.000, so one step of the zoom is 0.001. The planar test below relies
    // on this when it sets 99.999.
    EXPECT_EQ(group.zoom.defaultValue, 100000);
    EXPECT_EQ(group.zoom.denominator, 1000);
    // The address is compared, so the getter has to hand out the control's own item and not a
    // copy.
    EXPECT_EQ(group.getLayerRange(), &group.layerRange);
}

// Reads nine numbers per case and prints 32: the world matrix, then the view matrix, each row by
// row. Points are row vectors, so products apply from left to right: turn about z, y, x, then
// scale, then move. The view shifts the group's position to the origin, projects, and shifts back,
// which puts the vanishing point at that position. With W = 1920, a point at x = 960, z = 0 and a
// group at the origin gives 2048 / 1920 * 960 / 1024 = 1, the right edge.
const char* const kLocalOracle = R"(
import sys
import numpy as np
v = [float(t) for t in sys.stdin.read().split()]
def rz(a):
    c, s = np.cos(a), np.sin(a); return np.array([[c, s, 0, 0], [-s, c, 0, 0], [0, 0, 1, 0], [0, 0, 0, 1]])
def ry(a):
    c, s = np.cos(a), np.sin(a); return np.array([[c, 0, -s, 0], [0, 1, 0, 0], [s, 0, c, 0], [0, 0, 0, 1]])
def rx(a):
    c, s = np.cos(a), np.sin(a); return np.array([[1, 0, 0, 0], [0, c, s, 0], [0, -s, c, 0], [0, 0, 0, 1]])
out = []
for i in range(0, len(v), 9):
    x, y, z, ax, ay, az, zoom, W, H = v[i:i+9]
    k = 0.017453292
    s = zoom * 0.01
    t = np.identity(4); t[3, 0:3] = [x, y, z]
    local = rz(az * k) @ ry(ay * k) @ rx(ax * k) @ np.diag([s, s, s, 1]) @ t
    p = np.zeros((4, 4)); p[0, 0] = 2048 / W; p[1, 1] = -2048 / H; p[2, 3] = 1; p[3, 2] = 51.2
    e = np.identity(4); e[3, 0:3] = [-x, -y, 1024]
    n = np.identity(4); n[3, 0:3] = [2 * x / W, -2 * y / H, 0]
    out += list(local.flatten()) + list((e @ p @ n).flatten())
print(' '.join(repr(float(n)) for n in out))
)";

// One Python run computes the cases together, and each case then gets a fresh group and scene.
// Among the inputs are a zoom of 0, a zoom of 10000 and angles of several full turns.
TEST(GroupControl, MatricesOfATopLevelGroupMatchATranscription)
{
    // The columns are x, y, z, the rotations about x, y and z in degrees, and the zoom in percent.
    // The oracle unpacks them in this order.
    const std::array<float, 7> cases[] = {
        {0, 0, 0, 0, 0, 0, 100},         {100, -50, 25, 10, 20, 30, 150}, {-300, 200, -400, -45, 90, 135, 50},
        {12.5f, 0, 0, 720, -3600, 1, 0}, {0, 0, 1000, 0, 0, 90, 10000},
    };
    std::vector<float> input;
    for (const auto& c : cases) {
        input.insert(input.end(), c.begin(), c.end());
        // The frame size completes the nine numbers per case that the oracle steps by.
        input.insert(input.end(), {1920.0f, 1080.0f});
    }
    const std::vector<float> expected =
        TestSupport::parseFloats(TestSupport::runPython(kLocalOracle, TestSupport::floatText(input)));
    // A failed or short Python run has to stop here, because the loop below indexes expected
    // without a check. Five cases need 160 numbers.
    ASSERT_EQ(expected.size(), std::size(cases) * 32);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        GroupFixture f;
        auto group = std::make_shared<GroupControl>();
        const auto& c = cases[i];
        // The order must follow the columns of cases, since the loop pairs them by index alone.
        Effect::EffectItemNumber* items[] = {&group->x,         &group->y,         &group->z,   &group->rotationX,
                                             &group->rotationY, &group->rotationZ, &group->zoom};
        for (std::size_t k = 0; k < 7; ++k)
            set(*items[k], c[k]);
        auto context = f.contextFor(f.place(0, group));
        // The matrices are computed from the items by this call and stored in the group, so the
        // values must be set before it.
        group->controlVideo(context);
        for (std::size_t k = 0; k < 16; ++k) {
            const float want = expected[i * 32 + k];
            // The tolerance is relative for large entries and absolute below 1: a wanted entry of
            // 1000 may be off by 0.01, an entry of 0 by 0.00001.
            EXPECT_NEAR(group->worldMatrix.m[k], want, 1e-5 * std::max(1.0f, std::fabs(want))) << "world " << k;
            // The view matrix follows the sixteen world entries. In the case with x = -300, row 3
            // adds 320 and -320 to reach 0, so the error of the large terms is judged against the
            // floor of 1.
            const float wantView = expected[i * 32 + 16 + k];
            // Row 3 of the projection subtracts terms of a few hundred: one
            // float rounding of those is 3e-5.
            EXPECT_NEAR(group->viewMatrix.m[k], wantView, 1e-4 * std::max(1.0f, std::fabs(wantView))) << "view " << k;
        }
    }
}

// The inner world matrix is its local matrix times the outer one. The inner origin first moves to
// (100, 0, 0), and the outer turn of 90 degrees about y then takes it to (0, 0, -100).
TEST(GroupControl, NestedGroupMovesAlongTheOuterGroupsTurnedAxis)
{
    GroupFixture f;
    auto outer = std::make_shared<GroupControl>();
    set(outer->rotationY, 90);
    auto inner = std::make_shared<GroupControl>();
    set(inner->x, 100);
    const auto outerObject = f.place(0, outer);
    const auto innerObject = f.place(1, inner);
    auto outerContext = f.contextFor(outerObject);
    // The outer group has to run first, because the inner one builds on the matrices stored in it,
    // reached through the enclosing object. In the other order the inner group would combine with
    // results not yet computed.
    outer->controlVideo(outerContext);
    auto innerContext = f.contextFor(innerObject, outerObject);
    inner->controlVideo(innerContext);

    const auto origin = placed(inner->worldMatrix, {0, 0, 0});
    EXPECT_NEAR(origin[0], 0.0f, 1e-4);
    EXPECT_NEAR(origin[1], 0.0f, 1e-4);
    EXPECT_NEAR(origin[2], -100.0f, 1e-4);
    // The outermost group's projection stays the projection of the nest.
    EXPECT_EQ(inner->viewMatrix, outer->viewMatrix);
    // The inner group is only shifted in x, so the false comes from the turned outer group.
    EXPECT_FALSE(inner->planar);
}

// Clip coordinates are turned back into pixels with half the frame size. The point (500, 250, 0)
// gives clip x = 500 / 960 and clip y = -250 / 540, hence pixel (1460, 790). The sign of y flips
// because pixels count downwards.
TEST(GroupControl, ProjectionKeepsFlatPointsAtTheirScreenPositions)
{
    // The result for z = 0 must not depend on the group's position, so the same points are tried
    // with the group at the centre, off centre and in a corner of the frame.
    for (const auto& [x, y] : {std::array<float, 2>{0, 0}, {300, -120}, {-960, 540}}) {
        const Matrix4 projection = GroupControl::getGroupProjection(x, y, 1920, 1080);
        for (const auto& point : {std::array<float, 3>{0, 0, 0}, {500, 250, 0}, {-700, -33, 0}}) {
            const auto clip = placed(projection, point);
            EXPECT_NEAR((clip[0] + 1) * 960, point[0] + 960, 1e-3);
            EXPECT_NEAR((1 - clip[1]) * 540, point[1] + 540, 1e-3);
            EXPECT_NEAR(clip[2], 0.05f, 1e-7) << "depth of z = 0";
        }
        // A lifted point is drawn smaller about the group's position.
        const auto lifted = placed(projection, {x + 100, y, 1024});
        // At z = 1024 the divisor doubles from 1024 to 2048, so the offset of 100 from the group's
        // position shrinks to 50 while the position itself stays put.
        EXPECT_NEAR((lifted[0] + 1) * 960, x + 960 + 50, 1e-3);
    }
}

// The scale is applied before the move, so a zoom of 0 wipes out the point and its rotation but
// leaves the translation (12, -34, 56).
TEST(GroupControl, ZoomZeroCollapsesObjectsToThePosition)
{
    GroupFixture f;
    auto group = std::make_shared<GroupControl>();
    set(group->x, 12), set(group->y, -34), set(group->z, 56), set(group->rotationZ, 30), set(group->zoom, 0);
    auto context = f.contextFor(f.place(0, group));
    group->controlVideo(context);
    for (const auto& point : {std::array<float, 3>{0, 0, 0}, {100, 200, 300}, {-5, 7, -9}}) {
        const auto p = placed(group->worldMatrix, point);
        EXPECT_NEAR(p[0], 12.0f, 1e-4);
        EXPECT_NEAR(p[1], -34.0f, 1e-4);
        EXPECT_NEAR(p[2], 56.0f, 1e-4);
    }
    EXPECT_FALSE(group->planar);
}

TEST(GroupControl, DefaultGroupLeavesFlatObjectsWhereTheyWereAndIsPlanar)
{
    GroupFixture f;
    auto group = std::make_shared<GroupControl>();
    const auto groupObject = f.place(0, group);
    auto context = f.contextFor(groupObject);
    // Must run before getViewMatrix is asked about the grouped view below, as it fills in the
    // group's matrices.
    group->controlVideo(context);
    EXPECT_TRUE(group->planar);

    // A flat object turned about z and scaled: the placement inside the group
    // equals the placement without it, point for point.
    Effect::OutputView alone;
    alone.positionX = 250, alone.positionY = -80, alone.rotationZ = 33, alone.scaleX = 1.5f;
    // Copying the view and changing only the group object leaves the group as the single
    // difference between the two placements.
    Effect::OutputView grouped = alone;
    grouped.groupObject = groupObject;
    // The ungrouped path needs the frame size passed in, while the grouped path takes no size and
    // finds its group through the view. Only x and y are compared, scaled to pixels; depth is not.
    const Matrix4 without =
        Render::RenderObject::getWorldMatrix(alone) * Render::RenderObject::getScreenMatrix(alone, 1920, 1080);
    const Matrix4 with = Render::RenderObject::getWorldMatrix(grouped) * Render::RenderObject::getViewMatrix(grouped);
    for (const auto& point : {std::array<float, 3>{0, 0, 0}, {64, -32, 0}, {-100, 100, 0}}) {
        const auto a = placed(without, point);
        const auto b = placed(with, point);
        EXPECT_NEAR(a[0] * 960, b[0] * 960, 1e-3);
        EXPECT_NEAR(a[1] * 540, b[1] * 540, 1e-3);
    }
}

// Each change is tried under a planar and a tilted outer group, with new objects per run so that
// no flag carries over.
TEST(GroupControl, PlanarFlagNeedsEveryItemAtRestAndAPlanarOuterGroup)
{
    struct Case {
        const char* name;
        std::function<void(GroupControl&)> change;
        bool planar;
    };
    // Shifts in x and y keep a group planar. The flag follows the item values rather than the
    // resulting matrix: 360 degrees about z turns nothing, yet counts as not planar, and so does a
    // zoom one step below 100.
    const Case cases[] = {
        {"defaults", [](GroupControl&) {}, true},
        {"shifted in x and y", [](GroupControl& g) { set(g.x, 40), set(g.y, -7); }, true},
        {"lifted", [](GroupControl& g) { set(g.z, 0.01); }, false},
        {"zoomed", [](GroupControl& g) { set(g.zoom, 99.999); }, false},
        {"turned about x", [](GroupControl& g) { set(g.rotationX, 0.01); }, false},
        {"turned about y", [](GroupControl& g) { set(g.rotationY, -0.01); }, false},
        {"turned about z", [](GroupControl& g) { set(g.rotationZ, 360); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const bool outerPlanar : {true, false}) {
            GroupFixture f;
            auto outer = std::make_shared<GroupControl>();
            if (!outerPlanar)
                set(outer->rotationX, 45);
            auto inner = std::make_shared<GroupControl>();
            c.change(*inner);
            const auto outerObject = f.place(0, outer);
            const auto innerObject = f.place(1, inner);
            auto outerContext = f.contextFor(outerObject);
            outer->controlVideo(outerContext);
            auto innerContext = f.contextFor(innerObject, outerObject);
            inner->controlVideo(innerContext);
            EXPECT_EQ(inner->planar, outerPlanar && c.planar) << "outer planar " << outerPlanar;
        }
    }
}

// ---------------------------------------------------------------- audio

struct AudioCase {
    // Volume is in percent and balance runs from -100 to 100 in the cases below; left and right
    // are the gains expected from them.
    double volume;
    double balance;
    float left;
    float right;
};

// Volume / 100 is the gain of both sides, and balance lowers only the side it points away from.
// Volume 80 with balance -25 keeps the left at 0.8 and cuts the right to 0.8 * 0.75 = 0.6.
TEST(GroupAudioControl, KindBytesItemsAndGainsOfVolumeAndBalance)
{
    Effect::GroupAudioControl control;
    EXPECT_EQ((std::vector<int>{control.type, control.media, control.objectClass}), (std::vector<int>{4, 2, 2}));
    EXPECT_EQ(control.leftGain, 1.0f);
    // An assertion rather than an expectation, because the next lines index into the list.
    ASSERT_EQ(control.items.size(), 3u);
    EXPECT_EQ(control.items[0]->name, L"音量");
    EXPECT_EQ(control.items[1]->name, L"左右");
    EXPECT_EQ(control.getLayerRange(), &control.layerRange);

    const AudioCase cases[] = {
        {100, 0, 1, 1},        {100, 100, 0, 1},      {100, -100, 1, 0}, {200, 0, 2, 2},
        {50, 50, 0.25f, 0.5f}, {80, -25, 0.8f, 0.6f}, {0, 30, 0, 0},     {1000, 100, 0, 10},
    };
    // One control serves the whole table, so controlAudio has to assign its gains anew. If it
    // multiplied into the old ones, the left gain would stay 0 after the second case.
    for (const AudioCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.volume << " " << c.balance);
        Edit::Object object;
        object.end = 10;
        Render::AudioRenderObject context;
        context.object = &object;
        context.sectionPosition = Effect::SectionPosition(object, 0, 0);
        set(control.volume, c.volume);
        set(control.balance, c.balance);
        control.controlAudio(context);
        EXPECT_FLOAT_EQ(control.leftGain, c.left);
        EXPECT_FLOAT_EQ(control.rightGain, c.right);
    }
}

// A group stores gains that already include those of its enclosing group, so an output needs only
// the innermost group.
TEST(GroupAudioControl, NestedGroupsMultiplyAndAnOutputScalesItsBlockByThem)
{
    Edit::Object object;
    object.end = 10;
    Render::AudioRenderObject context;
    context.object = &object;
    context.sectionPosition = Effect::SectionPosition(object, 0, 0);

    auto outer = std::make_shared<Effect::GroupAudioControl>();
    set(outer->volume, 50);
    set(outer->balance, 20);
    outer->controlAudio(context);
    auto outerObject = std::make_shared<Edit::Object>();
    // The inner group finds the outer one through this object, so the control has to sit in its
    // effect list.
    outerObject->effects = {outer};

    auto inner = std::make_shared<Effect::GroupAudioControl>();
    set(inner->volume, 50);
    context.audioGroupObject = outerObject;
    inner->controlAudio(context);
    // The outer gains are 0.5 * 0.8 = 0.4 on the left and 0.5 on the right; the inner volume
    // halves them to 0.2 and 0.25.
    EXPECT_FLOAT_EQ(inner->leftGain, 0.25f * 0.8f);
    EXPECT_FLOAT_EQ(inner->rightGain, 0.25f);
    set(outer->balance, 0);
    // The outer group is still set as the enclosing one here. Without the reset it would run
    // inside itself and multiply by its own earlier gains.
    context.audioGroupObject.reset();
    outer->controlAudio(context);
    context.audioGroupObject = outerObject;
    // Gains are stored when a group runs, so the inner group must run again to pick up the changed
    // outer balance.
    inner->controlAudio(context);
    EXPECT_FLOAT_EQ(inner->leftGain, 0.25f);
    EXPECT_FLOAT_EQ(inner->rightGain, 0.25f);

    // "音声再生" in the inner group's range: its block scaled by its own and
    // the group's gains, against numpy.
    auto innerObject = std::make_shared<Edit::Object>();
    innerObject->effects = {inner};
    set(inner->balance, -40);
    context.audioGroupObject = outerObject;
    inner->controlAudio(context);
    Render::AudioRenderObject sound = context;
    // The copied context now names the inner group, whose gains are 0.25 on the left and 0.5 * 0.6
    // * 0.5 = 0.15 on the right. With the output's own 1.05 and 1.5 the totals are 0.2625 and
    // 0.225.
    sound.audioGroupObject = innerObject;
    Effect::AudioOutput output;
    output.volume.setValue(150, 0);
    output.balance.setValue(30, 0);

    // Must equal n in the script below, which cuts its input into channels by that number.
    constexpr std::uint32_t kSamples = 37;
    Media::AudioBuffer source;
    source.allocate(kSamples, 2);
    Media::AudioBuffer target;
    target.allocate(kSamples, 2);
    std::vector<float> input;
    for (std::uint32_t i = 0; i < kSamples; ++i) {
        source.getChannelData(0)[i] = std::sin(0.3f * static_cast<float>(i)) * 0.9f;
        source.getChannelData(1)[i] = std::cos(0.17f * static_cast<float>(i)) * 0.7f;
        // The target starts with a different ramp per channel, so overwriting it instead of adding
        // to it, or swapping the channels, would show.
        target.getChannelData(0)[i] = 0.01f * static_cast<float>(i);
        target.getChannelData(1)[i] = -0.02f * static_cast<float>(i);
    }
    // The script expects both source channels first and then both target channels. The target has
    // to be recorded before outputAudio, which changes it in place.
    for (int channel = 0; channel < 2; ++channel)
        for (std::uint32_t i = 0; i < kSamples; ++i)
            input.push_back(source.getChannelData(channel)[i]);
    for (int channel = 0; channel < 2; ++channel)
        for (std::uint32_t i = 0; i < kSamples; ++i)
            input.push_back(target.getChannelData(channel)[i]);
    // For sample 0 the right source is 0.7 and the target 0, so the right result is 0.7 * 0.225 =
    // 0.1575.
    output.outputAudio(sound, target, source);
    const std::vector<float> expected = TestSupport::parseFloats(TestSupport::runPython(R"(
import sys
import numpy as np
v = np.array([float(t) for t in sys.stdin.read().split()], np.float32)
n = 37
src = v[0:2*n].reshape(2, n); dst = v[2*n:4*n].reshape(2, n)
vol = np.float32(1.5)
# the output's own gains: balance 30 lowers the left side
own = np.array([vol * np.float32(0.7), vol], np.float32)
# the inner group: volume 50, balance -40 lowers the right side; times the outer 50 %
group = np.array([0.5 * 0.5, 0.5 * 0.6 * 0.5], np.float32)
out = dst + src * (own * group)[:, None]
print(' '.join(repr(float(x)) for x in out.flatten()))
)",
                                                                                        TestSupport::floatText(input)));
    // Guards the indexing below, where the left channel fills the first 37 of the 74 numbers and
    // the right channel the rest.
    ASSERT_EQ(expected.size(), 2u * kSamples);
    for (int channel = 0; channel < 2; ++channel)
        for (std::uint32_t i = 0; i < kSamples; ++i)
            EXPECT_NEAR(target.getChannelData(channel)[i], expected[channel * kSamples + i], 1e-6)
                << channel << " " << i;
}

} // namespace
