#pragma once

// The control inside the preview's picture holder that paints the picture
// and the anchors over "OutsideDisplay": nearest-neighbour from 100 % on so
// pixels stay sharp, area-averaged when reduced (fit or below 100 %). Mouse
// handling, hit tests and anchor drawing are the anchor control's.

#include "anchor/AnchorControl.h"
#include "event/EventInstance.h"

#include <array>
#include <cstdint>

namespace Component {

class PreviewControl;

class PreviewVideoControl : public Anchor::AnchorControl, public Event::EventInstance {
public:
    PreviewVideoControl(Window::WindowControl& parent, std::int32_t x, std::int32_t y, std::int32_t width,
                        std::int32_t height, PreviewControl& owner);

    // Places the picture (getPictureRect), fills the control, draws the
    // picture, remaps the anchors when the picture moved, draws them.
    void procPaint() override;

    PreviewControl* owner;
    // The picture rectangle last drawn: left, top, right, bottom.
    std::array<float, 4> lastRect{};
};

} // namespace Component
