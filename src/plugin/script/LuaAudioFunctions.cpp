#include "plugin/script/LuaAudioFunctions.h"

#include "cache/AudioCache.h"
#include "cache/CacheService.h"
#include "edit/Scene.h"
#include "media/AudioBuffer.h"
#include "plugin/script/LuaInstance.h"
#include "render/AudioRenderObject.h"
#include "render/AudioSection.h"
#include "render/RenderObject.h"
#include "system/StringHelper.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace Plugin::LuaFunctions {

namespace {

constexpr Lua::lua_Integer kDefaultSize = 65536;

// The scene's sound at frame, rendered on this thread. The audio worker's
// threads are not asked: a sounding object whose values come from a script
// of the same engine would wait there for the engine this run holds, while
// this run waited for them. The engine's lock is recursive, so such scripts
// run nested here instead. Nothing sounding gives a block of 0 samples.
std::unique_ptr<Media::AudioBuffer> renderSceneAudio(Edit::Scene& scene, std::int32_t frame)
{
    // The scenes this thread is walking for scripts; a scene whose sound
    // asks for itself stays silent.
    thread_local std::unordered_set<std::int32_t> renderingScenes;
    auto block = std::make_unique<Media::AudioBuffer>();
    Render::RenderWorkerBase::AudioSection section(renderingScenes, scene, frame, *block);
    if (section.getSoundingCount() == 0)
        block->allocate(0, 2);
    return block;
}

// A file's audio over the sample window of frame, read at normal speed.
std::unique_ptr<Media::AudioBuffer> readFileAudio(const std::string& path, const Edit::Scene& scene, std::int32_t frame)
{
    Cache::CacheService* caches = Cache::CacheService::current();
    if (!caches)
        return nullptr;
    const std::int32_t rate = scene.audioRate;
    const std::int64_t start = Render::frameToSample(rate, frame, scene.getVideoRate(), scene.getVideoScale());
    const std::int64_t next =
        Render::frameToSample(rate, static_cast<std::int64_t>(frame) + 1, scene.getVideoRate(), scene.getVideoScale());
    const auto count = static_cast<std::int32_t>(std::clamp<std::int64_t>(next - start, 0, INT32_MAX));
    return caches->getAudioCache().getAudioBuffer(System::toWideString(path), 0, {start, rate}, count, 0.0, 1.0);
}

// The first n sample values: both channels added (a one-channel buffer
// counts its channel twice) and scaled to 16-bit full scale.
std::vector<float> sampleValues(const Media::AudioBuffer& audio, Lua::lua_Integer size)
{
    const auto n = static_cast<std::uint32_t>(std::min<Lua::lua_Integer>(size, audio.samples));
    std::vector<float> values(n);
    const float* first = audio.getChannelData(0);
    const float* second = audio.channels >= 2 ? audio.getChannelData(1) : first;
    for (std::uint32_t i = 0; i < n; ++i)
        values[i] = (first[i] + second[i]) * 32768.0f;
    return values;
}

} // namespace

int getAudio(Lua::lua_State* state)
{
    const LuaModule& lua = LuaInstance::currentModule();
    LuaInstance& run = LuaInstance::current();

    const std::string source = lua.luaL_checklstring(state, 2, nullptr);
    const std::string kind = lua.luaL_checklstring(state, 3, nullptr);
    // A size given as nil counts as none.
    const int sizeType = lua.lua_type(state, 4);
    const Lua::lua_Integer size =
        sizeType == Lua::kTypeNone || sizeType == Lua::kTypeNil ? kDefaultSize : lua.luaL_checkinteger(state, 4);
    if (size < 1)
        return 0;

    const Render::RenderObjectBase* context = run.renderContext;
    if (!context || !context->scene)
        return 0;
    Edit::Scene& scene = *context->scene;
    const std::unique_ptr<Media::AudioBuffer> audio = source == "audiobuffer"
                                                          ? renderSceneAudio(scene, context->frame)
                                                          : readFileAudio(source, scene, context->frame);
    if (!audio)
        return 0;

    std::vector<float> values;
    if (kind == "spectrum")
        values = audio->getSpectrum(static_cast<std::int32_t>(std::min<Lua::lua_Integer>(size, INT32_MAX)));
    else if (kind == "fourier")
        values = audio->getFourier();
    else
        values = sampleValues(*audio, size);

    // The results are n, the rate and, without a table to fill, a new
    // table: the counts go first so the new table ends on top.
    const bool intoTable = lua.lua_type(state, 1) == Lua::kTypeTable;
    if (!intoTable) {
        lua.lua_pushinteger(state, static_cast<Lua::lua_Integer>(values.size()));
        lua.lua_pushinteger(state, scene.audioRate);
        lua.lua_createtable(state, static_cast<int>(std::min<std::size_t>(values.size(), INT32_MAX)), 0);
    }
    const int table = intoTable ? 1 : lua.lua_gettop(state);
    for (std::size_t i = 0; i < values.size(); ++i) {
        lua.lua_pushinteger(state, static_cast<Lua::lua_Integer>(i + 1));
        lua.lua_pushnumber(state, values[i]);
        lua.lua_settable(state, table);
    }
    if (!intoTable)
        return 3;
    lua.lua_pushinteger(state, static_cast<Lua::lua_Integer>(values.size()));
    lua.lua_pushinteger(state, scene.audioRate);
    return 2;
}

} // namespace Plugin::LuaFunctions
