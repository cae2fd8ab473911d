#pragma once

// The open project: the scenes, found by identifier. The project owns its
// scenes; callers that only look at a scene may hold a raw pointer for as
// long as the project keeps it.

#include "edit/Scene.h"

#include <cstdint>
#include <memory>
#include <unordered_map>

namespace Edit {

class Project {
public:
    // The scene with this identifier, or an empty pointer. Changes nothing.
    std::shared_ptr<Scene> getScene(std::int32_t id) const;

    // Adds scene under its identifier. Returns false, and adds nothing, for a
    // null scene or an identifier already taken.
    bool addScene(std::shared_ptr<Scene> scene);

    std::size_t getSceneCount() const { return scenes_.size(); }

private:
    std::unordered_map<std::int32_t, std::shared_ptr<Scene>> scenes_;
};

} // namespace Edit
