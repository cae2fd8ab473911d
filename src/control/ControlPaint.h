#pragma once

// What every control of this library does to paint: one drawing pass
// clipped to the control's visible rectangle, with the origin at the full
// rectangle's top-left, and its colours read from the style brushes by
// entry at drawing time.

#include "media/RenderTarget.h"
#include "window/WindowControlRenderTarget.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace Resource {
class TextFormat;
}

namespace Control {

// Whether the control has anything to paint: bound to a render target
// (controls made without a window service have none until their pane binds
// them), visible, with a visible rectangle that is not empty.
bool canPaint(const Window::WindowControlRenderTarget& control);

// The drawing pass of one procPaint: opened on the visible rectangle
// (absolute), the origin moved to the full rectangle's top-left; its end
// restores both and ends the pass.
class PaintPass {
public:
    explicit PaintPass(Window::WindowControlRenderTarget& control);
    PaintPass(const PaintPass&) = delete;
    PaintPass& operator=(const PaintPass&) = delete;

private:
    Media::RenderTarget::DrawScope scope_;
};

// The style brush of the entry (Window::StyleBrushList numbering).
Platform::Brush* styleBrush(Window::WindowControlRenderTarget& control, std::size_t entry);

// A text measured in a text format: its metrics raised to whole pixels.
struct TextSize {
    std::int32_t width = 0;
    std::int32_t height = 0;
};
TextSize measureText(Resource::TextFormat& format, const std::wstring& text);

} // namespace Control
