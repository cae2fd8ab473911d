// obj.setoption and obj.getoption on the two real Lua engines and the
// headless GPU: what each option stores in the render object or the run,
// the draw target made, kept and cleared in the request's image cache, the
// facts getoption reads (track movement, sections, neighbouring script
// effects, camera parameters) and the errors and log lines of bad names.
// Values come back as the text of error(..., 0).

#include "ScriptObjectFixture.h"

#include "plugin/script/LuaInstance.h"
#include "plugin/script/ScriptService.h"

#include "anchor/AnchorList.h"
#include "edit/Object.h"
#include "edit/Scene.h"
#include "effect/EffectItemNumber.h"
#include "effect/ScriptEffect.h"
#include "effect/object/CameraControl.h"
#include "effect/object/VideoOutput.h"
#include "media/ResourceBuffer.h"
#include "render/RenderObject.h"
#include "render/ResourceCache.h"
#include "system/Log.h"

#include "support/GpuServices.h"
#include "support/LogCapture.h"
#include "support/ThrownText.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <tuple>

namespace {

using OptionScript = ScriptTest::ScriptProbe;

class LuaOption : public ScriptTest::ScriptSceneTest {
protected:
    void SetUp() override
    {
        ScriptSceneTest::SetUp();
        effect->setScriptText({L"probe", ""}, {}, nullptr, GetParam().c_str());
    }

    // Runs the script (after kOut) for owner, then hands the instance to
    // inspect before it is destroyed; the text raised, "" when none.
    std::string run(const std::string& script, Effect::EffectBase* owner = nullptr,
                    const std::function<void(Plugin::ScriptPluginInstance&)>& inspect = {})
    {
        auto instance = engine().createEffectInstance(owner ? *owner : *effect, &render);
        const std::string text = failureOf([&] { instance->executeEffect(ScriptTest::kOut + script); });
        if (inspect)
            inspect(*instance);
        return text;
    }

    std::shared_ptr<OptionScript> effect = std::make_shared<OptionScript>(L"probe");
};

INSTANTIATE_TEST_SUITE_P(Engines, LuaOption, testing::Values("lua", "luaJIT"));

TEST_P(LuaOption, SetOptionStoresTheDrawingSettingsInTheRenderObject)
{
    auto& samplers = resources().samplerStateList;
    const Platform::GpuSampler* clip = samplers[0].createResource();
    const Platform::GpuSampler* clamp = samplers[1].createResource();
    const Platform::GpuSampler* loop = samplers[2].createResource();
    struct Case {
        const char* script;
        std::int32_t blend;
        const Platform::GpuSampler* sampler;
        std::uint8_t culling;
        std::int32_t billboard;
        std::uint8_t focus;
    };
    // Each case starts from blend 5, sampler "clip", culling on, billboard 2,
    // focus off.
    const Case cases[] = {
        {"obj.setoption('blend', 99)", 23, clip, 1, 2, 0},
        {"obj.setoption('blend', -5)", 0, clip, 1, 2, 0},
        {"obj.setoption('blend', 13.75)", 13, clip, 1, 2, 0},
        {"obj.setoption('blend', 'alpha_sub')", 23, clip, 1, 2, 0},
        {"obj.setoption('blend', 'light_dark')", 11, clip, 1, 2, 0},
        {"obj.setoption('sampler', 'clamp')", 5, clamp, 1, 2, 0},
        {"obj.setoption('sampler', 'loop')", 5, loop, 1, 2, 0},
        {"obj.setoption('sampler', 'mirror')", 5, nullptr, 1, 2, 0},
        {"obj.setoption('culling', 0)", 5, clip, 0, 2, 0},
        {"obj.setoption('billboard', 3)", 5, clip, 1, 3, 0},
        {"obj.setoption('focus_mode', 'fixed_size')", 5, clip, 1, 2, 1},
        {"obj.setoption('focus_mode', 'free')", 5, clip, 1, 2, 0},
        {"obj.setoption('antialias', 1) obj.setoption('shadow', 'x')", 5, clip, 1, 2, 0},
    };
    for (const Case& each : cases) {
        render.blend = 5;
        render.sampler = clip;
        render.cullBackFaces = 1;
        render.orientation = 2;
        render.fixedSizeFocus = 0;
        TestSupport::LogCapture log;
        EXPECT_EQ(run(each.script), "") << each.script;
        EXPECT_EQ(render.blend, each.blend) << each.script;
        EXPECT_EQ(render.sampler, each.sampler) << each.script;
        EXPECT_EQ(render.cullBackFaces, each.culling) << each.script;
        EXPECT_EQ(render.orientation, each.billboard) << each.script;
        EXPECT_EQ(render.fixedSizeFocus, each.focus) << each.script;
        EXPECT_TRUE(scriptLines(log).empty()) << each.script;
    }
    // Another mode text never clears the flag.
    render.fixedSizeFocus = 1;
    EXPECT_EQ(run("obj.setoption('focus_mode', 'free')"), "");
    EXPECT_EQ(render.fixedSizeFocus, 1);
}

TEST_P(LuaOption, BadNamesRaiseOrLogAsTheirOptionSays)
{
    // Lua puts the caller's place before a function's error text.
    using testing::EndsWith;
    render.blend = 5;
    EXPECT_THAT(run("obj.setoption('blend', 'Add')"), EndsWith(":1: invalid blend type"));
    EXPECT_EQ(render.blend, 5);
    EXPECT_THAT(run("obj.setoption('dst', 'x')"), EndsWith(":1: invalid drawtarget type"));
    EXPECT_THAT(run("obj.getoption('x')"), EndsWith(":1: invalid get option name"));
    EXPECT_THAT(run("obj.getoption('Gui')"), EndsWith(":1: invalid get option name"));
    EXPECT_THAT(run("obj.getoption('track_mode', 'zz')"), EndsWith(":1: invalid track name"));
    EXPECT_THAT(run("obj.setoption('culling')"), testing::HasSubstr("bad argument #2"));
    // An unknown setoption name is one log line; the script goes on.
    TestSupport::LogCapture log;
    EXPECT_EQ(run("obj.setoption('foo', 1) obj.setoption('blend', 3)"), "");
    EXPECT_EQ(render.blend, 3);
    EXPECT_EQ(scriptLines(log), std::vector<std::string>{"invalid set option name=foo"});
}

TEST_P(LuaOption, DrawStateDecidesWhetherTheObjectImageOutlivesTheRun)
{
    for (const auto& [script, kept] :
         {std::pair{"", true}, std::pair{"obj.setoption('draw_state', true)", false},
          std::pair{"obj.setoption('draw_state', 1) obj.setoption('draw_state', nil)", true}}) {
        auto instance = engine().createEffectInstance(*effect, &render);
        instance->setObjectBuffer(makeBuffer(2, 2, filled(4, {1, 1, 1, 1})));
        instance->executeEffect(script);
        EXPECT_EQ(instance->takeObjectBuffer() != nullptr, kept) << script;
    }
}

TEST_P(LuaOption, TheTempbufferTargetIsMadeClearedOrTakenAsItStands)
{
    const auto targetOf = [&](const std::string& script) {
        std::shared_ptr<Media::ResourceBuffer> target;
        EXPECT_EQ(run(script, nullptr, [&](auto& instance) { target = instance.drawTarget; }), "") << script;
        return target;
    };
    // No tempbuffer yet: the target stays empty.
    EXPECT_EQ(targetOf("obj.setoption('dst', 'tmp')"), nullptr);

    const auto made = targetOf("obj.setoption('drawtarget', 'tempbuffer', 200, 100)");
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made, cache.find("tempbuffer"));
    EXPECT_EQ(made->getWidth(), 200u);
    EXPECT_EQ(made->getHeight(), 100u);
    for (float value : made->texture->readFloat())
        ASSERT_EQ(value, 0.0f);

    // Something drawn into it is cleared by the same call again; the image
    // itself is kept.
    const std::vector<float> red = filled(200 * 100, {1, 0, 0, 1});
    made->texture->upload(red.data(), Platform::GpuPixelLayout::Float);
    EXPECT_EQ(targetOf("obj.setoption('dst', 'tmp', 200, 100)"), made);
    for (float value : made->texture->readFloat())
        ASSERT_EQ(value, 0.0f);

    // Without a size the existing image is taken as it stands; "frm" empties
    // the target.
    made->texture->upload(red.data(), Platform::GpuPixelLayout::Float);
    EXPECT_EQ(targetOf("obj.setoption('dst', 'tmp')"), made);
    EXPECT_EQ(made->texture->readFloat()[0], 1.0f);
    EXPECT_EQ(targetOf("obj.setoption('dst', 'tmp') obj.setoption('dst', 'frm')"), nullptr);
    EXPECT_EQ(targetOf("obj.setoption('dst', 'tmp') obj.setoption('drawtarget', 'framebuffer')"), nullptr);

    // Another size replaces the image.
    const auto other = targetOf("obj.setoption('dst', 'tmp', 8, 4)");
    ASSERT_NE(other, nullptr);
    EXPECT_NE(other, made);
    EXPECT_EQ(other->getWidth(), 8u);
}

// A script is told the largest image it may make (obj.getinfo "image_max",
// the largest frame's side); a tempbuffer asked larger, a billion pixels a
// side, is made at that side and no larger, nothing being made at the size
// asked. (Both sides at once would make the largest image there is, 2 GB.)
TEST_P(LuaOption, ATempbufferAskedBeyondTheLargestImageIsHeldToIt)
{
    EXPECT_EQ(run("out(obj.getinfo('image_max'))"), "16384,16384");
    for (const auto& [script, width, height] :
         {std::tuple{"obj.setoption('drawtarget', 'tempbuffer', 1e9, 2)", 16384u, 2u},
          std::tuple{"obj.setoption('dst', 'tmp', 3, 1e9)", 3u, 16384u}}) {
        SCOPED_TRACE(script);
        std::shared_ptr<Media::ResourceBuffer> target;
        EXPECT_EQ(run(script, nullptr, [&](auto& instance) { target = instance.drawTarget; }), "");
        ASSERT_NE(target, nullptr);
        EXPECT_EQ(target, cache.find("tempbuffer"));
        EXPECT_EQ(target->getWidth(), width);
        EXPECT_EQ(target->getHeight(), height);
    }
}

TEST_P(LuaOption, GetOptionReadsTheObjectTheTrackAndTheRender)
{
    auto& items = effect->items;
    auto still = std::make_unique<Effect::EffectItemNumber>(items, L"X", 0, -100, 100, 1);
    auto moving = std::make_unique<Effect::EffectItemNumber>(items, L"Y", 0, -100, 100, 1);
    moving->setMovement(Effect::findMovement(L"直線移動"));
    effect->parameterMap["track0"] = std::move(still);
    effect->parameterMap["@local speed"] = std::move(moving);

    Anchor::AnchorList anchors;
    struct Case {
        const char* script;
        const char* expected;
        std::function<void()> arrange;
    };
    const Case cases[] = {
        {"out(obj.getoption('section_num'))", "1", {}},
        {"out(obj.getoption('section_num'))", "3",
         [&] {
             object->sectionOffsets = {5, 10};
         }},
        {"out(type(obj.getoption('track_mode', '0')), obj.getoption('track_mode', '0'))", "number,0", {}},
        {"out(obj.getoption('track_mode', 'speed'))", "直線移動", {}},
        {"out(obj.getoption('multi_object'))", "false", {}},
        {"out(obj.getoption('multi_object'))", "true", [&] { render.characterCount = 3; }},
        {"out(obj.getoption('gui'))", "false", {}},
        {"out(obj.getoption('gui'))", "true", [&] { render.anchorList = &anchors; }},
        {"out(obj.getoption('camera_mode'))", "false", {}},
    };
    for (const Case& each : cases) {
        object->sectionOffsets.clear();
        render.characterCount = 1;
        render.anchorList = nullptr;
        if (each.arrange)
            each.arrange();
        EXPECT_EQ(run(each.script), each.expected) << each.script;
    }
}

TEST_P(LuaOption, ScriptNameWalksTheChainFromThisEffect)
{
    // Chain: a custom object's script input, an output, a disabled script,
    // this animation script, an enabled script, a disabled script.
    auto input = std::make_shared<OptionScript>(L"custom", Effect::EffectType::Input);
    auto output = std::make_shared<Effect::VideoOutput>();
    auto before = std::make_shared<OptionScript>(L"before");
    before->disable = true;
    auto after = std::make_shared<OptionScript>(L"後ろ");
    auto last = std::make_shared<OptionScript>(L"last");
    last->disable = true;
    object->effects = {input, output, before, effect, after, last};
    struct Case {
        const char* call;
        const char* expected;
    };
    const Case cases[] = {
        {"obj.getoption('script_name')", "probe"},      {"obj.getoption('script_name', 1)", "後ろ"},
        {"obj.getoption('script_name', -1)", "before"}, {"obj.getoption('script_name', 2)", "last"},
        {"obj.getoption('script_name', 2, true)", ""},  {"obj.getoption('script_name', -1, true)", ""},
        {"obj.getoption('script_name', -3)", ""},       {"obj.getoption('script_name', -4)", ""},
        {"obj.getoption('script_name', 100000)", ""},
    };
    for (const Case& each : cases)
        EXPECT_EQ(run(std::string("out(") + each.call + ")"), each.expected) << each.call;

    // The custom object's own script is no filter: "".
    EXPECT_EQ(run("out(obj.getoption('script_name'))", input.get()), "");
    // A filter object whose first effect is disabled: skipping runs off its
    // chain (the object it acts on is the chain's first).
    auto base = std::make_shared<Edit::Object>();
    base->effects = {input, output};
    object->effects = {before, effect};
    render.objectChain = std::make_shared<Render::ObjectChain>(Render::ObjectChain{base, object});
    EXPECT_EQ(run("out(obj.getoption('script_name', -1, true))"), "");
    EXPECT_EQ(run("out(obj.getoption('script_name', -1))"), "before");
    // An effect that is not in the object's chain has no neighbours.
    object->effects = {input, output};
    EXPECT_EQ(run("out(obj.getoption('script_name'))"), "");
}

TEST_P(LuaOption, CameraParamReadsAndWritesTheCameraInScope)
{
    EXPECT_THAT(run("obj.getoption('camera_param')"), testing::EndsWith("no camera control"));
    EXPECT_THAT(run("obj.setoption('camera_param', {})"), testing::EndsWith("no camera control"));

    auto camera = std::make_shared<Effect::CameraControl>();
    auto cameraObject = std::make_shared<Edit::Object>();
    cameraObject->effects = {camera};
    render.cameraObject = cameraObject;
    Effect::CameraView& view = camera->currentCamera;
    view.eye = {1.5f, -2.25f, -900.0f, 1.0f};
    view.target = {3.0f, 4.0f, 5.0f, 1.0f};
    view.up = {0.25f, -1.0f, 0.5f, 0.0f};
    view.tilt = 12.5f;
    view.focal = 777.0f;
    const Effect::CameraView before = view;

    EXPECT_EQ(run("out(obj.getoption('camera_mode'))"), "true");
    EXPECT_EQ(run("local c = obj.getoption('camera_param') "
                  "out(c.x, c.y, c.z, c.d, c.tx, c.ty, c.tz, c.rz, c.ux, c.uy, c.uz)"),
              "1.5,-2.25,-900,777,3,4,5,12.5,-0.25,1,-0.5");
    // Read and written back: all eleven floats as they were.
    EXPECT_EQ(run("obj.setoption('camera_param', obj.getoption('camera_param'))"), "");
    EXPECT_EQ(view.eye, before.eye);
    EXPECT_EQ(view.target, before.target);
    EXPECT_EQ(view.up, before.up);
    EXPECT_EQ(view.tilt, before.tilt);
    EXPECT_EQ(view.focal, before.focal);

    // Missing and non-number fields write 0; without "ux", "uy", "uz" the
    // up vector stays.
    EXPECT_EQ(run("obj.setoption('camera_param', {x = 10, y = 'a', tx = 7, d = 500, rz = 3})"), "");
    EXPECT_EQ(view.eye, (Effect::CameraView::Vector{10.0f, 0.0f, 0.0f, 1.0f}));
    EXPECT_EQ(view.target, (Effect::CameraView::Vector{7.0f, 0.0f, 0.0f, 1.0f}));
    EXPECT_EQ(view.focal, 500.0f);
    EXPECT_EQ(view.tilt, 3.0f);
    EXPECT_EQ(view.up, before.up);
    EXPECT_THAT(run("obj.setoption('camera_param', 5)"), testing::HasSubstr("bad argument #2"));
    // A written up vector is stored turned.
    EXPECT_EQ(run("obj.setoption('camera_param', {ux = 0, uy = 1, uz = 0})"), "");
    EXPECT_EQ(view.up, (Effect::CameraView::Vector{-0.0f, -1.0f, -0.0f, 0.0f}));
}

} // namespace
