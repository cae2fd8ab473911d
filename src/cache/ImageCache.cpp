#include "cache/ImageCache.h"

#include "media/ImageBuffer.h"

#include <exception>
#include <utility>

namespace Cache {

namespace {

// The image file service cannot load files yet: no image results.
std::shared_ptr<Media::ImageBuffer> loadNothing(const std::wstring&)
{
    return nullptr;
}

} // namespace

ImageCache::ImageCache() : loader_(loadNothing) {}

std::shared_ptr<Media::ImageBuffer> ImageCache::getImageFile(const std::wstring& path)
{
    Loader loader;
    {
        std::lock_guard lock(mutex_);
        loader = loader_;
    }
    try {
        return loader(path);
    } catch (const std::exception&) {
        return nullptr;
    }
}

void ImageCache::setLoader(Loader loader)
{
    std::lock_guard lock(mutex_);
    loader_ = loader ? std::move(loader) : Loader(loadNothing);
}

} // namespace Cache
