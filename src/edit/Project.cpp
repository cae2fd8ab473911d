#include "edit/Project.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace Edit {

std::size_t SceneIdHash::operator()(std::int32_t id) const
{
    std::uint32_t hash = 2166136261u;
    const auto bits = static_cast<std::uint32_t>(id);
    for (int i = 0; i < 4; ++i) {
        hash ^= (bits >> (8 * i)) & 0xffu;
        hash *= 16777619u;
    }
    return hash;
}

std::shared_ptr<Scene> Project::getScene(std::int32_t id) const
{
    const auto it = scenes_.find(id);
    return it == scenes_.end() ? nullptr : it->second;
}

std::shared_ptr<Scene> Project::getOrCreateScene(std::int32_t id)
{
    if (auto found = getScene(id))
        return found;
    std::int32_t order = 0;
    if (!scenes_.empty()) {
        std::int32_t largest = std::numeric_limits<std::int32_t>::min();
        for (const auto& [each, scene] : scenes_)
            largest = std::max(largest, scene->displayOrder);
        order = largest + 1;
    }
    auto scene = std::make_shared<Scene>(id, order);
    scenes_.emplace(id, scene);
    return scene;
}

std::int32_t Project::getFreeSceneId() const
{
    std::int32_t id = 1;
    while (scenes_.contains(id))
        ++id;
    return id;
}

std::vector<std::shared_ptr<Scene>> Project::getSceneList() const
{
    std::vector<std::shared_ptr<Scene>> list;
    list.reserve(scenes_.size());
    for (const auto& [id, scene] : scenes_)
        list.push_back(scene);
    std::sort(list.begin(), list.end(), [](const auto& a, const auto& b) {
        return a->displayOrder != b->displayOrder ? a->displayOrder < b->displayOrder : a->getId() < b->getId();
    });
    return list;
}

void Project::deleteScene(std::int32_t id)
{
    if (id == 0 || id == currentSceneId)
        return;
    const auto it = scenes_.find(id);
    if (it == scenes_.end())
        return;
    it->second->clear();
    scenes_.erase(it);
}

void Project::clear()
{
    for (const auto& [id, scene] : scenes_)
        scene->clear();
    scenes_.clear();
    currentSceneId = 0;
    path.clear();
}

bool Project::addScene(std::shared_ptr<Scene> scene)
{
    if (!scene)
        return false;
    const std::int32_t id = scene->getId();
    return scenes_.emplace(id, std::move(scene)).second;
}

std::shared_ptr<Scene> Project::findSceneByName(const std::wstring& name) const
{
    std::shared_ptr<Scene> found;
    for (const auto& [id, scene] : scenes_)
        if (scene->getName() == name && (!found || id < found->getId()))
            found = scene;
    return found;
}

} // namespace Edit
