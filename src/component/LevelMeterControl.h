#pragma once

// The level meter beside the preview picture: it shows a copy of the last
// level record it was given. So far it keeps the record and paints its
// background; the bars and the meter dialog come with the level meter's own
// work.

#include "render/MoviePlayer.h"
#include "window/WindowControlRenderTarget.h"

#include <cstdint>

namespace Component {

class LevelMeterControl : public Window::WindowControlRenderTarget {
public:
    // Peak, RMS, held peak and a fourth value per channel in dB (-60..60).
    using LevelRecord = Render::MoviePlayer::LevelRecord;

    LevelMeterControl(Window::ControlArea& area, std::int32_t x, std::int32_t y, std::int32_t width,
                      std::int32_t height);

    // Copies the record and repaints.
    void setRecord(const LevelRecord& next);
    // Every value back to -60, then a repaint.
    void reset();
    void procPaint() override;

    LevelRecord record;
    bool visible = true;
    std::int32_t paintCount = 0; // repaints so far (tests, diagnostics)
};

} // namespace Component
