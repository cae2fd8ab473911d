// The window service's docking layout and separator dragging: pane fractions
// to areas and rectangles, making room for a pane that is shown, and the
// separators between the panes, grabbed and dragged through the service's
// own mouse operations.
#include "setting/SettingValue.h"
#include "window/WindowClient.h"
#include "window/WindowMouseService.h"
#include "window/WindowService.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace Window {

namespace {

// Fractions within this distance are one edge.
constexpr float kEdgeTolerance = 0.0001f;
// The least extent of a pane along a separator drag, in layout pixels.
constexpr float kMinimumPaneExtent = 24.0f;

bool sameEdge(float a, float b)
{
    return std::fabs(a - b) <= kEdgeTolerance;
}

// Left and right areas stack their panes top to bottom; the others left to
// right.
bool stacksVertically(std::int32_t area)
{
    return area == DockLeft || area == DockRight;
}

float& low(WindowClient& pane, bool vertical)
{
    return vertical ? pane.layout.top : pane.layout.left;
}

float& high(WindowClient& pane, bool vertical)
{
    return vertical ? pane.layout.bottom : pane.layout.right;
}

} // namespace

// ---------------------------------------------------------------- arranging

void WindowService::normalizeLayout()
{
    // The fractions may come from the configuration, so they are first brought into range, for
    // hidden panes too. A right or bottom edge that falls before its left or top is raised to it;
    // distributeArea later gives such an empty pane its least size.
    for (WindowClient* pane : panes_) {
        WindowClient::LayoutConfig& l = pane->layout;
        l.left = std::clamp(l.left, 0.0f, 0.999f);
        l.top = std::clamp(l.top, 0.0f, 0.999f);
        if (l.right > 1.0f)
            l.right = 1.0f;
        else if (l.right < l.left)
            l.right = l.left;
        if (l.bottom > 1.0f)
            l.bottom = 1.0f;
        else if (l.bottom < l.top)
            l.bottom = l.top;
    }
    // Areas are served in enum order and each one cuts its strip off what is still free. Left and
    // right therefore run the full height, while top and bottom span only the width between them.
    Fractions free{0.0f, 0.0f, 1.0f, 1.0f};
    for (std::int32_t area = 0; area < DockAreaCount; ++area)
        arrangeArea(area, free);
}

void WindowService::arrangeArea(std::int32_t area, Fractions& free)
{
    const std::vector<WindowClient*> panes = visibleClientsOfArea(area);
    if (panes.empty())
        return;
    Fractions own = areaBounds([area](const WindowClient& pane) { return pane.layout.area == area; });
    if (own.right <= own.left || own.bottom <= own.top)
        own = Fractions{0.0f, 0.0f, 0.001f, 0.001f};
    const Fractions after = areaBounds([area](const WindowClient& pane) { return pane.layout.area > area; });

    // An area's share is its own stored extent against that of all areas
    // after it; the last area with panes gets what is left.
    const auto share = [](float whole, float a, float b) {
        // A left area 0.5 wide against later areas 0.75 wide gets 1 * 0.5 / (0.75 + 0.5) = 0.4 of
        // a free width of 1. Extents that already fit, such as 0.2 and 0.8, give 0.2 again, so
        // repeated calls keep the layout steady.
        if (b > 0.0f)
            return static_cast<float>(static_cast<double>(whole) * a / (static_cast<double>(b) + a));
        return whole;
    };
    // Left and right areas take a share of the free width, top and bottom
    // areas of the free height; the centre takes what is left.
    const bool sideways = area == DockLeft || area == DockRight;
    const float whole = sideways ? free.right - free.left : free.bottom - free.top;
    const float extent =
        sideways ? share(whole, std::max(own.right - own.left, 0.0f), std::max(after.right - after.left, 0.0f))
                 : share(whole, std::max(own.bottom - own.top, 0.0f), std::max(after.bottom - after.top, 0.0f));
    Fractions r = free;
    // The strip's inner edge and the new edge of free are the same value, so the panes on both
    // sides of it meet and sameEdge can later find the separator between them.
    switch (area) {
    case DockLeft:
        r.right = free.left + extent;
        free.left = r.right;
        break;
    case DockRight:
        r.left = free.right - extent;
        free.right = r.left;
        break;
    case DockTop:
        r.bottom = free.top + extent;
        free.top = r.bottom;
        break;
    case DockBottom:
        r.top = free.bottom - extent;
        free.bottom = r.top;
        break;
    default:
        break;
    }
    distributeArea(panes, r);
}

void WindowService::distributeArea(std::vector<WindowClient*> panes, const Fractions& rectangle)
{
    if (panes.empty())
        return;
    const bool vertical = stacksVertically(panes.front()->layout.area);
    // Comparing low + high, twice the middle, puts a pane where its centre lies; panes with equal
    // centres keep the order they came in.
    std::stable_sort(panes.begin(), panes.end(), [vertical](WindowClient* a, WindowClient* b) {
        return low(*a, vertical) + high(*a, vertical) < low(*b, vertical) + high(*b, vertical);
    });
    std::vector<float> sizes;
    float total = 0.0f;
    for (WindowClient* pane : panes) {
        // Sizes are collected before the next loop overwrites the edges they come from. The
        // minimum keeps total above zero for the division.
        sizes.push_back(std::max(high(*pane, vertical) - low(*pane, vertical), 0.001f));
        total += sizes.back();
    }
    const float lo = vertical ? rectangle.top : rectangle.left;
    const float hi = vertical ? rectangle.bottom : rectangle.right;
    float position = lo;
    float sum = 0.0f;
    for (std::size_t index = 0; index < panes.size(); ++index) {
        WindowClient& pane = *panes[index];
        pane.layout.left = rectangle.left;
        pane.layout.top = rectangle.top;
        pane.layout.right = rectangle.right;
        pane.layout.bottom = rectangle.bottom;
        low(pane, vertical) = position;
        sum += sizes[index];
        // Each boundary is worked out from the running sum, so rounding does not pile up from pane
        // to pane. Sizes 0.2 and 0.6 in a rectangle from 0 to 1 give 0.2 / 0.8 = 0.25 as the first
        // boundary and 1 as the second.
        position = lo + (hi - lo) * sum / total;
        high(pane, vertical) = position;
    }
}

WindowService::Fractions WindowService::areaBounds(const std::function<bool(const WindowClient&)>& predicate) const
{
    // Starts inside out, so the first matching pane sets the bounds; if none matches, it is still
    // inside out at the check below and the default Fractions is returned.
    Fractions bounds{1.0f, 1.0f, 0.0f, 0.0f};
    for (const WindowClient* pane : panes_) {
        if (pane->isHidden() || !predicate(*pane))
            continue;
        bounds.left = std::min(bounds.left, pane->layout.left);
        bounds.top = std::min(bounds.top, pane->layout.top);
        bounds.right = std::max(bounds.right, pane->layout.right);
        bounds.bottom = std::max(bounds.bottom, pane->layout.bottom);
    }
    if (bounds.right <= bounds.left || bounds.bottom <= bounds.top)
        return Fractions{};
    return bounds;
}

std::vector<WindowClient*> WindowService::visibleClientsOfArea(std::int32_t area) const
{
    std::vector<WindowClient*> panes;
    for (WindowClient* pane : panes_)
        if (!pane->isHidden() && pane->layout.area == area)
            panes.push_back(pane);
    return panes;
}

std::vector<WindowClient*> WindowService::sortedClientsOfArea(std::int32_t area) const
{
    std::vector<WindowClient*> panes = visibleClientsOfArea(area);
    const bool vertical = stacksVertically(area);
    std::stable_sort(panes.begin(), panes.end(),
                     [vertical](WindowClient* a, WindowClient* b) { return low(*a, vertical) < low(*b, vertical); });
    return panes;
}

void WindowService::layoutArea(WindowClient& pane)
{
    const std::int32_t area = pane.layout.area;
    // The pane itself has to be hidden still when this runs. If it counted as visible, its area
    // would never look empty and its own extent would enter the bounds it is fitted into.
    const std::vector<WindowClient*> panes = visibleClientsOfArea(area);
    WindowClient::LayoutConfig& shown = pane.layout;
    if (panes.empty()) {
        // The other panes yield a strip as wide (or high) as the pane on the
        // area's side; the centre takes what the others leave.
        const float width = std::max(shown.right - shown.left, 0.001f);
        const float height = std::max(shown.bottom - shown.top, 0.001f);
        float fx = 1.0f - width;
        float fy = 1.0f - height;
        float ax = 0.5f;
        float ay = 0.5f;
        switch (area) {
        case DockLeft:
            ax = 1.0f;
            fy = 0.0f;
            break;
        case DockRight:
            ax = 0.0f;
            fy = 0.0f;
            break;
        case DockTop:
            fx = 0.0f;
            ay = 1.0f;
            break;
        case DockBottom:
            fx = 0.0f;
            ay = 0.0f;
            break;
        default:
            return;
        }
        for (WindowClient* other : panes_) {
            if (other->isHidden())
                continue;
            WindowClient::LayoutConfig& l = other->layout;
            // Scales the other panes away from the new strip. For a left pane 0.2 wide, fx is 0.8
            // and ax is 1: an edge at 0 moves to (0 - 1) * 0.8 + 1 = 0.2 and one at 1 stays. A
            // factor of 0 means that the axis is left alone, which is also what happens when the
            // pane fills the whole width or height.
            if (fx > 0.0f) {
                l.left = (l.left - ax) * fx + ax;
                l.right = (l.right - ax) * fx + ax;
            }
            if (fy > 0.0f) {
                l.top = (l.top - ay) * fy + ay;
                l.bottom = (l.bottom - ay) * fy + ay;
            }
        }
        return;
    }
    // A gap of the pane's size at its old place among the area's panes.
    const bool vertical = stacksVertically(area);
    const Fractions bounds =
        areaBounds([area](const WindowClient& candidate) { return candidate.layout.area == area; });
    const float boundsLow = vertical ? bounds.top : bounds.left;
    const float boundsHigh = vertical ? bounds.bottom : bounds.right;
    if (vertical) {
        shown.left = bounds.left;
        shown.right = bounds.right;
    } else {
        shown.top = bounds.top;
        shown.bottom = bounds.bottom;
    }
    const float span = std::max(boundsHigh - boundsLow, 0.001f);
    const float size = std::max(high(pane, vertical) - low(pane, vertical), 0.001f);
    // Panes from 0 to 0.5 and from 0.5 to 1, with a newcomer of size 0.2 centred on 0.5, give a
    // ratio of 0.8: the first shrinks to 0 to 0.4, the second to 0.6 to 1, and the gap lies
    // between them.
    const float ratio = (span - size) / span;
    if (ratio <= 0.0f)
        return;
    const float middle = (low(pane, vertical) + high(pane, vertical)) / 2.0f;
    for (WindowClient* other : panes) {
        float& lo = low(*other, vertical);
        float& hi = high(*other, vertical);
        const float toward = (lo + hi) / 2.0f < middle ? boundsLow : boundsHigh;
        lo = (lo - toward) * ratio + toward;
        hi = (hi - toward) * ratio + toward;
    }
}

// ---------------------------------------------------------------- separators

bool WindowService::hitTestSeparator(std::int32_t x, std::int32_t y)
{
    // The list is emptied even when nothing is hit, and a hit leaves the two panes beside the
    // separator in it, so each call replaces the result of the one before.
    dragList.clear();
    std::vector<std::pair<std::int64_t, WindowClient*>> distances;
    for (WindowClient* pane : panes_) {
        std::int64_t distance = 0x10000;
        if (!pane->isHidden()) {
            const WindowMouse::Rect& r = pane->rect;
            const std::int64_t x0 = r.x;
            const std::int64_t y0 = r.y;
            const std::int64_t x1 = x0 + r.width;
            const std::int64_t y1 = y0 + r.height;
            // Negative inside the rectangle, 0 on its edge, otherwise the larger of the horizontal
            // and vertical distances: a point level with a pane and 3 pixels to its right gives 3.
            distance = std::max({x0 - x, x - x1, y0 - y, y - y1});
        }
        distances.emplace_back(distance, pane);
    }
    std::stable_sort(distances.begin(), distances.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    const std::int64_t separator = Setting::WindowSeparatorSize;
    if (distances.size() < 2 || distances[0].first > separator || distances[1].first > separator)
        return false;
    return findSeparatorPair(*distances[0].second, *distances[1].second);
}

bool WindowService::findSeparatorPair(WindowClient& a, WindowClient& b)
{
    const WindowClient::LayoutConfig& la = a.layout;
    const WindowClient::LayoutConfig& lb = b.layout;
    // Panes that meet only at a corner share no separator: their extents
    // along the edge must overlap.
    const bool rows = std::min(la.bottom, lb.bottom) - std::max(la.top, lb.top) > kEdgeTolerance;
    const bool columns = std::min(la.right, lb.right) - std::max(la.left, lb.left) > kEdgeTolerance;
    // Whichever way a and b arrive, the pane left of or above the line goes into dragList first.
    // walkSeparator and dragSeparator rely on that order to know which edge of each pane lies on
    // the line.
    if (rows && sameEdge(la.right, lb.left)) {
        separatorOrientation = SeparatorVertical;
        separatorPosition = la.right;
        dragList = {&a, &b};
    } else if (columns && sameEdge(la.bottom, lb.top)) {
        separatorOrientation = SeparatorHorizontal;
        separatorPosition = la.bottom;
        dragList = {&a, &b};
    } else if (rows && sameEdge(lb.right, la.left)) {
        separatorOrientation = SeparatorVertical;
        separatorPosition = lb.right;
        dragList = {&b, &a};
    } else if (columns && sameEdge(lb.bottom, la.top)) {
        separatorOrientation = SeparatorHorizontal;
        separatorPosition = lb.bottom;
        dragList = {&b, &a};
    } else {
        return false;
    }
    return true;
}

bool WindowService::extendSeparator()
{
    using E = WindowClient::Edge;
    if (dragList.size() < 2)
        return false;
    // The line is followed both ways from the same two panes, because the panes along it have to
    // move together. If either walk fails, procMouseDown starts no drag.
    if (separatorOrientation == SeparatorVertical)
        return walkSeparator(E::EdgeTop, E::EdgeBottom, E::EdgeRight, E::EdgeLeft) &&
               walkSeparator(E::EdgeBottom, E::EdgeTop, E::EdgeRight, E::EdgeLeft);
    return walkSeparator(E::EdgeLeft, E::EdgeRight, E::EdgeBottom, E::EdgeTop) &&
           walkSeparator(E::EdgeRight, E::EdgeLeft, E::EdgeBottom, E::EdgeTop);
}

bool WindowService::walkSeparator(std::int32_t end, std::int32_t opposite, std::int32_t nearFirst,
                                  std::int32_t nearSecond)
{
    WindowClient* a = dragList[0];
    WindowClient* b = dragList[1];
    // Walking up or left: toward smaller fractions.
    const bool towardLow = end < opposite;
    const auto extend = [&](WindowClient*& side, std::int32_t nearEdge) {
        // The next pane on a side has its near edge on the separator, and its opposite edge meets
        // the end of the pane reached so far.
        WindowClient* next = findNeighbour(nearEdge, separatorPosition, opposite, side->layout.edge(end), side);
        // A pane met twice would walk in a circle (degenerate fractions).
        if (next == nullptr || std::find(dragList.begin(), dragList.end(), next) != dragList.end())
            return false;
        side = next;
        dragList.push_back(next);
        return true;
    };
    for (;;) {
        a->separatorEdge = nearFirst;
        a->oppositeEdge = nearSecond;
        b->separatorEdge = nearSecond;
        b->oppositeEdge = nearFirst;
        const float endA = a->layout.edge(end);
        const float endB = b->layout.edge(end);
        // Where both sides end level the separator may stop: either one side has no further pane
        // there, or the panes beyond on both sides belong to other areas. Otherwise the line runs
        // on.
        if (endA == endB) {
            const WindowClient* beyondA = findNeighbour(nearFirst, separatorPosition, opposite, endA, a);
            const WindowClient* beyondB = findNeighbour(nearSecond, separatorPosition, opposite, endB, b);
            if (beyondA == nullptr || beyondB == nullptr ||
                (beyondA->layout.area != a->layout.area && beyondB->layout.area != b->layout.area))
                return true;
        }
        // The side that falls short is extended. Going up with a's top at 0.5 and b's at 0, a is
        // followed by the pane whose bottom is at 0.5; if there is none, the two sides cannot end
        // level and the walk fails.
        if ((endA > endB) != towardLow) {
            if (!extend(b, nearSecond))
                return false;
        } else if (!extend(a, nearFirst)) {
            return false;
        }
    }
}

WindowClient* WindowService::findNeighbour(std::int32_t side1, float position, std::int32_t side2, float coordinate,
                                           const WindowClient* excluded) const
{
    // Hidden panes keep fractions that may lie on the line; they never move
    // with it.
    for (WindowClient* pane : panes_) {
        if (pane == excluded || pane->isHidden())
            continue;
        if (sameEdge(pane->layout.edge(side1), position) && sameEdge(pane->layout.edge(side2), coordinate))
            return pane;
    }
    return nullptr;
}

void WindowService::dragSeparator(std::int32_t dx, std::int32_t dy)
{
    if (dragList.size() < 2)
        return;
    const bool vertical = separatorOrientation == SeparatorVertical;
    const float extent = static_cast<float>(vertical ? layoutWidth : layoutHeight);
    if (extent <= 0.0f)
        return;
    // In a layout 1200 pixels wide the minimum is 24 / 1200 = 0.02, and a drag by 60 pixels is a
    // step of 0.05.
    const float minimum = kMinimumPaneExtent / extent;
    const float step = static_cast<float>(vertical ? dx : dy) / extent;
    float target = separatorPosition + step;
    WindowMouseService* mouse = WindowMouseService::current();

    WindowClient& first = *dragList[0];
    WindowClient& second = *dragList[1];
    // Two panes of one area can change places. With the second pane from 0.5 to 0.8 and a minimum
    // of 0.02, a target up to 0.78 moves the edge, one between 0.78 and 0.8 changes only the
    // cursor, and one past 0.8 asks for a swap.
    if (dragList.size() == 2 && first.layout.area == second.layout.area) {
        bool possible = false;
        bool beyond = false;
        if (step >= 0.0f) {
            const float far = second.layout.edge(second.oppositeEdge);
            possible = target <= far - minimum;
            beyond = far < target;
        } else {
            const float far = first.layout.edge(first.oppositeEdge);
            possible = far + minimum <= target;
            beyond = target < far;
        }
        if (!possible) {
            if (mouse != nullptr)
                mouse->currentCursor =
                    mouse->getCursor(vertical ? WindowMouseService::Cursor32653 : WindowMouseService::Cursor32652);
            if (beyond)
                swapAcrossSeparator(step < 0.0f);
            return;
        }
        if (mouse != nullptr)
            mouse->currentCursor = mouse->getCursor(vertical ? WindowMouseService::CursorSizeWestEast
                                                             : WindowMouseService::CursorSizeNorthSouth);
    }

    float move = 0.0f;
    // Only panes ahead of the line limit it, since those behind it grow. The tightest one decides,
    // and a pane already under the minimum holds the move at 0 rather than pushing the line
    // backwards.
    if (step >= 0.0f) {
        for (WindowClient* pane : dragList) {
            const float far = pane->layout.edge(pane->oppositeEdge);
            if (far > separatorPosition)
                target = std::min(target, far - minimum);
        }
        move = std::max(target - separatorPosition, 0.0f);
    } else {
        for (WindowClient* pane : dragList) {
            const float far = pane->layout.edge(pane->oppositeEdge);
            if (far < separatorPosition)
                target = std::max(target, far + minimum);
        }
        move = std::min(target - separatorPosition, 0.0f);
    }
    if (move == 0.0f)
        return;
    // The offsets are measured from the press, so the position stays the
    // one of the press.
    for (WindowClient* pane : dragList)
        pane->layout.edge(pane->separatorEdge) = separatorPosition + move;
    relayout();
}

void WindowService::swapAcrossSeparator(bool backward)
{
    if (dragList.size() < 2)
        return;
    const std::vector<WindowClient*> sorted = sortedClientsOfArea(dragList[0]->layout.area);
    const auto found = std::find(sorted.begin(), sorted.end(), dragList[1]);
    const std::int64_t index = found != sorted.end() ? found - sorted.begin() : -1;
    const auto count = static_cast<std::int64_t>(sorted.size());
    // The pane being moved is dragList[1]. Going forward it trades places with the next pane of
    // the area, which therefore has to exist; going backward it trades with dragList[0].
    if (!backward && !(index >= 0 && index < count - 1))
        return;
    // Takes back what the drag has moved so far, so the panes trade places as they were when this
    // separator was taken up.
    for (WindowClient* pane : dragList)
        pane->layout.edge(pane->separatorEdge) = separatorPosition;
    if (!backward)
        dragList[0] = sorted[static_cast<std::size_t>(index + 1)];
    // These refer to the panes, not to entries of the list, so they stay valid when
    // hitTestSeparator empties dragList below.
    WindowClient& first = *dragList[0];
    WindowClient& second = *dragList[1];
    std::swap(first.layout.left, second.layout.left);
    std::swap(first.layout.top, second.layout.top);
    std::swap(first.layout.right, second.layout.right);
    std::swap(first.layout.bottom, second.layout.bottom);

    // Re-target the drag at the separator next to the moved pane, from the
    // new rectangles.
    normalizeLayout();
    // hitTestSeparator works on pixel rectangles, so these are set at once, without procMove or
    // painting; the forced update in relayout makes up for that.
    for (WindowClient* pane : panes_)
        pane->rect = pixelRect(*pane);
    const bool vertical = separatorOrientation == SeparatorVertical;
    std::int32_t x = 0;
    std::int32_t y = 0;
    if (vertical) {
        // Aims at the moved pane's near edge: going backward that is the low edge of second, going
        // forward the high edge of first, which now lies just before it.
        const WindowMouse::Rect& r = backward ? second.rect : first.rect;
        x = backward ? r.x : r.x + r.width;
        y = r.y + r.height / 2;
    } else {
        const WindowMouse::Rect& r = backward ? second.rect : first.rect;
        x = r.x + r.width / 2;
        y = backward ? r.y : r.y + r.height;
    }
    const bool found2 = hitTestSeparator(x, y);
    // The drag goes on only if the new separator again lies between just two panes of one area.
    // Once the moved pane has become the first of its area this no longer holds, and the empty
    // list cancels the drag.
    if (found2 && (!extendSeparator() || dragList.size() != 2 || dragList[0]->layout.area != dragList[1]->layout.area))
        dragList.clear();

    if (WindowMouseService* mouse = WindowMouseService::current()) {
        if (dragList.empty()) {
            mouse->cancelDrag();
        } else if (WindowMouse* press = mouse->getPress()) {
            // dragSeparator adds its offsets to the new separatorPosition, so the origin they are
            // counted from has to move to the new separator as well.
            mouse->dragOriginX = (press->hitRect != nullptr ? press->hitRect->x : 0) + x;
            mouse->dragOriginY = (press->hitRect != nullptr ? press->hitRect->y : 0) + y;
        }
    }
    relayout();
}

WindowMouse::Rect WindowService::pixelRect(const WindowClient& pane) const
{
    if (pane.isHidden())
        return WindowMouse::Rect{WindowClient::kParked, WindowClient::kParked, 0, 0};
    const std::int32_t separator = Setting::WindowSeparatorSize;
    const auto width = static_cast<float>(layoutWidth);
    const auto height = static_cast<float>(layoutHeight);
    // Float products, truncated toward zero.
    const auto left = static_cast<std::int32_t>(width * pane.layout.left);
    // With a width of 1000 and a separator of, say, 4, fractions 0.25 to 0.5 give left 250 and
    // right 496, so x = 251 and the pane is 246 wide. The next pane starts at 501, which leaves 4
    // pixels between them.
    const auto right = static_cast<std::int32_t>(width * pane.layout.right) - separator;
    const auto top = static_cast<std::int32_t>(height * pane.layout.top);
    const auto bottom = static_cast<std::int32_t>(height * pane.layout.bottom) - separator;
    return WindowMouse::Rect{left + 1, top, std::max(right - left, 0), std::max(bottom - top, 0)};
}

void WindowService::relayout()
{
    const DrawScope scope = beginDraw(0, 0, areaWidth, areaHeight, true);
    normalizeLayout();
    // updateRect runs the panes' own procMove and procPaint; looping over a copy keeps the
    // iteration valid if they change panes_.
    const std::vector<WindowClient*> panes = panes_;
    for (WindowClient* pane : panes)
        if (!pane->isHidden())
            pane->updateRect(true);
    drawEmptyBackground();
    drawFooter();
    drawSeparators();
}

// ---------------------------------------------------------------- mouse

void WindowService::procMouseMove(std::int32_t x, std::int32_t y)
{
    // Only the nearest pair is checked here, so the sizing cursor can show over a separator that a
    // press then does not take up because its walk fails.
    if (!hitTestSeparator(x, y))
        return;
    if (WindowMouseService* mouse = WindowMouseService::current())
        mouse->currentCursor =
            mouse->getCursor(separatorOrientation == SeparatorHorizontal ? WindowMouseService::CursorSizeNorthSouth
                                                                         : WindowMouseService::CursorSizeWestEast);
}

void WindowService::procMouseDown(std::int32_t x, std::int32_t y)
{
    // The order matters: extendSeparator starts from the pair that hitTestSeparator has just put
    // in dragList.
    if (!hitTestSeparator(x, y) || !extendSeparator())
        return;
    if (WindowMouseService* mouse = WindowMouseService::current())
        mouse->beginDrag(x, y,
                         separatorOrientation == SeparatorHorizontal ? WindowMouseService::CursorSizeNorthSouth
                                                                     : WindowMouseService::CursorSizeWestEast);
    drawSeparators();
}

void WindowService::procMouseDrag(std::int32_t dx, std::int32_t dy)
{
    // swapAcrossSeparator can empty the list in the middle of a drag; later offsets then do
    // nothing.
    if (!dragList.empty())
        dragSeparator(dx, dy);
}

void WindowService::procMouseRelease()
{
    if (dragList.empty())
        return;
    dragList.clear();
    drawSeparators();
}

} // namespace Window
