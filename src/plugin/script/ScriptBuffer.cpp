/*
 * Turns the buffer names a script uses into short-lived handles on GPU images, and keeps one CPU
 * copy of an image for the script's pixel reads. Reading goes through findScriptBuffer, which
 * takes what exists, while prepareScriptBuffer makes or replaces images to fit a size, getting
 * cache entries from getCacheBuffer. The object image, the pixel copy and the copy's serial live
 * in the run, so these functions hold no state of their own. The copy is matched by texture serial
 * and size alone, so code that draws into an image whose serial stays the same has to call
 * resetPixelReadBufferFor before the next pixel read.
 */
#include "plugin/script/ScriptBuffer.h"

#include "effect/EffectBase.h"
#include "effect/ScriptEffect.h"
#include "effect/ScriptMovement.h"
#include "media/ImageBuffer.h"
#include "media/RenderBuffer.h"
#include "media/ResourceBuffer.h"
#include "media/ShaderRenderBuffer.h"
#include "media/ShaderResourceBuffer.h"
#include "plugin/script/ScriptPlugin.h"
#include "render/RenderObject.h"
#include "render/ResourceCache.h"
#include "resource/ResourceService.h"
#include "system/Log.h"

#include <algorithm>
#include <string_view>

namespace Plugin {

namespace {

// A handle on a cache entry that keeps the entry alive while it lives.
class CacheEntryBuffer : public Media::ShaderResourceBuffer {
public:
    // The base is initialised before entry_, so entry.get() is read while the parameter still
    // holds the pointer, and the move comes after it.
    explicit CacheEntryBuffer(std::shared_ptr<Media::ResourceBuffer> entry)
        : ShaderResourceBuffer(entry.get()), entry_(std::move(entry))
    {
    }

private:
    std::shared_ptr<Media::ResourceBuffer> entry_;
};

// "tempbuffer" has to match whole, "cache:" only as a prefix: "cache:a" and a bare "cache:" are
// cache names, "Cache:a" is not.
bool isCacheName(std::string_view name)
{
    return name == "tempbuffer" || name.starts_with("cache:");
}

void logInvalidName(const ScriptPluginInstance& run, const char* name)
{
    // A null pointer must not reach %s, so a missing name is logged as "unknown".
    System::Log::script(scriptNameOf(run), "invalid buffer type. name=%s", name ? name : "unknown");
}

std::uint32_t limitSide(std::uint32_t side)
{
    // Sizes are compared after this limit because images are stored at the limited size. A request
    // 20000 wide is held at 16384; compared unlimited, it would never match and the image would be
    // made again on every call.
    return std::min(side, Media::ResourceBuffer::maxSide);
}

} // namespace

std::wstring scriptNameOf(const ScriptPluginInstance& run)
{
    // The first source that exists wins: the definition, then the movement, then the effect. An
    // effect name may be null, which std::wstring cannot be built from, so that case gives an
    // empty name.
    if (run.scriptDefinition)
        return run.scriptDefinition->name;
    if (run.movement)
        return run.movement->name;
    return run.effect && run.effect->name ? std::wstring(run.effect->name) : std::wstring();
}

std::unique_ptr<Media::ShaderBufferInstance> findScriptBuffer(ScriptPluginInstance& run, const char* name)
{
    if (!name) {
        logInvalidName(run, nullptr);
        return nullptr;
    }
    const std::string_view text(name);
    if (text == "object" && run.objectImage)
        return std::make_unique<Media::ShaderResourceBuffer>(run.objectImage.get());
    // "object" without an image goes on as a cache name, which no entry has.
    if (text == "object" || isCacheName(text)) {
        // Throws in a run without a render object, so a movement run gets an exception here and
        // not the log line below.
        Render::RenderObject& object = run.getRenderVideoTarget();
        if (object.resourceCache)
            if (auto entry = object.resourceCache->find(name))
                return std::make_unique<CacheEntryBuffer>(std::move(entry));
    } else if (text == "framebuffer") {
        Render::RenderObject& object = run.getRenderVideoTarget();
        if (object.frameBuffer)
            return std::make_unique<Media::ShaderRenderBuffer>(object.frameBuffer);
    }
    logInvalidName(run, name);
    return nullptr;
}

std::unique_ptr<Media::ShaderBufferInstance> prepareScriptBuffer(ScriptPluginInstance& run, const char* name,
                                                                 std::uint32_t width, std::uint32_t height)
{
    if (!name) {
        logInvalidName(run, nullptr);
        return nullptr;
    }
    const std::string_view text(name);
    if (text == "object") {
        const auto& image = run.objectImage;
        // An image that already has the size is kept with its contents; nothing here clears it.
        // Replacing it destroys the old image, so a handle still wrapping that one must not be
        // used afterwards.
        if (!image || image->getWidth() != limitSide(width) || image->getHeight() != limitSide(height))
            run.setObjectBuffer(std::make_unique<Media::ResourceBuffer>(width, height));
        return std::make_unique<Media::ShaderResourceBuffer>(run.objectImage.get());
    }
    if (isCacheName(text)) {
        Render::RenderObject& object = run.getRenderVideoTarget();
        if (!object.resourceCache) {
            logInvalidName(run, name);
            return nullptr;
        }
        // The shared pointer moves straight into the handle, which keeps the image usable even if
        // the cache has already let go of it.
        return std::make_unique<CacheEntryBuffer>(getCacheBuffer(*object.resourceCache, name, width, height));
    }
    if (text == "framebuffer") {
        Render::RenderObject& object = run.getRenderVideoTarget();
        Media::RenderBuffer* frame = object.frameBuffer;
        // The frame is not this run's to resize, so the sizes must be equal as given, without the
        // side limit used for the other names.
        if (!frame || frame->getWidth() != width || frame->getHeight() != height) {
            System::Log::script(scriptNameOf(run), "different buffer size");
            return nullptr;
        }
        return std::make_unique<Media::ShaderRenderBuffer>(frame);
    }
    logInvalidName(run, name);
    return nullptr;
}

std::shared_ptr<Media::ResourceBuffer> getCacheBuffer(Render::ResourceCache& cache, const std::string& key,
                                                      std::uint32_t width, std::uint32_t height)
{
    // An entry of another size is left to its other holders and loses only its place under the
    // key.
    if (auto entry = cache.find(key))
        if (entry->getWidth() == limitSide(width) && entry->getHeight() == limitSide(height))
            return entry;
    auto buffer = std::make_shared<Media::ResourceBuffer>(width, height);
    // The cost comes from the buffer's own sides, which are already limited, and is multiplied in
    // 64 bits: 1920 × 1080 counts as 2073600.
    cache.insert(key, buffer, static_cast<std::uint64_t>(buffer->getWidth()) * buffer->getHeight());
    return buffer;
}

std::shared_ptr<Media::ResourceBuffer> storeCacheImage(Render::ResourceCache& cache, const std::string& key,
                                                       const Media::ImageBuffer& image)
{
    std::shared_ptr<Media::ResourceBuffer> buffer = Media::ResourceBuffer::createFromImageBuffer(image);
    cache.insert(key, buffer, static_cast<std::uint64_t>(buffer->getWidth()) * buffer->getHeight());
    return buffer;
}

void addShaderResourceBuffer(ShaderBufferList& list, Media::ResourceBuffer* buffer)
{
    list.push_back(std::make_unique<Media::ShaderResourceBuffer>(buffer));
}

std::optional<std::uint32_t> getScriptPixelFormat(const char* name)
{
    if (!name || std::string_view(name) == "rgba")
        return Media::DxgiFormat::R8G8B8A8_UNORM;
    if (std::string_view(name) == "bgra")
        return Media::DxgiFormat::B8G8R8A8_UNORM;
    return std::nullopt;
}

void resetPixelReadBuffer(ScriptPluginInstance& run)
{
    run.pixelReadCopy.reset();
    run.pixelReadSerial = 0;
}

std::uint64_t textureSerialOf(const Media::ShaderBufferInstance& handle)
{
    // This cast also matches CacheEntryBuffer, which derives from ShaderResourceBuffer, so cache
    // entries report their serial too.
    if (const auto* work = dynamic_cast<const Media::ShaderResourceBuffer*>(&handle))
        return work->buffer ? work->buffer->serial : 0;
    if (const auto* frame = dynamic_cast<const Media::ShaderRenderBuffer*>(&handle))
        return frame->buffer ? frame->buffer->serial : 0;
    return 0;
}

void resetPixelReadBufferFor(ScriptPluginInstance& run, const ShaderBufferList& handles)
{
    if (!run.pixelReadCopy)
        return;
    for (const auto& handle : handles)
        if (handle && textureSerialOf(*handle) == run.pixelReadSerial) {
            // The run holds a single copy, so the first match settles it and the remaining handles
            // need no look.
            resetPixelReadBuffer(run);
            return;
        }
}

// Picks the source image, returns the held copy if it still fits, and otherwise draws the source
// into a temporary target and reads that back. The run owns the result, so the pointer is good
// only until the copy is reset or replaced.
const Media::ImageBuffer* preparePixelReadCopy(ScriptPluginInstance& run)
{
    const Media::ShaderResourceView* view = nullptr;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint64_t serial = 0;
    Media::Direct3DService* service = nullptr;
    // Target 0 is the object image; any other value reads the frame.
    if (run.pixelReadTarget == 0) {
        const Media::ResourceBuffer* image = run.objectImage.get();
        if (!image || image->isEmpty())
            return nullptr;
        width = image->getWidth();
        height = image->getHeight();
        serial = image->serial;
        service = image->service;
        view = image->texture.get();
    } else {
        const Media::RenderBuffer* frame = run.getRenderVideoTarget().frameBuffer;
        if (!frame || !frame->texture || frame->getWidth() == 0 || frame->getHeight() == 0)
            return nullptr;
        width = frame->getWidth();
        height = frame->getHeight();
        serial = frame->serial;
        service = frame->service;
        view = frame->texture.get();
    }
    const Media::ImageBuffer* copy = run.pixelReadCopy.get();
    // A hit returns before the device lock is taken, so a script reading many pixels of one image
    // pays for the draw and read-back once.
    if (copy && run.pixelReadSerial == serial && copy->width == width && copy->height == height)
        return copy;

    // Straight 8-bit B, G, R, A through the division by alpha, then one
    // read-back.
    Media::Direct3DService::Lock lock(*service->device);
    Media::RenderBuffer straight(Media::DxgiFormat::B8G8R8A8_UNORM);
    // The sample settings have to be in place before createTexture2D, which creates the target.
    straight.sampleCount = 1;
    straight.sampleQuality = 0;
    straight.createTexture2D(width, height);
    Resource::ResourceService::Get().shaderList.unpremultiplyReadShader.drawViewToRender(straight, view, nullptr);
    std::shared_ptr<Media::ImageBuffer> image = straight.createImageBuffer();
    // Each row must hold four bytes per pixel, so a width of 100 needs a pitch of at least 400.
    // When the check fails the older copy is dropped too, so no later read can take it for this
    // image.
    if (!image || image->width != width || image->height != height || image->pitch < width * 4) {
        resetPixelReadBuffer(run);
        return nullptr;
    }
    run.pixelReadCopy = std::move(image);
    run.pixelReadSerial = serial;
    return run.pixelReadCopy.get();
}

} // namespace Plugin
