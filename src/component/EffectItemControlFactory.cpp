#include "component/EffectItemControlFactory.h"

#include "component/EffectItemBaseControl.h"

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
    (void)parent;
    (void)effect;
    (void)item;
    switch (type) {
    default:
        // Not mapped yet: the item shows no control.
        return nullptr;
    }
}

} // namespace Component
