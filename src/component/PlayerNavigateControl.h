#pragma once

// The player bar below the preview picture. So far it paints its background
// and repaints on update; its buttons and the frame gauge come with the
// player bar's own work.

#include "window/WindowControlRenderTarget.h"

#include <cstdint>

namespace Component {

class PlayerNavigateControl : public Window::WindowControlRenderTarget {
public:
    PlayerNavigateControl(Window::ControlArea& area, std::int32_t x, std::int32_t y, std::int32_t width,
                          std::int32_t height);

    // Shows the playback position again (a repaint).
    void update();
    void procPaint() override;

    std::int32_t paintCount = 0; // repaints so far (tests, diagnostics)
};

} // namespace Component
