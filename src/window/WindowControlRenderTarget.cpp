#include "window/WindowControlRenderTarget.h"

#include "window/WindowService.h"

namespace Window {

WindowControlRenderTarget::WindowControlRenderTarget(std::int32_t x, std::int32_t y, std::int32_t width,
                                                     std::int32_t height)
    : WindowControl(x, y, width, height)
{
    if (WindowService* window = WindowService::current()) {
        target = window->target;
        root = window;
        styleBrushList = &window->styleBrushList;
        styleBitmapList = &window->styleBitmapList;
    }
}

} // namespace Window
