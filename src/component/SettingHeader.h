#pragma once

// The fixed row above the effect panels of the object setting window. So
// far an empty row in "Background" that keeps the frame its section gauge
// is to show (the gauge and the add-filter button come with the header's
// own work).

#include "window/WindowControlRenderTarget.h"

#include <cstdint>

namespace Component {

class SettingHeader : public Window::WindowControlRenderTarget {
public:
    SettingHeader(Window::ControlArea& area, std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height);

    void procPaint() override;
    // Takes the state of the shown object (the setting window calls it
    // after every change of what it shows).
    void update();

    // The frame the gauge shows.
    std::int32_t gaugeFrame = 0;
    // Updates since the header was made.
    std::int32_t updateCount = 0;
};

} // namespace Component
