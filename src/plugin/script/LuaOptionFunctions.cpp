/*
 * Both entry points read the option name from argument 1 and compare it with the known names until
 * a branch or helper takes over. Setters take their values from index 2 on and write to the run
 * itself (draw target, draw state), to its current render object, or to the camera control found
 * from that object. Getters push a single value and return 1, the number of results Lua should
 * take from the stack. An unknown name is only logged when setting, but raises a Lua error when
 * getting.
 */
#include "plugin/script/LuaOptionFunctions.h"

#include "edit/Object.h"
#include "effect/BasicMovements.h"
#include "effect/EffectItemNumber.h"
#include "effect/MovementBase.h"
#include "effect/ScriptEffect.h"
#include "effect/object/CameraControl.h"
#include "effect/registry/EffectService.h"
#include "media/ResourceBuffer.h"
#include "plugin/script/LuaInstance.h"
#include "plugin/script/ScriptBuffer.h"
#include "render/RenderObject.h"
#include "render/ResourceCache.h"
#include "resource/ResourceService.h"
#include "system/Exception.h"
#include "system/Log.h"
#include "system/StringHelper.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

namespace Plugin {

namespace {

// True both for an argument past the end of the call and for an explicit nil, so a script may use
// either to leave an optional value out.
bool optionAbsent(Lua::lua_State* state, int index)
{
    const int type = LuaInstance::currentModule().lua_type(state, index);
    return type == Lua::kTypeNone || type == Lua::kTypeNil;
}

// The view points into the string that Lua holds, so it is good only while that value stays on the
// stack; copy it to keep it longer. A missing or non-string argument raises a Lua error here,
// except that a number is accepted and converted to its text.
std::string_view optionString(Lua::lua_State* state, int index)
{
    std::size_t length = 0;
    const char* text = LuaInstance::currentModule().luaL_checklstring(state, index, &length);
    return {text, length};
}

// The blend modes a script may name; the value is what is stored.
struct ScriptBlendName {
    std::string_view name;
    std::int32_t value;
};
// The values jump from 12 to 20, so a position in this list is not the blend value: search by name
// and take the value field.
constexpr ScriptBlendName kBlendNames[] = {
    {"none", 0},  {"add", 1},        {"sub", 2},         {"mul", 3},        {"screen", 4},     {"overlay", 5},
    {"light", 6}, {"dark", 7},       {"brightness", 8},  {"chroma", 9},     {"shadow", 10},    {"light_dark", 11},
    {"diff", 12}, {"alpha_add", 20}, {"alpha_add2", 21}, {"alpha_max", 22}, {"alpha_sub", 23},
};
// Upper limit for blends given as a number in setBlend. It equals the largest value in the table
// and has to follow it when a mode is added.
constexpr std::int32_t kLastScriptBlend = 23;

// The sampler names and their entries in the sampler-state list.
struct ScriptSamplerName {
    std::string_view name;
    // Used directly as an index into the resource service's samplerStateList, so these numbers
    // depend on the order of that list.
    std::size_t entry;
};
constexpr ScriptSamplerName kSamplerNames[] = {{"clip", 0}, {"clamp", 1}, {"loop", 2}};

// The cache key shared by the sized and the unsized form of the option, which is how both reach
// the same buffer.
constexpr const char* kTempBufferName = "tempbuffer";

// An empty run.drawTarget is what selecting the frame buffer leaves behind. For the temporary
// buffer, a call with a size obtains the buffer and clears it, while a call without one looks it
// up again and leaves its content alone. A script can so draw into 640 by 480, switch to the frame
// buffer, and later return to the same drawing.
void setDrawTarget(Lua::lua_State* state, LuaInstance& run)
{
    const LuaModule& lua = LuaInstance::currentModule();
    const std::string_view target = optionString(state, 2);
    if (target == "framebuffer" || target == "frm") {
        run.drawTarget.reset();
        return;
    }
    if (target != "tempbuffer" && target != "tmp") {
        lua.luaL_error(state, "invalid drawtarget type");
        return;
    }
    Render::RenderObject& object = run.getRenderVideoTarget();
    // The width alone decides which form is meant: once it is given, a missing height raises an
    // error when side(4) reads it.
    if (optionAbsent(state, 3)) {
        run.drawTarget = object.resourceCache ? object.resourceCache->find(kTempBufferName) : nullptr;
        return;
    }
    // Limits the value while it is still a signed Lua integer: -5 becomes 0, whereas casting first
    // would turn it into a huge unsigned side.
    const auto side = [&](int index) {
        return static_cast<std::uint32_t>(std::clamp<Lua::lua_Integer>(
            lua.luaL_checkinteger(state, index), 0, static_cast<Lua::lua_Integer>(Media::ResourceBuffer::maxSide)));
    };
    const std::uint32_t width = side(3);
    const std::uint32_t height = side(4);
    // Without a cache there is nowhere to keep the buffer, so the run falls back to the same empty
    // state as for the frame buffer.
    if (!object.resourceCache) {
        run.drawTarget.reset();
        return;
    }
    std::shared_ptr<Media::ResourceBuffer> buffer =
        getCacheBuffer(*object.resourceCache, kTempBufferName, width, height);
    // A kept buffer holds what was drawn before: every sized call starts
    // from transparent black.
    if (!buffer->isEmpty()) {
        // The device lock covers just the clear and is released at the closing brace.
        Media::Direct3DService::Lock lock(*buffer->service->device);
        const float transparent[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        buffer->clearColor(transparent);
    }
    run.drawTarget = std::move(buffer);
}

void setBlend(Lua::lua_State* state, Render::RenderObject& object)
{
    const LuaModule& lua = LuaInstance::currentModule();
    // This tests the actual type, so the string "5" is looked up as a name and rejected instead of
    // being read as the number 5.
    if (lua.lua_type(state, 2) == Lua::kTypeNumber) {
        // Clamped before it becomes an integer, so huge values cannot wrap.
        const double value = lua.lua_tonumber(state, 2);
        // The fraction is cut off after the clamp: 2.9 gives 2, -4 gives 0 and 100 gives 23. NaN
        // needs its own case because std::clamp passes it through, and converting NaN to an
        // integer is undefined.
        object.blend = std::isnan(value)
                           ? 0
                           : static_cast<std::int32_t>(std::clamp(value, 0.0, static_cast<double>(kLastScriptBlend)));
        return;
    }
    const std::string_view name = optionString(state, 2);
    for (const ScriptBlendName& each : kBlendNames)
        if (each.name == name) {
            object.blend = each.value;
            return;
        }
    lua.luaL_error(state, "invalid blend type");
}

// Replaces the whole parameter set, not single fields: a table with one key sets all the others to
// 0. To change one value, a script fetches the table with getoption, edits it and passes it back.
void setCameraParam(Lua::lua_State* state, Render::RenderObject& object)
{
    const LuaModule& lua = LuaInstance::currentModule();
    Effect::CameraControl& camera = Effect::CameraControl::scopeCameraControl(object);
    if (lua.lua_type(state, 2) != Lua::kTypeTable) {
        lua.luaL_typerror(state, 2, "table");
        return;
    }
    Effect::CameraControl::CameraParam param{};
    for (std::size_t i = 0; i < param.size(); ++i) {
        lua.lua_getfield(state, 2, Effect::CameraControl::kCameraParamKeys[i]);
        // A missing or non-number field writes 0.
        param[i] = lua.lua_type(state, -1) == Lua::kTypeNumber ? lua.lua_tonumber(state, -1) : 0.0;
        // Pops the field just read, so the stack does not grow with each parameter.
        lua.lua_settop(state, -2);
    }
    // Written once after all fields are read, so the control does not receive a half-filled set.
    camera.setCameraParam(param);
}

// The name of the script effect offset steps from this one in the current
// object's chain (skipping disabled effects when asked); "" when the walk
// leaves the chain or ends on anything but a filter script.
std::string scriptNameNear(LuaInstance& run, Lua::lua_Integer offset, bool skipDisabled)
{
    const Effect::EffectBase& self = run.getEffect();
    const Edit::Object* object = run.renderContext ? run.renderContext->object : nullptr;
    if (!object)
        return {};
    const auto& chain = object->effects;
    // The running effect is found by address, not by name, since one script may stand in the chain
    // more than once.
    const auto found = std::find_if(chain.begin(), chain.end(), [&](const auto& each) { return each.get() == &self; });
    if (found == chain.end())
        return {};
    // Signed, so that a step before the first effect shows up as a negative index in the range
    // check.
    auto index = static_cast<std::ptrdiff_t>(found - chain.begin());
    const auto count = static_cast<std::ptrdiff_t>(chain.size());
    // Take the chain A, B (disabled), C, called from C with offset -1. The first step lands on B;
    // when skipping, the inner loop moves on to A before the step is counted, otherwise B is the
    // result. Offset 0 never enters the loop and so yields the calling effect itself, even a
    // disabled one.
    while (offset != 0) {
        const std::ptrdiff_t step = offset < 0 ? -1 : 1;
        do {
            index += step;
            if (index < 0 || index >= count)
                return {};
        } while (skipDisabled && chain[static_cast<std::size_t>(index)]->disable);
        offset -= step;
    }
    const Effect::EffectBase& reached = *chain[static_cast<std::size_t>(index)];
    if (reached.type != Effect::EffectType::Filter || !dynamic_cast<const Effect::ScriptEffect*>(&reached) ||
        !reached.name)
        return {};
    return System::toUtf8String(reached.name);
}

// Pushes the integer 0 for a track without movement and the movement's name as a string otherwise,
// so a script can tell the cases apart by comparing with 0.
int pushTrackMode(Lua::lua_State* state, LuaInstance& run)
{
    const LuaModule& lua = LuaInstance::currentModule();
    const std::string name(optionString(state, 2));
    const Effect::EffectItemNumber* item = run.findNumberItem(name.c_str());
    if (!item)
        return lua.luaL_error(state, "invalid track name");
    const Effect::MovementBase* movement = item->movement;
    // "移動無し" is one shared definition: the registry's, which is the
    // built-in prototype new items start with (before any registry exists
    // only the latter).
    const Effect::MovementBase* noMovement = Effect::EffectService::defaultMovement();
    if (!noMovement)
        noMovement = Effect::builtInMovements().front();
    if (!movement || movement == noMovement) {
        lua.lua_pushinteger(state, 0);
        return 1;
    }
    lua.lua_pushstring(state, System::toUtf8String(movement->name).c_str());
    return 1;
}

// Builds its table with the same key list that setCameraParam reads, so the result can be handed
// straight back to setoption.
int pushCameraParam(Lua::lua_State* state, LuaInstance& run)
{
    const LuaModule& lua = LuaInstance::currentModule();
    const Effect::CameraControl& camera = Effect::CameraControl::scopeCameraControl(run.getRenderVideoTarget());
    const Effect::CameraControl::CameraParam param = camera.getCameraParam();
    lua.lua_createtable(state, 0, static_cast<int>(param.size()));
    for (std::size_t i = 0; i < param.size(); ++i) {
        lua.lua_pushnumber(state, param[i]);
        // lua_setfield pops the number, which leaves the table on top for the next round and, at
        // the end, as the one result.
        lua.lua_setfield(state, -2, Effect::CameraControl::kCameraParamKeys[i]);
    }
    return 1;
}

} // namespace

int objSetOption(Lua::lua_State* state)
{
    const LuaModule& lua = LuaInstance::currentModule();
    LuaInstance& run = LuaInstance::current();
    const std::string_view name = optionString(state, 1);
    if (name == "focus_mode") {
        Render::RenderObject& object = run.getRenderVideoTarget();
        // Only ever set here, never cleared.
        if (optionString(state, 2) == "fixed_size")
            object.fixedSizeFocus = 1;
    } else if (name == "drawtarget" || name == "dst") {
        setDrawTarget(state, run);
    } else if (name == "sampler") {
        Render::RenderObject& object = run.getRenderVideoTarget();
        const std::string_view sampler = optionString(state, 2);
        // Cleared before the search, so an unlisted name leaves no sampler set instead of keeping
        // the earlier one.
        object.sampler = nullptr;
        for (const ScriptSamplerName& each : kSamplerNames)
            if (each.name == sampler)
                object.sampler = Resource::ResourceService::Get().samplerStateList[each.entry].createResource();
    } else if (name == "blend") {
        setBlend(state, run.getRenderVideoTarget());
    } else if (name == "culling") {
        Render::RenderObject& object = run.getRenderVideoTarget();
        object.cullBackFaces = lua.luaL_checkinteger(state, 2) != 0 ? 1 : 0;
    } else if (name == "billboard") {
        Render::RenderObject& object = run.getRenderVideoTarget();
        object.orientation = static_cast<std::int32_t>(lua.luaL_checkinteger(state, 2));
    } else if (name == "draw_state") {
        // Lua's truth rules apply: nil, false and a missing argument give false, while the number
        // 0 counts as true.
        run.drawState = lua.lua_toboolean(state, 2) != 0;
    } else if (name == "camera_param") {
        setCameraParam(state, run.getRenderVideoTarget());
    } else if (name == "antialias" || name == "shadow") {
        // Accepted for old scripts; nothing to set.
    } else {
        // The %s format needs terminated text, which a view does not promise; the temporary string
        // lives until the call returns.
        System::Log::script(run.getScriptName(), "invalid set option name=%s", std::string(name).c_str());
    }
    return 0;
}

int objGetOption(Lua::lua_State* state)
{
    const LuaModule& lua = LuaInstance::currentModule();
    LuaInstance& run = LuaInstance::current();
    const std::string_view name = optionString(state, 1);
    if (name == "track_mode")
        return pushTrackMode(state, run);
    if (name == "section_num") {
        // The render context takes precedence and the current render object is the fallback. When
        // the chosen one has no edit object behind it, the count is reported as 1.
        const Render::RenderObjectBase* context = run.renderContext;
        if (!context)
            context = &run.getRenderVideoTarget();
        lua.lua_pushinteger(state, context->object ? context->object->getSectionCount() : 1);
        return 1;
    }
    if (name == "multi_object") {
        // Every count other than 1 gives true, 0 included.
        lua.lua_pushboolean(state, run.getRenderVideoTarget().characterCount != 1);
        return 1;
    }
    if (name == "camera_mode") {
        lua.lua_pushboolean(state, run.getRenderVideoTarget().cameraObject != nullptr);
        return 1;
    }
    if (name == "camera_param")
        return pushCameraParam(state, run);
    if (name == "gui") {
        lua.lua_pushboolean(state, run.getRenderVideoTarget().anchorList != nullptr);
        return 1;
    }
    if (name == "script_name") {
        // A negative offset looks toward the start of the effect chain, a positive one toward its
        // end; without an offset the script gets its own name.
        const Lua::lua_Integer offset = optionAbsent(state, 2) ? 0 : lua.luaL_checkinteger(state, 2);
        const bool skipDisabled = lua.lua_toboolean(state, 3) != 0;
        // Lua makes its own copy of the text, so the temporary string may end with this statement.
        lua.lua_pushstring(state, scriptNameNear(run, offset, skipDisabled).c_str());
        return 1;
    }
    return lua.luaL_error(state, "invalid get option name");
}

} // namespace Plugin
