#pragma once

// The GPU-memory cache: image files as work textures. So far it keeps
// nothing (as with a "VramCacheSize" of 0): each request loads the file
// through the image cache and uploads it for that call; the frame accounting
// is only its counter pair, which the video render worker turns over at the
// start of every frame.

#include <atomic>
#include <cstdint>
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

    // Bytes uploaded during the frame being rendered, and during the frame
    // before it.
    std::atomic<std::uint64_t> frameUploadBytes{0};
    std::atomic<std::uint64_t> previousFrameUploadBytes{0};
    // Called at the start of a frame: the running count becomes the previous
    // frame's and starts again at 0.
    void startFrame() { previousFrameUploadBytes.store(frameUploadBytes.exchange(0)); }

private:
    ImageCache& imageCache_;
};

} // namespace Cache
