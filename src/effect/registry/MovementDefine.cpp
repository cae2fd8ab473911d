/*
 * Supplies the text a movement menu shows, looked up again on each call, while the prototype's
 * name stays untranslated.
 */
#include "effect/registry/MovementDefine.h"

#include "translate/TranslateService.h"

namespace Effect {

std::wstring MovementDefine::getDisplayName() const
{
    if (Translate::TranslateService::isEnabled())
        return Translate::TranslateService::getText(Translate::TranslateService::Table::Effect, prototype->name);
    return prototype->name;
}

} // namespace Effect
