/*
 * Backs an effect item that acts through its callback rather than a stored value, so the value
 * operations are inert and only cloning carries state: the callback and the left and right bounds,
 * on top of what the base copies.
 */
#include "effect/EffectItemButton.h"

#include "effect/ItemControlFactory.h"

namespace Effect {

EffectItemButton::EffectItemButton(ItemList& owner, std::wstring name, float left, float right)
    : EffectItem(owner, ItemKind::Button, std::move(name)), left(left), right(right)
{
}

EffectItemButton::EffectItemButton(const EffectItemButton& source, std::nullptr_t)
    : EffectItem(source, nullptr), callback(source.callback), left(source.left), right(source.right)
{
}

void EffectItemButton::copyFrom(const EffectItem&) {}

bool EffectItemButton::isEqual(const EffectItem&) const
{
    return true;
}

std::unique_ptr<EffectItem> EffectItemButton::clone() const
{
    // The copying constructor is private, which std::make_unique could not call, so the object is
    // created here with new.
    return std::unique_ptr<EffectItem>(new EffectItemButton(*this, nullptr));
}

std::string EffectItemButton::toString() const
{
    return {};
}

void EffectItemButton::fromString(const std::string&) {}

std::shared_ptr<Component::EffectItemBaseControl> EffectItemButton::createControl(
    Window::WindowControl* parent, const std::shared_ptr<EffectBase>& effect)
{
    return makeItemControl(ItemControlType::Button, parent, effect, *this);
}

} // namespace Effect
