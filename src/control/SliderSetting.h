#pragma once

// The slider options of the setting window (section "Setting" of the main
// ini), read by every slider input: one process-wide record, so that the
// controls need not know the setting window, which builds after them. The
// setting window binds its "Setting" group to these fields; tests set them
// directly. Main thread only.

#include <cstdint>

namespace Control {

struct SliderSetting {
    // Non-zero: the pointer is hidden and held in place while a slider is
    // dragged.
    std::int32_t slideMouseHidden = 0;
    // Non-zero: sliders hide their minus and plus buttons.
    std::int32_t sliderButtonHidden = 0;
    // Zero: sliders show the bar at the value's position.
    std::int32_t sliderCursorHidden = 0;
    // The basis of the drag amount: 0 one whole value per pixel, 1 the
    // range over the screen width, other values the range over the slider.
    std::int32_t sliderMoveMode = 1;
    // Percent applied to the drag amount.
    std::int32_t sliderMoveRatio = 100;
    // Non-zero: a plain press sets the value from the pointer position,
    // Shift switching back to relative dragging.
    std::int32_t sliderDirectMove = 0;
};

// The record the sliders read.
SliderSetting& sliderSetting();

} // namespace Control
