#pragma once

// One button of the scene list: a scene's icon and name. A click (a press
// and release without a drag) makes the scene current; dragging the button
// up or down past its neighbour's middle, by more than 4 pixels, swaps the
// two scenes' display orders; the right button opens the scene's menu;
// resting on it shows the scene's information. Scene 0 never moves, so the
// first scene always stays first.
//
// With L the style value "ListItemHeight": the button is L + 2 high, its
// body (0, 0)-(width, L) with the icon (PNG resource 142) in (3, 3)-(L - 3,
// L - 3) and the name from x = L, above a 2-pixel "Grouping" strip. The
// current scene's body is "ButtonBodySelect" whatever the mouse does.
// Main thread only.

#include "control/ButtonControl.h"
#include "control/ListItemControl.h"
#include "resource/FontResource.h"

#include <cstdint>
#include <memory>

namespace Edit {
class Scene;
}

namespace Component {

class SceneListComponent;

class SceneButtonControl : public Control::ButtonControl, public Control::ListItemBase, public Resource::FontResource {
public:
    // A button of pane's list for scene, itemHeight = "ListItemHeight".
    SceneButtonControl(SceneListComponent& pane, Control::ListItemControl& list, std::int32_t itemHeight,
                       std::shared_ptr<Edit::Scene> scene);
    ~SceneButtonControl() override;

    // The press: the drag cursor (32652, or the forbidden cursor for scene
    // 0) from the button's place in the list.
    void procMouseDown(std::int32_t x, std::int32_t y) override;
    // Reorders while pressed and movable.
    void procMouseDrag(std::int32_t dx, std::int32_t dy) override;
    // A release without a drag switches to the scene.
    void procMouseUp(std::int32_t x, std::int32_t y) override;
    void procMouseRelease() override;
    void procContextMenu(std::int32_t x, std::int32_t y) override;
    void procMouseHover() override;
    void procPaint() override;

    // The display order of the scene; scene 0 cannot move.
    int getOrder() const override;
    void setOrder(int order) override;
    bool isMovable() const override;

    // One step of the reordering with dy the pointer's y relative to the
    // button's top: swaps with the neighbour above or below when dy passes
    // the threshold. True when the buttons swapped.
    bool dragTo(std::int32_t dy);
    // The body's style brush entry.
    std::size_t bodyColor() const;

    SceneListComponent* pane;
    std::shared_ptr<Edit::Scene> scene;
    std::int32_t itemHeight;
    bool buttonPressed = false;
    bool menuOpen = false;
};

} // namespace Component
