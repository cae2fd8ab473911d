/*
 * Connects a newly placed control to the window's drawing: both constructors end in bindToWindow,
 * which copies the target and takes pointers to the nesting root and style lists.
 */
#include "window/WindowControlRenderTarget.h"

#include "window/WindowService.h"

namespace Window {

WindowControlRenderTarget::WindowControlRenderTarget(ControlArea& area, std::int32_t x, std::int32_t y,
                                                     std::int32_t width, std::int32_t height)
    : WindowControl(area, x, y, width, height)
{
    bindToWindow();
}

WindowControlRenderTarget::WindowControlRenderTarget(WindowControl& parent, std::int32_t x, std::int32_t y,
                                                     std::int32_t width, std::int32_t height)
    : WindowControl(parent, x, y, width, height)
{
    bindToWindow();
}

void WindowControlRenderTarget::bindToWindow()
{
    // Looked up once, during construction; a service made after the control does not reach it by
    // itself.
    if (WindowService* window = WindowService::current()) {
        target = window->target;
        root = window;
        styleBrushList = &window->styleBrushList;
        styleBitmapList = &window->styleBitmapList;
    }
}

} // namespace Window
