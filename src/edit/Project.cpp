#include "edit/Project.h"

#include <utility>

namespace Edit {

std::shared_ptr<Scene> Project::getScene(std::int32_t id) const
{
    const auto it = scenes_.find(id);
    return it == scenes_.end() ? nullptr : it->second;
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
    for (const auto& [id, scene] : scenes_)
        if (scene->getName() == name)
            return scene;
    return nullptr;
}

} // namespace Edit
