#include "media/ImageService.h"

#include "system/Exception.h"

#include <atomic>

namespace Media {

namespace {

std::atomic<ImageService*> currentImageService{nullptr};

} // namespace

ImageService::ImageService()
{
    ImageService* expected = nullptr;
    if (!currentImageService.compare_exchange_strong(expected, this))
        throw System::makeException("Media::ImageService::ImageService", "image service already exists", nullptr);
}

ImageService::~ImageService()
{
    ImageService* expected = this;
    currentImageService.compare_exchange_strong(expected, nullptr);
}

ImageService* ImageService::current()
{
    return currentImageService.load();
}

} // namespace Media
