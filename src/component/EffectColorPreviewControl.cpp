/*
 * Paints the pane's current colour with the old colour in a corner, and swaps the two when that
 * corner is pressed. procMove sets where the corner begins, procMouseMove tests the pointer
 * against it, and the press and the paint rely on the resulting hoverCorner. Both colours belong
 * to the pane, which also writes the result to the bound item.
 */
#include "component/EffectColorPreviewControl.h"

#include "component/ColorSetting.h"
#include "component/EffectColorSettingComponent.h"
#include "control/ControlPaint.h"
#include "resource/DrawingResource.h"
#include "undo/UndoService.h"
#include "window/StyleBrushList.h"

#include <algorithm>

namespace Component {

EffectColorPreviewControl::EffectColorPreviewControl(EffectColorSettingComponent& pane, Window::ControlArea& area)
    : WindowControlRenderTarget(area, 0, 0, 0, 0), owner(&pane)
{
}

void EffectColorPreviewControl::procMove()
{
    // Multiplied first to lose less in the division: a width of 74 gives 222 / 4 = 55.
    cornerX = 3 * unclippedRect.width / 4;
    cornerY = 3 * unclippedRect.height / 4;
}

void EffectColorPreviewControl::procMouseMove(std::int32_t x, std::int32_t y)
{
    const bool over = x >= cornerX && y >= cornerY;
    if (over == hoverCorner)
        return;
    hoverCorner = over;
    procPaint();
}

void EffectColorPreviewControl::procMouseLeave()
{
    if (!hoverCorner)
        return;
    hoverCorner = false;
    procPaint();
}

void EffectColorPreviewControl::procMouseDown(std::int32_t, std::int32_t)
{
    if (hoverCorner)
        exchange();
}

void EffectColorPreviewControl::exchange()
{
    EffectColorSettingComponent& pane = *owner;
    // Colours that differ by less than a byte count as equal, so a swap without visible effect
    // adds no undo step.
    if (Media::ColorHelper::toRGB8(pane.oldColor) == Media::ColorHelper::toRGB8(pane.color))
        return;
    Undo::UndoService* undo = Undo::UndoService::current();
    const bool bound = pane.colorTarget.item != nullptr && undo != nullptr;
    if (bound) {
        // The pane's two colours first, so that undo (which runs the items
        // backwards) restores them after the item.
        undo->beginUndo();
        pushColorSetting(*undo, pane);
        pane.pushTargetUndo(pane.colorTarget);
    }
    // Kept aside because the next line overwrites oldColor.
    const Media::ColorF kept = pane.oldColor;
    pane.oldColor = pane.color;
    pane.setColor(kept);
    // Runs inside the undo group opened above, so applyColor adds no step of its own and the
    // commit closes both changes as one.
    pane.applyColor();
    if (bound)
        undo->commitUndo();
}

float EffectColorPreviewControl::contrastGrey(const Media::ColorF& c)
{
    const float luma = 0.299f * c.r + 0.587f * c.g + 0.114f * c.b;
    // White (1.0) gives 0.34 and black gives 0.66. Mid grey at 0.5 gives -0.16, raised to 0.2, and
    // a luma of 0.4 gives 1.06, lowered to 0.8.
    const float grey = luma >= 0.5f ? luma - 0.66f : luma + 0.66f;
    return std::clamp(grey, 0.2f, 0.8f);
}

void EffectColorPreviewControl::procPaint()
{
    if (target == nullptr || styleBrushList == nullptr || !Control::canPaint(*this))
        return;
    const std::int32_t w = unclippedRect.width;
    const std::int32_t h = unclippedRect.height;
    if (w <= 0 || h <= 0)
        return;
    Control::PaintPass pass(*this);
    auto solid = [this](const Media::ColorF& c) {
        const float rgba[4] = {c.r, c.g, c.b, c.a};
        return Resource::ColorBrush::create(target, rgba);
    };
    auto grey = [&solid](const Media::ColorF& c) {
        const float level = contrastGrey(c);
        return solid(Media::ColorF{level, level, level, 1.0f});
    };
    const auto current = solid(owner->color);
    const auto currentOutline = grey(owner->color);
    // Stops 3 pixels short at the right and bottom, while the old colour's corner reaches the full
    // size.
    fillRect(0, 0, w - 3, h - 3, current.get());
    drawRect(0, 0, w - 3, h - 3, currentOutline.get(), 1, nullptr);

    const auto old = solid(owner->oldColor);
    const auto oldOutline = grey(owner->oldColor);
    fillRect(cornerX, cornerY, w, h, old.get());
    const float corner[8] = {static_cast<float>(cornerX), static_cast<float>(cornerY), static_cast<float>(w),
                             static_cast<float>(cornerY), static_cast<float>(w),       static_cast<float>(h),
                             static_cast<float>(cornerX), static_cast<float>(h)};
    drawPath(corner, 4, oldOutline.get(), 1.5f, nullptr);

    if (hoverCorner) {
        drawRect(cornerX + 1, cornerY + 1, w - 1, h - 1,
                 Control::styleBrush(*this, Window::StyleBrushList::findSolid("AnchorEdge")), 3, nullptr);
        drawRect(cornerX + 1, cornerY + 1, w - 1, h - 1,
                 Control::styleBrush(*this, Window::StyleBrushList::findSolid("AnchorHover")), 2, nullptr);
    }
}

} // namespace Component
