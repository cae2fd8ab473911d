/*
 * Picks one of nine handlers from the first argument of a load call, by its kind name or else by
 * what a bare argument looks like, and lets it produce the run's object image. objLoad resets the
 * placement, calls the handler, then refreshes the object variables and the pixel read buffer.
 * Handlers hold the GPU lock for their texture work and pass the result to setObjectBuffer, except
 * that loadTempBuffer may copy into the present texture. Passing null clears the image, while
 * returning early without that call leaves the earlier one in place. setFont stores the script
 * font that loadText reads, so it affects later text loads.
 */
#include "plugin/script/LuaLoadFunctions.h"

#include "cache/CacheService.h"
#include "cache/ImageCache.h"
#include "edit/Object.h"
#include "edit/Scene.h"
#include "effect/EffectBase.h"
#include "effect/FigureSet.h"
#include "effect/ScriptEffect.h"
#include "effect/object/TextInput.h"
#include "media/ColorHelper.h"
#include "media/ImageBuffer.h"
#include "media/RenderBuffer.h"
#include "media/ResourceBuffer.h"
#include "media/SvgDocument.h"
#include "media/TextDraw.h"
#include "plugin/io/InputService.h"
#include "plugin/script/LuaInstance.h"
#include "plugin/script/ScriptBuffer.h"
#include "render/RenderObject.h"
#include "render/RenderVideoWorker.h"
#include "render/ResourceCache.h"
#include "resource/ResourceService.h"
#include "system/Exception.h"
#include "system/FileName.h"
#include "system/Log.h"
#include "system/StringHelper.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string_view>

namespace Plugin {

namespace {

// Both a missing argument and an explicit nil count as absent, so a script can write nil to keep
// one default and still set a later argument. Indices here are absolute, so values pushed
// meanwhile do not shift them.
bool loadArgumentAbsent(Lua::lua_State* state, int index)
{
    const int type = LuaInstance::currentModule().lua_type(state, index);
    return type == Lua::kTypeNone || type == Lua::kTypeNil;
}

// A script colour 0xRRGGBB: each channel over 255, alpha 1.
Media::ColorF colorOfInteger(Lua::lua_Integer value)
{
    // The cast keeps the low 32 bits. 0xFF8000, for example, becomes red 1, green 128/255 (about
    // 0.502) and blue 0.
    return Media::ColorHelper::fromPackedRgb(static_cast<std::uint32_t>(value));
}

// The script's obj.time: what the script sees as the object's current time.
double scriptTime(Lua::lua_State* state)
{
    // Reads the field through the Lua stack and leaves the stack as it was found. The result is 0
    // when obj is not a table or its time cannot be read as a number.
    const LuaModule& lua = LuaInstance::currentModule();
    lua.lua_getfield(state, Lua::kGlobalsIndex, "obj");
    double seconds = 0.0;
    if (lua.lua_type(state, -1) == Lua::kTypeTable) {
        lua.lua_getfield(state, -1, "time");
        seconds = lua.lua_tonumber(state, -1);
        // lua_settop with -2 drops just the top value, here the number; the same call below drops
        // obj, or whatever stood in its place.
        lua.lua_settop(state, -2);
    }
    lua.lua_settop(state, -2);
    return seconds;
}

// A requested side: below 0 is 0, beyond the image limit is the limit.
std::uint32_t loadSide(Lua::lua_Integer value)
{
    // The clamp runs on the signed Lua integer before the cast. Casting first would turn -1 into
    // 4294967295, which would end up as the largest side instead of 0.
    return static_cast<std::uint32_t>(
        std::clamp<Lua::lua_Integer>(value, 0, static_cast<Lua::lua_Integer>(Media::ResourceBuffer::maxSide)));
}

// The object's own device wins over the current service. With neither there is an exception, so
// callers can use the returned reference without a test.
Media::Direct3DService& gpuOf(const Render::RenderObject& object)
{
    Media::Direct3DService* service = object.device ? object.device : Media::Direct3DService::current();
    if (!service)
        throw System::makeException("Plugin::objLoad", "no GPU device.", nullptr);
    return *service;
}

// Null when no cache service exists. The callers treat that like a file without a picture, so the
// object image is cleared and no error is raised.
Cache::ImageCache* imageCache()
{
    Cache::CacheService* caches = Cache::CacheService::current();
    return caches ? &caches->getImageCache() : nullptr;
}

// The picture uploaded as the object image; no picture clears it.
void setObjectPicture(ScriptPluginInstance& run, const Media::ImageBuffer* picture)
{
    // Creates a GPU texture from the picture, so both callers take the device lock before they
    // call this.
    run.setObjectBuffer(picture ? Media::ResourceBuffer::createFromImageBuffer(*picture) : nullptr);
}

// A region of a width × height image, clamped into it: x and y first, then
// the sides to what is left of the image from there.
struct Region {
    // Offsets and sides are in pixels. The default value is an empty region.
    std::uint32_t x = 0;
    std::uint32_t y = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;

    bool isEmpty() const { return width == 0 || height == 0; }
};

// In an image 100 wide, x 90 with width 50 gives x 90 and width 10. A negative start is moved to 0
// without shortening the side: x -10 with width 50 gives x 0 and width 50. A start at or beyond
// the far edge leaves a side of 0, which callers detect with isEmpty.
Region clampRegion(Lua::lua_Integer x, Lua::lua_Integer y, Lua::lua_Integer width, Lua::lua_Integer height,
                   std::uint32_t imageWidth, std::uint32_t imageHeight)
{
    Region region;
    region.x = static_cast<std::uint32_t>(std::clamp<Lua::lua_Integer>(x, 0, imageWidth));
    region.y = static_cast<std::uint32_t>(std::clamp<Lua::lua_Integer>(y, 0, imageHeight));
    // region.x is at most imageWidth by now, so the unsigned subtraction cannot wrap. Clamping the
    // width before x would break that guarantee.
    region.width = static_cast<std::uint32_t>(std::clamp<Lua::lua_Integer>(width, 0, imageWidth - region.x));
    region.height = static_cast<std::uint32_t>(std::clamp<Lua::lua_Integer>(height, 0, imageHeight - region.y));
    return region;
}

// Each handler reads its arguments from `first` on (Lua's argument errors
// come before anything changes), does its work, and returns the number of
// results it pushed.
using LoadHandler = int (*)(Lua::lua_State* state, LuaInstance& run, int first);

// Takes a file and an optional time in seconds, shows that frame and returns the movie's length in
// seconds. An empty file name returns no result and leaves the object image alone. A file that
// gives no frame clears the image but still returns a length, which may be 0.
int loadMovie(Lua::lua_State* state, LuaInstance& run, int first)
{
    const LuaModule& lua = LuaInstance::currentModule();
    const char* file = lua.luaL_checklstring(state, first, nullptr);
    if (!*file)
        return 0;
    const double seconds =
        loadArgumentAbsent(state, first + 1) ? scriptTime(state) : lua.luaL_checknumber(state, first + 1);
    // A third argument is read as an integer and has no effect.
    if (!loadArgumentAbsent(state, first + 2))
        lua.luaL_checkinteger(state, first + 2);
    // Everything that can raise a Lua argument error has been read by this point, before the cache
    // or the GPU is touched.
    const std::wstring path = resolveScriptPath(run, file);

    Cache::ImageCache* cache = imageCache();
    const std::shared_ptr<Media::ImageBuffer> frame = cache ? cache->getVideoFrame(path, 0, seconds) : nullptr;
    {
        // The lock covers just the upload. The frame is fetched before it and the input file
        // opened after it, so neither happens with the device held.
        Media::Direct3DService::Lock lock(*gpuOf(run.getRenderVideoTarget()).device);
        setObjectPicture(run, frame.get());
    }
    double length = 0.0;
    InputService* input = InputService::current();
    // The length comes from the input file and not from the cached frame, so it can be known even
    // when no frame was delivered. The frame count is turned into a double before it is
    // multiplied, which avoids integer overflow and a truncated division: 300 frames with scale
    // 1001 and rate 30000 give 10.01 seconds.
    const std::shared_ptr<InputFile> opened = input ? input->getInputFile(path, 1) : nullptr;
    // A reader may report a rate of 0: no length then, as for a file that
    // does not open as video.
    if (opened && opened->rate != 0)
        length = static_cast<double>(opened->frameCount) * opened->scale / opened->rate;
    lua.lua_pushnumber(state, length);
    return 1;
}

// Pushes no result, unlike loadMovie. An empty name keeps the present image, whereas a name for
// which the cache returns nothing clears it.
int loadImage(Lua::lua_State* state, LuaInstance& run, int first)
{
    const char* file = LuaInstance::currentModule().luaL_checklstring(state, first, nullptr);
    if (!*file)
        return 0;
    const std::wstring path = resolveScriptPath(run, file);
    Cache::ImageCache* cache = imageCache();
    const std::shared_ptr<Media::ImageBuffer> picture = cache ? cache->getImageFile(path) : nullptr;
    Media::Direct3DService::Lock lock(*gpuOf(run.getRenderVideoTarget()).device);
    setObjectPicture(run, picture.get());
    return 0;
}

// Takes the text, an optional speed (0 when absent) and an optional time (the script's own time
// when absent). Font, size, colours and decoration are not arguments but come from the script font
// that setFont fills.
int loadText(Lua::lua_State* state, LuaInstance& run, int first)
{
    const LuaModule& lua = LuaInstance::currentModule();
    const std::wstring text = System::toWideString(lua.luaL_checklstring(state, first, nullptr));
    const double speed = loadArgumentAbsent(state, first + 1) ? 0.0 : lua.luaL_checknumber(state, first + 1);
    const double seconds =
        loadArgumentAbsent(state, first + 2) ? scriptTime(state) : lua.luaL_checknumber(state, first + 2);

    const LuaInstance::ScriptFont& font = LuaInstance::scriptFont();
    const auto& decorations = Effect::TextInput::kDecorations;
    // setFont stores the decoration number unchecked, so it is clamped here to a valid index: -3
    // picks the first entry, and a number past the end picks the last.
    const Effect::TextInput::DecorationParams& decoration = decorations[static_cast<std::size_t>(
        std::clamp<std::int32_t>(font.decoration, 0, static_cast<std::int32_t>(decorations.size()) - 1))];
    const Media::ColorF textColor{font.color1[0], font.color1[1], font.color1[2], font.color1[3]};
    const Media::ColorF decorationColor{font.color2[0], font.color2[1], font.color2[2], font.color2[3]};

    Media::Direct3DService::Lock lock(*gpuOf(run.getRenderVideoTarget()).device);
    // Left-aligned, horizontal, no extra letter or line spacing.
    Media::TextDraw draw(text.c_str(), font.name.c_str(), font.size, decoration.border, decoration.shadow,
                         decoration.roundStrokes, false, false, false, 0.0f, 0.0f, 0.0f, seconds, speed, textColor,
                         decorationColor);
    // Laid out without a target first. The extents and the picture rectangle read below depend on
    // this pass, and the pixels are written later by draw.draw.
    draw.drawLines(nullptr);
    const float extentX = draw.width + draw.marginLeft + draw.marginRight;
    const float extentY = draw.height + draw.marginTop + draw.marginBottom;
    // Written as a negated comparison so that a NaN extent is also caught. Text without any extent
    // returns here and keeps the earlier object image, unlike the empty picture rectangle below,
    // which clears it.
    if (!(extentX > 0.0f) || !(extentY > 0.0f))
        return 0;
    // A block too long for a texture is cut to the characters its first
    // pixels show; with none there, the object shows nothing.
    const Media::TextDraw::PictureRect part = draw.pictureRect();
    if (part.width == 0 || part.height == 0) {
        run.setObjectBuffer(nullptr);
        return 0;
    }
    // The texture has the size of the picture rectangle, which can be smaller than the full
    // extents. It is cleared to transparent before drawing so that pixels no glyph covers do not
    // hold undefined content.
    auto image = std::make_unique<Media::ResourceBuffer>(part.width, part.height);
    const float transparent[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    image->clearColor(transparent);
    draw.draw(*image, part);
    run.setObjectBuffer(std::move(image));
    return 0;
}

// Takes a name, then optionally a colour (white), a size (100), a line width (4000) and a flag for
// round. Registered figure names are tried first, and any other name must be a loadable SVG file.
int loadFigure(Lua::lua_State* state, LuaInstance& run, int first)
{
    const LuaModule& lua = LuaInstance::currentModule();
    const std::wstring name = System::toWideString(lua.luaL_checklstring(state, first, nullptr));
    const Media::ColorF color = loadArgumentAbsent(state, first + 1)
                                    ? Media::ColorF{1.0f, 1.0f, 1.0f, 1.0f}
                                    : colorOfInteger(lua.luaL_checkinteger(state, first + 1));
    const Lua::lua_Integer size = loadArgumentAbsent(state, first + 2) ? 100 : lua.luaL_checkinteger(state, first + 2);
    const double lineWidth = loadArgumentAbsent(state, first + 3) ? 4000.0 : lua.luaL_checknumber(state, first + 3);
    // Lua truth applies: a missing argument is false, but the number 0 counts as true.
    const bool round = lua.lua_toboolean(state, first + 4) != 0;

    Render::RenderObject& object = run.getRenderVideoTarget();
    Media::Direct3DService& gpu = gpuOf(object);
    // Tested before the name is looked up, so a size of 0 clears the image without an error even
    // for an unknown figure.
    if (size < 1) {
        run.setObjectBuffer(nullptr);
        return 0;
    }
    const std::uint32_t side = loadSide(size);
    Effect::FigureSet* figures = Effect::FigureSet::current();
    // Without a figure set even a registered name falls through to the file checks below.
    if (figures && Effect::FigureSet::names().contains(name)) {
        const std::int32_t number = Effect::FigureSet::names().getValue(name);
        Media::Direct3DService::Lock lock(*gpu.device);
        run.setObjectBuffer(figures->createImage(number, &gpu, static_cast<std::int32_t>(side),
                                                 static_cast<std::int32_t>(side), color, static_cast<float>(lineWidth),
                                                 round));
        return 0;
    }
    // Not a registered figure: an SVG file, used as given.
    const char* failure = nullptr;
    // The name does not go through resolveScriptPath, so a relative path is not tied to the
    // script's folder. Existence is tested first to tell a missing file from an unsupported one.
    if (!System::FileName::exists(name))
        failure = "figure not exist";
    else if (!Media::SvgDocument::isLoadable(name))
        failure = "not supported figure file";
    // luaL_error does not return normally, so the code below runs with a loadable file. The
    // message is passed as an argument to "%s" and is never itself read as a format.
    if (failure)
        return lua.luaL_error(state, "%s", failure);
    Media::Direct3DService::Lock lock(*gpu.device);
    run.setObjectBuffer(Media::SvgDocument::createResourceBuffer(name, side, side, color, 0));
    return 0;
}

// Width and height are required, the colour is optional. Either side below 1 clears the image, and
// sides beyond the texture limit are cut to it.
int loadPlane(Lua::lua_State* state, LuaInstance& run, int first)
{
    const LuaModule& lua = LuaInstance::currentModule();
    const Lua::lua_Integer width = lua.luaL_checkinteger(state, first);
    const Lua::lua_Integer height = lua.luaL_checkinteger(state, first + 1);
    const Media::ColorF color = loadArgumentAbsent(state, first + 2)
                                    ? Media::ColorF{}
                                    : colorOfInteger(lua.luaL_checkinteger(state, first + 2));
    if (width < 1 || height < 1) {
        run.setObjectBuffer(nullptr);
        return 0;
    }
    Media::Direct3DService::Lock lock(*gpuOf(run.getRenderVideoTarget()).device);
    // The new texture's content may be undefined because clearColor fills all of it right after.
    auto image = Media::ResourceBuffer::makeForOverwrite(loadSide(width), loadSide(height));
    // Alpha is 0 or 1, so the colour is premultiplied as it stands.
    const float rgba[4] = {color.r, color.g, color.b, color.a};
    image->clearColor(rgba);
    run.setObjectBuffer(std::move(image));
    return 0;
}

// Accepts no arguments, a copy flag alone, a region of four integers, or a region and a flag. Two
// or three arguments are ignored and give the whole frame.
int loadFrameBuffer(Lua::lua_State* state, LuaInstance& run, int first)
{
    const LuaModule& lua = LuaInstance::currentModule();
    // Counts the arguments after the kind name. For ("framebuffer", 0, 0, 100, 50) the top is 5
    // and first is 2, which gives 4; one more argument makes it 5 and is read as the flag.
    const int following = std::max(lua.lua_gettop(state) - first + 1, 0);
    // One argument alone, or a fifth after the region, is the copy flag.
    const bool direct = (following == 1 || following == 5) && lua.lua_toboolean(state, first + following - 1) != 0;
    std::optional<std::array<Lua::lua_Integer, 4>> requested;
    if (following >= 4)
        requested = std::array<Lua::lua_Integer, 4>{
            lua.luaL_checkinteger(state, first), lua.luaL_checkinteger(state, first + 1),
            lua.luaL_checkinteger(state, first + 2), lua.luaL_checkinteger(state, first + 3)};

    Render::RenderObject& object = run.getRenderVideoTarget();
    Media::RenderBuffer* frame = object.frameBuffer;
    // A missing frame or texture counts as 0 by 0. The region then comes out empty and the check
    // below returns before frame is dereferenced.
    const std::uint32_t frameWidth = frame && frame->texture ? frame->getWidth() : 0;
    const std::uint32_t frameHeight = frame && frame->texture ? frame->getHeight() : 0;
    const Region region = requested ? clampRegion((*requested)[0], (*requested)[1], (*requested)[2], (*requested)[3],
                                                  frameWidth, frameHeight)
                                    : Region{0, 0, frameWidth, frameHeight};
    // An empty region is logged and not raised as an error, so the script goes on with its earlier
    // object image.
    if (region.isEmpty()) {
        System::Log::script(scriptNameOf(run), "invalid framebuffer range");
        return 0;
    }
    Media::Direct3DService::Lock lock(*gpuOf(object).device);
    std::unique_ptr<Media::ResourceBuffer> whole;
    if (direct) {
        // The frame is single-sample, so the direct copy needs no resolve.
        whole = frame->createResourceBuffer(true);
    } else {
        // A plain copy pass keeps alpha as the frame holds it.
        whole = Media::ResourceBuffer::makeForOverwrite(frameWidth, frameHeight);
        Resource::ResourceService::Get().shaderList.copyShader.drawRenderToResource(*whole, *frame);
    }
    // Comparing the sides is enough. clampRegion keeps x plus width within the frame, so a full
    // width means x is 0, and likewise for y. The whole copy is then handed over without a second
    // one.
    if (region.width == frameWidth && region.height == frameHeight) {
        run.setObjectBuffer(std::move(whole));
        return 0;
    }
    auto part = Media::ResourceBuffer::makeForOverwrite(region.width, region.height);
    part->copyRegionFrom(*whole, region.x, region.y, region.width, region.height);
    run.setObjectBuffer(std::move(part));
    return 0;
}

// Copies the stored "tempbuffer" image, or a region of it, into the object image. A missing or
// empty buffer raises a Lua error, while an empty region is merely logged and keeps the earlier
// image.
int loadTempBuffer(Lua::lua_State* state, LuaInstance& run, int first)
{
    const LuaModule& lua = LuaInstance::currentModule();
    Render::RenderObject& object = run.getRenderVideoTarget();
    // The shared pointer keeps the buffer alive until the copy is done.
    const std::shared_ptr<Media::ResourceBuffer> temp =
        object.resourceCache ? object.resourceCache->find("tempbuffer") : nullptr;
    if (!temp || temp->isEmpty())
        return lua.luaL_error(state, "tempbuffer not exist");
    Region region{0, 0, temp->getWidth(), temp->getHeight()};
    // One argument after the kind makes all four required: luaL_checkinteger raises an error for
    // each one left out.
    if (lua.lua_gettop(state) >= first) {
        const Lua::lua_Integer x = lua.luaL_checkinteger(state, first);
        const Lua::lua_Integer y = lua.luaL_checkinteger(state, first + 1);
        const Lua::lua_Integer width = lua.luaL_checkinteger(state, first + 2);
        const Lua::lua_Integer height = lua.luaL_checkinteger(state, first + 3);
        region = clampRegion(x, y, width, height, temp->getWidth(), temp->getHeight());
    }
    if (region.isEmpty()) {
        System::Log::script(scriptNameOf(run), "invalid tempbuffer range");
        return 0;
    }
    Media::Direct3DService::Lock lock(*gpuOf(object).device);
    // When size and format already match, the present texture is overwritten in place and no new
    // one is made.
    const auto& image = run.objectImage;
    // An object image of another size gets a new texture of the region's.
    if (!image || image->isEmpty() || image->getWidth() != region.width || image->getHeight() != region.height ||
        image->getFormat() != temp->getFormat())
        run.setObjectBuffer(Media::ResourceBuffer::makeForOverwrite(region.width, region.height));
    // Goes through run.objectImage because the branch above may just have replaced it. The region
    // has exactly the texture's size, so no pixel of an overwritten texture is left unset.
    run.objectImage->copyRegionFrom(*temp, region.x, region.y, region.width, region.height);
    return 0;
}

// Renders the object found on another layer at the current frame, from its input effect and, if
// the second argument is true, its filters. A layer out of range, hidden, empty or without an
// enabled video input clears the object image.
int loadLayer(Lua::lua_State* state, LuaInstance& run, int first)
{
    const LuaModule& lua = LuaInstance::currentModule();
    const Lua::lua_Integer number = lua.luaL_checkinteger(state, first);
    const bool withFilters = lua.lua_toboolean(state, first + 1) != 0;

    Render::RenderObject& object = run.getRenderVideoTarget();
    const Edit::Scene* scene = object.scene;
    // Script layers count from 1 and scene layers from 0. With a last used layer of 4, the numbers
    // 1 to 5 are accepted and 5 means layer 4. The range check also makes the narrowing cast below
    // lossless.
    if (!scene || number < 1 || number > static_cast<Lua::lua_Integer>(scene->getLastUsedLayer()) + 1) {
        run.setObjectBuffer(nullptr);
        return 0;
    }
    const auto layer = static_cast<std::int32_t>(number - 1);
    const std::shared_ptr<Edit::Object> found =
        scene->isLayerHidden(layer) ? nullptr : scene->getObjectAt(layer, object.frame);
    // The first effect is taken as the object's input; the check below confirms its type before it
    // is rendered.
    const Effect::EffectBase* input = found && !found->effects.empty() ? found->effects.front().get() : nullptr;
    const auto isVideo = [](const Effect::EffectBase& effect) {
        return effect.media == Effect::EffectMedia::Video || effect.media == Effect::EffectMedia::VideoAudio;
    };
    if (!input || input->disable || input->type != Effect::EffectType::Input || !isVideo(*input)) {
        run.setObjectBuffer(nullptr);
        return 0;
    }

    Media::Direct3DService::Lock lock(*gpuOf(object).device);
    // The other object renders on a copy of this context, so its placement
    // and current object never reach this one.
    Render::RenderObject other(object);
    // The copied context is pointed at the found object before inputVideo or a filter sees it. Its
    // chain holds just that one object.
    other.layerIndex = layer;
    other.objectChain = std::make_shared<Render::ObjectChain>(Render::ObjectChain{found});
    other.setCurrentObject(found.get());
    std::unique_ptr<Media::ResourceBuffer> image = found->effects.front()->inputVideo(other);
    if (withFilters) {
        // Only the object's own filters, in chain order.
        for (std::size_t i = 1; image && i < found->effects.size(); ++i) {
            // Starts at 1 because effect 0 is the input rendered above. The loop ends as soon as a
            // step yields no image, so no filter is handed null, and the null result then clears
            // the object image.
            Effect::EffectBase& filter = *found->effects[i];
            if (filter.type == Effect::EffectType::Filter && isVideo(filter) && !filter.disable)
                image = filter.filterVideo(other, std::move(image));
        }
    }
    run.setObjectBuffer(std::move(image));
    return 0;
}

// Reads no arguments. Without a video worker the object image is cleared.
int loadBefore(Lua::lua_State*, LuaInstance& run, int)
{
    Render::RenderObject& object = run.getRenderVideoTarget();
    Media::Direct3DService::Lock lock(*gpuOf(object).device);
    // Taking the image empties the worker's slot: a second take gets none.
    run.setObjectBuffer(object.videoWorker ? object.videoWorker->takeLastObjectImage() : nullptr);
    return 0;
}

// Pairs the name a script passes as first argument with the handler that serves it.
struct LoadKind {
    std::string_view name;
    LoadHandler handler;
};

// A new kind needs just an entry here. Its name then takes precedence over a bare text, file or
// figure argument spelled the same way.
constexpr LoadKind kLoadKinds[] = {
    {"movie", &loadMovie},           {"image", &loadImage}, {"text", &loadText},
    {"figure", &loadFigure},         {"plane", &loadPlane}, {"framebuffer", &loadFrameBuffer},
    {"tempbuffer", &loadTempBuffer}, {"layer", &loadLayer}, {"before", &loadBefore},
};

// The match is exact, including letter case. Null tells objLoad that the argument is not a kind
// name but the content itself.
LoadHandler findLoadKind(std::string_view name)
{
    for (const LoadKind& kind : kLoadKinds)
        if (kind.name == name)
            return kind.handler;
    return nullptr;
}

// The kind of a bare file, figure or text argument: an image or video
// extension the input service lists, an SVG file or a registered figure
// name, else text.
LoadHandler chooseLoadKind(const char* argument)
{
    const std::wstring wide = System::toWideString(argument);
    const std::wstring extension = System::FileName::getFileExtension(wide);
    // Without an input service, or without an extension, file types cannot be recognised and the
    // choice is between figure and text.
    if (const InputService* input = InputService::current(); input && !extension.empty()) {
        // Images are looked up before videos, so an extension listed in both maps loads as a
        // picture.
        if (input->getImageMap().count(extension) != 0)
            return &loadImage;
        if (input->getVideoMap().count(extension) != 0)
            return &loadMovie;
    }
    // Text that equals a registered figure name is drawn as that figure. Passing "text" as the
    // kind is the way to show such a word as text.
    if (extension == L"svg" || Effect::FigureSet::names().contains(wide))
        return &loadFigure;
    return &loadText;
}

} // namespace

std::wstring resolveScriptPath(const ScriptPluginInstance& run, const char* path)
{
    // The separators are replaced before the test for a leading "/", so "\pics\a.png" becomes
    // "/pics/a.png" and is used as it stands. With the script folder "/scripts", "pics\a.png"
    // becomes "/scripts/pics/a.png".
    std::wstring resolved = System::toWideString(path);
    // Scripts written for the other platform separate folders with "\".
    std::replace(resolved.begin(), resolved.end(), L'\\', L'/');
    if (!resolved.empty() && resolved.front() == L'/')
        return resolved;
    const std::wstring folder = run.scriptDefinition ? run.scriptDefinition->folder : std::wstring();
    return folder + L'/' + resolved;
}

// Accepts a kind name followed by its arguments, or the content alone. The return value is the
// number of Lua results the handler pushed, which is 1 for a movie with a non-empty file name and
// 0 for the other loads.
int objLoad(Lua::lua_State* state)
{
    const LuaModule& lua = LuaInstance::currentModule();
    LuaInstance& run = LuaInstance::current();
    Render::RenderObject& object = run.getRenderVideoTarget();
    const char* kind = lua.luaL_checklstring(state, 1, nullptr);
    // Index of the handler's first own argument. For ("image", "a.png") it stays 2; for ("a.png")
    // alone it becomes 1, so the handler reads the same string again as its file.
    int first = 2;
    LoadHandler handler = findLoadKind(kind);
    if (!handler) {
        handler = chooseLoadKind(kind);
        first = 1;
    }

    // A loaded image starts from the plain placement.
    object.positionX = object.positionY = object.positionZ = 0.0f;
    // Angles and centre go back to 0, but scale and opacity to 1, since 0 there would make the
    // object vanish.
    object.rotationX = object.rotationY = object.rotationZ = 0.0f;
    object.centerX = object.centerY = object.centerZ = 0.0f;
    object.scaleX = object.scaleY = object.scaleZ = 1.0f;
    object.alpha = 1.0f;

    const int results = handler(state, run, first);
    // Runs after the handler so that it works from the new image and the reset placement. The
    // pixel read buffer is reset last, as it may belong to the image just replaced.
    run.setObjectVariables();
    resetPixelReadBuffer(run);
    return results;
}

// Name and size are required; decoration and the two colours are optional. An omitted option keeps
// the value of the previous call and does not return to a default.
int setFont(Lua::lua_State* state)
{
    const LuaModule& lua = LuaInstance::currentModule();
    const char* name = lua.luaL_checklstring(state, 1, nullptr);
    const auto size = static_cast<float>(lua.luaL_checknumber(state, 2));
    // Turns the integer argument at index into four floats. Scripts cannot set alpha this way, as
    // it is 1 for each colour.
    const auto color = [&](int index, float* rgba) {
        const Media::ColorF value = colorOfInteger(lua.luaL_checkinteger(state, index));
        rgba[0] = value.r;
        rgba[1] = value.g;
        rgba[2] = value.b;
        rgba[3] = value.a;
    };
    LuaInstance::ScriptFont& font = LuaInstance::scriptFont();
    // All changes go into a copy. If a later argument raises a Lua error, the stored font keeps
    // its old name, size and colours together.
    LuaInstance::ScriptFont changed = font;
    changed.name = System::toWideString(name);
    changed.size = size;
    if (!loadArgumentAbsent(state, 3))
        changed.decoration = static_cast<std::int32_t>(lua.luaL_checkinteger(state, 3));
    if (!loadArgumentAbsent(state, 4))
        color(4, changed.color1);
    if (!loadArgumentAbsent(state, 5))
        color(5, changed.color2);
    // Reached once every argument has been accepted, so the font changes as a whole or not at all.
    font = std::move(changed);
    return 0;
}

} // namespace Plugin
