#pragma once

// What the script benches stand on: the headless GPU and the resource
// service made once for the whole program, message boxes answered at once,
// both Lua engines registered, and a script effect of a name that makes
// nothing itself.

#include "effect/ScriptEffect.h"
#include "media/Direct3DService.h"
#include "media/ResourceBuffer.h"
#include "platform/MessageBox.h"
#include "plugin/script/ScriptPlugin.h"
#include "plugin/script/ScriptService.h"
#include "render/RenderObject.h"
#include "resource/ResourceService.h"

#include <benchmark/benchmark.h>

#include <exception>
#include <functional>
#include <memory>
#include <string>

namespace BenchSupport {

struct ScriptServices {
    ScriptServices()
    {
        Platform::MessageBox::setSink(
            [](const Platform::MessageBox::Request&) { return Platform::MessageBox::kAnswerOk; });
        direct3D = std::make_unique<Media::Direct3DService>();
        resources = std::make_unique<Resource::ResourceService>();
        script.registerPlugin<Plugin::LuaScript>();
        script.registerPlugin<Plugin::LuaJitScript>();
    }
    std::unique_ptr<Media::Direct3DService> direct3D;
    std::unique_ptr<Resource::ResourceService> resources;
    Plugin::ScriptService script;
};

// Made on first use, kept until the program ends.
inline ScriptServices& scriptServices()
{
    static ScriptServices made;
    return made;
}

struct BenchScript : Effect::ScriptEffect {
    explicit BenchScript(const wchar_t* name)
        : ScriptEffect(name, Effect::EffectType::Filter, Effect::EffectMedia::Video)
    {
    }
    std::shared_ptr<EffectBase> create() override { return nullptr; }
};

// One run of script for effect in render on image; the image comes back
// into image even when the run throws.
inline void runWithImage(Effect::ScriptEffect& effect, Render::RenderObject& render, const std::string& script,
                         std::unique_ptr<Media::ResourceBuffer>& image)
{
    auto run = effect.makeRunInstance(&render);
    run->setObjectBuffer(std::move(image));
    try {
        run->executeEffect(script);
    } catch (...) {
        image = run->takeObjectBuffer();
        throw;
    }
    image = run->takeObjectBuffer();
}

// The run before timing (library loading, state creation); when it throws,
// the benchmark is skipped with its error and false comes back.
inline bool firstRun(benchmark::State& state, const std::function<void()>& run)
{
    try {
        run();
    } catch (const std::exception& error) {
        state.SkipWithError(error.what());
        return false;
    }
    return true;
}

} // namespace BenchSupport
