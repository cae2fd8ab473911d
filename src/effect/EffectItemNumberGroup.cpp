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
    std::size_t largest = 0;
    for (const EffectItemNumber* member : members)
        largest = std::max(largest, member->values.size());
    const auto count = static_cast<std::int32_t>(largest);
    const auto& position = object.sectionPosition;
    std::int32_t point = -1;
    if (object.object && object.frame == object.object->end)
        point = position.sectionCount;
    else if (position.offset == 0.0)
        point = position.sectionIndex;
    if (point < 0)
        return count < 2;
    const std::int32_t sections = object.object ? object.object->getSectionCount() : position.sectionCount;
    if (point == 0 || point >= sections)
        return true;
    return count < 2 || count == sections + 1;
}

} // namespace Effect
