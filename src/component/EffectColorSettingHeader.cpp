/*
 * Paints the colour editor's top bar and turns mouse input on it into calls on the owning pane.
 * The title lives in the pane, and procPaint copies it into the text control each time. A screen
 * pick takes two steps: beginPick hands the pointer to the mouse service, and procPickColor
 * receives the result and puts the title back.
 */
#include "component/EffectColorSettingHeader.h"

#include "component/EffectColorSettingComponent.h"
#include "control/ControlPaint.h"
#include "control/VectorIcon.h"
#include "translate/TranslateService.h"
#include "window/StyleBitmapList.h"
#include "window/StyleBrushList.h"
#include "window/WindowMouseService.h"
#include "window/WindowService.h"

namespace Component {

// With a height of 22 the icon is 18 by 18, the title runs from x 24 to 66 short of the right
// edge, and the buttons sit at 0, 22 and 44 in that 66 wide strip. The pane's palette is declared
// after this header and does not exist yet here, so the callbacks reach it through owner at click
// time.
EffectColorSettingHeader::EffectColorSettingHeader(EffectColorSettingComponent& pane, Window::ControlArea& area,
                                                   std::int32_t height)
    : WindowControlRenderTarget(area, 0, 0, 0, height),
      owner(&pane),
      itemHeight(height),
      icon(*this, 2, 2, height - 4, height - 4),
      titleText(*this, height + 2, 0, -3 * height, 0, L"", Control::TextControl::LeftEllipsis),
      buttonArea(*this, -3 * height, 2, 0, -2),
      pickButton(*this, buttonArea, 0, 0, height - 4, 0),
      paletteButton(*this, buttonArea, height, 0, height - 4, 0),
      closeButton(*this, buttonArea, 2 * height, 0, height - 4, 0)
{
    icon.painter = [](Control::RectControl& self) {
        if (self.styleBitmapList == nullptr)
            return;
        if (Platform::Bitmap* bitmap = self.styleBitmapList->get(Window::StyleBitmapList::RgbCircles))
            self.drawBitmap(bitmap, 0, 0, self.unclippedRect.width, self.unclippedRect.height, 1.0f);
    };
    pickButton.toolTipText = kPickToolTip;
    pickButton.clickCallback = [this](Control::ButtonControl&) { beginPick(); };
    paletteButton.toolTipText = kPaletteToolTip;
    paletteButton.clickCallback = [this](Control::ButtonControl&) { owner->palette.selectPalette(); };
    closeButton.icon = &Control::IconClose;
    closeButton.clickCallback = [this](Control::ButtonControl&) { closePane(); };
}

void EffectColorSettingHeader::procMouseDown(std::int32_t, std::int32_t)
{
    owner->showTargetMenu();
}

void EffectColorSettingHeader::procMouseEnter()
{
    procPaint();
}

void EffectColorSettingHeader::procMouseLeave()
{
    procPaint();
}

void EffectColorSettingHeader::beginPick()
{
    // Written straight into the pane and marked enabled, so the prompt is not dimmed even when no
    // colour item is bound.
    owner->title = Translate::TranslateService::translateMessage(kPickingTitle);
    owner->titleEnabled = true;
    procPaint();
    if (mouseService != nullptr)
        mouseService->beginPickColor(this, mouseService->getCursor(Window::WindowMouseService::Cursor130));
}

void EffectColorSettingHeader::procPickColor(const PickedColor* picked)
{
    // Comes before the null test so that a pick ending without a colour gets its title back too.
    owner->updateHeader();
    if (picked == nullptr)
        return;
    // Bytes become fractions of 255, so 51 gives 0.2, with alpha fixed at 1. setColor changes the
    // pane's state; applyColor must follow to write it into the bound item.
    owner->setColor(Media::ColorF{picked->red / 255.0f, picked->green / 255.0f, picked->blue / 255.0f, 1.0f});
    owner->applyColor();
}

void EffectColorSettingHeader::closePane()
{
    if (owner->isHidden())
        return;
    owner->setVisible(false);
    if (owner->windowService != nullptr)
        owner->windowService->redraw();
}

void EffectColorSettingHeader::procPaint()
{
    if (target == nullptr || styleBrushList == nullptr || !Control::canPaint(*this))
        return;
    Control::PaintPass pass(*this);
    // The buttons' own flags count as well, so the bar stays highlighted while the pointer is on
    // one of them.
    const bool over = hover || pickButton.hover || paletteButton.hover || closeButton.hover;
    Platform::Brush* background =
        Control::styleBrush(*this, over ? Window::StyleBrushList::GroupingSelect : Window::StyleBrushList::Grouping);
    fillRect(0, 0, unclippedRect.width, unclippedRect.height, background);
    titleText.text = owner->title;
    titleText.textBrush =
        owner->titleEnabled ? nullptr : Control::styleBrush(*this, Window::StyleBrushList::TextDisable);
    pickButton.backgroundBrush = background;
    paletteButton.backgroundBrush = background;
    closeButton.backgroundBrush = background;
    closeButton.iconBrush = Control::styleBrush(*this, Window::StyleBrushList::Text);
    if (styleBitmapList != nullptr) {
        pickButton.bitmap = styleBitmapList->get(Window::StyleBitmapList::Eyedropper);
        paletteButton.bitmap = styleBitmapList->get(Window::StyleBitmapList::Repeat);
    }
    // The children come after the fill, which would otherwise cover them, and after their brushes
    // and bitmaps are set.
    icon.procPaint();
    titleText.procPaint();
    pickButton.procPaint();
    paletteButton.procPaint();
    closeButton.procPaint();
}

} // namespace Component
