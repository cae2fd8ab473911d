/*
 * Draws the shown object as a horizontal time bar and turns mouse positions on it into cursor
 * frames. setObject copies the object's range and the scene's cursor, while section offsets are
 * read from the object at each use. procMove derives the vertical measures, and updateGeometry
 * builds the track size on them; it must run before any conversion between pixels and frames, so
 * painting and the mouse handlers call it first. Presses and drags end in setCursorFrame, which
 * asks the edit service to move the cursor. Painting and hit tests also read the section state
 * kept by the window.
 */
#include "component/SettingHeaderGaugeControl.h"

#include "component/SettingComponent.h"
#include "control/ControlPaint.h"
#include "edit/Object.h"
#include "edit/Scene.h"
#include "resource/DrawingResource.h"
#include "system/StringHelper.h"
#include "window/PopupMenu.h"
#include "window/StyleBrushList.h"
#include "window/ToolTips.h"
#include "window/WindowMouseService.h"

#include <fmt/xchar.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>

namespace Control {

namespace {

// The gauge's points hit within this many pixels of the mouse.
constexpr std::int32_t kGaugePointReach = 8;
// The user-interface text format ("Control") of the drawing resources.
constexpr std::size_t kGaugeTextFormat = 0;

std::size_t gaugeSolid(const char* key)
{
    return Window::StyleBrushList::findSolid(key);
}

// Matches gradients only, so a solid entry with the same key is passed over. An unknown key gives
// table.size(), one past the last index.
std::size_t gaugeGradient(std::string_view key)
{
    const auto& table = Window::StyleBrushList::table;
    for (std::size_t i = 0; i < table.size(); ++i)
        if (table[i].kind == Window::StyleBrushList::Kind::Gradient && table[i].key == key)
            return i;
    return table.size();
}

// Frame sums are made in 64 bits because start + length can exceed 32; this limits the result to
// the range's ends where a plain cast would wrap.
std::int32_t toFrame(std::int64_t frame)
{
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(frame, INT32_MIN, INT32_MAX));
}

} // namespace

SettingHeaderGaugeControl::SettingHeaderGaugeControl(Component::SettingComponent& owner, Window::ControlArea& area,
                                                     std::int32_t x, std::int32_t y, std::int32_t width,
                                                     std::int32_t height)
    : WindowControlRenderTarget(area, x, y, width, height), window(&owner)
{
}

// ---- geometry and conversions ----

void SettingHeaderGaugeControl::procMove()
{
    // Halves round away from zero.
    const float height = static_cast<float>(unclippedRect.height);
    // For height 32 this gives markerHeight 4 + 2 = 6, margin 8 and top 7 (32 / 4.5 = 7.11).
    // updateGeometry and all drawing build on these three.
    markerHeight = static_cast<std::int32_t>(std::lroundf(height * 0.125f)) + 2;
    margin = static_cast<std::int32_t>(std::lroundf(height * 0.25f));
    top = static_cast<std::int32_t>(std::lroundf(height / 4.5f));
}

// trackBottom is measured from top, not from the control's edge, and leaves one text line free
// below the bar: height 32, top 7 and a line of 14 give 11. It is worked out at each use because
// it depends on the text format, which procMove does not read. Both results stop at 0 when the
// control is too small.
void SettingHeaderGaugeControl::updateGeometry()
{
    trackWidth = std::max(unclippedRect.width - 2 * margin, 0);
    std::int32_t lineHeight = 0;
    if (textFormatList != nullptr)
        lineHeight = static_cast<std::int32_t>(std::ceil((*textFormatList)[kGaugeTextFormat].getHeight()));
    trackBottom = std::max(unclippedRect.height - top - lineHeight, 0);
}

// Maps the first and last track pixels to the first and last frames, rounding to the nearest
// between them. With margin 8, trackWidth 101, start 10 and length 51, x 38 gives 10 + (50 * 30 +
// 50) / 100 = 25. The result is not limited to the object: x left or right of the bar gives frames
// outside it, which hitTestPoint uses and setCursorFrame clamps. A single frame or a one-pixel
// track gives start for every x.
std::int64_t SettingHeaderGaugeControl::frameAt(std::int32_t x) const
{
    const std::int64_t span = std::int64_t{trackWidth} - 1;
    const std::int64_t frames = std::int64_t{length} - 1;
    if (span < 1 || frames < 1)
        return start;
    // Truncates toward zero, left of the bar too.
    return start + (frames * (std::int64_t{x} - margin) + trackWidth / 2) / span;
}

// The inverse of frameAt, relative to margin: in the same example frame 25 gives 15 * 100 / 50 =
// 30. For a frame outside the object it returns false and leaves x untouched; with length 0 that
// is every frame.
bool SettingHeaderGaugeControl::xOfFrame(std::int64_t f, std::int32_t& x) const
{
    if (f < start || f >= std::int64_t{start} + length)
        return false;
    const std::int64_t span = std::int64_t{trackWidth} - 1;
    const std::int64_t frames = std::int64_t{length} - 1;
    x = span < 1 || frames < 1 ? 0 : static_cast<std::int32_t>((f - start) * span / frames);
    return true;
}

// Offsets count from the object's start, and the end point lies one past the last frame. Start
// 100, length 90 and offsets 30 and 60 give points 100, 130, 160 and 190. Indices beyond either
// end are taken as that end.
std::int64_t SettingHeaderGaugeControl::pointFrame(std::int32_t index) const
{
    if (!object || index <= 0)
        return start;
    const auto inner = static_cast<std::int32_t>(object->sectionOffsets.size());
    if (index > inner)
        return std::int64_t{start} + length;
    return std::int64_t{start} + object->sectionOffsets[static_cast<std::size_t>(index - 1)];
}

// The end point is never on the bar for xOfFrame, so callers pass the right edge as fallback to
// place it there.
std::int32_t SettingHeaderGaugeControl::pointX(std::int32_t index, std::int32_t fallback) const
{
    std::int32_t x = fallback;
    return xOfFrame(pointFrame(index), x) ? x : fallback;
}

// Compares the two points around the mouse's section and keeps the nearer one, if it is within
// reach; -1 means none.
std::int32_t SettingHeaderGaugeControl::hitTestPoint(std::int32_t x) const
{
    if (!object)
        return -1;
    const std::int64_t f = frameAt(x);
    const std::int32_t i = object->getSectionIndex(toFrame(f));
    const std::int64_t before = pointFrame(i);
    const std::int64_t after = pointFrame(i + 1);
    // The earlier point wins a tie.
    const std::int32_t point = std::llabs(f - before) <= std::llabs(f - after) ? i : i + 1;
    // The reach is set in pixels and converted to frames, so it feels the same for short and long
    // objects. At one frame per pixel, a mouse on frame 136 spans 128 to 144 and hits a point at
    // 130; on frame 140 it spans 132 to 148 and misses.
    const std::int64_t at = pointFrame(point);
    if (frameAt(x - kGaugePointReach) <= at && at <= frameAt(x + kGaugePointReach))
        return point;
    return -1;
}

std::int32_t SettingHeaderGaugeControl::hitTestSection(std::int32_t x) const
{
    if (!object || window->sectionViewMode == 2)
        return -1;
    const std::int32_t section = object->getSectionIndex(toFrame(frameAt(x)));
    // The mouse may be beside the bar, where frameAt leaves the object, so the index is held to
    // the existing sections. The clamp relies on a section count of at least 1.
    return std::clamp(section, 0, object->getSectionCount() - 1);
}

// Only asks the edit service for the move; the frame field and the picture are not touched here.
// Start must not lie after end, which holds for a length of at least 1.
void SettingHeaderGaugeControl::setCursorFrame(std::int64_t target)
{
    if (!object)
        return;
    const std::int32_t end = toFrame(std::int64_t{start} + length - 1);
    // The end point (one past the last frame) lands on the last frame.
    const std::int32_t limited = toFrame(std::clamp<std::int64_t>(target, start, end));
    if (Edit::EditService* edit = getEditService())
        edit->setFrame(limited);
}

// Needs a current updateGeometry. Positions beyond the bar end on the object's first or last frame
// through the clamp in setCursorFrame.
void SettingHeaderGaugeControl::seek(std::int32_t x)
{
    setCursorFrame(frameAt(x));
}

// Must be called again after an edit that moves or resizes the object, even if it is the same one,
// because start and length are copies.
void SettingHeaderGaugeControl::setObject(const std::shared_ptr<Edit::Object>& shown)
{
    object = shown;
    if (object) {
        start = object->start;
        // The object's end is its last frame, hence the + 1: start 100 and end 189 make 90 frames.
        length = toFrame(std::int64_t{object->end} - object->start + 1);
    } else {
        start = 0;
        length = 0;
    }
    // The cursor may have moved while nothing was shown (the window follows
    // it only while it shows an object).
    if (Edit::EditService* edit = getEditService())
        frame = edit->getCurrentScene()->cursorFrame;
    procPaint();
}

// ---- texts ----

void SettingHeaderGaugeControl::sceneRate(std::int32_t& rate, std::int32_t& scale) const
{
    // These stand when there is no edit service, so the texts can be formatted without a scene.
    rate = 30;
    scale = 1;
    if (Edit::EditService* edit = getEditService()) {
        const Edit::Scene& scene = *edit->getCurrentScene();
        rate = scene.getVideoRate();
        scale = scene.getVideoScale();
    }
}

std::wstring SettingHeaderGaugeControl::formatShortTime(std::int64_t frames, std::int32_t rate, std::int32_t scale)
{
    // Hundredths counted in integers, so that 29 frames at 100 / 1 read
    // 00:00.29 (in doubles 0.29 × 100 falls just short of 29).
    const std::int64_t scaled = frames * scale;
    // The rate is rate / scale frames per second and the remainder is cut off: 45 frames at 30000
    // / 1001 give 45045 * 100 / 30000 = 150, shown as 00:01.50. Minutes are not carried into
    // hours, so 3700 seconds read 61:40.00. A rate of 0 or less reads as zero.
    const std::int64_t hundredths = rate > 0 ? std::llabs(scaled) * 100 / rate : 0;
    return fmt::format(L"{}{:02d}:{:02d}.{:02d}", scaled < 0 ? L"-" : L"", hundredths / 6000, hundredths / 100 % 60,
                       hundredths % 100);
}

std::wstring SettingHeaderGaugeControl::getLengthText() const
{
    std::int32_t rate = 0;
    std::int32_t scale = 0;
    sceneRate(rate, scale);
    return L" " + formatShortTime(length, rate, scale);
}

std::wstring SettingHeaderGaugeControl::getCursorText() const
{
    std::int32_t rate = 0;
    std::int32_t scale = 0;
    sceneRate(rate, scale);
    // Negative while the cursor is before the object: 15 frames early at 30 / 1 reads -00:00.50.
    // The closing slash joins the leading space of getLengthText, which is painted directly to the
    // right.
    return formatShortTime(std::int64_t{frame} - start, rate, scale) + L" /";
}

std::wstring SettingHeaderGaugeControl::getToolTipText(std::int32_t index) const
{
    std::int32_t rate = 0;
    std::int32_t scale = 0;
    sceneRate(rate, scale);
    // The first time counts from frame 0 of the scene, the second from the object's start: frame
    // 130 in an object starting at 100 is 4.33 seconds and 00:01.00 at 30 / 1. At the end point
    // the second equals the object's full length.
    const std::int64_t at = pointFrame(index);
    const double seconds = rate > 0 ? static_cast<double>(at) * scale / rate : 0.0;
    return ::System::formatTimeCode(seconds) + L" ( " + formatShortTime(at - start, rate, scale) + L" )";
}

// ---- mouse ----

void SettingHeaderGaugeControl::procMouseMove(std::int32_t x, std::int32_t)
{
    if (!object)
        return;
    updateGeometry();
    const std::int32_t point = hitTestPoint(x);
    // Moves arrive often, so the gauge repaints only when the point under the mouse changes, and
    // likewise for the section below.
    if (point != hoverPoint) {
        hoverPoint = point;
        procPaint();
    }
    // Hover and leave again, so that the time shows whenever the mouse rests
    // on a point.
    if (point != -1)
        trackMouseLeave();
    const std::int32_t section = hitTestSection(x);
    if (section != hoverSection) {
        hoverSection = section;
        procPaint();
    }
    if (point != -1 && mouseService != nullptr)
        mouseService->currentCursor = mouseService->getCursor(Window::WindowMouseService::CursorHand);
}

void SettingHeaderGaugeControl::procMouseDown(std::int32_t x, std::int32_t y)
{
    if (!object)
        return;
    updateGeometry();
    // Kept for the drag, whose dx is added to this position.
    pressX_ = x;
    const std::int32_t point = hitTestPoint(x);
    if (point != -1) {
        if (mouseService != nullptr)
            mouseService->beginDrag(x, y, Window::WindowMouseService::CursorHand);
        // Goes to the point's exact frame, not the frame under the mouse, which can be up to eight
        // pixels off.
        setCursorFrame(pointFrame(point));
    } else {
        if (mouseService != nullptr)
            mouseService->beginDrag(x, y, Window::WindowMouseService::CursorArrow);
        seek(x);
    }
}

void SettingHeaderGaugeControl::procMouseDrag(std::int32_t dx, std::int32_t)
{
    if (mouseService != nullptr)
        mouseService->currentCursor = mouseService->getCursor(Window::WindowMouseService::CursorArrow);
    updateGeometry();
    // pressX_ stays as it was, so dx is the whole distance from the press and not the step since
    // the last call. Without an object setCursorFrame does nothing.
    seek(pressX_ + dx);
}

void SettingHeaderGaugeControl::procMouseLeave()
{
    // The point mark goes in every case; a section mark kept for the menu is cleared later by
    // SettingHeader::procContextMenu.
    if (hoverPoint != -1) {
        hoverPoint = -1;
        procPaint();
    }
    // The section stays marked while the header's menu, which acts on it, is
    // open.
    if (!Window::PopupMenu::isInMenu() && hoverSection != -1) {
        hoverSection = -1;
        procPaint();
    }
}

void SettingHeaderGaugeControl::procMouseHover()
{
    // The hover carries no position, so it relies on the point the last procMouseMove found.
    if (!object || object->layerIndex == -1 || hoverPoint == -1)
        return;
    Window::ToolTips::showAtCursor(getToolTipText(hoverPoint), -1);
}

// ---- painting ----

void SettingHeaderGaugeControl::drawMarker(std::int32_t x, Platform::Brush* brush)
{
    drawLine(margin + x, top + markerHeight, margin + x, top + trackBottom, brush, 1, nullptr);
    const float radius = 2.0f;
    // This geometry goes straight to the target, so the control's origin is added by hand; the
    // half pixel centres the dot on the line below it.
    const float cx = static_cast<float>(originX + margin + x) + 0.5f;
    const float cy = static_cast<float>(originY + top + markerHeight / 2 - 1) + 0.5f;
    Platform::PathGeometry dot;
    dot.beginFigure({cx + radius, cy});
    // Two half circles, because a single arc would start and end at the same place and could not
    // describe a full circle.
    dot.addArc(Platform::ArcSegment{{cx - radius, cy}, radius, radius, 0.0f, true, false});
    dot.addArc(Platform::ArcSegment{{cx + radius, cy}, radius, radius, 0.0f, true, false});
    dot.endFigure(true);
    target->fillGeometry(dot, *brush);
}

void SettingHeaderGaugeControl::drawTriangle(std::int32_t x, Platform::Brush* brush)
{
    const float left = static_cast<float>(margin + x);
    const float y = static_cast<float>(top);
    // Points downwards with its tip on the marker line's centre. For markerHeight 6 the base runs
    // from x - 4 to x + 5, and its middle, x + 0.5, is the tip.
    const float points[6] = {left - static_cast<float>(markerHeight) + 2.0f,
                             y + 1.0f,
                             left + static_cast<float>(markerHeight) - 1.0f,
                             y + 1.0f,
                             left + 0.5f,
                             y + static_cast<float>(markerHeight)};
    fillPath(points, brush);
}

// Both right and y are relative to (margin, top), like the x values of the markers. The measured
// width sets the left edge.
void SettingHeaderGaugeControl::drawTextRight(const std::wstring& text, std::int32_t right, std::int32_t y,
                                              Platform::Brush* brush)
{
    if (textFormatList == nullptr)
        return;
    Resource::TextFormat& format = (*textFormatList)[kGaugeTextFormat];
    const TextSize size = measureText(format, text);
    drawText(text.c_str(), format.get(), brush, margin + right - size.width, top + y, size.width, 0);
}

void SettingHeaderGaugeControl::procPaint()
{
    if (target == nullptr || root == nullptr || styleBrushList == nullptr || !canPaint(*this))
        return;
    PaintPass pass(*this);
    Window::StyleBrushList& brushes = *styleBrushList;
    fillRect(0, 0, unclippedRect.width, unclippedRect.height, brushes.get(Window::StyleBrushList::Grouping));
    updateGeometry();
    if (trackWidth < 1)
        return;
    const std::int32_t right = trackWidth - 1;
    // Everything below is drawn from (margin, top).
    fillRect(margin, top, margin + trackWidth, top + markerHeight, brushes.get(Window::StyleBrushList::Background));
    // When the text line leaves no height below the marker strip, the bar is skipped and the rest
    // is still drawn.
    if (trackBottom > markerHeight) {
        // The bar: a capsule, its ends half circles of half its height.
        static const std::size_t video = gaugeGradient("ObjectVideo");
        // The index is looked up once, at the first paint that gets here, and kept; the brush
        // itself is fetched again at each paint.
        Platform::LinearGradientBrush* bar = brushes.getGradient(video);
        const float left = static_cast<float>(originX + margin);
        const float barTop = static_cast<float>(originY + top + markerHeight);
        const float barRight = left + static_cast<float>(trackWidth);
        const float barBottom = static_cast<float>(originY + top + trackBottom);
        const float radius = std::min((barBottom - barTop) / 2.0f, (barRight - left) / 2.0f);
        Platform::PathGeometry capsule;
        capsule.beginFigure({left + radius, barTop});
        capsule.addLine({barRight - radius, barTop});
        capsule.addArc(Platform::ArcSegment{{barRight - radius, barBottom}, radius, radius, 0.0f, true, false});
        capsule.addLine({left + radius, barBottom});
        capsule.addArc(Platform::ArcSegment{{left + radius, barTop}, radius, radius, 0.0f, true, false});
        capsule.endFigure(true);
        if (bar != nullptr) {
            // The gradient runs in target coordinates from end to end of this bar, so it is set
            // again whenever the bar is painted.
            bar->setStartPoint({left, barTop});
            bar->setEndPoint({barRight, barTop});
            target->fillGeometry(capsule, *bar);
        }
    }
    Platform::Brush* border = brushes.get(Window::StyleBrushList::Border);
    const std::int32_t textTop = trackBottom - 1;
    if (!object) {
        drawLine(margin, top, margin, top + trackBottom, border, 1, nullptr);
        drawLine(margin + right, top, margin + right, top + trackBottom, border, 1, nullptr);
        drawTextRight(L"--:--.-- / --:--.--", right, textTop, brushes.get(Window::StyleBrushList::TextDisable));
        return;
    }

    const std::int32_t sections = window->sectionCount;
    const std::int32_t shown = window->shownPoint;
    const bool pairMode = window->sectionViewMode == 2;
    std::int32_t highlight = hoverSection;
    // A section under the mouse takes precedence. Otherwise the shown section is marked, but only
    // in mode 2 and with at least two sections, as marking a lone section would cover the whole
    // bar.
    if (highlight == -1 && sections >= 2 && pairMode && shown >= 0)
        highlight = shown;
    if (highlight != -1) {
        static const std::size_t select = gaugeSolid("ObjectVideoSelect");
        const std::int32_t from = pointX(highlight, -1);
        // The last section reaches the bar's right edge, since its end point has no pixel of its
        // own.
        const std::int32_t to = highlight + 1 >= sections ? right : pointX(highlight + 1, right);
        fillRect(margin + from, top + markerHeight, margin + to, top + trackBottom, brushes.get(select));
    }

    // Drawn after the highlight, which would otherwise cover the edge lines.
    drawLine(margin, top, margin, top + trackBottom, border, 1, nullptr);
    drawLine(margin + right, top, margin + right, top + trackBottom, border, 1, nullptr);
    // Boundaries that fall on the same pixel as the one before are drawn
    // once (the first may lie at x 0).
    std::int32_t previous = -1;
    for (std::int32_t j = 1; j < sections; ++j) {
        const std::int32_t x = pointX(j, right);
        if (x != previous)
            drawMarker(x, border);
        previous = x;
    }

    Platform::Brush* selected = brushes.get(Window::StyleBrushList::BorderSelect);
    // The index of the end point. Start and end are marked by recolouring the bar's edge lines,
    // inner points by a marker with its dot.
    const std::int32_t last = static_cast<std::int32_t>(object->sectionOffsets.size()) + 1;
    if (hoverPoint == 0) {
        drawLine(margin, top, margin, top + trackBottom, selected, 1, nullptr);
    } else if (hoverPoint == last) {
        drawLine(margin + right, top, margin + right, top + trackBottom, selected, 1, nullptr);
    } else if (hoverPoint > 0) {
        drawMarker(pointX(hoverPoint, right), selected);
    }

    if (shown >= 0) {
        static const std::size_t sectionMark = gaugeSolid("ObjectSection");
        auto triangle = [&](std::int32_t point) {
            const std::int32_t x = point >= sections ? right : pointX(point, right);
            drawTriangle(x, point == hoverPoint ? selected : brushes.get(sectionMark));
        };
        triangle(shown);
        // Mode 2 marks both ends of the shown section, the other modes the one shown point.
        if (pairMode)
            triangle(shown + 1);
    }

    const std::wstring lengthText = getLengthText();
    drawTextRight(lengthText, right, textTop, brushes.get(Window::StyleBrushList::Text));
    if (textFormatList != nullptr) {
        const std::int32_t lengthWidth = measureText((*textFormatList)[kGaugeTextFormat], lengthText).width;
        const bool inside = start <= frame && std::int64_t{frame} < std::int64_t{start} + length;
        // Placed to the left of the length by that text's measured width, so the two read as one
        // line. It is greyed while the cursor is outside the object.
        drawTextRight(getCursorText(), right - lengthWidth, textTop,
                      brushes.get(inside ? Window::StyleBrushList::Text : Window::StyleBrushList::TextDisable));
    }

    std::int32_t cursorX = 0;
    // Drawn last so that it stays on top of markers and highlight; a cursor outside the object has
    // no line.
    if (xOfFrame(frame, cursorX)) {
        static const std::size_t cursor = gaugeSolid("FrameCursor");
        drawLine(margin + cursorX, top, margin + cursorX, top + trackBottom, brushes.get(cursor), 1, nullptr);
    }
}

} // namespace Control
