// Scene utilities shared by several callers: the frame-rate list, the scene
// context menu and tool tip, scene duplication and the selection.

#include "edit/EditService.h"
#include "edit/EffectManager.h"
#include "edit/GroupNumberMap.h"
#include "edit/Scene.h"
#include "effect/EffectBase.h"
#include "setting/SettingService.h"
#include "system/StringHelper.h"
#include "translate/TranslateService.h"
#include "window/BaseMenu.h"
#include "window/ToolTips.h"

#include <fmt/format.h>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace Edit {

namespace {

// One parsed list line. The scale of 1 stands when the text has no slash, so "30" means 30/1.
struct FrameRateEntry {
    double value = 0.0;
    std::int32_t rate = 0;
    std::int32_t scale = 1;
};

// The entries of "[FrameRate]" that convert, in file order (by line; values
// made in memory, line 0, by key).
std::vector<FrameRateEntry> getFrameRateList(const System::IniFile::SectionRef& section)
{
    std::vector<FrameRateEntry> list;
    const System::IniFile::KeyTable& keys = section.getKeys();
    std::vector<std::pair<const std::string*, const System::IniFile::VALUE*>> ordered;
    // Only pointers are collected, so the section must stay unchanged while the list is built.
    for (const auto& [key, value] : keys)
        ordered.emplace_back(&key, &value);
    // The order matters because both lookups below take the first match: of two entries with the
    // same pair or value, the earlier line wins.
    std::sort(ordered.begin(), ordered.end(), [](const auto& a, const auto& b) {
        return a.second->line != b.second->line ? a.second->line < b.second->line : *a.first < *b.first;
    });
    for (const auto& [key, value] : ordered) {
        FrameRateEntry entry;
        if (!System::IniFile::VALUE::parseDouble(*key, entry.value))
            continue;
        const std::string& text = value->text;
        // Without a slash, find gives npos and substr takes the whole text as the rate.
        // "30000/1001" splits into 30000 and 1001. An entry whose key, rate or scale fails to
        // parse is dropped and the rest are still read.
        const std::size_t slash = text.find('/');
        if (!System::IniFile::VALUE::parseInt(text.substr(0, slash), entry.rate))
            continue;
        if (slash != std::string::npos && !System::IniFile::VALUE::parseInt(text.substr(slash + 1), entry.scale))
            continue;
        list.push_back(entry);
    }
    return list;
}

// The configured list; empty without a setting service.
System::IniFile::SectionRef getConfiguredFrameRates()
{
    // Static, so that the section returned from it does not come from a file object that ends with
    // this call.
    static const System::IniFile empty;
    if (Setting::SettingService* setting = Setting::SettingService::current())
        return setting->frameRate.getSection();
    return empty.getSection("FrameRate");
}

} // namespace

double getFrameRateValue(std::int32_t rate, std::int32_t scale)
{
    return getFrameRateValue(rate, scale, getConfiguredFrameRates());
}

void setFrameRateValue(std::int32_t& rate, std::int32_t& scale, double value)
{
    setFrameRateValue(rate, scale, value, getConfiguredFrameRates());
}

double getFrameRateValue(std::int32_t rate, std::int32_t scale, const System::IniFile::SectionRef& section)
{
    // The pair must match exactly, not just as a ratio: an entry for 30000/1001 is not found for
    // 60000/2002, which is divided out instead.
    for (const FrameRateEntry& entry : getFrameRateList(section))
        if (entry.rate == rate && entry.scale == scale)
            return entry.value;
    return static_cast<double>(rate) / scale;
}

// Tries the list first, then turns the number into a decimal fraction with at most six places.
// Without an entry, 29.97 becomes 29970000/1000000 and is reduced to 2997/100.
void setFrameRateValue(std::int32_t& rate, std::int32_t& scale, double value,
                       const System::IniFile::SectionRef& section)
{
    for (const FrameRateEntry& entry : getFrameRateList(section)) {
        // Exact equality is enough for a value that came from the list through getFrameRateValue;
        // a number that is merely close goes on to the conversion.
        if (entry.value == value) {
            rate = entry.rate;
            scale = entry.scale;
            return;
        }
    }
    const double scaled = std::round(value * 1000000.0); // halves away from zero
    // This has to come before the cast, since converting NaN, infinity or a number beyond the
    // 64-bit range to an integer is undefined. Such input yields 0/1.
    if (!std::isfinite(scaled) ||
        std::fabs(scaled) > static_cast<double>(std::numeric_limits<std::int64_t>::max() / 2)) {
        rate = 0;
        scale = 1;
        return;
    }
    std::int64_t wideRate = static_cast<std::int64_t>(scaled);
    std::int64_t wideScale = 1000000;
    // Only factors of ten are removed, so 0.5 ends as 5/10, not 1/2. The test on the scale stops
    // the loop at 1; without it 30/1 would go on to 3/0.
    while (wideScale >= 2 && wideRate % 10 == 0) {
        wideRate /= 10;
        wideScale /= 10;
    }
    // Checked after the reduction, because that can bring a rate back into range: 3000 starts as
    // 3000000000, too large for 32 bits, and ends as 3000/1.
    if (wideRate > std::numeric_limits<std::int32_t>::max() || wideRate < std::numeric_limits<std::int32_t>::min()) {
        rate = 0;
        scale = 1;
        return;
    }
    rate = static_cast<std::int32_t>(wideRate);
    scale = static_cast<std::int32_t>(wideScale);
}

bool isFrameRateInDialogRange(std::int32_t rate, std::int32_t scale)
{
    const std::int64_t wideRate = rate;
    const std::int64_t wideScale = scale;
    // For a positive scale this tests the quotient against both limits without dividing, so no
    // rounding blurs the edges. With a limit of 1000, 1/1000 passes and 1/1001 does not. The
    // 64-bit copies keep the products from overflowing.
    return wideRate * Scene::kMaxFramesPerSecond >= wideScale && wideRate <= wideScale * Scene::kMaxFramesPerSecond;
}

std::string makeDecimalText(double value)
{
    // Six places match the precision setFrameRateValue keeps; 44.1 is "44.100000" before the trim.
    std::string text = fmt::format("{:.6f}", value);
    System::trimNumberZeros(text);
    return text;
}

std::int32_t findEffectIndex(const std::vector<std::shared_ptr<Effect::EffectBase>>& chain,
                             const std::function<bool(const Effect::EffectBase&)>& predicate)
{
    // Empty slots are skipped but still counted, so the result is a position in the chain itself.
    for (std::size_t i = 0; i < chain.size(); ++i)
        if (chain[i] && predicate(*chain[i]))
            return static_cast<std::int32_t>(i);
    return -1;
}

// ---- scene menu and tool tip ----

void Scene::insertSceneMenu(Window::BaseMenu& menu) const
{
    // Item texts pass through the Menu table as they are inserted.
    const std::int32_t id = id_;
    // Each handler looks up the edit service when it runs and does nothing if there is none. Those
    // that act on this scene capture its id, not the object, so they hold no pointer that could
    // outlive it.
    menu.insertItem(L"シーンを新規作成", [] {
        if (EditService* edit = EditService::current())
            edit->createNewScene();
    });
    // Scene 0 can be neither deleted nor duplicated from this menu, though renaming and settings
    // stay open to it.
    menu.insertItem(L"シーンを削除",
                    [id] {
                        if (EditService* edit = EditService::current())
                            edit->deleteScene(id);
                    })
        .setEnabled(id != 0);
    menu.insertItem(L"シーンを複製",
                    [id] {
                        if (EditService* edit = EditService::current())
                            edit->duplicateScene(id);
                    })
        .setEnabled(id != 0);
    menu.insertSeparator();
    menu.insertItem(L"シーン名を変更", [id] {
        if (EditService* edit = EditService::current())
            edit->renameScene(id);
    });
    menu.insertItem(L"シーンの設定", [id] {
        if (EditService* edit = EditService::current())
            edit->settingScene(id);
    });
}

std::wstring Scene::getInformationText() const
{
    std::wstring text = name_ + L"\nTotalTime: " + System::formatTimeSeconds(getTotalSeconds()) + L"\n";
    // The rate goes through the configured list, so 30000/1001 shows as 29.97 if an entry says so.
    text += L"Video: " + std::to_wstring(frameWidth_) + L" x " + std::to_wstring(frameHeight_) + L" / " +
            System::toWideString(makeDecimalText(getFrameRateValue(videoRate_, videoScale_))) + L"fps\n";
    text += L"Audio: " + System::toWideString(makeDecimalText(audioRate / 1000.0)) + L"khz\n";
    return text;
}

void Scene::showInformationToolTip() const
{
    Window::ToolTips::showAtCursor(getInformationText(), -1);
}

// ---- scene copy ----

void Scene::copyFrom(const Scene& source)
{
    // Id and name are not taken over; this scene keeps its own.
    frameWidth_ = source.frameWidth_;
    frameHeight_ = source.frameHeight_;
    videoRate_ = source.videoRate_;
    videoScale_ = source.videoScale_;
    audioRate = source.audioRate;
    cursorFrame = source.cursorFrame;
    frameRangeStart = source.frameRangeStart;
    frameRangeEnd = source.frameRangeEnd;
    frameRangeAnchor = source.frameRangeAnchor;
    tempoBeatPerMinute = source.tempoBeatPerMinute;
    tempoBeatTime = source.tempoBeatTime;
    tempoOffsetTime = source.tempoOffsetTime;
    gridX = source.gridX;
    gridY = source.gridY;
    gridWidth = source.gridWidth;
    gridHeight = source.gridHeight;
    gridStep = source.gridStep;
    gridRange = source.gridRange;
    cameraView = source.cameraView;
    displayFrame = source.displayFrame;
    displayLayer = source.displayLayer;
    zoom.set(source.zoom.get());
    // Focus and selection are reset, not copied, as the source's would point at objects of the
    // other scene.
    setFocusObject(nullptr);
    selection.clear();

    // One map serves all layers, so that members of a source group lying on different layers meet
    // again in the same new group.
    GroupNumberMap groups;
    for (std::int32_t layer = 0; layer <= source.getLastUsedLayer(); ++layer) {
        for (const auto& original : source.getLayerObjects(layer)) {
            // An object is copied only on its own layer; if another layer's list also holds it, it
            // is passed over there and not doubled.
            if (original->layerIndex != layer)
                continue;
            const ObjectPointer object = createObject(layer, original->start, original->end);
            object->clipping = original->clipping;
            object->camera = original->camera;
            object->sectionOffsets = original->sectionOffsets;
            EffectManager::copyEffectList(*original, *object);
            if (original->group)
                object->joinGroup(groups.getGroup(groups.getNumber(original->group.get())));
        }
    }
    // Done once, after every object has been created and filled.
    rebuildLayers();
}

// ---- selection ----

bool Selection::isSelected(const Object& object) const
{
    return std::any_of(objects.begin(), objects.end(), [&](const auto& each) { return each.get() == &object; });
}

void Selection::clear()
{
    // The flags on the objects must be reset while the list still leads to them.
    for (const auto& object : objects)
        object->selected = 0;
    objects.clear();
    reHitObject = nullptr;
    hasLayerRangeObject = 0;
    highestLayer = 0;
}

bool Selection::checkSelectObject(const std::shared_ptr<Object>& focus, const ObjectPredicate& predicate) const
{
    // A selection takes precedence: the focus object is asked only when nothing is selected, and
    // only while it is on a layer, -1 meaning it has left the timeline.
    if (!objects.empty())
        return std::any_of(objects.begin(), objects.end(), [&](const auto& object) { return predicate(*object); });
    return focus && focus->layerIndex != -1 && predicate(*focus);
}

std::vector<Selection::EffectPointer> Selection::getSameEffectList(const Object& object,
                                                                   const Effect::EffectBase& effect) const
{
    std::vector<EffectPointer> result;
    // The pairs are a temporary that lives until the loop ends, so their effect pointers can be
    // moved out.
    for (auto& [other, same] : getSameEffectDefineList(object, effect))
        result.push_back(std::move(same));
    return result;
}

std::vector<std::pair<std::shared_ptr<Object>, Selection::EffectPointer>> Selection::getSameEffectDefineList(
    const Object& object, const Effect::EffectBase& effect) const
{
    std::vector<std::pair<std::shared_ptr<Object>, EffectPointer>> result;
    if (objects.empty())
        return result;
    // Found by address, so the effect must be the very instance in this object's chain; an equal
    // one from elsewhere gives an empty result.
    const std::int32_t index =
        findEffectIndex(object.effects, [&](const Effect::EffectBase& each) { return &each == &effect; });
    if (index < 0)
        return result;
    const auto i = static_cast<std::size_t>(index);
    for (const auto& other : objects) {
        // The object itself is left out, so a caller changing all of them must handle it
        // separately.
        if (other.get() == &object || other->effects.size() <= i || !other->effects[i])
            continue;
        // Position and name must both agree: for an effect at index 2, another object's effect of
        // that name at index 1 is not matched.
        if (std::wcscmp(other->effects[i]->name, effect.name) == 0)
            result.emplace_back(other, other->effects[i]);
    }
    return result;
}

void Selection::pushSelectObject(const std::shared_ptr<Object>& object)
{
    if (!object)
        return;
    // Keeps the list free of duplicates. The repeated hit is only remembered in reHitObject, which
    // the next object really added sets back to null.
    if (isSelected(*object)) {
        reHitObject = object.get();
        return;
    }
    // An object on a locked layer is refused without any change to the selection; one without a
    // scene skips this test.
    if (object->scene && object->scene->getLayer(object->layerIndex).layer->lock)
        return;
    if (object->layerRange)
        hasLayerRangeObject = 1;
    // Only ever raised here, and set back to 0 by clear: adding layer 3 and then layer 1 leaves 3.
    highestLayer = std::max(highestLayer, object->layerIndex);
    reHitObject = nullptr;
    object->selected = 1;
    objects.push_back(object);
}

bool Selection::addSelectObject(const std::shared_ptr<Object>& object)
{
    if (!object || isSelected(*object))
        return false;
    // Locked members are skipped: only what really joined counts as a
    // change.
    const std::size_t before = objects.size();
    // Finding the members needs the scene, so a grouped object without one is added alone.
    if (object->group && object->scene) {
        for (const auto& member : object->group->getObjectList(*object->scene))
            pushSelectObject(member);
    } else {
        pushSelectObject(object);
    }
    // With three group members, one of them on a locked layer, an empty selection grows to two and
    // the result is true; if all are locked it is false.
    return objects.size() != before;
}

} // namespace Edit
