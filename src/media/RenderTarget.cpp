/*
 * Turns drawing calls given in the coordinates of a pane or control into calls on the shared
 * target. A DrawScope saves the area and origin, opens a nesting level and moves both to its
 * rectangle; the operations called inside it add the origin, and its end puts everything back. The
 * fill, line, bitmap, text, path and icon operations do not open the target's drawing themselves,
 * so a scope or a beginNesting/endDraw pair must surround them. Polygons pass through
 * makeClosedPath, which adds the origin for them. The saved strips work in window pixels without
 * the origin, and popImage opens its own nesting level.
 */
#include "media/RenderTarget.h"

#include "resource/ResourceService.h"
#include "system/Exception.h"

#include <algorithm>
#include <exception>

namespace Media {

namespace {

Platform::PointF pointAt(float x, float y)
{
    return Platform::PointF{x, y};
}

} // namespace

// ---------------------------------------------------------------- scopes

RenderTarget::DrawScope::DrawScope(RenderTarget& render, std::int32_t x1, std::int32_t y1, std::int32_t x2,
                                   std::int32_t y2, bool absolute)
    : nesting_(&render),
      render_(&render),
      areaX_(render.areaX),
      areaY_(render.areaY),
      areaWidth_(render.areaWidth),
      areaHeight_(render.areaHeight),
      originX_(render.originX),
      originY_(render.originY)
{
    // Comes before the clip, because the target's drawing must be open when a clip is pushed. The
    // old area and origin are already saved by the initialisers.
    render.beginNesting();
    if (absolute) {
        // The origin moves even when the area stays the same and the early return skips the clip;
        // clip_ is then still false, so the destructor pops nothing.
        render.areaX = x1;
        render.areaY = y1;
        render.areaWidth = x2 - x1;
        render.areaHeight = y2 - y1;
        render.originX = x1;
        render.originY = y1;
        // A pane painting its whole area pays for no clip.
        if (render.areaX == areaX_ && render.areaY == areaY_ && render.areaWidth == areaWidth_ &&
            render.areaHeight == areaHeight_)
            return;
    } else {
        // Relative to the area, not to the origin. With the area at (100, 50), the rectangle (10,
        // 5)–(40, 25) gives an area at (110, 55) of 30 × 20. It is not cut to the enclosing area,
        // so it may reach beyond it.
        const std::int32_t x = areaX_ + x1;
        const std::int32_t y = areaY_ + y1;
        render.areaX = x;
        render.areaY = y;
        render.areaWidth = x2 - x1;
        render.areaHeight = y2 - y1;
        render.originX = x;
        render.originY = y;
    }
    render.target->pushAxisAlignedClip(Platform::RectF{
        static_cast<float>(render.areaX), static_cast<float>(render.areaY),
        static_cast<float>(render.areaX + render.areaWidth), static_cast<float>(render.areaY + render.areaHeight)});
    // Set only after the push, so that pops and pushes stay paired.
    clip_ = true;
}

// Scopes must end in the reverse order of their opening, since each one pops the latest clip and
// restores the values it found. The clip goes first, while the target's drawing is still open, and
// the area and origin are restored before endDraw, which may throw.
RenderTarget::DrawScope::~DrawScope()
{
    if (clip_)
        render_->target->popAxisAlignedClip();
    render_->areaX = areaX_;
    render_->areaY = areaY_;
    render_->areaWidth = areaWidth_;
    render_->areaHeight = areaHeight_;
    render_->originX = originX_;
    render_->originY = originY_;
    // A failure cannot leave a destructor: endDraw's exception has been
    // logged where it was built, and the next pass draws the window anew.
    try {
        nesting_->endDraw();
    } catch (const std::exception&) {
    }
}

// The count lives on the root but the drawing is opened through this object's target, so both must
// share one target. The count rises after beginDraw: if that throws, the count stays 0 and the
// next call tries again.
void RenderTarget::beginNesting()
{
    RenderTarget* owner = root ? root : this;
    if (owner->nestingCount == 0)
        target->beginDraw();
    ++owner->nestingCount;
}

// A call without an open level does nothing, which keeps the unsigned count from wrapping. The
// count drops before the target is closed, so after a failure it is already 0 and the next
// beginNesting opens a new pass.
void RenderTarget::endDraw()
{
    RenderTarget* owner = root ? root : this;
    if (owner->nestingCount == 0)
        return;
    if (--owner->nestingCount == 0) {
        const std::int32_t result = target->endDraw();
        if (result != 0)
            throw System::makeHResultException("target->EndDraw", "Media::RenderTarget::endDraw", result);
    }
}

// ---------------------------------------------------------------- drawing

void RenderTarget::fillArea(const Platform::Brush* brush)
{
    // The area is already in target pixels, so the origin must not be added here.
    target->fillRectangle(
        Platform::RectF{static_cast<float>(areaX), static_cast<float>(areaY), static_cast<float>(areaX + areaWidth),
                        static_cast<float>(areaY + areaHeight)},
        *brush);
}

void RenderTarget::fillRect(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2,
                            const Platform::Brush* brush)
{
    // The right and bottom edges are exclusive: with the origin at (100, 50), (0, 0)–(10, 10)
    // fills columns 100 to 109 and rows 50 to 59.
    target->fillRectangle(Platform::RectF{static_cast<float>(x1 + originX), static_cast<float>(y1 + originY),
                                          static_cast<float>(x2 + originX), static_cast<float>(y2 + originY)},
                          *brush);
}

void RenderTarget::drawRect(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2,
                            const Platform::Brush* brush, std::int32_t strokeWidth,
                            const Platform::StrokeStyle* strokeStyle)
{
    // All four edges move inwards, so a one-pixel outline covers the border pixels of the same
    // rectangle in fillRect: 0 to 10 becomes 0.5 to 9.5, which strokes columns 0 and 9. A wider
    // stroke grows to both sides; at width 3 it reaches one pixel outside.
    target->drawRectangle(Platform::RectF{static_cast<float>(x1) + 0.5f + static_cast<float>(originX),
                                          static_cast<float>(y1) + 0.5f + static_cast<float>(originY),
                                          static_cast<float>(x2) - 0.5f + static_cast<float>(originX),
                                          static_cast<float>(y2) - 0.5f + static_cast<float>(originY)},
                          *brush, static_cast<float>(strokeWidth), strokeStyle);
}

void RenderTarget::drawLine(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2,
                            const Platform::Brush* brush, std::int32_t strokeWidth,
                            const Platform::StrokeStyle* strokeStyle)
{
    // Unlike drawRect, both ends move by plus one half, so x2 and y2 name a pixel centre and not
    // an exclusive edge. A horizontal line at y = 4 runs along 4.5 and covers row 4.
    target->drawLine(pointAt(static_cast<float>(x1) + 0.5f + static_cast<float>(originX),
                             static_cast<float>(y1) + 0.5f + static_cast<float>(originY)),
                     pointAt(static_cast<float>(x2) + 0.5f + static_cast<float>(originX),
                             static_cast<float>(y2) + 0.5f + static_cast<float>(originY)),
                     *brush, static_cast<float>(strokeWidth), strokeStyle);
}

void RenderTarget::drawBitmap(const Platform::Bitmap* bitmap, std::int32_t x1, std::int32_t y1, std::int32_t x2,
                              std::int32_t y2, float opacity)
{
    target->drawBitmap(*bitmap,
                       Platform::RectF{static_cast<float>(x1 + originX), static_cast<float>(y1 + originY),
                                       static_cast<float>(x2 + originX), static_cast<float>(y2 + originY)},
                       opacity, Platform::Interpolation::Linear);
}

void RenderTarget::drawBitmap(const Platform::Bitmap* bitmap, const Platform::RectF& rect, float opacity,
                              Platform::Interpolation interpolation)
{
    const auto x = static_cast<float>(originX);
    const auto y = static_cast<float>(originY);
    target->drawBitmap(*bitmap, Platform::RectF{rect.left + x, rect.top + y, rect.right + x, rect.bottom + y}, opacity,
                       interpolation);
}

void RenderTarget::drawText(const wchar_t* text, const Platform::TextFormat* format, const Platform::Brush* brush,
                            std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height)
{
    const float left = static_cast<float>(x + originX);
    const float top = static_cast<float>(y + originY);
    // The area's edge is in target pixels, while a given width counts from the text's left. With
    // area and origin at 100, an area width of 200 and x = 20, the left is 120; width 0 ends at
    // 300, width 50 at 170.
    const float right = width == 0 ? static_cast<float>(areaX + areaWidth) : left + static_cast<float>(width);
    const float bottom = height == 0 ? static_cast<float>(areaY + areaHeight) : top + static_cast<float>(height);
    target->drawText(text, *format, Platform::RectF{left, top, right, bottom}, *brush, true);
}

void RenderTarget::fillHorizontalGradient(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2,
                                          Platform::LinearGradientBrush* brush)
{
    const Platform::RectF rect{static_cast<float>(x1 + originX), static_cast<float>(y1 + originY),
                               static_cast<float>(x2 + originX), static_cast<float>(y2 + originY)};
    // The brush's points are in target coordinates, so they are set anew for each rectangle. The
    // caller's brush is changed and keeps these points afterwards.
    const float middle = (rect.top + rect.bottom) / 2.0f;
    brush->setStartPoint(pointAt(rect.left, middle));
    brush->setEndPoint(pointAt(rect.right, middle));
    target->fillRectangle(rect, *brush);
}

void RenderTarget::fillVerticalGradient(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2,
                                        Platform::LinearGradientBrush* brush)
{
    const Platform::RectF rect{static_cast<float>(x1 + originX), static_cast<float>(y1 + originY),
                               static_cast<float>(x2 + originX), static_cast<float>(y2 + originY)};
    const float centre = (rect.left + rect.right) / 2.0f;
    // Deliberately ends at the vertical middle: the lower half is flat.
    brush->setStartPoint(pointAt(centre, rect.top));
    // For a rectangle from 20 to 60 the gradient ends at 40.
    brush->setEndPoint(pointAt(centre, (rect.top + rect.bottom) / 2.0f));
    target->fillRectangle(rect, *brush);
}

// Reads the first point unconditionally, so count must be at least 1. The origin is added here,
// and callers must pass points without it. No half-pixel shift is applied.
Platform::PathGeometry RenderTarget::makeClosedPath(const float* points, std::int32_t count) const
{
    const std::shared_ptr<Platform::PathGeometry> path = Direct2DService::Get().factory->createPathGeometry();
    const float ox = static_cast<float>(originX);
    const float oy = static_cast<float>(originY);
    path->beginFigure(pointAt(points[0] + ox, points[1] + oy), true);
    for (std::int32_t i = 1; i < count; ++i)
        path->addLine(pointAt(points[2 * i] + ox, points[2 * i + 1] + oy));
    // Closed: the outline always returns to the first point.
    path->endFigure(true);
    return *path;
}

void RenderTarget::drawPath(const float* points, std::int32_t count, const Platform::Brush* brush, float strokeWidth,
                            const Platform::StrokeStyle* strokeStyle)
{
    // Without a point there is no figure to begin (and nothing to read).
    if (count < 1 || points == nullptr)
        return;
    target->drawGeometry(makeClosedPath(points, count), *brush, strokeWidth, strokeStyle);
}

// Reads exactly six floats and, unlike drawPath, does not check the pointer.
void RenderTarget::fillPath(const float* points, const Platform::Brush* brush)
{
    target->fillGeometry(makeClosedPath(points, 3), *brush);
}

void RenderTarget::drawIcon(const IconShape& shape, float offsetX, float offsetY, float scaleX, float scaleY,
                            const Platform::Brush* brush)
{
    // With scale 16, offset 4 and origin 100, a point at 0.5 lands at 0.5 × 16 + 4 + 100 = 112.
    // The lambdas leave the origin out because the triangle gets it later in makeClosedPath; the
    // other parts add ox and oy themselves.
    auto mapX = [&](float x) { return x * scaleX + offsetX; };
    auto mapY = [&](float y) { return y * scaleY + offsetY; };
    const float ox = static_cast<float>(originX);
    const float oy = static_cast<float>(originY);
    if (shape.triangle) {
        float points[6];
        for (int i = 0; i < 3; ++i) {
            points[2 * i] = mapX(shape.triangle[2 * i]);
            points[2 * i + 1] = mapY(shape.triangle[2 * i + 1]);
        }
        fillPath(points, brush); // adds the origin
    }
    // Parts are drawn in the order triangle, rectangle, lines, so later ones lie over earlier
    // ones.
    if (shape.rectangle) {
        target->fillRectangle(Platform::RectF{mapX(shape.rectangle[0]) + ox, mapY(shape.rectangle[1]) + oy,
                                              mapX(shape.rectangle[2]) + ox, mapY(shape.rectangle[3]) + oy},
                              *brush);
    }
    if (shape.lines && !shape.lines->empty()) {
        // Line widths scale with the height alone: 0.1 at scaleY 20 gives a stroke of 2, whatever
        // scaleX is.
        const Platform::StrokeStyle* round = Resource::ResourceService::Get().strokeStyleList.get(2);
        for (const IconShape::Line& line : *shape.lines)
            target->drawLine(pointAt(mapX(line.x1) + ox, mapY(line.y1) + oy),
                             pointAt(mapX(line.x2) + ox, mapY(line.y2) + oy), *brush, line.width * scaleY, round);
    }
}

// ---------------------------------------------------------------- saved strips

void WindowTemporaryImage::pushImage(const ControlRect* control, RenderTarget* renderTarget, std::int32_t stripX,
                                     std::int32_t stripWidth, std::int32_t stripHeight)
{
    // Only the pointers are kept, so the control rectangle and the render target must live until
    // the last popImage.
    rect = control;
    render = renderTarget;
    const Platform::Bitmap* kept = image.resource.get();
    if (!kept || static_cast<std::int32_t>(kept->width()) != stripWidth ||
        static_cast<std::int32_t>(kept->height()) != stripHeight) {
        // The old bitmap is released before the new one is made, so the two are not held together,
        // and after a failed creation popImage finds no image and draws nothing. The clamp to 0
        // keeps a negative size from turning into a huge unsigned one.
        image.resource.reset();
        image.resource = render->target->createBitmap(static_cast<std::uint32_t>(std::max(stripWidth, 0)),
                                                      static_cast<std::uint32_t>(std::max(stripHeight, 0)));
        if (!image.resource)
            throw System::makeHResultException("render->target->CreateBitmap", "Media::WindowTemporaryImage::pushImage",
                                               -1);
    }
    x = stripX;
    width = stripWidth;
    height = stripHeight;
    // For a control at (100, 50) and a strip at x = 20 of 3 × 200, this copies (120, 50)–(123,
    // 250).
    render->target->copyToBitmap(
        *image.resource, 0, 0,
        Platform::RectI{control->x + x, control->y, control->x + x + width, control->y + height});
}

void WindowTemporaryImage::popImage()
{
    // Nothing was saved yet, or the bitmap could not be made.
    if (!render || !image.resource)
        return;
    // The control's position is read again here, so a strip saved before the control moved is
    // drawn at its new place.
    const Platform::RectF destination{static_cast<float>(rect->x + x), static_cast<float>(rect->y),
                                      static_cast<float>(rect->x + x + width), static_cast<float>(rect->y + height)};
    // The own level lets this run both inside an open pass and outside one.
    render->beginNesting();
    // The destination has the strip's own size at whole pixels, so nearest-neighbour sampling puts
    // the pixels back unblended. The bitmap is kept and can be drawn again.
    render->target->drawBitmap(*image.resource, destination, 1.0f, Platform::Interpolation::NearestNeighbor);
    render->endDraw();
}

} // namespace Media
