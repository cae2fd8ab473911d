#pragma once

// The undo record of the colour editor's own two colours: the current colour
// and the old colour shown in the preview's corner. The preview's exchange
// changes both without touching any effect item when no item is bound, and
// together with the item when one is: undo must bring both back at once.
//
// The undo target is a small shared object naming the pane (the pane lives
// from start-up to shutdown, longer than any history).

#include "media/ColorHelper.h"
#include "undo/UndoItemTemplate.h"

#include <memory>

namespace Edit {
class UpdateSection;
}
namespace Undo {
class UndoService;
}

namespace Component {

class EffectColorSettingComponent;

struct ColorSetting {
    EffectColorSettingComponent* pane = nullptr;
};

struct ColorSettingUndoUpdate {
    Media::ColorF color;
    Media::ColorF oldColor;

    // The pane's colour and old colour.
    static void store(ColorSettingUndoUpdate& record, const ColorSetting& target);
    // Writes both back into the pane and asks the scope to reload the
    // setting window's item values and the colour editor.
    static void restore(const ColorSettingUndoUpdate& record, Edit::UpdateSection& scope,
                        const std::shared_ptr<ColorSetting>& target);
    // Changed when any of the eight floats differs bit for bit (a NaN or a
    // negative zero counts as a change, as the bytes say).
    static bool commit(ColorSettingUndoUpdate& before, ColorSettingUndoUpdate& after);
};

using ColorSettingItem = Undo::UndoItemTemplate<ColorSetting, ColorSettingUndoUpdate>;

// Queues a colour-setting item for pane, its "before" taken now.
void pushColorSetting(Undo::UndoService& undo, EffectColorSettingComponent& pane);

} // namespace Component
