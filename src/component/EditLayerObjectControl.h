#pragma once

// The object area of the timeline, right of the layer names and below the
// ruler. So far a least control that fills its background; the objects,
// the grid, the cursor and the mouse handling follow.

#include "window/WindowControlRenderTarget.h"

namespace Component {

class EditComponent;

class EditLayerObjectControl : public Window::WindowControlRenderTarget {
public:
    EditLayerObjectControl(EditComponent& owner, Window::WindowControl& parent, std::int32_t x, std::int32_t y,
                           std::int32_t width, std::int32_t height);
    // "Background" over the whole area.
    void procPaint() override;

    EditComponent* owner;
};

} // namespace Component
