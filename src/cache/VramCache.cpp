#include "cache/VramCache.h"

#include "cache/ImageCache.h"
#include "media/ImageBuffer.h"
#include "media/ResourceBuffer.h"

#include <exception>

namespace Cache {

std::shared_ptr<Media::ResourceBuffer> VramCache::getResourceBuffer(const std::wstring& path)
{
    std::shared_ptr<Media::ImageBuffer> image = imageCache_.getImageFile(path);
    if (!image || image->width == 0 || image->height == 0)
        return nullptr;
    try {
        return Media::ResourceBuffer::createFromImageBuffer(*image);
    } catch (const std::exception&) {
        // Logged where it was built; the caller goes on without the image.
        return nullptr;
    }
}

} // namespace Cache
