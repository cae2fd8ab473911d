/*
 * Paints the layer header column and the object area as plain surfaces: each procPaint picks a
 * brush and hands it to one shared fill, and the constructors only pass the place to the base
 * class and keep the owner.
 */
#include "component/EditLayerHeaderControl.h"
#include "component/EditLayerObjectControl.h"

#include "window/StyleBrushList.h"

namespace Component {

namespace {

void fillWith(Window::WindowControlRenderTarget& control, std::size_t brush)
{
    // The visible part alone is filled; without a target or a brush list, or with an empty
    // rectangle, nothing is drawn.
    const Window::WindowMouse::Rect& r = control.clippedRect;
    if (control.target == nullptr || control.styleBrushList == nullptr || r.width < 1 || r.height < 1)
        return;
    const Media::RenderTarget::DrawScope scope = control.beginDraw(r.x, r.y, r.x + r.width, r.y + r.height, true);
    control.fillArea(control.styleBrushList->get(brush));
}

} // namespace

EditLayerHeaderControl::EditLayerHeaderControl(EditComponent& owner, Window::WindowControl& parent, std::int32_t x,
                                               std::int32_t y, std::int32_t width, std::int32_t height)
    : WindowControlRenderTarget(parent, x, y, width, height), owner(&owner)
{
}

void EditLayerHeaderControl::procPaint()
{
    // The static keeps the index from the first paint on, so the name is looked up once.
    static const std::size_t brush = Window::StyleBrushList::findSolid("LayerHeader");
    fillWith(*this, brush);
}

EditLayerObjectControl::EditLayerObjectControl(EditComponent& owner, Window::WindowControl& parent, std::int32_t x,
                                               std::int32_t y, std::int32_t width, std::int32_t height)
    : WindowControlRenderTarget(parent, x, y, width, height), owner(&owner)
{
}

void EditLayerObjectControl::procPaint()
{
    fillWith(*this, Window::StyleBrushList::Background);
}

} // namespace Component
