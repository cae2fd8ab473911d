#pragma once

// A button showing a vector icon scaled over it. A flat icon button (not
// framed, no icon brush) shows its icon in the state body colours, so that
// hovering changes only the icon's colour.

#include "control/ButtonControl.h"
#include "control/VectorIcon.h"

namespace Control {

class IconButtonControl : public ButtonControl {
public:
    IconButtonControl(Window::ControlArea& area, std::int32_t x, std::int32_t y, std::int32_t width,
                      std::int32_t height);
    IconButtonControl(Window::WindowControl& parent, std::int32_t x, std::int32_t y, std::int32_t width,
                      std::int32_t height);

    // Background: without frame and icon brush, the background brush when
    // set (else nothing); with both a background and an icon brush and the
    // button neither hovered nor pressed, the background brush; otherwise
    // the state body colour. The icon in the icon brush, else the text
    // colour when framed, else the state body colour. The frame when framed.
    void procPaint() override;

    const VectorIcon* icon = nullptr; // a static record; may be null
    bool framed = false;
    Platform::Brush* backgroundBrush = nullptr; // not owned; may be null
    Platform::Brush* iconBrush = nullptr;       // not owned; may be null
};

} // namespace Control
