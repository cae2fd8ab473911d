#pragma once

// Script runs on one of the two real Lua engines (the test's parameter,
// "lua" or "luaJIT"), without the GPU (the probe effect of
// ScriptObjectFixture.h): a script service with both engines,
// a render context of a 64 × 32 scene at 30/1 at frame 3, an effect whose
// runs take a pooled state, and a script control, whose runs take a
// restricted state of their own.

#include "ScriptObjectFixture.h"

#include "plugin/script/LuaInstance.h"
#include "plugin/script/ScriptService.h"

#include "edit/Object.h"
#include "edit/Scene.h"
#include "effect/ScriptEffect.h"
#include "render/RenderObject.h"

#include "support/ThrownText.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace ScriptTest {

// The text of what the action threw, "" when it ran through.
inline std::string failureOf(const std::function<void()>& action)
{
    const std::string text = TestSupport::thrownText(action);
    return text == "(nothing thrown)" ? std::string() : text;
}

class EngineRuns : public testing::TestWithParam<std::string> {
protected:
    // effectName names the effect of pooled-state runs.
    explicit EngineRuns(const wchar_t* effectName) : effect(effectName) {}

    void SetUp() override
    {
        service.registerPlugin<Plugin::LuaScript>();
        service.registerPlugin<Plugin::LuaJitScript>();
        scene.setVideoRate(30, 1);
        scene.setFrameSize(64, 32);
        object.start = 0;
        object.end = 30;
        render.scene = &scene;
        render.object = &object;
        render.frame = 3;
        render.time = 3.0;
        effect.setScriptText({effect.name, ""}, {}, nullptr, GetParam().c_str());
        control.setScriptText({L"スクリプト制御", ""}, {}, nullptr, GetParam().c_str());
    }

    Plugin::LuaBase& engine() { return static_cast<Plugin::LuaBase&>(*service.findScriptPlugin(GetParam().c_str())); }

    // One effect run of the script for owner (effect or control); the text
    // it failed with, "" when it ran through.
    std::string run(const std::string& script, Effect::EffectBase& owner)
    {
        return failureOf([&] { engine().createEffectInstance(owner, &render)->executeEffect(script); });
    }

    Plugin::ScriptService service;
    Edit::Scene scene{1};
    Edit::Object object;
    Render::RenderObject render;
    ScriptProbe effect;
    ScriptProbe control{L"スクリプト制御"};
};

} // namespace ScriptTest
