#pragma once

// The open project: its path, the current scene and the scenes by id. Scene
// 0, the root scene, always exists while a project is open; new scene ids
// start at 1. The map hashes ids with FNV-1a over their four bytes, low
// byte first. Lookups that walk every scene go in id order (by name) or in
// display order (the scene list), so they give the same result on every run.

#include "edit/Scene.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace Edit {

struct SceneIdHash {
    std::size_t operator()(std::int32_t id) const;
};

class Project {
public:
    // The scene with this identifier, or an empty pointer. Changes nothing.
    std::shared_ptr<Scene> getScene(std::int32_t id) const;
    // The scene with this id, made when there is none, with display order
    // 1 + the largest one (0 for the first scene).
    std::shared_ptr<Scene> getOrCreateScene(std::int32_t id);
    // The smallest id >= 1 that no scene uses.
    std::int32_t getFreeSceneId() const;
    // Every scene by ascending display order (equal orders by id).
    std::vector<std::shared_ptr<Scene>> getSceneList() const;
    // Clears and drops a scene; nothing for scene 0 or the current scene.
    void deleteScene(std::int32_t id);
    // Clears every scene, drops them, and resets the current scene and path.
    void clear();

    // Adds scene under its identifier. Returns false, and adds nothing, for a
    // null scene or an identifier already taken.
    bool addScene(std::shared_ptr<Scene> scene);

    std::size_t getSceneCount() const { return scenes_.size(); }

    // The scene of the smallest id whose name is name; or empty.
    std::shared_ptr<Scene> findSceneByName(const std::wstring& name) const;

    // The project file; empty for a new project.
    std::wstring path;
    // The scene shown and edited.
    std::int32_t currentSceneId = 0;

private:
    std::unordered_map<std::int32_t, std::shared_ptr<Scene>, SceneIdHash> scenes_;
};

} // namespace Edit
