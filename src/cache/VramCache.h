#pragma once

// The GPU-memory cache: image files as work textures. So far it keeps
// nothing (as with a "VramCacheSize" of 0): each request loads the file
// through the image cache and uploads it for that call.

#include <memory>
#include <string>

namespace Media {
class ResourceBuffer;
}

namespace Cache {

class ImageCache;

class VramCache {
public:
    explicit VramCache(ImageCache& imageCache) : imageCache_(imageCache) {}
    VramCache(const VramCache&) = delete;
    VramCache& operator=(const VramCache&) = delete;

    // The image file at the full path in the working pixel format; empty when
    // the file cannot be loaded or uploaded. Needs the GPU lock.
    std::shared_ptr<Media::ResourceBuffer> getResourceBuffer(const std::wstring& path);

private:
    ImageCache& imageCache_;
};

} // namespace Cache
