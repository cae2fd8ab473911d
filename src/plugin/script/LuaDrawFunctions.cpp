/*
 * Draws a script's object image, or polygons the script describes, into the run's draw target or
 * onto the frame. objDraw and objDrawPoly read their arguments and then split on run.drawTarget.
 * With a target, the arguments alone fill a fresh draw record, which drawWithOutputTransform
 * places; without one, a copy of the render object is adjusted and sent through drawOntoFrame, and
 * drawState is set. The vertices of objDrawPoly come from plain numbers or from a table whose
 * first entry fixes the layout. A missing image that the draw needs ends it quietly, while
 * malformed arguments raise Lua errors.
 */
#include "plugin/script/LuaDrawFunctions.h"

#include "edit/Object.h"
#include "effect/EffectBase.h"
#include "effect/object/BasicOutput.h"
#include "effect/object/SceneChangeScript.h"
#include "media/ResourceBuffer.h"
#include "media/VertexList.h"
#include "plugin/script/LuaInstance.h"
#include "render/RenderObject.h"
#include "system/Exception.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace Plugin {

namespace {

// The number argument, or fallback when it is absent or nil.
double drawNumberOr(Lua::lua_State* state, int index, double fallback)
{
    const LuaModule& lua = LuaInstance::currentModule();
    const int type = lua.lua_type(state, index);
    if (type == Lua::kTypeNone || type == Lua::kTypeNil)
        return fallback;
    return lua.luaL_checknumber(state, index);
}

// For arguments that must be present: unlike drawNumberOr, an absent or nil value raises a Lua
// error.
float drawFloat(Lua::lua_State* state, int index)
{
    return static_cast<float>(LuaInstance::currentModule().luaL_checknumber(state, index));
}

// The size test also guards the divisions by width and height that turn pixel coordinates into
// fractions.
bool hasDrawableImage(const Media::ResourceBuffer* image)
{
    return image && !image->isEmpty() && image->getWidth() != 0 && image->getHeight() != 0;
}

// The positional drawpoly's quad: one list of four records per thread, so
// runs of the two engines on two threads never write each other's corners.
const std::shared_ptr<Media::VertexListQuadPosUv>& threadQuad()
{
    // Built on a thread's first use and handed out again every time, so the corners of one
    // positional drawpoly last only until the next one on that thread.
    thread_local const std::shared_ptr<Media::VertexListQuadPosUv> quad = [] {
        auto made = std::make_shared<Media::VertexListQuadPosUv>();
        made->vertices.resize(4);
        return made;
    }();
    return quad;
}

// The draw record of a draw into the draw target: the placement given,
// gloss 0.7, the render object's blend mode and sampler, no culling and no
// billboard.
Effect::OutputView drawRecord(const Render::RenderObject& object, const std::array<float, 3>& position,
                              const std::array<float, 3>& rotation, float scale, float alpha)
{
    Effect::OutputView view;
    view.positionX = position[0];
    view.positionY = position[1];
    view.positionZ = position[2];
    view.rotationX = rotation[0];
    view.rotationY = rotation[1];
    view.rotationZ = rotation[2];
    view.scaleX = scale;
    view.scaleY = scale;
    view.scaleZ = scale;
    view.alpha = alpha;
    view.shine = 0.7f;
    view.blend = object.blend;
    view.sampler = object.sampler;
    view.cullBackFaces = 0;
    view.orientation = 0;
    return view;
}

// Draws with the copy's placement onto the frame: a scene-change script
// draws through its own output stage, every other object through its
// chain's output.
void drawOntoFrame(Render::RenderObject& copy, Media::ResourceBuffer* image)
{
    const Edit::Object* current = copy.object;
    // A Control object whose first effect is not a SceneChangeScript fails the cast and goes on to
    // the ordinary output.
    if (current && !current->effects.empty() && current->effects.front()->type == Effect::EffectType::Control) {
        if (auto* sceneChange = dynamic_cast<Effect::SceneChangeScript*>(current->effects.front().get())) {
            // A scene change needs a frame and something to show. Lacking either, the draw ends
            // here and does not fall through to drawOutput.
            if (copy.frameBuffer && (image || copy.vertexList))
                sceneChange->drawObject(copy, *copy.frameBuffer, image);
            return;
        }
    }
    copy.drawOutput(image);
}

// ---- the table form of drawpoly ----

// The most numbers an entry of any layout holds.
constexpr int kMostEntryNumbers = 40;
using EntryNumbers = std::array<float, kMostEntryNumbers>;

// The number of values of the table at index table.
int countEntryValues(Lua::lua_State* state, int table)
{
    const LuaModule& lua = LuaInstance::currentModule();
    int count = 0;
    // A nil key starts the traversal. Each lua_next replaces the key by the next key and its
    // value; only the value is popped, since the key is needed for the next step. The table index
    // has to be absolute because the stack top moves.
    lua.lua_pushnil(state);
    while (lua.lua_next(state, table) != 0) {
        ++count;
        lua.lua_settop(state, -2);
    }
    return count;
}

// Reads entry i of the vertex table (argument 1) into scratch: true when it
// is a table of exactly m numbers. A value that is no number raises Lua's
// argument error.
bool readVertexEntry(Lua::lua_State* state, Lua::lua_Integer i, int m, EntryNumbers& scratch)
{
    const LuaModule& lua = LuaInstance::currentModule();
    lua.lua_pushinteger(state, i);
    // A raw read, as for the first entry in readTableForm, so an __index metamethod of the vertex
    // table is not consulted.
    lua.lua_rawget(state, 1);
    const int entry = lua.lua_gettop(state);
    if (lua.lua_type(state, entry) != Lua::kTypeTable) {
        lua.lua_settop(state, entry - 1);
        return false;
    }
    int count = 0;
    lua.lua_pushnil(state);
    while (lua.lua_next(state, entry) != 0) {
        // Tested before the write, so an entry longer than m stops here and cannot run past
        // scratch: m is one of the layout sizes, at most 40. Resetting the top to entry - 1 drops
        // key, value and entry together.
        if (count == m) {
            lua.lua_settop(state, entry - 1);
            return false;
        }
        scratch[static_cast<std::size_t>(count++)] = static_cast<float>(lua.luaL_checknumber(state, -1));
        lua.lua_settop(state, -2);
    }
    lua.lua_settop(state, entry - 1);
    // Catches entries that are too short: 4 values where m is 5 give false.
    return count == m;
}

// A list of type List from entries 1 to n, each appended by append(records,
// numbers); null when an entry is not m numbers.
template <class List, class Append>
std::shared_ptr<Media::VertexList> readVertexEntries(Lua::lua_State* state, Lua::lua_Integer n, int m,
                                                     std::size_t recordsPerEntry, Append append)
{
    auto list = std::make_shared<List>();
    // Six single-vertex entries reserve 6 records, three whole-quad entries reserve 12.
    list->vertices.reserve(static_cast<std::size_t>(n) * recordsPerEntry);
    EntryNumbers scratch{};
    // Lua arrays start at 1. One entry that does not fit discards the whole list, so a partial set
    // of polygons is not drawn.
    for (Lua::lua_Integer i = 1; i <= n; ++i) {
        if (!readVertexEntry(state, i, m, scratch))
            return nullptr;
        append(list->vertices, scratch.data());
    }
    return list;
}

// One vertex per entry, as quads (k 4) or triangles (k 3).
template <class Quad, class Triangle, class Make>
std::shared_ptr<Media::VertexList> readVertexLayout(Lua::lua_State* state, Lua::lua_Integer n, int m,
                                                    Lua::lua_Integer k, Make make)
{
    const auto append = [&](auto& records, const float* s) { records.push_back(make(s)); };
    // readTableForm has already checked that k is 3 or 4, so whatever is not 4 means triangles.
    if (k == 4)
        return readVertexEntries<Quad>(state, n, m, 1, append);
    return readVertexEntries<Triangle>(state, n, m, 1, append);
}

// Separates a draw to be skipped quietly (null list, drawable false) from bad input, which raises
// an error instead of coming back in this form.
struct PolygonList {
    std::shared_ptr<Media::VertexList> list;
    // False when the layout needs the object image and there is none.
    bool drawable = true;
};

// The list the table form describes; raises the table form's errors.
PolygonList readTableForm(Lua::lua_State* state, const Media::ResourceBuffer* image, float& alpha)
{
    const LuaModule& lua = LuaInstance::currentModule();
    const auto n = static_cast<Lua::lua_Integer>(lua.lua_objlen(state, 1));
    lua.lua_pushinteger(state, 1);
    lua.lua_rawget(state, 1);
    const int first = lua.lua_gettop(state);
    if (lua.lua_type(state, first) != Lua::kTypeTable) {
        lua.luaL_error(state, "argument not table");
        return {};
    }
    // The first entry fixes the layout for the whole table; every entry is compared with this
    // number when it is read.
    const int m = countEntryValues(state, first);
    lua.lua_settop(state, first - 1);

    Lua::lua_Integer k = 4;
    // Below 20 numbers an entry is one vertex, so argument 2 gives the vertices per polygon and
    // argument 3 the alpha. From 20 on an entry is a whole quad, and the alpha moves up to
    // argument 2.
    if (m < 20) {
        const int type = lua.lua_type(state, 2);
        if (type != Lua::kTypeNone && type != Lua::kTypeNil)
            k = lua.luaL_checkinteger(state, 2);
        alpha = static_cast<float>(drawNumberOr(state, 3, 1.0));
        // The entries must fill whole polygons: 8 entries with k 4 make two quads, while 7 raise
        // "invalid vertex num (7/4)".
        if ((k != 3 && k != 4) || n % k != 0) {
            lua.luaL_error(state, "invalid vertex num (%d/%d)", static_cast<int>(n), static_cast<int>(k));
            return {};
        }
    } else {
        alpha = static_cast<float>(drawNumberOr(state, 2, 1.0));
    }

    const bool textured = m == 5 || m == 8 || m == 20 || m == 32;
    // Has to come before the sizes are read below, since image may be null for the layouts that do
    // without it.
    if (textured && !hasDrawableImage(image))
        return {nullptr, false};
    // Whole-quad entries give texture coordinates in pixels of the image.
    const float width = textured ? static_cast<float>(image->getWidth()) : 1.0f;
    const float height = textured ? static_cast<float>(image->getHeight()) : 1.0f;

    std::shared_ptr<Media::VertexList> list;
    switch (m) {
    case 5:
        // Here u and v are used as given, not divided by the image size. The closing 1 and 0 are
        // the alpha and reserved fields, filled as in the positional form.
        list = readVertexLayout<Media::VertexListQuadPosUv, Media::VertexListTrianglePosUv>(
            state, n, m, k, [](const float* s) { return Media::XYZ_UV{s[0], s[1], s[2], s[3], s[4], 1.0f, 0.0f}; });
        break;
    case 7:
        // Three position numbers and four colour numbers, in the record's own order; no image is
        // needed.
        list = readVertexLayout<Media::VertexListQuadPosColor, Media::VertexListTrianglePosColor>(
            state, n, m, k, [](const float* s) { return Media::XYZ_COL{s[0], s[1], s[2], s[3], s[4], s[5], s[6]}; });
        break;
    case 8:
        list = readVertexLayout<Media::VertexListQuadPosUvNorm, Media::VertexListTrianglePosUvNorm>(
            state, n, m, k, [](const float* s) {
                // The entry gives the texture coordinates before the normal, the record takes them
                // the other way round, so s[5] to s[7] go ahead of s[3] and s[4].
                return Media::XYZ_UV_NORM{s[0], s[1], s[2], s[5], s[6], s[7], s[3], s[4], 1.0f, 0.0f};
            });
        break;
    case 10:
        list = readVertexLayout<Media::VertexListQuadPosColorNorm, Media::VertexListTrianglePosColorNorm>(
            state, n, m, k, [](const float* s) {
                // The same swap: the normal at 7 to 9 goes in front of the colour at 3 to 6.
                return Media::XYZ_COL_NORM{s[0], s[1], s[2], s[7], s[8], s[9], s[3], s[4], s[5], s[6]};
            });
        break;
    case 20:
        list = readVertexEntries<Media::VertexListQuadPosUv>(state, n, m, 4, [&](auto& records, const float* s) {
            // Twelve position numbers come first, then four u, v pairs: corner 2 takes s[6] to
            // s[8] with s[16] and s[17]. A u of 50 on an image 200 pixels wide becomes 0.25.
            for (int j = 0; j < 4; ++j)
                records.push_back(
                    {s[3 * j], s[3 * j + 1], s[3 * j + 2], s[12 + 2 * j] / width, s[13 + 2 * j] / height, 1.0f, 0.0f});
        });
        break;
    case 28:
        list = readVertexEntries<Media::VertexListQuadPosColor>(state, n, m, 4, [](auto& records, const float* s) {
            // The colours follow the twelve position numbers in groups of four: corner 1 takes
            // s[3] to s[5] and s[16] to s[19].
            for (int j = 0; j < 4; ++j)
                records.push_back(
                    {s[3 * j], s[3 * j + 1], s[3 * j + 2], s[12 + 4 * j], s[13 + 4 * j], s[14 + 4 * j], s[15 + 4 * j]});
        });
        break;
    case 32:
        list = readVertexEntries<Media::VertexListQuadPosUvNorm>(state, n, m, 4, [&](auto& records, const float* s) {
            // Twelve position numbers, eight texture coordinates, twelve normal numbers: corner 1
            // takes s[3] to s[5], s[14] and s[15], and s[23] to s[25].
            for (int j = 0; j < 4; ++j)
                records.push_back({s[3 * j], s[3 * j + 1], s[3 * j + 2], s[20 + 3 * j], s[21 + 3 * j], s[22 + 3 * j],
                                   s[12 + 2 * j] / width, s[13 + 2 * j] / height, 1.0f, 0.0f});
        });
        break;
    case 40:
        list = readVertexEntries<Media::VertexListQuadPosColorNorm>(state, n, m, 4, [](auto& records, const float* s) {
            // The largest layout, 4 x (3 + 4 + 3) = 40 numbers. Corner 3 takes s[9] to s[11],
            // s[24] to s[27] and s[37] to s[39], which is the last slot of the scratch array.
            for (int j = 0; j < 4; ++j)
                records.push_back({s[3 * j], s[3 * j + 1], s[3 * j + 2], s[28 + 3 * j], s[29 + 3 * j], s[30 + 3 * j],
                                   s[12 + 4 * j], s[13 + 4 * j], s[14 + 4 * j], s[15 + 4 * j]});
        });
        break;
    default:
        break;
    }
    // Two kinds of input end here: a first entry whose size matches no layout, such as 6, and an
    // entry that is not a table of the same size as the first.
    if (!list)
        lua.luaL_error(state, "invalid number of argument");
    return {std::move(list), true};
}

// The positional form's quad: twelve positions, then optionally eight
// texture coordinates in pixels (clamped into the image) and an alpha.
std::shared_ptr<Media::VertexList> readPositionalForm(Lua::lua_State* state, const Media::ResourceBuffer& image,
                                                      float& alpha)
{
    const LuaModule& lua = LuaInstance::currentModule();
    const std::shared_ptr<Media::VertexListQuadPosUv>& quad = threadQuad();
    std::vector<Media::XYZ_UV>& corners = quad->vertices;
    corners.resize(4);
    for (int j = 0; j < 4; ++j) {
        // Corner j starts at argument 1 + 3 * j, so corner 2 takes arguments 7, 8 and 9. All
        // twelve are required.
        corners[j].x = drawFloat(state, 1 + 3 * j);
        corners[j].y = drawFloat(state, 2 + 3 * j);
        corners[j].z = drawFloat(state, 3 + 3 * j);
    }
    // Without texture coordinates the quad shows the whole image, vertex 0
    // at the top left.
    constexpr float kWhole[4][2] = {{0.0f, 0.0f}, {1.0f, 0.0f}, {1.0f, 1.0f}, {0.0f, 1.0f}};
    const int given = lua.lua_gettop(state);
    const float width = static_cast<float>(image.getWidth());
    const float height = static_cast<float>(image.getHeight());
    for (int j = 0; j < 4; ++j) {
        float u = kWhole[j][0];
        float v = kWhole[j][1];
        // A thirteenth argument commits the script to all eight, since drawFloat raises an error
        // for a missing one. On an image 200 pixels wide, u 50 gives 0.25, and u 250 gives 1.25,
        // which is clamped to 1.
        if (given >= 13) {
            u = std::clamp(drawFloat(state, 13 + 2 * j) / width, 0.0f, 1.0f);
            v = std::clamp(drawFloat(state, 14 + 2 * j) / height, 0.0f, 1.0f);
        }
        corners[j].u = u;
        corners[j].v = v;
        corners[j].alpha = 1.0f;
        corners[j].reserved = 0.0f;
    }
    // The alpha is argument 21, so it can only be given together with the texture coordinates.
    alpha = given > 20 ? drawFloat(state, 21) : 1.0f;
    return quad;
}

} // namespace

// The counterpart of drawOntoFrame for a work texture. It looks for a scene-change script in the
// same way, but otherwise draws only through a BasicOutput; if there is none, nothing is drawn and
// the caller is not told. objDraw passes null vertices to draw the image alone.
void drawWithOutputTransform(Render::RenderObject& object, const Effect::OutputView& view,
                             Media::ResourceBuffer& target, Media::ResourceBuffer* image,
                             const std::shared_ptr<Media::VertexList>& vertices)
{
    const Edit::Object* current = object.object;
    if (current && !current->effects.empty() && current->effects.front()->type == Effect::EffectType::Control) {
        if (auto* sceneChange = dynamic_cast<Effect::SceneChangeScript*>(current->effects.front().get())) {
            sceneChange->drawToRenderTarget(view, target, image, vertices);
            return;
        }
    }
    if (!object.objectChain || object.objectChain->empty() || !object.objectChain->front())
        return;
    const auto& effects = object.objectChain->front()->effects;
    // The output is expected at index 1, so a shorter list has none to offer.
    if (effects.size() < 2)
        return;
    // Only the standard output knows how to place into a work texture.
    if (auto* output = dynamic_cast<Effect::BasicOutput*>(effects[1].get()))
        output->drawToRenderTarget(view, target, image, vertices);
}

// Every argument has a neutral default, 0 for offsets and angles and 1 for zoom and alpha, so a
// bare call draws the image unchanged.
int objDraw(Lua::lua_State* state)
{
    LuaInstance& run = LuaInstance::current();
    Render::RenderObject& object = run.getRenderVideoTarget();
    Media::ResourceBuffer* image = run.objectImage.get();
    if (!hasDrawableImage(image))
        return 0;
    const float ox = static_cast<float>(drawNumberOr(state, 1, 0.0));
    const float oy = static_cast<float>(drawNumberOr(state, 2, 0.0));
    const float oz = static_cast<float>(drawNumberOr(state, 3, 0.0));
    const float zoom = static_cast<float>(drawNumberOr(state, 4, 1.0));
    const float alpha = static_cast<float>(drawNumberOr(state, 5, 1.0));
    const float rx = static_cast<float>(drawNumberOr(state, 6, 0.0));
    const float ry = static_cast<float>(drawNumberOr(state, 7, 0.0));
    const float rz = static_cast<float>(drawNumberOr(state, 8, 0.0));

    if (run.drawTarget) {
        // Into the draw target the arguments are the placement itself.
        const Effect::OutputView view = drawRecord(object, {ox, oy, oz}, {rx, ry, rz}, zoom, alpha);
        drawWithOutputTransform(object, view, *run.drawTarget, image, nullptr);
        return 0;
    }
    // Onto the frame they move the object from where the script left it.
    run.getObjectVariables();
    // Changing a copy keeps one draw from shifting the next: with the object at x 100, two calls
    // with ox 10 both draw at 110, not at 110 and then 120.
    Render::RenderObject copy = object;
    copy.positionX += ox;
    copy.positionY += oy;
    copy.positionZ += oz;
    copy.scaleX *= zoom;
    copy.scaleY *= zoom;
    copy.scaleZ *= zoom;
    // Zoom and alpha multiply while offsets and angles add: an object alpha of 0.5 with an
    // argument of 0.5 draws at 0.25.
    copy.alpha *= alpha;
    copy.rotationX += rx;
    copy.rotationY += ry;
    copy.rotationZ += rz;
    drawOntoFrame(copy, image);
    run.drawState = true;
    return 0;
}

// The type of argument 1 picks the form: a table is read as a list of entries, and anything else
// starts a single quad given by position.
int objDrawPoly(Lua::lua_State* state)
{
    const LuaModule& lua = LuaInstance::currentModule();
    LuaInstance& run = LuaInstance::current();
    Render::RenderObject& object = run.getRenderVideoTarget();
    Media::ResourceBuffer* image = run.objectImage.get();
    run.getObjectVariables();

    float alpha = 1.0f;
    std::shared_ptr<Media::VertexList> list;
    if (lua.lua_type(state, 1) != Lua::kTypeTable) {
        // The positional quad is textured in every case, so without an image there is nothing to
        // draw. The table form decides this by layout instead.
        if (!hasDrawableImage(image))
            return 0;
        list = readPositionalForm(state, *image, alpha);
    } else {
        PolygonList table = readTableForm(state, image, alpha);
        if (!table.drawable)
            return 0;
        list = std::move(table.list);
    }
    // Only the colour layouts get this far without a usable image. They are drawn with a null
    // image instead of an empty one.
    if (!hasDrawableImage(image))
        image = nullptr;

    if (run.drawTarget) {
        // The corners already say where the polygon goes in the target, so the placement is
        // neutral and only the alpha is passed on.
        const Effect::OutputView view = drawRecord(object, {0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}, 1.0f, alpha);
        drawWithOutputTransform(object, view, *run.drawTarget, image, list);
        return 0;
    }
    Render::RenderObject copy = object;
    // Position, scale and rotation stay those of the render object, so on the frame the corners
    // are relative to the object; only the alpha is combined.
    copy.alpha *= alpha;
    copy.vertexList = std::move(list);
    drawOntoFrame(copy, image);
    run.drawState = true;
    return 0;
}

} // namespace Plugin
