/*
 * Connects a pane to the window's drawing: the base constructor runs first and leaves
 * windowService set or null, and only a set one supplies the target, nesting root and style lists.
 */
#include "window/WindowClientRenderTarget.h"

#include "window/WindowService.h"

namespace Window {

WindowClientRenderTarget::WindowClientRenderTarget(std::wstring title, std::string section,
                                                   const DefaultLayout& defaults)
    : WindowClient(std::move(title), std::move(section), defaults)
{
    if (windowService != nullptr) {
        target = windowService->target;
        root = windowService;
        styleBrushList = &windowService->styleBrushList;
        styleBitmapList = &windowService->styleBitmapList;
    }
}

} // namespace Window
