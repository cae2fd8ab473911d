/*
 * Passes an item's request for a control on to the installed factory, whose pointer is kept in an
 * atomic and not owned. The items' createControl methods end up in makeItemControl.
 */
#include "effect/ItemControlFactory.h"

#include <atomic>

namespace Effect {

namespace {
std::atomic<ItemControlFactory*> installedFactory{nullptr};
}

ItemControlFactory* ItemControlFactory::current()
{
    return installedFactory.load();
}

void ItemControlFactory::install(ItemControlFactory* factory)
{
    installedFactory.store(factory);
}

std::shared_ptr<Component::EffectItemBaseControl> makeItemControl(ItemControlType type, Window::WindowControl* parent,
                                                                  const std::shared_ptr<EffectBase>& effect,
                                                                  EffectItem& item)
{
    // One read serves both the test and the call, so a concurrent install cannot turn the pointer
    // null between them.
    ItemControlFactory* factory = ItemControlFactory::current();
    if (!factory)
        return nullptr;
    return factory->createControl(type, parent, effect, item);
}

} // namespace Effect
