#include "edit/Scene.h"

#include <algorithm>

namespace Edit {

Scene::Scene(std::int32_t id) : id_(id) {}

void Scene::setFrameSize(std::int32_t width, std::int32_t height)
{
    frameWidth_ = width;
    frameHeight_ = height;
}

void Scene::setVideoRate(std::int32_t rate, std::int32_t scale)
{
    videoRate_ = rate;
    videoScale_ = scale;
}

void Scene::addObject(const std::shared_ptr<Object>& object)
{
    if (!object || object->layerIndex < 0)
        return;
    const auto layer = static_cast<std::size_t>(object->layerIndex);
    if (layers_.size() <= layer)
        layers_.resize(layer + 1);
    auto& slot = layers_[layer];
    const auto at = std::upper_bound(slot.begin(), slot.end(), object->start,
                                     [](std::int32_t start, const auto& other) { return start < other->start; });
    slot.insert(at, object);
    object->scene = this;
}

const std::vector<std::shared_ptr<Object>>& Scene::getLayerObjects(std::int32_t layer) const
{
    static const std::vector<std::shared_ptr<Object>> empty;
    if (layer < 0 || static_cast<std::size_t>(layer) >= layers_.size())
        return empty;
    return layers_[static_cast<std::size_t>(layer)];
}

std::int32_t Scene::getLastEndFrame() const
{
    std::int32_t last = -1;
    for (const auto& slot : layers_)
        for (const auto& object : slot)
            if (object->layerIndex >= 0)
                last = std::max(last, object->end);
    return last;
}

double Scene::getTotalSeconds() const
{
    if (videoRate_ == 0)
        return 0.0;
    return static_cast<double>(getLastEndFrame() + 1) * videoScale_ / videoRate_;
}

} // namespace Edit
