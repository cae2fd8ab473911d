/*
 * Lays out and paints the title row of an effect panel, and passes the mouse presses it receives
 * on to that panel. Press, drag and release are forwarded unchanged, so the state of a drag lives
 * in the panel alone. A repaint takes one brush from the selected effect and the hover flag, fills
 * the background, then lets the child controls draw over it. Buttons are positioned by
 * placeButton, whose counter makes the order of calls the order from right to left.
 */
#include "component/EffectSettingHeader.h"

#include "component/EffectSetting.h"
#include "control/ControlPaint.h"
#include "control/VectorIcon.h"
#include "effect/EffectBase.h"
#include "window/StyleBitmapList.h"
#include "window/StyleBrushList.h"

namespace Component {

EffectSettingHeader::EffectSettingHeader(EffectSetting& owner, Window::WindowControl& parent, std::int32_t size,
                                         std::wstring titleText)
    : Window::WindowControlRenderTarget(parent, 0, 2, 0, size + 2),
      panel(&owner),
      buttonSize(size),
      controlArea(*this),
      row(controlArea, 0, 0, 0, size),
      foldButton(row, 0, 0, size, 0),
      title(row, size, 0, 0, 0, std::move(titleText), Control::TextControl::LeftEllipsis),
      buttonRow(row, 0, 4, 0, -2),
      enableCheck(buttonRow, 0, 0, 0, 0)
{
    // Presses on the row and the title are the header's (the panel's).
    row.leaveTargetList();
    title.leaveTargetList();
    buttonRow.leaveTargetList();
    foldButton.icon = &Control::IconTriangleDown;
    // Asked for through a callback, so the check follows selection and hover without procPaint
    // assigning its brush as it does for the other buttons.
    enableCheck.backgroundProvider = [this] { return backgroundBrush(); };
}

Platform::Brush* EffectSettingHeader::backgroundBrush()
{
    if (styleBrushList == nullptr)
        return nullptr;
    // Selection is tested first, so a selected row keeps its colour under the mouse.
    if (panel->effect.get() == EffectSettingSelect::selectedEffect)
        return styleBrushList->get(Window::StyleBrushList::GroupingSelect);
    return styleBrushList->get(hover ? Window::StyleBrushList::GroupingHover : Window::StyleBrushList::Grouping);
}

void EffectSettingHeader::updateBitmaps()
{
    if (styleBitmapList == nullptr)
        return;
    using Bitmaps = Window::StyleBitmapList;
    // The optional buttons may be null, hence the test before the bitmaps are assigned.
    auto pair = [this](Control::CheckBitmapButtonControl* button, Bitmaps::Index on, Bitmaps::Index off) {
        if (button == nullptr)
            return;
        button->bitmapOn = styleBitmapList->get(on);
        button->bitmapOff = styleBitmapList->get(off);
    };
    pair(lockButton.get(), Bitmaps::PadlockClosed, Bitmaps::PadlockOpen);
    pair(clippingButton.get(), Bitmaps::ClippingWhite, Bitmaps::ClippingGrey);
    pair(cameraButton.get(), Bitmaps::CameraWhite, Bitmaps::CameraGrey);
    if (switchButton)
        switchButton->bitmap = styleBitmapList->get(Bitmaps::Repeat);
}

void EffectSettingHeader::placeButton(Window::WindowControl& button)
{
    // Counted before use, so the first button is not placed at x 0. With buttonSize 24 the first
    // gets x -24 and width 18, the second x -48, leaving 6 pixels between them; the title's width
    // goes from -24 to -48.
    ++buttonCount;
    button.relativeRect = {-(buttonCount * buttonSize), 0, buttonSize - 6, 0};
    title.relativeRect.x = buttonSize + 2;
    title.relativeRect.width = -(buttonCount * buttonSize);
}

void EffectSettingHeader::procMouseDown(std::int32_t x, std::int32_t y)
{
    // The panel uses the point only to start the drag, which the header
    // holds: it stays in the header's pixels.
    panel->procMouseDown(x, y);
}

void EffectSettingHeader::procMouseDrag(std::int32_t dx, std::int32_t dy)
{
    panel->procMouseDrag(dx, dy);
}

void EffectSettingHeader::procMouseRelease()
{
    panel->procMouseRelease();
}

void EffectSettingHeader::procMouseEnter()
{
    procPaint();
}

void EffectSettingHeader::procMouseLeave()
{
    procPaint();
}

void EffectSettingHeader::procPaint()
{
    if (target == nullptr || styleBrushList == nullptr || !Control::canPaint(*this))
        return;
    updateBitmaps();
    Platform::Brush* fill = backgroundBrush();
    // The buttons need the new brush before they paint at the end of this method.
    foldButton.backgroundBrush = fill;
    if (switchButton)
        switchButton->backgroundBrush = fill;
    {
        // The pass covers only the background and ends with this block, before the children paint.
        Control::PaintPass pass(*this);
        if (panel->effect.get() == EffectSettingSelect::selectedEffect) {
            fillRect(2, 2, unclippedRect.width - 2, unclippedRect.height - 2, fill);
        } else {
            fillRect(0, 0, unclippedRect.width, unclippedRect.height, fill);
        }
    }
    for (Window::WindowControl* control : controlArea.controls)
        control->procPaint();
}

void EffectSettingHeader::procMove()
{
    // The children are placed relative to the header, so a move has to recompute their rectangles.
    controlArea.updateLayout();
}

} // namespace Component
