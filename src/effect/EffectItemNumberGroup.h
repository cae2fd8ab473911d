#pragma once

// The item "Group" (kind 20) that joins number items (X and Y, or X, Y and
// Z) so that anchors and the setting window move them together while it is
// linked. Text form "1" or "0" for linked, read back like a check.

#include "effect/EffectItem.h"

#include <initializer_list>

namespace Render {
class RenderObject;
}

namespace Effect {

class EffectItemNumber;

class EffectItemNumberGroup : public EffectItem {
public:
    // Stores itself as the group of each member; linked from the start.
    EffectItemNumberGroup(ItemList& owner, std::wstring name, std::initializer_list<EffectItemNumber*> members);

    void copyFrom(const EffectItem& other) override;
    bool isEqual(const EffectItem& other) const override;
    // Copies members and linked; registered nowhere.
    std::unique_ptr<EffectItem> clone() const override;
    std::string toString() const override;
    // Throws "invalid stoi argument" when the text holds no number.
    void fromString(const std::string& text) override;

    // "[" + member names joined by "," + "]", translated through the
    // "Effect" table when translation is active.
    std::wstring getGroupName() const;
    // The number item's rule for editable section points, applied to the
    // largest value count among the members.
    bool isEditableAt(const Render::RenderObject& object) const;

    std::vector<EffectItemNumber*> members;
    bool linked = true;

private:
    EffectItemNumberGroup(const EffectItemNumberGroup& source, std::nullptr_t);
};

} // namespace Effect
