/*
 * Fills a menu the caller has opened with one command per visible definition of a registry. The
 * three functions share one path: find the current service, walk its ordered list, let
 * MenuDefineBase pick the submenu for the label, insert the command there and, for movements and
 * fonts, mark the current choice. Without the service the menu stays as it was. A command holds a
 * bare pointer to its definition, so the registry must keep the definitions alive for as long as
 * the menu can run a command.
 */
#include "menu/ChoiceMenu.h"

#include "effect/EffectItemNumber.h"
#include "effect/registry/EffectService.h"
#include "media/Direct2DService.h"
#include "window/BaseMenu.h"

#include <algorithm>
#include <vector>

namespace Menu {

void createMovementMenu(Window::BaseMenu& menu, const Effect::EffectItemNumber& item,
                        std::function<void(Effect::MovementDefine&)> callback)
{
    Effect::EffectService* registry = Effect::EffectService::current();
    if (registry == nullptr)
        return;
    // The item's extra movements join the list as their registered
    // definitions; one the registry does not know, or lists already, is left
    // out.
    auto extend = [&item, registry](std::vector<Effect::MovementDefine*>& list) {
        if (!item.extraMovements)
            return;
        // The item hands out movement prototypes while the list holds registered definitions, so
        // each one is looked up by name and the registry's own definition is added.
        std::vector<const Effect::MovementBase*> extra;
        item.extraMovements(extra);
        for (const Effect::MovementBase* movement : extra) {
            if (movement == nullptr)
                continue;
            const auto found = registry->getMovements().find(movement->name);
            if (found == registry->getMovements().end())
                continue;
            Effect::MovementDefine* define = found->second.get();
            if (std::find(list.begin(), list.end(), define) == list.end())
                list.push_back(define);
        }
    };
    const Effect::MovementBase* current =
        item.movement != nullptr ? item.movement : Effect::EffectService::defaultMovement();

    // One cache serves the whole loop, so every definition of this build resolves its folder
    // against the same set of submenus.
    MenuDefineBase::FolderCache folders;
    for (Effect::MovementDefine* definition : registry->getMovementList(extend)) {
        if (definition->hide != 0)
            continue;
        Window::BaseMenu& folder = MenuDefineBase::getFolderMenu(MenuDefineBase::getLabel(*definition), menu, folders);
        const Window::BaseMenu::Item entry =
            folder.insertItem(definition->getDisplayName(), [definition, callback] { callback(*definition); });
        // Compares addresses, not names: an item is marked only when it points at the registered
        // prototype itself.
        if (current != nullptr && definition->prototype.get() == current)
            MenuDefineBase::markChosen(menu, folder, entry.id);
    }
}

void createPresetColorMenu(Window::BaseMenu& menu, std::function<void(Effect::PresetColorDefine&)> callback)
{
    Effect::EffectService* registry = Effect::EffectService::current();
    if (registry == nullptr)
        return;
    MenuDefineBase::FolderCache folders;
    for (Effect::PresetColorDefine* definition : registry->getPaletteManager().getSortedPresetColorList()) {
        if (definition->hide != 0)
            continue;
        Window::BaseMenu& folder = MenuDefineBase::getFolderMenu(MenuDefineBase::getLabel(*definition), menu, folders);
        folder.insertItem(definition->getDisplayName(), [definition, callback] { callback(*definition); });
    }
}

void createFontMenu(Window::BaseMenu& menu, std::function<void(Media::FontDefine&)> callback,
                    const std::wstring& currentName)
{
    Media::Direct2DService* drawing = Media::Direct2DService::current();
    if (drawing == nullptr)
        return;
    MenuDefineBase::FolderCache folders;
    for (Media::FontDefine* definition : drawing->fontManager.getFontListByOrder()) {
        if (definition->hide != 0)
            continue;
        Window::BaseMenu& folder = MenuDefineBase::getFolderMenu(MenuDefineBase::getLabel(*definition), menu, folders);
        const Window::BaseMenu::Item entry =
            folder.insertItem(definition->getDisplayName(), [definition, callback] { callback(*definition); });
        // The whole name must match, including case; a name that is not registered leaves every
        // entry unmarked.
        if (definition->name == currentName)
            MenuDefineBase::markChosen(menu, folder, entry.id);
    }
}

} // namespace Menu
