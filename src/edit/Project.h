#pragma once

// The open project: its path, the current scene and the scenes by id. Scene
// 0, the root scene, always exists while a project is open; new scene ids
// start at 1. The map hashes ids with FNV-1a over their four bytes, low
// byte first. Lookups that walk every scene go in id order (by name) or in
// display order (the scene list), so they give the same result on every run.
//
// The project file (".vop2") is UTF-8 ini text with CR LF line ends: the
// section "project", then per scene (in display order) its "scene.S"
// section, the "layer.K" sections of its layers with settings and the
// sections "N" and "N.M" of its objects and their effects, layer by layer.
// K and N count across the whole file.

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

    // ---- project file ----
    // Writes the project to path through a temporary file in the same
    // folder that replaces the old file only once it is written whole, so
    // a failed save throws (the file layer's exceptions) and leaves any old
    // file as it was. Logs VERBOSE "saveFile : <path>".
    void saveIniFile(const std::wstring& path);
    // Reads path into ini. Throws "failed to open file." for a missing file,
    // the read error for one that cannot be read, and "not a project file."
    // for a file with neither a "project" nor a "scene.0" section (every
    // written project file has both), such as a text, a picture or an empty
    // file.
    static void readIniFile(const std::wstring& path, System::IniFile& ini);
    // Reads path into the project, which the caller has cleared. A file that
    // readIniFile refuses, a scene section without a required key or with a
    // size or rate <= 0, or a layer section without a valid "layer" throws
    // and ends the load (what was read stays). An object section that fails
    // drops that object alone; the error "一部のオブジェクトの読み込みに失敗
    // しました" is then posted once. Scene 0 exists afterwards and the
    // current scene is one of the project's, whatever the file held.
    void loadIniFile(const std::wstring& path);
    // The same from a file readIniFile has read.
    void loadIniFile(const System::IniFile& ini);
    // After a project was moved: every item file path under the folder of
    // the stored path (compared case-insensitively) whose file is missing is
    // moved under the folder of newPath (only that leading folder is
    // replaced), once the user has confirmed;
    // Cancel stops the walk. Nothing happens when the stored path names no
    // folder.
    void updateEffectItemFilePath(const std::wstring& newPath);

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
