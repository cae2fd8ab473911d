#pragma once

// What the mask item needs of the image cache: a still image file's image
// and a scene's frame at a time, each loaded and waited for or queued for
// loading in the background. The cache service installs itself at start;
// while nothing is installed no image results and nothing is queued.

#include <memory>
#include <string>

namespace Media {
class ImageBuffer;
class ResourceBuffer;
} // namespace Media

namespace Effect {

class ImageSource {
public:
    virtual ~ImageSource() = default;
    // The image of the file at path; empty when there is none.
    virtual std::shared_ptr<Media::ImageBuffer> getImageFile(const std::wstring& path) = 0;
    // The picture of the file at path as a GPU texture the caller may draw
    // into; empty when there is none. Here an upload of getImageFile's
    // picture; the cache service hands out a GPU copy of the texture it
    // keeps, so a mask drawn every frame is uploaded once. Needs the GPU lock.
    virtual std::unique_ptr<Media::ResourceBuffer> getImageTexture(const std::wstring& path);
    // The frame of scene sceneId at seconds, cached under cacheName ("*" and
    // the scene id); empty when there is none.
    virtual std::shared_ptr<Media::ImageBuffer> getVideoFrame(const std::wstring& cacheName, std::int32_t sceneId,
                                                              double seconds) = 0;
    virtual void preloadImageFile(const std::wstring& path) = 0;
    virtual void preloadVideoFrame(const std::wstring& cacheName, std::int32_t sceneId, double seconds) = 0;

    static ImageSource* current();
    static void install(ImageSource* source);
};

// "*" followed by the scene id in decimal.
std::wstring makeSceneFileName(std::int32_t sceneId);

} // namespace Effect
