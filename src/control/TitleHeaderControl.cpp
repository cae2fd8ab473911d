/*
 * Paints a title strip as two stacked fills, a band and a thin line below it, with the title and
 * an optional note on the band. The control's height and the band come from the same setting, and
 * the second fill covers the 2 pixels between them.
 */
#include "control/TitleHeaderControl.h"

#include "control/ControlPaint.h"
#include "resource/DrawingResource.h"
#include "setting/SettingValue.h"
#include "translate/TranslateService.h"
#include "window/StyleBrushList.h"

namespace Control {

using Window::StyleBrushList;

TitleHeaderControl::TitleHeaderControl(Window::ControlArea& area, std::wstring titleText)
    : WindowControlRenderTarget(area, 0, 0, 0, Setting::TitleHeaderHeight.get() + 2),
      title(std::move(titleText)),
      textFormat(textFormatList ? &(*textFormatList)[1] : nullptr)
{
    // Not a mouse target: presses fall through to what lies beneath.
    leaveTargetList();
}

void TitleHeaderControl::procPaint()
{
    if (!canPaint(*this))
        return;
    PaintPass pass(*this);
    const std::int32_t w = unclippedRect.width;
    const std::int32_t h = unclippedRect.height;
    const std::int32_t bandHeight = Setting::TitleHeaderHeight.get();

    // Translated at each paint, so title keeps the untranslated text and the width measured below
    // is that of the shown string.
    const std::wstring shownTitle = Translate::TranslateService::getMenuText(title.c_str());
    const TextSize titleSize = measureText(*textFormat, shownTitle);
    fillRect(0, 0, w, bandHeight, styleBrush(*this, StyleBrushList::TitleHeader));
    fillRect(0, bandHeight, w, h, styleBrush(*this, StyleBrushList::Background));
    Platform::Brush* text = styleBrush(*this, StyleBrushList::Text);
    drawText(shownTitle.c_str(), textFormat->get(), text, 3, (bandHeight - titleSize.height) / 2 + 1, 0, 0);
    if (!note.empty()) {
        const TextSize noteSize = measureText(*textFormat, note);
        // The title starts at 3, so 9 leaves a gap of 6 after it: a title 50 wide ends at 53 and
        // the note starts at 59.
        drawText(note.c_str(), textFormat->get(), text, titleSize.width + 9, (bandHeight - noteSize.height) / 2 + 1, 0,
                 0);
    }
}

} // namespace Control
