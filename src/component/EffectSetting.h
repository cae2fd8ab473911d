#pragma once

// One panel of the object setting window: a title row over the item
// controls of one effect. The panel of the object's input also carries the
// output effect that follows it in the chain: its items come first. Filters
// and controls have a panel each; outputs never have one of their own.
//
// The title row (EffectSettingHeader under a 2-pixel separator) names the
// effect ("input [output]" for the input panel) and carries the switches:
// enable, lock, the filter/input/control switch menu, and on the input
// panel the object's clipping and camera flags; each is one edit command
// with its undo step. The fold button hides the item controls (the fold
// flag is the effect's hide flag, saved with the project; no undo).
//
// The context menu adds, deletes, cuts, copies and pastes filters through
// the setting window's effect clipboard, switches input and output, resets
// or stores the defaults, makes aliases and folds every panel. The
// clipboard holds copies (same definition, item values, disable, fold and
// lock flags) made when cut or copied, so later edits of the originals, or
// an undo of the cut, never change what a paste inserts.
//
// A filter panel whose chain neighbour is a filter is reordered by dragging
// it (one undo step for the whole drag); a file dropped on the panel goes
// to its first file or figure item when the effect accepts it.
//
// The panel fills itself with "GroupingSelect" while selected (then with a
// 2-pixel "BorderFocus" frame), else "Grouping", and paints its row and
// controls. Main thread only; made and destroyed by the setting window.

#include "component/EffectItemBaseControl.h"
#include "component/EffectSettingHeader.h"
#include "control/EditFocusGroup.h"
#include "control/LayoutControl.h"
#include "control/RectControl.h"
#include "undo/UndoInstance.h"
#include "window/ControlArea.h"
#include "window/WindowControlRenderTarget.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Edit {
class Object;
}
namespace Effect {
class EffectBase;
class EffectItem;
} // namespace Effect
namespace Window {
class PopupMenu;
}

namespace Component {

class SettingComponent;

// The selected flag of a panel and the process-wide selected effect (the
// one selected panel's, or none).
class EffectSettingSelect {
public:
    // The selected panel, if any, loses its flag and repaints; no effect is
    // selected afterwards.
    static void clearSelection();

    bool selected = false;
    static Effect::EffectBase* selectedEffect;
};

class EffectSetting : public EffectSettingSelect, public Window::WindowControlRenderTarget, public Undo::UndoInstance {
public:
    // A panel for a filter or control effect.
    EffectSetting(SettingComponent& window, Window::ControlArea& area, std::shared_ptr<Effect::EffectBase> effect);
    // The input panel, also carrying the output effect.
    EffectSetting(SettingComponent& window, Window::ControlArea& area, std::shared_ptr<Effect::EffectBase> input,
                  std::shared_ptr<Effect::EffectBase> output);
    ~EffectSetting() override;

    // Drops the item controls; unless the effect is folded, makes one for
    // each item that shows one: the output's items first on the input panel.
    void createItemControls();
    // The control showing item, or null.
    EffectItemBaseControl* findItemControl(const Effect::EffectItem* item) const;
    // The title row's height, SettingItemHeight + 4.
    std::int32_t getHeaderHeight() const { return headerHeight; }
    // Takes the effect's enable and lock states into the title row.
    void updateHeaderState();
    // Adds the title row's buttons right to left and places the title.
    void buildHeader();
    // Whether this is the first panel of the window (also when it has none).
    bool isFirstPanel() const;
    // Makes this the one selected panel (repainted), clearing any other.
    void select();

    // ---- commands (on the shown object) ----
    // Flips the fold flag and lays the window out again; no undo.
    void foldEffect();
    // Folds every effect of the object when any is unfolded, else unfolds
    // every one; no undo.
    void foldAllEffects();
    void deleteEffect();
    void cutEffect();
    void copyEffect();
    void cutAfterEffect();
    void copyAfterEffect();
    // Inserts the clipboard's filters that fit the object right after this
    // panel's effect, in clipboard order, as one undo step.
    void pasteEffect();
    // The item values of the definition's stored default (also for the
    // output on the input panel), one undo step.
    void setDefaultSetting();
    void saveDefaultSetting();
    void resetDefaultSetting();
    void createAlias();
    // The effect context menu (see above), without the window's own part.
    void createMenu(Window::PopupMenu& menu);
    // The kind passed to the filter-add menu: the first effect's
    // object-class byte, but for an input chain of class 3 the output's
    // media byte.
    std::uint8_t getAddMenuObjectCode() const;
    // The same for object's chain (0 for an empty chain); the header's
    // add-filter button passes it too.
    static std::uint8_t getAddMenuObjectCode(const Edit::Object& object);
    // A new effect of effect's definition with its item values and its
    // disable, fold and lock flags: what the clipboard stores.
    static std::shared_ptr<Effect::EffectBase> makeClipboardCopy(const Effect::EffectBase& effect);
    // The edit focus group of the panel being built: the edit fields of the
    // item controls made in one createItemControls make it on first use and
    // join it, so that Tab cycles through one panel's fields only. Empty
    // outside a build.
    static std::shared_ptr<Control::EditFocusGroup::Members>& buildFocusGroup();
    // An edit field joins the group of the panel being built (made on first use).
    static void joinBuildFocusGroup(Control::EditFocusGroup& edit);

    // A press on a movable filter (a filter with a filter beside it in the
    // chain) starts the reordering drag with the vertical-scroll cursor and
    // selects the panel; on anything else the not-allowed cursor holds the
    // mouse and nothing is selected.
    void procMouseDown(std::int32_t x, std::int32_t y) override;
    // Swaps the filter with its neighbour once the pointer is far enough
    // past the panel's edge.
    void procMouseDrag(std::int32_t dx, std::int32_t dy) override;
    // Commits the drag's undo step (when anything moved), tells the
    // object-changed listeners and clears the selection.
    void procMouseRelease() override;
    void procContextMenu(std::int32_t x, std::int32_t y) override;
    bool procDragOver(std::int32_t x, std::int32_t y, Window::DropRecord& record) override;
    bool procDrop(std::int32_t x, std::int32_t y, Window::DropRecord& record) override;
    void procDragLeave() override;
    void procPaint() override;
    void procMove() override;

    SettingComponent* settingWindow;
    // The current drag has begun an undo group.
    bool dragUndoOpen = false;
    std::shared_ptr<Effect::EffectBase> effect;
    std::shared_ptr<Effect::EffectBase> output;
    std::int32_t headerHeight;
    // The panel's own controls: the body (the whole panel, the parent of
    // the item controls) and the title row.
    Window::ControlArea panelArea;
    Control::LayoutControl body;
    Control::LayoutControl titleRow;
    Control::RectControl separator;
    EffectSettingHeader header;
    std::vector<std::shared_ptr<EffectItemBaseControl>> itemControls;

private:
    void build();
    // The shown object, or null.
    std::shared_ptr<Edit::Object> shownObject() const;
    // The index of this panel in the window's list, or -1.
    std::ptrdiff_t panelIndex() const;
    // The chain index of effect in the shown object, or -1.
    std::ptrdiff_t chainIndex() const;
    bool isChainFilter(std::ptrdiff_t index) const;
    // Swaps the panel with the one before (-1) or after (+1) and the filter
    // with its chain neighbour; the first move of a drag begins its undo
    // group.
    void moveBy(std::int32_t direction);
    // The control of the first file or figure-select item, or null.
    EffectItemBaseControl* findFileControl() const;
    // Relayout and repaint of the whole window after a fold.
    void relayoutWindow();
};

} // namespace Component
