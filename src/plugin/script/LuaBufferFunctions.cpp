/*
 * Resolves buffer names to kinds, checks the pair of kinds and runs the copy or clear under the
 * GPU lock. objCopyBuffer bundles both sides into a CopyRequest and passes it to one of three
 * helpers, chosen by the source: the frame, a decoded picture or a work texture. The helpers do
 * not talk to Lua; they return a CopyOutcome, which becomes true, false or a Lua error once the
 * lock is gone. After a successful copy the run's state that depends on the replaced image is
 * brought up to date. objClearBuffer shares the naming and locking, but leaves a missing buffer
 * alone without an error.
 */
#include "plugin/script/LuaBufferFunctions.h"

#include "cache/CacheService.h"
#include "cache/ImageCache.h"
#include "media/ColorHelper.h"
#include "media/ImageBuffer.h"
#include "media/RenderBuffer.h"
#include "media/ResourceBuffer.h"
#include "plugin/script/LuaInstance.h"
#include "plugin/script/LuaLoadFunctions.h"
#include "plugin/script/ScriptBuffer.h"
#include "render/RenderObject.h"
#include "render/ResourceCache.h"
#include "resource/ResourceService.h"
#include "system/Exception.h"

#include <memory>
#include <string>
#include <string_view>

namespace Plugin {

namespace {

// Invalid stands for any name not recognised. isCopyAllowed refuses it on both sides.
enum class BufferKind { Object, Cache, Frame, Image, Invalid };

// Its length also cuts the prefix off the path in objCopyBuffer, so the test and the cut stay in
// step.
constexpr std::string_view kImagePrefix = "image:";

// Knows only the full names, so short ones must go through expandBufferName first. "cache:" and
// "image:" match as prefixes: "cache:a" and "cache:b" are two images of one kind.
BufferKind bufferKindOf(std::string_view name)
{
    if (name == "object")
        return BufferKind::Object;
    if (name == "tempbuffer" || name.starts_with("cache:"))
        return BufferKind::Cache;
    if (name == "framebuffer")
        return BufferKind::Frame;
    if (name.starts_with(kImagePrefix))
        return BufferKind::Image;
    return BufferKind::Invalid;
}

// The full name of a copybuffer argument: "obj" and "tmp" on both sides,
// "frm" only as the source.
std::string expandBufferName(std::string_view name, bool source)
{
    if (name == "obj")
        return "object";
    if (name == "tmp")
        return "tempbuffer";
    // As a destination "frm" is left as it is, which bufferKindOf then reports as Invalid; the
    // full name "framebuffer" does reach the frame.
    if (source && name == "frm")
        return "framebuffer";
    return std::string(name);
}

// The copies the table of buffers allows: the frame is no destination for
// pictures or for itself, the object image none for itself, an image file
// only a source.
bool isCopyAllowed(BufferKind destination, BufferKind source)
{
    // Cache to Cache covers two different names as well as one name given twice; copyFromImage
    // tells these apart.
    switch (source) {
    case BufferKind::Frame:
    case BufferKind::Image:
        return destination == BufferKind::Object || destination == BufferKind::Cache;
    case BufferKind::Object:
        return destination == BufferKind::Cache || destination == BufferKind::Frame;
    case BufferKind::Cache:
        return destination == BufferKind::Object || destination == BufferKind::Cache ||
               destination == BufferKind::Frame;
    default:
        return false;
    }
}

// SourceMissing gives the script false, DifferentSize raises an error. SourceMissing is also the
// answer when there is no request cache to write into.
enum class CopyOutcome { Copied, SourceMissing, DifferentSize };

// Holds references only, two of them to local strings of objCopyBuffer, so it must not outlive
// that call. The strings are the expanded names.
struct CopyRequest {
    ScriptPluginInstance& run;
    Render::RenderObject& object;
    const std::string& destination;
    const std::string& source;
    BufferKind destinationKind;
    BufferKind sourceKind;
};

// The source as a work texture, when it is one: the object image or a named
// image of the request cache.
std::shared_ptr<Media::ResourceBuffer> findSourceImage(const CopyRequest& request)
{
    if (request.sourceKind == BufferKind::Object) {
        Media::ResourceBuffer* image = request.run.objectImage.get();
        // An empty or zero-sized object image counts as missing, so the script gets false rather
        // than an error.
        if (!image || image->isEmpty() || image->getWidth() == 0 || image->getHeight() == 0)
            return nullptr;
        // Borrowed for the copy: the object image is no destination here.
        return std::shared_ptr<Media::ResourceBuffer>(image, [](Media::ResourceBuffer*) {});
    }
    if (!request.object.resourceCache)
        return nullptr;
    // The shared pointer keeps the named image alive for the whole copy, even if its cache entry
    // is replaced meanwhile.
    auto entry = request.object.resourceCache->find(request.source);
    return entry && !entry->isEmpty() ? entry : nullptr;
}

CopyOutcome copyFromFrame(const CopyRequest& request)
{
    Media::RenderBuffer* frame = request.object.frameBuffer;
    if (!frame || !frame->texture)
        return CopyOutcome::SourceMissing;
    if (request.destinationKind == BufferKind::Object) {
        // The direct copy; the frame is single-sample, so no resolve.
        request.run.setObjectBuffer(frame->createResourceBuffer(true));
        return CopyOutcome::Copied;
    }
    if (!request.object.resourceCache)
        return CopyOutcome::SourceMissing;
    // The target is requested at the frame's size, so the script does not have to match sizes as
    // it must for a copy onto the frame.
    auto target =
        getCacheBuffer(*request.object.resourceCache, request.destination, frame->getWidth(), frame->getHeight());
    Resource::ResourceService::Get().shaderList.copyShader.drawRenderToResource(*target, *frame);
    return CopyOutcome::Copied;
}

// Runs under the GPU lock but reads no file: objCopyBuffer has the picture ready before it takes
// the lock.
CopyOutcome copyFromPicture(const CopyRequest& request, const Media::ImageBuffer& picture)
{
    if (request.destinationKind == BufferKind::Object) {
        request.run.setObjectBuffer(Media::ResourceBuffer::createFromImageBuffer(picture));
        return CopyOutcome::Copied;
    }
    if (!request.object.resourceCache)
        return CopyOutcome::SourceMissing;
    storeCacheImage(*request.object.resourceCache, request.destination, picture);
    return CopyOutcome::Copied;
}

// Serves the two sources that are work textures. The pair of kinds has been checked by then, so
// the default case can only be a named cache image.
CopyOutcome copyFromImage(const CopyRequest& request)
{
    const std::shared_ptr<Media::ResourceBuffer> source = findSourceImage(request);
    if (!source)
        return CopyOutcome::SourceMissing;
    auto& copy = Resource::ResourceService::Get().shaderList.copyShader;
    switch (request.destinationKind) {
    case BufferKind::Object:
        // A clone, because the named image stays in the cache and the object image needs a texture
        // of its own.
        request.run.setObjectBuffer(source->clone());
        return CopyOutcome::Copied;
    case BufferKind::Frame: {
        Media::RenderBuffer* frame = request.object.frameBuffer;
        // The frame keeps its size whatever is copied: a 640 x 360 image onto a 1280 x 720 frame
        // ends as DifferentSize, and so does a run without a frame.
        if (!frame || frame->getWidth() != source->getWidth() || frame->getHeight() != source->getHeight())
            return CopyOutcome::DifferentSize;
        copy.drawResourceToRenderNoConstant(*frame, *source);
        return CopyOutcome::Copied;
    }
    default:
        // A named image copied onto itself would read the texture it writes:
        // it already holds what the copy would give.
        if (request.sourceKind == BufferKind::Cache && request.source == request.destination)
            return CopyOutcome::Copied;
        if (!request.object.resourceCache)
            return CopyOutcome::SourceMissing;
        auto target =
            getCacheBuffer(*request.object.resourceCache, request.destination, source->getWidth(), source->getHeight());
        copy.drawResourceToResourceNoConstant(*target, *source, nullptr);
        return CopyOutcome::Copied;
    }
}

// Prefers the render object's own device over the current service, and throws when there is
// neither. The lock lasts as long as the returned value, so callers must keep it in a named local.
Media::Direct3DService::Lock lockGpu(const Render::RenderObject& object)
{
    Media::Direct3DService* service = object.device ? object.device : Media::Direct3DService::current();
    if (!service)
        throw System::makeException("Plugin::objCopyBuffer", "no GPU device.", nullptr);
    return Media::Direct3DService::Lock(*service->device);
}

} // namespace

int objCopyBuffer(Lua::lua_State* state)
{
    const LuaModule& lua = LuaInstance::currentModule();
    // Names are expanded before anything else, so the kind test, the cache lookups and the
    // "tempbuffer" comparison below all see the same spelling.
    const std::string destination = expandBufferName(lua.luaL_checklstring(state, 1, nullptr), false);
    const std::string source = expandBufferName(lua.luaL_checklstring(state, 2, nullptr), true);
    LuaInstance& run = LuaInstance::current();
    Render::RenderObject& object = run.getRenderVideoTarget();
    const BufferKind destinationKind = bufferKindOf(destination);
    const BufferKind sourceKind = bufferKindOf(source);
    // A pair that does not fit is refused before any file, cache entry or GPU lock is touched.
    if (destinationKind == BufferKind::Image || !isCopyAllowed(destinationKind, sourceKind))
        return lua.luaL_error(state, "invalid buffer type");

    const CopyRequest request{run, object, destination, source, destinationKind, sourceKind};
    CopyOutcome outcome = CopyOutcome::SourceMissing;
    {
        // A picture file is read (and waited for) before the GPU is taken.
        std::shared_ptr<Media::ImageBuffer> picture;
        if (sourceKind == BufferKind::Image) {
            Cache::CacheService* caches = Cache::CacheService::current();
            // The path is what follows the prefix: "image:a.png" passes on "a.png". Without a
            // cache service the picture stays null and the script gets false.
            const std::wstring path = resolveScriptPath(run, source.c_str() + kImagePrefix.size());
            picture = caches ? caches->getImageCache().getImageFile(path) : nullptr;
        }
        const auto lock = lockGpu(object);
        if (sourceKind == BufferKind::Frame)
            outcome = copyFromFrame(request);
        else if (sourceKind == BufferKind::Image)
            outcome = picture ? copyFromPicture(request, *picture) : CopyOutcome::SourceMissing;
        else
            outcome = copyFromImage(request);
    }
    // Outcomes are reported only after the block above has closed. A Lua error can leave a
    // function without running destructors, and the GPU lock would then stay held.
    if (outcome == CopyOutcome::DifferentSize)
        return lua.luaL_error(state, "different buffer size");
    if (outcome == CopyOutcome::SourceMissing) {
        lua.lua_pushboolean(state, 0);
        return 1;
    }

    if (destination == "tempbuffer") {
        // The copy may have replaced the tempbuffer by an image of another
        // size: a draw target on it follows to the new one.
        if (run.drawTarget && object.resourceCache)
            run.drawTarget = object.resourceCache->find(destination);
    } else if (destinationKind == BufferKind::Object) {
        // obj.w and obj.h show the new size at once.
        run.getObjectVariables();
        // The order matters: the call before takes over what the script has set on obj, and this
        // one writes the values back. Without the first, the script's own changes would be
        // overwritten by older ones.
        run.setObjectVariables();
        resetPixelReadBuffer(run);
    }
    lua.lua_pushboolean(state, 1);
    return 1;
}

// Takes a full buffer name and an optional packed colour; an absent or nil colour clears to
// transparent black. The script gets no result.
int objClearBuffer(Lua::lua_State* state)
{
    const LuaModule& lua = LuaInstance::currentModule();
    // The view points into Lua's own string, which stays valid while the argument is on the stack.
    const std::string_view name = lua.luaL_checklstring(state, 1, nullptr);
    float rgba[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    if (const int type = lua.lua_type(state, 2); type != Lua::kTypeNone && type != Lua::kTypeNil) {
        const Media::ColorF color =
            Media::ColorHelper::fromPackedRgb(static_cast<std::uint32_t>(lua.luaL_checkinteger(state, 2)));
        rgba[0] = color.r;
        rgba[1] = color.g;
        rgba[2] = color.b;
        rgba[3] = color.a;
    }
    LuaInstance& run = LuaInstance::current();
    const BufferKind kind = bufferKindOf(name);
    if (kind == BufferKind::Object) {
        Media::ResourceBuffer* image = run.objectImage.get();
        if (!image || image->isEmpty())
            return 0;
        // The object image carries its own service, so the lock comes from there and this branch
        // needs no render object.
        Media::Direct3DService::Lock lock(*image->service->device);
        image->clearColor(rgba);
        return 0;
    }
    // Image files and unknown names both end here: a file can be copied from but not cleared.
    if (kind != BufferKind::Cache && kind != BufferKind::Frame)
        return lua.luaL_error(state, "invalid buffer type. target");
    Render::RenderObject& object = run.getRenderVideoTarget();
    if (kind == BufferKind::Cache) {
        const auto entry = object.resourceCache ? object.resourceCache->find(std::string(name)) : nullptr;
        if (!entry || entry->isEmpty())
            return 0;
        const auto lock = lockGpu(object);
        entry->clearColor(rgba);
        return 0;
    }
    Media::RenderBuffer* frame = object.frameBuffer;
    // The clear below goes through the frame's texture, so both pointers have to be tested.
    if (!frame || !frame->texture)
        return 0;
    const auto lock = lockGpu(object);
    frame->texture->clear(rgba[0], rgba[1], rgba[2], rgba[3]);
    return 0;
}

} // namespace Plugin
