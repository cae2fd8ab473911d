#pragma once

// The context the tests of the obj functions that reach other services run
// scripts in (filters, audio and anchors): the headless GPU, a setting
// service over a private install folder, the effect registry, both real Lua
// engines, and a render context of a 64 × 32 scene at 30/1 whose one object
// carries the script's effect as a shared effect, so it can stand in an
// object chain. Values come back through out(...) of ScriptObjectFixture.h,
// as the text of error(..., 0), which the run raises unchanged.

#include "ScriptObjectFixture.h"

#include "plugin/script/LuaInstance.h"
#include "plugin/script/ScriptService.h"

#include "edit/Object.h"
#include "edit/Scene.h"
#include "effect/ScriptEffect.h"
#include "effect/registry/EffectService.h"
#include "media/ResourceBuffer.h"
#include "render/RenderObject.h"
#include "render/ResourceCache.h"
#include "setting/SettingService.h"
#include "setting/SettingTestEnvironment.h"
#include "system/Log.h"

#include "support/GpuServices.h"
#include "support/LogCapture.h"
#include "support/ThrownText.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ScriptTest {

class ScriptRunContext : public ScriptEngineTest {
protected:
    static void SetUpTestSuite()
    {
        GpuTest::SetUpTestSuite();
        environment_ = new SettingTest::SettingEnvironment;
        metrics_ = new SettingTest::FakeMetrics;
        settings_ = new Setting::SettingService(*metrics_);
        effects_ = new Effect::EffectService;
    }
    static void TearDownTestSuite()
    {
        delete effects_;
        delete settings_;
        delete metrics_;
        delete environment_;
        effects_ = nullptr;
        settings_ = nullptr;
        metrics_ = nullptr;
        environment_ = nullptr;
        GpuTest::TearDownTestSuite();
    }

    void SetUp() override
    {
        ScriptEngineTest::SetUp();
        scene->setVideoRate(30, 1);
        scene->setFrameSize(64, 32);
        object->start = 0;
        object->end = 30;
        object->effects.push_back(effect);
        render.scene = scene.get();
        render.setCurrentObject(object.get());
        render.objectChain = std::make_shared<Render::ObjectChain>(Render::ObjectChain{object});
        render.frame = 3;
        render.setTime(3.0);
        render.resourceCache = &cache;
        effect->setScriptText({L"スクリプト", scriptHeader()}, {}, nullptr, GetParam().c_str());
    }

    // The header lines that give the script's effect its parameters.
    virtual std::string scriptHeader() const { return {}; }

    // One effect run of the script (after kOut) on image, which it hands
    // back.
    Outcome run(const std::string& script, std::unique_ptr<Media::ResourceBuffer> image = nullptr)
    {
        return runEffect(*effect, render, kOut + script, std::move(image));
    }

    static Setting::SettingService& settings() { return *settings_; }
    static Effect::EffectService& effects() { return *effects_; }

    std::shared_ptr<Edit::Scene> scene = std::make_shared<Edit::Scene>(1);
    std::shared_ptr<Edit::Object> object = std::make_shared<Edit::Object>();
    Render::RenderObject render;
    Render::ResourceCache cache;
    std::shared_ptr<ScriptProbe> effect = std::make_shared<ScriptProbe>(L"スクリプト");

private:
    static inline SettingTest::SettingEnvironment* environment_ = nullptr;
    static inline SettingTest::FakeMetrics* metrics_ = nullptr;
    static inline Setting::SettingService* settings_ = nullptr;
    static inline Effect::EffectService* effects_ = nullptr;
};

} // namespace ScriptTest
