#pragma once

// What the script benches stand on: the headless GPU and the resource
// service made once for the whole program, message boxes answered at once,
// both Lua engines registered, and a script effect of a name that makes
// nothing itself.

#include "effect/ScriptEffect.h"
#include "media/Direct3DService.h"
#include "platform/MessageBox.h"
#include "plugin/script/ScriptPlugin.h"
#include "plugin/script/ScriptService.h"
#include "resource/ResourceService.h"

#include <memory>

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

} // namespace BenchSupport
