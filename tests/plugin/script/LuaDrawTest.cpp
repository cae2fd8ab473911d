// obj.draw and obj.drawpoly on the two real Lua engines and the headless
// GPU: the vertex list each form and table layout hands the output stage
// (record fields in memory order, texture coordinates in pixels or as
// given), the table form's errors, the placement obj.draw gives the frame
// and the draw target, and the pixels drawn: once per call, not again at the
// script's end, into the tempbuffer at absolute positions, coloured quads
// without an object image, a scene change's own output stage. The positional
// quad is also written from two engines on two threads at once.
// Expected pixels follow from the placement by hand (a 16 × 16 frame with
// its origin at the centre) with a tolerance of one half-float step.

#include "ScriptObjectFixture.h"

#include "plugin/script/LuaInstance.h"
#include "plugin/script/ScriptService.h"

#include "edit/Object.h"
#include "edit/Scene.h"
#include "effect/ScriptEffect.h"
#include "effect/object/SceneChangeScript.h"
#include "effect/object/VideoOutput.h"
#include "media/RenderBuffer.h"
#include "media/ResourceBuffer.h"
#include "media/VertexList.h"
#include "render/RenderObject.h"
#include "render/ResourceCache.h"

#include "support/GpuServices.h"
#include "support/ThrownText.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <thread>

namespace {

using testing::HasSubstr;

using DrawScript = ScriptTest::ScriptProbe;

// seq(a, b) is the table {a, ..., b}; out(...) raises its arguments as one
// text.
const std::string kDrawPrelude =
    std::string("local function seq(a, b) local t = {} for i = a, b do t[#t + 1] = i end return t end ") +
    ScriptTest::kOut;

// A vertex list as its kind and its records' floats in memory order.
struct ListRecords {
    std::string kind;
    std::vector<float> floats;
};

template <class List>
bool describeListAs(const Media::VertexList& list, const char* kind, ListRecords& out)
{
    const auto* typed = dynamic_cast<const List*>(&list);
    if (!typed)
        return false;
    out.kind = kind;
    const auto& records = typed->vertices;
    out.floats.resize(records.size() * sizeof(records[0]) / sizeof(float));
    std::memcpy(out.floats.data(), records.data(), records.size() * sizeof(records[0]));
    return true;
}

ListRecords describeList(const std::shared_ptr<Media::VertexList>& list)
{
    ListRecords out;
    if (!list)
        return out;
    describeListAs<Media::VertexListQuadPosUv>(*list, "QuadPosUv", out) ||
        describeListAs<Media::VertexListTrianglePosUv>(*list, "TrianglePosUv", out) ||
        describeListAs<Media::VertexListQuadPosColor>(*list, "QuadPosColor", out) ||
        describeListAs<Media::VertexListTrianglePosColor>(*list, "TrianglePosColor", out) ||
        describeListAs<Media::VertexListQuadPosUvNorm>(*list, "QuadPosUvNorm", out) ||
        describeListAs<Media::VertexListTrianglePosUvNorm>(*list, "TrianglePosUvNorm", out) ||
        describeListAs<Media::VertexListQuadPosColorNorm>(*list, "QuadPosColorNorm", out) ||
        describeListAs<Media::VertexListTrianglePosColorNorm>(*list, "TrianglePosColorNorm", out);
    return out;
}

// What the output stage was handed by the last draw onto the frame.
struct HandedDraw {
    int calls = 0;
    bool image = false;
    ListRecords list;
    Effect::OutputView view;
};

class LuaDraw : public ScriptTest::ScriptSceneTest {
protected:
    void SetUp() override
    {
        ScriptSceneTest::SetUp();
        scene.setFrameSize(16, 16);
        object->effects = {std::make_shared<DrawScript>(L"input", Effect::EffectType::Input), output, effect};
        render.objectChain = std::make_shared<Render::ObjectChain>(Render::ObjectChain{object});
        render.frameBuffer = frame.get();
        effect->setScriptText({L"描画", ""}, {}, nullptr, GetParam().c_str());
    }

    // Sends draws onto the frame to handed instead of the output stage.
    void captureOutput()
    {
        render.outputVideo = [this](Render::RenderObject& drawn, Media::RenderBuffer&, Media::ResourceBuffer* image) {
            ++handed.calls;
            handed.image = image != nullptr;
            handed.list = describeList(drawn.vertexList);
            handed.view = drawn;
        };
    }

    Outcome run(const std::string& script, std::unique_ptr<Media::ResourceBuffer> image,
                Effect::EffectBase* owner = nullptr)
    {
        return runEffect(owner ? *owner : *effect, render, kDrawPrelude + script, std::move(image));
    }

    // A w × h object image of white at opacity a (premultiplied).
    static std::unique_ptr<Media::ResourceBuffer> white(std::uint32_t w, std::uint32_t h, float a)
    {
        return makeBuffer(w, h, filled(w * h, {a, a, a, a}));
    }

    // Every texel of a 16 × 16 image against colourAt(x, y).
    static void expectPixels(const std::vector<float>& texels,
                             const std::function<std::vector<float>(int, int)>& colourAt, const std::string& what)
    {
        ASSERT_EQ(texels.size(), 16u * 16u * 4u);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) {
                const std::size_t at = (static_cast<std::size_t>(y) * 16 + x) * 4;
                const std::vector<float> got(texels.begin() + static_cast<std::ptrdiff_t>(at),
                                             texels.begin() + static_cast<std::ptrdiff_t>(at + 4));
                SCOPED_TRACE(what + " at " + std::to_string(x) + "," + std::to_string(y));
                TestSupport::expectHalfNear(got, colourAt(x, y));
                if (::testing::Test::HasFailure())
                    return;
            }
    }
    // colour inside the rectangle [left, right) × [top, bottom), 0 outside.
    static void expectRect(const std::vector<float>& texels, int left, int top, int right, int bottom,
                           const std::vector<float>& colour, const std::string& what)
    {
        expectPixels(
            texels,
            [&](int x, int y) {
                return x >= left && x < right && y >= top && y < bottom ? colour : std::vector<float>{0, 0, 0, 0};
            },
            what);
    }

    std::shared_ptr<Effect::VideoOutput> output = std::make_shared<Effect::VideoOutput>();
    std::shared_ptr<DrawScript> effect = std::make_shared<DrawScript>(L"draw");
    std::unique_ptr<Media::RenderBuffer> frame = makeFrame(16, 16, filled(256, {0, 0, 0, 0}));
    HandedDraw handed;
};

INSTANTIATE_TEST_SUITE_P(Engines, LuaDraw, testing::Values("lua", "luaJIT"));

TEST_P(LuaDraw, EachFormHandsTheOutputStageItsRecordsInFieldOrder)
{
    captureOutput();
    // The object image is 8 × 4: pixel u divides by 8, v by 4.
    struct Case {
        const char* script;
        const char* kind;
        std::vector<float> floats;
        float alpha;
    };
    const Case cases[] = {
        // Positional: the whole image by default, vertex 0 top left.
        {"obj.drawpoly(0,0,0, 8,0,0, 8,4,0, 0,4,0)",
         "QuadPosUv",
         {0, 0, 0, 0, 0, 1, 0, 8, 0, 0, 1, 0, 1, 0, 8, 4, 0, 1, 1, 1, 0, 0, 4, 0, 0, 1, 1, 0},
         1.0f},
        // Pixels divided and clamped into 0..1; the 21st argument is alpha.
        {"obj.drawpoly(0,0,0, 1,0,0, 1,1,0, 0,1,0, -10,2, 16,0, 4,4, 0,8, 0.5)",
         "QuadPosUv",
         {0, 0, 0, 0, 0.5f, 1, 0, 1, 0, 0, 1, 0, 1, 0, 1, 1, 0, 0.5f, 1, 1, 0, 0, 1, 0, 0, 1, 1, 0},
         0.5f},
        // 20 numbers: divided, not clamped; argument 2 is alpha.
        {"obj.drawpoly({{0,0,0, 1,0,0, 1,1,0, 0,1,0, -10,2, 16,0, 4,4, 0,8}}, 0.25)",
         "QuadPosUv",
         {0, 0, 0, -1.25f, 0.5f, 1, 0, 1, 0, 0, 2, 0, 1, 0, 1, 1, 0, 0.5f, 1, 1, 0, 0, 1, 0, 0, 2, 1, 0},
         0.25f},
        // 5 numbers: stored as given; size 3 makes triangles.
        {"obj.drawpoly({{0,0,0,0.25,0.5},{10,0,0,1,0},{10,10,0,1,1}}, 3, 0.75)",
         "TrianglePosUv",
         {0, 0, 0, 0.25f, 0.5f, 1, 0, 10, 0, 0, 1, 0, 1, 0, 10, 10, 0, 1, 1, 1, 0},
         0.75f},
        {"obj.drawpoly({seq(1,7), seq(11,17), seq(21,27), seq(31,37)})",
         "QuadPosColor",
         {1, 2, 3, 4, 5, 6, 7, 11, 12, 13, 14, 15, 16, 17, 21, 22, 23, 24, 25, 26, 27, 31, 32, 33, 34, 35, 36, 37},
         1.0f},
        {"obj.drawpoly({seq(1,8), seq(11,18), seq(21,28)}, 3)",
         "TrianglePosUvNorm",
         {1, 2, 3, 6, 7, 8, 4, 5, 1, 0, 11, 12, 13, 16, 17, 18, 14, 15, 1, 0, 21, 22, 23, 26, 27, 28, 24, 25, 1, 0},
         1.0f},
        {"obj.drawpoly({seq(1,10), seq(11,20), seq(21,30)}, 3)",
         "TrianglePosColorNorm",
         {1,  2,  3,  8,  9,  10, 4,  5,  6,  7,  11, 12, 13, 18, 19,
          20, 14, 15, 16, 17, 21, 22, 23, 28, 29, 30, 24, 25, 26, 27},
         1.0f},
        {"obj.drawpoly({seq(1,28)})",
         "QuadPosColor",
         {1, 2, 3, 13, 14, 15, 16, 4, 5, 6, 17, 18, 19, 20, 7, 8, 9, 21, 22, 23, 24, 10, 11, 12, 25, 26, 27, 28},
         1.0f},
        {"obj.drawpoly({seq(1,32)})",
         "QuadPosUvNorm",
         {1, 2, 3, 21, 22, 23, 13.0f / 8, 14.0f / 4, 1, 0, 4,  5,  6,  24, 25, 26, 15.0f / 8, 16.0f / 4, 1, 0,
          7, 8, 9, 27, 28, 29, 17.0f / 8, 18.0f / 4, 1, 0, 10, 11, 12, 30, 31, 32, 19.0f / 8, 20.0f / 4, 1, 0},
         1.0f},
        {"obj.drawpoly({seq(1,40)}, 0.5)",
         "QuadPosColorNorm",
         {1, 2, 3, 29, 30, 31, 13, 14, 15, 16, 4,  5,  6,  32, 33, 34, 17, 18, 19, 20,
          7, 8, 9, 35, 36, 37, 21, 22, 23, 24, 10, 11, 12, 38, 39, 40, 25, 26, 27, 28},
         0.5f},
    };
    for (const Case& each : cases) {
        handed = {};
        render.alpha = 0.5f;
        const Outcome outcome = run(each.script, white(8, 4, 1.0f));
        EXPECT_EQ(outcome.text, "") << each.script;
        EXPECT_EQ(handed.calls, 1) << each.script;
        EXPECT_TRUE(handed.image) << each.script;
        EXPECT_EQ(handed.list.kind, each.kind) << each.script;
        EXPECT_EQ(handed.list.floats, each.floats) << each.script;
        // The copy's alpha is the object's times the given one.
        EXPECT_FLOAT_EQ(handed.view.alpha, 0.5f * each.alpha) << each.script;
        // The object counts as drawn: its image is gone after the run.
        EXPECT_EQ(outcome.image, nullptr) << each.script;
    }
}

TEST_P(LuaDraw, WithoutAnObjectImageOnlyColouredLayoutsDraw)
{
    captureOutput();
    struct Case {
        const char* script;
        int calls;
    };
    const Case cases[] = {
        {"obj.draw()", 0},
        {"obj.drawpoly(0,0,0, 1,0,0, 1,1,0, 0,1,0)", 0},
        {"obj.drawpoly({seq(1,5), seq(1,5), seq(1,5), seq(1,5)})", 0},
        {"obj.drawpoly({seq(1,20)})", 0},
        {"obj.drawpoly({seq(1,7), seq(1,7), seq(1,7), seq(1,7)})", 1},
        {"obj.drawpoly({seq(1,40)})", 1},
    };
    for (const Case& each : cases) {
        handed = {};
        EXPECT_EQ(run(each.script, nullptr).text, "") << each.script;
        EXPECT_EQ(handed.calls, each.calls) << each.script;
        EXPECT_FALSE(handed.image) << each.script;
    }
    // An empty image is no image.
    handed = {};
    EXPECT_EQ(run("obj.draw()", std::make_unique<Media::ResourceBuffer>(0, 0)).text, "");
    EXPECT_EQ(handed.calls, 0);
}

TEST_P(LuaDraw, TheTableFormRejectsWhatNoLayoutDescribes)
{
    captureOutput();
    struct Case {
        const char* script;
        const char* error;
    };
    const Case cases[] = {
        {"obj.drawpoly({seq(1,5), seq(1,5), seq(1,5)})", "invalid vertex num (3/4)"},
        {"obj.drawpoly({seq(1,5), seq(1,5), seq(1,5)}, 5)", "invalid vertex num (3/5)"},
        {"obj.drawpoly({seq(1,6), seq(1,6), seq(1,6), seq(1,6)})", "invalid number of argument"},
        {"obj.drawpoly({seq(1,6), seq(1,6), seq(1,6)})", "invalid vertex num (3/4)"},
        {"obj.drawpoly({seq(1,7), seq(1,5), seq(1,7), seq(1,7)})", "invalid number of argument"},
        {"obj.drawpoly({seq(1,7), seq(1,7), 5, seq(1,7)})", "invalid number of argument"},
        {"obj.drawpoly({seq(1,20), seq(1,21)})", "invalid number of argument"},
        {"obj.drawpoly({seq(1,21)})", "invalid number of argument"},
        {"obj.drawpoly({})", "argument not table"},
        {"obj.drawpoly({5})", "argument not table"},
    };
    for (const Case& each : cases) {
        handed = {};
        // Lua puts the caller's place before a function's error text.
        EXPECT_THAT(run(each.script, white(4, 4, 1.0f)).text, testing::EndsWith(std::string(":1: ") + each.error))
            << each.script;
        EXPECT_EQ(handed.calls, 0) << each.script;
    }
    // Values that are no numbers raise Lua's argument errors.
    EXPECT_THAT(run("obj.drawpoly({{0,0,0,0,'a'}, seq(1,5), seq(1,5)}, 3)", white(4, 4, 1.0f)).text,
                HasSubstr("number expected"));
    EXPECT_THAT(run("obj.drawpoly(0,0,0, 1,0,0, 1,1,0, 0,1)", white(4, 4, 1.0f)).text, HasSubstr("bad argument #12"));
    EXPECT_THAT(run("obj.drawpoly(0,0,0, 1,0,0, 1,1,0, 0,1,0, 5)", white(4, 4, 1.0f)).text,
                HasSubstr("bad argument #14"));
    EXPECT_THAT(run("obj.draw('x')", white(4, 4, 1.0f)).text, HasSubstr("bad argument #1"));
}

TEST_P(LuaDraw, DrawOntoTheFrameMovesTheObjectFromWhereTheScriptLeftIt)
{
    captureOutput();
    render.positionX = 1.0f;
    render.scaleX = 0.5f;
    render.alpha = 0.8f;
    const Outcome outcome = run("obj.oy = 7 obj.draw(3, 4, 5, 2, 0.5, 10, 20, 30)", white(4, 4, 1.0f));
    EXPECT_EQ(outcome.text, "");
    EXPECT_EQ(handed.calls, 1);
    EXPECT_TRUE(handed.image);
    EXPECT_EQ(handed.list.kind, "") << "the object's own quad";
    const Effect::OutputView& view = handed.view;
    EXPECT_FLOAT_EQ(view.positionX, 4.0f);
    EXPECT_FLOAT_EQ(view.positionY, 11.0f);
    EXPECT_FLOAT_EQ(view.positionZ, 5.0f);
    EXPECT_FLOAT_EQ(view.scaleX, 1.0f);
    EXPECT_FLOAT_EQ(view.scaleY, 2.0f);
    EXPECT_FLOAT_EQ(view.alpha, 0.4f);
    EXPECT_FLOAT_EQ(view.rotationX, 10.0f);
    EXPECT_FLOAT_EQ(view.rotationY, 20.0f);
    EXPECT_FLOAT_EQ(view.rotationZ, 30.0f);
    // The render object itself keeps the script's placement, not the draw's.
    EXPECT_FLOAT_EQ(render.positionX, 1.0f);
    EXPECT_EQ(outcome.image, nullptr);
}

TEST_P(LuaDraw, TheObjectIsDrawnExactlyAsOftenAsTheScriptAsks)
{
    // The object task draws whatever image the run leaves.
    const auto frameAfter = [&](const std::string& script) {
        const std::vector<float> clear = filled(256, {0, 0, 0, 0});
        frame->texture->upload(clear.data(), Platform::GpuPixelLayout::Float);
        Outcome outcome = run(script, white(4, 4, 0.5f));
        EXPECT_EQ(outcome.text, "") << script;
        if (outcome.image)
            render.drawOutput(outcome.image.get());
        return frame->texture->readFloat();
    };
    expectRect(frameAfter(""), 6, 6, 10, 10, {0.5f, 0.5f, 0.5f, 0.5f}, "left to the task");
    expectRect(frameAfter("obj.draw()"), 6, 6, 10, 10, {0.5f, 0.5f, 0.5f, 0.5f}, "obj.draw()");
    expectRect(frameAfter("obj.drawpoly(-2,-2,0, 2,-2,0, 2,2,0, -2,2,0)"), 6, 6, 10, 10, {0.5f, 0.5f, 0.5f, 0.5f},
               "drawpoly");
    expectRect(frameAfter("obj.draw() obj.draw()"), 6, 6, 10, 10, {0.75f, 0.75f, 0.75f, 0.75f}, "twice");
    // A draw state cleared after drawing lets the task draw it once more.
    expectRect(frameAfter("obj.draw() obj.setoption('draw_state', false)"), 6, 6, 10, 10, {0.75f, 0.75f, 0.75f, 0.75f},
               "cleared");
}

TEST_P(LuaDraw, TheDrawTargetTakesTheArgumentsAsThePlacement)
{
    // The object's own placement moves the frame draw, not the target's.
    output->x.fromString("5");
    render.positionY = 3.0f;
    const Outcome outcome =
        run("obj.setoption('dst', 'tmp', 16, 16) obj.ox = 2 obj.draw(3) obj.draw(-4, 0, 0, 1, 0.5)", white(4, 4, 1.0f));
    EXPECT_EQ(outcome.text, "");
    const auto target = cache.find("tempbuffer");
    ASSERT_NE(target, nullptr);
    // At x = 3: columns 9..12; at x = -4 with alpha 0.5: columns 2..5.
    expectPixels(
        target->texture->readFloat(),
        [](int x, int y) -> std::vector<float> {
            if (y < 6 || y >= 10)
                return {0, 0, 0, 0};
            if (x >= 9 && x < 13)
                return {1, 1, 1, 1};
            if (x >= 2 && x < 6)
                return {0.5f, 0.5f, 0.5f, 0.5f};
            return {0, 0, 0, 0};
        },
        "tempbuffer");
    // Drawing into the target leaves the draw state alone: the image stays
    // for the task, and the frame is untouched.
    EXPECT_NE(outcome.image, nullptr);
    for (float value : frame->texture->readFloat())
        ASSERT_EQ(value, 0.0f);
}

TEST_P(LuaDraw, AColouredQuadFillsExactlyItsSquareWithColourTimesAlpha)
{
    const std::string quad =
        "obj.drawpoly({{-5,-5,0,1,0,0,1},{5,-5,0,1,0,0,1},{5,5,0,1,0,0,1},{-5,5,0,1,0,0,1}}, 4, 0.5)";
    // Onto the frame, through the chain's output: asking for a tempbuffer
    // that does not exist leaves the target empty.
    EXPECT_EQ(run("obj.setoption('dst', 'tmp') " + quad, nullptr).text, "");
    expectRect(frame->texture->readFloat(), 3, 3, 13, 13, {0.5f, 0, 0, 0.5f}, "frame");
    // Into the draw target; the frame stays as it was.
    const std::vector<float> clear = filled(256, {0, 0, 0, 0});
    frame->texture->upload(clear.data(), Platform::GpuPixelLayout::Float);
    EXPECT_EQ(run("obj.setoption('dst', 'tmp', 16, 16) " + quad, nullptr).text, "");
    expectRect(cache.find("tempbuffer")->texture->readFloat(), 3, 3, 13, 13, {0.5f, 0, 0, 0.5f}, "tempbuffer");
    for (float value : frame->texture->readFloat())
        ASSERT_EQ(value, 0.0f);
}

TEST_P(LuaDraw, ASceneChangeDrawsThroughItsOwnOutputStageOnce)
{
    auto sceneChange = std::make_shared<Effect::SceneChangeScript>(L"scene");
    auto control = std::make_shared<Edit::Object>();
    control->start = 0;
    control->end = 30;
    control->effects = {sceneChange};
    render.object = control.get();
    render.objectChain = std::make_shared<Render::ObjectChain>(Render::ObjectChain{control});
    const Outcome outcome = run("obj.draw()", white(4, 4, 0.5f), sceneChange.get());
    EXPECT_EQ(outcome.text, "");
    EXPECT_EQ(outcome.image, nullptr);
    expectRect(frame->texture->readFloat(), 6, 6, 10, 10, {0.5f, 0.5f, 0.5f, 0.5f}, "scene change");
    // Into a draw target too.
    EXPECT_EQ(run("obj.setoption('dst', 'tmp', 16, 16) obj.draw(3)", white(4, 4, 1.0f), sceneChange.get()).text, "");
    expectRect(cache.find("tempbuffer")->texture->readFloat(), 9, 6, 13, 10, {1, 1, 1, 1}, "scene change target");
}

// Two engines draw positional quads on two threads at once: each output
// stage must see its own thread's corners.
class LuaDrawThreads : public TestSupport::GpuTest {};

TEST_F(LuaDrawThreads, ThePositionalQuadOfOneThreadNeverTakesAnotherThreadsCorners)
{
    Plugin::ScriptService service;
    service.registerPlugin<Plugin::LuaScript>();
    service.registerPlugin<Plugin::LuaJitScript>();
    Media::RenderBuffer unusedFrame;
    std::unique_ptr<Media::ResourceBuffer> images[2] = {makeBuffer(4, 4, filled(16, {1, 1, 1, 1})),
                                                        makeBuffer(4, 4, filled(16, {1, 1, 1, 1}))};
    std::atomic<int> crossed{0};
    std::atomic<int> drawn{0};
    std::string failures[2];
    const auto work = [&](int index, const char* engineName) {
        const float marker = static_cast<float>(index + 1);
        Edit::Object object;
        object.end = 100;
        Render::RenderObject render;
        render.object = &object;
        render.frameBuffer = &unusedFrame;
        render.outputVideo = [&](Render::RenderObject& drawnObject, Media::RenderBuffer&, Media::ResourceBuffer*) {
            // Give the other thread every chance to write in between.
            for (int i = 0; i < 50; ++i)
                std::this_thread::yield();
            const auto* quad = dynamic_cast<const Media::VertexListQuadPosUv*>(drawnObject.vertexList.get());
            if (!quad || quad->vertices.size() != 4) {
                ++crossed;
                return;
            }
            for (const auto& corner : quad->vertices)
                if (corner.x != marker || corner.y != marker)
                    ++crossed;
            ++drawn;
        };
        DrawScript effect(L"threads");
        effect.setScriptText({L"threads", ""}, {}, nullptr, engineName);
        const std::string m = std::to_string(index + 1);
        const std::string script = "for i = 1, 500 do obj.drawpoly(" + m + "," + m + ",0, " + m + "," + m + ",0, " + m +
                                   "," + m + ",0, " + m + "," + m + ",0) end obj.setoption('draw_state', false)";
        try {
            auto instance = effect.makeRunInstance(&render);
            instance->setObjectBuffer(std::move(images[index]));
            instance->executeEffect(script);
            images[index] = instance->takeObjectBuffer();
        } catch (const std::exception& error) {
            failures[index] = error.what();
        }
    };
    std::thread first(work, 0, "lua");
    std::thread second(work, 1, "luaJIT");
    first.join();
    second.join();
    EXPECT_EQ(failures[0], "");
    EXPECT_EQ(failures[1], "");
    EXPECT_EQ(drawn.load(), 1000);
    EXPECT_EQ(crossed.load(), 0);
}

} // namespace
