/*
 * Joins several number items under one linked switch, the only state that copyFrom, isEqual and
 * the text form deal with. The constructor ties both directions: the group keeps raw pointers to
 * its members, and each member points back to it. Naming and the editability test read through
 * those pointers, so the members must still exist when either is called.
 */
#include "effect/EffectItemNumberGroup.h"

#include "edit/Object.h"
#include "effect/EffectItemNumber.h"
#include "render/RenderObject.h"
#include "system/NumberText.h"
#include "translate/TranslateService.h"

#include <algorithm>

namespace Effect {

EffectItemNumberGroup::EffectItemNumberGroup(ItemList& owner, std::wstring name,
                                             std::initializer_list<EffectItemNumber*> members)
    : EffectItem(owner, ItemKind::NumberGroup, std::move(name)), members(members)
{
    for (EffectItemNumber* member : this->members)
        member->group = this;
}

// The copy lists the same member items as the source and leaves their group pointers alone, so
// they still name the source group.
EffectItemNumberGroup::EffectItemNumberGroup(const EffectItemNumberGroup& source, std::nullptr_t)
    : EffectItem(source, nullptr), members(source.members), linked(source.linked)
{
}

void EffectItemNumberGroup::copyFrom(const EffectItem& other)
{
    linked = other.to<EffectItemNumberGroup>().linked;
}

bool EffectItemNumberGroup::isEqual(const EffectItem& other) const
{
    return linked == other.to<EffectItemNumberGroup>().linked;
}

std::unique_ptr<EffectItem> EffectItemNumberGroup::clone() const
{
    return std::unique_ptr<EffectItem>(new EffectItemNumberGroup(*this, nullptr));
}

std::string EffectItemNumberGroup::toString() const
{
    return linked ? "1" : "0";
}

void EffectItemNumberGroup::fromString(const std::string& text)
{
    linked = System::textToInt(text) != 0;
}

std::wstring EffectItemNumberGroup::getGroupName() const
{
    std::wstring text = L"[";
    for (std::size_t i = 0; i < members.size(); ++i) {
        if (i != 0)
            text += L",";
        if (Translate::TranslateService::isEnabled())
            text += Translate::TranslateService::getText(Translate::TranslateService::Table::Effect, members[i]->name);
        else
            text += members[i]->name;
    }
    return text + L"]";
}

bool EffectItemNumberGroup::isEditableAt(const Render::RenderObject& object) const
{
    // Members may hold different numbers of values: with counts 2 and 5 the group is tested as 5,
    // without members as 0.
    std::size_t largest = 0;
    for (const EffectItemNumber* member : members)
        largest = std::max(largest, member->values.size());
    return EffectItemNumber::isEditableWithCount(object, static_cast<std::int32_t>(largest));
}

} // namespace Effect
