/*
 * Implements two-dimensional drawing on top of Qt: brushes, strokes, paths, bitmaps, text layouts
 * and a drawing target backed by a QImage. Small converters turn the platform's own descriptions
 * into Qt objects at the moment of each draw call. Drawing needs the painter that exists between
 * the outermost beginDraw and its endDraw; each draw widens a dirty rectangle, and endDraw hands
 * that to a handler once the painter is gone. A text layout builds its lines on first use and
 * keeps them until its text or font changes, so hit testing and layout drawing work from the same
 * positions.
 */
#include "platform/Draw2D.h"
#include "platform/QtMainThread.h"
#include "platform/SystemMemory.h"

#include <qfloat16.h>
#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QString>
#include <QSvgRenderer>
#include <QTextBoundaryFinder>
#include <QTextLayout>
#include <QtGlobal>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <numbers>
#include <stdexcept>

namespace Platform {

namespace {

// Runs before main() on the process's main thread; see QtMainThread.h.
[[maybe_unused]] const bool draw2DAnchorsQtMainThread = anchorQtMainThread();

QString toQString(const std::wstring& text)
{
    return QString::fromStdWString(text);
}

// Each channel is cut to 0..1, so a red of 1.5 paints as 1.0. Without this, fromRgbF would give an
// extended colour, or an invalid one when alpha is out of range.
QColor toQColor(const ColorF& color)
{
    return QColor::fromRgbF(std::clamp(color.r, 0.0f, 1.0f), std::clamp(color.g, 0.0f, 1.0f),
                            std::clamp(color.b, 0.0f, 1.0f), std::clamp(color.a, 0.0f, 1.0f));
}

// The brush's dynamic type decides the result. A type that is neither solid nor linear ends as a
// default QBrush, which paints nothing.
QBrush toQBrush(const Brush& brush)
{
    if (const auto* solid = dynamic_cast<const SolidColorBrush*>(&brush))
        return QBrush(toQColor(solid->color));
    if (const auto* linear = dynamic_cast<const LinearGradientBrush*>(&brush)) {
        // The end points are in the painter's coordinates, not relative to the shape being filled,
        // so two shapes drawn with one brush show different parts of the same gradient.
        QLinearGradient gradient(QPointF(linear->start.x, linear->start.y), QPointF(linear->end.x, linear->end.y));
        // Beyond either end the colour of the end stop goes on, as in
        // LinearGradientBrush::colorAt.
        gradient.setSpread(QGradient::PadSpread);
        // Stored (gamma-encoded) values are interpolated directly.
        for (const GradientStop& stop : linear->stops)
            gradient.setColorAt(std::clamp(stop.position, 0.0f, 1.0f), toQColor(stop.color));
        return QBrush(gradient);
    }
    return QBrush();
}

// Any cap other than square or round becomes flat, which ends the stroke exactly at its end point.
Qt::PenCapStyle toQCap(CapStyle cap)
{
    switch (cap) {
    case CapStyle::Square:
        return Qt::SquareCap;
    case CapStyle::Round:
        return Qt::RoundCap;
    default:
        return Qt::FlatCap;
    }
}

// Without a style the pen is solid with flat caps. A Qt pen has a single cap setting, so startCap
// serves both ends of the stroke and its dashes too.
QPen toQPen(const Brush& brush, float width, const StrokeStyle* style)
{
    QPen pen(toQBrush(brush), width);
    pen.setCapStyle(Qt::FlatCap);
    pen.setJoinStyle(Qt::MiterJoin);
    pen.setMiterLimit(10.0);
    if (style) {
        const StrokeStyleProperties& p = style->properties;
        pen.setCapStyle(toQCap(p.startCap));
        switch (p.lineJoin) {
        case LineJoin::Bevel:
            pen.setJoinStyle(Qt::BevelJoin);
            break;
        case LineJoin::Round:
            pen.setJoinStyle(Qt::RoundJoin);
            break;
        case LineJoin::Miter:
            pen.setJoinStyle(Qt::SvgMiterJoin);
            break;
        case LineJoin::MiterOrBevel:
            pen.setJoinStyle(Qt::MiterJoin);
            break;
        }
        pen.setMiterLimit(p.miterLimit);
        switch (p.dashStyle) {
        case DashStyle::Solid:
            break;
        case DashStyle::Dash:
            pen.setStyle(Qt::DashLine);
            break;
        case DashStyle::Dot:
            pen.setStyle(Qt::DotLine);
            break;
        case DashStyle::DashDot:
            pen.setStyle(Qt::DashDotLine);
            break;
        case DashStyle::DashDotDot:
            pen.setStyle(Qt::DashDotDotLine);
            break;
        case DashStyle::Custom: {
            QList<qreal> pattern;
            for (float dash : style->dashes)
                pattern.push_back(dash);
            // Qt reads the pattern as pairs of dash and gap, so it needs an even number of
            // entries. An odd list repeats its last one: 4, 2, 1 becomes 4, 2, 1, 1. Lengths count
            // in pen widths.
            if (pattern.size() % 2 != 0)
                pattern.push_back(pattern.back());
            // An empty list sets no pattern, so this step leaves the pen solid.
            if (!pattern.isEmpty())
                pen.setDashPattern(pattern);
            break;
        }
        }
        // Setting an offset turns the pen's style into a custom dash line, so a solid pen must not
        // be given one.
        if (p.dashStyle != DashStyle::Solid)
            pen.setDashOffset(p.dashOffset);
    }
    return pen;
}

// A segment with one point is a line and one with three is a cubic Bézier; segments of another
// size add nothing. With forFill set, figures marked as not filled are left out, while outlines
// take them all.
QPainterPath toQPath(const PathGeometry& geometry, bool forFill)
{
    QPainterPath path;
    path.setFillRule(geometry.fillMode == FillMode::Winding ? Qt::WindingFill : Qt::OddEvenFill);
    for (const PathGeometry::Figure& figure : geometry.figures) {
        if (forFill && !figure.filled)
            continue;
        path.moveTo(figure.start.x, figure.start.y);
        for (const std::vector<PointF>& segment : figure.segments) {
            if (segment.size() == 1)
                path.lineTo(segment[0].x, segment[0].y);
            else if (segment.size() == 3)
                path.cubicTo(segment[0].x, segment[0].y, segment[1].x, segment[1].y, segment[2].x, segment[2].y);
        }
        // Closing adds the edge back to the start and a join there. An open figure gets caps at
        // its two ends when stroked.
        if (figure.closed)
            path.closeSubpath();
    }
    return path;
}

QFont toQFont(const TextFormat& format)
{
    QFont font(toQString(format.family));
    // setPixelSize takes whole positive pixels, so the size is rounded: 12.4 gives 12, 12.5 gives
    // 13, and 0.3 is raised to 1.
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(format.size))));
    font.setWeight(static_cast<QFont::Weight>(std::clamp(format.weight, 1, 1000)));
    font.setStyle(format.style == FontStyle::Italic    ? QFont::StyleItalic
                  : format.style == FontStyle::Oblique ? QFont::StyleOblique
                                                       : QFont::StyleNormal);
    // Width in percent for stretch 1 to 9, where 5 is the normal 100. The clamp below keeps the
    // index off entry 0, which only fills the place.
    static const int stretches[] = {0, 50, 62, 75, 87, 100, 112, 125, 150, 200};
    font.setStretch(stretches[std::clamp(format.stretch, 1, 9)]);
    // Unhinted glyphs keep their designed shapes instead of being fitted to the pixel grid.
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

// The two colour layouts store red, green, blue, alpha in that order in memory, and
// ImageDrawTarget::pixel reads its components by that order. A change here must be matched there.
QImage::Format toQFormat(ImageFormat format)
{
    switch (format) {
    case ImageFormat::Rgba8Premultiplied:
        return QImage::Format_RGBA8888_Premultiplied;
    case ImageFormat::RgbaHalfPremultiplied:
        return QImage::Format_RGBA16FPx4_Premultiplied;
    case ImageFormat::Alpha8:
        return QImage::Format_Alpha8;
    }
    return QImage::Format_RGBA8888_Premultiplied;
}

// Built from two corners because QRectF's four-number constructor expects width and height. Left 2
// and right 5 give a width of 3.
QRectF toQRect(const RectF& rect)
{
    return QRectF(QPointF(rect.left, rect.top), QPointF(rect.right, rect.bottom));
}

} // namespace

// ---------------------------------------------------------------- brushes

ColorF LinearGradientBrush::colorAt(float position) const
{
    // No stops means fully transparent, and this return also protects the front() and back() calls
    // below.
    if (stops.empty())
        return ColorF{0, 0, 0, 0};
    if (position <= stops.front().position)
        return stops.front().color;
    if (position >= stops.back().position)
        return stops.back().color;
    // Stops are expected in rising order. The first one at or past the position ends the search,
    // so where two share a position, asking for exactly that position gives the earlier one's
    // colour.
    for (std::size_t i = 1; i < stops.size(); ++i) {
        const GradientStop& a = stops[i - 1];
        const GradientStop& b = stops[i];
        if (position <= b.position) {
            const float span = b.position - a.position;
            // With stops at 0.2 and 0.6, position 0.3 gives span 0.4 and t 0.25, a quarter of the
            // way from a to b.
            const float t = span > 0.0f ? (position - a.position) / span : 1.0f;
            return ColorF{a.color.r + (b.color.r - a.color.r) * t, a.color.g + (b.color.g - a.color.g) * t,
                          a.color.b + (b.color.b - a.color.b) * t, a.color.a + (b.color.a - a.color.a) * t};
        }
    }
    // Reached when the comparisons above all fail, as they do for a NaN position.
    return stops.back().color;
}

// ---------------------------------------------------------------- arcs and paths

std::vector<PointF> arcToBeziers(PointF start, const ArcSegment& arc)
{
    // Filled in threes: first control point, second control point, end. The start is not included,
    // as the caller already stands there. The ellipse's centre, start angle and sweep are worked
    // out from the two end points, then the sweep is cut into pieces.
    std::vector<PointF> points;
    const double x1 = start.x;
    const double y1 = start.y;
    const double x2 = arc.point.x;
    const double y2 = arc.point.y;
    // With equal ends the centre could lie in any direction, so there is no arc to find; the empty
    // list makes addArc add nothing.
    if (x1 == x2 && y1 == y2)
        return points;
    double rx = std::fabs(arc.radiusX);
    double ry = std::fabs(arc.radiusY);
    if (rx == 0.0 || ry == 0.0) {
        // A straight line as one Bézier.
        points.push_back(PointF{static_cast<float>(x1 + (x2 - x1) / 3), static_cast<float>(y1 + (y2 - y1) / 3)});
        points.push_back(
            PointF{static_cast<float>(x1 + (x2 - x1) * 2 / 3), static_cast<float>(y1 + (y2 - y1) * 2 / 3)});
        points.push_back(arc.point);
        return points;
    }
    const double phi = arc.rotationDegrees * std::numbers::pi / 180.0;
    const double cosPhi = std::cos(phi);
    const double sinPhi = std::sin(phi);
    // The end points in the ellipse's own axes, relative to their midpoint.
    const double dx = (x1 - x2) / 2;
    const double dy = (y1 - y2) / 2;
    const double x1p = cosPhi * dx + sinPhi * dy;
    const double y1p = -sinPhi * dx + cosPhi * dy;
    // Radii too small to span the end points grow until they just do.
    const double lambda = (x1p * x1p) / (rx * rx) + (y1p * y1p) / (ry * ry);
    if (lambda > 1.0) {
        // For end points 20 apart and both radii 5, lambda is 100 / 25 = 4, so the radii double to
        // 10 and the arc becomes a half circle.
        const double scale = std::sqrt(lambda);
        rx *= scale;
        ry *= scale;
    }
    const double rx2 = rx * rx;
    const double ry2 = ry * ry;
    double numerator = rx2 * ry2 - rx2 * y1p * y1p - ry2 * x1p * x1p;
    const double denominator = rx2 * y1p * y1p + ry2 * x1p * x1p;
    // After the radii have grown the numerator should be exactly zero but may round to just below
    // it. The max keeps the square root from giving NaN, and factor 0 puts the centre midway
    // between the end points.
    double factor = denominator > 0 ? std::sqrt(std::max(0.0, numerator / denominator)) : 0.0;
    // Two ellipses of these radii pass through both points, and the sign picks one. From (0,0) to
    // (10,0) with radii 10 the factor is 1.732: the small clockwise arc keeps the plus and has its
    // centre at (5, 8.66), the large clockwise one takes the minus and (5, -8.66).
    if (arc.large == arc.clockwise)
        factor = -factor;
    const double cxp = factor * rx * y1p / ry;
    const double cyp = -factor * ry * x1p / rx;
    const double cx = cosPhi * cxp - sinPhi * cyp + (x1 + x2) / 2;
    const double cy = sinPhi * cxp + cosPhi * cyp + (y1 + y2) / 2;

    // The signed angle from u to v, between minus and plus pi. The sign is needed below to tell
    // which way round the short path goes.
    auto angle = [](double ux, double uy, double vx, double vy) {
        return std::atan2(ux * vy - uy * vx, ux * vx + uy * vy);
    };
    const double ux = (x1p - cxp) / rx;
    const double uy = (y1p - cyp) / ry;
    const double vx = (-x1p - cxp) / rx;
    const double vy = (-y1p - cyp) / ry;
    const double theta1 = angle(1, 0, ux, uy);
    double sweep = angle(ux, uy, vx, vy);
    // The angle found is the shorter way round, so a full turn is added or taken off when that
    // runs against the wanted direction. In the example above the large clockwise arc measures -60
    // degrees and becomes 300.
    if (!arc.clockwise && sweep > 0)
        sweep -= 2 * std::numbers::pi;
    else if (arc.clockwise && sweep < 0)
        sweep += 2 * std::numbers::pi;

    // At most a quarter turn per Bézier.
    const int count = std::max(1, static_cast<int>(std::ceil(std::fabs(sweep) / (std::numbers::pi / 2) - 1e-9)));
    // A sweep of 300 degrees gives four pieces of 75. The 1e-9 taken off before rounding up keeps
    // a half turn that came out a hair too long at two pieces. The step has the sweep's sign, so
    // one loop serves both directions.
    const double step = sweep / count;
    // The length of the control handles on a unit circle, about 0.5523 for a quarter turn. It is
    // negative for a negative step, which points the handles along the direction of travel.
    const double k = 4.0 / 3.0 * std::tan(step / 4);
    // Takes a point of the unit circle to the real ellipse: stretched by the radii, rotated, then
    // moved to the centre.
    auto map = [&](double ex, double ey) {
        return PointF{static_cast<float>(cosPhi * rx * ex - sinPhi * ry * ey + cx),
                      static_cast<float>(sinPhi * rx * ex + cosPhi * ry * ey + cy)};
    };
    double t = theta1;
    for (int i = 0; i < count; ++i) {
        const double t2 = t + step;
        const double c1 = std::cos(t), s1 = std::sin(t), c2 = std::cos(t2), s2 = std::sin(t2);
        // The handles lie on the tangents at both ends of the piece, forward from its start and
        // backward from its end, so neighbouring pieces meet without a corner.
        points.push_back(map(c1 - k * s1, s1 + k * c1));
        points.push_back(map(c2 + k * s2, s2 - k * c2));
        // The last piece ends on the given point itself and not on a computed one, so rounding
        // leaves no gap before the next segment.
        points.push_back(i + 1 == count ? arc.point : map(c2, s2));
        t = t2;
    }
    return points;
}

// Lines and curves added from now on belong to this figure. current_ follows the pen position
// because addArc needs to know where its arc starts.
void PathGeometry::beginFigure(PointF start, bool filled)
{
    Figure figure;
    figure.start = start;
    figure.filled = filled;
    figures.push_back(std::move(figure));
    current_ = start;
}

void PathGeometry::addLine(PointF point)
{
    // Without a begun figure there is nothing to extend: the point is dropped and current_ stays
    // where it was.
    if (figures.empty())
        return;
    figures.back().segments.push_back({point});
    current_ = point;
}

void PathGeometry::addBezier(PointF control1, PointF control2, PointF end)
{
    if (figures.empty())
        return;
    figures.back().segments.push_back({control1, control2, end});
    current_ = end;
}

// The whole arc is computed from current_ before the first addBezier moves it. An empty result,
// from an arc whose ends meet, passes the loop without adding anything.
void PathGeometry::addArc(const ArcSegment& arc)
{
    const std::vector<PointF> points = arcToBeziers(current_, arc);
    for (std::size_t i = 0; i + 2 < points.size(); i += 3)
        addBezier(points[i], points[i + 1], points[i + 2]);
}

// Only the flag is set: the figure stays the last one, so segments added before the next
// beginFigure still go to it, and current_ does not return to the start.
void PathGeometry::endFigure(bool closed)
{
    if (!figures.empty())
        figures.back().closed = closed;
}

PathGeometry PathGeometry::translated(float dx, float dy) const
{
    PathGeometry moved = *this;
    for (Figure& figure : moved.figures) {
        figure.start.x += dx;
        figure.start.y += dy;
        for (std::vector<PointF>& segment : figure.segments)
            for (PointF& point : segment) {
                point.x += dx;
                point.y += dy;
            }
    }
    // The pen position moves too, so a copy whose figure is still open can be continued in its new
    // place.
    moved.current_.x += dx;
    moved.current_.y += dy;
    return moved;
}

// ---------------------------------------------------------------- bitmaps

struct Bitmap::Impl {
    // Four bytes a pixel in the order red, green, blue, alpha; Bitmap::pixel reads them by offset.
    QImage image;
    // The last area-averaged reduction and its size (main thread only, like
    // every drawing of the bitmap).
    QImage reduced;
};

namespace {

// A picture of the size in the format; std::bad_alloc when the system has
// no memory for it (Qt gives a null image then, without rows to write).
QImage makeBitmapImage(std::uint32_t width, std::uint32_t height, QImage::Format format)
{
    // Widened to 64 bits before multiplying: in 32 bits, 65536 by 65536 would wrap to 0 and pass
    // the check.
    if (!systemMemoryFits(static_cast<std::uint64_t>(width) * height * 4))
        throw std::bad_alloc();
    QImage image(static_cast<int>(width), static_cast<int>(height), format);
    // An empty size gives a null image as well, but that is allowed and does not count as a failed
    // allocation.
    if (image.isNull() && width != 0 && height != 0)
        throw std::bad_alloc();
    return image;
}

} // namespace

Bitmap::Bitmap(std::uint32_t width, std::uint32_t height) : impl(std::make_unique<Impl>())
{
    impl->image = makeBitmapImage(width, height, QImage::Format_RGBA8888_Premultiplied);
    // A new QImage has undefined pixels, so it must be filled before anything is drawn over it.
    impl->image.fill(Qt::transparent);
}

Bitmap::Bitmap(std::uint32_t width, std::uint32_t height, const void* pixels, std::uint32_t pitch, BitmapFormat format)
    : impl(std::make_unique<Impl>())
{
    // The rows are taken as they are: the bytes are declared in the bitmap's
    // own layout, whatever the caller's picture holds.
    QImage view(
        static_cast<const uchar*>(pixels), static_cast<int>(width), static_cast<int>(height),
        static_cast<qsizetype>(pitch),
        format == BitmapFormat::Rgba8Premultiplied ? QImage::Format_RGBA8888_Premultiplied : QImage::Format_RGBX8888);
    // The bitmap owns a copy: a view converted to its own format would still
    // share the caller's rows, which may be freed before the bitmap is. The
    // copy has tight rows before any conversion, because Qt's conversion of
    // a view whose rows are longer than the picture writes a whole source row
    // into each shorter destination row.
    if (format == BitmapFormat::Rgba8Ignore) {
        // Alpha is ignored, so 1: the rows are copied once and the fourth
        // byte set, which leaves R, G, B as they are in the premultiplied image.
        impl->image = makeBitmapImage(width, height, QImage::Format_RGBA8888_Premultiplied);
        // Only the pixels of a row are copied, not the padding that pitch may add. With width 3
        // and pitch 16, 12 bytes are taken and the next row is read 16 further on.
        const std::size_t rowBytes = static_cast<std::size_t>(width) * 4;
        for (int y = 0; y < impl->image.height(); ++y) {
            uchar* row = impl->image.scanLine(y);
            std::memcpy(row, view.constScanLine(y), rowBytes);
            for (std::size_t x = 3; x < rowBytes; x += 4)
                row[x] = 255;
        }
        return;
    }
    // The same test as in makeBitmapImage, needed here because copy() below allocates the rows by
    // itself.
    if (!systemMemoryFits(static_cast<std::uint64_t>(width) * height * 4))
        throw std::bad_alloc();
    impl->image = view.copy();
    if (impl->image.isNull() && width != 0 && height != 0)
        throw std::bad_alloc();
}

Bitmap::~Bitmap() = default;

std::uint32_t Bitmap::width() const
{
    return static_cast<std::uint32_t>(impl->image.width());
}

std::uint32_t Bitmap::height() const
{
    return static_cast<std::uint32_t>(impl->image.height());
}

std::uint32_t Bitmap::pixel(std::uint32_t x, std::uint32_t y) const
{
    // The caller must keep x below width() and y below height(). Red lands in the lowest byte and
    // alpha in the highest: bytes 10 20 30 FF in hexadecimal give 0xFF302010.
    const uchar* p = impl->image.constScanLine(static_cast<int>(y)) + 4 * x;
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// ---------------------------------------------------------------- text

TextFormat::TextFormat(std::wstring family, float size, int weight, FontStyle style, int stretch, std::wstring locale)
    : family(std::move(family)), size(size), weight(weight), style(style), stretch(stretch), locale(std::move(locale))
{
}

// The laid-out lines of a text: the text as UTF-16 with each line feed
// turned into a line separator (U+2028, one unit as well, so offsets stay
// equal), laid out without wrapping, and the UTF-16 offset of every
// character position.
struct TextLayout::Lines {
    // The text and format these lines were made from; lines() compares them with the layout's
    // present ones to decide whether the lines still hold.
    std::wstring text;
    TextFormat format{L"", 0.0f, 400, FontStyle::Normal, 5, L""};
    QString units;
    // For the letter a, an emoji and the letter b this is 0, 1, 3, 4: the emoji takes two units,
    // and 4 is the end.
    std::vector<int> unitOf; // character position → UTF-16 offset; one past the end too
    QTextLayout layout;
    // The width that hitTestTextRange gives to a selected line break.
    qreal spaceWidth = 0;
    qreal height = 0;

    // Compares the text and exactly those format fields that toQFont reads. If toQFont comes to
    // use another field, it must be added here, or a change of it would leave old lines in use.
    bool matches(const std::wstring& otherText, const TextFormat& other) const
    {
        return text == otherText && format.family == other.family && format.size == other.size &&
               format.weight == other.weight && format.style == other.style && format.stretch == other.stretch;
    }

    // The character position of a UTF-16 offset (offsets inside a pair
    // belong to the pair's character).
    std::uint32_t positionOf(int unit) const
    {
        // Finds the first character that starts after the offset and goes one back. With starts 0,
        // 1, 3, 4, offset 2 lies inside the pair: the search stops at index 2, so the answer is 1.
        const auto found = std::upper_bound(unitOf.begin(), unitOf.end(), unit);
        return static_cast<std::uint32_t>(std::max<std::ptrdiff_t>(found - unitOf.begin() - 1, 0));
    }

    // The line holding the offset: at a line's start it is that line.
    QTextLine lineAt(int unit) const
    {
        QTextLine line = layout.lineForTextPosition(unit);
        // An offset that belongs to no line is taken as on the last one, so the layout must have
        // at least one line when this is called.
        if (!line.isValid())
            line = layout.lineAt(layout.lineCount() - 1);
        return line;
    }

    // The end of the line's characters, before its separator.
    int contentEnd(const QTextLine& line) const
    {
        // For "ab", a break and "cd", the first line has length 3 with its separator, and its
        // content ends at 2.
        int end = line.textStart() + line.textLength();
        if (end > line.textStart() && units.at(end - 1) == QChar(QChar::LineSeparator))
            --end;
        return end;
    }
};

TextLayout::TextLayout(const TextFormat& format, std::wstring text, float maxWidth, float maxHeight)
    : format(format), text(std::move(text)), maxWidth(maxWidth), maxHeight(maxHeight)
{
}

TextLayout::~TextLayout() = default;

// The laid-out lines are not copied; the new object builds its own when first asked.
TextLayout::TextLayout(const TextLayout& other)
    : format(other.format),
      text(other.text),
      maxWidth(other.maxWidth),
      maxHeight(other.maxHeight),
      trimmingSign(other.trimmingSign)
{
}

TextLayout& TextLayout::operator=(const TextLayout& other)
{
    if (this != &other) {
        format = other.format;
        text = other.text;
        maxWidth = other.maxWidth;
        maxHeight = other.maxHeight;
        trimmingSign = other.trimmingSign;
        // These lines were made for the former text; the next call of lines() lays out the new
        // one.
        lines_.reset();
    }
    return *this;
}

// Gives the kept lines, or lays the text out again when text or font has changed. The reference
// holds only until the next rebuild or assignment. Although const, this writes the cache, so one
// layout must not be used from two threads at once.
const TextLayout::Lines& TextLayout::lines() const
{
    if (lines_ && lines_->matches(text, format))
        return *lines_;
    auto lines = std::make_unique<Lines>();
    lines->text = text;
    lines->format = format;
    lines->units.reserve(static_cast<qsizetype>(text.size()));
    lines->unitOf.reserve(text.size() + 1);
    for (wchar_t wide : text) {
        lines->unitOf.push_back(static_cast<int>(lines->units.size()));
        // Read as unsigned, a negative value becomes very large and, like any other above
        // 0x10FFFF, turns into U+FFFD. That is one unit, so the offsets in unitOf stay right.
        const auto c = static_cast<char32_t>(wide);
        if (c == U'\n')
            lines->units += QChar(QChar::LineSeparator);
        else if (c > 0xFFFF && c <= 0x10FFFF) {
            lines->units += QChar(QChar::highSurrogate(c));
            lines->units += QChar(QChar::lowSurrogate(c));
        } else
            lines->units += QChar(static_cast<char16_t>(c > 0x10FFFF ? 0xFFFD : c));
    }
    // The closing entry lets hit testing look up the end of the last character, and makes the
    // number of characters unitOf.size() - 1.
    lines->unitOf.push_back(static_cast<int>(lines->units.size()));

    const QFont font = toQFont(format);
    lines->spaceWidth = QFontMetricsF(font).horizontalAdvance(QChar(' '));
    lines->layout.setText(lines->units);
    lines->layout.setFont(font);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    lines->layout.setTextOption(option);
    // Qt normally discards most of the layout data at endLayout; kept, it serves the many cursor
    // queries and draws that follow.
    lines->layout.setCacheEnabled(true);
    lines->layout.beginLayout();
    qreal y = 0;
    for (;;) {
        QTextLine line = lines->layout.createLine();
        if (!line.isValid())
            break;
        line.setLeadingIncluded(true);
        // So wide that lines end at separators and not at an edge. The layout's maxWidth plays no
        // part here.
        line.setLineWidth(1.0e6);
        // Qt does not stack the lines by itself. Each is placed below the one before, and hit
        // testing relies on these y values.
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    lines->layout.endLayout();
    lines->height = y;
    // Stored only when complete, so an exception during the layout leaves the former lines in
    // place.
    lines_ = std::move(lines);
    return *lines_;
}

// Finds the line from y, the nearest gap between characters from x, and from that gap the
// character. Points above the text use the first line and points below it the last, so a position
// comes back even when inside is false.
HitTestMetrics TextLayout::hitTestPoint(float x, float y, bool& trailing, bool& inside) const
{
    const Lines& laid = lines();
    trailing = false;
    inside = false;
    HitTestMetrics metrics;
    const int count = laid.layout.lineCount();
    if (count == 0)
        return metrics;
    int index = 0;
    while (index < count - 1 && y >= laid.layout.lineAt(index).y() + laid.layout.lineAt(index).height())
        ++index;
    const QTextLine line = laid.layout.lineAt(index);
    const int start = line.textStart();
    const int end = laid.contentEnd(line);
    // Kept before the separator: a point far right of the first line gives the end of that line,
    // not the start of the next.
    int boundary = std::clamp(line.xToCursor(x, QTextLine::CursorBetweenCharacters), start, end);
    int unit = boundary;
    // The nearest boundary lies right of the point: the point is on the
    // character before it, past that character's middle.
    if (boundary > start && line.cursorToX(boundary) > x) {
        // For a character from 10 to 20, x = 17 is nearest to the gap at 20, so the step goes back
        // to that character and trailing is set. With x = 12 the gap at 10 is nearest and trailing
        // stays false.
        unit = laid.layout.previousCursorPosition(boundary);
        trailing = true;
    }
    // At the line's end there is no character to measure, so both edges coincide and the width is
    // 0.
    const int next = unit < end ? laid.layout.nextCursorPosition(unit) : unit;
    const qreal left = line.cursorToX(unit);
    const qreal right = line.cursorToX(next);
    // The edges are ordered first because in right-to-left text the next character lies to the
    // left.
    inside = y >= line.y() && y < line.y() + line.height() && unit < end && x >= std::min(left, right) &&
             x < std::max(left, right);
    metrics.textPosition = laid.positionOf(unit);
    // Can be more than 1, as a cursor step may cover several characters, such as a letter with a
    // combining mark.
    metrics.length = laid.positionOf(next) - metrics.textPosition;
    metrics.left = static_cast<float>(std::min(left, right));
    metrics.top = static_cast<float>(line.y());
    metrics.width = static_cast<float>(std::abs(right - left));
    metrics.height = static_cast<float>(line.height());
    metrics.isText = unit < end;
    return metrics;
}

HitTestMetrics TextLayout::hitTestTextPosition(std::uint32_t position, bool trailing, float& x, float& y) const
{
    const Lines& laid = lines();
    const std::uint32_t length = static_cast<std::uint32_t>(laid.unitOf.size() - 1);
    // Positions past the end are taken as the end, which gives a box of no width after the last
    // character.
    position = std::min(position, length);
    HitTestMetrics metrics;
    metrics.textPosition = position;
    x = 0;
    y = 0;
    if (laid.layout.lineCount() == 0)
        return metrics;
    const int unit = laid.unitOf[position];
    const QTextLine line = laid.lineAt(unit);
    const int end = laid.contentEnd(line);
    const qreal left = line.cursorToX(unit);
    qreal right = left;
    // A position on a line break equals the content end and keeps zero width. Below the end,
    // position + 1 is always within unitOf because of its closing entry.
    if (unit < end) {
        right = line.cursorToX(laid.unitOf[position + 1]);
        metrics.length = 1;
        metrics.isText = true;
    }
    metrics.left = static_cast<float>(std::min(left, right));
    metrics.top = static_cast<float>(line.y());
    metrics.width = static_cast<float>(std::abs(right - left));
    metrics.height = static_cast<float>(line.height());
    // trailing picks the edge where the character ends in reading order, which is its left edge in
    // right-to-left text.
    x = static_cast<float>(trailing ? right : left);
    y = metrics.top;
    return metrics;
}

std::vector<HitTestMetrics> TextLayout::hitTestTextRange(std::uint32_t position, std::uint32_t length, float originX,
                                                         float originY) const
{
    const Lines& laid = lines();
    const std::uint32_t size = static_cast<std::uint32_t>(laid.unitOf.size() - 1);
    const std::uint32_t first = std::min(position, size);
    // Compared by subtraction because the sum can wrap: first 3 with length 0xFFFFFFFF would give
    // 2, while this form selects up to the end.
    const std::uint32_t last = length > size - first ? size : first + length;
    const int from = laid.unitOf[first];
    const int to = laid.unitOf[last];
    std::vector<HitTestMetrics> boxes;
    if (from == to)
        return boxes;
    // One box for each line touched. For "ab", a break and "cd", position 1 and length 3 give two:
    // b with the break, length 2, and c, length 1.
    for (int i = 0; i < laid.layout.lineCount(); ++i) {
        const QTextLine line = laid.layout.lineAt(i);
        const int start = line.textStart();
        const int lineEnd = start + line.textLength();
        if (to <= start || from >= lineEnd)
            continue;
        const int end = laid.contentEnd(line);
        const qreal a = line.cursorToX(std::max(from, start));
        qreal b = line.cursorToX(std::min(to, end));
        // The selected break shows as a space past the line's end.
        if (to > end && end < lineEnd)
            b += laid.spaceWidth;
        HitTestMetrics box;
        box.textPosition = laid.positionOf(std::max(from, start));
        box.length = laid.positionOf(std::min(to, lineEnd)) - box.textPosition;
        box.left = static_cast<float>(std::min(a, b)) + originX;
        box.top = static_cast<float>(line.y()) + originY;
        box.width = static_cast<float>(std::abs(b - a));
        box.height = static_cast<float>(line.height());
        box.isText = true;
        boxes.push_back(box);
    }
    return boxes;
}

std::wstring TextLayout::displayText() const
{
    if (!trimmingSign)
        return text;
    const QFontMetricsF metrics(toQFont(format));
    const QString full = toQString(text);
    if (metrics.horizontalAdvance(full) <= maxWidth)
        return text;
    const QString sign = QString(QChar(0x2026));
    // Can be negative when the sign alone is wider than maxWidth; then no visible character fits
    // and the sign stands by itself.
    const qreal room = maxWidth - metrics.horizontalAdvance(sign);
    // The cut falls only between whole characters (grapheme clusters): one
    // inside a surrogate pair would leave half an emoji before the sign.
    QTextBoundaryFinder boundaries(QTextBoundaryFinder::Grapheme, full);
    qsizetype kept = 0;
    for (qsizetype next = boundaries.toNextBoundary(); next > 0; next = boundaries.toNextBoundary()) {
        // The whole beginning is measured each time instead of adding up single widths, so kerning
        // and joined glyphs count. With 12 per character and room 40, three are kept, since four
        // would need 48.
        if (metrics.horizontalAdvance(full.left(next)) > room)
            break;
        kept = next;
    }
    return (full.left(kept) + sign).toStdWString();
}

TextMetrics TextLayout::getMetrics() const
{
    // Untrimmed text is measured from the kept lines. With a trimming sign, the text from
    // displayText is measured through font metrics instead.
    if (!trimmingSign) {
        const Lines& laid = lines();
        TextMetrics metrics;
        qreal widest = 0;
        qreal widestWithSpace = 0;
        for (int i = 0; i < laid.layout.lineCount(); ++i) {
            const QTextLine line = laid.layout.lineAt(i);
            widest = std::max(widest, line.naturalTextWidth());
            widestWithSpace = std::max(widestWithSpace, line.horizontalAdvance());
        }
        metrics.lineCount = static_cast<std::uint32_t>(laid.layout.lineCount());
        metrics.width = static_cast<float>(widest);
        // Taking the larger one ensures that the width with trailing whitespace is never reported
        // below the width without it.
        metrics.widthIncludingTrailingWhitespace = static_cast<float>(std::max(widest, widestWithSpace));
        metrics.height = static_cast<float>(laid.height);
        metrics.layoutWidth = maxWidth;
        metrics.layoutHeight = maxHeight;
        return metrics;
    }
    const QFontMetricsF fontMetrics(toQFont(format));
    const QString shown = toQString(displayText());
    // An empty text still splits into one empty line, so it counts as one line high.
    const QStringList lines = shown.split(QChar('\n'));
    TextMetrics metrics;
    metrics.lineCount = static_cast<std::uint32_t>(lines.size());
    qreal widest = 0;
    qreal widestWithSpace = 0;
    for (const QString& line : lines) {
        widestWithSpace = std::max(widestWithSpace, fontMetrics.horizontalAdvance(line));
        QString trimmed = line;
        while (!trimmed.isEmpty() && trimmed.back().isSpace())
            trimmed.chop(1);
        widest = std::max(widest, fontMetrics.horizontalAdvance(trimmed));
    }
    metrics.width = static_cast<float>(widest);
    metrics.widthIncludingTrailingWhitespace = static_cast<float>(widestWithSpace);
    metrics.height = static_cast<float>(fontMetrics.lineSpacing() * lines.size());
    metrics.layoutWidth = maxWidth;
    metrics.layoutHeight = maxHeight;
    return metrics;
}

// ---------------------------------------------------------------- image target

struct ImageDrawTarget::Impl {
    QImage image;
    ImageFormat format;
    std::unique_ptr<QPainter> painter;
    // How many beginDraw calls are still open; the painter exists only while this is above 0.
    int nesting = 0;
    // Clips pushed and not yet popped. Each stands for one saved painter state that must be
    // restored.
    int clips = 0;
    // The pixels that may have changed since the outermost beginDraw, as one enclosing rectangle.
    QRect dirty;
    std::function<void(const RectI&)> endHandler;

    // Drawing methods take the painter through here, so a call outside a session throws instead of
    // following a null pointer.
    QPainter& paint()
    {
        if (!painter)
            throw std::logic_error("Platform::ImageDrawTarget: drawing outside beginDraw/endDraw");
        return *painter;
    }
    // Marks the bounds of a primitive (widened by the stroke) as drawn.
    void touch(const QRectF& bounds, qreal stroke = 0)
    {
        // The full stroke width is added on each side, though a plain edge reaches out only half
        // of it, then one pixel for soft edges. A span of 10 to 20 with width 2 becomes 7 to 23.
        QRect area = bounds.adjusted(-stroke, -stroke, stroke, stroke).toAlignedRect().adjusted(-1, -1, 1, 1);
        if (painter && painter->hasClipping())
            area &= painter->clipBoundingRect().toAlignedRect();
        dirty |= area & image.rect();
    }
};

ImageDrawTarget::ImageDrawTarget(std::uint32_t width, std::uint32_t height, ImageFormat format)
    : impl_(std::make_unique<Impl>())
{
    impl_->format = format;
    impl_->image = QImage(static_cast<int>(width), static_cast<int>(height), toQFormat(format));
    impl_->image.fill(Qt::transparent);
}

ImageDrawTarget::~ImageDrawTarget()
{
    // A painter must not outlive the image it paints on, so a session left open is ended here. The
    // end handler is not called.
    if (impl_->painter)
        impl_->painter->end();
}

std::uint32_t ImageDrawTarget::width() const
{
    return static_cast<std::uint32_t>(impl_->image.width());
}

std::uint32_t ImageDrawTarget::height() const
{
    return static_cast<std::uint32_t>(impl_->image.height());
}

ImageFormat ImageDrawTarget::format() const
{
    return impl_->format;
}

void ImageDrawTarget::resize(std::uint32_t width, std::uint32_t height)
{
    // An open painter still works on the present image, so replacing it is refused. Otherwise the
    // old pixels are dropped, the format is kept, and pointers taken from bits() before no longer
    // hold.
    if (impl_->painter)
        throw std::logic_error("Platform::ImageDrawTarget::resize: drawing is open");
    impl_->image = QImage(static_cast<int>(width), static_cast<int>(height), toQFormat(impl_->format));
    impl_->image.fill(Qt::transparent);
}

void ImageDrawTarget::clear(const ColorF& color)
{
    if (impl_->painter) {
        impl_->painter->save();
        // Replaces the pixels instead of blending. Blending a transparent colour over them would
        // change nothing, so clearing to transparent would fail.
        impl_->painter->setCompositionMode(QPainter::CompositionMode_Source);
        impl_->painter->fillRect(impl_->image.rect(), toQColor(color));
        impl_->painter->restore();
        impl_->touch(impl_->image.rect());
    } else {
        // With no session open the fill ignores clips and marks nothing dirty, so the end handler
        // does not hear of it.
        impl_->image.fill(toQColor(color));
    }
}

const std::uint8_t* ImageDrawTarget::bits() const
{
    return impl_->image.constBits();
}

std::size_t ImageDrawTarget::stride() const
{
    // Use this to step between rows rather than width times pixel size: Qt pads rows to a multiple
    // of 4 bytes, so an Alpha8 image 5 wide has rows of 8.
    return static_cast<std::size_t>(impl_->image.bytesPerLine());
}

// Gives the stored components, with colour still multiplied by alpha. The caller must keep x and y
// within the image.
ColorF ImageDrawTarget::pixel(std::uint32_t x, std::uint32_t y) const
{
    const uchar* row = impl_->image.constScanLine(static_cast<int>(y));
    switch (impl_->format) {
    case ImageFormat::Rgba8Premultiplied: {
        const uchar* p = row + 4 * x;
        return ColorF{p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f, p[3] / 255.0f};
    }
    case ImageFormat::RgbaHalfPremultiplied: {
        // The cast comes before the offset, so 4 * x counts half floats and not bytes.
        const qfloat16* p = reinterpret_cast<const qfloat16*>(row) + 4 * x;
        return ColorF{static_cast<float>(p[0]), static_cast<float>(p[1]), static_cast<float>(p[2]),
                      static_cast<float>(p[3])};
    }
    case ImageFormat::Alpha8:
        return ColorF{0.0f, 0.0f, 0.0f, row[x] / 255.0f};
    }
    return ColorF{};
}

void ImageDrawTarget::setEndHandler(std::function<void(const RectI& dirty)> handler)
{
    impl_->endHandler = std::move(handler);
}

void ImageDrawTarget::beginDraw()
{
    // Sessions nest: only the first call makes a painter and resets the dirty area, and inner
    // calls just count.
    if (impl_->nesting++ > 0)
        return;
    impl_->painter = std::make_unique<QPainter>(&impl_->image);
    // Coverage antialiasing in grayscale; text too.
    impl_->painter->setRenderHint(QPainter::Antialiasing, true);
    impl_->painter->setRenderHint(QPainter::TextAntialiasing, true);
    impl_->painter->setRenderHint(QPainter::SmoothPixmapTransform, true);
    impl_->dirty = QRect();
    impl_->clips = 0;
}

// Returns 0 on success, and also for an inner call, which leaves the session open. Without a
// matching beginDraw, or when the painter cannot end properly, the result is -1.
std::int32_t ImageDrawTarget::endDraw()
{
    if (impl_->nesting == 0)
        return -1;
    if (--impl_->nesting > 0)
        return 0;
    // Clips that were never popped are undone here, so that every saved state is restored before
    // the painter ends.
    while (impl_->clips > 0) {
        impl_->painter->restore();
        --impl_->clips;
    }
    const bool ended = impl_->painter->end();
    impl_->painter.reset();
    // Copied because a handler may start a new session, which resets the member. By now the
    // painter is gone and the count is 0, so the handler can read the pixels, draw or resize.
    const QRect dirty = impl_->dirty;
    if (impl_->endHandler && !dirty.isEmpty())
        impl_->endHandler(RectI{dirty.left(), dirty.top(), dirty.right() + 1, dirty.bottom() + 1});
    return ended ? 0 : -1;
}

void ImageDrawTarget::pushAxisAlignedClip(const RectF& rect)
{
    QPainter& painter = impl_->paint();
    painter.save();
    // Aliased: a pixel belongs to the clip when its centre lies inside.
    const QRect pixels(
        QPoint(static_cast<int>(std::lround(rect.left)), static_cast<int>(std::lround(rect.top))),
        QPoint(static_cast<int>(std::lround(rect.right)) - 1, static_cast<int>(std::lround(rect.bottom)) - 1));
    // Edges 1.4 and 4.6 round to 1 and 5, so pixels 1 to 4 remain. Intersecting with the clip in
    // force means an inner clip can only narrow an outer one.
    painter.setClipRect(pixels, Qt::IntersectClip);
    ++impl_->clips;
}

void ImageDrawTarget::popAxisAlignedClip()
{
    // A pop without a push is ignored, as there is no saved state that belongs to it.
    if (impl_->clips == 0)
        return;
    impl_->paint().restore();
    --impl_->clips;
}

void ImageDrawTarget::fillRectangle(const RectF& rect, const Brush& brush)
{
    QPainter& painter = impl_->paint();
    const QRectF box = toQRect(rect);
    // A rectangle on whole pixels covers them wholly with or without
    // antialiasing. Without it the painter fills the rows at once; with it
    // every row is a span blended on its own, handed out to worker threads,
    // which made a tall one-pixel column cost a millisecond.
    const QTransform& transform = painter.transform();
    // Whether edges fall on whole pixels is decided after the painter's translation; a scaled or
    // rotated painter takes the antialiased way.
    const QRectF mapped = transform.mapRect(box);
    const auto whole = [](qreal v) { return v == std::floor(v); };
    if (painter.testRenderHint(QPainter::Antialiasing) && transform.type() <= QTransform::TxTranslate &&
        whole(mapped.left()) && whole(mapped.top()) && whole(mapped.right()) && whole(mapped.bottom())) {
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.fillRect(box, toQBrush(brush));
        // Put back at once, as later shapes in the session rely on antialiasing.
        painter.setRenderHint(QPainter::Antialiasing, true);
    } else {
        painter.fillRect(box, toQBrush(brush));
    }
    impl_->touch(box);
}

void ImageDrawTarget::drawRectangle(const RectF& rect, const Brush& brush, float width, const StrokeStyle* style)
{
    QPainter& painter = impl_->paint();
    // The stroke is centred on the edges: with width 2, one unit lies outside the rectangle and
    // one inside.
    painter.setPen(toQPen(brush, width, style));
    // drawRect also fills with the current brush, so the brush is taken away to leave the inside
    // untouched.
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(toQRect(rect));
    impl_->touch(toQRect(rect), width);
}

void ImageDrawTarget::drawLine(PointF from, PointF to, const Brush& brush, float width, const StrokeStyle* style)
{
    QPainter& painter = impl_->paint();
    if (from.x == to.x && from.y == to.y) {
        // A line whose ends meet is its caps alone (round caps make the dots
        // of vector icons); the painter would draw nothing at all.
        const CapStyle cap = style ? style->properties.startCap : CapStyle::Flat;
        // A width of 4 at (10,10) gives a box from 8 to 12 both ways, the size of the two half
        // caps together. A flat cap paints nothing in it.
        const qreal half = width / 2.0;
        const QRectF box(from.x - half, from.y - half, width, width);
        painter.save();
        painter.setPen(Qt::NoPen);
        painter.setBrush(toQBrush(brush));
        if (cap == CapStyle::Round)
            painter.drawEllipse(box);
        else if (cap == CapStyle::Square)
            painter.drawRect(box);
        painter.restore();
        impl_->touch(box);
        return;
    }
    painter.setPen(toQPen(brush, width, style));
    painter.drawLine(QPointF(from.x, from.y), QPointF(to.x, to.y));
    // A line drawn leftwards or upwards gives a rectangle of negative size; normalizing makes its
    // bounds usable.
    impl_->touch(QRectF(QPointF(from.x, from.y), QPointF(to.x, to.y)).normalized(), width);
}

void ImageDrawTarget::drawBitmap(const Bitmap& bitmap, const RectF& destination, float opacity,
                                 Interpolation interpolation)
{
    QPainter& painter = impl_->paint();
    painter.save();
    painter.setOpacity(opacity);
    const QRectF box = toQRect(destination);
    const QImage* image = &bitmap.impl->image;
    if (interpolation == Interpolation::AreaAverage) {
        const int w = static_cast<int>(std::lround(box.width()));
        const int h = static_cast<int>(std::lround(box.height()));
        // The reduction is used only when neither side grows and at least one shrinks.
        // Enlargements, equal sizes and boxes that round to 0 draw the original image.
        if (w >= 1 && h >= 1 && w <= image->width() && h <= image->height() &&
            (w < image->width() || h < image->height())) {
            QImage& reduced = bitmap.impl->reduced;
            // One reduction is kept, known by its size alone. Code that changes the bitmap's
            // pixels must therefore clear it, as copyToBitmap does; drawing in two sizes by turns
            // makes it anew each time.
            if (reduced.width() != w || reduced.height() != h)
                reduced = image->scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            image = &reduced;
        }
    }
    // Area averaging stays smooth as well, because a small scale can remain: a box 10.4 wide is
    // drawn from a reduction 10 wide.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, interpolation != Interpolation::NearestNeighbor);
    painter.drawImage(box, *image);
    painter.restore();
    impl_->touch(toQRect(destination));
}

void ImageDrawTarget::drawText(const std::wstring& text, const TextFormat& format, const RectF& rect,
                               const Brush& brush, bool clip)
{
    QPainter& painter = impl_->paint();
    painter.save();
    if (clip)
        painter.setClipRect(toQRect(rect), Qt::IntersectClip);
    painter.setFont(toQFont(format));
    painter.setPen(QPen(toQBrush(brush), 1.0));
    int flags = Qt::AlignLeft | Qt::AlignTop;
    // The single-line flag treats line breaks as spaces, so without wrapping the whole text is on
    // one line.
    if (!format.wordWrapping)
        flags |= Qt::TextSingleLine;
    else
        flags |= Qt::TextWordWrap;
    painter.drawText(toQRect(rect), flags, toQString(text));
    painter.restore();
    impl_->touch(toQRect(rect));
}

void ImageDrawTarget::drawTextLayout(const TextLayout& layout, PointF point, const Brush& brush, bool clip)
{
    const TextLayout::Lines& laid = layout.lines();
    QPainter& painter = impl_->paint();
    painter.save();
    const QRectF box(point.x, point.y, layout.maxWidth, layout.maxHeight);
    if (clip)
        painter.setClipRect(box, Qt::IntersectClip);
    painter.setPen(QPen(toQBrush(brush), 1.0));
    laid.layout.draw(&painter, QPointF(point.x, point.y));
    painter.restore();
    const QRectF drawn = laid.layout.boundingRect().translated(point.x, point.y);
    // Lines are not wrapped at maxWidth, so unclipped text can run past the box. The extent of the
    // lines is therefore marked, cut to the box only when clipping.
    impl_->touch(clip ? drawn.intersected(box) : drawn);
}

void ImageDrawTarget::fillGeometry(const PathGeometry& geometry, const Brush& brush)
{
    // Passing true leaves out the figures marked as not filled; drawGeometry passes false and
    // strokes every figure.
    const QPainterPath path = toQPath(geometry, true);
    impl_->paint().fillPath(path, toQBrush(brush));
    impl_->touch(path.boundingRect());
}

void ImageDrawTarget::drawGeometry(const PathGeometry& geometry, const Brush& brush, float width,
                                   const StrokeStyle* style)
{
    const QPainterPath path = toQPath(geometry, false);
    impl_->paint().strokePath(path, toQPen(brush, width, style));
    impl_->touch(path.boundingRect(), width);
}

bool ImageDrawTarget::drawSvg(const std::string& xml, const RectF& viewport)
{
    QSvgRenderer renderer(QByteArray::fromStdString(xml));
    // Checked before the painter is needed: bad XML returns false with nothing drawn, even outside
    // a session, where valid XML would throw. The XML is parsed on every call.
    if (!renderer.isValid())
        return false;
    const QRectF bounds(viewport.left, viewport.top, viewport.right - viewport.left, viewport.bottom - viewport.top);
    renderer.render(&impl_->paint(), bounds);
    impl_->touch(bounds);
    return true;
}

std::shared_ptr<Bitmap> ImageDrawTarget::createBitmap(std::uint32_t width, std::uint32_t height)
{
    return std::make_shared<Bitmap>(width, height);
}

void ImageDrawTarget::copyToBitmap(Bitmap& bitmap, std::int32_t x, std::int32_t y, const RectI& source)
{
    // The right and bottom of the source are exclusive while QRect's corner points are inclusive,
    // hence the minus 1. endDraw does the opposite for its handler.
    const QRect from(QPoint(source.left, source.top), QPoint(source.right - 1, source.bottom - 1));
    const QImage part = impl_->image.copy(from).convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    QPainter painter(&bitmap.impl->image);
    // Pixels are replaced together with their alpha, so transparent parts of the source also erase
    // what the bitmap held.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(QPoint(x, y), part);
    // The kept reduction shows the old pixels: made again at the next draw.
    bitmap.impl->reduced = QImage();
}

// ---------------------------------------------------------------- factory

std::mutex& DrawFactory::multithreadLock()
{
    // One mutex for the whole process, made on the first call. No method in this file locks it, so
    // callers that need the lock must take it themselves.
    static std::mutex lock;
    return lock;
}

} // namespace Platform
