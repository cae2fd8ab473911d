#pragma once

// A control that draws with the 2-D drawing service into the window's one
// render target: it shares the window service's target and nesting root.
//
// So far, without a window service (tools, tests), the target and root stay
// null until the owner sets them.

#include "media/RenderTarget.h"
#include "window/WindowControl.h"

namespace Window {

class WindowControlRenderTarget : public WindowControl, public Media::RenderTarget {
public:
    WindowControlRenderTarget(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height);
};

} // namespace Window
