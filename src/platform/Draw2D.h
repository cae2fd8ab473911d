#pragma once

// 2-D drawing: brushes, stroke styles, path geometries, bitmaps, text formats
// and layouts, and the draw targets they are drawn on. Coordinates are float
// device pixels, y grows downwards, row 0 is the top row.
//
// The objects here are plain descriptions; a draw target turns them into
// pixels. ImageDrawTarget paints an image in main memory (the window's back
// buffer, the surface of a work texture) with antialiasing in grayscale.

#include "platform/FontCatalog.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace Platform {

struct PointF {
    float x = 0.0f;
    float y = 0.0f;
};

struct RectF {
    float left = 0.0f;
    float top = 0.0f;
    float right = 0.0f;
    float bottom = 0.0f;
};

// Integer rectangle, right and bottom exclusive.
struct RectI {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;
};

// Straight (not premultiplied) colour, each channel 0..1.
struct ColorF {
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
    float a = 1.0f;
};

class Brush {
public:
    virtual ~Brush() = default;
};

class SolidColorBrush : public Brush {
public:
    explicit SolidColorBrush(const ColorF& color) : color(color) {}
    ColorF color;
};

struct GradientStop {
    float position = 0.0f;
    ColorF color;
};

// A linear gradient between two points. Before the start point and after the
// end point the end colours continue (clamp). The stops are interpolated in
// a space of the given gamma: 2.2 interpolates the stored (gamma-encoded)
// values directly, 1.0 interpolates linear light.
class LinearGradientBrush : public Brush {
public:
    LinearGradientBrush(std::vector<GradientStop> stops, float gamma) : stops(std::move(stops)), gamma(gamma) {}
    void setStartPoint(PointF point) { start = point; }
    void setEndPoint(PointF point) { end = point; }
    // The colour at a position along the gradient (0 at the start point, 1
    // at the end point); outside 0..1 the end colours hold.
    ColorF colorAt(float position) const;

    std::vector<GradientStop> stops;
    float gamma;
    PointF start;
    PointF end;
};

enum class CapStyle { Flat, Square, Round, Triangle };
enum class LineJoin { Miter, Bevel, Round, MiterOrBevel };
enum class DashStyle { Solid, Dash, Dot, DashDot, DashDotDot, Custom };

struct StrokeStyleProperties {
    CapStyle startCap = CapStyle::Flat;
    CapStyle endCap = CapStyle::Flat;
    CapStyle dashCap = CapStyle::Flat;
    LineJoin lineJoin = LineJoin::Miter;
    float miterLimit = 10.0f;
    DashStyle dashStyle = DashStyle::Solid;
    float dashOffset = 0.0f;
};

class StrokeStyle {
public:
    StrokeStyle(const StrokeStyleProperties& properties, std::vector<float> dashes)
        : properties(properties), dashes(std::move(dashes))
    {
    }
    StrokeStyleProperties properties;
    std::vector<float> dashes; // custom dashes, in stroke widths
};

// An elliptical arc in endpoint form, as SVG paths give it.
struct ArcSegment {
    PointF point; // end point
    float radiusX = 0.0f;
    float radiusY = 0.0f;
    float rotationDegrees = 0.0f;
    bool clockwise = true; // sweeps with growing angle (y down)
    bool large = false;
};

// Turns an arc from start to arc.point into cubic Bézier segments, each three
// points (two control points and an end point). Radii too small to reach the
// end point are enlarged just enough; a zero radius gives a straight line
// (one segment whose control points lie on the line); equal end points give
// no segment.
std::vector<PointF> arcToBeziers(PointF start, const ArcSegment& arc);

// How overlapping figures fill: alternate (even-odd) or winding (non-zero,
// the rule of glyph outlines, whose contours may overlap).
enum class FillMode { Alternate, Winding };

// Closed or open figures of lines and cubic Béziers; arcs are stored as
// Béziers. Filled with the alternate (even-odd) rule unless set to winding.
class PathGeometry {
public:
    struct Figure {
        PointF start;
        // Each element: a line end (one point) or a Bézier (three points).
        std::vector<std::vector<PointF>> segments;
        bool filled = true;
        bool closed = false;
    };

    void beginFigure(PointF start, bool filled = true);
    void addLine(PointF point);
    void addBezier(PointF control1, PointF control2, PointF end);
    void addArc(const ArcSegment& arc);
    void endFigure(bool closed);

    // A copy moved by (dx, dy).
    PathGeometry translated(float dx, float dy) const;

    std::vector<Figure> figures;
    FillMode fillMode = FillMode::Alternate;

private:
    PointF current_;
};

// Bitmap pixel layouts.
enum class BitmapFormat {
    Rgba8Premultiplied, // 8-bit R, G, B, A; colour premultiplied by alpha
    Rgba8Ignore,        // 8-bit R, G, B; alpha taken as 1
};

// A picture to draw: 8-bit premultiplied RGBA.
class Bitmap {
public:
    Bitmap(std::uint32_t width, std::uint32_t height);
    // From rows of 8-bit R, G, B, A pitch bytes apart, taken as they are:
    // Rgba8Premultiplied declares them premultiplied, Rgba8Ignore sets alpha
    // to 1.
    Bitmap(std::uint32_t width, std::uint32_t height, const void* pixels, std::uint32_t pitch, BitmapFormat format);
    ~Bitmap();
    Bitmap(const Bitmap&) = delete;
    Bitmap& operator=(const Bitmap&) = delete;

    std::uint32_t width() const;
    std::uint32_t height() const;
    // Premultiplied R, G, B, A of a pixel.
    std::uint32_t pixel(std::uint32_t x, std::uint32_t y) const;

    struct Impl;
    std::unique_ptr<Impl> impl;
};

// A text format for user-interface text: family, size in pixels, weight
// (OpenType scale), style and stretch (1..9, 5 normal).
class TextFormat {
public:
    TextFormat(std::wstring family, float size, int weight, FontStyle style, int stretch, std::wstring locale);

    std::wstring family;
    float size;
    int weight;
    FontStyle style;
    int stretch;
    std::wstring locale;
    bool wordWrapping = true;
};

// The ellipsis drawn in place of trimmed text.
class TrimmingSign {
public:
    explicit TrimmingSign(const TextFormat& format) : family(format.family), size(format.size) {}
    std::wstring family;
    float size;
};

struct TextMetrics {
    float left = 0.0f;
    float top = 0.0f;
    float width = 0.0f;
    float widthIncludingTrailingWhitespace = 0.0f;
    float height = 0.0f;
    float layoutWidth = 0.0f;
    float layoutHeight = 0.0f;
    std::uint32_t maxBidiReorderingDepth = 1;
    std::uint32_t lineCount = 0;
};

// What a hit test finds: a text range (character positions) and its box in
// layout coordinates, the line's top and height.
struct HitTestMetrics {
    std::uint32_t textPosition = 0;
    std::uint32_t length = 0;
    float left = 0.0f;
    float top = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
    bool isText = false;
};

// One text laid out in one format within a box. Character trimming with a
// sign cuts the text at the box's width and ends it with the sign.
//
// Without a sign the text is laid out as lines that never wrap: each "\n"
// ends a line (it stays in the text as a character of zero width, so
// positions keep their meaning). Positions count characters (one wchar_t
// each); the layout's own units are UTF-16 and never leave it. The laid-out
// lines are made on first use and again after the text or format changed.
class TextLayout {
public:
    TextLayout(const TextFormat& format, std::wstring text, float maxWidth, float maxHeight);
    ~TextLayout();
    TextLayout(const TextLayout& other);
    TextLayout& operator=(const TextLayout& other);
    void setMaxWidth(float width) { maxWidth = width; }
    void setTrimming(const TrimmingSign* sign) { trimmingSign = sign; }
    TextMetrics getMetrics() const;
    // The text as drawn: trimmed to the width when a sign is set.
    std::wstring displayText() const;

    // The character under the point (layout coordinates): its position, and
    // trailing when the point lies past the character's middle. A point
    // beyond a line's end gives the line's end (the position of its break,
    // or the text's length) with trailing false; above the first line or
    // below the last the nearest line counts. inside: the point lies on a
    // character.
    HitTestMetrics hitTestPoint(float x, float y, bool& trailing, bool& inside) const;
    // The caret box at the position (clamped to the length), on its leading
    // side or, with trailing, past the character: (x, y) is the caret's
    // point, the box the character's with the line's top and height.
    HitTestMetrics hitTestTextPosition(std::uint32_t position, bool trailing, float& x, float& y) const;
    // One box per line the range touches, moved by the origin. A range that
    // holds a line's break reaches a space's width past that line's end.
    std::vector<HitTestMetrics> hitTestTextRange(std::uint32_t position, std::uint32_t length, float originX,
                                                 float originY) const;

    TextFormat format;
    std::wstring text;
    float maxWidth;
    float maxHeight;
    const TrimmingSign* trimmingSign = nullptr;

    // The laid-out lines (platform layer only).
    struct Lines;
    const Lines& lines() const;

private:
    mutable std::unique_ptr<Lines> lines_;
};

// How a bitmap is resampled into its destination. AreaAverage averages the
// source pixels each destination pixel covers when the bitmap is drawn
// smaller (linear when larger); the bitmap keeps its last reduced copy, so
// drawing it again at the same size does not scale again.
enum class Interpolation { NearestNeighbor, Linear, AreaAverage };

// Something to draw on, in the manner of a render target: drawing happens
// between beginDraw and endDraw; clips nest.
class DrawTarget {
public:
    virtual ~DrawTarget() = default;

    virtual void beginDraw() = 0;
    // 0 on success, else a failure code.
    virtual std::int32_t endDraw() = 0;
    virtual void pushAxisAlignedClip(const RectF& rect) = 0;
    virtual void popAxisAlignedClip() = 0;

    virtual void fillRectangle(const RectF& rect, const Brush& brush) = 0;
    virtual void drawRectangle(const RectF& rect, const Brush& brush, float width, const StrokeStyle* style) = 0;
    virtual void drawLine(PointF from, PointF to, const Brush& brush, float width, const StrokeStyle* style) = 0;
    virtual void drawBitmap(const Bitmap& bitmap, const RectF& destination, float opacity,
                            Interpolation interpolation) = 0;
    // Draws the text (clipped to rect when clip is set).
    virtual void drawText(const std::wstring& text, const TextFormat& format, const RectF& rect, const Brush& brush,
                          bool clip) = 0;
    // Draws the laid-out lines with the layout's top-left at the point
    // (clipped to the layout's box when clip is set).
    virtual void drawTextLayout(const TextLayout& layout, PointF point, const Brush& brush, bool clip) = 0;
    virtual void fillGeometry(const PathGeometry& geometry, const Brush& brush) = 0;
    virtual void drawGeometry(const PathGeometry& geometry, const Brush& brush, float width,
                              const StrokeStyle* style) = 0;

    // A bitmap of the target's pixel format, content undefined.
    virtual std::shared_ptr<Bitmap> createBitmap(std::uint32_t width, std::uint32_t height) = 0;
    // Copies source (target pixels) into the bitmap at (x, y).
    virtual void copyToBitmap(Bitmap& bitmap, std::int32_t x, std::int32_t y, const RectI& source) = 0;
};

// Pixel formats of an image target.
enum class ImageFormat {
    Rgba8Premultiplied,    // 8-bit premultiplied colour (the window's back buffer)
    RgbaHalfPremultiplied, // 16-bit float premultiplied colour (work textures)
    Alpha8,                // coverage only (masks)
};

// Draws into an image in main memory with antialiasing in grayscale. The
// outermost beginDraw opens the painter, the matching endDraw closes it and
// reports the area drawn since (the dirty rectangle) to the end handler.
class ImageDrawTarget : public DrawTarget {
public:
    ImageDrawTarget(std::uint32_t width, std::uint32_t height, ImageFormat format);
    ~ImageDrawTarget() override;

    std::uint32_t width() const;
    std::uint32_t height() const;
    ImageFormat format() const;
    // Makes the image width × height, cleared to transparent; no drawing may
    // be open.
    void resize(std::uint32_t width, std::uint32_t height);
    void clear(const ColorF& color);

    // Rows of the image, top first, stride bytes apart: 4 bytes per pixel
    // (R, G, B, A) for Rgba8Premultiplied, 8 (half R, G, B, A) for
    // RgbaHalfPremultiplied, 1 for Alpha8.
    const std::uint8_t* bits() const;
    std::size_t stride() const;
    // Premultiplied colour of a pixel as floats.
    ColorF pixel(std::uint32_t x, std::uint32_t y) const;

    // Runs after the outermost endDraw with the rectangle drawn in.
    void setEndHandler(std::function<void(const RectI& dirty)> handler);

    void beginDraw() override;
    std::int32_t endDraw() override;
    void pushAxisAlignedClip(const RectF& rect) override;
    void popAxisAlignedClip() override;
    void fillRectangle(const RectF& rect, const Brush& brush) override;
    void drawRectangle(const RectF& rect, const Brush& brush, float width, const StrokeStyle* style) override;
    void drawLine(PointF from, PointF to, const Brush& brush, float width, const StrokeStyle* style) override;
    void drawBitmap(const Bitmap& bitmap, const RectF& destination, float opacity,
                    Interpolation interpolation) override;
    void drawText(const std::wstring& text, const TextFormat& format, const RectF& rect, const Brush& brush,
                  bool clip) override;
    void drawTextLayout(const TextLayout& layout, PointF point, const Brush& brush, bool clip) override;
    void fillGeometry(const PathGeometry& geometry, const Brush& brush) override;
    void drawGeometry(const PathGeometry& geometry, const Brush& brush, float width, const StrokeStyle* style) override;
    // Draws an SVG document (XML text, UTF-8) into the viewport: the picture's
    // view box, or its width and height, is stretched over the viewport. False
    // when the renderer cannot read the document.
    bool drawSvg(const std::string& xml, const RectF& viewport);
    std::shared_ptr<Bitmap> createBitmap(std::uint32_t width, std::uint32_t height) override;
    void copyToBitmap(Bitmap& bitmap, std::int32_t x, std::int32_t y, const RectI& source) override;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// The drawing factory: makes geometries and stroke styles, and holds the
// process-wide lock that serialises drawing on work-texture surfaces from
// several threads.
class DrawFactory {
public:
    std::shared_ptr<PathGeometry> createPathGeometry() const { return std::make_shared<PathGeometry>(); }
    std::shared_ptr<StrokeStyle> createStrokeStyle(const StrokeStyleProperties& properties,
                                                   const std::vector<float>& dashes) const
    {
        return std::make_shared<StrokeStyle>(properties, dashes);
    }
    static std::mutex& multithreadLock();
};

// The text factory: the installed fonts, and the maker of text formats,
// layouts and trimming signs.
class TextFactory : public FontCatalog {
public:
    std::shared_ptr<TextFormat> createTextFormat(const std::wstring& family, int weight, FontStyle style, int stretch,
                                                 float size, const std::wstring& locale) const
    {
        return std::make_shared<TextFormat>(family, size, weight, style, stretch, locale);
    }
    std::shared_ptr<TextLayout> createTextLayout(const std::wstring& text, const TextFormat& format, float maxWidth,
                                                 float maxHeight) const
    {
        return std::make_shared<TextLayout>(format, text, maxWidth, maxHeight);
    }
    std::shared_ptr<TrimmingSign> createEllipsisTrimmingSign(const TextFormat& format) const
    {
        return std::make_shared<TrimmingSign>(format);
    }
};

} // namespace Platform
