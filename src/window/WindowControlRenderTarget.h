#pragma once

// A control that draws with the 2-D drawing service into the window's one
// render target: it shares the window service's target and nesting root, and
// paints with its style brushes and bitmaps. Placed on a control area or
// inside a parent control, as any control (WindowControl).
//
// Without a window service (tools, tests) the target, root and style lists
// stay null until the owner sets them.

#include "media/RenderTarget.h"
#include "window/WindowControl.h"

namespace Window {

class StyleBitmapList;
class StyleBrushList;

class WindowControlRenderTarget : public WindowControl, public Media::RenderTarget {
public:
    WindowControlRenderTarget(ControlArea& area, std::int32_t x, std::int32_t y, std::int32_t width,
                              std::int32_t height);
    WindowControlRenderTarget(WindowControl& parent, std::int32_t x, std::int32_t y, std::int32_t width,
                              std::int32_t height);

    StyleBrushList* styleBrushList = nullptr;   // the window service's, not owned
    StyleBitmapList* styleBitmapList = nullptr; // the window service's, not owned

private:
    void bindToWindow();
};

} // namespace Window
