#pragma once

// The colour editor's palette: one palette of the palette manager as 8 x 8
// cells (index = row x 8 + column, rows from the top). A click makes the
// cell's colour the editor's colour (one undo step); resting on a cell
// shows its preset name, palette and bytes. The cell menu stores the
// editor's colour in a cell, copies and pastes cell colours through the
// editor's copy buffer, and gives or takes a cell's preset name (a name
// lives in one cell of all palettes only). The palette menu switches
// palettes and creates new ones as copies of the shown colours without
// names. The shown palette's name is the editor's "SelectPalette".
//
// Without a palette manager (tools, tests) nothing is shown. Main thread
// only.

#include "edit/EditInstance.h"
#include "resource/FontResource.h"
#include "undo/UndoInstance.h"
#include "window/WindowControlRenderTarget.h"

#include <cstdint>
#include <memory>
#include <string>

namespace Effect {
class Palette;
class PaletteManager;
class PresetColorDefine;
} // namespace Effect

namespace Component {

class EffectColorSettingComponent;

class EffectColorPaletteControl : public Window::WindowControlRenderTarget,
                                  public Edit::EditInstance,
                                  public Undo::UndoInstance,
                                  public Resource::FontResource {
public:
    static constexpr std::int32_t kColumns = 8;
    static constexpr std::int32_t kRows = 8;

    EffectColorPaletteControl(EffectColorSettingComponent& owner, Window::ControlArea& area);

    // Shows the palette named name, else the manager's first; its name
    // becomes "SelectPalette". No repaint.
    void setPalette(const std::wstring& name);
    // The menu of palettes, then "新しいパレットを作成".
    void selectPalette();
    // Asks a name and makes a palette of the shown colours without names.
    void createPalette();
    // Asks the preset name and label of cell index.
    void setPresetName(std::int32_t index);

    // The cell at (x, y) in control pixels, clamped into the grid.
    std::int32_t cellAt(std::int32_t x, std::int32_t y) const;
    // The tooltip text of cell index.
    std::wstring cellToolTip(std::int32_t index) const;

    void procMouseMove(std::int32_t x, std::int32_t y) override;
    void procMouseDown(std::int32_t x, std::int32_t y) override;
    void procMouseLeave() override;
    void procContextMenu(std::int32_t x, std::int32_t y) override;
    void procMouseHover() override;
    void procPaint() override;

    EffectColorSettingComponent* owner;
    std::shared_ptr<Effect::Palette> palette;
    std::int32_t hoverIndex = -1;
    bool menuOpen = false;

private:
    // Saves the shown palette and rebuilds the preset colours in an edit
    // scope that refreshes the time-curve editor and the object listeners.
    void savePalette();
    void reloadPresetColor(Effect::PaletteManager& manager);
    static Effect::PresetColorDefine* findPresetColor(Effect::PaletteManager& manager, const std::wstring& name);
};

} // namespace Component
