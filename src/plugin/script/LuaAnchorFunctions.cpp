/*
 * Turns a script's list of points into draggable handles and guide lines on the edit preview.
 * setAnchor reads the point source, the count and the options behind them, settles how many points
 * there are, and hands that number back whether or not anything is shown. When the handles are
 * shown, it fetches the values as one flat array, pads it with zeros and cuts it into corners,
 * from which both handles and lines are built. Handles are made only for a source given by name;
 * lines are drawn for a Lua table too.
 */
#include "plugin/script/LuaAnchorFunctions.h"

#include "anchor/AnchorList.h"
#include "edit/Object.h"
#include "edit/Scene.h"
#include "effect/AnchorEffectBase.h"
#include "effect/EffectItemNumber.h"
#include "effect/ScriptEffect.h"
#include "media/ColorHelper.h"
#include "media/Matrix.h"
#include "plugin/script/LuaInstance.h"
#include "plugin/script/LuaUtilityFunctions.h"
#include "render/RenderObject.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Plugin::LuaFunctions {

namespace {

// The flag bits of a script handle: its in/out kind, and how many
// coordinates its point has.
constexpr std::uint32_t kPlainHandle = 0;
constexpr std::uint32_t kInHandle = 1;
constexpr std::uint32_t kOutHandle = 2;
constexpr std::uint32_t kTwoDimensions = 0x800000;
constexpr std::uint32_t kThreeDimensions = 0x1000000;

// How the points of one group are joined. None holds until a shape option is read, so handles come
// without lines by default.
enum class LineShape { None, Line, Loop, Star, Arm };

// What the arguments from the third on ask for. Left alone, it means 2-D points in one group,
// white, without lines.
struct AnchorOptions {
    bool threeDimensions = false;
    bool inOut = false;
    Anchor::Float4 colour{1.0f, 1.0f, 1.0f, 1.0f};
    LineShape shape = LineShape::None;
};

// Walks the optional arguments once, left to right. A later option overwrites an earlier one, so
// "line" followed by "loop" ends as Loop, and unknown names are passed over.
AnchorOptions readOptions(Lua::lua_State* state)
{
    const LuaModule& lua = LuaInstance::currentModule();
    AnchorOptions options;
    const int given = lua.lua_gettop(state);
    for (int at = 3; at <= given; ++at) {
        // The type is tested first because lua_tolstring also accepts numbers and would turn them
        // into strings in place.
        if (lua.lua_type(state, at) != Lua::kTypeString)
            continue;
        const std::string_view option = lua.lua_tolstring(state, at, nullptr);
        if (option == "xyz") {
            options.threeDimensions = true;
        } else if (option == "inout") {
            options.inOut = true;
        } else if (option == "color") {
            // A colour name at the end has no value and is ignored.
            if (at == given)
                continue;
            // The value sits right after its name, so the index moves on here: with "color" at 3
            // the value is read at 4 and the scan goes on at 5. A value that is not a number
            // raises a Lua error.
            const auto rgb = static_cast<std::uint32_t>(lua.luaL_checkinteger(state, ++at));
            const Media::ColorF colour = Media::ColorHelper::fromPackedRgb(rgb);
            options.colour = {colour.r, colour.g, colour.b, colour.a};
        } else if (option == "line") {
            options.shape = LineShape::Line;
        } else if (option == "loop") {
            options.shape = LineShape::Loop;
        } else if (option == "star") {
            options.shape = LineShape::Star;
        } else if (option == "arm") {
            options.shape = LineShape::Arm;
        }
    }
    return options;
}

// The most section points that the track parameters of the points hold.
std::int64_t countTrackPoints(const Effect::ScriptEffect* script, int dimensions)
{
    // The longest track decides: 3 values for the first and 5 for the second give 5 points.
    // Without a script effect, or without track items, the result is 0.
    std::int64_t most = 0;
    for (int track = 0; script && track < dimensions; ++track)
        if (const Effect::EffectItemNumber* item = script->getTrackItem(track))
            most = std::max<std::int64_t>(most, static_cast<std::int64_t>(item->values.size()));
    return most;
}

// Handles are shown only on preview frames, for the focused object, while
// neither the effect nor the object's layer is locked.
bool showsHandles(const Render::RenderObject& render, const Effect::EffectBase& effect)
{
    // The scene and the object must be tested before the layer lookup below, which dereferences
    // both.
    if (!render.anchorList || effect.lock || !render.scene || !render.object)
        return false;
    if (render.scene->getLayer(render.object->layerIndex).layer->lock)
        return false;
    return Effect::AnchorEffectBase::isFocused(render);
}

// Stores values at 1 … n of the global table of that name, if there is one.
void fillGlobalTable(Lua::lua_State* state, const std::string& name, const std::vector<float>& values)
{
    const LuaModule& lua = LuaInstance::currentModule();
    lua.lua_getfield(state, Lua::kGlobalsIndex, name.c_str());
    if (lua.lua_type(state, -1) == Lua::kTypeTable) {
        for (std::size_t i = 0; i < values.size(); ++i) {
            lua.lua_pushinteger(state, static_cast<Lua::lua_Integer>(i + 1));
            lua.lua_pushnumber(state, values[i]);
            // Key and value lie above the table, which puts it at -3. lua_settable pops both, so
            // the table is on top again for the next pass.
            lua.lua_settable(state, -3);
        }
    }
    // Drops the one value lua_getfield pushed, which is there even when the global does not exist
    // (nil), so the stack is left as it was found.
    lua.lua_settop(state, -2);
}

void addLine(Anchor::AnchorList& list, Effect::EffectBase* owner, const Anchor::Float3& from, const Anchor::Float3& to,
             const Media::Matrix4& matrix, const Anchor::Float4& colour)
{
    // The fourth component is 1 so that the translation held in the matrix applies to both ends.
    const Anchor::Float4 ends[2] = {Media::transform({from[0], from[1], from[2], 1.0f}, matrix),
                                    Media::transform({to[0], to[1], to[2], 1.0f}, matrix)};
    list.addPolyline(owner, ends, 2, &colour);
}

// The guide lines of one group of points.
void addGroupLines(Anchor::AnchorList& list, Effect::EffectBase* owner, const std::vector<Anchor::Float3>& points,
                   std::size_t first, std::size_t count, LineShape shape, const Media::Matrix4& matrix,
                   const Anchor::Float4& colour)
{
    // Taken before the matrix is applied, so Star and Arm lines meet at the zero point of the
    // points' own space and follow it.
    static constexpr Anchor::Float3 kOrigin{0.0f, 0.0f, 0.0f};
    // An empty group has to leave here: count is unsigned, and count - 1 further down would wrap
    // around.
    if (count == 0 || shape == LineShape::None)
        return;
    const auto at = [&](std::size_t i) { return points[first + i]; };
    if (shape == LineShape::Star) {
        for (std::size_t i = 0; i < count; ++i)
            addLine(list, owner, kOrigin, at(i), matrix, colour);
        return;
    }
    // Three points give two segments as Line, and a third one as Loop (last to first) or Arm (last
    // to origin). A single point adds nothing in this loop.
    for (std::size_t i = 0; i + 1 < count; ++i)
        addLine(list, owner, at(i), at(i + 1), matrix, colour);
    if (shape == LineShape::Loop)
        addLine(list, owner, at(count - 1), at(0), matrix, colour);
    else if (shape == LineShape::Arm)
        addLine(list, owner, at(count - 1), kOrigin, matrix, colour);
}

} // namespace

// Argument 1 is a Lua table or a name, argument 2 the count, and the options follow. The count
// must be a number even for "track", where the number of track points then replaces it.
int setAnchor(Lua::lua_State* state)
{
    const LuaModule& lua = LuaInstance::currentModule();
    LuaInstance& run = LuaInstance::current();
    Render::RenderObject& render = run.getRenderVideoTarget();
    Effect::EffectBase& effect = run.getEffect();

    // The handles need the effect as a shared pointer, while the run gives only a reference, so
    // the owning entry is looked up in the object's list. If it is not there, the script gets no
    // result.
    std::shared_ptr<Effect::EffectBase> self;
    if (render.object)
        for (const std::shared_ptr<Effect::EffectBase>& entry : render.object->effects)
            if (entry.get() == &effect)
                self = entry;
    if (!self)
        return 0;

    const bool tableSource = lua.lua_type(state, 1) == Lua::kTypeTable;
    std::string name;
    if (!tableSource) {
        std::size_t length = 0;
        const char* raw = lua.luaL_checklstring(state, 1, &length);
        name.assign(raw, length);
    }
    Lua::lua_Integer count = lua.luaL_checkinteger(state, 2);
    const AnchorOptions options = readOptions(state);
    const int dimensions = options.threeDimensions ? 3 : 2;
    auto* script = dynamic_cast<Effect::ScriptEffect*>(&effect);
    const bool track = !tableSource && name == "track";
    if (track)
        count = countTrackPoints(script, dimensions);

    // The count is settled before this test, so a script gets the same number with and without
    // handles.
    if (!showsHandles(render, effect)) {
        lua.lua_pushinteger(state, count);
        return 1;
    }

    // A negative count places nothing; the product is taken in 64 bits so
    // a huge count cannot wrap into a small one.
    const std::int64_t points = std::max<std::int64_t>(count, 0);
    // Values lie point after point: 4 points in 3-D take 12 values, and point 2 is found at 6 to
    // 8.
    const std::int64_t wanted = points * dimensions;
    std::vector<float> values;
    if (track && script)
        values = script->getTrackPointValues(render, dimensions, static_cast<std::int32_t>(points));
    else if (tableSource)
        values = getLuaFloatArray(state, 1);
    else if (script)
        values = script->getTableValues(name);
    // Only a short array is changed; the surplus of a longer one is not read. From here on each
    // point has all its coordinates, which the corner loop relies on.
    if (static_cast<std::int64_t>(values.size()) < wanted) {
        values.resize(static_cast<std::size_t>(wanted), 0.0f);
        // The script sees the full array it now has handles for.
        if (!tableSource)
            fillGlobalTable(state, name, values);
    }

    std::vector<Anchor::Float3> corners;
    corners.reserve(static_cast<std::size_t>(points));
    for (std::int64_t i = 0; i < points; ++i) {
        const float* p = values.data() + i * dimensions;
        corners.push_back({p[0], p[1], options.threeDimensions ? p[2] : 0.0f});
    }

    const Effect::OutputView view = render.getOutputView();
    // Handles and lines share this one matrix, so they fall on the same spots.
    const Media::Matrix4 matrix =
        Render::RenderObject::getWorldMatrix(view) * Render::RenderObject::getViewMatrix(view);
    Anchor::AnchorList& list = *render.anchorList;

    if (!tableSource) {
        const std::shared_ptr<Edit::Object> owner = Effect::AnchorEffectBase::sharedObject(render);
        const std::uint32_t dimensionFlag = options.threeDimensions ? kThreeDimensions : kTwoDimensions;
        for (std::int64_t i = 0; i < points; ++i) {
            // With "inout" the leading half are in handles: of 4 points, 0 and 1 satisfy 2 * i <
            // 4, while 2 and 3 become out handles.
            const std::uint32_t kind = !options.inOut ? kPlainHandle : (2 * i < points ? kInHandle : kOutHandle);
            const Anchor::Float3& point = corners[static_cast<std::size_t>(i)];
            Anchor::AnchorItem& handle =
                list.addMediumPoint(owner, self, static_cast<std::int32_t>(i), point, matrix, kind | dimensionFlag);
            handle.matrix = matrix;
            // Both points are kept untransformed, beside the matrix, and start out equal.
            handle.startPoint = {point[0], point[1], point[2], 1.0f};
            handle.currentPoint = handle.startPoint;
            handle.name = name;
            // This is the number of values of all points together, not the handle's own place,
            // which went to addMediumPoint: 3 points in 2-D store 6 in every handle.
            handle.index = static_cast<std::int32_t>(std::min<std::int64_t>(wanted, INT32_MAX));
        }
    }

    const std::int64_t groups = options.inOut ? 2 : 1;
    // Four points with "inout" make two groups of 2, starting at 0 and 2. No line joins one group
    // to the other.
    const auto perGroup = static_cast<std::size_t>(points / groups);
    for (std::int64_t group = 0; group < groups; ++group) {
        Anchor::Float4 colour = options.colour;
        // With "inout" the two style colours take the place of the one given by "color".
        if (options.inOut) {
            static constexpr Anchor::Float4 kWhite{1.0f, 1.0f, 1.0f, 1.0f};
            colour = Effect::AnchorEffectBase::getStyleColor(group == 0 ? "AnchorIn" : "AnchorOut", kWhite);
        }
        addGroupLines(list, &effect, corners, static_cast<std::size_t>(group) * perGroup, perGroup, options.shape,
                      matrix, colour);
    }

    lua.lua_pushinteger(state, count);
    return 1;
}

} // namespace Plugin::LuaFunctions
