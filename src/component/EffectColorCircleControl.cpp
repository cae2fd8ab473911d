/*
 * Lets the user pick a colour by pointer and shows the current one with two markers. A size change
 * fixes the geometry that hit testing, dragging and painting all share. Pointer moves record the
 * part under the pointer, a press turns that part into the drag part, and each drag step converts
 * the point to hue or saturation and value, stores them in the owner and applies them. Painting
 * reads the owner's values back, so the owner holds the colour and this control only caches an
 * image of it.
 */
#include "component/EffectColorCircleControl.h"

#include "component/EffectColorSettingComponent.h"
#include "control/ControlPaint.h"
#include "media/ColorHelper.h"
#include "window/StyleBrushList.h"
#include "window/WindowMouseService.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace Component {

namespace {

constexpr float kPi = 3.14159265358979f;
// A point this far outside a part still counts as inside it.
constexpr std::int32_t kHitSlack = 8;
// The sides of the polygons that stand for circles.
constexpr std::int32_t kCircleSides = 48;

// The circle of radius around (cx, cy) as a closed polygon outline.
void drawCircle(Media::RenderTarget& render, float cx, float cy, float radius, float width,
                const Platform::Brush* brush)
{
    // Holds x, y pairs, one point every 7.5 degrees.
    std::array<float, 2 * kCircleSides> points{};
    for (std::int32_t i = 0; i < kCircleSides; ++i) {
        const float angle = 2.0f * kPi * static_cast<float>(i) / kCircleSides;
        points[2 * i] = cx + radius * std::cos(angle);
        points[2 * i + 1] = cy + radius * std::sin(angle);
    }
    render.drawPath(points.data(), kCircleSides, brush, width, nullptr);
}

} // namespace

EffectColorCircleControl::EffectColorCircleControl(EffectColorSettingComponent& pane, Window::ControlArea& area)
    : WindowControlRenderTarget(area, 0, 0, 0, 0), owner(&pane)
{
}

// ---- geometry and image ----

EffectColorCircleControl::Geometry EffectColorCircleControl::computeGeometry(std::int32_t width, std::int32_t height)
{
    // For a control of 202 × 150, size is 148, ring 18, square 75 (112 × 0.7071 cut to 79, less 4)
    // and squareOffset 36. The returned size is 0 whenever the square is too small, so callers
    // need to test only size before they divide by square - 1.
    Geometry g;
    g.size = std::max(std::min(width, height) - 2, 0);
    g.ring = g.size / 8;
    // The square inscribed in the ring's inner circle, less 4.
    g.square = std::max(static_cast<std::int32_t>(static_cast<float>(g.size - 2 * g.ring) * 0.70710677f) - 4, 0);
    // A square of one pixel would divide by zero in the image and the drag:
    // below 2 there is nothing to draw.
    if (g.square < 2)
        return Geometry{};
    g.squareOffset = (g.size - g.square) / 2;
    return g;
}

std::int32_t EffectColorCircleControl::normalizeAngle(std::int32_t angle)
{
    // The remainder keeps the sign of a negative angle, so a full turn is added before the second
    // one: -30 gives 330, and 725 gives 5.
    return ((angle % 360) + 360) % 360;
}

void EffectColorCircleControl::buildImage(Media::ImageBuffer& target, const Geometry& g, float hue, std::int32_t angle)
{
    if (g.size <= 0)
        return;
    const auto side = static_cast<std::uint32_t>(g.size);
    target.allocate(side, side);
    // Pixels outside the ring and the square are not written again, so this clearing is what makes
    // the corners and the gap between the two parts transparent. It goes row by row, through
    // getRow, because rows may be further apart than their pixels need.
    for (std::uint32_t row = 0; row < side; ++row)
        std::memset(target.getRow(row), 0, static_cast<std::size_t>(side) * 4);

    // The ring, pixel by pixel. Single precision throughout; the hue at the
    // top is the angle, clockwise from there.
    const float r = static_cast<float>(g.size) / 2.0f;
    const float inner = r - static_cast<float>(g.ring);
    // Lies above 0 and at most 6, so u below is never negative and the cast to an integer rounds
    // it down.
    const float turn = 6.0f - static_cast<float>(normalizeAngle(angle)) / 60.0f;
    for (std::int32_t y = 0; y < g.size; ++y) {
        std::uint8_t* row = target.getRow(static_cast<std::uint32_t>(y));
        for (std::int32_t x = 0; x < g.size; ++x) {
            const float dx = static_cast<float>(x) - r;
            const float dy = static_cast<float>(y) - r;
            if (dx == 0.0f && dy == 0.0f)
                continue;
            const float d = std::hypot(dx, dy);
            if (d > r || d < inner)
                continue;
            // With dy growing downwards, this angle is pi at the top and falls clockwise, so u
            // falls while hue rises. At angle 0 the top has u = 12, sector 0 with t = 0, which is
            // pure red. A quarter turn clockwise has u = 10.5, sector 4 with t about 128, which is
            // red 128 and green 255, or hue 90 degrees.
            const float a = std::atan2(dx, dy);
            const float u = (a + kPi) * 3.0f / kPi + turn;
            const auto whole = static_cast<std::int32_t>(u);
            const float fraction = u - static_cast<float>(whole);
            const auto t = static_cast<std::int32_t>(std::lround(fraction * 255.0f));
            std::int32_t red = 0;
            std::int32_t green = 0;
            std::int32_t blue = 0;
            // Each sector covers 60 degrees of hue, with one channel full, one at zero and one
            // sliding by t. The sectors run against the hue, from red through magenta to blue and
            // on.
            switch (whole % 6) {
            case 0:
                red = 255, blue = t;
                break;
            case 1:
                red = 255 - t, blue = 255;
                break;
            case 2:
                green = t, blue = 255;
                break;
            case 3:
                green = 255, blue = 255 - t;
                break;
            case 4:
                red = t, green = 255;
                break;
            default:
                red = 255, green = 255 - t;
                break;
            }
            // Coverage at both edges of the band; colours premultiplied.
            auto alpha = static_cast<std::int32_t>(std::lround(std::min(d - inner, r - d) * 255.0f));
            // Half a pixel from an edge the coverage is 0.5, so alpha is 128 and a full channel
            // becomes 128 as well. From one pixel inwards the value reaches 255 or more and has to
            // be capped before it is stored in a byte.
            if (alpha < 255) {
                red = red * alpha / 255;
                green = green * alpha / 255;
                blue = blue * alpha / 255;
            } else {
                alpha = 255;
            }
            std::uint8_t* pixel = row + 4 * x;
            pixel[0] = static_cast<std::uint8_t>(red);
            pixel[1] = static_cast<std::uint8_t>(green);
            pixel[2] = static_cast<std::uint8_t>(blue);
            pixel[3] = static_cast<std::uint8_t>(alpha);
        }
    }

    // The square: V × (1 − S + S × the pure hue), one conversion for all.
    const Media::ColorF pure = Media::ColorHelper::hsvToRgb(Media::ColorHsv{hue, 1.0f, 1.0f});
    const float last = static_cast<float>(g.square - 1);
    for (std::int32_t j = 0; j < g.square; ++j) {
        std::uint8_t* row = target.getRow(static_cast<std::uint32_t>(g.squareOffset + j));
        // Runs from 255 in the top row to 0 in the bottom row. The division relies on
        // computeGeometry having refused squares below 2.
        const float v = static_cast<float>(g.square - 1 - j) / last * 255.0f;
        for (std::int32_t i = 0; i < g.square; ++i) {
            const float s = static_cast<float>(i) / last;
            std::uint8_t* pixel = row + 4 * (g.squareOffset + i);
            // At s = 0 the factor is 1 for all channels, giving a grey of level v; at s = 1 it is
            // the pure hue. For pure red with v 255 and s 0.5, red stays 255 while green and blue
            // become 128.
            pixel[0] = static_cast<std::uint8_t>(std::lround(v * ((pure.r - 1.0f) * s + 1.0f)));
            pixel[1] = static_cast<std::uint8_t>(std::lround(v * ((pure.g - 1.0f) * s + 1.0f)));
            pixel[2] = static_cast<std::uint8_t>(std::lround(v * ((pure.b - 1.0f) * s + 1.0f)));
            pixel[3] = 255;
        }
    }
}

void EffectColorCircleControl::updateImage()
{
    if (geometry.size <= 0)
        return;
    const auto side = static_cast<std::uint32_t>(geometry.size);
    // The exact comparison works because imageHue is a plain copy of the owner's hue. The circle
    // angle is not compared, so whoever changes it must also set imageHue to -1, a value no hue
    // between 0 and 1 can equal.
    if (owner->hue == imageHue && image.width == side && image.height == side)
        return;
    imageHue = owner->hue;
    buildImage(image, geometry, owner->hue, owner->colorCircleAngle);
    ++imageBuilds;
}

void EffectColorCircleControl::procMove()
{
    // The geometry comes first, since both the centring and the image depend on it. A 202 × 150
    // control puts its box of 148 at (27, 1).
    geometry = computeGeometry(unclippedRect.width, unclippedRect.height);
    boxX = (unclippedRect.width - geometry.size) / 2;
    boxY = (unclippedRect.height - geometry.size) / 2;
    updateImage();
}

// ---- the pointer ----

std::int32_t EffectColorCircleControl::hitTest(std::int32_t x, std::int32_t y) const
{
    const Geometry& g = geometry;
    if (g.size <= 0)
        return PartNone;
    const std::int32_t px = x - boxX;
    const std::int32_t py = y - boxY;
    const float half = static_cast<float>(g.size) / 2.0f;
    const float d = std::hypot(static_cast<float>(px) - half, static_cast<float>(py) - half);
    // Negative inside the band, positive outside it. With size 148 and ring 18 the band's middle
    // is at radius 65, so a point at radius 80 gives 15 - 9 = 6 and still hits.
    const std::int32_t ringDistance = std::abs(static_cast<std::int32_t>(d) - (g.size - g.ring) / 2) - g.ring / 2;
    // The largest of the four signed distances to the sides: negative inside the square, and
    // outside it how far the point lies beyond the furthest side.
    const std::int32_t squareDistance = std::max(
        {g.squareOffset - px, px - g.square - g.squareOffset, g.squareOffset - py, py - g.square - g.squareOffset});
    if (ringDistance > kHitSlack && squareDistance > kHitSlack)
        return PartNone;
    // A tie goes to the square.
    return ringDistance < squareDistance ? PartRing : PartSquare;
}

void EffectColorCircleControl::procMouseMove(std::int32_t x, std::int32_t y)
{
    const std::int32_t part = hitTest(x, y);
    // Repaints only when the part changes, as moving within a part alters nothing on screen.
    if (part == hoverPart)
        return;
    hoverPart = part;
    procPaint();
}

void EffectColorCircleControl::procMouseLeave()
{
    hoverPart = PartNone;
    procPaint();
}

void EffectColorCircleControl::procMouseDown(std::int32_t x, std::int32_t y)
{
    // The press uses the part found by the last move and does no hit test of its own. A second
    // press during a drag is ignored, so the owner's change is not opened twice.
    if (hoverPart == PartNone || dragPart != PartNone)
        return;
    // Stays fixed until endDrag, so a hue drag goes on even when the pointer wanders into the
    // square.
    dragPart = hoverPart;
    pressX = x;
    pressY = y;
    if (mouseService != nullptr)
        mouseService->beginDrag(x, y, Window::WindowMouseService::Cursor130);
    // Must come before updateDrag, which already applies the colour at the press point.
    owner->beginColorChange();
    updateDrag(x, y);
}

void EffectColorCircleControl::procMouseDrag(std::int32_t dx, std::int32_t dy)
{
    // The offsets are taken from the press point, which is not moved along during the drag.
    if (dragPart != PartNone)
        updateDrag(pressX + dx, pressY + dy);
}

void EffectColorCircleControl::updateDrag(std::int32_t x, std::int32_t y)
{
    const Geometry& g = geometry;
    if (g.size <= 0)
        return;
    // Starts from the owner's values, so a ring drag keeps saturation and value, and a square drag
    // keeps the hue.
    float hue = owner->hue;
    float saturation = owner->saturation;
    float value = owner->value;
    if (dragPart == PartRing) {
        const float half = static_cast<float>(g.size) / 2.0f;
        const float dx = static_cast<float>(x - boxX) - half;
        const float dy = static_cast<float>(y - boxY) - half;
        // The exact centre has no direction, so the hue stays as it was.
        if (dx == 0.0f && dy == 0.0f)
            return;
        // 0 straight up, growing clockwise, from the hue at the top.
        const float turns = std::atan2(dx, -dy) / (2.0f * kPi) +
                            static_cast<float>(normalizeAngle(owner->colorCircleAngle)) / 360.0f + 1.0f;
        // The sum lies above 0.5 and below 2.5, and dropping the whole turns leaves a hue from 0
        // up to but not including 1. Straight right of the centre at circle angle 30 gives 0.25 +
        // 0.0833 + 1, so the hue is 0.3333.
        hue = turns - std::floor(turns);
    } else if (dragPart == PartSquare) {
        const float last = static_cast<float>(g.square - 1);
        // The clamps let the pointer leave the square and pin the value to the nearest side. With
        // square 75 and offset 36, a point 73 pixels into the box gives 37 / 74 = 0.5.
        saturation = std::clamp(static_cast<float>(x - boxX - g.squareOffset) / last, 0.0f, 1.0f);
        value = std::clamp(1.0f - static_cast<float>(y - boxY - g.squareOffset) / last, 0.0f, 1.0f);
    } else {
        return;
    }
    // The triple is stored next to the colour because a grey or black colour cannot give its hue
    // back.
    owner->hue = hue;
    owner->saturation = saturation;
    owner->value = value;
    owner->color = Media::ColorHelper::hsvToRgb(Media::ColorHsv{hue, saturation, value});
    owner->color.a = 1.0f;
    owner->applyColor();
}

void EffectColorCircleControl::endDrag()
{
    // Both release handlers come here, and this test makes sure that only the first one closes the
    // owner's change.
    if (dragPart == PartNone)
        return;
    dragPart = PartNone;
    owner->endColorChange();
    std::int32_t x = 0;
    std::int32_t y = 0;
    // The drag may have ended over another part or none, so the hover part is worked out anew from
    // the last pointer position.
    getLastMousePoint(x, y);
    procMouseMove(x, y);
}

void EffectColorCircleControl::procKeyRelease()
{
    endDrag();
}

void EffectColorCircleControl::procMouseRelease()
{
    endDrag();
}

// ---- painting ----

void EffectColorCircleControl::procPaint()
{
    if (target == nullptr || styleBrushList == nullptr || !Control::canPaint(*this))
        return;
    if (unclippedRect.width <= 0 || unclippedRect.height <= 0)
        return;
    Control::PaintPass pass(*this);
    fillRect(0, 0, unclippedRect.width, unclippedRect.height,
             Control::styleBrush(*this, Window::StyleBrushList::Grouping));
    const Geometry& g = geometry;
    if (g.size <= 0)
        return;
    // Has to run before the bitmap is made from the image's rows; it catches a hue that was
    // changed elsewhere since the last paint.
    updateImage();
    const Platform::Bitmap bitmap(image.width, image.height, image.getRow(0), image.pitch,
                                  Platform::BitmapFormat::Rgba8Premultiplied);
    drawBitmap(&bitmap, boxX, boxY, boxX + static_cast<std::int32_t>(image.width),
               boxY + static_cast<std::int32_t>(image.height), 1.0f);

    const float cx = static_cast<float>(boxX) + static_cast<float>(image.width) / 2.0f;
    const float cy = static_cast<float>(boxY) + static_cast<float>(image.height) / 2.0f;
    auto named = [this](const char* key) { return Control::styleBrush(*this, Window::StyleBrushList::findSolid(key)); };
    if (hoverPart == PartRing) {
        drawCircle(*this, cx, cy, static_cast<float>(g.size) / 2.0f, 1.5f, named("AnchorHover"));
        drawCircle(*this, cx, cy, static_cast<float>(g.size - 2 * g.ring) / 2.0f, 1.5f, named("AnchorHover"));
    } else if (hoverPart == PartSquare) {
        const float h = static_cast<float>(g.square) / 2.0f + 0.5f;
        const float box[8] = {cx - h, cy - h, cx + h, cy - h, cx + h, cy + h, cx - h, cy + h};
        drawPath(box, 4, named("AnchorHover"), 1.2f, nullptr);
    }

    // The hue marker: a bar 3 pixels wide across the middle of the ring.
    const float theta =
        (owner->hue - static_cast<float>(normalizeAngle(owner->colorCircleAngle)) / 360.0f) * 2.0f * kPi;
    // The reverse of the ring drag: theta is 0 at the top and grows clockwise, so x follows the
    // sine and y the negative cosine. Hue 0.25 at circle angle 0 puts the marker straight right of
    // the centre.
    const float sine = std::sin(theta);
    const float cosine = std::cos(theta);
    const float middle = static_cast<float>(g.size - g.ring) / 2.0f;
    const float px = cx + middle * sine;
    const float py = cy - middle * cosine;
    // Half the bar's length, which leaves one pixel to each edge of the ring: a ring of 18 gives a
    // bar of 16.
    const float length = static_cast<float>(g.ring - 2) / 2.0f;
    const float dx = length * sine;
    const float dy = -length * cosine;
    // At right angles to the radius, 1.5 pixels to each side.
    const float tx = -1.5f * cosine;
    const float ty = -1.5f * sine;
    const float bar[8] = {px + dx + tx, py + dy + ty, px - dx + tx, py - dy + ty,
                          px - dx - tx, py - dy - ty, px + dx - tx, py + dy - ty};
    drawPath(bar, 4, named("Anchor"), 2.0f, nullptr);

    // The saturation/value point.
    const float mx = cx + (owner->saturation - 0.5f) * static_cast<float>(g.square);
    const float my = cy + (0.5f - owner->value) * static_cast<float>(g.square);
    // The wider stroke goes first, so that one pixel of it stays visible on both sides of the
    // narrower one.
    drawCircle(*this, mx, my, 3.5f, 4.0f, named("AnchorEdge"));
    drawCircle(*this, mx, my, 3.5f, 2.0f, named("Anchor"));
}

} // namespace Component
