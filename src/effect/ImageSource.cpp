#include "effect/ImageSource.h"

#include <atomic>

namespace Effect {

namespace {
std::atomic<ImageSource*> installedSource{nullptr};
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
    return L"*" + std::to_wstring(sceneId);
}

} // namespace Effect
