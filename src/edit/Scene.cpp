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

const std::shared_ptr<Object>& Scene::getObjectAt(std::int32_t layer, std::int32_t frame) const
{
    static const std::shared_ptr<Object> none;
    const auto& slot = getLayerObjects(layer);
    // The slot is ordered by start: the candidate is the last object that
    // starts at or before frame.
    auto at = std::upper_bound(slot.begin(), slot.end(), frame,
                               [](std::int32_t value, const auto& other) { return value < other->start; });
    if (at == slot.begin())
        return none;
    --at;
    return (*at)->end >= frame ? *at : none;
}

bool Scene::isLayerHidden(std::int32_t layer) const
{
    return layer >= 0 && static_cast<std::size_t>(layer) < layerHide_.size() &&
           layerHide_[static_cast<std::size_t>(layer)] != 0;
}

void Scene::setLayerHidden(std::int32_t layer, bool hide)
{
    if (layer < 0)
        return;
    const auto index = static_cast<std::size_t>(layer);
    if (layers_.size() <= index)
        layers_.resize(index + 1);
    if (layerHide_.size() <= index)
        layerHide_.resize(index + 1, 0);
    layerHide_[index] = hide ? 1 : 0;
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
