#pragma once

// A static text: left and vertically centred (mode 0), centred both ways
// (1), or left and cut with an ellipsis to the width less 4 (2), with an
// optional background and a 2-pixel frame, inside which the text moves by
// 2. It is no mouse target: presses reach what lies beneath.

#include "resource/FontResource.h"
#include "window/WindowControlRenderTarget.h"

#include <string>

namespace Resource {
class TextFormat;
}

namespace Control {

class TextControl : public Window::WindowControlRenderTarget, public Resource::FontResource {
public:
    enum Alignment : std::int32_t { Left = 0, Centre = 1, LeftEllipsis = 2 };

    // On a control area or inside a parent control, at the relative
    // rectangle (Window::WindowControl).
    TextControl(Window::ControlArea& area, std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height,
                std::wstring text, std::int32_t alignmentMode);
    TextControl(Window::WindowControl& parent, std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height,
                std::wstring text, std::int32_t alignmentMode);
    // Width wide at x, from the top to the bottom of the parent, mode 0.
    TextControl(Window::ControlArea& area, std::int32_t x, std::int32_t width, std::wstring text);
    TextControl(Window::WindowControl& parent, std::int32_t x, std::int32_t width, std::wstring text);

    void procPaint() override;

    std::wstring text;
    std::int32_t alignmentMode = Left;
    Resource::TextFormat* textFormat = nullptr; // "Control" of the drawing resources
    // Not owned. The text brush null draws in the style colour "Text", read
    // at drawing time; the others null draw nothing.
    Platform::Brush* textBrush = nullptr;
    Platform::Brush* backgroundBrush = nullptr;
    Platform::Brush* frameBrush = nullptr;
};

} // namespace Control
