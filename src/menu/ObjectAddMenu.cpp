/*
 * Fills popup menus from the effect registry: the list is fetched, hidden definitions are dropped,
 * and the others go into the submenu of their translated label. The object menus bind a command to
 * a layer and frame, the filter menu binds one to an object and a reference effect. The commands
 * hold the definition as a plain pointer, so it must still exist when an entry is chosen.
 */
#include "menu/ObjectAddMenu.h"

#include "edit/Object.h"
#include "effect/EffectBase.h"
#include "effect/registry/EffectMenuDefine.h"
#include "effect/registry/EffectService.h"
#include "window/BaseMenu.h"

namespace Menu {

void createObjectAddMenu(Window::BaseMenu& menu, std::int32_t layer, std::int32_t frame, std::uint8_t category)
{
    Effect::EffectService* registry = Effect::EffectService::current();
    if (registry == nullptr)
        return;
    MenuDefineBase::FolderCache folders;
    for (Effect::EffectMenuDefine* definition : registry->getEffectMenuList(category, 0, 0)) {
        if (definition->hide != 0)
            continue;
        Window::BaseMenu& folder = MenuDefineBase::getFolderMenu(MenuDefineBase::getLabel(*definition), menu, folders);
        folder.insertItem(definition->getDisplayName(),
                          [definition, layer, frame] { definition->createObject(layer, frame); });
    }
}

void createObjectAddMenu(Window::BaseMenu& menu, const std::wstring& text, std::uint8_t category, std::int32_t layer,
                         std::int32_t frame)
{
    Window::BaseMenu submenu(menu, text);
    // The two overloads take category, layer and frame in different orders; all are integers, so a
    // swapped call would still compile.
    createObjectAddMenu(submenu, layer, frame, category);
}

void createFilterAddMenu(Window::BaseMenu& menu, std::shared_ptr<Edit::Object> object, std::uint8_t type,
                         std::uint8_t media, std::shared_ptr<Effect::EffectBase> reference)
{
    Effect::EffectService* registry = Effect::EffectService::current();
    if (registry == nullptr || !object)
        return;
    const auto& chain = object->effects;
    // The first slot is tested for null before its type is read. With the chain input, output,
    // filter, type Output picks chain[1] and type Input picks chain[0]; for another type, or when
    // the first effect is no input, current stays null and no entry is marked.
    const bool inputFirst = !chain.empty() && chain.front() && chain.front()->type == Effect::EffectType::Input;
    const Effect::EffectBase* current = nullptr;
    if (type == Effect::EffectType::Output && inputFirst && chain.size() >= 2)
        current = chain[1].get();
    else if (type == Effect::EffectType::Input && inputFirst)
        current = chain.front().get();

    MenuDefineBase::FolderCache folders;
    for (Effect::EffectMenuDefine* definition : registry->getEffectMenuList(type, media, 0)) {
        if (definition->hide != 0)
            continue;
        Window::BaseMenu& folder = MenuDefineBase::getFolderMenu(MenuDefineBase::getLabel(*definition), menu, folders);
        // The command shares ownership of the object and the reference effect, so both outlive
        // this call for as long as the command is kept.
        const Window::BaseMenu::Item item =
            folder.insertItem(definition->getDisplayName(),
                              [definition, object, reference] { definition->setEffect(object, reference, false); });
        if (current != nullptr && definition->isDefineOf(*current))
            MenuDefineBase::markChosen(menu, folder, item.id);
    }
}

} // namespace Menu
