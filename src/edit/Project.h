#pragma once

// The open project: the scenes, found by identifier or by name. The project
// owns its scenes; callers that only look at a scene may hold a raw pointer
// for as long as the project keeps it. Scenes are kept in identifier order,
// so a lookup by name finds the same scene on every run.

#include "edit/Scene.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace Edit {

class Project {
public:
    // The scene with this identifier, or an empty pointer. Changes nothing.
    std::shared_ptr<Scene> getScene(std::int32_t id) const;

    // Adds scene under its identifier. Returns false, and adds nothing, for a
    // null scene or an identifier already taken.
    bool addScene(std::shared_ptr<Scene> scene);

    std::size_t getSceneCount() const { return scenes_.size(); }

    // The first scene, in identifier order, whose name is name; or empty.
    std::shared_ptr<Scene> findSceneByName(const std::wstring& name) const;

private:
    std::map<std::int32_t, std::shared_ptr<Scene>> scenes_;
};

} // namespace Edit
