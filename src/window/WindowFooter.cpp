/*
 * Paints the status strip from the public text and progress fields, which draw reads afresh at
 * each call. The background comes first, then the right text, whose measured width decides how
 * much room the left or progress text gets in a nested, narrower scope. Positions are worked out
 * from the window service's current layout extents, so the footer keeps no place of its own to
 * update after a resize.
 */
#include "window/WindowFooter.h"

#include "resource/DrawingResource.h"
#include "resource/ResourceService.h"
#include "setting/SettingValue.h"
#include "window/StyleBrushList.h"
#include "window/WindowService.h"

#include <algorithm>
#include <cmath>

namespace Window {

namespace {

// The "Footer" text format of the drawing-resource service's list.
constexpr std::size_t kFooterFormat = 7;

struct TextSize {
    std::int32_t width = 0;
    std::int32_t height = 0;
};

// Widths and heights are rounded up to whole pixels.
TextSize measure(Resource::TextFormat& format, const std::wstring& text)
{
    Resource::TextLayout layout;
    layout.resource = Resource::TextLayout::create(format.get(), text.c_str(), text.size());
    const Platform::TextMetrics metrics = layout.getMetrics();
    return TextSize{static_cast<std::int32_t>(std::ceil(metrics.width)),
                    static_cast<std::int32_t>(std::ceil(metrics.height))};
}

} // namespace

WindowFooter::WindowFooter(WindowService& window) : window_(&window), brushes_(&window.styleBrushList)
{
    target = window.target;
    root = &window;
    if (Resource::ResourceService* resources = Resource::ResourceService::current())
        format = &resources->textFormatList[kFooterFormat];
}

std::int32_t WindowFooter::getTop() const
{
    // pixelRect ends a pane whose bottom fraction is 1 at this same line, so the strip begins
    // where the lowest panes stop.
    return window_->layoutHeight - Setting::WindowSeparatorSize;
}

std::int32_t WindowFooter::getWidth() const
{
    return std::max(window_->layoutWidth - Setting::WindowSeparatorSize + 2, 0);
}

void WindowFooter::draw()
{
    // Taken again at each draw, so that a target the window service has replaced since the last
    // one is picked up.
    target = window_->target;
    const std::int32_t top = getTop();
    const std::int32_t width = getWidth();
    const DrawScope scope = beginDraw(0, top, width, window_->areaHeight, true);
    const std::int32_t height = areaHeight;

    if (progressText.empty()) {
        fillArea(brushes_->get(StyleBrushList::Footer));
    } else {
        fillArea(brushes_->get(StyleBrushList::FooterProgress));
        if (progressRatio > 0.0f) {
            // For a width of 401 and a ratio of 0.5 the bar is trunc(200.5) = 200 pixels wide.
            const auto bar = static_cast<std::int32_t>(std::trunc(static_cast<float>(width) * progressRatio));
            fillRect(0, 0, bar, height, brushes_->get(StyleBrushList::FooterProgressBar));
        }
    }

    const std::int32_t margin = height / 3;
    const std::wstring& left = progressText.empty() ? leftText : progressText;
    Platform::Brush* text = format != nullptr ? brushes_->get(StyleBrushList::Text) : nullptr;

    // The right text, right-aligned and clipped to its own box.
    TextSize right;
    if (format != nullptr && !rightText.empty())
        right = measure(*format, rightText);
    // With width 400, height 21 and a right text 60 wide, the margin is 7, the right text begins
    // at 333 and the left text's room is 326. An empty right text counts as 0 wide.
    rightTextX = width - right.width - margin;
    if (format != nullptr && !rightText.empty())
        drawText(rightText.c_str(), format->get(), text, rightTextX, (height - right.height) / 2,
                 std::max(right.width, 1), std::max(right.height, 1));

    // The left text in the room left of the right text: a right text wider
    // than the footer leaves it none.
    const std::int32_t room = std::min(rightTextX - margin, width);
    leftClipWidth = std::max(room != 0 ? room : width, 0);
    if (format == nullptr || left.empty() || leftClipWidth == 0)
        return;
    const DrawScope leftScope = beginDraw(0, 0, leftClipWidth, height, false);
    const TextSize size = measure(*format, left);
    drawText(left.c_str(), format->get(), text, margin, (height - size.height) / 2, std::max(size.width, 1),
             std::max(size.height, 1));
}

} // namespace Window
