/*
 * Holds the installed image source in an atomic pointer it does not own, and gives a default way
 * to turn a file's image into a texture.
 */
#include "effect/ImageSource.h"

#include "media/ImageBuffer.h"
#include "media/ResourceBuffer.h"

#include <atomic>

namespace Effect {

namespace {
std::atomic<ImageSource*> installedSource{nullptr};
}

std::unique_ptr<Media::ResourceBuffer> ImageSource::getImageTexture(const std::wstring& path)
{
    const std::shared_ptr<Media::ImageBuffer> image = getImageFile(path);
    return image ? Media::ResourceBuffer::createFromImageBuffer(*image) : nullptr;
}

ImageSource* ImageSource::current()
{
    return installedSource.load();
}

void ImageSource::install(ImageSource* source)
{
    installedSource.store(source);
}

std::wstring makeSceneFileName(std::int32_t sceneId)
{
    // Windows file names cannot contain an asterisk, so "*3" for scene 3 cannot match one.
    return L"*" + std::to_wstring(sceneId);
}

} // namespace Effect
