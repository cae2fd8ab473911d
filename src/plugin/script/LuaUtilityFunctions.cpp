/*
 * Provides the general helpers a script can call: 32-bit operations, packing and mixing of
 * colours, repeatable random numbers, turning of four points, text output, facts about the program
 * and points on a curve. Each Lua function reads its arguments by position, pushes its results and
 * returns how many it pushed, and several choose their form by the number of arguments. What
 * depends on the moment comes from the active run: rgb and hsv mix by lifeFraction, and rand draws
 * its seed and frame from the render context. getLuaFloatArray stands apart as a helper for other
 * native functions, which use it to read a table of numbers.
 */
#include "plugin/script/LuaUtilityFunctions.h"

#include "edit/Object.h"
#include "edit/Scene.h"
#include "effect/EffectItemNumber.h"
#include "effect/ScriptEffect.h"
#include "media/ColorHelper.h"
#include "media/Matrix.h"
#include "plugin/io/OutputService.h"
#include "plugin/script/LuaInstance.h"
#include "render/RenderObject.h"
#include "setting/SettingService.h"
#include "system/CurveHelper.h"
#include "system/Log.h"
#include "system/SeededHash.h"
#include "system/StringHelper.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>
#include <string_view>

namespace Plugin {

// Nil or a missing argument gives an empty list, and any other value that is no table raises a Lua
// error. Keys are dropped and the values come in the order lua_next visits them, which Lua does
// not promise to be the order of the keys.
std::vector<float> getLuaFloatArray(Lua::lua_State* state, int index)
{
    const LuaModule& lua = LuaInstance::currentModule();
    // lua_next pushes above the table: a relative index would move.
    if (index < 0 && index > Lua::kRegistryIndex)
        index = lua.lua_gettop(state) + index + 1;
    std::vector<float> values;
    const int type = lua.lua_type(state, index);
    if (type <= Lua::kTypeNil)
        return values;
    if (type != Lua::kTypeTable) {
        lua.luaL_typerror(state, index, "table");
        return values;
    }
    // The length just sizes the reservation; the walk below decides how many values are read.
    values.reserve(lua.lua_objlen(state, index));
    lua.lua_pushnil(state);
    while (lua.lua_next(state, index) != 0) {
        // luaL_checknumber leaves the stack slot as it is, and a value that is not a number raises
        // an error.
        values.push_back(static_cast<float>(lua.luaL_checknumber(state, -1)));
        // Removes the value and leaves the key on top, where the next lua_next call expects it.
        lua.lua_settop(state, -2);
    }
    return values;
}

} // namespace Plugin

namespace Plugin::LuaFunctions {

namespace {

// The low 32 bits of a Lua integer, as the bits say.
std::uint32_t low32(Lua::lua_Integer value)
{
    // -1 gives 4294967295, and 4294967301 gives 5.
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(value));
}

// Wraps instead of clamping: 4294967295 becomes -1. rand relies on this for its bounds and its
// frame.
std::int32_t signed32(Lua::lua_Integer value)
{
    return static_cast<std::int32_t>(low32(value));
}

std::int32_t clampChannel(std::int64_t value)
{
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, 0, 255));
}

// Red takes the high byte, green the middle and blue the low: 255, 128, 0 give 16711680 + 32768 =
// 16744448. Clamping each channel first keeps an oversized one from spilling into its neighbour.
int pushPacked(Lua::lua_State* state, std::int32_t r, std::int32_t g, std::int32_t b)
{
    LuaInstance::currentModule().lua_pushinteger(state,
                                                 clampChannel(r) * 65536 + clampChannel(g) * 256 + clampChannel(b));
    return 1;
}

// How far the render context's position lies in its object's life: 0 at
// the first frame, (n - 1) / n at the last of n frames, not clamped. 0
// without an object.
double lifeFraction()
{
    const Render::RenderObjectBase* context = LuaInstance::active()->renderContext;
    if (!context || !context->object)
        return 0.0;
    const double start = context->object->start;
    // The end frame belongs to the object, hence the + 1. An object from 0 to 99 has 100 frames,
    // so frame 50 gives 0.5 and frame 99 gives 0.99.
    const double frames = static_cast<double>(context->object->end) - start + 1.0;
    return (context->time - start) / frames;
}

// Shared body of bitOr, bitAnd and bitXor. The unsigned result is widened without a sign, so
// bitOr(-1, 0) pushes 4294967295 and not -1.
int combine(Lua::lua_State* state, std::uint32_t (*operation)(std::uint32_t, std::uint32_t))
{
    const std::uint32_t a = low32(LuaInstance::currentModule().luaL_checkinteger(state, 1));
    const std::uint32_t b = low32(LuaInstance::currentModule().luaL_checkinteger(state, 2));
    LuaInstance::currentModule().lua_pushinteger(state, static_cast<Lua::lua_Integer>(operation(a, b)));
    return 1;
}

// Whether an optional argument is there: nil counts as left out.
bool given(Lua::lua_State* state, int index)
{
    // false and 0 still count as given.
    return LuaInstance::currentModule().lua_type(state, index) > Lua::kTypeNil;
}

// The string argument as wide text; invalid UTF-8 becomes U+FFFD.
std::wstring checkWide(Lua::lua_State* state, int index)
{
    // Passing the length along keeps zero bytes inside the text from ending it early.
    std::size_t length = 0;
    const char* text = LuaInstance::currentModule().luaL_checklstring(state, index, &length);
    return System::toWideString(std::string_view(text, length));
}

// The result ends in a slash in every case, so a script can append a file name directly. Without a
// definition, or with an empty folder, it is just "/".
std::string scriptFolderUtf8(const LuaInstance& run)
{
    std::string folder = run.scriptDefinition ? System::toUtf8String(run.scriptDefinition->folder) : std::string();
    if (folder.empty() || folder.back() != '/')
        folder += '/';
    return folder;
}

double secondsSinceStart()
{
    // Without settings, or with a frequency that cannot be divided by, the time counts from the
    // steady clock's own epoch. Differences between two calls are then still right, though the
    // start is not the program's.
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    const Setting::SettingService* settings = Setting::SettingService::current();
    if (!settings || settings->counterFrequency <= 0)
        return std::chrono::duration<double>(now).count();
    // The setting service's counter is the steady clock in nanoseconds.
    const auto counter = std::chrono::duration_cast<std::chrono::nanoseconds>(now).count();
    // A difference of 1500000000 at a frequency of 1000000000 gives 1.5 seconds.
    return static_cast<double>(counter - settings->startCounter) / static_cast<double>(settings->counterFrequency);
}

} // namespace

// ---- bit functions ----

int bitOr(Lua::lua_State* state)
{
    return combine(state, [](std::uint32_t a, std::uint32_t b) { return a | b; });
}

int bitAnd(Lua::lua_State* state)
{
    return combine(state, [](std::uint32_t a, std::uint32_t b) { return a & b; });
}

int bitXor(Lua::lua_State* state)
{
    return combine(state, [](std::uint32_t a, std::uint32_t b) { return a ^ b; });
}

// A count of 0 or more shifts left and a negative one shifts right. Unlike the functions built on
// combine, the result is signed: shifting 1 left by 31 gives -2147483648.
int bitShift(Lua::lua_State* state)
{
    const std::uint32_t a = low32(LuaInstance::currentModule().luaL_checkinteger(state, 1));
    const Lua::lua_Integer n = LuaInstance::currentModule().luaL_checkinteger(state, 2);
    const auto n64 = static_cast<std::uint64_t>(n);
    Lua::lua_Integer result = 0;
    if (n >= 0) {
        // Left in 32 bits by n mod 32.
        result = static_cast<std::int32_t>(a << (n64 & 31u));
    } else {
        // Right, keeping the sign, by (-n) mod 64 on the 64-bit value.
        const unsigned count = static_cast<unsigned>((0u - n64) & 63u);
        // For a = -16 and n = -2 the count is 2 and the result -4. The value is widened with its
        // sign before the shift, so counts from 32 to 63 are defined too and leave 0 or -1.
        result = static_cast<std::int64_t>(static_cast<std::int32_t>(a)) >> count;
    }
    LuaInstance::currentModule().lua_pushinteger(state, result);
    return 1;
}

// ---- colours ----

int rgb(Lua::lua_State* state)
{
    // The number of arguments picks the form: fewer than three unpack a colour into three values,
    // three to five pack channels into one, and six or more mix two colours over the object's life
    // and pack the result.
    const LuaModule& module = LuaInstance::currentModule();
    const int count = module.lua_gettop(state);
    if (count < 3) {
        // 16744448 unpacks to 255, 128 and 0. Bits above the lowest 24 are ignored.
        const auto c = static_cast<std::uint64_t>(module.luaL_checkinteger(state, 1));
        module.lua_pushinteger(state, static_cast<Lua::lua_Integer>((c >> 16) & 0xFFu));
        module.lua_pushinteger(state, static_cast<Lua::lua_Integer>((c >> 8) & 0xFFu));
        module.lua_pushinteger(state, static_cast<Lua::lua_Integer>(c & 0xFFu));
        return 3;
    }
    if (count < 6) {
        // The clamp works on the full Lua integer before it is narrowed, so 4294967296 becomes
        // 255; narrowing first would make it 0.
        const auto channel = [&](int index) {
            return static_cast<std::int32_t>(
                std::clamp<Lua::lua_Integer>(module.luaL_checkinteger(state, index), 0, 255));
        };
        return pushPacked(state, channel(1), channel(2), channel(3));
    }
    // The end values are not clamped, just the mix is. From 0 to 510 a channel is 127.5 after a
    // quarter of the life, which rounds to 128, and it stays at 255 from the middle on.
    Lua::lua_Integer from[3];
    Lua::lua_Integer to[3];
    for (int i = 0; i < 3; ++i)
        from[i] = module.luaL_checkinteger(state, i + 1);
    for (int i = 0; i < 3; ++i)
        to[i] = module.luaL_checkinteger(state, i + 4);
    const double f = lifeFraction();
    std::int64_t mixed[3];
    for (int i = 0; i < 3; ++i) {
        const double value = static_cast<double>(from[i]) * (1.0 - f) + static_cast<double>(to[i]) * f;
        // Rounded half away from zero, then clamped; outside 0..255 only the
        // side matters, so lround never sees a value beyond its range.
        mixed[i] = std::isnan(value) ? 0 : value < 0.0 ? 0 : value > 255.0 ? 255 : std::lround(value);
    }
    return pushPacked(state, static_cast<std::int32_t>(mixed[0]), static_cast<std::int32_t>(mixed[1]),
                      static_cast<std::int32_t>(mixed[2]));
}

// Takes the same three forms as rgb, with the hue in degrees and the saturation and value in
// percent. The packed side is the same red, green and blue number that rgb uses.
int hsv(Lua::lua_State* state)
{
    const LuaModule& module = LuaInstance::currentModule();
    const int count = module.lua_gettop(state);
    if (count < 3) {
        const auto c = static_cast<std::uint64_t>(module.luaL_checkinteger(state, 1));
        const Media::ColorF color = Media::ColorHelper::fromPackedRgb(static_cast<std::uint32_t>(c));
        const Media::ColorHsv converted = Media::ColorHelper::rgbToHsv(color);
        module.lua_pushnumber(state, converted.h * 360.0f);
        module.lua_pushnumber(state, converted.s * 100.0f);
        module.lua_pushnumber(state, converted.v * 100.0f);
        return 3;
    }
    double hue = 0.0;
    double saturation = 0.0;
    double value = 0.0;
    if (count < 6) {
        hue = module.luaL_checknumber(state, 1);
        saturation = module.luaL_checknumber(state, 2);
        value = module.luaL_checknumber(state, 3);
    } else {
        double from[3];
        double to[3];
        for (int i = 0; i < 3; ++i)
            from[i] = module.luaL_checknumber(state, i + 1);
        for (int i = 0; i < 3; ++i)
            to[i] = module.luaL_checknumber(state, i + 4);
        const double f = lifeFraction();
        // The hue is mixed as a plain number and does not take the shorter way round the circle:
        // halfway from 350 to 10 it is 180.
        hue = from[0] * (1.0 - f) + to[0] * f;
        saturation = from[1] * (1.0 - f) + to[1] * f;
        value = from[2] * (1.0 - f) + to[2] * f;
    }
    // Degrees and percent become fractions of 1: a hue of 120 is passed as about 0.333 and a
    // saturation of 50 as 0.5.
    const Media::ColorF color = Media::ColorHelper::hsvToRgb(
        {static_cast<float>(hue / 360.0), static_cast<float>(saturation / 100.0), static_cast<float>(value / 100.0)});
    const Media::ColorRgb8 bytes = Media::ColorHelper::toRGB8(color);
    return pushPacked(state, bytes.r, bytes.g, bytes.b);
}

// ---- random numbers ----

std::int32_t drawRandom(std::int32_t a, std::int32_t b, std::int32_t seed, std::int32_t frame)
{
    // The bounds may come in either order. They are widened to 64 bits because the full int32
    // range has 4294967296 values, which 32 bits cannot count, and the width is at least 1, so the
    // modulo below is valid.
    const std::int64_t lo = std::min(a, b);
    const std::int64_t hi = std::max(a, b);
    const auto width = static_cast<std::uint64_t>(hi - lo + 1);
    // The seeded hash generator: the first state of index frame
    // with seed s, stepped once.
    const std::uint64_t h = System::SeededHash::next(System::SeededHash::seed(frame, seed));
    // Both bounds can be drawn: from 1 to 6 the width is 6, and a remainder of 4 gives 1 + 4 = 5.
    return static_cast<std::int32_t>(lo + static_cast<std::int64_t>(h % width));
}

// The result depends just on the bounds, the seed and the frame, so a frame drawn again gets the
// same numbers. Two calls with equal arguments in one run also return the same number; a script
// must vary the seed or the frame to get different ones.
int rand(Lua::lua_State* state)
{
    const LuaModule& module = LuaInstance::currentModule();
    const std::int32_t a = signed32(module.luaL_checkinteger(state, 1));
    const std::int32_t b = signed32(module.luaL_checkinteger(state, 2));
    const LuaInstance& run = LuaInstance::current();
    const Render::RenderObjectBase* context = run.renderContext;

    // Seeds wrap in 32 bits.
    std::uint32_t s = context ? static_cast<std::uint32_t>(context->layerIndex) * 1913u : 0u;
    // Gives the characters of one object different seeds, so each can move on its own.
    if (run.renderObject)
        s ^= static_cast<std::uint32_t>(run.renderObject->characterIndex) * 757u;
    // Within a movement the item's hash is mixed in as well, so that items moved by the same
    // script need not draw alike.
    if (run.movement && run.numberItem)
        s ^= run.numberItem->getHash();
    if (given(state, 3)) {
        // A seed of 0 or more is added to the seed built so far. A negative one replaces it: -5
        // makes the seed 5 whatever the layer, character or item, so objects on different layers
        // can share their numbers.
        const std::uint32_t v = low32(module.luaL_checkinteger(state, 3));
        if (static_cast<std::int32_t>(v) < 0)
            s = 0u - v;
        else
            s += v;
    }
    // The frame is the fourth argument if given, else the context's frame less its offset, else 0.
    // A fixed fourth argument therefore keeps the number the same throughout the object's life.
    std::int32_t frame = 0;
    if (given(state, 4))
        frame = signed32(module.luaL_checkinteger(state, 4));
    else if (context)
        frame = static_cast<std::int32_t>(static_cast<std::uint32_t>(context->frame) -
                                          static_cast<std::uint32_t>(context->frameOffset));
    module.lua_pushinteger(state, drawRandom(a, b, static_cast<std::int32_t>(s), frame));
    return 1;
}

// ---- rotation ----

int rotation(Lua::lua_State* state)
{
    const LuaModule& module = LuaInstance::currentModule();
    // Expects four x, y pairs, a scale and an angle. Any other number of arguments returns no
    // values and raises no error.
    if (module.lua_gettop(state) != 10)
        return 0;
    float points[8];
    for (int i = 0; i < 8; ++i)
        points[i] = static_cast<float>(module.luaL_checknumber(state, i + 1));
    const auto scale = static_cast<float>(module.luaL_checknumber(state, 9));
    const auto degrees = static_cast<float>(module.luaL_checknumber(state, 10));
    // No translation is included, so the points are scaled and turned about (0, 0). The scale is
    // the same on all axes, so the order of the two factors does not affect the result.
    const Media::Matrix4 transform = Media::Matrix4::scaling(scale, scale, scale) * Media::Matrix4::rotationZ(degrees);
    for (int i = 0; i < 4; ++i) {
        const auto moved = Media::transform({points[2 * i], points[2 * i + 1], 0.0f, 1.0f}, transform);
        module.lua_pushnumber(state, moved[0]);
        module.lua_pushnumber(state, moved[1]);
    }
    return 8;
}

// ---- text output ----

int mes(Lua::lua_State* state)
{
    // Appends to the run's message, so several calls build one text in the order they are made.
    LuaInstance::active()->messageText += checkWide(state, 1);
    return 0;
}

int debugPrint(Lua::lua_State* state)
{
    // The detour through wide text replaces invalid UTF-8 before the text reaches the log.
    const std::string text = System::toUtf8String(checkWide(state, 1));
    // The script's text is passed as an argument to "%s", so a percent sign in it is printed and
    // not read as a format. The output ends at the first zero byte in the text.
    System::Log::script(LuaInstance::active()->getScriptName(), "%s", text.c_str());
    return 0;
}

// ---- facts about the program ----

int getInfo(Lua::lua_State* state)
{
    // Names are compared exactly, and an unknown one raises an error. The number of results
    // depends on the name: image_max returns two, the others one.
    const LuaModule& module = LuaInstance::currentModule();
    std::size_t length = 0;
    const char* raw = module.luaL_checklstring(state, 1, &length);
    const std::string_view name(raw, length);
    const LuaInstance& run = LuaInstance::current();
    if (name == "clock") {
        module.lua_pushnumber(state, secondsSinceStart());
        return 1;
    }
    if (name == "script_time") {
        const auto elapsed = std::chrono::steady_clock::now() - run.getStartTime();
        // This time is in milliseconds, while "clock" is in seconds.
        module.lua_pushnumber(state, std::chrono::duration<double, std::milli>(elapsed).count());
        return 1;
    }
    if (name == "script_path") {
        module.lua_pushstring(state, scriptFolderUtf8(run).c_str());
        return 1;
    }
    if (name == "saving") {
        const OutputService* output = OutputService::current();
        // Without an output service the answer is false.
        module.lua_pushboolean(state, output && output->hasCurrentExport() ? 1 : 0);
        return 1;
    }
    if (name == "image_max") {
        module.lua_pushinteger(state, 16384);
        module.lua_pushinteger(state, 16384);
        return 2;
    }
    if (name == "version") {
        module.lua_pushinteger(state, 2001400);
        return 1;
    }
    return module.luaL_error(state, "invalid get info name");
}

// ---- curves ----

int interpolation(Lua::lua_State* state)
{
    const LuaModule& module = LuaInstance::currentModule();
    const int count = module.lua_gettop(state);
    // One position and four points take 1 + 4 * dimensions arguments, that is 5, 9 or 13. A count
    // in between falls to the lower form: 10 arguments are read as two dimensions and the last one
    // is ignored.
    const int dimensions = count < 9 ? 1 : count < 13 ? 2 : 3;
    const double t = module.luaL_checknumber(state, 1);
    // Coordinates beyond the chosen dimensions stay zero in all four points.
    System::Point3 points[4] = {};
    // The points lie one after another behind the position. In two dimensions p = 1 and d = 1 give
    // argument 2 + 2 + 1 = 5, the second point's y. A missing argument raises Lua's argument
    // error.
    for (int p = 0; p < 4; ++p)
        for (int d = 0; d < dimensions; ++d)
            points[p][static_cast<std::size_t>(d)] = module.luaL_checknumber(state, 2 + p * dimensions + d);
    System::Point3 result{};
    System::getSplineSegmentLengths(t, points[0], points[1], points[2], points[3], result);
    for (int d = 0; d < dimensions; ++d)
        module.lua_pushnumber(state, result[static_cast<std::size_t>(d)]);
    return dimensions;
}

} // namespace Plugin::LuaFunctions
