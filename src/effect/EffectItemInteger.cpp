/*
 * Holds a 32-bit integer with its default and range, and turns it into decimal text and back.
 * Nothing here applies the range: the constructor, copyFrom and fromString store what they are
 * given. The item's kind and the shown flag decide in createControl which control is made, if one
 * is made at all.
 */
#include "effect/EffectItemInteger.h"

#include "effect/ItemControlFactory.h"
#include "system/NumberText.h"

#include <string>

namespace Effect {

EffectItemInteger::EffectItemInteger(ItemList& owner, std::wstring name, std::int32_t value, std::int32_t defaultValue,
                                     std::int32_t minValue, std::int32_t maxValue, std::uint8_t kind)
    : EffectItem(owner, kind, std::move(name)),
      value(value),
      defaultValue(defaultValue),
      minValue(minValue),
      maxValue(maxValue)
{
}

EffectItemInteger::EffectItemInteger(const EffectItemInteger& source, std::nullptr_t)
    : EffectItem(source, nullptr),
      value(source.value),
      defaultValue(source.defaultValue),
      minValue(source.minValue),
      maxValue(source.maxValue),
      shown(source.shown),
      zeroText(source.zeroText)
{
}

// shown and zeroText stay as the target has them; clone carries them over through the copying
// constructor.
void EffectItemInteger::copyFrom(const EffectItem& other)
{
    const auto& source = other.to<EffectItemInteger>();
    value = source.value;
    defaultValue = source.defaultValue;
    minValue = source.minValue;
    maxValue = source.maxValue;
}

bool EffectItemInteger::isEqual(const EffectItem& other) const
{
    return value == other.to<EffectItemInteger>().value;
}

std::unique_ptr<EffectItem> EffectItemInteger::clone() const
{
    return std::unique_ptr<EffectItem>(new EffectItemInteger(*this, nullptr));
}

std::string EffectItemInteger::toString() const
{
    return std::to_string(value);
}

void EffectItemInteger::fromString(const std::string& text)
{
    value = System::textToInt(text);
}

std::shared_ptr<Component::EffectItemBaseControl> EffectItemInteger::createControl(
    Window::WindowControl* parent, const std::shared_ptr<EffectBase>& effect)
{
    // Null is a regular result here, so callers have to accept an item without a control. The
    // layer range has no override of its own and is told apart by its kind.
    if (!shown || kind == ItemKind::IntegerHidden)
        return nullptr;
    const auto type = kind == ItemKind::LayerRange ? ItemControlType::LayerRange : ItemControlType::Integer;
    return makeItemControl(type, parent, effect, *this);
}

// Unlike the base version this looks at neither shown nor kind.
std::shared_ptr<Component::EffectItemBaseControl> EffectItemScene::createControl(
    Window::WindowControl* parent, const std::shared_ptr<EffectBase>& effect)
{
    return makeItemControl(ItemControlType::Scene, parent, effect, *this);
}

} // namespace Effect
