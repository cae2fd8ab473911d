#pragma once

// The title strip at the top of a pane: the full width, TitleHeaderHeight
// + 2 pixels high; a "TitleHeader" band of TitleHeaderHeight with the title
// (translated through the menu table) and an optional note after it
// (untranslated), both in the small variant of the "Control" font, over a
// 2-pixel "Background" line. It is no mouse target: presses reach the pane.

#include "resource/FontResource.h"
#include "window/WindowControlRenderTarget.h"

#include <string>

namespace Resource {
class TextFormat;
}

namespace Control {

class TitleHeaderControl : public Window::WindowControlRenderTarget, public Resource::FontResource {
public:
    // At the top of the area, its full width, TitleHeaderHeight + 2 high.
    TitleHeaderControl(Window::ControlArea& area, std::wstring title);

    void procPaint() override;

    std::wstring title;
    std::wstring note;
    Resource::TextFormat* textFormat = nullptr; // the small "Control" font of the drawing resources
};

} // namespace Control
