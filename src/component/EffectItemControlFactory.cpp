#include "component/EffectItemControlFactory.h"

#include "component/EffectItemBaseControl.h"
#include "component/EffectItemNumberControl.h"

namespace Component {

EffectItemControlFactory::EffectItemControlFactory()
{
    install(this);
}

EffectItemControlFactory::~EffectItemControlFactory()
{
    if (current() == this)
        install(nullptr);
}

std::shared_ptr<EffectItemBaseControl> EffectItemControlFactory::createControl(
    Effect::ItemControlType type, Window::WindowControl* parent, const std::shared_ptr<Effect::EffectBase>& effect,
    Effect::EffectItem& item)
{
    switch (type) {
    case Effect::ItemControlType::Number:
        return std::make_shared<EffectItemNumberControl>(*parent, effect, item.to<Effect::EffectItemNumber>());
    default:
        // Not mapped yet: the item shows no control.
        return nullptr;
    }
}

} // namespace Component
