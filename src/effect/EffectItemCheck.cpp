/*
 * Stores one boolean and moves it between items, saved text and a control. EffectItemCheckButton
 * reuses that value handling and replaces only the control creation, adding its bounds. Visibility
 * is a separate flag beside the value: it decides whether a plain check gets a control, and
 * comparing or copying values ignores it.
 */
#include "effect/EffectItemCheck.h"

#include "effect/ItemControlFactory.h"
#include "system/NumberText.h"

namespace Effect {

EffectItemCheck::EffectItemCheck(ItemList& owner, std::wstring name, bool value)
    : EffectItemCheck(owner, ItemKind::Check, std::move(name), value)
{
}

EffectItemCheck::EffectItemCheck(ItemList& owner, std::uint8_t kind, std::wstring name, bool value)
    : EffectItem(owner, kind, std::move(name)), value(value)
{
}

// Unlike copyFrom, cloning carries the shown flag too, so a hidden check stays hidden in its
// clone.
EffectItemCheck::EffectItemCheck(const EffectItemCheck& source, std::nullptr_t)
    : EffectItem(source, nullptr), value(source.value), shown(source.shown)
{
}

void EffectItemCheck::copyFrom(const EffectItem& other)
{
    value = other.to<EffectItemCheck>().value;
}

bool EffectItemCheck::isEqual(const EffectItem& other) const
{
    return value == other.to<EffectItemCheck>().value;
}

std::unique_ptr<EffectItem> EffectItemCheck::clone() const
{
    return std::unique_ptr<EffectItem>(new EffectItemCheck(*this, nullptr));
}

std::string EffectItemCheck::toString() const
{
    return value ? "1" : "0";
}

void EffectItemCheck::fromString(const std::string& text)
{
    // The conversion runs before the assignment, so a text that throws leaves the old value; "-3"
    // gives true and "0" false.
    value = System::textToInt(text) != 0;
}

std::shared_ptr<Component::EffectItemBaseControl> EffectItemCheck::createControl(
    Window::WindowControl* parent, const std::shared_ptr<EffectBase>& effect)
{
    if (!shown)
        return nullptr;
    return makeItemControl(ItemControlType::Check, parent, effect, *this);
}

EffectItemCheckButton::EffectItemCheckButton(ItemList& owner, std::wstring name, bool value, float left, float right)
    : EffectItemCheck(owner, ItemKind::CheckButton, std::move(name), value), left(left), right(right)
{
}

std::shared_ptr<Component::EffectItemBaseControl> EffectItemCheckButton::createControl(
    Window::WindowControl* parent, const std::shared_ptr<EffectBase>& effect)
{
    return makeItemControl(ItemControlType::CheckButton, parent, effect, *this);
}

} // namespace Effect
