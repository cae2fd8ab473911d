#pragma once

// A button showing a bitmap stretched over it, optionally framed and on a
// background brush.

#include "control/ButtonControl.h"

namespace Control {

class BitmapButtonControl : public ButtonControl {
public:
    BitmapButtonControl(Window::ControlArea& area, std::int32_t x, std::int32_t y, std::int32_t width,
                        std::int32_t height);
    BitmapButtonControl(Window::WindowControl& parent, std::int32_t x, std::int32_t y, std::int32_t width,
                        std::int32_t height);

    // With a background brush: the state body colour when framed, hovered or
    // pressed, else that brush (without one nothing is filled); the bitmap
    // over the whole button; the frame when framed.
    void procPaint() override;

    const Platform::Bitmap* bitmap = nullptr; // not owned
    bool framed = false;
    Platform::Brush* backgroundBrush = nullptr; // not owned; may be null
};

} // namespace Control
