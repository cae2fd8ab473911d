/*
 * Builds the radio lists from which an object's effect is switched to another one. The three
 * public functions differ only in the effect type and the replace flag they pass to one shared
 * builder. That builder gathers fitting definitions from the registry's effects and aliases, sorts
 * them, keeps the current effect's group and adds one entry for each. An entry acts later, through
 * its definition's setEffect, so it holds its own references to what it needs.
 */
#include "menu/EffectSwitchMenu.h"

#include "edit/Object.h"
#include "effect/EffectBase.h"
#include "effect/registry/EffectService.h"
#include "window/BaseMenu.h"

#include <algorithm>
#include <vector>

namespace Menu {

namespace {

// Whether a definition of media candidate is offered for an effect of media
// current.
bool mediaFits(std::uint8_t candidate, std::uint8_t current)
{
    // Media 0 on the effect's side accepts everything, so it is settled before the narrower cases.
    if (candidate == current || current == 0)
        return true;
    // A video candidate fits an effect of both, but for an audio effect it is neither equal nor
    // accepted here, so it is refused.
    if (candidate == Effect::EffectMedia::Video || candidate == Effect::EffectMedia::Audio)
        return current == Effect::EffectMedia::VideoAudio;
    // A camera effect therefore takes only candidates of its own media, which the first test
    // already let through.
    return candidate == Effect::EffectMedia::VideoAudio && current != Effect::EffectMedia::Camera;
}

void createSwitchMenu(Window::BaseMenu& menu, const std::shared_ptr<Edit::Object>& object,
                      const std::shared_ptr<Effect::EffectBase>& effect, std::uint8_t type, bool replace)
{
    Effect::EffectService* registry = Effect::EffectService::current();
    if (registry == nullptr || !object || !effect)
        return;
    const std::uint8_t media = effect->media;
    auto isCandidate = [type, media](Effect::EffectMenuDefine& define) {
        // The type first: an alias reads its file for its media.
        if (define.getType() != type || !mediaFits(define.getMedia(), media))
            return false;
        // Only controls have this second condition; for the other types the object class is not
        // consulted.
        if (type == Effect::EffectType::Control) {
            const std::uint8_t objectClass = define.getObjectClass();
            return objectClass == Effect::EffectMedia::VideoAudio ||
                   objectClass == Effect::EffectMedia::ReplaceableControl;
        }
        return true;
    };
    // Plain pointers into the registry's own definitions, which the entries' commands keep as
    // well, so a definition must outlive the menu built from it.
    std::vector<Effect::EffectMenuDefine*> candidates;
    for (const auto& [name, define] : registry->getEffects())
        if (isCandidate(*define))
            candidates.push_back(define.get());
    for (const auto& alias : registry->getAliases())
        if (isCandidate(*alias))
            candidates.push_back(alias.get());
    // Effects and aliases are sorted together, so aliases mix with the effects instead of trailing
    // them.
    std::sort(candidates.begin(), candidates.end(),
              [](const MenuDefineBase* a, const MenuDefineBase* b) { return MenuDefineBase::isListedBefore(*a, *b); });

    // Throws "not found effect." for an effect the registry does not know.
    const std::wstring group = registry->findEffect(effect->name).label;
    for (Effect::EffectMenuDefine* definition : candidates) {
        if (definition->hide != 0 || definition->label != group)
            continue;
        // Only a replacing switch hands the old effect on; inputs and controls pass null. The
        // entry's command shares ownership, so the effect stays alive until that command is gone.
        std::shared_ptr<Effect::EffectBase> reference = replace ? effect : nullptr;
        Window::BaseMenu::Item item = menu.insertItem(definition->getDisplayName(),
                                                      [definition, object, reference = std::move(reference), replace] {
                                                          definition->setEffect(object, reference, replace);
                                                      });
        item.setRadio().setChecked(definition->isDefineOf(*effect));
    }
}

} // namespace

void createFilterEffectMenu(Window::BaseMenu& menu, std::shared_ptr<Edit::Object> object,
                            std::shared_ptr<Effect::EffectBase> effect)
{
    createSwitchMenu(menu, object, effect, Effect::EffectType::Filter, true);
}

void createInputEffectMenu(Window::BaseMenu& menu, std::shared_ptr<Edit::Object> object,
                           std::shared_ptr<Effect::EffectBase> effect)
{
    createSwitchMenu(menu, object, effect, Effect::EffectType::Input, false);
}

void createControlEffectMenu(Window::BaseMenu& menu, std::shared_ptr<Edit::Object> object,
                             std::shared_ptr<Effect::EffectBase> effect)
{
    createSwitchMenu(menu, object, effect, Effect::EffectType::Control, false);
}

} // namespace Menu
