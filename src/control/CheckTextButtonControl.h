#pragma once

// A framed check button showing a text in the style font "Control", bright
// ("Text") when on and dim ("TextDisable") when off, centred with offsets of
// at least 2.

#include "control/CheckButtonControl.h"
#include "resource/FontResource.h"

namespace Resource {
class TextFormat;
}

namespace Control {

class CheckTextButtonControl : public CheckButtonControl, public Resource::FontResource {
public:
    // The relative rectangle (0, 0, 0, 0): the owner sets text, state and
    // rectangle.
    explicit CheckTextButtonControl(Window::ControlArea& area);
    explicit CheckTextButtonControl(Window::WindowControl& parent);
    // Inside another check text button: without this the (deleted) copy
    // would be the better match for such a parent.
    explicit CheckTextButtonControl(CheckTextButtonControl& parent)
        : CheckTextButtonControl(static_cast<Window::WindowControl&>(parent))
    {
    }

    void drawContent() override;

    Resource::TextFormat* textFormat = nullptr; // "Control" of the drawing resources
    std::wstring text;
};

} // namespace Control
