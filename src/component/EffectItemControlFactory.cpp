#include "component/EffectItemControlFactory.h"

#include "component/EffectItemBaseControl.h"
#include "component/EffectItemColorControl.h"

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
    if (parent == nullptr)
        return nullptr;
    switch (type) {
    case Effect::ItemControlType::Color:
        if (auto* color = dynamic_cast<Effect::EffectItemColor*>(&item))
            return std::make_shared<EffectItemColorControl>(*parent, effect, *color);
        return nullptr;
    default:
        // Not mapped yet: the item shows no control.
        return nullptr;
    }
}

} // namespace Component
