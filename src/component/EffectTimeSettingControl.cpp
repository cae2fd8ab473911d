/*
 * Draws a movement's time curve and turns mouse, menu and preset input into changes to it. The
 * curve lives twice: as a flat number list in the target item (or in each member of its linked
 * group) and as decoded points, which hit testing, dragging and painting share. A gesture runs
 * from hitTest, which sets the hover, through procMouseDown, which copies the hovered point, to
 * dragAnchor, which recomputes it from that copy, and endDrag, which commits. Changes to the
 * stored list pass through edit, inside an update scope. A press on empty space moves the frame
 * cursor instead.
 */
#include "component/EffectTimeSettingControl.h"

#include "component/EffectTimeSettingComponent.h"
#include "control/ControlPaint.h"
#include "edit/Object.h"
#include "edit/UpdateSection.h"
#include "effect/EffectBase.h"
#include "effect/EffectItemNumber.h"
#include "effect/EffectItemNumberGroup.h"
#include "effect/MovementBase.h"
#include "resource/DrawingResource.h"
#include "system/CurveHelper.h"
#include "window/BaseMenu.h"
#include "window/PopupMenu.h"
#include "window/StyleBrushList.h"
#include "window/WindowMouseService.h"

#include <algorithm>
#include <cmath>

namespace Component {

namespace {

// The smallest gap the editor keeps between two points' x.
constexpr double kMinimumGap = 1e-7;
// How close (in pixels) a snap candidate must be.
constexpr double kSnapPixels = 8.0;
// How close (in pixels) the mouse must be to hover a point or handle end.
constexpr std::int32_t kHitPixels = 12;

// Both handles lie on the diagonal, so this is the straight line y = x. decodePoints falls back to
// it and encodePoints writes that line as an empty list, so the two must stay in step.
const std::vector<EffectTimeSettingControl::ControlAnchor>& defaultCurve()
{
    static const std::vector<EffectTimeSettingControl::ControlAnchor> curve = {{0.0, 0.0, 0.25, 0.25},
                                                                               {1.0, 1.0, 0.25, 0.25}};
    return curve;
}

// Cubic Bezier in one coordinate: s = 0 gives p0 and s = 1 gives p3, while p1 and p2 only pull.
// With 0, 0, 1, 1 and s = 0.5 the result is 0.375 + 0.125 = 0.5.
double cubic(double p0, double p1, double p2, double p3, double s)
{
    const double r = 1.0 - s;
    return r * r * r * p0 + 3.0 * r * r * s * p1 + 3.0 * r * s * s * p2 + s * s * s * p3;
}

std::size_t brushOf(const char* key)
{
    return Window::StyleBrushList::findSolid(key);
}

} // namespace

EffectTimeSettingControl::EffectTimeSettingControl(Window::ControlArea& area, std::int32_t x, std::int32_t y,
                                                   std::int32_t width, std::int32_t height,
                                                   EffectTimeSettingComponent* window)
    : Window::WindowControlRenderTarget(area, x, y, width, height), window(window)
{
    // procMove runs here so that the plot size is set before the first paint or hit test.
    contextMenu = true;
    procMove();
}

// ---- the list forms ----

std::vector<EffectTimeSettingControl::ControlAnchor> EffectTimeSettingControl::decodePoints(
    const std::vector<double>& list)
{
    // Four numbers are never a single point: they are the two handles of a curve whose ends are
    // implied at (0, 0) and (1, 1). {0.5, 0, 0.5, 0} is therefore an ease with flat handles at
    // both ends.
    if (list.size() == 4)
        return {{0.0, 0.0, list[0], list[1]}, {1.0, 1.0, list[2], list[3]}};
    // Lists that do not divide into x, y, dx, dy groups fall back to the straight line, so the
    // result holds at least two points.
    if (list.empty() || list.size() % 4 != 0)
        return defaultCurve();
    std::vector<ControlAnchor> decoded;
    for (std::size_t i = 0; i < list.size(); i += 4)
        decoded.push_back({list[i], list[i + 1], list[i + 2], list[i + 3]});
    return decoded;
}

std::vector<double> EffectTimeSettingControl::encodePoints(const std::vector<ControlAnchor>& points)
{
    // Picks the shortest form decodePoints can read: empty for the straight line, four numbers for
    // two points at the default corners, else four numbers a point. Handles (0.25, 0.1) and (0.25,
    // 0.25) give {0.25, 0.1, 0.25, 0.25}; with the last point lowered to y = 0.5 the same curve
    // takes eight numbers.
    if (points.size() < 2)
        return {};
    if (points.size() == 2) {
        const ControlAnchor& first = points[0];
        const ControlAnchor& last = points[1];
        // Exact comparison is enough because dragAnchor assigns and clamps the ends to exactly 0.0
        // and 1.0.
        if (first.x == 0.0 && first.y == 0.0 && last.x == 1.0 && last.y == 1.0) {
            // Handles along the diagonal at both ends: the straight line.
            if (first.dx == first.dy && last.dx == last.dy)
                return {};
            // Handle lengths do not matter on the diagonal: handles of 0.1 and 0.4 still trace y =
            // x. They are not kept, so such a curve decodes again with the default 0.25 handles.
            return {first.dx, first.dy, last.dx, last.dy};
        }
    }
    std::vector<double> list;
    for (const ControlAnchor& point : points) {
        list.push_back(point.x);
        list.push_back(point.y);
        list.push_back(point.dx);
        list.push_back(point.dy);
    }
    return list;
}

std::vector<std::pair<double, double>> EffectTimeSettingControl::sampleCurve(const std::vector<ControlAnchor>& points,
                                                                             std::int32_t plotWidth)
{
    // One step for three pixels: a plot 300 wide gives 100 steps and 101 samples, both ends
    // included. Plots under three pixels give no samples, which also keeps the division below from
    // dividing by zero.
    const std::int32_t steps = plotWidth / 3;
    if (steps <= 0 || points.size() < 2)
        return {};
    std::vector<std::pair<double, double>> samples;
    // The size check above must come first, since this unsigned subtraction would wrap for fewer
    // than two points.
    const std::size_t last = points.size() - 2;
    for (std::int32_t i = 0; i <= steps; ++i) {
        const double t = static_cast<double>(i) / steps;
        std::size_t k = 0;
        // Finds the first segment whose right end reaches t, so a t exactly on a point belongs to
        // the segment before it. Stopping at the last segment keeps k + 1 in range.
        while (k < last && !(t <= points[k + 1].x))
            ++k;
        const ControlAnchor& p = points[k];
        const ControlAnchor& q = points[k + 1];
        // Time is the x of the curve, not its parameter, so s is solved from x first and y is then
        // evaluated at the same s. The handle after p is added and the one before q subtracted,
        // because dx and dy are stored once and mirrored.
        const double s = System::solveCubicBezier(p.x, p.x + p.dx, q.x - q.dx, q.x, t, 1e-6);
        samples.emplace_back(t, cubic(p.y, p.y + p.dy, q.y - q.dy, q.y, s));
    }
    return samples;
}

// ---- the target ----

bool EffectTimeSettingControl::setTarget(const std::shared_ptr<Edit::Object>& newObject,
                                         const std::shared_ptr<Effect::EffectBase>& newEffect,
                                         Effect::EffectItemNumber* newItem)
{
    // Compares identity only. A curve changed inside the same item is not noticed here and has to
    // be loaded through setControlPoints.
    if (newObject == object && newEffect == effect && newItem == item)
        return false;
    object = newObject;
    effect = newEffect;
    item = newItem;
    setControlPoints(item != nullptr ? item->timeCurve : std::vector<double>{});
    redraw();
    return true;
}

bool EffectTimeSettingControl::clearTarget()
{
    // The result tells the caller whether there was a target to drop, so a repeated call paints
    // nothing.
    if (item == nullptr)
        return false;
    object.reset();
    effect.reset();
    item = nullptr;
    // The hover index refers to points, so it must go together with them.
    hoverKind = None;
    hoverIndex = -1;
    points.clear();
    redraw();
    return true;
}

void EffectTimeSettingControl::setControlPoints(const std::vector<double>& list)
{
    points = decodePoints(list);
}

void EffectTimeSettingControl::storeControlPoints(const std::vector<double>& list)
{
    if (item == nullptr)
        return;
    // Members of a linked group share one curve, so the list is written to all of them; an
    // unlinked group is treated like a lone item.
    Effect::EffectItemNumberGroup* group = item->group;
    if (group != nullptr && group->linked) {
        for (Effect::EffectItemNumber* member : group->members)
            member->timeCurve = list;
    } else {
        item->timeCurve = list;
    }
}

// Runs change inside an update scope and does not run it at all without an edit service or target.
// newGroup opens an undo group of its own; drag steps pass false because procMouseDown has already
// opened theirs.
template <class Change>
void EffectTimeSettingControl::edit(bool newGroup, Change&& change)
{
    Edit::EditService* service = getEditService();
    if (service == nullptr || item == nullptr)
        return;
    Edit::UpdateSection scope(*service);
    scope.updateTimeSetting = true;
    scope.notifyObject = true;
    scope.object = object;
    if (newGroup) {
        scope.beginUndo();
        // The effect is recorded before change runs, so that undo returns to the old curve.
        if (Undo::UndoService* undo = getUndoService())
            undo->pushEffectUpdate(effect);
    }
    // Must stay last: the scope closes right after it, with flags that announce the changed curve
    // to the window.
    change();
}

void EffectTimeSettingControl::applyPreset(const std::vector<double>& list)
{
    if (item == nullptr)
        return;
    // The list is kept as given: the renderer reads every form the same way
    // this control does.
    edit(true, [&] {
        setControlPoints(list);
        storeControlPoints(list);
    });
    redraw();
}

void EffectTimeSettingControl::updateFrameCursor(std::int32_t frame)
{
    if (item == nullptr || !object)
        return;
    // An object from 100 to 199 with the frame at 149 gives 49 / 99, about 0.495. The divisor is
    // at least 1, so a one-frame object gives 0 rather than a division by zero.
    if (object->start <= frame && frame <= object->end) {
        frameCursorRatio = static_cast<float>(frame - object->start) / std::max(object->end - object->start, 1);
        redraw();
    } else {
        // Frames outside the object store -1, which procPaint reads as hidden. Only the step from
        // shown to hidden paints, so playback elsewhere on the timeline costs nothing here.
        const bool shown = frameCursorRatio >= 0.0f;
        frameCursorRatio = -1.0f;
        if (shown)
            redraw();
    }
}

// ---- mouse ----

bool EffectTimeSettingControl::hitTest(std::int32_t mouseX, std::int32_t mouseY)
{
    // Recomputes the hover from scratch and returns whether it changed, so callers paint only when
    // needed.
    const std::int32_t oldKind = hoverKind;
    const std::int32_t oldIndex = hoverIndex;
    hoverKind = None;
    hoverIndex = -1;
    if (item != nullptr && points.size() >= 2) {
        const auto w = static_cast<float>(plotWidth);
        const auto h = static_cast<float>(plotHeight);
        const auto mx = static_cast<float>(mouseX);
        const auto my = static_cast<float>(mouseY);
        // Distances in whole pixels (truncated); a tie keeps the earlier
        // candidate, so a handle end wins over its point and an earlier
        // point over a later one.
        std::int32_t best = kHitPixels;
        auto consider = [&](double x, double y, std::int32_t kind, std::int32_t index) {
            const float px = w * static_cast<float>(x) + kMargin;
            const float py = (1.0f - static_cast<float>(y)) * h + kMargin;
            // Truncation makes 11.9 pixels count as 11, a hit, while exactly 12 misses.
            const auto d = static_cast<std::int32_t>(std::hypot(px - mx, py - my));
            if (d < best) {
                best = d;
                hoverKind = kind;
                hoverIndex = index;
            }
        };
        const auto count = static_cast<std::int32_t>(points.size());
        for (std::int32_t i = 0; i < count; ++i) {
            const ControlAnchor& p = points[static_cast<std::size_t>(i)];
            // The first point has no handle before it and the last none after it, so those are not
            // offered as targets.
            if (i < count - 1)
                consider(p.x + p.dx, p.y + p.dy, OutHandle, i);
            if (i > 0)
                consider(p.x - p.dx, p.y - p.dy, InHandle, i);
            consider(p.x, p.y, i == 0 || i == count - 1 ? EndPoint : InnerPoint, i);
        }
    }
    return hoverKind != oldKind || hoverIndex != oldIndex;
}

void EffectTimeSettingControl::setFrameFromPosition(std::int32_t mouseX)
{
    Edit::EditService* service = getEditService();
    if (item == nullptr || !object || service == nullptr)
        return;
    const std::int32_t length = object->end - object->start;
    // With a length of 90 and a plot 300 wide, 100 pixels into the plot gives offset 30.
    const double offset = std::round(static_cast<double>(length) * (mouseX - kMargin) / std::max(plotWidth, 1));
    const auto frame =
        static_cast<std::int32_t>(std::clamp(static_cast<double>(object->start) + offset,
                                             static_cast<double>(object->start), static_cast<double>(object->end)));
    service->setFrame(frame);
}

double EffectTimeSettingControl::snapTime(double x) const
{
    if (!object)
        return x;
    const double length = std::max(object->end - object->start, 1);
    // The frame cursor is a candidate even when it is not shown (−1).
    double best = frameCursorRatio;
    // The frame cursor starts as the best candidate and section marks must be strictly closer to
    // replace it. On a plot 400 wide the 8-pixel reach is 0.02, so x = 0.51 snaps to a cursor at
    // 0.5 and x = 0.53 does not.
    double bestDistance = std::abs(x - best);
    if (displaySectionTime()) {
        for (const std::int32_t offset : object->sectionOffsets) {
            const double candidate = offset / length;
            if (const double distance = std::abs(x - candidate); distance < bestDistance) {
                best = candidate;
                bestDistance = distance;
            }
        }
    }
    return plotWidth * bestDistance < kSnapPixels ? best : x;
}

double EffectTimeSettingControl::snapValue(double y) const
{
    if (!displaySectionPosition() || !object || item == nullptr || item->movement == nullptr)
        return y;
    const std::vector<double> ratios = item->movement->getSectionRatios(*object, *item);
    if (ratios.empty())
        return y;
    // The bottom and top edges compete with the section values, but only once the movement has
    // supplied some. Without ratios the method has already returned y unchanged.
    double best = y < 0.5 ? 0.0 : 1.0;
    double bestDistance = std::abs(y - best);
    for (const double ratio : ratios) {
        if (const double distance = std::abs(y - ratio); distance < bestDistance) {
            best = ratio;
            bestDistance = distance;
        }
    }
    return plotHeight * bestDistance < kSnapPixels ? best : y;
}

// Applies the total mouse offset since the press to dragStart, not a step to the current point, so
// rounding and snapping do not build up. The order is move, shift lock, snap, limit, store: limits
// come after snapping because a snapped position may lie beyond a neighbour.
void EffectTimeSettingControl::dragAnchor(std::int32_t mouseDx, std::int32_t mouseDy)
{
    const auto count = static_cast<std::int32_t>(points.size());
    if (count < 2 || dragIndex < 0 || dragIndex >= count || plotWidth < 1 || plotHeight < 1)
        return;
    const double w = plotWidth;
    const double h = plotHeight;
    double mx = mouseDx;
    double my = mouseDy;
    ControlAnchor& p = points[static_cast<std::size_t>(dragIndex)];
    const ControlAnchor& s = dragStart;
    switch (dragKind) {
    case EndPoint:
        // Screen y grows downwards and curve y upwards, hence the minus.
        p.y = s.y - my / h;
        break;
    case InnerPoint:
        if (shiftKey) {
            // Moves along one axis only; a tie keeps the horizontal move.
            if (std::abs(mx) < std::abs(my))
                mx = 0.0;
            else
                my = 0.0;
        }
        p.x = s.x + mx / w;
        p.y = s.y - my / h;
        break;
    case InHandle:
        // The end of this handle sits at the point minus (dx, dy), so the signs are reversed: on a
        // plot 400 wide, pulling it 40 pixels left raises dx from 0.25 to 0.35. At an inner point
        // the opposite handle mirrors the change, since both share one extent.
        p.dx = s.dx - mx / w;
        p.dy = s.dy + my / h;
        break;
    case OutHandle:
        p.dx = s.dx + mx / w;
        p.dy = s.dy - my / h;
        break;
    default:
        return;
    }
    if ((dragKind == InHandle || dragKind == OutHandle) && shiftKey) {
        // Compared in pixels, because the plot need not be square and equal curve units can look
        // different on screen.
        if (std::abs(h * p.dy) > std::abs(w * p.dx))
            p.dx = 0.0;
        else
            p.dy = 0.0;
    }
    if (dragKind == EndPoint || dragKind == InnerPoint) {
        p.x = snapTime(p.x);
        p.y = snapValue(p.y);
    }

    // The limits: every stored value stays one the renderer can use.
    const bool first = dragIndex == 0;
    const bool last = dragIndex == count - 1;
    // The ends stay at x = 0 and 1 whatever the snap chose, so the curve covers the whole time
    // range.
    if (first) {
        p.x = 0.0;
    } else if (last) {
        p.x = 1.0;
    } else {
        double low = points[static_cast<std::size_t>(dragIndex - 1)].x + kMinimumGap;
        double high = points[static_cast<std::size_t>(dragIndex + 1)].x - kMinimumGap;
        // Neighbours less than two gaps apart would give std::clamp a lower bound above its upper
        // one, which is undefined; both collapse to the midpoint instead.
        if (low > high)
            low = high = (low + high) / 2.0;
        p.x = std::clamp(p.x, low, high);
    }
    p.y = std::clamp(p.y, 0.0, 1.0);
    p.dx = std::max(p.dx, 0.0);
    if (first) {
        p.dx = std::clamp(p.dx, 0.0, 1.0);
        // Limits the handle's end, then turns it back into an extent: y = 0.8 with dy = 0.5 ends
        // at 1.3, is cut to 1.0 and leaves dy = 0.2. It also runs when the point itself moves, as
        // that carries the handle with it.
        p.dy = std::clamp(p.y + p.dy, 0.0, 1.0) - p.y;
    } else if (last) {
        p.dx = std::clamp(p.dx, 0.0, 1.0);
        p.dy = p.y - std::clamp(p.y - p.dy, 0.0, 1.0);
    } else {
        // The extent is cut at the farther edge of the square: one handle
        // end stays inside, the other may reach past the nearer edge (the
        // curve's solve holds its x controls to the segment).
        auto inside = [](double at, double extent) {
            // At 0.2 with extent 0.5, forward is 0.5 and backward 0.2, so 0.5 is kept although the
            // other end reaches -0.3. With extent 0.9, forward is cut to 0.8.
            const double forward = std::clamp(at + extent, 0.0, 1.0) - at;
            const double backward = at - std::clamp(at - extent, 0.0, 1.0);
            return std::abs(backward) < std::abs(forward) ? forward : backward;
        };
        p.dx = inside(p.x, p.dx);
        p.dy = inside(p.y, p.dy);
    }
    // Taken before the scope opens, and p is not used after it: closing the scope may reload
    // points and leave the reference dangling.
    const std::vector<double> list = getControlPoints();
    edit(false, [&] { storeControlPoints(list); });
    redraw();
}

void EffectTimeSettingControl::procMouseMove(std::int32_t x, std::int32_t y)
{
    // The hover stays frozen during a point drag, so the highlight does not jump to another point
    // the mouse passes.
    if (dragKind != None)
        return;
    if (hitTest(x, y))
        redraw();
}

void EffectTimeSettingControl::procMouseDown(std::int32_t x, std::int32_t y)
{
    if (item == nullptr)
        return;
    // Relies on the hover left by the last hitTest; no new test is made here.
    if (hoverKind == None) {
        setFrameFromPosition(x);
        scrubbing_ = true;
        scrubStartX_ = x;
        if (mouseService != nullptr)
            mouseService->beginDrag(x, y, Window::WindowMouseService::CursorArrow);
        return;
    }
    // A plot of less than a pixel has no scale for the mouse offsets.
    if (dragKind != None || plotWidth < 1 || plotHeight < 1 || hoverIndex < 0 ||
        hoverIndex >= static_cast<std::int32_t>(points.size()))
        return;
    dragKind = hoverKind;
    dragIndex = hoverIndex;
    // A copy, because dragAnchor overwrites the point while still measuring from its starting
    // values.
    dragStart = points[static_cast<std::size_t>(dragIndex)];
    // One undo group spans the drag; its steps' scopes begin none.
    if (Undo::UndoService* undo = getUndoService()) {
        // The effect is recorded once, before the first step, so one undo takes back the whole
        // drag. endDrag must follow to commit the group.
        undo->beginUndo();
        undo->pushEffectUpdate(effect);
    }
    if (mouseService != nullptr)
        mouseService->beginDrag(x, y, Window::WindowMouseService::CursorArrow);
}

void EffectTimeSettingControl::procMouseDrag(std::int32_t dx, std::int32_t dy)
{
    if (dragKind != None)
        dragAnchor(dx, dy);
    else if (scrubbing_)
        setFrameFromPosition(scrubStartX_ + dx);
}

void EffectTimeSettingControl::procMouseRelease()
{
    scrubbing_ = false;
    endDrag();
}

void EffectTimeSettingControl::procKeyRelease()
{
    // A key release ends a point drag early; the mouse release that follows then finds no drag and
    // commits nothing.
    endDrag();
}

void EffectTimeSettingControl::endDrag()
{
    // Both release paths lead here, and this check keeps commitUndo to one call for each group
    // opened.
    if (dragKind == None)
        return;
    dragKind = None;
    dragIndex = -1;
    if (Undo::UndoService* undo = getUndoService())
        undo->commitUndo();
    // The hover was frozen during the drag, so it is tested again at the place where the mouse now
    // is.
    std::int32_t x = 0;
    std::int32_t y = 0;
    getLastMousePoint(x, y);
    hitTest(x, y);
    redraw();
}

// ---- points and the menu ----

void EffectTimeSettingControl::addControlPoint(double x, double y)
{
    // NaN would pass through std::clamp and break the ordering the sort below needs.
    if (item == nullptr || std::isnan(x) || std::isnan(y))
        return;
    // Keeps the new point strictly between 0 and 1, so the end points remain first and last after
    // sorting.
    const double start = std::clamp(x, kMinimumGap, 1.0 - kMinimumGap);
    y = std::clamp(y, 0.0, 1.0);
    auto taken = [this](double at) {
        return std::any_of(points.begin(), points.end(), [at](const ControlAnchor& p) { return p.x == at; });
    };
    x = start;
    // Looks for a free x to the right in steps of the minimum gap, then to the left from the
    // start; if both fail the clicked x is used as it is. With a point at 0.5 already, a click
    // there gives about 0.5000001.
    while (taken(x) && x > 0.0 && x < 1.0)
        x += kMinimumGap;
    if (!(x > 0.0 && x < 1.0)) {
        x = start;
        while (taken(x) && x > 0.0 && x < 1.0)
            x -= kMinimumGap;
        if (!(x > 0.0 && x < 1.0))
            x = start;
    }
    // Handles get shorter as points are added: 1 / 5 = 0.2 for the third point, 1 / 6 for the
    // fourth. They start flat, with dy = 0.
    const double handle = 1.0 / (static_cast<double>(points.size()) + 3.0);
    points.push_back({x, y, handle, 0.0});
    std::stable_sort(points.begin(), points.end(),
                     [](const ControlAnchor& a, const ControlAnchor& b) { return a.x < b.x; });
    const std::vector<double> list = getControlPoints();
    edit(true, [&] { storeControlPoints(list); });
    redraw();
}

void EffectTimeSettingControl::removeControlPoint(std::int32_t index)
{
    const auto count = static_cast<std::int32_t>(points.size());
    // Rejects both end points and also -1, the index when nothing is hovered. A curve of two
    // points therefore cannot lose any.
    if (item == nullptr || index <= 0 || index >= count - 1)
        return;
    points.erase(points.begin() + index);
    // Later points have moved down by one, so the old hover index would name a different point.
    hoverKind = None;
    hoverIndex = -1;
    const std::vector<double> list = getControlPoints();
    edit(true, [&] { storeControlPoints(list); });
    redraw();
}

void EffectTimeSettingControl::copyPoints()
{
    copyBuffer = getControlPoints();
}

void EffectTimeSettingControl::pastePoints()
{
    // An empty buffer is valid and pastes the straight line.
    applyPreset(copyBuffer);
}

void EffectTimeSettingControl::createMenu(Window::PopupMenu& menu, double x, double y)
{
    const bool targeted = item != nullptr;
    // Captured by value, so the delete entry acts on the point hovered when the menu was built,
    // even if the hover changes while it is open.
    const std::int32_t index = hoverIndex;
    menu.insertItem(L"制御点を追加", [this, x, y] { addControlPoint(x, y); }).setEnabled(targeted);
    menu.insertItem(L"制御点を削除", [this, index] { removeControlPoint(index); })
        .setEnabled(targeted && hoverKind == InnerPoint);
    menu.insertSeparator();
    menu.insertItem(L"コピー", [this] { copyPoints(); }).setEnabled(targeted);
    menu.insertItem(L"貼り付け", [this] { pastePoints(); }).setEnabled(targeted);
    menu.insertSeparator();
    if (window != nullptr)
        window->createMenu(menu);
}

void EffectTimeSettingControl::procContextMenu(std::int32_t x, std::int32_t y)
{
    // Where the menu opened, in curve units (a plot under a pixel counts
    // as one pixel).
    const double curveX = static_cast<double>(x - kMargin) / std::max(plotWidth, 1);
    const double curveY = 1.0 - static_cast<double>(y - kMargin) / std::max(plotHeight, 1);
    Window::PopupMenu menu;
    createMenu(menu, curveX, curveY);
    menu.show({});
}

// ---- painting ----

void EffectTimeSettingControl::procMove()
{
    // A small control can make these zero or negative; code that divides by them must guard
    // against it, as the callers here do with a minimum of 1 or an early return.
    plotWidth = unclippedRect.width - 2 * kMargin;
    plotHeight = unclippedRect.height - 2 * kMargin;
}

void EffectTimeSettingControl::redraw()
{
    // Paints at once, so points and hover must agree before this is called.
    procPaint();
}

// Paints back to front: background and grid, section guides, frame cursor, curve, points, then the
// hovered point on top. Without a target it stops after the grid.
void EffectTimeSettingControl::procPaint()
{
    if (target == nullptr || styleBrushList == nullptr || !Control::canPaint(*this))
        return;
    Control::PaintPass pass(*this);
    auto brush = [this](std::size_t entry) { return Control::styleBrush(*this, entry); };
    const std::int32_t w = plotWidth;
    const std::int32_t h = plotHeight;
    fillRect(0, 0, unclippedRect.width, unclippedRect.height, brush(Window::StyleBrushList::Background));
    Platform::StrokeStyle* dashed = strokeStyleList != nullptr ? strokeStyleList->get(0) : nullptr;
    if (w > 0 && h > 0) {
        fillRect(kMargin, kMargin, w + kMargin + 1, h + kMargin + 1, brush(Window::StyleBrushList::Grouping));
        drawRect(kMargin, kMargin, w + kMargin + 1, h + kMargin + 1, brush(Window::StyleBrushList::Border), 1, nullptr);
        const std::int32_t midY = (h + 2 * kMargin) / 2;
        const std::int32_t midX = (w + 2 * kMargin) / 2;
        Platform::Brush* half = brush(Window::StyleBrushList::BorderHalf);
        drawLine(kMargin, midY, w + kMargin, midY, half, 1, dashed);
        drawLine(midX, kMargin, midX, h + kMargin, half, 1, dashed);
    }
    if (item == nullptr || points.size() < 2)
        return;
    if (object) {
        Platform::Brush* half = brush(Window::StyleBrushList::BorderHalf);
        const double length = std::max(object->end - object->start, 1);
        if (displaySectionTime()) {
            for (const std::int32_t offset : object->sectionOffsets) {
                // Uses the same offset / length ratio as snapTime, so the guides appear exactly
                // where dragged points snap.
                const auto x = static_cast<std::int32_t>(std::lround(w * offset / length + kMargin));
                drawLine(x, kMargin, x, h + kMargin, half, 1, nullptr);
            }
        }
        if (displaySectionPosition() && item->movement != nullptr) {
            for (const double ratio : item->movement->getSectionRatios(*object, *item)) {
                const auto y = static_cast<std::int32_t>(std::lround((1.0 - ratio) * h + kMargin));
                drawLine(kMargin, y, w + kMargin, y, half, 1, nullptr);
            }
        }
    }
    if (frameCursorRatio >= 0.0f) {
        const auto x = static_cast<std::int32_t>(std::lround(w * frameCursorRatio)) + kMargin;
        drawLine(x, 0, x, unclippedRect.height, brush(brushOf("FrameCursor")), 1, nullptr);
    }

    // Float drawing relative to the control's top-left.
    auto at = [this](double x, double y) {
        return Platform::PointF{static_cast<float>(x) + static_cast<float>(originX),
                                static_cast<float>(y) + static_cast<float>(originY)};
    };
    // Turns curve units into control pixels with y flipped; hitTest uses the same mapping, so the
    // two must change together.
    auto screen = [&](double x, double y) {
        return std::pair<double, double>{w * x + kMargin, (1.0 - y) * h + kMargin};
    };
    Platform::Brush* anchor = brush(brushOf("Anchor"));
    const std::vector<std::pair<double, double>> samples = sampleCurve(points, w);
    for (std::size_t i = 1; i < samples.size(); ++i) {
        const auto [x1, y1] = screen(samples[i - 1].first, samples[i - 1].second);
        const auto [x2, y2] = screen(samples[i].first, samples[i].second);
        target->drawLine(at(x1, y1), at(x2, y2), *anchor, 1.0f, nullptr);
    }

    auto circle = [&](double cx, double cy, float radius) {
        const Platform::PointF c = at(cx, cy);
        Platform::PathGeometry path;
        // Two half circles, right to left and back, because a single arc cannot start and end at
        // the same point.
        path.beginFigure({c.x + radius, c.y});
        path.addArc(Platform::ArcSegment{{c.x - radius, c.y}, radius, radius, 0.0f, true, false});
        path.addArc(Platform::ArcSegment{{c.x + radius, c.y}, radius, radius, 0.0f, true, false});
        path.endFigure(true);
        return path;
    };
    // A handle: a line from the point towards its end, stopping 4 pixels
    // short (none when shorter), and a ring at the end.
    auto handle = [&](const ControlAnchor& p, double sign, Platform::Brush* line, Platform::Brush* ring) {
        const auto [px, py] = screen(p.x, p.y);
        const auto [ex, ey] = screen(p.x + sign * p.dx, p.y + sign * p.dy);
        const double length = std::hypot(ex - px, ey - py);
        if (length >= 4.0) {
            // Scales the line to end 4 pixels early: a 20-pixel handle gives k = 0.8 and a
            // 16-pixel line. The length check also rules out dividing by zero.
            const double k = (length - 4.0) / length;
            target->drawLine(at(px, py), at(px + (ex - px) * k, py + (ey - py) * k), *line, 2.0f, nullptr);
        }
        target->drawGeometry(circle(ex, ey, 3.5f), *ring, 2.0f, nullptr);
    };
    Platform::Brush* anchorIn = brush(brushOf("AnchorIn"));
    Platform::Brush* anchorOut = brush(brushOf("AnchorOut"));
    Platform::Brush* select = brush(brushOf("AnchorSelect"));
    const std::size_t count = points.size();
    auto drawPoint = [&](std::size_t i, Platform::Brush* lineBrush) {
        const ControlAnchor& p = points[i];
        const auto [px, py] = screen(p.x, p.y);
        target->fillGeometry(circle(px, py, 4.0f), *anchor);
        // The handle before a point takes the AnchorOut brush and the one after it AnchorIn; the
        // hover fill below keeps the same pairing.
        if (i > 0)
            handle(p, -1.0, lineBrush, anchorOut);
        if (i + 1 < count)
            handle(p, 1.0, lineBrush, anchorIn);
    };
    for (std::size_t i = 0; i < count; ++i)
        drawPoint(i, anchor);
    // The index is checked again because points may have been replaced since the last hit test.
    if (hoverIndex >= 0 && static_cast<std::size_t>(hoverIndex) < count) {
        const auto index = static_cast<std::size_t>(hoverIndex);
        drawPoint(index, select);
        const ControlAnchor& p = points[index];
        if (hoverKind == InHandle) {
            const auto [ex, ey] = screen(p.x - p.dx, p.y - p.dy);
            target->fillGeometry(circle(ex, ey, 4.5f), *anchorOut);
        } else if (hoverKind == OutHandle) {
            const auto [ex, ey] = screen(p.x + p.dx, p.y + p.dy);
            target->fillGeometry(circle(ex, ey, 4.5f), *anchorIn);
        } else {
            const auto [px, py] = screen(p.x, p.y);
            target->fillGeometry(circle(px, py, 5.0f), *select);
        }
    }
}

bool EffectTimeSettingControl::displaySectionTime() const
{
    // The option lives in the window; without one it counts as off, as do zero and negative
    // values.
    return window != nullptr && window->displaySectionTime > 0;
}

bool EffectTimeSettingControl::displaySectionPosition() const
{
    return window != nullptr && window->displaySectionPosition > 0;
}

} // namespace Component
