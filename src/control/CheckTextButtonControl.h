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
    // Empty: the owner sets text, state and rectangle.
    CheckTextButtonControl();

    void drawContent() override;

    Resource::TextFormat* textFormat = nullptr; // "Control" of the drawing resources
    std::wstring text;
};

} // namespace Control
