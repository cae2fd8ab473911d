#include "control/TrackBarControl.h"

#include "control/ButtonControl.h"
#include "control/ControlPaint.h"
#include "window/StyleBrushList.h"
#include "window/WindowMouseService.h"

#include <algorithm>
#include <cmath>

namespace Control {

using Window::StyleBrushList;

namespace {

// The style colours of the bar beyond the button colours.
std::size_t trackBarRangeColor()
{
    static const std::size_t entry = StyleBrushList::findSolid("TrackBarRange");
    return entry;
}

std::size_t frameRangeSelectColor()
{
    static const std::size_t entry = StyleBrushList::findSolid("FrameRangeSelect");
    return entry;
}

// The range (a, b) clamped as the band and the selection are: the start is
// max when above it, else at least min; the end likewise, at least the start.
void clampBarRange(std::int32_t minimum, std::int32_t maximum, std::int32_t& start, std::int32_t& end)
{
    start = start > maximum ? maximum : std::max(start, minimum);
    end = end > maximum ? maximum : std::max(end, start);
}

} // namespace

TrackBarControl::BarMouse::BarMouse(TrackBarControl& owner) : WindowMouse(&rect, kDepth), bar(owner) {}

void TrackBarControl::BarMouse::procMouseDown(std::int32_t x, std::int32_t y)
{
    if (mouseService != nullptr)
        mouseService->beginDrag(x, y, mouseService->defaultCursor);
    bar.dragStart = bar.position;
    bar.procPaint();
}

void TrackBarControl::BarMouse::procMouseDrag(std::int32_t dx, std::int32_t)
{
    if (bar.trackWidth <= 0)
        return;
    // A drag of the track's width spans the whole range.
    bar.askFrom(bar.dragStart, static_cast<float>(dx));
}

void TrackBarControl::BarMouse::procMouseEnter()
{
    bar.procPaint();
}

void TrackBarControl::BarMouse::procMouseLeave()
{
    bar.procPaint();
}

void TrackBarControl::BarMouse::procMouseRelease()
{
    bar.procPaint();
}

TrackBarControl::TrackBarControl(Window::ControlArea& area, std::int32_t x, std::int32_t y, std::int32_t width,
                                 std::int32_t height)
    : WindowControlRenderTarget(area, x, y, width, height)
{
    updateBar();
}

TrackBarControl::TrackBarControl(Window::WindowControl& parent, std::int32_t x, std::int32_t y, std::int32_t width,
                                 std::int32_t height)
    : WindowControlRenderTarget(parent, x, y, width, height)
{
    updateBar();
}

void TrackBarControl::setRange(std::int32_t last)
{
    minimum = std::min(last, 0);
    maximum = std::max(last, 0);
    position = std::clamp(position, minimum, maximum);
    updateBar();
    setStart(bandStart, bandEnd);
    setEnd(selectStart, selectEnd);
}

void TrackBarControl::setStart(std::int32_t a, std::int32_t b)
{
    clampBarRange(minimum, maximum, a, b);
    bandStart = a;
    bandEnd = b;
    updateBar();
}

void TrackBarControl::setEnd(std::int32_t c, std::int32_t d)
{
    clampBarRange(minimum, maximum, c, d);
    selectStart = c;
    selectEnd = d;
    updateBar();
}

void TrackBarControl::setValue(std::int32_t v)
{
    v = std::clamp(v, minimum, maximum);
    if (v != position)
        changeCallback(*this, v);
}

void TrackBarControl::askFrom(std::int32_t frame, float pixels)
{
    // The product in float, then cut toward zero. The sum is kept within the
    // range before it becomes an int again: a long drag over a long range
    // would overflow it.
    const float frames =
        static_cast<float>(static_cast<std::int64_t>(maximum) - minimum) * pixels / static_cast<float>(trackWidth);
    const double wanted = static_cast<double>(frame) + std::trunc(static_cast<double>(frames));
    setValue(static_cast<std::int32_t>(std::clamp(wanted, static_cast<double>(minimum), static_cast<double>(maximum))));
}

float TrackBarControl::fraction(std::int32_t v) const
{
    // In 64 bits: the range of a whole int would overflow the count.
    const std::int64_t count = static_cast<std::int64_t>(maximum) - minimum + 1;
    return static_cast<float>(static_cast<std::int64_t>(v) - minimum) / static_cast<float>(count);
}

float TrackBarControl::pixelOf(std::int32_t v) const
{
    return static_cast<float>(trackWidth) * fraction(v) + thumbHalfWidth;
}

void TrackBarControl::updateBar()
{
    const auto h = static_cast<float>(clippedRect.height);
    markSize = h * 0.125f;
    thumbHalfWidth = std::max((h - 2.0f * markSize) * 0.2f, 3.0f);
    trackWidth = clippedRect.width - static_cast<std::int32_t>(std::lround(2.0f * thumbHalfWidth));

    // The position may have been written by the owner: every fraction
    // follows the values as they are now.
    positionFraction = fraction(position);
    bandStartFraction = fraction(bandStart);
    bandEndFraction = fraction(bandEnd);
    selectStartFraction = fraction(selectStart);
    selectEndFraction = fraction(selectEnd);

    thumbLeft = static_cast<float>(trackWidth) * positionFraction;
    bandStartX = pixelOf(bandStart);
    bandEndX = pixelOf(bandEnd);
    selectStartX = pixelOf(selectStart);
    selectEndX = pixelOf(selectEnd);

    thumb.rect = {clippedRect.x + static_cast<std::int32_t>(std::lround(thumbLeft)), clippedRect.y,
                  static_cast<std::int32_t>(std::lround(2.0f * thumbHalfWidth)), clippedRect.height};
}

void TrackBarControl::procMove()
{
    updateBar();
}

void TrackBarControl::fillRectF(float left, float top, float right, float bottom, std::size_t color)
{
    const auto ox = static_cast<float>(originX);
    const auto oy = static_cast<float>(originY);
    target->fillRectangle(Platform::RectF{left + ox, top + oy, right + ox, bottom + oy}, *styleBrush(*this, color));
}

void TrackBarControl::drawMark(float x, float h)
{
    Platform::Brush* brush = styleBrush(*this, StyleBrushList::ButtonBodyDisable);
    const auto ox = static_cast<float>(originX);
    const auto oy = static_cast<float>(originY);
    target->drawLine(Platform::PointF{x + ox, oy}, Platform::PointF{x + ox, h + oy}, *brush, 1.0f, nullptr);
    const float m = markSize;
    if (m > 1.0f) {
        const float top[] = {x, m, x - m, 0.0f, x + m, 0.0f};
        const float bottom[] = {x, h - m, x - m, h, x + m, h};
        fillPath(top, brush);
        fillPath(bottom, brush);
    }
}

void TrackBarControl::procPaint()
{
    if (!canPaint(*this))
        return;
    // The bar's geometry is that of its visible rectangle: the origin is its
    // top-left.
    auto scope = beginDraw(clippedRect.x, clippedRect.y, clippedRect.x + clippedRect.width,
                           clippedRect.y + clippedRect.height, true);
    const auto w = static_cast<float>(clippedRect.width);
    const auto h = static_cast<float>(clippedRect.height);
    const float r = thumbHalfWidth;
    const float m = markSize;
    fillRect(0, 0, clippedRect.width, clippedRect.height, styleBrush(*this, StyleBrushList::Background));

    if (bandStart != bandEnd) {
        fillRectF(bandStartX, 1.0f, bandEndX, h - 1.0f, trackBarRangeColor());
        drawMark(bandStartX, h);
        drawMark(bandEndX, h);
    }
    fillRectF(r, (h - r) / 2.0f, w - r, (h + r) / 2.0f, StyleBrushList::ButtonBodyDisable);
    if (selectStart != selectEnd)
        fillRectF(selectStartX, (h - r) / 2.0f, selectEndX, (h + r) / 2.0f, frameRangeSelectColor());
    fillRectF(thumbLeft, m - 1.0f, thumbLeft + 2.0f * r, h - m + 1.0f,
              thumb.enabled ? stateBodyColor(true, thumb.pressed, thumb.hover) : StyleBrushList::ButtonBodyDisable);
}

void TrackBarControl::procMouseDown(std::int32_t x, std::int32_t y)
{
    if (trackWidth <= 0)
        return;
    askFrom(minimum, static_cast<float>(x) - thumbHalfWidth);
    // The thumb, now at the asked frame when the owner moved it, takes the
    // press over, so that a drag goes on from the clicked place.
    Window::WindowMouseService* service = mouseService;
    if (service == nullptr || service->getPress() != this)
        return;
    service->pressTarget = &thumb;
    thumb.ctrlKey = ctrlKey;
    thumb.shiftKey = shiftKey;
    thumb.procMouseDown(clippedRect.x + x - thumb.rect.x, clippedRect.y + y - thumb.rect.y);
}

} // namespace Control
