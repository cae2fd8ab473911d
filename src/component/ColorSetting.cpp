/*
 * Saves the colour pane's two colours before and after a change and writes them back on undo or
 * redo; pushColorSetting starts the sequence by taking the "before" record.
 */
#include "component/ColorSetting.h"

#include "component/EffectColorSettingComponent.h"
#include "edit/UpdateSection.h"
#include "undo/UndoService.h"

#include <cstring>

namespace Component {

void ColorSettingUndoUpdate::store(ColorSettingUndoUpdate& record, const ColorSetting& target)
{
    // Without a pane the record keeps the colours it already holds.
    if (target.pane == nullptr)
        return;
    record.color = target.pane->color;
    record.oldColor = target.pane->oldColor;
}

void ColorSettingUndoUpdate::restore(const ColorSettingUndoUpdate& record, Edit::UpdateSection& scope,
                                     const std::shared_ptr<ColorSetting>& target)
{
    // Set before the pane test, so both reloads are requested even when there is no pane to write
    // to.
    scope.updateEffectState = true;
    scope.updateColorSetting = true;
    if (target && target->pane != nullptr)
        target->pane->restoreColors(record.color, record.oldColor);
}

bool ColorSettingUndoUpdate::commit(ColorSettingUndoUpdate& before, ColorSettingUndoUpdate& after)
{
    const float first[8] = {before.color.r,    before.color.g,    before.color.b,    before.color.a,
                            before.oldColor.r, before.oldColor.g, before.oldColor.b, before.oldColor.a};
    const float second[8] = {after.color.r,    after.color.g,    after.color.b,    after.color.a,
                             after.oldColor.r, after.oldColor.g, after.oldColor.b, after.oldColor.a};
    return std::memcmp(first, second, sizeof first) != 0;
}

void pushColorSetting(Undo::UndoService& undo, EffectColorSettingComponent& pane)
{
    auto item = std::make_unique<ColorSettingItem>(std::make_shared<ColorSetting>(ColorSetting{&pane}));
    // The pane's colours must still be the old ones here, so call this function ahead of the
    // change.
    item->storeBefore();
    undo.pushItem(std::move(item));
}

} // namespace Component
