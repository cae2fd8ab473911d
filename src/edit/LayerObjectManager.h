#pragma once

// Reads and writes one object section of a project file: the object's keys
// and its effect sections; reads the object sections of alias files and of
// legacy object files.

#include "edit/GroupNumberMap.h"
#include "edit/ObjectBlock.h"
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

    // ---- alias files ----
    // Reads section (of the several-objects alias form) into a detached
    // object as loadObjectIniFile does, keeping "layer" as its layer index
    // without putting it on a layer, and appends a copy of it to block.
    static void pushObjectAliasFileToObjectList(const System::IniFile& ini, const System::IniFile::SectionRef& section,
                                                GroupNumberMap& groups, ObjectBlock& block);
    // Makes the object of the one-object alias form (section "Object", which
    // may be empty only when "Object.0" follows, else "no object section.") on
    // layer at frame, placed after the objects it would overlap and cut
    // before the next one; its end is frame + the span of "frame" (at least
    // 1), or defaultEnd when "frame" has fewer than two parts.
    static std::shared_ptr<Object> loadObjectAliasFile(Scene& scene, const System::IniFile& ini, std::int32_t layer,
                                                       std::int32_t frame, std::int32_t defaultEnd);
    // Makes a new object from frame to defaultEnd (placed the same way)
    // holding the effects of an effect alias.
    static std::shared_ptr<Object> loadObjectAliasFileEffect(Scene& scene, const System::IniFile& ini,
                                                             std::int32_t layer, std::int32_t frame,
                                                             std::int32_t defaultEnd);
    // Moves frame and end later past every object of layer that covers frame
    // (keeping the length) and lowers end to just before the next object.
    static void placeOnLayer(const Scene& scene, std::int32_t layer, std::int32_t& frame, std::int32_t& end);

    // ---- legacy object files ----
    // Makes the object of a legacy object section: "layer", "start" and
    // "end" are counted from 1 and required. A layer outside 1 .. the model's
    // last layer + 1 throws "ini file parameter invalid.", a start below 1 or
    // after end "invalid frame number list.". A non-zero "group" joins the
    // group of that number in groups; then the effects are read. When that
    // throws, the object is taken off its layer again first.
    static std::shared_ptr<Object> loadObjectSkoFile(Scene& scene, const System::IniFile& ini,
                                                     const System::IniFile::SectionRef& section,
                                                     GroupNumberMap& groups);
};

} // namespace Edit
