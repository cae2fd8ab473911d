#pragma once

// A script engine and one run of a script on it.
//
// ScriptPlugin is the engine interface: its names and the two factories of
// run instances, one for script effects and one for script movements. A
// ScriptPluginInstance is one run: the caller gets it from the engine, hands
// it an object image where it has one (setObjectBuffer), runs the script
// text (executeEffect / executeMovement) and reads back what the run left
// (the "mes" text, the object image), then destroys it. A failing run
// throws a standard exception whose text the caller logs.
//
// So far the base instance only holds the run's fields: every operation that
// runs Lua throws "not implement." placed in its own name. The Lua engines
// ("lua", "luaJIT") make base instances until the Lua runtime is bound.

#include <memory>
#include <string>

namespace Effect {
class EffectBase;
class EffectItemNumber;
class ScriptMovement;
class SectionPosition;
} // namespace Effect
namespace Media {
class ResourceBuffer;
}
namespace Render {
class RenderObject;
class RenderObjectBase;
} // namespace Render

namespace Plugin {

class ScriptPluginInstance {
public:
    // An effect run: the effect and its render object.
    ScriptPluginInstance(Effect::EffectBase* effect, Render::RenderObject* object);
    // A movement run: the movement, its number item, the section position
    // and the context the movement is evaluated in.
    ScriptPluginInstance(const Effect::ScriptMovement* movement, const Effect::EffectItemNumber* item,
                         const Effect::SectionPosition* position, const Render::RenderObjectBase* context);
    virtual ~ScriptPluginInstance();
    ScriptPluginInstance(const ScriptPluginInstance&) = delete;
    ScriptPluginInstance& operator=(const ScriptPluginInstance&) = delete;

    // Runs an effect script (UTF-8). Base: throws "not implement.".
    virtual void executeEffect(const std::string& script);
    // Runs a movement script (UTF-8); the number it yields. Base: throws
    // "not implement.".
    virtual double executeMovement(const std::string& script);

    // Moves image into the object-image slot; the previous image is
    // destroyed.
    void setObjectBuffer(std::unique_ptr<Media::ResourceBuffer> image);
    // Moves the object image out; empty when the run left none.
    std::unique_ptr<Media::ResourceBuffer> takeObjectBuffer();

    // Throw "not effect script." for a movement run.
    Effect::EffectBase& getEffect() const;
    Render::RenderObject& getRenderVideoTarget() const;

    // The context the run evaluates (the render object of an effect run).
    const Render::RenderObjectBase* renderContext = nullptr;
    // The picture the effect run works on; empty when there is none.
    std::unique_ptr<Media::ResourceBuffer> objectImage;
    // What the script's "mes" calls appended.
    std::wstring messageText;
    // Set by a scene change before the run: 0 at its start, 1 at its end.
    float sceneChangeProgress = 0.0f;

    Effect::EffectBase* effect = nullptr;
    Render::RenderObject* renderObject = nullptr;
    const Effect::ScriptMovement* movement = nullptr;
    const Effect::EffectItemNumber* numberItem = nullptr;
    const Effect::SectionPosition* sectionPosition = nullptr;
};

class ScriptPlugin {
public:
    virtual ~ScriptPlugin() = default;

    // A new run instance for a script movement.
    virtual std::unique_ptr<ScriptPluginInstance> createMovementInstance(const Effect::ScriptMovement& movement,
                                                                         const Effect::EffectItemNumber& item,
                                                                         const Effect::SectionPosition& position,
                                                                         const Render::RenderObjectBase& context) = 0;
    // A new run instance for a script effect and its render object (null
    // when a text is only measured).
    virtual std::unique_ptr<ScriptPluginInstance> createEffectInstance(Effect::EffectBase& effect,
                                                                       Render::RenderObject* object) = 0;

    // Used in log lines ("LuaJIT2.1").
    std::wstring displayName;
    // The key in the script service ("luaJIT"), compared exactly.
    std::string name;
    // The runtime library the engine loads ("luaJIT.dll").
    std::wstring moduleFile;
};

// The Lua engines. So far their instances are base instances, so every run
// throws "not implement." until the Lua runtime is bound.
class LuaBase : public ScriptPlugin {
public:
    std::unique_ptr<ScriptPluginInstance> createMovementInstance(const Effect::ScriptMovement& movement,
                                                                 const Effect::EffectItemNumber& item,
                                                                 const Effect::SectionPosition& position,
                                                                 const Render::RenderObjectBase& context) override;
    std::unique_ptr<ScriptPluginInstance> createEffectInstance(Effect::EffectBase& effect,
                                                               Render::RenderObject* object) override;
};

class LuaScript final : public LuaBase {
public:
    static constexpr const char* kName = "lua";
    static constexpr const wchar_t* kDisplayName = L"Lua5.1.4";
    static constexpr const wchar_t* kModuleFile = L"lua.dll";
};

class LuaJitScript final : public LuaBase {
public:
    static constexpr const char* kName = "luaJIT";
    static constexpr const wchar_t* kDisplayName = L"LuaJIT2.1";
    static constexpr const wchar_t* kModuleFile = L"luaJIT.dll";
};

} // namespace Plugin
