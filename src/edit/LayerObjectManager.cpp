#include "edit/LayerObjectManager.h"

#include "system/Exception.h"

#include <algorithm>
#include <limits>
#include <vector>

namespace Edit {

namespace {

constexpr const char* kLoadPlace = "Edit::LayerObjectManager::loadObjectIniFile";

[[noreturn]] void throwFrameList(const char* message, const System::IniFile::SectionRef& section,
                                 const char* place = kLoadPlace)
{
    const std::wstring note = section.getKeyInfo("frame");
    throw System::makeExceptionFormat(place, message, L"%ls", note.c_str());
}

// Takes an object that a failed read left half made off its layer again.
// object is taken by value: erasing it from the layer would change a slot
// of that layer passed in its place.
void takeOffLayer(Scene& scene, const std::shared_ptr<Object> object, std::int32_t layer)
{
    std::erase(scene.getLayerSlot(layer).objects, object);
    object->leaveGroup();
    object->layerIndex = -1;
    object->scene = nullptr;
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
        takeOffLayer(scene, object, layer);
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

// ---- alias files ----

void LayerObjectManager::pushObjectAliasFileToObjectList(const System::IniFile& ini,
                                                         const System::IniFile::SectionRef& section,
                                                         GroupNumberMap& groups, ObjectBlock& block)
{
    constexpr const char* place = "Edit::LayerObjectManager::pushObjectAliasFileToObjectList";
    const std::int32_t layer = section.getValue("layer").toInt();
    // The same layer bounds as a project file: the block would otherwise be
    // pasted at a negative or unbounded layer.
    if (!isValidLayerIndex(layer)) {
        const std::wstring note = section.getKeyInfo("layer");
        throw System::makeExceptionFormat(place, "ini file parameter invalid.", L"%ls", note.c_str());
    }
    const std::vector<System::IniFile::VALUE> parts = section.findValue("frame").split(",");
    if (parts.size() < 2)
        throwFrameList("not enough frame number list.", section, place);
    const std::int32_t start = parts.front().toInt();
    const std::int32_t end = parts.back().toInt();
    if (start < 0 || start > end)
        throwFrameList("invalid frame number list.", section, place);

    Object object;
    object.layerIndex = layer;
    object.start = start;
    object.end = end;
    object.loadIniSectionFlag(section);
    std::int32_t previous = start;
    for (std::size_t i = 1; i + 1 < parts.size(); ++i) {
        const std::int32_t frame = parts[i].toInt();
        if (frame <= previous || frame >= end)
            throwFrameList("invalid frame number list.", section, place);
        object.sectionOffsets.push_back(frame - start);
        previous = frame;
    }
    if (const std::int32_t number = section.findValue("group").toIntDefault(0); number != 0)
        object.group = groups.getGroup(number);
    object.loadEffectIniFile(ini, section.getName());
    block.pushCopy(object);
}

void LayerObjectManager::placeOnLayer(const Scene& scene, std::int32_t layer, std::int32_t& frame, std::int32_t& end)
{
    // The layer's objects are in frame order; the first one that ends at or
    // after frame is where the search starts.
    for (const auto& object : scene.getLayerObjects(layer)) {
        if (!object || object->layerIndex != layer || object->end < frame)
            continue;
        if (frame < object->start) {
            if (end >= object->start)
                end = object->start - 1;
            return;
        }
        const std::int32_t shift = object->end - frame + 1;
        frame += shift;
        end += shift;
    }
}

std::shared_ptr<Object> LayerObjectManager::loadObjectAliasFile(Scene& scene, const System::IniFile& ini,
                                                                std::int32_t layer, std::int32_t frame,
                                                                std::int32_t defaultEnd)
{
    constexpr const char* place = "Edit::LayerObjectManager::loadObjectAliasFile";
    const System::IniFile::SectionRef section = ini.getSection("Object");
    // The setting window's alias of an object with both flags at their
    // defaults has an "Object" section without keys; it still describes an
    // object when its effect sections follow.
    if (!section.exists() || (section.getKeys().empty() && !ini.getSection("Object.0").exists()))
        throw System::makeException(place, "no object section.", nullptr);
    const std::vector<System::IniFile::VALUE> parts = section.findValue("frame").split(",");
    std::int32_t first = 0;
    std::int32_t end = defaultEnd;
    if (parts.size() >= 2) {
        first = parts.front().toInt();
        // In 64 bits: the file's frames may lie as far apart as 32 bits
        // allow; the end stops at the largest frame.
        const std::int64_t span = std::max<std::int64_t>(std::int64_t{parts.back().toInt()} - first, 1);
        end = static_cast<std::int32_t>(std::min<std::int64_t>(frame + span, std::numeric_limits<std::int32_t>::max()));
    }
    scene.getLayerSlot(layer);
    placeOnLayer(scene, layer, frame, end);
    if (frame > end)
        throwFrameList("invalid frame number list.", section, place);

    const std::shared_ptr<Object> object = scene.createObject(layer, frame, end);
    try {
        object->loadIniSectionFlag(section);
        for (std::size_t i = 1; i + 1 < parts.size(); ++i) {
            const std::int64_t point = std::int64_t{frame} - first + parts[i].toInt();
            if (point < 0 || point > std::numeric_limits<std::int32_t>::max() ||
                !object->isInnerSectionFrame(static_cast<std::int32_t>(point)))
                throwFrameList("invalid frame number list.", section, place);
            object->addSection(static_cast<std::int32_t>(point), nullptr);
        }
        object->loadEffectIniFile(ini, "Object");
    } catch (...) {
        takeOffLayer(scene, object, layer);
        throw;
    }
    return object;
}

std::shared_ptr<Object> LayerObjectManager::loadObjectAliasFileEffect(Scene& scene, const System::IniFile& ini,
                                                                      std::int32_t layer, std::int32_t frame,
                                                                      std::int32_t defaultEnd)
{
    std::int32_t end = defaultEnd;
    scene.getLayerSlot(layer);
    placeOnLayer(scene, layer, frame, end);
    if (frame > end)
        throw System::makeException("Edit::LayerObjectManager::loadObjectAliasFileEffect", "invalid frame number list.",
                                    nullptr);
    const std::shared_ptr<Object> object = scene.createObject(layer, frame, end);
    try {
        object->loadEffectAliasFile(ini, nullptr);
    } catch (...) {
        takeOffLayer(scene, object, layer);
        throw;
    }
    return object;
}

// ---- legacy object files ----

std::shared_ptr<Object> LayerObjectManager::loadObjectSkoFile(Scene& scene, const System::IniFile& ini,
                                                              const System::IniFile::SectionRef& section,
                                                              GroupNumberMap& groups)
{
    constexpr const char* place = "Edit::LayerObjectManager::loadObjectSkoFile";
    // Counted from 1 in the file. The sums are taken in 64 bits, so the
    // lowest integer does not wrap into a valid layer or frame.
    const std::int64_t layerNumber = section.getValue("layer").toInt();
    const std::int64_t startNumber = section.getValue("start").toInt();
    const std::int64_t endNumber = section.getValue("end").toInt();
    // A layer of 0 or below would reach the slots with a negative index, one
    // past the model's bound would grow them without bound.
    if (layerNumber < 1 || layerNumber - 1 > kMaxLayerIndex) {
        const std::wstring note = section.getKeyInfo("layer");
        throw System::makeExceptionFormat(place, "ini file parameter invalid.", L"%ls", note.c_str());
    }
    // No timeline frame comes before frame 0.
    if (startNumber < 1 || startNumber > endNumber) {
        const std::wstring note = section.getKeyInfo("start");
        throw System::makeExceptionFormat(place, "invalid frame number list.", L"%ls", note.c_str());
    }
    const auto layer = static_cast<std::int32_t>(layerNumber - 1);
    const std::shared_ptr<Object> object =
        scene.createObject(layer, static_cast<std::int32_t>(startNumber - 1), static_cast<std::int32_t>(endNumber - 1));
    try {
        if (const std::int32_t number = section.findValue("group").toIntDefault(0); number != 0)
            object->joinGroup(groups.getGroup(number));
        object->loadEffectSkoFile(ini, section);
    } catch (...) {
        takeOffLayer(scene, object, layer);
        throw;
    }
    return object;
}

} // namespace Edit
