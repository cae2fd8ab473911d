#pragma once

// The fixtures the script host tests share. ScriptEngineTest registers the
// two real Lua engines on the headless GPU; ScriptSceneTest adds a render
// context for one object. ScriptObject runs a custom-object script with the
// services the image functions reach: the drawing services (text and
// figures), the image and input services and the caches (files beside the
// script), a scene with a render object, its request cache and a frame
// buffer. The script's folder is a temporary folder. Values come back as
// the text of error(..., 0) through out(...).

#include "plugin/script/LuaInstance.h"
#include "plugin/script/ScriptService.h"

#include "cache/CacheService.h"
#include "edit/Object.h"
#include "edit/Scene.h"
#include "effect/ScriptEffect.h"
#include "media/Direct2DService.h"
#include "media/ImageService.h"
#include "plugin/io/InputService.h"
#include "render/RenderObject.h"
#include "render/ResourceCache.h"
#include "system/Log.h"

#include "support/GpuServices.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"
#include "support/ThrownText.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ScriptTest {

// A video script effect of a name and type that makes nothing itself: the
// effect the test scripts run for.
struct ScriptProbe : Effect::ScriptEffect {
    explicit ScriptProbe(const wchar_t* name, std::uint8_t type = Effect::EffectType::Filter)
        : ScriptEffect(name, type, Effect::EffectMedia::Video)
    {
    }
    std::shared_ptr<EffectBase> create() override { return nullptr; }
};

// Prepended to every script: out(...) raises its arguments as one text,
// "a,b,c" (nil as "nil"), so a run reports what the functions returned.
inline constexpr const char* kOut =
    "local function out(...) local t = {} for i = 1, select('#', ...) do "
    "t[i] = tostring((select(i, ...))) end error(table.concat(t, ','), 0) end ";

// Runs a command line, its output dropped; false when it failed.
inline bool runTool(const std::string& command)
{
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// Both real Lua engines registered, on the headless GPU; the test's
// parameter names the engine its scripts run on.
class ScriptEngineTest : public TestSupport::GpuTest, public testing::WithParamInterface<std::string> {
protected:
    void SetUp() override
    {
        GpuTest::SetUp();
        service.registerPlugin<Plugin::LuaScript>();
        service.registerPlugin<Plugin::LuaJitScript>();
    }

    Plugin::LuaBase& engine() { return static_cast<Plugin::LuaBase&>(*service.findScriptPlugin(GetParam().c_str())); }

    // The text action raised, "" when it ran through.
    static std::string failureOf(const std::function<void()>& action)
    {
        const std::string text = TestSupport::thrownText(action);
        return text == "(nothing thrown)" ? std::string() : text;
    }

    struct Outcome {
        std::string text; // what the run raised, "" when it ran through
        std::unique_ptr<Media::ResourceBuffer> image;
    };

    // One run of text for effect in render on image, which it hands back;
    // prepare sees the run instance before the text runs.
    Outcome runEffect(Effect::EffectBase& effect, Render::RenderObject& render, const std::string& text,
                      std::unique_ptr<Media::ResourceBuffer> image,
                      const std::function<void(Plugin::ScriptPluginInstance&)>& prepare = {})
    {
        auto instance = engine().createEffectInstance(effect, &render);
        instance->setObjectBuffer(std::move(image));
        if (prepare)
            prepare(*instance);
        Outcome outcome;
        outcome.text = failureOf([&] { instance->executeEffect(text); });
        outcome.image = instance->takeObjectBuffer();
        return outcome;
    }

    // The script lines (print and the soft failures) of a capture.
    static std::vector<std::string> scriptLines(const TestSupport::LogCapture& log)
    {
        std::vector<std::string> lines;
        for (const auto& line : log.lines())
            if (line.type == &System::Log::Type::script)
                lines.push_back(line.message);
        return lines;
    }

    Plugin::ScriptService service;
};

// The engines and a render context for one object of a 64 × 32 scene at
// 30/1, frames 0 to 30, at frame 3 (3 s) with a request cache. The test sets
// the script text of its own effect.
class ScriptSceneTest : public ScriptEngineTest {
protected:
    void SetUp() override
    {
        ScriptEngineTest::SetUp();
        scene.setVideoRate(30, 1);
        scene.setFrameSize(64, 32);
        object->start = 0;
        object->end = 30;
        render.scene = &scene;
        render.object = object.get();
        render.frame = 3;
        render.time = 3.0;
        render.resourceCache = &cache;
    }

    Edit::Scene scene{1};
    std::shared_ptr<Edit::Object> object = std::make_shared<Edit::Object>();
    Render::RenderObject render;
    Render::ResourceCache cache;
};

class ScriptObject : public ScriptSceneTest {
protected:
    static void SetUpTestSuite()
    {
        GpuTest::SetUpTestSuite();
        direct2D_ = new Media::Direct2DService;
    }
    static void TearDownTestSuite()
    {
        delete direct2D_;
        direct2D_ = nullptr;
        GpuTest::TearDownTestSuite();
    }

    void SetUp() override
    {
        ScriptSceneTest::SetUp();
        scene.setFrameSize(kFrameWidth, kFrameHeight);
        object->end = 90;
        render.device = &direct3D();
        effect.setScriptText({L"オブジェクト", ""}, folder.wstr(), nullptr, GetParam().c_str());
    }

    // One effect run on image (which it hands back), the script after kOut;
    // prepare sees the run instance before the script runs.
    Outcome run(const std::string& script, std::unique_ptr<Media::ResourceBuffer> image = nullptr,
                const std::function<void(Plugin::ScriptPluginInstance&)>& prepare = {})
    {
        return runEffect(effect, render, kOut + script, std::move(image), prepare);
    }

    // The RGBA floats of an image, row 0 first; empty for none.
    static std::vector<float> texels(const Media::ResourceBuffer* image)
    {
        return image && image->texture ? image->texture->readFloat() : std::vector<float>();
    }

    // The region (x, y, width, height) of an RGBA float raster rasterWidth
    // texels wide.
    static std::vector<float> region(const std::vector<float>& raster, std::uint32_t rasterWidth, std::uint32_t x,
                                     std::uint32_t y, std::uint32_t width, std::uint32_t height)
    {
        std::vector<float> part;
        for (std::uint32_t row = y; row < y + height; ++row) {
            const auto begin = raster.begin() + static_cast<std::ptrdiff_t>((row * rasterWidth + x) * 4);
            part.insert(part.end(), begin, begin + static_cast<std::ptrdiff_t>(width * 4));
        }
        return part;
    }

    static constexpr std::uint32_t kFrameWidth = 128;
    static constexpr std::uint32_t kFrameHeight = 112;

    TestSupport::TempFolder folder;
    Media::ImageService images;
    Plugin::InputService input;
    Cache::CacheService caches;
    ScriptProbe effect{L"object", Effect::EffectType::Input};

private:
    static inline Media::Direct2DService* direct2D_ = nullptr;
};

} // namespace ScriptTest
