/*
 * Holds a project's scenes by id and moves them to and from an ini-style project file. Saving
 * walks the scenes in display order and numbers the scene, layer and object sections without gaps,
 * because loading counts up from 0 and stops at the first missing number. Loading reads scenes,
 * then layers, then objects, so that later sections find the scenes they name, and rebuilds the
 * layers at the end. Scene 0 is the root: it cannot be deleted, and a load ends with it present.
 * The path repair at the end compares against the stored path, so it has to run before that path
 * is replaced.
 */
#include "edit/Project.h"

#include "dialog/ErrorDialog.h"
#include "edit/GroupNumberMap.h"
#include "edit/LayerObjectManager.h"
#include "effect/EffectBase.h"
#include "system/Exception.h"
#include "system/FileName.h"
#include "system/LastError.h"
#include "system/Log.h"
#include "system/StringHelper.h"

#include <algorithm>
#include <cwctype>
#include <limits>
#include <string>
#include <utility>

namespace Edit {

// FNV-1a over the four bytes of the id, lowest byte first. Shifting the bytes out makes the result
// independent of the machine's byte order.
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
        // Starts at the smallest value so that negative display orders count too. The new scene
        // goes after the last one: orders 0, 1 and 5 give 6, and gaps are not filled.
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
    // Starts at 1 because 0 belongs to the root scene. With ids 0, 1, 2 and 4 taken, the result is
    // 3.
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
        // Ids are unique, so using them as a tie-break gives scenes of equal display order a fixed
        // sequence, whatever order the map yields.
        return a->displayOrder != b->displayOrder ? a->displayOrder < b->displayOrder : a->getId() < b->getId();
    });
    return list;
}

void Project::deleteScene(std::int32_t id)
{
    // The root scene and the scene on display are refused silently, so the caller has to switch
    // scenes first to delete the current one.
    if (id == 0 || id == currentSceneId)
        return;
    const auto it = scenes_.find(id);
    if (it == scenes_.end())
        return;
    // Erasing only drops the project's reference. Clearing first empties the scene even if someone
    // else still holds it.
    it->second->clear();
    scenes_.erase(it);
}

void Project::clear()
{
    for (const auto& [id, scene] : scenes_)
        scene->clear();
    scenes_.clear();
    // Scene 0 is gone as well at this point, so the current id names no scene until a load or
    // getOrCreateScene(0) makes it again.
    currentSceneId = 0;
    path.clear();
}

bool Project::addScene(std::shared_ptr<Scene> scene)
{
    if (!scene)
        return false;
    const std::int32_t id = scene->getId();
    // With an id already taken, the existing scene stays and the result is false.
    return scenes_.emplace(id, std::move(scene)).second;
}

std::shared_ptr<Scene> Project::findSceneByName(const std::wstring& name) const
{
    std::shared_ptr<Scene> found;
    // Of several scenes with the same name the lowest id wins, so the answer does not depend on
    // map order.
    for (const auto& [id, scene] : scenes_)
        if (scene->getName() == name && (!found || id < found->getId()))
            found = scene;
    return found;
}

} // namespace Edit

// ---- project file --------------------------------------------------------------

namespace Edit {

namespace {

constexpr const wchar_t* kObjectsFailedMessage = L"一部のオブジェクトの読み込みに失敗しました";
constexpr const wchar_t* kMovedProjectQuestion =
    L"プロジェクトファイルのパスが変更されています。\n\n"
    L"以前のプロジェクトパスの配下の指定ファイルが存在しない場合は\n"
    L"現在のプロジェクトパスの配下に変更しますか？";

// The section counts as present only with at least one key.
bool hasKeys(const System::IniFile::SectionRef& section)
{
    return section.exists() && !section.getKeys().empty();
}

// Whatever ends a load, the project keeps its root scene and a current scene
// it holds.
struct KeepUsable {
    Project& project;
    // Runs on a normal return and on an exception alike. The root scene is made first, so falling
    // back to id 0 always names an existing scene. Running twice in nested loads does no harm, as
    // the second run finds nothing to change.
    ~KeepUsable()
    {
        project.getOrCreateScene(0);
        if (!project.getScene(project.currentSceneId))
            project.currentSceneId = 0;
    }
};

// Everything up to and including the last path separator, after a leading
// path variable is expanded; empty when there is no separator.
std::wstring folderOf(std::wstring path)
{
    System::FileName::expandVariable(path);
    const std::size_t separator = path.find_last_of(L"/\\");
    // The separator is kept so that a later prefix test cannot match a sibling: "C:\work\" does
    // not match "C:\work2\a.png", while "C:\work" would.
    return separator == std::wstring::npos ? std::wstring() : path.substr(0, separator + 1);
}

bool startsWithNoCase(const std::wstring& text, const std::wstring& prefix)
{
    // Must come first, since the loop indexes text up to the length of prefix.
    if (text.size() < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (std::towlower(static_cast<std::wint_t>(text[i])) != std::towlower(static_cast<std::wint_t>(prefix[i])))
            return false;
    return true;
}

} // namespace

void Project::saveIniFile(const std::wstring& target)
{
    System::IniFile::Save writer(target);
    writer.writeSection(std::string("project"));
    // A line break inside the path would split the entry over two lines of the file.
    writer.writeRaw("file", Effect::withoutLineBreaks(System::toUtf8String(path)));
    writer.writeRaw("display.scene", std::to_string(currentSceneId));

    // One map and one set of counters serve the whole file, so group numbers and section numbers
    // do not start over with each scene.
    GroupNumberMap groups;
    std::int32_t layerSection = 0;
    std::int32_t objectSection = 0;
    std::int32_t sceneSection = 0;
    for (const auto& scene : getSceneList()) {
        // The number is the position in the list, not the scene id: ids 0, 3 and 7 become scene.0,
        // scene.1 and scene.2. The loader takes the id from the section's "scene" key.
        writer.writeSection("scene." + std::to_string(sceneSection++));
        scene->saveIniSectionParameter(writer);
        const Object* focus = scene->getFocusObject().get();
        // Layers past the last used one are written when they have settings,
        // so names, locks and hides of empty layers survive a save.
        const std::int32_t lastLayer = scene->getLastSavedLayer();
        for (std::int32_t index = 0; index <= lastLayer; ++index) {
            const SceneLayer& slot = scene->getLayer(index);
            if (slot.layer && slot.layer->hasSettings()) {
                writer.writeSection("layer." + std::to_string(layerSection++));
                writer.writeRaw("layer", std::to_string(index));
                slot.layer->saveIniSectionParameter(writer, scene->getId());
            }
            for (const auto& object : slot.objects) {
                // An object that moved away is listed here until the next
                // rebuild; it is written with its new layer.
                if (object->layerIndex != index)
                    continue;
                LayerObjectManager::saveObjectIniFile(writer, scene->getId(), std::to_string(objectSection++), *object,
                                                      groups, focus);
            }
        }
    }
    writer.commit();
}

// Fills ini only and touches no project state. A missing file, a failed read and a file of another
// kind each throw an exception of their own.
void Project::readIniFile(const std::wstring& source, System::IniFile& ini)
{
    std::wstring expanded = source;
    System::FileName::expandVariable(expanded);
    if (!System::FileName::exists(expanded))
        throw System::makeException("Edit::Project::loadIniFile", "failed to open file.",
                                    System::toUtf8String(expanded).c_str());
    if (!ini.loadFile(expanded))
        throw System::makeLastErrorException("ReadFile", "Edit::Project::loadIniFile");
    // Every project file ever written has both; a file with neither (a text,
    // a picture, an empty file) would read as an empty project.
    if (!ini.getSection("project").exists() && !ini.getSection("scene.0").exists())
        throw System::makeException("Edit::Project::loadIniFile", "not a project file.",
                                    System::toUtf8String(expanded).c_str());
}

void Project::loadIniFile(const std::wstring& source)
{
    const KeepUsable keepUsable{*this};
    System::IniFile ini;
    // Throws before anything is loaded, so a file that cannot be read leaves the path and the
    // scenes already held as they were.
    readIniFile(source, ini);
    loadIniFile(ini);
}

void Project::loadIniFile(const System::IniFile& ini)
{
    // Needed here too, because this overload can be called without the one that reads a file.
    const KeepUsable keepUsable{*this};

    const System::IniFile::SectionRef projectSection = ini.getSection("project");
    // This is the path stored in the file, not the one it was read from; updateEffectItemFilePath
    // depends on that difference to notice a moved project.
    path = projectSection.findValue("file").toStringDefault(L"");
    System::FileName::expandVariable(path);
    // May name a scene the file does not contain; keepUsable then sets it back to 0 on the way
    // out.
    currentSceneId = projectSection.findValue("display.scene").toIntDefault(0);

    for (std::int32_t index = 0;; ++index) {
        const System::IniFile::SectionRef section = ini.getSectionIndexed("scene", index);
        if (!hasKeys(section))
            break;
        const std::int32_t id = section.getValue("scene").toInt();
        // Scenes the project already holds are not cleared first: a section with a known id loads
        // into the existing scene.
        getOrCreateScene(id)->loadIniSectionParameter(section);
    }

    for (std::int32_t index = 0;; ++index) {
        const System::IniFile::SectionRef section = ini.getSectionIndexed("layer", index);
        if (!hasKeys(section))
            break;
        const std::int32_t layer = section.getValue("layer").toInt();
        // A layer the model cannot hold drops this section alone, as a bad
        // object section drops only its object; the next sections are read.
        if (!isValidLayerIndex(layer)) {
            System::Log::warnW("Edit::Project::loadIniFile",
                               L"ini file layer out of range, section skipped. layer=%d%ls", layer,
                               section.getKeyInfo("layer").c_str());
            continue;
        }
        // A section without a scene key belongs to the root scene. An id that no scene section
        // introduced creates a new scene, placed last.
        const auto scene = getOrCreateScene(section.findValue("scene").toIntDefault(0));
        scene->getLayerSlot(layer).layer->loadIniSectionParameter(section);
    }

    GroupNumberMap groups;
    bool failed = false;
    for (std::int32_t index = 0;; ++index) {
        const System::IniFile::SectionRef section = ini.getSection(std::to_string(index));
        if (!hasKeys(section))
            break;
        // The try block surrounds a single object, so a bad one is dropped and the loop goes on
        // with the next section.
        try {
            const auto scene = getOrCreateScene(section.findValue("scene").toIntDefault(0));
            // Read before the object is made, so a bad value leaves nothing
            // behind.
            const bool focus = section.findValue("focus").toIntDefault(0) != 0;
            const auto object = LayerObjectManager::loadObjectIniFile(*scene, ini, section, groups);
            if (focus)
                scene->setFocusObject(object);
        } catch (const std::exception&) {
            // Logged where it was built; the object is not in the project.
            failed = true;
        }
    }

    // Runs once after all objects are in, including when some of them failed.
    for (const auto& [id, scene] : scenes_)
        scene->rebuildLayers();
    // One message covers any number of failed objects. The text is passed as an argument, so a
    // percent sign in it would not be read as a format.
    if (failed)
        Dialog::postError(L"%ls", kObjectsFailedMessage);
}

// Does not assign path itself. Call it while path still holds the old location, or both folders
// are the same and nothing really moves.
void Project::updateEffectItemFilePath(const std::wstring& newPath)
{
    const std::wstring oldFolder = folderOf(path);
    const std::wstring newFolder = folderOf(newPath);
    // An empty folder would match every path.
    if (oldFolder.empty())
        return;

    std::vector<std::int32_t> ids;
    for (const auto& [id, scene] : scenes_)
        ids.push_back(id);
    // Sorted so that the repairs and their log lines come in a fixed order instead of the map's.
    std::sort(ids.begin(), ids.end());

    bool asked = false;
    for (const std::int32_t id : ids) {
        const Scene& scene = *scenes_.at(id);
        for (std::int32_t index = 0; index <= scene.getLastUsedLayer(); ++index) {
            for (const auto& object : scene.getLayer(index).objects) {
                for (const auto& effect : object->effects) {
                    for (Effect::EffectItem* item : effect->items) {
                        const std::wstring* current = item->getFilePath();
                        // Items without a file, files outside the old folder and files that still
                        // exist are left alone. The disk is asked last, only for paths that passed
                        // the cheaper tests.
                        if (!current || !startsWithNoCase(*current, oldFolder) || System::FileName::exists(*current))
                            continue;
                        // Asked once, at the first missing file, so a project with nothing to
                        // repair shows no question. Declining returns before any item has been
                        // changed.
                        if (!asked) {
                            asked = true;
                            if (!Dialog::showConfirm(kMovedProjectQuestion))
                                return;
                        }
                        // Only the leading folder moves: the same text further
                        // on (a folder of that name inside, or "/" for a
                        // project stored at the root) belongs to the path.
                        const std::wstring repaired = newFolder + current->substr(oldFolder.size());
                        System::Log::info("Edit::Project::updateEffectItemFilePath", "update file path [%s] -> [%s]",
                                          System::toUtf8String(*current).c_str(),
                                          System::toUtf8String(repaired).c_str());
                        // Comes after the log call because current may point into the item and
                        // change with it.
                        item->setFilePath(repaired);
                    }
                }
            }
        }
    }
}

} // namespace Edit
