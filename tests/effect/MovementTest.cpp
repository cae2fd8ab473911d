/*
 * Checks how the stored values of an item turn into one number for a frame, for the built-in
 * movements and for movements written as scripts. Most tests build a Fixture, which ties an item,
 * an object and a render context together, and ask it for values; the time-controlled ones set the
 * position by hand instead. The random movement is compared with a Python program run as a
 * separate process. Script movements run against a recording host whose result or error the test
 * sets before asking for a value.
 */
#include "effect/RecordingEffectHost.h"

#include "edit/Object.h"
#include "effect/BasicMovements.h"
#include "effect/EffectItemNumber.h"
#include "effect/ScriptMovement.h"
#include "render/RenderObject.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>

namespace {

using Effect::EffectItemNumber;

// The render context points at the object inside the same fixture, so a fixture must not be
// copied: the copy would still point at the first one's object.
struct Fixture {
    EffectItemNumber::ItemList items;
    EffectItemNumber item{items, L"X", 0, -100000, 100000, 0.01};
    Edit::Object object;
    Render::RenderObject render;

    Fixture(const wchar_t* movement, std::vector<double> values, std::int32_t start, std::int32_t end,
            std::vector<std::int32_t> bounds = {})
    {
        item.movement = Effect::findMovement(movement);
        // The values given by the test must be the whole list, so whatever the item starts with is
        // removed first.
        item.values.clear();
        for (double v : values)
            item.values.push_back(Effect::nearest(v * 100));
        object.start = start;
        object.end = end;
        object.sectionOffsets = std::move(bounds);
        render.object = &object;
    }
    // The frame counts on the same scale as object.start, not from the object's beginning. The
    // section position is built anew on each call, so a test may change the object's end or
    // sections between two calls.
    double at(std::int32_t frame)
    {
        render.frame = frame;
        render.time = frame;
        render.sectionPosition = Effect::SectionPosition(object, frame, frame);
        return item.getValue(render);
    }
};

TEST(Movements, TableOfTheNineBuiltIns)
{
    struct Row {
        const wchar_t* name;
        int valueCount, accelerate, decelerate, twoPoint, synced, menu, timeControl;
        std::vector<double> params;
    };
    // The two time-controlled movements are also the two that aren't section-synced, 再生範囲 is the
    // one kept out of the menu, and the random movement alone has a default parameter.
    const Row rows[] = {
        {L"移動無し", 1, -1, -1, 0, 1, 1, 0, {}},        {L"再生範囲", 2, -1, -1, 0, 1, 0, 0, {}},
        {L"直線移動", -1, 0, 0, 0, 1, 1, 0, {}},         {L"直線移動(時間制御)", -1, 0, 0, 0, 0, 1, 1, {}},
        {L"補間移動", -1, 1, 1, -1, 1, 1, 0, {}},        {L"補間移動(時間制御)", -1, -1, -1, -1, 0, 1, 1, {}},
        {L"ランダム移動", -1, -1, -1, 2, 1, 1, 0, {15}}, {L"瞬間移動", -1, -1, -1, -1, 1, 1, 0, {}},
        {L"移動量指定", -1, -1, -1, 2, 1, 1, 0, {}},
    };
    ASSERT_EQ(Effect::builtInMovements().size(), std::size(rows));
    for (const auto& row : rows) {
        const auto& m = *Effect::findMovement(row.name);
        EXPECT_EQ(m.valueCount, row.valueCount);
        EXPECT_EQ(m.accelerateDefault, row.accelerate);
        EXPECT_EQ(m.decelerateDefault, row.decelerate);
        EXPECT_EQ(m.twoPointDefault, row.twoPoint);
        EXPECT_EQ(m.sectionSynced, row.synced);
        EXPECT_EQ(m.showInMenu, row.menu);
        EXPECT_EQ(m.timeControl, row.timeControl);
        EXPECT_EQ(m.defaultParams, row.params);
        EXPECT_TRUE(m.defaultTimeCurve.empty());
    }
    // The table is searched by name above, so the place of the first entry needs its own check.
    EXPECT_EQ(Effect::builtInMovements().front()->name, L"移動無し");
}

TEST(Movements, SectionSyncedValues)
{
    Fixture linear(L"直線移動", {0, 100}, 0, 10);
    EXPECT_DOUBLE_EQ(linear.at(5), 50);
    linear.item.flags = EffectItemNumber::accelerate;
    linear.object.sectionOffsets = {10};
    linear.object.end = 20;
    // Written straight into the item, so these are stored steps: 10000 stands for 100. With
    // acceleration on, the first section starts slowly and frame 5 gives 31.25, where the straight
    // line gave 50.
    linear.item.values = {0, 10000, 10000};
    EXPECT_DOUBLE_EQ(linear.at(5), 31.25);

    // Each section holds its starting value, so 0 lasts through frame 9 and 50 runs from frame 10
    // to the very end. The third value is never shown, which is why it can't be edited.
    Fixture jump(L"瞬間移動", {0, 50, 100}, 0, 20, {10});
    EXPECT_DOUBLE_EQ(jump.at(0), 0);
    EXPECT_DOUBLE_EQ(jump.at(9), 0);
    EXPECT_DOUBLE_EQ(jump.at(10), 50);
    EXPECT_DOUBLE_EQ(jump.at(20), 50);
    EXPECT_FALSE(jump.item.movement->canEditValue(jump.item, 2));

    // The first value is the start and the second the change per frame: ten frames in, 10 + 2 × 10
    // = 30. As a two-point movement it ignores the section bound at 5.
    Fixture speed(L"移動量指定", {10, 2}, 100, 200, {5});
    speed.item.flags = EffectItemNumber::twoPoint;
    EXPECT_DOUBLE_EQ(speed.at(100), 10);
    EXPECT_DOUBLE_EQ(speed.at(110), 30);

    // Equal points must give a flat curve, including at the section bound and at both ends.
    Fixture flat(L"補間移動", {7, 7, 7}, 0, 20, {10});
    for (int frame : {0, 3, 10, 17, 20})
        EXPECT_NEAR(flat.at(frame), 7, 1e-12);
}

TEST(Movements, RandomEdges)
{
    // Both limits are 42, so the range is zero and the noise has nothing to scale.
    Fixture same(L"ランダム移動", {42, 42}, 0, 100);
    same.item.movementParams = {15};
    for (int frame : {0, 7, 33, 99})
        EXPECT_DOUBLE_EQ(same.at(frame), 42);

    // A period of 0 acts like 1, which keeps the division by the period defined.
    Fixture zero(L"ランダム移動", {0, 100}, 0, 100);
    Fixture one(L"ランダム移動", {0, 100}, 0, 100);
    zero.item.movementParams = {0};
    one.item.movementParams = {1};
    for (int frame : {0, 5, 50})
        EXPECT_DOUBLE_EQ(zero.at(frame), one.at(frame));

    // The character index is part of the seed, so another character gets another curve. Ten frames
    // are compared because a single one could agree by chance.
    Fixture other(L"ランダム移動", {0, 100}, 0, 100);
    other.item.movementParams = {1};
    other.render.characterIndex = 1;
    bool differs = false;
    for (int frame = 0; frame < 10; ++frame)
        differs = differs || other.at(frame) != one.at(frame);
    EXPECT_TRUE(differs);
}

// The same hash, noise and curve written from the description in Python.
const char* randomTranscription = R"PY(
import struct
M=(1<<64)-1
def fnv(name):
    h=14695981039346656037
    for b in name.encode('utf-16-le'):
        h=((h^b)*1099511628211)&M
    return h
def item_hash(name,den,mn,mx):
    h=fnv(name); m=0xFFFFFFFF
    return ((((((den<<8)&m)^(mx&m))<<8)&m)^(h>>32)^(mn&m)^(h&m))&m
def sx(v):
    v&=0xFFFFFFFF
    return (v-(1<<32) if v>=1<<31 else v)&M
def noise(seed,k):
    C1,C2,C3,C4=0x137BD137BD137BD1,0x37BD137BD137BD13,0x7BD137BD137BD137,0xBD137BD137BD137B
    s=sx(seed);n=sx(k)
    a=(n*97553+s*135829)&M
    b=((((a<<17)&M)^a^C1)+s)&M
    c=(((b>>19)^b^C2)+n)&M
    d=((((c<<41)&M)^c^C3)+s)&M
    e=(((d>>47)^d^C4)+n)&M
    f=(e*97555-(e//135829)*135829)&M
    g=((f<<17)&M)^f^C1
    h=(g>>19)^g^C2
    j=((h<<41)&M)^h^C3
    r=((j>>47)^j^C4)%4294967297
    fr=struct.unpack('f',struct.pack('f',float(r)))[0]
    return struct.unpack('f',struct.pack('f',fr*2.0**-32))[0]
def smooth(a,b,c):
    d=c-a; s=(b-c)**2+(a-b)**2; q=d*d+s
    return b if q<1 else b+0.5*s*d/q
def bez(p0,p1,p2,p3,t):
    u=1-t
    return u*u*u*p0+3*u*u*t*p1+3*u*t*t*p2+t*t*t*p3
name='中心X'; den=100; mn=-5000*100; mx=5000*100
lo,hi=-3.5,250.25; index,start,layer,period=3,120,4,15
seed=(item_hash(name,den,mn,mx)^((((index<<8)^start)<<8)&0xFFFFFFFF)^layer)&0xFFFFFFFF
print(item_hash(name,den,mn,mx))
for off in range(0,61,4):
    x=off/period; n=int(x); t=x-n; rg=hi-lo
    P=[lo+noise(seed,k)*rg for k in (n-1,n,n+1,n+2)]
    print(repr(bez(P[1],smooth(P[0],P[1],P[2]),smooth(P[3],P[2],P[1]),P[2],t)))
)PY";

// The program prints the item's hash and then one value for each fourth frame offset from 0 to 60.
// With a period of 15, offset 20 gives x = 1.33, so the curve runs between noise points 1 and 2 at
// a third of the way, with points 0 and 3 shaping its handles. The name, limits, start, layer,
// character index and period below must equal those in the script, as they feed the hash, the seed
// or the curve.
TEST(Movements, RandomCurveMatchesPythonTranscription)
{
    // The transcription is written to the test's temporary folder, never
    // into the working folder.
    const std::string scriptPath = testing::TempDir() + "random_transcription.py";
    std::FILE* script = std::fopen(scriptPath.c_str(), "w");
    ASSERT_NE(script, nullptr);
    std::fputs(randomTranscription, script);
    // Closing writes out the buffered text; Python could otherwise read an incomplete script.
    std::fclose(script);
    std::FILE* pipe = popen(("/usr/bin/python3 '" + scriptPath + "'").c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char buffer[256];
    // A line longer than the buffer arrives in pieces and is joined again here. The output is read
    // to its end before pclose, whose result shows whether Python succeeded.
    while (std::fgets(buffer, sizeof buffer, pipe))
        output += buffer;
    ASSERT_EQ(pclose(pipe), 0);
    std::istringstream lines(output);

    EffectItemNumber::ItemList items;
    EffectItemNumber item(items, L"中心X", 0, -5000, 5000, 0.01);
    item.movement = Effect::findMovement(L"ランダム移動");
    item.values = {-350, 25025};
    item.movementParams = {15};
    item.flags = EffectItemNumber::twoPoint;
    Edit::Object object;
    object.start = 120;
    object.end = 200;
    Render::RenderObject render;
    render.object = &object;
    render.characterIndex = 3;
    render.layerIndex = 4;
    std::uint64_t hash = 0;
    lines >> hash;
    EXPECT_EQ(item.getHash(), hash);
    for (int offset = 0; offset <= 60; offset += 4) {
        double expected = 0;
        lines >> expected;
        // Python's repr prints enough digits to restore the same double, so the text in between
        // costs no precision.
        EXPECT_DOUBLE_EQ(item.getSectionValue(render, 120 + offset), expected) << offset;
    }
}

TEST(Movements, TimeControlledByPathLength)
{
    Fixture linear(L"直線移動(時間制御)", {0, 10, 30}, 0, 20, {10});
    // The ratio is set by hand and getValue called directly, since at() would overwrite the
    // position. The path from 0 over 10 to 30 is 30 long, so half of it is 15, and the middle
    // point lies at 10 / 30, a third of the way.
    linear.render.sectionPosition.objectRatio = 0.5;
    linear.render.sectionPosition.sectionCount = 2;
    EXPECT_DOUBLE_EQ(linear.item.getValue(linear.render), 15);
    EXPECT_EQ(linear.item.movement->getSectionRatios(linear.object, linear.item), (std::vector<double>{1.0 / 3}));
    linear.item.flags = EffectItemNumber::accelerate;
    EXPECT_DOUBLE_EQ(linear.item.getValue(linear.render), 10);

    // One value: that value, for both time-controlled movements.
    for (const wchar_t* name : {L"直線移動(時間制御)", L"補間移動(時間制御)"}) {
        // One value leaves a path of length zero, which must not lead to a division by it.
        Fixture single(name, {7}, 0, 20);
        single.render.sectionPosition.objectRatio = 0.6;
        EXPECT_DOUBLE_EQ(single.item.getValue(single.render), 7);
        EXPECT_EQ(single.item.movement->getSectionIndex(single.item, single.render.sectionPosition), 0);
    }
    Fixture curve(L"補間移動(時間制御)", {0, 100}, 0, 20);
    curve.render.sectionPosition.objectRatio = 0.0;
    EXPECT_NEAR(curve.item.getValue(curve.render), 0, 1e-9);
    curve.render.sectionPosition.objectRatio = 1.0;
    EXPECT_NEAR(curve.item.getValue(curve.render), 100, 1e-9);
}

TEST(ScriptMovement, HeaderDirectives)
{
    struct Case {
        std::string script;
        int accelerate, decelerate, twoPoint;
        std::vector<double> params;
        int timeControl;
    };
    // Repeated param lines add up, and a blank number counts as 0. Directives inside a block
    // comment are skipped, while those after it count. A lone carriage return ends a line, and
    // speed without numbers means 0 for both. Where speed is absent, both defaults stay at -1.
    const Case cases[] = {
        {"--speed:1,0\nreturn 1", 1, 0, 0, {}, 0},
        {"--speed\r\n", 0, 0, 0, {}, 0},
        {"--param:15,20\n--param: \n", -1, -1, 0, {15, 0}, 0},
        {"--[[\n--twopoint\n--param:3\n]]\n--timecontrol", -1, -1, 0, {}, 1},
        {"--twopoint\r--parameter:2.5", -1, -1, 2, {2.5}, 0},
        {"--param:x\n--twopoint", -1, -1, 0, {}, 0}, // an error ends the reading
    };
    for (const auto& c : cases) {
        Effect::ScriptMovement movement(L"test", c.script);
        // The label is optional to the caller: null means it isn't wanted.
        movement.makeScriptParams(nullptr);
        EXPECT_EQ(movement.accelerateDefault, c.accelerate) << c.script;
        EXPECT_EQ(movement.decelerateDefault, c.decelerate) << c.script;
        EXPECT_EQ(movement.twoPointDefault, c.twoPoint) << c.script;
        EXPECT_EQ(movement.defaultParams, c.params) << c.script;
        EXPECT_EQ(movement.timeControl, c.timeControl) << c.script;
        EXPECT_EQ(movement.engineName, "luaJIT");
    }
}

TEST(ScriptMovement, RunsThroughTheEngineAndGivesZeroOnFailure)
{
    EffectTest::RecordingEffectHost host;
    Effect::ScriptMovement movement(L"test", "--script:fake\n--label:ラベル\nreturn 3");
    std::wstring label;
    movement.makeScriptParams(&label);
    EXPECT_EQ(label, L"ラベル");
    Fixture fixture(L"直線移動", {0, 1}, 0, 10);
    // The item keeps only a pointer, so the script movement is declared before the fixture and
    // outlives it. The fixture's linear movement is just a placeholder.
    fixture.item.movement = &movement;
    host.scriptResult = 3.5;
    EXPECT_DOUBLE_EQ(fixture.at(2), 3.5);
    // The result is still set to 3.5, so the 0 below shows that an error overrides it.
    host.scriptError = "boom";
    EXPECT_DOUBLE_EQ(fixture.at(3), 0);
    // The engine name comes from the script directive in place of luaJIT, and the engine gets the
    // full text, header lines included.
    EXPECT_EQ(host.calls.back(), "executeMovement fake --script:fake\n--label:ラベル\nreturn 3");
}

} // namespace
