#pragma once

// The drawing base of the window and of every pane and control: a drawing
// area and an origin on the window's shared target, the nesting of draw
// passes, clipped draw scopes, and the drawing operations.
//
// The window's own render target is the root: it owns the nesting count, and
// only the outermost scope opens the target's drawing (beginDraw) and the
// last one closes it (endDraw). Every pane and control shares the window's
// target and root; a control's area and origin start at 0.
//
// Coordinates are device pixels. Strokes of integer rectangles and lines are
// moved by half a pixel so that a one-pixel stroke covers whole pixels.
// Main thread only.

#include "media/ComResource.h"
#include "media/Direct2DInstance.h"
#include "platform/Draw2D.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Media {

// A vector icon: three optional parts in fractions (0..1) of the icon's box.
struct IconShape {
    struct Line {
        float x1, y1, x2, y2, width;
    };
    const float* triangle = nullptr;          // three points: x, y pairs (6 floats)
    const float* rectangle = nullptr;         // left, top, right, bottom
    const std::vector<Line>* lines = nullptr; // widths in fractions of the box's height
};

class RenderTarget : public Direct2DInstance {
public:
    // An open draw scope: on its end the clip it pushed is popped, the area
    // and origin are restored and one nesting level of the root ends.
    class DrawScope {
    public:
        DrawScope(RenderTarget& render, std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2,
                  bool absolute);
        ~DrawScope();
        DrawScope(const DrawScope&) = delete;
        DrawScope& operator=(const DrawScope&) = delete;

    private:
        RenderTarget* nesting_; // whose root's nesting this scope opened
        RenderTarget* render_;  // whose area it changed
        std::int32_t areaX_, areaY_, areaWidth_, areaHeight_, originX_, originY_;
        bool clip_ = false;
    };

    RenderTarget() = default;
    virtual ~RenderTarget() = default;
    RenderTarget(const RenderTarget&) = delete;
    RenderTarget& operator=(const RenderTarget&) = delete;

    // Opens a scope on (x1, y1)–(x2, y2): absolute in target pixels, else
    // relative to the current area's top-left. The area becomes the rectangle
    // and the origin its top-left; a clip of the area is pushed unless an
    // absolute rectangle equals the current area.
    [[nodiscard]] DrawScope beginDraw(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2, bool absolute)
    {
        return DrawScope(*this, x1, y1, x2, y2, absolute);
    }
    // Opens one nesting level on the root (the target's drawing starts at the
    // first), without clip or change of area.
    void beginNesting();
    // Ends one nesting level on the root; at the last the target's drawing
    // ends. Throws when the target reports a failure then.
    void endDraw();

    void fillArea(const Platform::Brush* brush);
    void fillRect(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2, const Platform::Brush* brush);
    void drawRect(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2, const Platform::Brush* brush,
                  std::int32_t strokeWidth, const Platform::StrokeStyle* strokeStyle);
    void drawLine(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2, const Platform::Brush* brush,
                  std::int32_t strokeWidth, const Platform::StrokeStyle* strokeStyle);
    void drawBitmap(const Platform::Bitmap* bitmap, std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2,
                    float opacity);
    // Into a fractional rectangle relative to the origin, resampled as asked.
    void drawBitmap(const Platform::Bitmap* bitmap, const Platform::RectF& rect, float opacity,
                    Platform::Interpolation interpolation);
    // Width or height 0 reaches to the current area's right or bottom edge.
    void drawText(const wchar_t* text, const Platform::TextFormat* format, const Platform::Brush* brush, std::int32_t x,
                  std::int32_t y, std::int32_t width, std::int32_t height);
    // The gradient runs from the left edge to the right edge.
    void fillHorizontalGradient(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2,
                                Platform::LinearGradientBrush* brush);
    // The gradient runs from the top edge to the vertical middle; the lower
    // half takes the last colour.
    void fillVerticalGradient(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2,
                              Platform::LinearGradientBrush* brush);
    // The outline of the closed polygon through count points (x, y pairs).
    // Fewer than one point draws nothing.
    void drawPath(const float* points, std::int32_t count, const Platform::Brush* brush, float strokeWidth,
                  const Platform::StrokeStyle* strokeStyle);
    // Fills the triangle of three points (x, y pairs).
    void fillPath(const float* points, const Platform::Brush* brush);
    // Each icon point p is drawn at p × scale + offset + origin.
    void drawIcon(const IconShape& shape, float offsetX, float offsetY, float scaleX, float scaleY,
                  const Platform::Brush* brush);

    std::int32_t areaX = 0;
    std::int32_t areaY = 0;
    std::int32_t areaWidth = 0;
    std::int32_t areaHeight = 0;
    std::int32_t originX = 0;
    std::int32_t originY = 0;
    std::uint32_t nestingCount = 0; // only the root's is used
    Platform::DrawTarget* target = nullptr;
    RenderTarget* root = nullptr;

private:
    Platform::PathGeometry makeClosedPath(const float* points, std::int32_t count) const;
};

// The window's own render target: its own root, drawing on the window's back
// buffer.
class RenderTargetWindow : public RenderTarget {
public:
    RenderTargetWindow() { root = this; }
};

// A strip of a control's pixels saved from the window target and put back,
// to move an overlay (a cursor line) without repainting. A strip starts at
// the control's top edge; x is relative to the control's left edge.
class WindowTemporaryImage {
public:
    // A control's rectangle in window pixels.
    struct ControlRect {
        std::int32_t x = 0;
        std::int32_t y = 0;
        std::int32_t width = 0;
        std::int32_t height = 0;
    };

    // Saves the strip (x, 0, width, height) of the control; called outside
    // any draw scope. The bitmap is kept while the size stays the same.
    void pushImage(const ControlRect* control, RenderTarget* render, std::int32_t x, std::int32_t width,
                   std::int32_t height);
    // Draws the saved strip back.
    void popImage();

    std::int32_t x = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    const ControlRect* rect = nullptr;
    RenderTarget* render = nullptr;
    ComResource<Platform::Bitmap> image;
};

} // namespace Media
