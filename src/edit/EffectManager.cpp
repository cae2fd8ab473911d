/*
 * Builds and edits the chain of effects an object consists of, and reads the values its number
 * items hold at a frame or section point. addEffectByName looks a definition up in the registry,
 * setEffectByDefine passes it to the setter for its type, and the input, output and filter setters
 * compare kinds through fits. The first input or output put on an empty chain brings its partner
 * along. Replacing an input can leave misfits behind, so adjustEffectList has to follow. The
 * setters return references to slots of the chain vector, which must not be used once the chain
 * has changed again.
 */
#include "edit/EffectManager.h"

#include "edit/Scene.h"
#include "effect/EffectBase.h"
#include "effect/MovementBase.h"
#include "effect/SectionPosition.h"
#include "effect/registry/EffectService.h"
#include "render/RenderObject.h"
#include "system/Exception.h"

#include <algorithm>
#include <string_view>

namespace Edit {

namespace {

using Effect::EffectType::Control;
using Effect::EffectType::Filter;
using Effect::EffectType::Input;
using Effect::EffectType::Output;

// A new effect of the definition's class, sharing the prototype's resources.
std::shared_ptr<Effect::EffectBase> makeEffect(const Effect::EffectDefine& definition)
{
    std::shared_ptr<Effect::EffectBase> effect = definition.prototype->create();
    effect->shareResource(*definition.prototype);
    return effect;
}

// The controls that act on the layers below them.
bool isLayerRangeControl(std::wstring_view name)
{
    return name == L"グループ制御" || name == L"カメラ制御" || name == L"グループ制御(音声)" ||
           name == L"時間制御(オブジェクト)";
}

// Each number item (kind 1) of the chain in chain and item order, with its
// effect and item indices.
template <typename Visit>
void forEachNumberItem(const Object& object, Visit visit)
{
    for (std::size_t e = 0; e < object.effects.size(); ++e) {
        const auto& effect = object.effects[e];
        // A skipped slot still counts in e, so e remains the position in the chain by which
        // makeValuePresetsAtPoint finds the matching item of another object.
        if (!effect)
            continue;
        for (std::size_t j = 0; j < effect->items.size(); ++j) {
            Effect::EffectItem* item = effect->items[j];
            if (item->kind != Effect::ItemKind::Number)
                continue;
            if (auto* number = dynamic_cast<Effect::EffectItemNumber*>(item))
                visit(e, j, *number);
        }
    }
}

} // namespace

bool EffectManager::fits(std::uint8_t a, std::uint8_t b)
{
    // Kind 3 goes with 0 to 3 but not with 4, while kind 1 goes with 0, 1 and 3 and not with 2.
    // Argument order matters: the setters pass the object's class first, adjustEffectList the
    // effect's media first.
    return b == a || b == 0 || ((a == 1 || a == 2) && b == 3) || (a == 3 && b != 4);
}

std::int32_t EffectManager::getObjectType(const Object& object)
{
    constexpr const char* place = "Edit::EffectManager::getObjectType";
    if (object.effects.empty() || !object.effects.front())
        throw System::makeException(place, "not exist effect.", nullptr);
    const Effect::EffectBase& top = *object.effects.front();
    // Audio adds 1 to the base: an input object with an audio output gives 1 + 1 = 2, an audio
    // filter object 4 + 1 = 5.
    const auto byMedia = [](std::uint8_t media, std::int32_t base) {
        return media == Effect::EffectMedia::Video ? base : media == Effect::EffectMedia::Audio ? base + 1 : base + 2;
    };
    switch (top.type) {
    case Effect::EffectType::Input: {
        // An input without its output counts as "other".
        const std::uint8_t output = object.effects.size() > 1 && object.effects[1] ? object.effects[1]->media : 0;
        return byMedia(output, 1);
    }
    case Effect::EffectType::Filter:
        return byMedia(top.media, 4);
    case Effect::EffectType::Control:
        return 7;
    default:
        throw System::makeException(place, "illegal top effect.", nullptr);
    }
}

Effect::EffectService& EffectManager::getRegistry(const Object& object)
{
    Effect::EffectService* registry = object.registry ? object.registry : Effect::EffectService::current();
    if (!registry)
        throw System::makeException("Edit::EffectManager::getRegistry", "effect service not found", nullptr);
    return *registry;
}

EffectManager::EffectPointer& EffectManager::setEffectByDefine(Object& object, Effect::EffectDefine& definition)
{
    switch (definition.getType()) {
    case Input:
        return setInputEffect(object, definition);
    case Output:
        return setOutputEffect(object, definition);
    case Filter:
        return setFilterEffect(object, definition);
    case Control:
        return setControlEffect(object, definition);
    default:
        throw System::makeException("Edit::EffectManager::setEffectByDefine", "invalid effect type.", nullptr);
    }
}

EffectManager::EffectPointer& EffectManager::setFilterEffect(Object& object, Effect::EffectDefine& definition)
{
    auto& chain = object.effects;
    // The first effect's class decides for the whole object: class 1 takes filters of media 0, 1
    // and 3 and refuses 2. The test precedes the push, so a refused filter leaves the chain
    // unchanged.
    if (!chain.empty() && !fits(chain.front()->objectClass, definition.getMedia()))
        throw System::makeException("Edit::EffectManager::setFilterEffect", "different effect type.", nullptr);
    // An empty chain makes a filter object.
    chain.push_back(definition.createEffect());
    return chain.back();
}

EffectManager::EffectPointer& EffectManager::setInputEffect(Object& object, Effect::EffectDefine& definition)
{
    auto& chain = object.effects;
    if (chain.empty()) {
        chain.push_back(definition.createEffect());
        setOutputEffect(object, getRegistry(object).getOutputEffect(definition));
        // The slot is read again here because adding the output can reallocate the vector; a
        // reference taken right after the first push_back could dangle.
        return chain.front();
    }
    if (chain.front()->type != Input)
        throw System::makeException("Edit::EffectManager::setInputEffect", "different effect type.", nullptr);
    // An input already made from this definition stays as it is, with its item values, instead of
    // being replaced by a new one.
    if (definition.isDefineOf(*chain.front()))
        return chain.front();
    // This is the class of the input about to be replaced. The loop tests the chain against it
    // before anything is changed, so a throw leaves the old input in place.
    const std::uint8_t inputClass = chain.front()->objectClass;
    for (std::size_t i = 1; i < chain.size(); ++i)
        if (!fits(inputClass, chain[i]->media))
            throw System::makeException("Edit::EffectManager::setInputEffect", "different filter effect type.",
                                        nullptr);
    // Effects that no longer fit the new input stay until adjustEffectList.
    chain.front() = definition.createEffect();
    return chain.front();
}

EffectManager::EffectPointer& EffectManager::setOutputEffect(Object& object, Effect::EffectDefine& definition)
{
    auto& chain = object.effects;
    if (chain.empty()) {
        // An output on its own must bring its input (the particle output
        // names the figure input).
        const Effect::EffectDefine* input =
            definition.getMedia() == Effect::EffectMedia::Video ? definition.prototype->getDefaultInput() : nullptr;
        if (!input)
            throw System::makeException("Edit::EffectManager::setOutputEffect", "not exist input effect.", nullptr);
        chain.push_back(makeEffect(*input));
    }
    // An input just added above passes through this test as well. Class 1 accepts an output of
    // media 3, for instance, but not one of media 2.
    if (chain.front()->type != Input || !fits(chain.front()->objectClass, definition.getMedia()))
        throw System::makeException("Edit::EffectManager::setOutputEffect", "different effect type.", nullptr);
    if (chain.size() == 1) {
        chain.push_back(definition.createEffect());
        return chain[1];
    }
    if (chain[1]->type != Output) {
        // Slot 1 holds a filter (its output was taken away): the output goes
        // in before it rather than over it, so no filter is lost.
        chain.insert(chain.begin() + 1, definition.createEffect());
        return chain[1];
    }
    // As with inputs, an output of the same definition is kept with its values; another one is
    // overwritten in its slot, so the filters behind it do not move.
    if (!definition.isDefineOf(*chain[1]))
        chain[1] = definition.createEffect();
    return chain[1];
}

EffectManager::EffectPointer& EffectManager::setControlEffect(Object& object, Effect::EffectDefine& definition)
{
    auto& chain = object.effects;
    if (!chain.empty()) {
        const Effect::EffectBase& first = *chain.front();
        if (first.type != Control || first.objectClass != Effect::EffectMedia::ReplaceableControl)
            throw System::makeException("Edit::EffectManager::setControlEffect", "can not change control effect.",
                                        nullptr);
    }
    // Created before the chain is cleared: if this throws, the object still has its former
    // control.
    EffectPointer control = definition.createEffect();
    chain.clear();
    // Written in both cases, so replacing a layer-range control by another kind of control also
    // takes the flag back to 0.
    object.layerRange = isLayerRangeControl(definition.getName()) ? 1 : 0;
    chain.push_back(std::move(control));
    return chain.back();
}

void EffectManager::addEffectByName(Object& object, const std::wstring& name, EffectPointer after)
{
    Effect::EffectDefine& definition = getRegistry(object).findEffect(name);
    EffectPointer& slot = setEffectByDefine(object, definition);
    // A copy of the pointer, not the slot reference: moveEffectAfter swaps slots, after which the
    // reference would name a different effect.
    const EffectPointer effect = slot;
    effect->setItemData(*definition.loadDefaultSetting());
    // Done after the defaults are applied, so the value counts follow this object whatever the
    // defaults held. Two section offsets give 3 here, and resizeSectionValue makes that 4 values:
    // the start, two inner points and the end.
    resizeSectionValue(*effect, static_cast<std::int32_t>(object.sectionOffsets.size()) + 1);
    if (after)
        moveEffectAfter(object, effect, after);
}

void EffectManager::moveUpEffect(Object& object, const EffectPointer& effect)
{
    auto& chain = object.effects;
    const auto at = std::find(chain.begin(), chain.end(), effect);
    if (at == chain.end() || at == chain.begin())
        return;
    // Both neighbours must be filters, which keeps the input and output in slots 0 and 1: the
    // first filter after an output cannot move up.
    if ((*at)->type == Filter && (*(at - 1))->type == Filter)
        std::iter_swap(at, at - 1);
}

void EffectManager::moveDownEffect(Object& object, const EffectPointer& effect)
{
    auto& chain = object.effects;
    const auto at = std::find(chain.begin(), chain.end(), effect);
    if (at == chain.end() || at + 1 == chain.end())
        return;
    if ((*at)->type == Filter && (*(at + 1))->type == Filter)
        std::iter_swap(at, at + 1);
}

void EffectManager::moveEffectAfter(Object& object, const EffectPointer& effect, const EffectPointer& after)
{
    auto& chain = object.effects;
    // Either argument may be a slot of this chain, whose contents the swaps
    // below change: compare against the effects they name now.
    const Effect::EffectBase* const moved = effect.get();
    const Effect::EffectBase* const target = after.get();
    if (!moved || chain.empty() || chain.back().get() != moved || moved->type != Filter)
        return;
    // With the chain input, output, A, B, C, new and A as target, new changes places with C and
    // then B and stops behind A: input, output, A, new, B, C. Neighbour swaps keep the other
    // filters in order. In a filter object with no match it reaches slot 0, where i >= 1 ends the
    // loop before the unsigned index can wrap.
    for (std::size_t i = chain.size() - 1; i >= 1; --i) {
        const Effect::EffectBase& before = *chain[i - 1];
        if (before.type != Filter || &before == target)
            break;
        std::swap(chain[i], chain[i - 1]);
    }
}

void EffectManager::removeEffect(std::vector<EffectPointer>& chain,
                                 const std::function<bool(const Effect::EffectBase&)>& erase)
{
    // The predicate receives a reference, so no slot of the chain may be null here.
    std::erase_if(chain, [&](const EffectPointer& effect) { return erase(*effect); });
}

void EffectManager::adjustEffectList(Object& object)
{
    auto& chain = object.effects;
    if (chain.empty())
        return;
    // Held by its own pointer, so the input stays alive and can be recognised by address while
    // slots are being erased.
    const EffectPointer first = chain.front();
    const std::uint8_t inputClass = first->objectClass;
    const std::uint8_t outputMedia = chain.size() >= 2 && chain[1]->type == Output ? chain[1]->media : inputClass;
    // Both medias are read beforehand because the output itself may go. With input class 1 and an
    // output of media 2, that output fails fits(2, 1) and is erased, a filter of media 1 fails
    // fits(1, 2), and one of media 3 passes both.
    removeEffect(chain, [&](const Effect::EffectBase& effect) {
        return &effect != first.get() && !(fits(effect.media, inputClass) && fits(effect.media, outputMedia));
    });
    // Slot 1 may now be absent or hold a filter; setOutputEffect handles both, appending the
    // output or inserting it before the filters.
    if (first->type == Input && (chain.size() < 2 || chain[1]->type != Output)) {
        Effect::EffectService& registry = getRegistry(object);
        setOutputEffect(object, registry.getOutputEffect(registry.findEffect(first->name)));
    }
}

void EffectManager::resizeSectionValue(Effect::EffectBase& effect, std::int32_t n)
{
    for (Effect::EffectItem* item : effect.items)
        if (auto* number = dynamic_cast<Effect::EffectItemNumber*>(item))
            number->resizeValues(n + 1);
}

EffectManager::Presets& EffectManager::makeValuePresets(const Object& source, Presets& presets, Scene* scene,
                                                        const Object& target, std::int32_t frame, std::int32_t mode)
{
    Render::RenderObject context;
    context.scene = scene;
    context.layerIndex = target.layerIndex;
    // The render context names its object without const; nothing here
    // writes through it.
    context.object = const_cast<Object*>(&target);
    context.frame = frame;
    context.time = static_cast<double>(frame);
    context.sectionPosition = Effect::SectionPosition(target, frame, context.time);
    const Effect::SectionPosition& section = context.sectionPosition;

    forEachNumberItem(source, [&](std::size_t, std::size_t, const Effect::EffectItemNumber& item) {
        const Effect::MovementBase* movement = item.movement;
        // A copy per item, so widening it for a two-point item does not affect the items that
        // follow.
        Effect::SectionPosition position = section;
        if (item.hasFlag(Effect::EffectItemNumber::twoPoint)) {
            // Two-point items move over the whole object.
            position.sectionIndex = 0;
            position.sectionCount = 1;
            // For an object from 100 to 300 at frame 150 the offset is 50, the length 200 and the
            // ratio 0.25. The minimum length of 1 avoids dividing by zero when start equals end.
            position.offset = static_cast<double>(frame) - target.start;
            position.sectionLength = std::max(target.end - target.start, 1);
            position.objectRatio = position.offset / position.sectionLength;
        }
        Effect::EffectItemNumber::SectionPreset preset;
        if (movement->timeControl == 0) {
            preset.value = movement->getValue(item, position, context);
        } else if (mode == 0) {
            preset.value = movement->getValue(item, position, context);
            // The index comes from the object's real section, not from the widened position of a
            // two-point item.
            preset.sectionIndex = movement->getSectionIndex(item, section);
        } else {
            // Stored values interpolated linearly across the section.
            const std::int32_t i = section.sectionIndex;
            const double from = item.getValueOf(i);
            const double to = item.getValueOf(i + 1);
            // From 10 to 20, at offset 30 of a section 120 long, this gives 10 + 10 * 30 / 120 =
            // 12.5.
            preset.value = from + (to - from) * section.offset / section.sectionLength;
        }
        presets.emplace(&item, preset);
    });
    return presets;
}

EffectManager::Presets& EffectManager::makeValuePresetsAtPoint(const Object& source, Presets& presets,
                                                               const Object& target, std::int32_t point,
                                                               const Object* key)
{
    const auto n = static_cast<std::int32_t>(target.sectionOffsets.size());
    forEachNumberItem(source, [&](std::size_t e, std::size_t j, const Effect::EffectItemNumber& item) {
        const auto count = static_cast<std::int32_t>(item.values.size());
        if (count == 0)
            return;
        std::int32_t index = 0;
        // With two section offsets n is 2. An item of 4 values gives index 2 at point 2 and index
        // 3 at point 3. An item of 2 values has none for inner points, so point 2 gives its first
        // value and point 3 its last.
        if (count >= 2 && point >= 1)
            index = point >= n + 1 ? count - 1 : (count == n + 2 ? point : 0);
        index = std::min(index, count - 1);
        const Effect::EffectItemNumber* keyItem = &item;
        if (key) {
            keyItem = nullptr;
            // The two chains may differ in length or item types, hence the bounds tests and the
            // cast; an item without a counterpart gets no entry.
            if (e < key->effects.size() && key->effects[e] && j < key->effects[e]->items.size())
                keyItem = dynamic_cast<const Effect::EffectItemNumber*>(key->effects[e]->items[j]);
            if (!keyItem)
                return;
        }
        // A stored 1250 with a denominator of 100 becomes 12.5.
        const double value = static_cast<double>(item.values[static_cast<std::size_t>(index)]) / item.denominator;
        presets.emplace(keyItem, Effect::EffectItemNumber::SectionPreset{value, -1});
    });
    return presets;
}

void EffectManager::copyEffectList(const Object& source, Object& destination)
{
    Effect::EffectService& registry = getRegistry(source);
    // Built aside and swapped in, so an unregistered name leaves the
    // destination as it was (and source may be destination).
    std::vector<EffectPointer> chain;
    chain.reserve(source.effects.size());
    for (const auto& effect : source.effects) {
        EffectPointer copy = registry.findEffect(effect->name).createEffect();
        copy->setItemData(*effect);
        copy->disable = effect->disable;
        copy->hide = effect->hide;
        copy->lock = effect->lock;
        chain.push_back(std::move(copy));
    }
    destination.effects.swap(chain);
    // Set last, once nothing above can throw any more, so chain and flag change together.
    destination.layerRange = source.layerRange;
}

} // namespace Edit
