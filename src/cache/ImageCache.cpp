#include "cache/ImageCache.h"

#include "media/ImageBuffer.h"
#include "media/ImageService.h"

#include <exception>
#include <utility>

namespace Cache {

namespace {

// Decodes the file through the image file service; without the service
// (tests that make the caches alone) no image results.
std::shared_ptr<Media::ImageBuffer> loadThroughImageService(const std::wstring& path)
{
    Media::ImageService* service = Media::ImageService::current();
    return service ? service->loadFromFile(path) : nullptr;
}

} // namespace

ImageCache::ImageCache() : loader_(loadThroughImageService) {}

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
    loader_ = loader ? std::move(loader) : Loader(loadThroughImageService);
}

} // namespace Cache
