#pragma once

// A button showing a text in the style font "Control", in one of three
// alignment modes: 0 centred; 1 left, with a drop-down mark at the right
// end; 2 centred, cut with an ellipsis to the button's width less 4.
// Offsets are at least 3 pixels; a text wider than the button starts at 3
// and is clipped.

#include "control/ButtonControl.h"
#include "resource/FontResource.h"

namespace Resource {
class TextFormat;
}

namespace Control {

class TextButtonControl : public ButtonControl, public Resource::FontResource {
public:
    enum Alignment : std::int32_t { Centre = 0, LeftWithMark = 1, CentreEllipsis = 2 };

    // On a control area or inside a parent control, at the relative
    // rectangle (Window::WindowControl).
    TextButtonControl(Window::ControlArea& area, std::int32_t x, std::int32_t y, std::int32_t width,
                      std::int32_t height, std::int32_t alignmentMode);
    TextButtonControl(Window::WindowControl& parent, std::int32_t x, std::int32_t y, std::int32_t width,
                      std::int32_t height, std::int32_t alignmentMode);
    // Width wide at (0, 0), the parent's full height, mode 0.
    TextButtonControl(Window::ControlArea& area, std::int32_t width, std::wstring text);
    TextButtonControl(Window::WindowControl& parent, std::int32_t width, std::wstring text);
    // The relative rectangle (0, 0, 0, 0), mode 0: the owner places it.
    explicit TextButtonControl(Window::ControlArea& area);
    explicit TextButtonControl(Window::WindowControl& parent);
    // Inside another text button: without this the (deleted) copy would be
    // the better match for such a parent.
    explicit TextButtonControl(TextButtonControl& parent)
        : TextButtonControl(static_cast<Window::WindowControl&>(parent))
    {
    }

    void procPaint() override;

    Resource::TextFormat* textFormat = nullptr; // "Control" of the drawing resources
    std::wstring text;
    std::int32_t alignmentMode = Centre;
};

} // namespace Control
