#include "plugin/script/LuaShaderFunctions.h"

#include "effect/ScriptEffect.h"
#include "media/ComputeShader.h"
#include "media/ConstantBufferCommon.h"
#include "media/PixelShader.h"
#include "plugin/script/LuaInstance.h"
#include "plugin/script/LuaUtilityFunctions.h"
#include "plugin/script/ScriptBuffer.h"
#include "resource/ResourceService.h"
#include "system/Exception.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Plugin {

namespace {

// The definition whose shader table the run's effect uses; null for an
// effect that is no script effect.
Effect::ScriptDefinition* definitionOf(LuaInstance& run)
{
    auto* script = dynamic_cast<Effect::ScriptEffect*>(&run.getEffect());
    return script ? script->commonResource.get() : nullptr;
}

// The handles of a buffer argument: nil none; a table its values (keys
// ignored), each taken as a string; any other value one string (a number
// as its text). An argument missing altogether raises Lua's argument
// error. Names that resolve to nothing are logged and left out.
ShaderBufferList bufferList(Lua::lua_State* state, int index, LuaInstance& run)
{
    const LuaModule& lua = LuaInstance::currentModule();
    ShaderBufferList list;
    const int type = lua.lua_type(state, index);
    if (type == Lua::kTypeNone)
        lua.luaL_checklstring(state, index, nullptr);
    if (type == Lua::kTypeNil || type == Lua::kTypeNone)
        return list;
    const auto add = [&](const char* name) {
        if (auto handle = findScriptBuffer(run, name))
            list.push_back(std::move(handle));
    };
    if (type != Lua::kTypeTable) {
        add(lua.lua_tolstring(state, index, nullptr));
        return list;
    }
    const int table = index < 0 ? lua.lua_gettop(state) + index + 1 : index;
    lua.lua_pushnil(state);
    while (lua.lua_next(state, table) != 0) {
        // A number value turns into a string in place; the key stays as it
        // was, so the walk goes on.
        add(lua.lua_tolstring(state, -1, nullptr));
        lua.lua_settop(state, -2);
    }
    return list;
}

// The constant buffer of a call: the floats padded with zeros to a multiple
// of four. Without floats it holds one zero vector: a program keeps the
// constants of its last call, and an unbound register would let them leak
// into this one; the rest of what the shader declares reads zeros.
Media::ConstantBufferCommon makeConstants(std::vector<float> floats)
{
    floats.resize(std::max<std::size_t>(4, (floats.size() + 3) / 4 * 4), 0.0f);
    Media::ConstantBufferCommon constants;
    constants.create(floats.data(), static_cast<std::uint32_t>(floats.size() * sizeof(float)));
    return constants;
}

// The blend-state entry of a blend name; none for another name. Names are
// compared exactly.
std::optional<std::size_t> blendEntryOf(std::string_view name)
{
    if (name == "copy")
        return 4;
    if (name == "draw")
        return 0;
    if (name == "mask")
        return 8;
    if (name == "add")
        return 12;
    return std::nullopt;
}

// Binds the linear, clamped sampler (entry 1) at every sampler register the
// program reads through; register 0 through the bound-state cache, which
// keeps track of it.
void bindSamplers(Media::Direct3DService& service, const Platform::GpuProgram& program)
{
    Media::SamplerState* sampler = Resource::ResourceService::Get().samplerStateList[1].createResource();
    for (const auto& slot : program.textureSlots()) {
        if (slot.samplerRegister == 0)
            service.bindPixelSampler0(sampler);
        else if (slot.samplerRegister > 0 && slot.samplerRegister < Platform::GpuContext::registerCount)
            service.context->setSampler(slot.samplerRegister, sampler);
    }
}

// The view a resource is read through: a private copy when the pass also
// writes its buffer, so the pass reads the buffer as it was before.
Media::ShaderResourceView* resourceView(Media::ShaderBufferInstance& resource, const ShaderBufferList& targets)
{
    for (const auto& target : targets)
        if (target->getBuffer() == resource.getBuffer())
            return resource.getCopyShaderResourceView();
    return resource.getShaderResourceView();
}

// Texture and image slots bound by one call, set back to empty when it
// ends, also when an exception passes; the render target too.
class SlotScope {
public:
    explicit SlotScope(Platform::GpuContext& context) : context_(context) {}
    ~SlotScope()
    {
        for (int slot = 0; slot < textures; ++slot)
            context_.setTexture(slot, nullptr);
        for (int slot = 0; slot < images; ++slot)
            context_.setImage(slot, nullptr);
        if (renderTarget)
            context_.setRenderTarget(nullptr);
    }
    SlotScope(const SlotScope&) = delete;
    SlotScope& operator=(const SlotScope&) = delete;

    int textures = 0;
    int images = 0;
    bool renderTarget = false;

private:
    Platform::GpuContext& context_;
};

// Binds the resources at t0, t1 … (as many as there are texture
// registers). The copies are all made before anything is bound.
void bindResources(Platform::GpuContext& context, SlotScope& slots, const ShaderBufferList& resources,
                   const ShaderBufferList& targets)
{
    const std::size_t count = std::min<std::size_t>(resources.size(), Platform::GpuContext::registerCount);
    std::vector<Media::ShaderResourceView*> views;
    for (std::size_t i = 0; i < count; ++i)
        views.push_back(resourceView(*resources[i], targets));
    for (std::size_t i = 0; i < count; ++i) {
        slots.textures = static_cast<int>(i) + 1;
        context.setTexture(static_cast<int>(i), views[i]);
    }
}

// A script's group count: below 1 is 0 and above the 32-bit range the
// largest count, both of which dispatch nothing.
std::uint32_t groupCount(Lua::lua_Integer value)
{
    return static_cast<std::uint32_t>(
        std::clamp<Lua::lua_Integer>(value, 0, std::numeric_limits<std::uint32_t>::max()));
}

// What both shader calls read first: the shader of argument 1's name
// (found with find), the targets of argument 2 (oneTarget: exactly one, else
// at least one), whose pixel read copy is dropped, the resources of
// argument 3 and the constants of argument 4. A failure raises the call's
// Lua error (luaL_error does not return).
template <class Shader>
struct ShaderCall {
    Shader* shader = nullptr;
    ShaderBufferList targets;
    ShaderBufferList resources;
    std::vector<float> constants;
};

template <class Shader>
ShaderCall<Shader> readShaderCall(Lua::lua_State* state, LuaInstance& run,
                                  Shader* (Effect::ScriptDefinition::*find)(const std::string&), bool oneTarget)
{
    const LuaModule& lua = LuaInstance::currentModule();
    const int arguments = lua.lua_gettop(state);
    const std::string name = lua.luaL_checklstring(state, 1, nullptr);
    ShaderCall<Shader> call;
    Effect::ScriptDefinition* definition = definitionOf(run);
    call.shader = definition ? (definition->*find)(name) : nullptr;
    if (!call.shader)
        lua.luaL_error(state, "invalid shader name");
    call.targets = bufferList(state, 2, run);
    if (oneTarget ? call.targets.size() != 1 : call.targets.empty())
        lua.luaL_error(state, "invalid shader output parameter");
    resetPixelReadBufferFor(run, call.targets);
    call.resources = bufferList(state, 3, run);
    if (arguments >= 4)
        call.constants = getLuaFloatArray(state, 4);
    return call;
}

} // namespace

int objPixelShader(Lua::lua_State* state)
{
    const LuaModule& lua = LuaInstance::currentModule();
    const int arguments = lua.lua_gettop(state);
    auto [shader, targets, resources, floats] =
        readShaderCall(state, LuaInstance::current(), &Effect::ScriptDefinition::findPixelShader, true);
    std::optional<std::size_t> blendEntry;
    if (arguments >= 5) {
        const char* blendName = lua.lua_tolstring(state, 5, nullptr);
        blendEntry = blendName ? blendEntryOf(blendName) : std::nullopt;
        if (!blendEntry)
            return lua.luaL_error(state, "invalid shader blend mode");
    }

    Media::Direct3DService& service = *shader->service;
    Media::Direct3DService::Lock lock(*service.device);
    Platform::GpuContext& context = *service.context;
    const Media::ConstantBufferCommon constants = makeConstants(std::move(floats));
    const Media::BlendState* blend =
        blendEntry ? Resource::ResourceService::Get().blendStateList[*blendEntry].createResource() : nullptr;
    SlotScope slots(context);
    context.setConstantBuffer(Platform::GpuShaderStage::Pixel, 0, constants.buffer.get());
    // Resources first: a copy of the target is taken before it is bound.
    bindResources(context, slots, resources, targets);
    slots.renderTarget = true;
    targets.front()->setRenderTarget();
    if (shader->shader)
        bindSamplers(service, *shader->shader);
    shader->drawFunction(shader, blend, nullptr);
    return 0;
}

int objComputeShader(Lua::lua_State* state)
{
    const LuaModule& lua = LuaInstance::currentModule();
    const int arguments = lua.lua_gettop(state);
    auto [shader, targets, resources, floats] =
        readShaderCall(state, LuaInstance::current(), &Effect::ScriptDefinition::findComputeShader, false);
    std::uint32_t counts[3] = {1, 1, 1};
    for (int axis = 0; axis < 3; ++axis)
        if (arguments >= 5 + axis)
            counts[axis] = groupCount(lua.luaL_checkinteger(state, 5 + axis));

    Media::Direct3DService& service = *shader->service;
    Media::Direct3DService::Lock lock(*service.device);
    Platform::GpuContext& context = *service.context;
    const Media::ConstantBufferCommon constants = makeConstants(std::move(floats));
    SlotScope slots(context);
    context.setConstantBuffer(Platform::GpuShaderStage::Compute, 0, constants.buffer.get());
    const std::size_t images = std::min<std::size_t>(targets.size(), Platform::GpuContext::registerCount);
    for (std::size_t j = 0; j < images; ++j) {
        slots.images = static_cast<int>(j) + 1;
        context.setImage(static_cast<int>(j), targets[j]->getUnorderedAccessView());
    }
    bindResources(context, slots, resources, targets);
    if (shader->shader)
        bindSamplers(service, *shader->shader);
    // The dispatch leaves its image writes visible to what follows.
    shader->dispatch(counts[0], counts[1], counts[2]);
    return 0;
}

} // namespace Plugin
