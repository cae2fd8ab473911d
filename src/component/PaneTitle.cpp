/*
 * Draws a pane in one of two ways: as a plain titled rectangle, or as the sum of its controls.
 * Both open a draw scope over the pane's rectangle that closes on return, and both do nothing
 * while there is no render target, so a pane may call them before it has one.
 */
#include "component/PaneTitle.h"

#include "resource/ResourceService.h"
#include "window/ControlArea.h"
#include "window/StyleBrushList.h"
#include "window/WindowClientRenderTarget.h"
#include "window/WindowControl.h"

namespace Component {

void paintPaneTitle(Window::WindowClientRenderTarget& pane)
{
    if (pane.target == nullptr || pane.styleBrushList == nullptr)
        return;
    const Window::WindowMouse::Rect& r = pane.getRect();
    const Media::RenderTarget::DrawScope scope = pane.beginDraw(r.x, r.y, r.x + r.width, r.y + r.height, true);
    pane.fillArea(pane.styleBrushList->get(Window::StyleBrushList::Background));
    Resource::ResourceService* resources = Resource::ResourceService::current();
    // Tested after the fill, so a pane without a title or text formats is still cleared to the
    // background.
    if (resources == nullptr || pane.getTitle().empty())
        return;
    constexpr std::size_t kControlFormat = 0;
    pane.drawText(pane.getTitle().c_str(), resources->textFormatList[kControlFormat].get(),
                  pane.styleBrushList->get(Window::StyleBrushList::Text), 4, 4, 0, 0);
}

void paintPaneControls(Window::WindowClientRenderTarget& pane, Window::ControlArea& area, bool fillBackground)
{
    if (pane.target == nullptr || pane.isHidden())
        return;
    const Window::WindowMouse::Rect& r = pane.getRect();
    const Media::RenderTarget::DrawScope scope = pane.beginDraw(r.x, r.y, r.x + r.width, r.y + r.height, true);
    // A missing brush list drops only the fill; the controls are painted all the same.
    if (fillBackground && pane.styleBrushList != nullptr)
        pane.fillArea(pane.styleBrushList->get(Window::StyleBrushList::Background));
    for (Window::WindowControl* control : area.controls)
        control->procPaint();
}

} // namespace Component
