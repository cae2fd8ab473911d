#include "plugin/script/LuaEffectFunctions.h"

#include "effect/EffectBase.h"
#include "effect/EffectItem.h"
#include "effect/registry/EffectService.h"
#include "media/ResourceBuffer.h"
#include "plugin/script/LuaInstance.h"
#include "render/RenderObject.h"
#include "system/Log.h"
#include "system/StringHelper.h"

#include <memory>
#include <string>
#include <utility>

namespace Plugin::LuaFunctions {

namespace {

// A filter a script may run: a filter effect that acts on pictures.
bool isVideoFilter(const Effect::EffectBase& effect)
{
    return effect.type == Effect::EffectType::Filter &&
           (effect.media == Effect::EffectMedia::Video || effect.media == Effect::EffectMedia::VideoAudio);
}

// Passes the object image through filter, reading the placement the script
// changed first and publishing the result's size and placement after, so
// that obj.w and obj.h follow a filter that resizes the image.
template <typename Filter>
void filterObjectImage(LuaInstance& run, Filter filter)
{
    run.getObjectVariables();
    run.setObjectBuffer(filter(run.takeObjectBuffer()));
    run.setObjectVariables();
}

// Hands one name and value pair of a script to the filter's items. The
// value's text is the one Lua gives (numbers as Lua prints them).
void setFilterParameter(Effect::EffectBase& filter, const std::string& filterName, const std::string& key,
                        const std::string& value, bool numberValue, bool numericText, const std::wstring& scriptName)
{
    const std::wstring wideKey = System::toWideString(key);
    if (Effect::EffectItem* item = filter.findItem(wideKey)) {
        if (numberValue)
            item->fromSkoValue(value);
        else
            item->fromString(value);
        return;
    }
    // Scripts written for older versions may still use a renamed item's old
    // name.
    if (Effect::EffectItem* item = filter.findOldScriptItem(wideKey)) {
        item->fromSkoKeyValue(value, wideKey, filter.name, numericText);
        return;
    }
    System::Log::script(scriptName, "invalid filter effect param. effect=%s param=%s", filterName.c_str(), key.c_str());
}

} // namespace

int effect(Lua::lua_State* state)
{
    const LuaModule& lua = LuaInstance::currentModule();
    LuaInstance& run = LuaInstance::current();
    Render::RenderObject& render = run.getRenderVideoTarget();
    if (!run.objectImage || run.objectImage->getWidth() == 0 || run.objectImage->getHeight() == 0)
        return 0;

    const int given = lua.lua_gettop(state);
    if (given == 0) {
        // The filters that follow the script's own effect in the chain.
        const Effect::EffectBase& own = run.getEffect();
        filterObjectImage(run, [&](std::unique_ptr<Media::ResourceBuffer> image) {
            return render.applyFiltersAfter(std::move(image), &own, nullptr);
        });
        return 0;
    }

    std::size_t length = 0;
    const char* raw = lua.luaL_checklstring(state, 1, &length);
    const std::string filterName(raw, length);
    Effect::EffectService* registry = Effect::EffectService::current();
    const std::shared_ptr<Effect::EffectBase> filter =
        registry ? registry->createEffect(System::toWideString(filterName)) : nullptr;
    if (!filter || !isVideoFilter(*filter)) {
        System::Log::script(run.getScriptName(), "invalid filter effect. effect=%s", filterName.c_str());
        return 0;
    }

    // Pairs from the second argument on; a name without a value is ignored.
    for (int at = 3; at <= given; at += 2) {
        // The type is read before the string check, which turns a number on
        // the stack into its text.
        const bool numberValue = lua.lua_type(state, at) == Lua::kTypeNumber;
        const bool numericText = lua.lua_isnumber(state, at) != 0;
        std::size_t keyLength = 0;
        const char* key = lua.luaL_checklstring(state, at - 1, &keyLength);
        std::size_t valueLength = 0;
        const char* value = lua.luaL_checklstring(state, at, &valueLength);
        setFilterParameter(*filter, filterName, std::string(key, keyLength), std::string(value, valueLength),
                           numberValue, numericText, run.getScriptName());
    }

    filterObjectImage(run, [&](std::unique_ptr<Media::ResourceBuffer> image) {
        return filter->filterVideo(render, std::move(image));
    });
    return 0;
}

int filter(Lua::lua_State* state)
{
    return LuaInstance::currentModule().luaL_error(state, "unsupported");
}

} // namespace Plugin::LuaFunctions
