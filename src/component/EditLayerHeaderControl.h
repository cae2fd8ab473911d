#pragma once

// The layer name column of the timeline, left of the object area. So far a
// least control that fills its background; the layer names, their marks and
// their mouse handling follow.

#include "window/WindowControlRenderTarget.h"

namespace Component {

class EditComponent;

class EditLayerHeaderControl : public Window::WindowControlRenderTarget {
public:
    EditLayerHeaderControl(EditComponent& owner, Window::WindowControl& parent, std::int32_t x, std::int32_t y,
                           std::int32_t width, std::int32_t height);
    // "LayerHeader" over the whole column.
    void procPaint() override;

    EditComponent* owner;
};

} // namespace Component
