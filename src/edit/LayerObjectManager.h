#pragma once

// Reads and writes one object section of a project file: the object's keys
// and its effect sections.

#include "edit/GroupNumberMap.h"
#include "edit/Scene.h"
#include "system/IniFile.h"

#include <memory>
#include <string>

namespace Edit {

class LayerObjectManager {
public:
    // Makes the object of section on scene: "layer" (0 .. kMaxLayerIndex)
    // and "frame" are required; the frame list is start, the inner section
    // points in strictly increasing order, end. Fewer than two parts throw
    // "not enough frame number list.", start > end or a middle part that is
    // no inner point "invalid frame number list.". A non-zero "group" joins
    // the group of that number in groups. When anything after the object was
    // made throws, the object is taken off its layer again first.
    static std::shared_ptr<Object> loadObjectIniFile(Scene& scene, const System::IniFile& ini,
                                                     const System::IniFile::SectionRef& section,
                                                     GroupNumberMap& groups);
    // Writes the section sectionName for object: "layer", "scene" (when
    // sceneId is not 0), "focus" (when object is focus), "frame", the flags,
    // "group" (numbered through groups), then the effect sections.
    static void saveObjectIniFile(System::IniFile::Save& writer, std::int32_t sceneId, const std::string& sectionName,
                                  const Object& object, GroupNumberMap& groups, const Object* focus);
};

} // namespace Edit
