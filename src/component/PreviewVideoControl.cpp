/*
 * Paints the preview picture with the anchors on top. A paint asks the owning preview control for
 * the picture rectangle, fills the background and draws the bitmap inside one draw scope, then,
 * once that scope has closed, brings the anchor list in line with the rectangle and draws it.
 */
#include "component/PreviewVideoControl.h"

#include "component/PreviewControl.h"
#include "window/StyleBrushList.h"

namespace Component {

PreviewVideoControl::PreviewVideoControl(Window::WindowControl& parent, std::int32_t x, std::int32_t y,
                                         std::int32_t width, std::int32_t height, PreviewControl& owner)
    : Anchor::AnchorControl(parent, x, y, width, height, nullptr), owner(&owner)
{
}

void PreviewVideoControl::procPaint()
{
    if (!visible || unclippedRect.width < 1 || unclippedRect.height < 1 || target == nullptr)
        return;
    // May show or hide the scroll bars, which moves this control.
    const Platform::RectF picture = owner->getPictureRect();
    {
        const Media::RenderTarget::DrawScope scope =
            beginDraw(unclippedRect.x, unclippedRect.y, unclippedRect.x + unclippedRect.width,
                      unclippedRect.y + unclippedRect.height, true);
        static const std::size_t outside = Window::StyleBrushList::findSolid("OutsideDisplay");
        if (styleBrushList != nullptr && outside < Window::StyleBrushList::count)
            fillArea(styleBrushList->get(outside));
        const std::shared_ptr<Platform::Bitmap>& bitmap = owner->picture;
        // This leaves the whole paint, not just the scope: without a picture the background is
        // filled, but no anchors are drawn and lastRect keeps its value.
        if (!bitmap || bitmap->width() == 0 || bitmap->height() == 0)
            return;
        // Sharp pixels from 100 % on; averaged when the picture is reduced.
        const std::int32_t zoom = owner->displayZoom ? *owner->displayZoom : 0;
        drawBitmap(bitmap.get(), picture, 1.0f,
                   zoom >= 100 ? Platform::Interpolation::NearestNeighbor : Platform::Interpolation::AreaAverage);
    }
    const std::array<float, 4> now{picture.left, picture.top, picture.right, picture.bottom};
    // lastRect starts as zeros, so the first picture with a non-zero rectangle counts as moved and
    // the anchors get placed.
    if (now != lastRect) {
        lastRect = now;
        videoRect = now;
        updateAnchorList();
    }
    drawAnchorList();
}

} // namespace Component
