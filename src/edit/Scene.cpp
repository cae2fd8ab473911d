#include "edit/Scene.h"

namespace Edit {

Scene::Scene(std::int32_t id) : id_(id) {}

void Scene::setFrameSize(std::int32_t width, std::int32_t height)
{
    frameWidth_ = width;
    frameHeight_ = height;
}

} // namespace Edit
