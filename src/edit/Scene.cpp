/*
 * Holds a scene as a stack of layer slots, each with its objects, its setting and a cached list of
 * the frame ranges by which objects reach down to lower layers. Edits change objects at once but
 * mostly just raise flags on the slots (remove, sort, ranges); rebuildLayers then works off the
 * flags and renews the last used layer and last frame. The lookups by frame are binary searches,
 * so they need a rebuild after edits that left a list unsorted or stale. Object frames are
 * inclusive at both ends. The rest writes the scene's and the layers' own keys to the project file
 * and reads them back with range checks and defaults.
 */
#include "edit/Scene.h"

#include "edit/EffectManager.h"
#include "effect/EffectBase.h"
#include "effect/EffectItemInteger.h"
#include "effect/registry/EffectService.h"
#include "setting/SettingService.h"
#include "system/Exception.h"
#include "system/Log.h"
#include "system/StringHelper.h"
#include "translate/TranslateService.h"

#include <fmt/format.h>
#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <limits>
#include <optional>

namespace Edit {

namespace {

// Texts go into the file on one line.
std::string oneLineText(const std::wstring& text)
{
    return Effect::withoutLineBreaks(System::toUtf8String(text));
}

// Fixed six decimals, so 120 becomes "120.000000". fmt ignores the locale here, so the decimal
// mark is a point on every system and the file can be read elsewhere.
std::string floatText(float value)
{
    return fmt::format("{:.6f}", value);
}

[[noreturn]] void throwInvalidLayer(const char* place, std::int32_t layer)
{
    const std::string note = "layer=" + std::to_string(layer);
    throw System::makeException(place, "invalid layer index.", note.c_str());
}

// Frame sums are made in 64 bits; this brings them back to 32 bits by stopping at the limits
// instead of wrapping round to the other sign.
std::int32_t clampToFrame(std::int64_t value)
{
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, std::numeric_limits<std::int32_t>::min(),
                                                              std::numeric_limits<std::int32_t>::max()));
}

} // namespace

// Reading ends at the first part that is no number and keeps what came before it: "16,x,8" gives
// just 16. The caller gets no error for it.
std::vector<std::int32_t> parseIntList(const std::wstring& text)
{
    std::vector<std::int32_t> result;
    for (const std::string& part : System::split(System::toUtf8String(text), ',')) {
        std::int32_t value = 0;
        if (!System::IniFile::VALUE::parseInt(part, value))
            break;
        result.push_back(value);
    }
    return result;
}

// The counterpart of parseIntList: {16, -16} becomes "16,-16", and an empty list becomes an empty
// text.
std::string makeIntListText(const std::vector<std::int32_t>& list)
{
    std::string text;
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (i != 0)
            text += ',';
        text += std::to_string(list[i]);
    }
    return text;
}

// ---- SceneLayer ----------------------------------------------------------

const SceneLayer& SceneLayer::getEmpty()
{
    // One shared slot with index -1 stands in for layers that do not exist, so getLayer can return
    // a reference without adding a slot. It is const because all callers share it.
    static const SceneLayer empty(-1);
    return empty;
}

const SceneLayer::ObjectPointer& SceneLayer::getNoObject()
{
    // A lasting empty pointer, needed because the lookups return references and must have
    // something to refer to when they find nothing.
    static const ObjectPointer none;
    return none;
}

// The first object that ends at or after frame. The search needs the ends in ascending order,
// which holds for a sorted list without overlaps. With objects at 0-9 and 20-29, frame 9 gives the
// first and frame 10 the second.
SceneLayer::ObjectList::const_iterator SceneLayer::lowerBound(std::int32_t frame) const
{
    return std::partition_point(objects.begin(), objects.end(),
                                [frame](const ObjectPointer& object) { return object->end < frame; });
}

// The first object that starts after frame, so the one before it is the last to start at or before
// frame. Needs the list sorted by start.
SceneLayer::ObjectList::const_iterator SceneLayer::upperBound(std::int32_t frame) const
{
    return std::partition_point(objects.begin(), objects.end(),
                                [frame](const ObjectPointer& object) { return object->start <= frame; });
}

// lowerBound skips the objects that are over before frame; the one it gives may still lie wholly
// after it, so its start is tested too. A gap gives the empty pointer.
const SceneLayer::ObjectPointer& SceneLayer::getObjectAt(std::int32_t frame) const
{
    const auto at = lowerBound(frame);
    if (at != objects.end() && (*at)->start <= frame)
        return *at;
    return getNoObject();
}

// Looks at the objects that touch from..to and measures from the middle of that span to the nearer
// of an object's two ends. For 0..100 the middle is 50; objects at 10-40 and 60-90 are both 10
// away, and the earlier one wins.
const SceneLayer::ObjectPointer& SceneLayer::findNearestObject(std::int32_t from, std::int32_t to) const
{
    // Integer division truncates toward zero.
    const auto middle = static_cast<std::int64_t>((static_cast<std::int64_t>(from) + to) / 2);
    const ObjectPointer* nearest = &getNoObject();
    std::int64_t best = 0;
    for (auto at = lowerBound(from); at != objects.end() && (*at)->start <= to; ++at) {
        const std::int64_t distance = std::min(std::llabs((*at)->start - middle), std::llabs((*at)->end - middle));
        // A later object must be strictly nearer.
        if (!*nearest || distance < best) {
            nearest = &*at;
            best = distance;
        }
    }
    return *nearest;
}

// Puts a default setting in place under the same index. The old one gets index -1, so whoever
// still shares it can tell that it no longer belongs to a layer.
const std::shared_ptr<Layer>& SceneLayer::resetSetting()
{
    auto fresh = std::make_shared<Layer>(layer ? layer->index : -1);
    if (layer)
        layer->index = -1;
    layer = std::move(fresh);
    return layer;
}

// ---- Layer ---------------------------------------------------------------

void Layer::saveIniSectionParameter(System::IniFile::Save& writer, std::int32_t sceneId) const
{
    if (sceneId != 0)
        writer.writeRaw("scene", std::to_string(sceneId));
    if (!name.empty())
        writer.writeRaw("name", oneLineText(name));
    if (lock)
        writer.writeRaw("lock", "1");
    if (hide)
        writer.writeRaw("hide", "1");
}

// Sets all three values even when their keys are missing, so loading into a used setting leaves no
// old name, lock or hide behind.
void Layer::loadIniSectionParameter(const System::IniFile::SectionRef& section)
{
    name = section.findValue("name").toStringDefault(L"");
    lock = section.findValue("lock").toIntDefault(0) != 0;
    hide = section.findValue("hide").toIntDefault(0) != 0;
}

// ---- Scene ---------------------------------------------------------------

Scene::Scene(std::int32_t id, std::int32_t order) : displayOrder(order), name_(getDefaultName(id)), id_(id)
{
    // Slot 0 exists from the start; clear restores it too, so the slot list does not become empty.
    layers_.push_back(std::make_unique<SceneLayer>(0));
    // Installed before a project file is read, so that a zoom value from the file passes through
    // the same limits as one set by the user.
    zoom.setValidator([](std::int32_t& value) { value = System::validateFrameZoom(value); });
    // Used when there is no setting service. With one, the configured texts replace both lists
    // below.
    gridX = gridY = parseIntList(L"16,-16");
    if (const Setting::SettingService* setting = Setting::SettingService::current()) {
        frameWidth_ = setting->projectWidth;
        frameHeight_ = setting->projectHeight;
        videoRate_ = setting->projectVideoRate;
        videoScale_ = setting->projectVideoScale;
        audioRate = setting->projectAudioRate;
        gridX = parseIntList(setting->gridX);
        gridY = parseIntList(setting->gridY);
        gridWidth = setting->gridWidth;
        gridHeight = setting->gridHeight;
        gridStep = setting->gridStep;
        gridRange = setting->gridRange;
        tempoBeatPerMinute = setting->tempoBeatPerMinute;
        tempoBeatTime = setting->tempoBeatTime;
        tempoOffsetTime = setting->tempoOffsetTime;
    }
}

Scene::~Scene() = default;

// The root scene's name is fixed and not translated. Others get the translated word followed by
// the id without a space, such as "Scene3" where the word stays "Scene".
std::wstring Scene::getDefaultName(std::int32_t id)
{
    if (id == 0)
        return L"Root";
    return Translate::TranslateService::getText(Translate::TranslateService::Table::Name, std::wstring(L"Scene")) +
           std::to_wstring(id);
}

// Stores the sides as given. Range checks belong to the callers that read a file, which make them
// before the call.
void Scene::setFrameSize(std::int32_t width, std::int32_t height)
{
    frameWidth_ = width;
    frameHeight_ = height;
}

void Scene::setVideoRate(std::int32_t rate, std::int32_t scale)
{
    videoRate_ = rate;
    videoScale_ = scale;
}

// Reading does not grow the scene: an index outside the present slots gives the shared empty slot.
// Use getLayerSlot to change a layer.
const SceneLayer& Scene::getLayer(std::int32_t index) const
{
    if (index < 0 || static_cast<std::size_t>(index) >= layers_.size())
        return SceneLayer::getEmpty();
    return *layers_[static_cast<std::size_t>(index)];
}

// Adds the slots up to index when they are missing, and throws for an index outside the valid
// range. The slots are held by pointer, so the reference stays good when the vector grows or
// moveLayer swaps entries.
SceneLayer& Scene::getLayerSlot(std::int32_t index)
{
    if (!isValidLayerIndex(index))
        throwInvalidLayer("Edit::Scene::getLayerSlot", index);
    addLayerSlot(index);
    return *layers_[static_cast<std::size_t>(index)];
}

void Scene::addLayerSlot(std::int32_t index)
{
    if (!isValidLayerIndex(index))
        return;
    // Fills the gap with empty slots, so that a slot's place in the vector equals the index of its
    // setting.
    while (layers_.size() <= static_cast<std::size_t>(index))
        layers_.push_back(std::make_unique<SceneLayer>(static_cast<std::int32_t>(layers_.size())));
}

// Carries the slot to its new place by swapping neighbours, so the layers between shift by one and
// keep their order. Moving 1 to 3 turns A B C D into A C D B. Both indices must name existing
// slots; otherwise nothing changes and the result is false.
bool Scene::moveLayer(std::int32_t from, std::int32_t to)
{
    const auto count = static_cast<std::int32_t>(layers_.size());
    if (from == to || from < 0 || to < 0 || from >= count || to >= count)
        return false;
    const std::int32_t step = from < to ? 1 : -1;
    // Objects follow their slot; an object listed in a slot it has left
    // (deleted or moved, waiting for the rebuild) keeps its own index.
    const auto renumber = [](SceneLayer& slot, std::int32_t oldIndex, std::int32_t newIndex) {
        for (const auto& object : slot.objects)
            if (object->layerIndex == oldIndex)
                object->layerIndex = newIndex;
    };
    for (std::int32_t i = from; i != to; i += step) {
        auto& a = layers_[static_cast<std::size_t>(i)];
        auto& b = layers_[static_cast<std::size_t>(i + step)];
        std::swap(a, b);
        // The settings travelled with their slots; swapping their indices back makes each match
        // its place again.
        std::swap(a->layer->index, b->layer->index);
        renumber(*a, i + step, i);
        renumber(*b, i, i + step);
    }
    return true;
}

// Takes the slot just past the last used layer and moves it to index, which pushes the layers from
// there down by one. With 4 as the last used layer, inserting at 2 moves slot 5 to 2 and the old
// 2..4 to 3..5. When the move is refused, the layer stays where it was taken. The last used layer
// is not renewed until rebuildLayers runs.
std::shared_ptr<Layer>& Scene::insertLayer(std::int32_t index, std::shared_ptr<Layer> setting)
{
    std::int32_t position = std::min(lastUsedLayer_ + 1, kMaxLayerIndex);
    addLayerSlot(position);
    if (moveLayer(position, index))
        position = index;
    SceneLayer& slot = *layers_[static_cast<std::size_t>(position)];
    if (setting)
        slot.layer = std::move(setting);
    else
        slot.resetSetting();
    return slot.layer;
}

// Detaches the layer's objects, empties the slot and moves it to the last used place, so the
// layers below close up: with 4 as the last used, deleting 1 moves 2..4 to 1..3. The result is the
// slot's fresh setting, or empty for an index without a slot.
std::shared_ptr<Layer> Scene::deleteLayer(std::int32_t index)
{
    if (index < 0 || static_cast<std::size_t>(index) >= layers_.size())
        return nullptr;
    SceneLayer& slot = *layers_[static_cast<std::size_t>(index)];
    // An object that was moved elsewhere but is still listed here has another index and must keep
    // it.
    for (const auto& object : slot.objects)
        if (object->layerIndex == index)
            object->layerIndex = -1;
    slot.objects.clear();
    slot.objectRanges.clear();
    // Only layers below move up: a slot past the last used layer stays, so
    // deleting an empty layer never pushes used layers down.
    if (index < lastUsedLayer_)
        moveLayer(index, lastUsedLayer_);
    // The reference still names the emptied slot after the move. Resetting it last lets the fresh
    // setting take the index the slot has now, not the deleted one.
    return slot.resetSetting();
}

// Marks the objects as off the timeline first, since others may still share them after the slots
// are gone. The layer settings go too; the scene's name, size and rates stay. The rebuild sets the
// last layer and frame back to 0.
void Scene::clear()
{
    for (const auto& slot : layers_)
        for (const auto& object : slot->objects)
            object->layerIndex = -1;
    layers_.clear();
    layers_.push_back(std::make_unique<SceneLayer>(0));
    rebuildLayers();
}

// The order within a slot matters: first objects that left are dropped, then the rest are sorted,
// and only then are the ranges made, so they hold present objects in start order. Slots without
// flags keep their lists and just count for the totals. An empty scene ends with 0 for both, the
// same as one with a single object at frame 0 of layer 0.
void Scene::rebuildLayers()
{
    lastUsedLayer_ = 0;
    lastEndFrame_ = 0;
    for (std::size_t i = 0; i < layers_.size(); ++i) {
        SceneLayer& slot = *layers_[i];
        const auto index = static_cast<std::int32_t>(i);
        if (slot.removeNeeded) {
            std::erase_if(slot.objects, [index](const ObjectPointer& object) { return object->layerIndex != index; });
            slot.removeNeeded = 0;
        }
        if (slot.sortNeeded) {
            // A stable sort, so objects that start on the same frame keep the order in which they
            // were added.
            std::stable_sort(slot.objects.begin(), slot.objects.end(),
                             [](const ObjectPointer& a, const ObjectPointer& b) { return a->start < b->start; });
            slot.sortNeeded = 0;
        }
        if (slot.rangesNeeded) {
            slot.objectRanges.clear();
            for (const auto& object : slot.objects) {
                if (!object->layerRange || object->effects.empty())
                    continue;
                std::int32_t count = 0;
                try {
                    count = object->effects.front()->getLayerRange()->value;
                } catch (const std::exception&) {
                    // The control reports its missing range itself; the
                    // object then covers no layer below it.
                    continue;
                }
                // Start and end are copied, so a later change to the object does not show here
                // until rangesNeeded is set and this runs again. A count of 0 means every layer
                // below.
                slot.objectRanges.push_back({object->start, object->end, count == 0 ? kAllLayersBelow : count});
            }
            slot.rangesNeeded = 0;
        }
        if (!slot.objects.empty()) {
            // Without overlaps the last object to start is also the last to end, so the rest need
            // no look.
            lastEndFrame_ = std::max(lastEndFrame_, slot.objects.back()->end);
            lastUsedLayer_ = index;
        }
    }
}

// Searches the layers above this one for ranges that meet from..to and reach down to it. The flag
// tells whether this is the last layer covered: a range on layer 1 with count 2 calls back with
// false for layer 2 and true for layer 3, and not at all for layer 4. It reads the cached ranges,
// so rebuildLayers must have run since the last edit.
void Scene::forEachObjectRange(std::int32_t layer, std::int32_t from, std::int32_t to,
                               const std::function<void(std::int32_t, std::int32_t, bool)>& callback) const
{
    const auto above = std::min<std::int64_t>(layer, static_cast<std::int64_t>(layers_.size()));
    for (std::int64_t l = 0; l < above; ++l) {
        const auto& ranges = layers_[static_cast<std::size_t>(l)]->objectRanges;
        auto at = std::partition_point(ranges.begin(), ranges.end(),
                                       [from](const ObjectRange& range) { return range.end < from; });
        for (; at != ranges.end() && at->start <= to; ++at) {
            // Added in 64 bits, as the stored count may be the very large one for all layers
            // below.
            const std::int64_t reach = l + at->layerCount;
            if (reach >= layer)
                callback(at->start, at->end, reach == layer);
        }
    }
}

bool Scene::isLayerHidden(std::int32_t layer) const
{
    return getLayer(layer).layer->hide != 0;
}

// Adds the slot when it is missing. An invalid index is ignored here, where getLayerSlot alone
// would throw.
void Scene::setLayerHidden(std::int32_t layer, bool hide)
{
    if (!isValidLayerIndex(layer))
        return;
    getLayerSlot(layer).layer->hide = hide ? 1 : 0;
}

const std::vector<Scene::ObjectPointer>& Scene::getLayerObjects(std::int32_t layer) const
{
    return getLayer(layer).objects;
}

const Scene::ObjectPointer& Scene::getObjectAt(std::int32_t layer, std::int32_t frame) const
{
    return getLayer(layer).getObjectAt(frame);
}

// Finds the object to render at a frame. The first effect decides for the whole object, both
// whether it is on and which media it has; a filter object is the exception for the on state. A
// hidden layer or an object without effects gives the empty pointer.
const Scene::ObjectPointer& Scene::findActiveObject(std::int32_t layer, std::int32_t frame, std::int32_t media) const
{
    const ObjectPointer& none = SceneLayer::getNoObject();
    const SceneLayer& slot = getLayer(layer);
    if (slot.layer->hide)
        return none;
    const ObjectPointer& object = slot.getObjectAt(frame);
    if (!object || object->effects.empty())
        return none;
    const Effect::EffectBase& first = *object->effects.front();
    if (first.type == Effect::EffectType::Filter) {
        // A filter object renders while any of its filters is on.
        if (std::all_of(object->effects.begin(), object->effects.end(),
                        [](const auto& effect) { return effect->disable; }))
            return none;
    } else if (first.disable) {
        return none;
    }
    // Media 0 asks for anything. A request for 3 also takes objects of 1 or 2, and an object of 3
    // also answers 1 or 2 but not 4. Other pairs must be equal.
    const std::int32_t m = first.media;
    if (media == 0 || media == m)
        return object;
    if ((m == 1 || m == 2) && media == 3)
        return object;
    if (m == 3 && media != 4)
        return object;
    return none;
}

// Adds the object at the end of the list and leaves sorting to rebuildLayers. The reference points
// into the slot's vector, so copy the pointer before anything adds to, sorts or erases from that
// list.
Scene::ObjectPointer& Scene::appendObject(std::int32_t layer, std::int32_t start, std::int32_t end)
{
    SceneLayer& slot = getLayerSlot(layer);
    auto object = std::make_shared<Object>();
    object->layerIndex = layer;
    object->start = start;
    object->end = end;
    object->scene = this;
    slot.sortNeeded = 1;
    slot.objects.push_back(std::move(object));
    return slot.objects.back();
}

Scene::ObjectPointer& Scene::createObject(std::int32_t layer, std::int32_t start, std::int32_t end)
{
    ObjectPointer& object = appendObject(layer, start, end);
    // The object has no effects yet, so it cannot be known whether it will reach down to other
    // layers. The flag covers effects added before the next rebuild.
    layers_[static_cast<std::size_t>(layer)]->rangesNeeded = 1;
    return object;
}

Scene::ObjectPointer& Scene::createObjectByEffect(const std::wstring& name, std::int32_t layer, std::int32_t start,
                                                  std::int32_t end)
{
    ObjectPointer& stored = appendObject(layer, start, end);
    SceneLayer& slot = *layers_[static_cast<std::size_t>(layer)];
    // A copy of the pointer, not the stored reference: the handler below erases the entry, and the
    // object must outlive that to have its fields reset.
    const ObjectPointer object = stored;
    try {
        Effect::EffectDefine& definition = EffectManager::getRegistry(*object).findEffect(name);
        const EffectManager::EffectPointer effect = EffectManager::setEffectByDefine(*object, definition);
        effect->setItemData(*definition.loadDefaultSetting());
        // A run of n section points divides an object into n + 1 sections; a new object without
        // points gets 1.
        for (const auto& each : object->effects)
            EffectManager::resizeSectionValue(*each, static_cast<std::int32_t>(object->sectionOffsets.size()) + 1);
        if (object->layerRange)
            slot.rangesNeeded = 1;
    } catch (...) {
        // The half-made object leaves the layer again.
        std::erase(slot.objects, object);
        object->layerIndex = -1;
        object->scene = nullptr;
        throw;
    }
    return stored;
}

// Must be called while the object still has its old layerIndex, as that finds the slot to tidy.
// The entry itself goes in rebuildLayers, once the index differs from the slot's.
void Scene::markMoved(const Object& object)
{
    if (object.layerIndex < 0 || static_cast<std::size_t>(object.layerIndex) >= layers_.size())
        return;
    SceneLayer& slot = *layers_[static_cast<std::size_t>(object.layerIndex)];
    slot.removeNeeded = 1;
    if (object.layerRange)
        slot.rangesNeeded = 1;
}

// Moves an object, or puts a detached one back. Until rebuildLayers runs, a moved object is listed
// in its old slot as well; its layerIndex says which one counts. An invalid layer throws before
// anything has changed.
void Scene::setObjectLayer(const ObjectPointer& object, std::int32_t layer)
{
    if (!object)
        return;
    SceneLayer& slot = getLayerSlot(layer);
    if (object->layerIndex != layer)
        markMoved(*object);
    object->layerIndex = layer;
    object->scene = this;
    slot.sortNeeded = 1;
    if (object->layerRange)
        slot.rangesNeeded = 1;
    // An object put back into a slot that still lists it (deleted, not yet
    // rebuilt) is not listed twice.
    if (std::find(slot.objects.begin(), slot.objects.end(), object) == slot.objects.end())
        slot.objects.push_back(object);
}

// Places the object on the layer it already names and rebuilds at once, so lookups work right
// after. It does not search the list as setObjectLayer does, so the object must not be in it yet.
void Scene::addObject(const ObjectPointer& object)
{
    if (!object || !isValidLayerIndex(object->layerIndex))
        return;
    SceneLayer& slot = getLayerSlot(object->layerIndex);
    object->scene = this;
    slot.objects.push_back(object);
    slot.sortNeeded = 1;
    slot.rangesNeeded = 1;
    rebuildLayers();
}

// Gives the first object that ends after this one does. The guard is there because end + 1 would
// overflow at the largest frame. The pointer leads into the slot's list and holds only until that
// list changes; an object off the timeline has no neighbours.
const Scene::ObjectPointer* Scene::findNextObject(const Object& object) const
{
    const SceneLayer& slot = getLayer(object.layerIndex);
    if (object.end == std::numeric_limits<std::int32_t>::max())
        return nullptr;
    const auto at = slot.lowerBound(object.end + 1);
    return at == slot.objects.end() ? nullptr : &*at;
}

// The mirror of findNextObject: upperBound of the frame before the start gives the first object
// that starts no earlier, and the one before that is the previous.
const Scene::ObjectPointer* Scene::findPreviousObject(const Object& object) const
{
    const SceneLayer& slot = getLayer(object.layerIndex);
    if (object.start == std::numeric_limits<std::int32_t>::min())
        return nullptr;
    const auto at = slot.upperBound(object.start - 1);
    return at == slot.objects.begin() ? nullptr : &*(at - 1);
}

// Moves one edge and leaves the other. Objects with section points are left alone; stretchObject
// and setSectionLength deal with those. At 10-19 a length of 5 gives 10-14, or 15-19 with fromEnd.
void Scene::setObjectLength(Object& object, std::int32_t length, bool fromEnd)
{
    if (!object.sectionOffsets.empty())
        return;
    // Frames are inclusive, so the distance from start to end is one less than the length. Lengths
    // below 1 count as one frame.
    const std::int64_t span = std::max<std::int64_t>(static_cast<std::int64_t>(length) - 1, 0);
    const std::int64_t current = static_cast<std::int64_t>(object.end) - object.start;
    if (span == current)
        return;
    if (span < current) {
        // Shrinking never looks at the neighbours.
        if (fromEnd)
            object.start = clampToFrame(object.end - span);
        else
            object.end = clampToFrame(object.start + span);
        return;
    }
    if (fromEnd) {
        // Grows toward the previous object, and never before frame 0.
        std::int64_t start = std::max<std::int64_t>(static_cast<std::int64_t>(object.end) - span, 0);
        if (const ObjectPointer* previous = findPreviousObject(object))
            start = std::max<std::int64_t>(start, static_cast<std::int64_t>((*previous)->end) + 1);
        // When a neighbour already overlaps, its limit lies inside the object; keeping the old
        // start stops a request to grow from shrinking it. The end below is held the same way.
        object.start = clampToFrame(std::min<std::int64_t>(start, object.start));
    } else {
        std::int64_t end = static_cast<std::int64_t>(object.start) + span;
        if (const ObjectPointer* next = findNextObject(object))
            end = std::min<std::int64_t>(end, static_cast<std::int64_t>((*next)->start) - 1);
        object.end = clampToFrame(std::max<std::int64_t>(end, object.end));
    }
}

// Moves the end, stopping before the next object, and scales the section points along. An object
// at 0-100 with a point at 40 and length 51 ends at 50: the ratio is 0.5 and the point moves to
// 20.
void Scene::stretchObject(Object& object, std::int32_t length)
{
    std::int64_t newEnd = static_cast<std::int64_t>(object.start) + length - 1;
    if (const ObjectPointer* next = findNextObject(object); next && (*next)->start <= newEnd)
        newEnd = static_cast<std::int64_t>((*next)->start) - 1;
    if (newEnd == object.end)
        return;
    // The old distance counts as at least 1, since a one-frame object would otherwise divide by
    // zero.
    const float ratio =
        static_cast<float>(newEnd - object.start) /
        static_cast<float>(std::max<std::int64_t>(static_cast<std::int64_t>(object.end) - object.start, 1));
    std::int32_t previous = 0;
    for (std::int32_t& offset : object.sectionOffsets) {
        // Truncated toward zero; each offset stays past the one before.
        const auto scaled = static_cast<std::int64_t>(static_cast<float>(offset) * ratio);
        offset = static_cast<std::int32_t>(std::max<std::int64_t>(previous + 1, scaled));
        previous = offset;
    }
    // Points that were pushed apart may lie further out than the scaled end, so the end is kept
    // past the last of them.
    object.end = clampToFrame(std::max<std::int64_t>(static_cast<std::int64_t>(object.start) + 1 + previous, newEnd));
    markLengthChanged(object);
}

// Changes one section and shifts what follows by the same amount, so later sections keep their
// lengths. An object with n points has sections 0..n. A section or length out of range changes
// nothing.
void Scene::setSectionLength(Object& object, std::int32_t section, std::int32_t length)
{
    const auto n = static_cast<std::int32_t>(object.sectionOffsets.size());
    if (section < 0 || section > n || length < 1)
        return;
    const std::int64_t a = object.getSectionPoint(section);
    const std::int64_t b = object.getSectionPoint(section + 1);
    std::int64_t newEnd = static_cast<std::int64_t>(object.end) + length - (b - a);
    if (const ObjectPointer* next = findNextObject(object); next && (*next)->start <= newEnd)
        newEnd = static_cast<std::int64_t>((*next)->start) - 1;
    // The section keeps at least one frame even when a neighbour overlaps.
    newEnd = std::max<std::int64_t>(newEnd, static_cast<std::int64_t>(object.end) - (b - a) + 1);
    // The shift that is really possible, which the next object may have made smaller than asked;
    // it is negative when the section shrinks. Stretching 10 frames to 15 gives 5 when there is
    // room.
    const auto delta = static_cast<std::int32_t>(newEnd - object.end);
    // Offset k is where section k ends, so the points from this one on move and the earlier ones
    // stay. For the last section no point moves, just the end.
    for (std::int32_t k = section; k < n; ++k)
        object.sectionOffsets[static_cast<std::size_t>(k)] += delta;
    object.end = clampToFrame(newEnd);
    markLengthChanged(object);
}

// For changes that keep the object on its layer: the sort is asked for again, and the cached
// ranges too when the object has one, as they hold copies of its frames.
void Scene::markLengthChanged(const Object& object)
{
    if (object.layerIndex < 0 || static_cast<std::size_t>(object.layerIndex) >= layers_.size())
        return;
    SceneLayer& slot = *layers_[static_cast<std::size_t>(object.layerIndex)];
    slot.sortNeeded = 1;
    if (object.layerRange)
        slot.rangesNeeded = 1;
}

// The last frame is inclusive, hence the + 1. With 299 as the last frame, rate 30 and scale 1 this
// is 300 * 1 / 30 = 10 seconds; rate 30000 with scale 1001 gives 10.01. A rate of 0 gives 0
// instead of a division by zero.
double Scene::getTotalSeconds() const
{
    if (videoRate_ == 0)
        return 0.0;
    return static_cast<double>(lastEndFrame_ + 1) * videoScale_ / videoRate_;
}

// ---- project file ----------------------------------------------------------

void Scene::saveIniSectionParameter(System::IniFile::Save& writer) const
{
    writer.writeRaw("scene", std::to_string(id_));
    if (!name_.empty())
        writer.writeRaw("name", oneLineText(name_));
    writer.writeRaw("video.width", std::to_string(frameWidth_));
    writer.writeRaw("video.height", std::to_string(frameHeight_));
    writer.writeRaw("video.rate", std::to_string(videoRate_));
    writer.writeRaw("video.scale", std::to_string(videoScale_));
    writer.writeRaw("audio.rate", std::to_string(audioRate));
    writer.writeRaw("cursor.frame", std::to_string(cursorFrame));
    writer.writeRaw("display.frame", std::to_string(displayFrame));
    writer.writeRaw("display.layer", std::to_string(displayLayer));
    writer.writeRaw("display.zoom", std::to_string(zoom.get()));
    writer.writeRaw("display.order", std::to_string(displayOrder));
    writer.writeRaw("display.camera", cameraView.toString());
    writer.writeRaw("display.grid.x", makeIntListText(gridX));
    writer.writeRaw("display.grid.y", makeIntListText(gridY));
    writer.writeRaw("display.grid.width", std::to_string(gridWidth));
    writer.writeRaw("display.grid.height", std::to_string(gridHeight));
    writer.writeRaw("display.grid.step", floatText(gridStep));
    writer.writeRaw("display.grid.range", floatText(gridRange));
    writer.writeRaw("display.tempo.bpm", floatText(tempoBeatPerMinute));
    writer.writeRaw("display.tempo.beat", std::to_string(tempoBeatTime));
    writer.writeRaw("display.tempo.offset", floatText(tempoOffsetTime));
}

namespace {

// A size or rate that must lie in 1 .. maximum: frame sizes allocate and
// rates divide wherever the scene is shown or rendered, and a frame side
// beyond the largest texture, or a sampling rate beyond the scene dialog's,
// could never be rendered (the sound buffers grow with the rate). A key
// with a default is read by the getter with that default, so a malformed
// value fails with its text ("invalid format(int).") and an empty one gives
// the default.
std::int32_t readPositive(const System::IniFile::SectionRef& section, const char* key,
                          const System::IniFile::VALUE& value, std::int32_t maximum,
                          std::optional<std::int32_t> defaultValue = {})
{
    const std::int32_t number = defaultValue ? value.toIntDefault(*defaultValue) : value.toInt();
    if (number <= 0 || number > maximum) {
        const std::wstring note = section.getKeyInfo(key);
        throw System::makeExceptionFormat("Edit::Scene::loadIniSectionParameter", "ini file parameter invalid.", L"%ls",
                                          note.c_str());
    }
    return number;
}

} // namespace

// Checks both sides, the rate and the scale before storing the first of them, so a bad one leaves
// the old size and rates whole. The name is set by then, and a bad audio rate throws after the
// size and rates are stored. Later keys are optional.
void Scene::loadIniSectionParameter(const System::IniFile::SectionRef& section)
{
    const std::wstring name = section.findValue("name").toStringDefault(L"");
    name_ = name.empty() ? getDefaultName(id_) : name;
    constexpr std::int32_t anyRate = std::numeric_limits<std::int32_t>::max();
    const std::int32_t width = readPositive(section, "video.width", section.getValue("video.width"), kMaxFrameSide);
    const std::int32_t height = readPositive(section, "video.height", section.getValue("video.height"), kMaxFrameSide);
    const std::int32_t rate = readPositive(section, "video.rate", section.getValue("video.rate"), anyRate);
    const std::int32_t scale = readPositive(section, "video.scale", section.getValue("video.scale"), anyRate);
    // Playback sizes its buffers by the frames a second: a rate beyond the
    // scene dialog's range is refused like the sizes beyond it.
    if (!isFrameRateInDialogRange(rate, scale)) {
        const std::wstring note = section.getKeyInfo("video.rate");
        throw System::makeExceptionFormat("Edit::Scene::loadIniSectionParameter", "ini file parameter invalid.", L"%ls",
                                          note.c_str());
    }
    setFrameSize(width, height);
    setVideoRate(rate, scale);
    // 48000, not the configured default of new scenes.
    audioRate = readPositive(section, "audio.rate", section.findValue("audio.rate"), kMaxAudioRate, 48000);
    cursorFrame = section.findValue("cursor.frame").toIntDefault(0);
    displayFrame = section.findValue("display.frame").toIntDefault(0);
    displayLayer = section.findValue("display.layer").toIntDefault(0);
    // A missing key keeps the present zoom; a value read is passed through the validator set in
    // the constructor.
    zoom.set(section.findValue("display.zoom").toIntDefault(zoom.get()));
    // Without a stored order the scenes line up by id.
    displayOrder = section.findValue("display.order").toIntDefault(id_);
    cameraView.fromString(section.findValue("display.camera").text);

    const Setting::SettingService* setting = Setting::SettingService::current();
    const auto& keys = section.getKeys();
    // Asks for the key itself, not its value: a key that is there is used even when its text is
    // empty, and the configured list stands in just for a missing key.
    const auto listOf = [&](const char* key, const std::wstring& configured) {
        const auto found = keys.find(key);
        return parseIntList(found != keys.end() ? System::toWideString(found->second.text) : configured);
    };
    gridX = listOf("display.grid.x", setting ? setting->gridX : L"16,-16");
    gridY = listOf("display.grid.y", setting ? setting->gridY : L"16,-16");
    gridWidth = section.findValue("display.grid.width").toIntDefault(setting ? setting->gridWidth : 200);
    gridHeight = section.findValue("display.grid.height").toIntDefault(setting ? setting->gridHeight : 200);
    gridStep = section.findValue("display.grid.step").toFloatDefault(setting ? setting->gridStep : 200.0f);
    gridRange = section.findValue("display.grid.range").toFloatDefault(setting ? setting->gridRange : 10000.0f);
    tempoBeatPerMinute =
        section.findValue("display.tempo.bpm").toFloatDefault(setting ? setting->tempoBeatPerMinute : 120.0f);
    tempoBeatTime = section.findValue("display.tempo.beat").toIntDefault(setting ? setting->tempoBeatTime : 4);
    tempoOffsetTime =
        section.findValue("display.tempo.offset").toFloatDefault(setting ? setting->tempoOffsetTime : 0.0f);
}

// The last layer worth writing to the file: the last used one, or a lower one without objects
// whose setting is not the default. The search runs from the bottom up and stops short of the used
// layers: with objects down to 3 and a name on 6, it gives 6. lastUsedLayer_ must be current, so
// rebuild first.
std::int32_t Scene::getLastSavedLayer() const
{
    std::int32_t last = lastUsedLayer_;
    for (std::size_t i = layers_.size(); i-- > static_cast<std::size_t>(std::max(last, 0)) + 1;) {
        if (layers_[i]->layer && layers_[i]->layer->hasSettings()) {
            last = static_cast<std::int32_t>(i);
            break;
        }
    }
    return last;
}

} // namespace Edit
