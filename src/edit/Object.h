#pragma once

// One object of a scene's timeline: a chain of effects over a range of
// frames cut into sections. Start and end frames are both inclusive. With n
// section offsets o1 < ... < on (each counted from start) the object has
// n + 1 sections and n + 2 section points: start, start + o1, ...,
// start + on, end. Every number item that follows the sections holds one
// value per point.
//
// An object whose layer index is -1 is off the timeline (deleted, or a
// detached copy); undo records keep such objects alive.

#include "effect/EffectItemNumber.h"
#include "system/IniFile.h"

#include <cstdint>
#include <memory>
#include <unordered_set>
#include <vector>

namespace Effect {
class EffectBase;
class EffectService;
} // namespace Effect

namespace Edit {

class Group;
class Scene;

class Object {
public:
    // Values for new section points, per number item (the effect manager's
    // presets table).
    using Presets = Effect::EffectItemNumber::SectionPresets;

    // A new object: the next serial, the registry that exists now, no
    // effects, no group, no sections, camera 1.
    Object();
    // Leaves its group, so the group never holds a freed member.
    ~Object();
    // A copy shares the effects and joins the same group; a copy made by
    // construction takes a new serial, an assigned one keeps its own.
    Object(const Object& other);
    Object& operator=(const Object& other);

    // The registry the object's effects come from; null when none existed.
    Effect::EffectService* registry = nullptr;
    // Set for a control that acts on the layers below it (group, camera,
    // audio group and object time control); only such objects enter the
    // scene's control ranges.
    std::uint8_t layerRange = 0;
    // The effect chain: an input first, its output second, then the filters;
    // a control object holds its one control, a filter object filters only.
    std::vector<std::shared_ptr<Effect::EffectBase>> effects;
    // The group the object belongs to; empty when ungrouped. Members own the
    // group; the group only points back at them.
    std::shared_ptr<Group> group;
    // Taken from a process-wide counter (the first object gets 1); never
    // reused and never saved.
    std::uint64_t serial = 0;
    // Frames, both inclusive: the object shows from start to end.
    std::int32_t start = 0;
    std::int32_t end = 0;
    // Ascending boundaries between sections, each an offset from start, each
    // >= 1 and <= end - start - 1.
    std::vector<std::int32_t> sectionOffsets;
    // Layer counted from 0; -1 when the object is off the timeline.
    std::int32_t layerIndex = 0;
    std::uint8_t clipping = 0;
    std::uint8_t camera = 1;
    std::uint8_t selected = 0;
    // The scene holding the object; null while it is detached.
    Scene* scene = nullptr;

    // Sections = offsets + 1.
    std::int32_t getSectionCount() const { return static_cast<std::int32_t>(sectionOffsets.size()) + 1; }
    // Section point k (0: start, n + 1: end); k is clamped into 0 .. n + 1.
    std::int32_t getSectionPoint(std::int32_t k) const;
    // The section points in order: the text form the project files keep.
    std::vector<std::int32_t> getFrameList() const;

    // The section holding frame: the number of offsets <= frame - start.
    // Frames before start give 0, frames after end give n.
    std::int32_t getSectionIndex(std::int32_t frame) const;
    // Whether frame lies strictly between the two section points around it,
    // so it can become a new boundary.
    bool isInnerSectionFrame(std::int32_t frame) const;
    // Whether the section holding frame, or a later one, spans >= 2 frames.
    bool canCreateSection(std::int32_t frame) const;
    // Adds one section point at frame, or in the first section from there on
    // that has room (see the source). Every number item that follows the
    // sections gets a value point there, taken from presets when given.
    // Nothing happens when no section has room.
    void addSection(std::int32_t frame, const Presets* presets);
    // Erases section point i (1 <= i <= n; other indices do nothing): the
    // two sections around it merge, and every number item that follows the
    // sections loses value i. An item without values throws "item value
    // index out of range.".
    void removeSection(std::int32_t pointIndex);
    // Fills left and right (new objects made by the caller) with the two
    // pieces of this object cut before frame: left ends at frame - 1, right
    // starts at frame. Both get deep copies of the effect chain whose number
    // items end and start with the values this object has there. Returns
    // false, changing nothing, unless start < frame <= end. This object is
    // not changed. scene is the one the values are computed in (null: the
    // object's own). Throws "not found effect." for an unregistered effect.
    bool split(std::int32_t frame, Object& left, Object& right, Scene* valueScene);

    // Puts the object into group (leaving any group it is in); null leaves.
    void joinGroup(const std::shared_ptr<Group>& newGroup);
    // Leaves the group (when in one) and releases the group pointer.
    void leaveGroup();

    // Erases effect from the chain. The first effect goes only when it and
    // the second are filters, so a filter object keeps one filter and an
    // input or control is never removed this way.
    static void removeEffect(Object& object, const std::shared_ptr<Effect::EffectBase>& effect);

    // ---- project file ----
    // "frame": the section points joined by ",".
    void saveIniSectionFrame(System::IniFile::Save& writer) const;
    // "camera=0" when the camera flag is off, "clipping=1" when clipping is
    // on.
    void saveIniSectionFlag(System::IniFile::Save& writer) const;
    // The two flags from an object section (camera on and clipping off when
    // missing; any non-zero integer sets).
    void loadIniSectionFlag(const System::IniFile::SectionRef& section);
    // For each effect M: the section header "<sectionName>.M" and the
    // effect's own section.
    void saveEffectIniFile(System::IniFile::Save& writer, const std::string& sectionName) const;
    // Reads the effect sections "<sectionName>.0", ".1", ... up to the first
    // missing or empty one: each names its effect in "effect.name" (looked
    // up in the object's registry, "not found effect." otherwise), which is
    // put on the object by its type and reads its section; the number items
    // are then sized to the section points. No ".0" section throws "no
    // effect defined.". An input object's chain is adjusted to its last
    // input (EffectManager::adjustEffectList).
    void loadEffectIniFile(const System::IniFile& ini, const std::string& sectionName);
    // Adds the effects of the sections "Effect.0", "Effect.1", ... of an
    // effect alias (up to the first missing or empty one), each sized to
    // the section points; with after, each is moved to stand right after it,
    // so several end up there in reverse file order. No "Effect.0" throws
    // "no effect defined.". after is taken by value: it may be a slot of
    // this chain, which the added effects move.
    void loadEffectAliasFile(const System::IniFile& ini, std::shared_ptr<Effect::EffectBase> after);
    // The camera flag ("camera", 1 when missing) and the effect sections
    // "<sectionName>.0", ".1", ... of a legacy object file up to the first
    // missing one, each named through ProjectConvert::convertSkoEffectName
    // and read by the effect's legacy reader, sized to the section points.
    // No ".0" throws "no effect defined."; a first effect that is a filter
    // (other than a camera one) throws "filter object not support" unless
    // the object section's "overlay" is non-zero.
    void loadEffectSkoFile(const System::IniFile& ini, const System::IniFile::SectionRef& objectSection);

    // Every number item of the chain whose values follow the sections, in
    // chain and item order.
    std::vector<Effect::EffectItemNumber*> getSectionItems() const;
};

// An unordered set of member objects. The members own the group through
// their group pointers; the group holds plain pointers back, kept valid
// because an object leaves its group when it is destroyed.
class Group {
public:
    Group() = default;
    Group(const Group&) = delete;
    Group& operator=(const Group&) = delete;

    const std::unordered_set<Object*>& getMembers() const { return members_; }
    // The members on the timeline of scene, each as the shared pointer its
    // layer holds (found at its start frame); members not found are skipped.
    std::vector<std::shared_ptr<Object>> getObjectList(const Scene& scene) const;

private:
    friend class Object;
    std::unordered_set<Object*> members_;
};

} // namespace Edit
