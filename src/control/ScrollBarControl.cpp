/*
 * Turns arrow clicks, track presses, bar drags and the wheel into requests for a new start, and
 * turns the position the owner sets into a bar in pixels. Input ends in setValue, which clamps the
 * wish and calls changeCallback without touching start; the owner's setPosition then stores the
 * range part and its fractions. updateBar combines those fractions with the arrow size and track
 * length from procMove, so it runs after either side changes. Its results serve painting, paging
 * and the hit rectangle of the bar's own mouse target.
 */
#include "control/ScrollBarControl.h"

#include "control/ButtonControl.h"
#include "control/ControlPaint.h"
#include "control/VectorIcon.h"
#include "window/StyleBrushList.h"
#include "window/WindowMouseService.h"

#include <algorithm>
#include <cmath>

namespace Control {

// ---------------------------------------------------------------- the bar part

ScrollBarControl::BarMouse::BarMouse(ScrollBarControl& owner) : WindowMouse(&rect, kDepth), scrollBar(&owner) {}

void ScrollBarControl::BarMouse::procMouseDown(std::int32_t x, std::int32_t y)
{
    // Through the dispatcher's drag, so that moves arrive only after the
    // system drag distance: a click on the bar does not nudge it.
    if (mouseService != nullptr)
        mouseService->beginDrag(x, y, mouseService->defaultCursor);
    // The drag measures from this saved start, not from the current one, so rounding does not add
    // up from move to move and bringing the pointer back restores the old position.
    scrollBar->dragStart = scrollBar->start;
    scrollBar->procPaint();
}

void ScrollBarControl::BarMouse::procMouseDrag(std::int32_t dx, std::int32_t dy)
{
    ScrollBarControl& bar = *scrollBar;
    if (bar.trackLength < 1)
        return;
    // The drag's pixels scaled to the range, truncated toward zero.
    const float d = static_cast<float>(bar.vertical ? dy : dx);
    // With a range of 0 to 100 and a track of 200 pixels, 15 pixels give 7.5 and so 7 units; −3
    // pixels give −1.5 and so −1.
    const float moved = static_cast<float>(bar.max - bar.min) * d / static_cast<float>(bar.trackLength);
    bar.setValue(bar.dragStart + static_cast<int>(moved));
}

// Hovering changes only the colour of the bar, but this mouse target paints nothing itself, so the
// whole scroll bar is redrawn. Leaving and releasing work the same way.
void ScrollBarControl::BarMouse::procMouseEnter()
{
    scrollBar->procPaint();
}

void ScrollBarControl::BarMouse::procMouseLeave()
{
    scrollBar->procPaint();
}

void ScrollBarControl::BarMouse::procMouseRelease()
{
    scrollBar->procPaint();
}

// ---------------------------------------------------------------- construction

ScrollBarControl::ScrollBarControl(Window::ControlArea& area, std::int32_t x, std::int32_t y, std::int32_t size)
    : ScrollBarControl(area, x, y, size, 0)
{
}

// ownArea is declared before the arrows because they are constructed on it. w and h go to
// setCallbacks as given, before any layout, since a size below 1 is what selects the orientation.
ScrollBarControl::ScrollBarControl(Window::ControlArea& area, std::int32_t x, std::int32_t y, std::int32_t w,
                                   std::int32_t h)
    : WindowControlRenderTarget(area, x, y, w, h),
      ownArea(*this),
      firstArrow(ownArea),
      secondArrow(ownArea),
      barMouse(*this)
{
    build();
    setCallbacks(0, 0, w, h);
}

ScrollBarControl::ScrollBarControl(Window::WindowControl& parent, std::int32_t x, std::int32_t y, std::int32_t w,
                                   std::int32_t h)
    : WindowControlRenderTarget(parent, x, y, w, h),
      ownArea(*this),
      firstArrow(ownArea),
      secondArrow(ownArea),
      barMouse(*this)
{
    build();
    setCallbacks(0, 0, w, h);
}

void ScrollBarControl::build()
{
    // Without a style list at this point the brush stays null, and procPaint looks it up at the
    // first drawing.
    if (styleBrushList != nullptr)
        backgroundBrush = styleBrushList->get(Window::StyleBrushList::Background);
    // Flat arrows: only their triangle shows, in the state body colours.
    for (RepeatClickButtonControl* arrow : {&firstArrow, &secondArrow}) {
        arrow->framed = false;
        arrow->backgroundBrush = nullptr;
        arrow->iconBrush = nullptr;
    }
}

// The position arguments are ignored; only the sizes matter. Calling it again replaces the arrows'
// click callbacks and may change the orientation, after which procMove has to run for the geometry
// to follow.
void ScrollBarControl::setCallbacks(std::int32_t, std::int32_t, std::int32_t w, std::int32_t h)
{
    wheel = true;
    if (h < 1) {
        vertical = true;
        firstArrow.icon = &IconTriangleUp;
        secondArrow.icon = &IconTriangleDown;
    } else if (w < 1) {
        vertical = false;
        firstArrow.icon = &IconTriangleLeft;
        secondArrow.icon = &IconTriangleRight;
    } else {
        vertical = w < h;
        firstArrow.icon = nullptr;
        secondArrow.icon = nullptr;
    }
    // start is read at each click, so a held arrow steps on from wherever the owner last put the
    // position. If the owner does not answer, every repeat asks for the same value.
    firstArrow.clickCallback = [this](ButtonControl&) { setValue(start - step); };
    secondArrow.clickCallback = [this](ButtonControl&) { setValue(start + step); };
}

// ---------------------------------------------------------------- position

void ScrollBarControl::setPosition(int newStart, int newEnd)
{
    // Both ends are inclusive, hence the + 1 in the unit count and in the end fraction. For min 0,
    // max 99, start 25 and end 49 the fractions are 0.25 and 0.5.
    start = newStart > max ? max : newStart < min ? min : newStart;
    end = newEnd > max ? max : std::max(newEnd, start);
    // An empty range (max below min, only when an owner sets it so) would
    // divide by zero or less: the bar then covers the track.
    const long long units = static_cast<long long>(max) - min + 1;
    if (units > 0) {
        startFraction = static_cast<float>(start - min) / static_cast<float>(units);
        endFraction = static_cast<float>(static_cast<long long>(end) - min + 1) / static_cast<float>(units);
    } else {
        startFraction = 0.0f;
        endFraction = 1.0f;
    }
    updateBar();
}

void ScrollBarControl::setValue(int v)
{
    // The upper bound first: in a range shorter than the visible part the
    // lower bound wins.
    v = std::min(v, max - (end - start));
    // With max 99 and 0 to 24 visible, the highest start is 99 − 24 = 75. With max 10 the first
    // bound gives −14, which this line lifts back to min.
    v = std::max(v, min);
    if (v != start)
        changeCallback(*this, v);
}

void ScrollBarControl::setRatio(double r)
{
    const int visible = end - start;
    if (max - min <= visible)
        return;
    // For a range of 0 to 99, a visible span of 24 and r = 0.5 this is 50 − 12 = 38, so 38 to 62
    // becomes visible.
    int newStart = min + static_cast<int>(std::lround(static_cast<double>(max - min + 1) * r - visible * 0.5));
    if (newStart + visible > max)
        newStart = max - visible;
    if (newStart < min)
        newStart = min;
    setPosition(newStart, newStart + visible);
}

void ScrollBarControl::updateBar()
{
    // Track pixels count from the end of the first arrow. A track of 200 with fractions 0.25 and
    // 0.5 gives a bar from 47 to 103, and a hit rectangle at offset 47 with length 57. The
    // rectangle is in client pixels, so the arrow and the control's own position are added.
    const float track = static_cast<float>(trackLength);
    barStart = track * startFraction - 3.0f;
    barEnd = track * endFraction + 3.0f;
    // Rounded to the nearest pixel, halves away from zero.
    const auto offset = static_cast<std::int32_t>(std::lround(barStart));
    const auto length = static_cast<std::int32_t>(std::lround(barEnd - barStart)) + 1;
    if (vertical)
        barMouse.rect = {clippedRect.x, clippedRect.y + arrowSize + offset, clippedRect.width, length};
    else
        barMouse.rect = {clippedRect.x + arrowSize + offset, clippedRect.y, length, clippedRect.height};
}

// ---------------------------------------------------------------- input

void ScrollBarControl::procMouseDown(std::int32_t x, std::int32_t y)
{
    // The press is moved into track pixels first, the same scale as barStart and barEnd.
    const std::int32_t p = (vertical ? y : x) - arrowSize;
    const auto middle = static_cast<std::int32_t>((barStart + barEnd) * 0.5f);
    // Pages overlap by one unit: from 25 to 49, forward asks for start 49 and back asks for 2 · 25
    // − 49 = 1, which makes the old start the new end.
    if (p >= middle)
        setValue(end);
    else
        setValue(2 * start - end);
}

void ScrollBarControl::procMouseWheel(std::int32_t, std::int32_t, std::int32_t delta)
{
    // Only the sign of delta counts; its size does not change the distance.
    if (delta <= 0)
        setValue(start + step);
    else
        setValue(start - step);
}

// ---------------------------------------------------------------- layout and painting

void ScrollBarControl::procMove()
{
    const std::int32_t w = clippedRect.width;
    const std::int32_t h = clippedRect.height;
    if (vertical) {
        // Arrows are square until the bar gets short, then shrink so that at least 6 pixels of
        // track remain: width 16 and height 100 give arrows of 16 and a track of 68, height 30
        // gives 12 and 6. Below a height of 8 the arrows vanish and the track takes the full
        // length.
        arrowSize = std::max(w < h / 2 - 3 ? w : h / 2 - 3, 0);
        trackLength = h - 2 * arrowSize;
    } else {
        arrowSize = std::max(h < w / 2 - 3 ? h : w / 2 - 3, 0);
        trackLength = w - 2 * arrowSize;
    }
    if (trackLength < 1)
        trackLength = 0;

    // A size below 1 in a relative rectangle reaches to the far edge, so an
    // arrow of size 0 is placed as an empty rectangle at the far corner
    // instead of covering the whole bar.
    if (arrowSize < 1) {
        firstArrow.relativeRect = {-1, -1, -1, -1};
        secondArrow.relativeRect = {-1, -1, -1, -1};
    } else if (vertical) {
        firstArrow.relativeRect = {0, 0, 0, arrowSize};
        secondArrow.relativeRect = {0, h - arrowSize, 0, arrowSize};
    } else {
        firstArrow.relativeRect = {0, 0, arrowSize, 0};
        secondArrow.relativeRect = {w - arrowSize, 0, arrowSize, 0};
    }
    firstArrow.updatePosition();
    secondArrow.updatePosition();
    updateBar();
    ownArea.updateLayout();
}

void ScrollBarControl::procPaint()
{
    if (!canPaint(*this))
        return;
    PaintPass pass(*this);
    if (backgroundBrush == nullptr)
        backgroundBrush = styleBrush(*this, Window::StyleBrushList::Background);
    fillArea(backgroundBrush);

    // The arrows draw inside this pass, after the background that would otherwise cover them.
    for (std::size_t i = 0; i < ownArea.controls.size(); ++i)
        ownArea.controls[i]->procPaint();

    // The bar, in a pass clipped to the track with the origin at its start.
    if (trackLength < 1)
        return;
    const Rect& visible = clippedRect;
    Platform::Brush* barBrush = styleBrush(*this, stateBodyColor(barMouse.enabled, barMouse.pressed, barMouse.hover));
    if (vertical) {
        auto track = beginDraw(visible.x, visible.y + arrowSize, visible.x + visible.width,
                               visible.y + visible.height - arrowSize, true);
        // A fifth of the thickness stays free on each side, so a 16 pixel wide bar is drawn 9.6
        // pixels wide. At the very start barStart is −3, and the track clip cuts off that overhang
        // before it reaches the arrow.
        const float margin = std::max(0.2f * static_cast<float>(visible.width), 0.5f);
        target->fillRectangle(
            Platform::RectF{static_cast<float>(originX) + margin, static_cast<float>(originY) + barStart,
                            static_cast<float>(originX + visible.width) - margin, static_cast<float>(originY) + barEnd},
            *barBrush);
    } else {
        auto track = beginDraw(visible.x + arrowSize, visible.y, visible.x + visible.width - arrowSize,
                               visible.y + visible.height, true);
        const float margin = std::max(0.2f * static_cast<float>(visible.height), 0.5f);
        target->fillRectangle(
            Platform::RectF{static_cast<float>(originX) + barStart, static_cast<float>(originY) + margin,
                            static_cast<float>(originX) + barEnd,
                            static_cast<float>(originY + visible.height) - margin},
            *barBrush);
    }
}

} // namespace Control
