#include "platform/Draw2D.h"
#include "platform/QtMainThread.h"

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
#include <QtGlobal>

#include <algorithm>
#include <cmath>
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

QColor toQColor(const ColorF& color)
{
    return QColor::fromRgbF(std::clamp(color.r, 0.0f, 1.0f), std::clamp(color.g, 0.0f, 1.0f),
                            std::clamp(color.b, 0.0f, 1.0f), std::clamp(color.a, 0.0f, 1.0f));
}

QBrush toQBrush(const Brush& brush)
{
    if (const auto* solid = dynamic_cast<const SolidColorBrush*>(&brush))
        return QBrush(toQColor(solid->color));
    if (const auto* linear = dynamic_cast<const LinearGradientBrush*>(&brush)) {
        QLinearGradient gradient(QPointF(linear->start.x, linear->start.y), QPointF(linear->end.x, linear->end.y));
        gradient.setSpread(QGradient::PadSpread);
        // Stored (gamma-encoded) values are interpolated directly.
        for (const GradientStop& stop : linear->stops)
            gradient.setColorAt(std::clamp(stop.position, 0.0f, 1.0f), toQColor(stop.color));
        return QBrush(gradient);
    }
    return QBrush();
}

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
            if (pattern.size() % 2 != 0)
                pattern.push_back(pattern.back());
            if (!pattern.isEmpty())
                pen.setDashPattern(pattern);
            break;
        }
        }
        if (p.dashStyle != DashStyle::Solid)
            pen.setDashOffset(p.dashOffset);
    }
    return pen;
}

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
        if (figure.closed)
            path.closeSubpath();
    }
    return path;
}

QFont toQFont(const TextFormat& format)
{
    QFont font(toQString(format.family));
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(format.size))));
    font.setWeight(static_cast<QFont::Weight>(std::clamp(format.weight, 1, 1000)));
    font.setStyle(format.style == FontStyle::Italic    ? QFont::StyleItalic
                  : format.style == FontStyle::Oblique ? QFont::StyleOblique
                                                       : QFont::StyleNormal);
    static const int stretches[] = {0, 50, 62, 75, 87, 100, 112, 125, 150, 200};
    font.setStretch(stretches[std::clamp(format.stretch, 1, 9)]);
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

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

QRectF toQRect(const RectF& rect)
{
    return QRectF(QPointF(rect.left, rect.top), QPointF(rect.right, rect.bottom));
}

} // namespace

// ---------------------------------------------------------------- brushes

ColorF LinearGradientBrush::colorAt(float position) const
{
    if (stops.empty())
        return ColorF{0, 0, 0, 0};
    if (position <= stops.front().position)
        return stops.front().color;
    if (position >= stops.back().position)
        return stops.back().color;
    for (std::size_t i = 1; i < stops.size(); ++i) {
        const GradientStop& a = stops[i - 1];
        const GradientStop& b = stops[i];
        if (position <= b.position) {
            const float span = b.position - a.position;
            const float t = span > 0.0f ? (position - a.position) / span : 1.0f;
            return ColorF{a.color.r + (b.color.r - a.color.r) * t, a.color.g + (b.color.g - a.color.g) * t,
                          a.color.b + (b.color.b - a.color.b) * t, a.color.a + (b.color.a - a.color.a) * t};
        }
    }
    return stops.back().color;
}

// ---------------------------------------------------------------- arcs and paths

std::vector<PointF> arcToBeziers(PointF start, const ArcSegment& arc)
{
    std::vector<PointF> points;
    const double x1 = start.x;
    const double y1 = start.y;
    const double x2 = arc.point.x;
    const double y2 = arc.point.y;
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
        const double scale = std::sqrt(lambda);
        rx *= scale;
        ry *= scale;
    }
    const double rx2 = rx * rx;
    const double ry2 = ry * ry;
    double numerator = rx2 * ry2 - rx2 * y1p * y1p - ry2 * x1p * x1p;
    const double denominator = rx2 * y1p * y1p + ry2 * x1p * x1p;
    double factor = denominator > 0 ? std::sqrt(std::max(0.0, numerator / denominator)) : 0.0;
    if (arc.large == arc.clockwise)
        factor = -factor;
    const double cxp = factor * rx * y1p / ry;
    const double cyp = -factor * ry * x1p / rx;
    const double cx = cosPhi * cxp - sinPhi * cyp + (x1 + x2) / 2;
    const double cy = sinPhi * cxp + cosPhi * cyp + (y1 + y2) / 2;

    auto angle = [](double ux, double uy, double vx, double vy) {
        return std::atan2(ux * vy - uy * vx, ux * vx + uy * vy);
    };
    const double ux = (x1p - cxp) / rx;
    const double uy = (y1p - cyp) / ry;
    const double vx = (-x1p - cxp) / rx;
    const double vy = (-y1p - cyp) / ry;
    const double theta1 = angle(1, 0, ux, uy);
    double sweep = angle(ux, uy, vx, vy);
    if (!arc.clockwise && sweep > 0)
        sweep -= 2 * std::numbers::pi;
    else if (arc.clockwise && sweep < 0)
        sweep += 2 * std::numbers::pi;

    // At most a quarter turn per Bézier.
    const int count = std::max(1, static_cast<int>(std::ceil(std::fabs(sweep) / (std::numbers::pi / 2) - 1e-9)));
    const double step = sweep / count;
    const double k = 4.0 / 3.0 * std::tan(step / 4);
    auto map = [&](double ex, double ey) {
        return PointF{static_cast<float>(cosPhi * rx * ex - sinPhi * ry * ey + cx),
                      static_cast<float>(sinPhi * rx * ex + cosPhi * ry * ey + cy)};
    };
    double t = theta1;
    for (int i = 0; i < count; ++i) {
        const double t2 = t + step;
        const double c1 = std::cos(t), s1 = std::sin(t), c2 = std::cos(t2), s2 = std::sin(t2);
        points.push_back(map(c1 - k * s1, s1 + k * c1));
        points.push_back(map(c2 + k * s2, s2 - k * c2));
        points.push_back(i + 1 == count ? arc.point : map(c2, s2));
        t = t2;
    }
    return points;
}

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

void PathGeometry::addArc(const ArcSegment& arc)
{
    const std::vector<PointF> points = arcToBeziers(current_, arc);
    for (std::size_t i = 0; i + 2 < points.size(); i += 3)
        addBezier(points[i], points[i + 1], points[i + 2]);
}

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
    moved.current_.x += dx;
    moved.current_.y += dy;
    return moved;
}

// ---------------------------------------------------------------- bitmaps

struct Bitmap::Impl {
    QImage image;
};

Bitmap::Bitmap(std::uint32_t width, std::uint32_t height) : impl(std::make_unique<Impl>())
{
    impl->image = QImage(static_cast<int>(width), static_cast<int>(height), QImage::Format_RGBA8888_Premultiplied);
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
    impl->image = view.copy();
    if (format == BitmapFormat::Rgba8Ignore)
        impl->image = impl->image.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    // Qt copies the padding byte of RGBX as it is: alpha is ignored, so 1.
    if (format == BitmapFormat::Rgba8Ignore)
        for (int y = 0; y < impl->image.height(); ++y) {
            uchar* row = impl->image.scanLine(y);
            for (int x = 0; x < impl->image.width(); ++x)
                row[4 * x + 3] = 255;
        }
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
    const uchar* p = impl->image.constScanLine(static_cast<int>(y)) + 4 * x;
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// ---------------------------------------------------------------- text

TextFormat::TextFormat(std::wstring family, float size, int weight, FontStyle style, int stretch, std::wstring locale)
    : family(std::move(family)), size(size), weight(weight), style(style), stretch(stretch), locale(std::move(locale))
{
}

TextLayout::TextLayout(const TextFormat& format, std::wstring text, float maxWidth, float maxHeight)
    : format(format), text(std::move(text)), maxWidth(maxWidth), maxHeight(maxHeight)
{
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
    const qreal room = maxWidth - metrics.horizontalAdvance(sign);
    // The cut falls only between whole characters (grapheme clusters): one
    // inside a surrogate pair would leave half an emoji before the sign.
    QTextBoundaryFinder boundaries(QTextBoundaryFinder::Grapheme, full);
    qsizetype kept = 0;
    for (qsizetype next = boundaries.toNextBoundary(); next > 0; next = boundaries.toNextBoundary()) {
        if (metrics.horizontalAdvance(full.left(next)) > room)
            break;
        kept = next;
    }
    return (full.left(kept) + sign).toStdWString();
}

TextMetrics TextLayout::getMetrics() const
{
    const QFontMetricsF fontMetrics(toQFont(format));
    const QString shown = toQString(displayText());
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
    int nesting = 0;
    int clips = 0;
    QRect dirty;
    std::function<void(const RectI&)> endHandler;

    QPainter& paint()
    {
        if (!painter)
            throw std::logic_error("Platform::ImageDrawTarget: drawing outside beginDraw/endDraw");
        return *painter;
    }
    // Marks the bounds of a primitive (widened by the stroke) as drawn.
    void touch(const QRectF& bounds, qreal stroke = 0)
    {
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
    if (impl_->painter)
        throw std::logic_error("Platform::ImageDrawTarget::resize: drawing is open");
    impl_->image = QImage(static_cast<int>(width), static_cast<int>(height), toQFormat(impl_->format));
    impl_->image.fill(Qt::transparent);
}

void ImageDrawTarget::clear(const ColorF& color)
{
    if (impl_->painter) {
        impl_->painter->save();
        impl_->painter->setCompositionMode(QPainter::CompositionMode_Source);
        impl_->painter->fillRect(impl_->image.rect(), toQColor(color));
        impl_->painter->restore();
        impl_->touch(impl_->image.rect());
    } else {
        impl_->image.fill(toQColor(color));
    }
}

const std::uint8_t* ImageDrawTarget::bits() const
{
    return impl_->image.constBits();
}

std::size_t ImageDrawTarget::stride() const
{
    return static_cast<std::size_t>(impl_->image.bytesPerLine());
}

ColorF ImageDrawTarget::pixel(std::uint32_t x, std::uint32_t y) const
{
    const uchar* row = impl_->image.constScanLine(static_cast<int>(y));
    switch (impl_->format) {
    case ImageFormat::Rgba8Premultiplied: {
        const uchar* p = row + 4 * x;
        return ColorF{p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f, p[3] / 255.0f};
    }
    case ImageFormat::RgbaHalfPremultiplied: {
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

std::int32_t ImageDrawTarget::endDraw()
{
    if (impl_->nesting == 0)
        return -1;
    if (--impl_->nesting > 0)
        return 0;
    while (impl_->clips > 0) {
        impl_->painter->restore();
        --impl_->clips;
    }
    const bool ended = impl_->painter->end();
    impl_->painter.reset();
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
    painter.setClipRect(pixels, Qt::IntersectClip);
    ++impl_->clips;
}

void ImageDrawTarget::popAxisAlignedClip()
{
    if (impl_->clips == 0)
        return;
    impl_->paint().restore();
    --impl_->clips;
}

void ImageDrawTarget::fillRectangle(const RectF& rect, const Brush& brush)
{
    impl_->paint().fillRect(toQRect(rect), toQBrush(brush));
    impl_->touch(toQRect(rect));
}

void ImageDrawTarget::drawRectangle(const RectF& rect, const Brush& brush, float width, const StrokeStyle* style)
{
    QPainter& painter = impl_->paint();
    painter.setPen(toQPen(brush, width, style));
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
    impl_->touch(QRectF(QPointF(from.x, from.y), QPointF(to.x, to.y)).normalized(), width);
}

void ImageDrawTarget::drawBitmap(const Bitmap& bitmap, const RectF& destination, float opacity,
                                 Interpolation interpolation)
{
    QPainter& painter = impl_->paint();
    painter.save();
    painter.setOpacity(opacity);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, interpolation == Interpolation::Linear);
    painter.drawImage(toQRect(destination), bitmap.impl->image);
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
    if (!format.wordWrapping)
        flags |= Qt::TextSingleLine;
    else
        flags |= Qt::TextWordWrap;
    painter.drawText(toQRect(rect), flags, toQString(text));
    painter.restore();
    impl_->touch(toQRect(rect));
}

void ImageDrawTarget::fillGeometry(const PathGeometry& geometry, const Brush& brush)
{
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
    const QRect from(QPoint(source.left, source.top), QPoint(source.right - 1, source.bottom - 1));
    const QImage part = impl_->image.copy(from).convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    QPainter painter(&bitmap.impl->image);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(QPoint(x, y), part);
}

// ---------------------------------------------------------------- factory

std::mutex& DrawFactory::multithreadLock()
{
    static std::mutex lock;
    return lock;
}

} // namespace Platform
