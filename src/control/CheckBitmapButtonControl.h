#pragma once

// A check button showing one of two bitmaps, not framed: its background
// does not change with the state, only the bitmap does.

#include "control/CheckButtonControl.h"

namespace Control {

class CheckBitmapButtonControl : public CheckButtonControl {
public:
    CheckBitmapButtonControl(Window::ControlArea& area, std::int32_t x, std::int32_t y, std::int32_t width,
                             std::int32_t height);
    CheckBitmapButtonControl(Window::WindowControl& parent, std::int32_t x, std::int32_t y, std::int32_t width,
                             std::int32_t height);

    // The bitmap of the state stretched over the whole button.
    void drawContent() override;

    const Platform::Bitmap* bitmapOn = nullptr;  // not owned
    const Platform::Bitmap* bitmapOff = nullptr; // not owned
};

} // namespace Control
