#pragma once

// The image cache: decoded still image files by full path. So far every
// request loads the file through the loader (no keeping, no preload thread,
// no size limit yet); the loader reads image files through the image file
// service, and tests may point it at a double.

#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace Media {
class ImageBuffer;
}

namespace Cache {

class ImageCache {
public:
    // Decodes one image file; an empty result when no image results.
    using Loader = std::function<std::shared_ptr<Media::ImageBuffer>(const std::wstring& path)>;

    ImageCache();
    ImageCache(const ImageCache&) = delete;
    ImageCache& operator=(const ImageCache&) = delete;

    // The decoded image of the file at the full path; empty when no image
    // results. A loader that throws gives an empty result (its error was
    // logged where it was built).
    std::shared_ptr<Media::ImageBuffer> getImageFile(const std::wstring& path);

    // Replaces the loader; an empty one puts the default back.
    void setLoader(Loader loader);

private:
    std::mutex mutex_;
    Loader loader_;
};

} // namespace Cache
