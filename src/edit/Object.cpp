#include "edit/Object.h"

#include "edit/EffectManager.h"
#include "edit/ProjectConvert.h"
#include "edit/Scene.h"
#include "effect/EffectBase.h"
#include "effect/MovementBase.h"
#include "effect/registry/EffectService.h"

#include "system/Exception.h"
#include "system/StringHelper.h"

#include <algorithm>
#include <atomic>
#include <string>

namespace Edit {

namespace {

// Objects are not only made by the model on the main thread: any thread may
// make a scratch object of its own (a worker that renders or looks up files
// for one), so the counter is atomic and every object still gets a serial of
// its own. Only uniqueness matters, so relaxed order is enough.
std::atomic<std::uint64_t> serialCounter{0};

std::uint64_t nextSerial()
{
    return serialCounter.fetch_add(1, std::memory_order_relaxed) + 1;
}

// Whether the item keeps one value per section point: movements with a fixed
// count and two-point items stay as they are when sections change.
bool followsSections(const Effect::EffectItemNumber& item)
{
    return (item.movement == nullptr || item.movement->valueCount < 0) &&
           !item.hasFlag(Effect::EffectItemNumber::twoPoint);
}

} // namespace

Object::Object() : registry(Effect::EffectService::current()), serial(nextSerial()) {}

Object::Object(const Object& other) : serial(nextSerial())
{
    *this = other;
}

Object& Object::operator=(const Object& other)
{
    if (this == &other)
        return *this;
    registry = other.registry;
    layerRange = other.layerRange;
    effects = other.effects;
    joinGroup(other.group);
    start = other.start;
    end = other.end;
    sectionOffsets = other.sectionOffsets;
    layerIndex = other.layerIndex;
    clipping = other.clipping;
    camera = other.camera;
    selected = other.selected;
    scene = other.scene;
    return *this;
}

Object::~Object()
{
    leaveGroup();
}

std::int32_t Object::getSectionPoint(std::int32_t k) const
{
    const auto n = static_cast<std::int32_t>(sectionOffsets.size());
    if (k <= 0)
        return start;
    if (k > n)
        return end;
    return start + sectionOffsets[static_cast<std::size_t>(k - 1)];
}

std::vector<std::int32_t> Object::getFrameList() const
{
    std::vector<std::int32_t> frames;
    frames.reserve(sectionOffsets.size() + 2);
    frames.push_back(start);
    for (const std::int32_t offset : sectionOffsets)
        frames.push_back(start + offset);
    frames.push_back(end);
    return frames;
}

std::int32_t Object::getSectionIndex(std::int32_t frame) const
{
    // Computed in 64 bits: frame - start may leave the int32 range.
    const std::int64_t relative = static_cast<std::int64_t>(frame) - start;
    const auto at = std::upper_bound(sectionOffsets.begin(), sectionOffsets.end(), relative,
                                     [](std::int64_t value, std::int32_t offset) { return value < offset; });
    return static_cast<std::int32_t>(at - sectionOffsets.begin());
}

bool Object::isInnerSectionFrame(std::int32_t frame) const
{
    const std::int32_t k = getSectionIndex(frame);
    return getSectionPoint(k) < frame && frame < getSectionPoint(k + 1);
}

bool Object::canCreateSection(std::int32_t frame) const
{
    const std::int32_t n = static_cast<std::int32_t>(sectionOffsets.size());
    for (std::int32_t k = getSectionIndex(frame); k <= n; ++k)
        if (static_cast<std::int64_t>(getSectionPoint(k + 1)) - getSectionPoint(k) >= 2)
            return true;
    return false;
}

void Object::addSection(std::int32_t frame, const Presets* presets)
{
    const std::int32_t n = static_cast<std::int32_t>(sectionOffsets.size());
    std::int32_t k = getSectionIndex(frame);
    while (k <= n && static_cast<std::int64_t>(getSectionPoint(k + 1)) - getSectionPoint(k) < 2)
        ++k;
    if (k > n)
        return;
    // A frame that is already the section's point moves one frame on; the
    // new point always leaves the next point at least one frame away.
    std::int32_t point = frame > getSectionPoint(k) ? frame : getSectionPoint(k) + 1;
    point = std::min(point, getSectionPoint(k + 1) - 1);
    sectionOffsets.insert(sectionOffsets.begin() + k, point - start);
    for (Effect::EffectItemNumber* item : getSectionItems())
        item->insertSectionValue(k, presets);
}

void Object::removeSection(std::int32_t pointIndex)
{
    const std::int32_t n = static_cast<std::int32_t>(sectionOffsets.size());
    if (pointIndex < 1 || pointIndex > n)
        return;
    sectionOffsets.erase(sectionOffsets.begin() + (pointIndex - 1));
    for (Effect::EffectItemNumber* item : getSectionItems())
        item->values.erase(item->values.begin() + static_cast<std::ptrdiff_t>(item->clampValueIndex(pointIndex)));
}

bool Object::split(std::int32_t frame, Object& left, Object& right, Scene* valueScene)
{
    if (!(start < frame && frame <= end))
        return false;
    for (Object* piece : {&left, &right}) {
        piece->clipping = clipping;
        piece->camera = camera;
        piece->layerIndex = layerIndex;
        piece->start = start;
        piece->end = end;
        piece->sectionOffsets = sectionOffsets;
        piece->scene = scene;
        EffectManager::copyEffectList(*this, *piece);
    }
    Scene* context = valueScene ? valueScene : scene;
    // The left piece ends with the values at frame - 1, the right one starts
    // with those at frame; both computed on this object, keyed by the items
    // of the piece that takes them.
    Presets leftPresets;
    Presets rightPresets;
    EffectManager::makeValuePresets(*this, leftPresets, context, *this, frame - 1, 1);
    EffectManager::makeValuePresets(*this, rightPresets, context, *this, frame, 1);
    const std::vector<Effect::EffectItemNumber*> source = getSectionItems();
    const std::vector<Effect::EffectItemNumber*> leftItems = left.getSectionItems();
    const std::vector<Effect::EffectItemNumber*> rightItems = right.getSectionItems();
    // A value computed as NaN leaves the copied value in place.
    const auto store = [](Effect::EffectItemNumber& item, std::int32_t& stored, double value) {
        if (const auto scaled = item.scaleValue(value))
            stored = item.clampStore(*scaled);
    };
    for (std::size_t i = 0; i < source.size() && i < leftItems.size() && i < rightItems.size(); ++i) {
        if (const auto found = leftPresets.find(source[i]); found != leftPresets.end() && !leftItems[i]->values.empty())
            store(*leftItems[i], leftItems[i]->values.back(), found->second.value);
        if (const auto found = rightPresets.find(source[i]);
            found != rightPresets.end() && !rightItems[i]->values.empty())
            store(*rightItems[i], rightItems[i]->values.front(), found->second.value);
    }
    const std::int32_t n = static_cast<std::int32_t>(sectionOffsets.size());
    for (std::int32_t i = n; i >= 1; --i) {
        const std::int64_t boundary =
            static_cast<std::int64_t>(start) + sectionOffsets[static_cast<std::size_t>(i - 1)];
        if (boundary >= static_cast<std::int64_t>(frame) - 1)
            left.removeSection(i);
        if (boundary <= frame)
            right.removeSection(i);
    }
    left.end = frame - 1;
    right.start = frame;
    for (std::int32_t& offset : right.sectionOffsets)
        offset += start - frame;
    return true;
}

void Object::joinGroup(const std::shared_ptr<Group>& newGroup)
{
    if (newGroup == group)
        return;
    leaveGroup();
    if (newGroup) {
        newGroup->members_.insert(this);
        group = newGroup;
    }
}

void Object::leaveGroup()
{
    if (group) {
        group->members_.erase(this);
        group.reset();
    }
}

void Object::removeEffect(Object& object, const std::shared_ptr<Effect::EffectBase>& effect)
{
    auto& chain = object.effects;
    const auto at = std::find(chain.begin(), chain.end(), effect);
    if (at == chain.end())
        return;
    if (at == chain.begin()) {
        // A filter object keeps at least one filter; an input or control
        // stays.
        const bool bothFilters = chain.size() >= 2 && chain[0]->type == Effect::EffectType::Filter &&
                                 chain[1]->type == Effect::EffectType::Filter;
        if (!bothFilters)
            return;
    }
    chain.erase(at);
}

std::vector<Effect::EffectItemNumber*> Object::getSectionItems() const
{
    std::vector<Effect::EffectItemNumber*> items;
    for (const auto& effect : effects) {
        if (!effect)
            continue;
        for (Effect::EffectItem* item : effect->items)
            if (auto* number = dynamic_cast<Effect::EffectItemNumber*>(item); number && followsSections(*number))
                items.push_back(number);
    }
    return items;
}

std::vector<std::shared_ptr<Object>> Group::getObjectList(const Scene& scene) const
{
    std::vector<std::shared_ptr<Object>> objects;
    for (Object* member : members_) {
        if (member->layerIndex < 0)
            continue;
        const auto& found = scene.getLayer(member->layerIndex).findNearestObject(member->start, member->start);
        if (found)
            objects.push_back(found);
    }
    return objects;
}

// ---- project file ----------------------------------------------------------

void Object::saveIniSectionFrame(System::IniFile::Save& writer) const
{
    std::string text;
    for (const std::int32_t frame : getFrameList()) {
        if (!text.empty())
            text += ',';
        text += std::to_string(frame);
    }
    writer.writeRaw("frame", text);
}

void Object::saveIniSectionFlag(System::IniFile::Save& writer) const
{
    if (!camera)
        writer.writeRaw("camera", "0");
    if (clipping)
        writer.writeRaw("clipping", "1");
}

void Object::loadIniSectionFlag(const System::IniFile::SectionRef& section)
{
    camera = section.findValue("camera").toIntDefault(1) != 0;
    clipping = section.findValue("clipping").toIntDefault(0) != 0;
}

void Object::saveEffectIniFile(System::IniFile::Save& writer, const std::string& sectionName) const
{
    for (std::size_t m = 0; m < effects.size(); ++m) {
        writer.writeSection(sectionName + '.' + std::to_string(m));
        writer.writeText(effects[m]->makeIniSectionText());
    }
}

void Object::loadEffectIniFile(const System::IniFile& ini, const std::string& sectionName)
{
    std::int32_t count = 0;
    for (;; ++count) {
        const System::IniFile::SectionRef section = ini.getSection(sectionName + '.' + std::to_string(count));
        if (!section.exists() || section.getKeys().empty())
            break;
        const std::wstring name = section.getValue("effect.name").toString();
        Effect::EffectDefine& definition = EffectManager::getRegistry(*this).findEffect(name);
        const EffectManager::EffectPointer effect = EffectManager::setEffectByDefine(*this, definition);
        effect->loadIniSectionParameter(section);
    }
    if (count == 0)
        throw System::makeException("Edit::Object::loadEffectIniFile", "no effect defined.", sectionName.c_str());
    // A later input section replaces the first input but leaves its output
    // and filters; the chain is made whole again (what no longer fits goes,
    // the input's own output comes), so every chain read can be written and
    // read back. A chain the writer made is left as it is.
    if (effects.front()->type == Effect::EffectType::Input)
        EffectManager::adjustEffectList(*this);
    for (const auto& effect : effects)
        EffectManager::resizeSectionValue(*effect, getSectionCount());
}

void Object::loadEffectAliasFile(const System::IniFile& ini, std::shared_ptr<Effect::EffectBase> after)
{
    std::int32_t count = 0;
    for (;; ++count) {
        const System::IniFile::SectionRef section = ini.getSectionIndexed("Effect", count);
        if (!section.exists() || section.getKeys().empty())
            break;
        const std::wstring name = section.getValue("effect.name").toString();
        Effect::EffectDefine& definition = EffectManager::getRegistry(*this).findEffect(name);
        const EffectManager::EffectPointer effect = EffectManager::setEffectByDefine(*this, definition);
        effect->loadIniSectionParameter(section);
        EffectManager::resizeSectionValue(*effect, getSectionCount());
        if (after)
            EffectManager::moveEffectAfter(*this, effect, after);
    }
    if (count == 0)
        throw System::makeException("Edit::Object::loadEffectAliasFile", "no effect defined.", nullptr);
}

void Object::loadEffectSkoFile(const System::IniFile& ini, const System::IniFile::SectionRef& objectSection)
{
    constexpr const char* place = "Edit::Object::loadEffectSkoFile";
    camera = objectSection.findValue("camera").toIntDefault(1) != 0 ? 1 : 0;
    const bool overlay = objectSection.findValue("overlay").toIntDefault(0) != 0;
    Effect::EffectService& registry = EffectManager::getRegistry(*this);
    std::int32_t count = 0;
    for (;; ++count) {
        const System::IniFile::SectionRef section =
            ini.getSection(objectSection.getName() + '.' + std::to_string(count));
        if (!section.exists())
            break;
        const std::wstring name = ProjectConvert::convertSkoEffectName(section);
        Effect::EffectDefine& definition = registry.findSkoEffect(name);
        // Without "overlay" the legacy object stood on its own, so it cannot
        // begin with a filter; a camera filter is the one exception.
        if (count == 0 && !overlay && definition.getType() == Effect::EffectType::Filter &&
            definition.getMedia() != Effect::EffectMedia::Camera)
            throw System::makeException(place, "filter object not support", System::toUtf8String(name).c_str());
        const EffectManager::EffectPointer effect = EffectManager::setEffectByDefine(*this, definition);
        effect->loadSkoSectionParameter(section);
        EffectManager::resizeSectionValue(*effect, getSectionCount());
    }
    if (count == 0)
        throw System::makeException(place, "no effect defined.", objectSection.getName().c_str());
}

} // namespace Edit
