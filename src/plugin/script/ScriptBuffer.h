#pragma once

// The GPU images a script names, and the CPU copy its pixel reads use.
//
// Buffer names: "object" (the run's object image), "tempbuffer" and any name
// beginning with "cache:" (entries of the render request's image cache, the
// whole name as the key), and "framebuffer" (the frame the object is drawn
// into). Names are compared exactly. A resolved name gives a handle that does
// not own the image, lives for one operation and is destroyed by the
// caller; a cache entry stays alive for as long as its handle does, even
// when storing it evicted it at once.
//
// Soft failures are one SCRIPT log line under the script's name, after which
// the caller returns nothing to the script; a name that needs the render
// object throws "not effect script." in a run without one.

#include "media/ShaderBufferInstance.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Media {
class ImageBuffer;
class ResourceBuffer;
} // namespace Media
namespace Render {
class ResourceCache;
}

namespace Plugin {

class ScriptPluginInstance;

using ShaderBufferList = std::vector<std::unique_ptr<Media::ShaderBufferInstance>>;

// The handle of a name for reading; none (after the log "invalid buffer
// type. name=%s") for a missing or unknown name or an image that does not
// exist. "object" without an object image is looked up as a cache name and
// so fails the same way.
std::unique_ptr<Media::ShaderBufferInstance> findScriptBuffer(ScriptPluginInstance& run, const char* name);

// The handle of a name for writing width × height: "object" and the cache
// names get a new transparent image of that size (each side at most 16384)
// unless theirs has it already; "framebuffer" must have exactly that size,
// else the log "different buffer size" and none.
std::unique_ptr<Media::ShaderBufferInstance> prepareScriptBuffer(ScriptPluginInstance& run, const char* name,
                                                                 std::uint32_t width, std::uint32_t height);

// The entry stored under key when it measures width × height (after the
// 16384 limit); otherwise a new transparent buffer of that size stored under
// the key in its place. Entries are counted by their pixels.
std::shared_ptr<Media::ResourceBuffer> getCacheBuffer(Render::ResourceCache& cache, const std::string& key,
                                                      std::uint32_t width, std::uint32_t height);

// A new work buffer holding the picture (uploaded as it is in the working
// format, converted otherwise), stored under key.
std::shared_ptr<Media::ResourceBuffer> storeCacheImage(Render::ResourceCache& cache, const std::string& key,
                                                       const Media::ImageBuffer& image);

// Appends a handle on buffer (not owned) to the list.
void addShaderResourceBuffer(ShaderBufferList& list, Media::ResourceBuffer* buffer);

// The GPU format of a script's format name: "rgba" or none (null) R8G8B8A8,
// "bgra" B8G8R8A8; nothing for any other name.
std::optional<std::uint32_t> getScriptPixelFormat(const char* name);

// Drops the run's pixel read copy.
void resetPixelReadBuffer(ScriptPluginInstance& run);
// Drops it only when it was copied from the image one of the handles wraps.
void resetPixelReadBufferFor(ScriptPluginInstance& run, const ShaderBufferList& handles);

// The pixel read copy of the run's read target (object image or frame), made
// when there is none of this image at this size; null when the target has no
// image, an empty one, or the read-back gave nothing. The frame target
// throws "not effect script." in a run without a render object.
const Media::ImageBuffer* preparePixelReadCopy(ScriptPluginInstance& run);

// The texture serial of the image a handle wraps (0 for none).
std::uint64_t textureSerialOf(const Media::ShaderBufferInstance& handle);

// The name the run's log lines carry.
std::wstring scriptNameOf(const ScriptPluginInstance& run);

} // namespace Plugin
