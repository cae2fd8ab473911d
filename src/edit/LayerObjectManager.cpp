#include "edit/LayerObjectManager.h"

#include "system/Exception.h"

#include <algorithm>
#include <vector>

namespace Edit {

namespace {

constexpr const char* kLoadPlace = "Edit::LayerObjectManager::loadObjectIniFile";

[[noreturn]] void throwFrameList(const char* message, const System::IniFile::SectionRef& section)
{
    const std::wstring note = section.getKeyInfo("frame");
    throw System::makeExceptionFormat(kLoadPlace, message, L"%ls", note.c_str());
}

} // namespace

std::shared_ptr<Object> LayerObjectManager::loadObjectIniFile(Scene& scene, const System::IniFile& ini,
                                                              const System::IniFile::SectionRef& section,
                                                              GroupNumberMap& groups)
{
    const std::int32_t layer = section.getValue("layer").toInt();
    // A layer outside the model's range would reach the slots (a negative
    // index) or grow them without bound.
    if (!isValidLayerIndex(layer)) {
        const std::wstring note = section.getKeyInfo("layer");
        throw System::makeExceptionFormat(kLoadPlace, "ini file parameter invalid.", L"%ls", note.c_str());
    }
    const std::vector<System::IniFile::VALUE> parts = section.getValue("frame").split(",");
    if (parts.size() < 2)
        throwFrameList("not enough frame number list.", section);
    const std::int32_t start = parts.front().toInt();
    const std::int32_t end = parts.back().toInt();
    if (start > end)
        throwFrameList("invalid frame number list.", section);

    const std::shared_ptr<Object> object = scene.createObject(layer, start, end);
    try {
        object->loadIniSectionFlag(section);
        std::int32_t previous = start;
        for (std::size_t i = 1; i + 1 < parts.size(); ++i) {
            const std::int32_t frame = parts[i].toInt();
            // Each point must lie after the one before it, so the list the
            // file holds is the list the object gets.
            if (frame <= previous || !object->isInnerSectionFrame(frame))
                throwFrameList("invalid frame number list.", section);
            object->addSection(frame, nullptr);
            previous = frame;
        }
        if (const std::int32_t number = section.findValue("group").toIntDefault(0); number != 0)
            object->joinGroup(groups.getGroup(number));
        object->loadEffectIniFile(ini, section.getName());
    } catch (...) {
        std::erase(scene.getLayerSlot(layer).objects, object);
        object->leaveGroup();
        object->layerIndex = -1;
        object->scene = nullptr;
        throw;
    }
    return object;
}

void LayerObjectManager::saveObjectIniFile(System::IniFile::Save& writer, std::int32_t sceneId,
                                           const std::string& sectionName, const Object& object, GroupNumberMap& groups,
                                           const Object* focus)
{
    writer.writeSection(sectionName);
    writer.writeRaw("layer", std::to_string(object.layerIndex));
    if (sceneId != 0)
        writer.writeRaw("scene", std::to_string(sceneId));
    if (&object == focus)
        writer.writeRaw("focus", "1");
    object.saveIniSectionFrame(writer);
    object.saveIniSectionFlag(writer);
    if (object.group)
        writer.writeRaw("group", std::to_string(groups.getNumber(object.group.get())));
    object.saveEffectIniFile(writer, sectionName);
}

} // namespace Edit
