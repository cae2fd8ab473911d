#pragma once

// A scene of the project. So far it carries its identifier and its frame
// size; the timeline and the rest join it as the editing model grows.

#include <cstdint>

namespace Edit {

class Scene {
public:
    // Frame size of a new scene.
    static constexpr std::int32_t kDefaultFrameWidth = 1920;
    static constexpr std::int32_t kDefaultFrameHeight = 1080;

    explicit Scene(std::int32_t id);

    std::int32_t getId() const { return id_; }
    std::int32_t getFrameWidth() const { return frameWidth_; }
    std::int32_t getFrameHeight() const { return frameHeight_; }
    void setFrameSize(std::int32_t width, std::int32_t height);

private:
    std::int32_t id_;
    std::int32_t frameWidth_ = kDefaultFrameWidth;
    std::int32_t frameHeight_ = kDefaultFrameHeight;
};

} // namespace Edit
