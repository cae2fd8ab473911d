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
// The base instance holds the run's fields and the transfer of the object's
// placement to and from the script (setObjectVariables and
// getObjectVariables, through the field accessors); every operation that
// needs a script runtime throws "not implement." placed in its own name.
// LuaBase is the Lua engine: its library binding (LuaModule), the pool of
// Lua states by nesting depth and the engine's recursive mutex; its
// instances are LuaInstance (LuaInstance.h). LuaScript runs the C++ build of
// Lua 5.1, LuaJitScript LuaJIT 2.1.

#include "plugin/script/LuaModule.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace Effect {
class EffectBase;
class EffectItemNumber;
class ScriptMovement;
class SectionPosition;
struct ScriptDefinition;
} // namespace Effect
namespace Media {
class ImageBuffer;
class ResourceBuffer;
} // namespace Media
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
    // Writes the object's numbers into the script's "obj": the object image
    // size, part index and count, serial, frame and time fields, screen size
    // and layer, and for a video effect its placement relative to the output
    // view. Throws "not effect script." without a render object or effect.
    virtual void setObjectVariables();
    // Reads the placement back from "obj" into the render object (video
    // effects only): offsets, rotation, centre, zoom with aspect, alpha.
    virtual void getObjectVariables();
    // Publishes the script's parameters. Base: throws "not implement.".
    virtual void setScriptVariables();
    // The named number field of the script's "obj". Base: throw
    // "not implement.".
    virtual double getFieldNumber(const char* name);
    virtual void setFieldNumber(const char* name, double value);
    virtual void setFieldBoolean(const char* name, bool value);

    // Moves image into the object-image slot; the previous image is
    // destroyed.
    void setObjectBuffer(std::unique_ptr<Media::ResourceBuffer> image);
    // Moves the object image out; empty when the run left none.
    std::unique_ptr<Media::ResourceBuffer> takeObjectBuffer();

    // Throw "not effect script." for a movement run.
    Effect::EffectBase& getEffect() const;
    Render::RenderObject& getRenderVideoTarget() const;
    // Throw "not movement script." for an effect run.
    const Effect::ScriptMovement& getMovement() const;
    const Effect::EffectItemNumber& getEffectItem() const;
    const Effect::SectionPosition& getTargetSection() const;
    // The script's number parameter of that name: a name starting with a
    // digit is looked up as "track" + name, any other as "@local " + name,
    // in the script effect's parameter map; null when there is no such
    // entry or it is no number. Throws "not effect script." without effect.
    Effect::EffectItemNumber* findNumberItem(const char* name) const;

    // The context the run evaluates (the render object of an effect run).
    const Render::RenderObjectBase* renderContext = nullptr;
    // The picture the effect run works on; empty when there is none.
    std::unique_ptr<Media::ResourceBuffer> objectImage;
    // Where obj.draw draws; empty: the frame buffer.
    std::shared_ptr<Media::ResourceBuffer> drawTarget;
    // The CPU copy the pixel reads use (B, G, R, A bytes, straight alpha),
    // and the texture serial of the image it was copied from.
    std::shared_ptr<Media::ImageBuffer> pixelReadCopy;
    std::uint64_t pixelReadSerial = 0;
    // What the script's "mes" calls appended.
    std::wstring messageText;
    // Set by a scene change before the run: 0 at its start, 1 at its end.
    float sceneChangeProgress = 0.0f;
    // Set when the script drew the object itself: the object image is then
    // dropped after the run.
    bool drawState = false;
    // The pixel options: form, read and write targets, blend mode.
    std::int32_t pixelForm = 0;
    std::int32_t pixelReadTarget = 0;
    std::int32_t pixelWriteTarget = 0;
    std::int32_t pixelBlendMode = -1;
    // The script's name, folder and text; null when the run has none.
    const Effect::ScriptDefinition* scriptDefinition = nullptr;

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
    // The runtime library the engine loads ("libluajit-5.1.so.2").
    std::wstring moduleFile;
};

// The Lua engines: the runtime library bound on the first run, one pooled
// Lua state per nesting depth (at most kMaxDepth) and the recursive mutex
// that every run instance holds for its whole life, so runs of one engine
// are serialised and a script may run another script on the same thread.
//
// Scripts have no time limit, but a project's script must not take all the
// machine's memory: every state's memory goes through the engine's own
// runtime allocator, counted, and a growth fails as out of memory (Lua's
// "not enough memory", which fails the run) when the system has not the
// memory beside the reserve that large frames leave
// (Platform::systemMemoryFits), or when the states of the process, of both
// engines together, would hold more than half the machine's physical memory
// (Platform::physicalMemoryBytes) beyond the first
// Platform::kCheckedBlockBytes of each: what is available moves with the
// machine's other programs, which may need it back. Both are asked only
// when the state's bytes pass another Platform::kCheckedBlockBytes, or for
// a block that large. A pooled state that ran out of memory is closed when
// its run ends, so what it took goes back, and is made anew on its next
// use.
class LuaBase : public ScriptPlugin, private LuaModule {
public:
    // Runs of one engine nest at most this deep.
    static constexpr std::int32_t kMaxDepth = 4;

    LuaBase();
    // Closes every pooled state and unloads the library.
    ~LuaBase() override;

    std::unique_ptr<ScriptPluginInstance> createMovementInstance(const Effect::ScriptMovement& movement,
                                                                 const Effect::EffectItemNumber& item,
                                                                 const Effect::SectionPosition& position,
                                                                 const Render::RenderObjectBase& context) override;
    // The script control effect (by its name 「スクリプト制御」) gets a
    // restricted state of its own; every other effect a pooled one.
    std::unique_ptr<ScriptPluginInstance> createEffectInstance(Effect::EffectBase& effect,
                                                               Render::RenderObject* object) override;

    // The pooled states in use now.
    std::int32_t getDepth() const { return depth_; }
    // The function table, once the library is loaded.
    const LuaModule& module() const { return *this; }
    std::recursive_mutex& runMutex() { return mutex_; }

private:
    friend class LuaInstance;

    // The state of the next depth: reused from the pool, made (with every
    // standard library and both function tables) up to kMaxDepth, else
    // "lua recursive call limit exceeded.". Loads the library first.
    Lua::lua_State* createLuaState();
    // A state of its own with only base, table, string and math.
    Lua::lua_State* createLuaStateRestricted();
    // Gives the state of the innermost depth back; a state that faulted is
    // dropped from the pool unclosed and replaced on its next use, one that
    // ran out of memory is closed and replaced likewise.
    void releaseLuaState(bool faulted);
    // A new state of the loaded library, its memory bounded (above); throws
    // "luaL_newstate() failed." under place.
    Lua::lua_State* newBoundedState(const char* place);
    // Closes a state made by newBoundedState.
    void closeLuaState(Lua::lua_State* state);
    // Leaves a state made by newBoundedState inside a faulted call unclosed
    // for good: it is never touched again, and the record of its memory is
    // kept with the engine, which frees it.
    void leaveFaultedState(Lua::lua_State* state);
    // Whether a block the state asked for was refused for want of memory.
    bool ranOutOfMemory(Lua::lua_State* state) const;
    void registerFunctions(Lua::lua_State* state);

    std::vector<Lua::lua_State*> pool_;
    std::vector<std::shared_ptr<void>> faultedStateMemory_;
    std::int32_t depth_ = 0;
    std::recursive_mutex mutex_;
};

class LuaScript final : public LuaBase {
public:
    static constexpr const char* kName = "lua";
    static constexpr const wchar_t* kDisplayName = L"Lua5.1.4";
    static constexpr const wchar_t* kModuleFile = L"liblua5.1-c++.so.0";
};

class LuaJitScript final : public LuaBase {
public:
    static constexpr const char* kName = "luaJIT";
    static constexpr const wchar_t* kDisplayName = L"LuaJIT2.1";
    static constexpr const wchar_t* kModuleFile = L"libluajit-5.1.so.2";
};

} // namespace Plugin
