#pragma once

// The layer name column of the timeline, left of the object area: one row
// per visible layer with the layer's name, its hidden, locked and hovered
// state. A click shows or hides a layer, Ctrl+click selects its objects,
// dragging a row moves the layer to another index (one undo step however
// many rows it crosses), the wheel scrolls by one layer, and the context
// menu locks, shows, renames, solos, inserts and deletes layers. Every
// change runs in an edit scope with undo. Main thread only.

#include "edit/EditInstance.h"
#include "event/EventInstance.h"
#include "resource/FontResource.h"
#include "undo/UndoInstance.h"
#include "window/WindowControlRenderTarget.h"

#include <cstdint>
#include <functional>

namespace Component {

class EditComponent;

class EditLayerHeaderControl : public Edit::EditInstance,
                               public Event::EventInstance,
                               public Undo::UndoInstance,
                               public Window::WindowControlRenderTarget,
                               public Resource::FontResource {
public:
    EditLayerHeaderControl(EditComponent& owner, Window::WindowControl& parent, std::int32_t x, std::int32_t y,
                           std::int32_t width, std::int32_t height);

    void procMouseMove(std::int32_t x, std::int32_t y) override;
    void procMouseDrag(std::int32_t x, std::int32_t y) override;
    void procKeyRelease() override;
    void procMouseDown(std::int32_t x, std::int32_t y) override;
    void procMouseUp(std::int32_t x, std::int32_t y) override;
    void procRButtonDown(std::int32_t x, std::int32_t y) override;
    void procMouseLeave() override;
    void procMouseRelease() override;
    void procMouseWheel(std::int32_t x, std::int32_t y, std::int32_t delta) override;
    void procContextMenu(std::int32_t x, std::int32_t y) override;
    void procPaint() override;

    // ---- the menu's actions on one layer, each in its own edit scope ----
    void toggleLock(std::int32_t layer);
    void toggleHide(std::int32_t layer);
    // Flips one of the layer's 0/1 flags as one undo step.
    void toggleFlag(std::int32_t layer, std::uint8_t Edit::Layer::*flag);
    // Asks the name with the text dialog "レイヤー名を変更"; an empty text is
    // a name too (the default one shows).
    void rename(std::int32_t layer);
    // Hides every other layer when none is hidden, else shows all.
    void solo(std::int32_t layer);
    // A fresh layer at the index: the slot after the last used layer moves
    // there, the layers from there down by one.
    void insert(std::int32_t layer);
    // Takes the layer's objects off and moves its slot to the end with
    // fresh settings.
    void remove(std::int32_t layer);

    std::int32_t getHoverLayer() const { return hoverLayer_; }

    EditComponent* owner;
    // Set by the owner: "LayerHeight" and the name's offset in a row.
    std::int32_t rowHeight = 1;
    std::int32_t textOffset = 0;
    // Called with a layer whose hover state changed; the owner repaints
    // that row here and in the object area.
    std::function<void(std::int32_t layer)> hoverCallback;

private:
    std::int32_t layerAt(std::int32_t y) const;
    void setHover(std::int32_t layer);
    void repaintRow(std::int32_t layer);
    void paintRow(std::int32_t layer, std::int32_t scrollLayer, std::int32_t width);

    std::int32_t hoverLayer_ = -1;
    // Set from the first layer move of a drag to the press's end.
    bool layerDrag_ = false;
};

} // namespace Component
