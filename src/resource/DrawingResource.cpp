/*
 * Makes drawing resources from the "Font" and "Color" style settings and from tables in the code:
 * brushes, stroke styles, text formats, font faces, figure images and noise tables. The style and
 * format lists only store generators when constructed; the object is made when it is asked for, so
 * errors surface then. Shapes are recorded as PathData commands, which createPathGeometry replays,
 * scaled, into a geometry that FigureDefine::createImage strokes or fills into a buffer. Figures
 * point into the path list of the ResourceService, which must therefore outlive them, and round
 * corners take their stroke style from the current service.
 */
#include "resource/DrawingResource.h"

#include "edit/Scene.h"
#include "media/Direct2DService.h"
#include "media/ImageBuffer.h"
#include "media/RenderTarget.h"
#include "media/RenderTargetDirect3D.h"
#include "media/ResourceBuffer.h"
#include "media/SvgDocument.h"
#include "platform/FontMetrics.h"
#include "resource/ResourceService.h"
#include "setting/SettingService.h"
#include "setting/SettingValue.h"
#include "system/Exception.h"
#include "system/File.h"
#include "system/FileName.h"
#include "system/Log.h"
#include "system/SeededHash.h"

#include <atomic>
#include <cmath>
#include <cstring>
#include <exception>
#include <limits>
#include <new>
#include <numbers>

namespace Resource {

namespace {

::System::IniFile::VALUE& styleValue(const char* section, const char* key)
{
    // Styles can be read only while a setting service exists, so whatever calls readFontKey or
    // readColorKey earlier gets this exception. GdiFontList checks for the service first.
    Setting::SettingService* settings = Setting::SettingService::current();
    if (!settings)
        throw System::makeException("Resource::ResourceService", "setting service not created.", nullptr);
    return settings->styleIni.getValueRef(section, key);
}

Platform::ColorF toColor(const float* rgba)
{
    return Platform::ColorF{rgba[0], rgba[1], rgba[2], rgba[3]};
}

} // namespace

// The value is read as size, then family: "12,Sans" gives size 12 and family Sans. With the size
// alone, the family comes from Setting::DefaultFamily.
FontKey readFontKey(const char* key)
{
    const std::vector<::System::IniFile::VALUE> pieces = styleValue("Font", key).split(",");
    FontKey font;
    font.size = pieces.at(0).toFloat();
    // Pieces after the family are ignored.
    font.family = pieces.size() >= 2 ? pieces[1].toString() : Setting::DefaultFamily.get();
    return font;
}

// Each comma-separated piece is one colour. The order is kept, because the callers below choose by
// position: by index, or the first and the last.
std::vector<std::array<float, 4>> readColorKey(const char* key)
{
    std::vector<std::array<float, 4>> colors;
    for (const ::System::IniFile::VALUE& piece : styleValue("Color", key).split(",")) {
        std::array<float, 4> rgba{};
        piece.toRGBA(rgba.data());
        colors.push_back(rgba);
    }
    return colors;
}

// ---------------------------------------------------------------- brushes

std::shared_ptr<Platform::SolidColorBrush> ColorBrush::create(Platform::DrawTarget* target, const float* rgba)
{
    (void)target; // brushes serve every target
    return std::make_shared<Platform::SolidColorBrush>(toColor(rgba));
}

// Reads the whole value as one colour, without splitting it at commas as readColorKey does.
std::shared_ptr<Platform::SolidColorBrush> ColorBrush::createFromStyle(Media::RenderTarget* owner, const char* key)
{
    float rgba[4];
    styleValue("Color", key).toRGBA(rgba);
    return create(owner->target, rgba);
}

// An index past the end takes the last colour: with three colours, index 5 becomes 2. A style may
// thus list fewer colours than its callers number.
std::shared_ptr<Platform::SolidColorBrush> ColorBrush::createFromStyleIndex(Media::RenderTarget* owner, const char* key,
                                                                            std::size_t index)
{
    const std::vector<std::array<float, 4>> colors = readColorKey(key);
    return create(owner->target, colors[std::min(index, colors.size() - 1)].data());
}

// Only the colours are fixed here, start at position 0 and end at position 1. Placing the gradient
// line is left to the code that uses the brush.
std::shared_ptr<Platform::LinearGradientBrush> GradientBrush::create(Platform::DrawTarget* target, const float* start,
                                                                     const float* end)
{
    (void)target;
    std::vector<Platform::GradientStop> stops{{0.0f, toColor(start)}, {1.0f, toColor(end)}};
    return std::make_shared<Platform::LinearGradientBrush>(std::move(stops), 2.2f);
}

// Uses the first and the last colour and skips those between. A single colour serves as both ends,
// which gives an even fill.
std::shared_ptr<Platform::LinearGradientBrush> GradientBrush::createFromStyle(Media::RenderTarget* owner,
                                                                              const char* key)
{
    const std::vector<std::array<float, 4>> colors = readColorKey(key);
    return create(owner->target, colors.front().data(), colors.back().data());
}

// Both ends have the last colour of the key; only the alpha of the start is multiplied by factor.
// With alpha 0.8 and factor 0.5 the brush runs from 0.4 to 0.8.
std::shared_ptr<Platform::LinearGradientBrush> GradientBrush::createFromStyleFade(Media::RenderTarget* owner,
                                                                                  const char* key, float factor)
{
    const std::vector<std::array<float, 4>> colors = readColorKey(key);
    std::array<float, 4> faded = colors.back();
    faded[3] *= factor;
    return create(owner->target, faded.data(), colors.back().data());
}

// ---------------------------------------------------------------- stroke styles

StrokeStyleList::StrokeStyleList()
{
    using Platform::CapStyle;
    using Platform::DashStyle;
    using Platform::LineJoin;
    struct Entry {
        CapStyle cap;
        LineJoin join;
        float miterLimit;
        DashStyle dash;
        std::vector<float> dashes;
    };
    // The position of a row is its index for get(). FigureDefine::createImage asks for row 2, the
    // round one, by number, so a new order here needs a change there.
    const Entry table[count] = {
        {CapStyle::Flat, LineJoin::Miter, 10.0f, DashStyle::Custom, {3.0f, 3.0f}},
        {CapStyle::Flat, LineJoin::Miter, 10.0f, DashStyle::Dash, {}},
        {CapStyle::Round, LineJoin::Round, 1.0f, DashStyle::Solid, {}},
        {CapStyle::Flat, LineJoin::Bevel, 1.0f, DashStyle::Solid, {}},
    };
    for (std::size_t i = 0; i < count; ++i) {
        // The generator runs after this constructor has returned, so it holds a copy of its row; a
        // reference into table would dangle.
        const Entry entry = table[i];
        entries_[i].generator = [entry](std::shared_ptr<Platform::StrokeStyle>* slot) {
            Platform::StrokeStyleProperties properties;
            properties.startCap = properties.endCap = properties.dashCap = entry.cap;
            properties.lineJoin = entry.join;
            properties.miterLimit = entry.miterLimit;
            // The dash lengths count only with DashStyle::Custom, as in row 0; the other rows pass
            // an empty list.
            properties.dashStyle = entry.dash;
            properties.dashOffset = 0.0f;
            *slot = Media::Direct2DService::Get().factory->createStrokeStyle(properties, entry.dashes);
            if (!*slot)
                throw System::makeHResultException("Direct2DService::Get().factory->CreateStrokeStyle",
                                                   "Resource::StrokeStyleList::StrokeStyleList::<lambda>", -1);
        };
    }
}

Platform::StrokeStyle* StrokeStyleList::get(std::size_t index)
{
    // Creation happens under the lock, so that two threads asking for the same style at once do
    // not both run its generator.
    std::lock_guard<std::mutex> lock(createLock_);
    return entries_.at(index).createResource();
}

// ---------------------------------------------------------------- text formats

std::shared_ptr<Platform::TextFormat> TextFormat::create(const std::wstring& family, float size)
{
    std::shared_ptr<Platform::TextFormat> format = Media::Direct2DService::Get().writeFactory->createTextFormat(
        family, 400, Platform::FontStyle::Normal, 5, size, L"");
    if (!format)
        throw System::makeHResultException("Direct2DService::Get().writeFactory->CreateTextFormat",
                                           "Resource::TextFormat::create", -1);
    // Without wrapping, text stays on one line until it meets a line break, whatever the maximum
    // width. TextLayout::setTrimming depends on this to shorten text instead of breaking it.
    format->wordWrapping = false;
    return format;
}

// Goes through get(), so asking for the name also makes the format when needed. Entry 1 of
// TextFormatList relies on that.
std::wstring TextFormat::getName()
{
    return get()->family;
}

// The sign is made once from this format and kept in trimmingSign, which owns it. Callers get a
// plain pointer and must not keep it longer than this object.
Platform::TrimmingSign* TextFormat::getTrimmingSign()
{
    if (!trimmingSign)
        trimmingSign = Media::Direct2DService::Get().writeFactory->createEllipsisTrimmingSign(*get());
    return trimmingSign.get();
}

// A height of zero means not yet measured. The first call lays out an empty text, which is as high
// as one line of this format, and keeps the result.
float TextFormat::getHeight()
{
    if (height != 0.0f)
        return height;
    TextLayout layout;
    layout.resource = TextLayout::create(get(), L"", 0);
    height = layout.getMetrics().height;
    return height;
}

// The position in keys is the index of the entry. The constructor reads no setting: readFontKey
// runs inside the generators, so a missing setting service shows only when a format is made.
TextFormatList::TextFormatList()
{
    static const char* const keys[count] = {"Control",   "",           "EditControl", "LayerObject", "PreviewTime",
                                            "TimeGauge", "LevelMeter", "Footer",      "TextEdit",    "Log"};
    for (std::size_t i = 0; i < count; ++i) {
        if (i == 1) {
            // The smaller font of the controls: entry 0's family at 0.8 times
            // its size (entry 0 is made first when needed).
            entries_[1].format.generator = [this](std::shared_ptr<Platform::TextFormat>* slot) {
                // The generator holds this, so the list must stay at its address. With entry 0 at
                // size 15 the result has size 12.
                TextFormat& control = entries_[0];
                *slot = TextFormat::create(control.getName(), control.get()->size * 0.8f);
            };
            continue;
        }
        // Capturing the bare pointer is enough, since string literals last as long as the program.
        const char* key = keys[i];
        entries_[i].format.generator = [key](std::shared_ptr<Platform::TextFormat>* slot) {
            const FontKey font = readFontKey(key);
            *slot = TextFormat::create(font.family, font.size);
        };
    }
}

// Length 0 means that text runs to its terminating null, so a caller with an empty part of a
// longer string must pass an empty string instead. Any other length takes exactly that many
// characters and needs no terminator.
std::shared_ptr<Platform::TextLayout> TextLayout::create(const Platform::TextFormat* format, const wchar_t* text,
                                                         std::size_t length)
{
    const std::wstring content = length == 0 ? std::wstring(text) : std::wstring(text, length);
    // The box is larger than ordinary text needs, so the metrics report the natural extent until
    // setTrimming narrows it.
    std::shared_ptr<Platform::TextLayout> layout =
        Media::Direct2DService::Get().writeFactory->createTextLayout(content, *format, 65536.0f, 65536.0f);
    if (!layout)
        throw System::makeHResultException("Direct2DService::Get().writeFactory->CreateTextLayout",
                                           "Resource::TextLayout::create", -1);
    return layout;
}

Platform::TextMetrics TextLayout::getMetrics()
{
    return createResource()->getMetrics();
}

// Rounds up, so that a box of the returned width holds the whole text: a width of 41.2 gives 42.
std::int32_t TextLayout::getSize()
{
    return static_cast<std::int32_t>(std::ceil(createResource()->getMetrics().width));
}

// The sign appears only where text exceeds the maximum width, so both are set together. A negative
// width counts as 0.
void TextLayout::setTrimming(std::int32_t maxWidth, const Platform::TrimmingSign* sign)
{
    Platform::TextLayout* layout = createResource();
    layout->setTrimming(sign);
    layout->setMaxWidth(static_cast<float>(std::max(maxWidth, 0)));
}

Platform::HitTestMetrics TextLayout::hitTestPoint(float x, float y, bool& trailing, bool& inside)
{
    return createResource()->hitTestPoint(x, y, trailing, inside);
}

Platform::HitTestMetrics TextLayout::hitTestTextPosition(std::uint32_t position, bool trailing, float& x, float& y)
{
    return createResource()->hitTestTextPosition(position, trailing, x, y);
}

std::vector<Platform::HitTestMetrics> TextLayout::hitTestTextRange(std::uint32_t position, std::uint32_t length,
                                                                   float originX, float originY)
{
    return createResource()->hitTestTextRange(position, length, originX, originY);
}

// ---------------------------------------------------------------- font faces

void FontFace::setFont(const wchar_t* familyName, float fontSize, bool bold, bool italic, bool strikethrough,
                       bool verticalWriting)
{
    // Finds the font, opens its file only when needed, then derives the values that depend on the
    // size. Every failure throws before a member changes, so the former font stays usable.
    constexpr const char* place = "Resource::FontFace::setFont";
    Media::FontManager::Font font;
    Media::Direct2DService::Get().fontManager.getFont(font, familyName, bold, italic);
    if (!font)
        throw System::makeHResultException("font->CreateFontFace", place,
                                           static_cast<std::int32_t>(0x80004005)); // E_FAIL
    // A change of size, strikethrough or direction alone keeps the open face. Path and index are
    // compared together, since one collection file can hold several faces.
    if (!loaded || !face || font->filePath != face->filePath || font->faceIndex != face->faceIndex) {
        std::unique_ptr<Platform::FontCatalog::LoadedFace> opened;
        Platform::FontMetrics read;
        try {
            opened = std::make_unique<Platform::FontCatalog::LoadedFace>(*font);
            read = opened->designMetrics();
        } catch (const std::exception& error) {
            throw System::makeHResultException("font->CreateFontFace", place, static_cast<std::int32_t>(0x80004005),
                                               error.what());
        }
        // The scale below divides by this value, so zero or less is refused before the face is
        // taken over.
        if (read.designUnitsPerEm <= 0)
            throw System::makeHResultException("fontFace->QueryInterface", place,
                                               static_cast<std::int32_t>(0x80004002)); // E_NOINTERFACE
        if (opened->hasSvgGlyphs()) {
            // exchange returns the former value, so only the first caller in the process logs,
            // even when several threads arrive together.
            static std::atomic<bool> noted{false};
            if (!noted.exchange(true))
                System::Log::info(place, "vector colour glyphs of \"%s\" are drawn as plain outlines",
                                  font->family.c_str());
        }
        loaded = std::move(opened);
        metrics = read;
    }
    // Another face (a style flag changed it) may lack other characters.
    if (face != font)
        fallbackOfCodePoint_.clear();
    // Assigned after the comparison above, which still needs the former font.
    face = std::move(font);
    size = fontSize;
    vertical = verticalWriting ? 1 : 0;
    // Converts design units into the units of size. With size 32 and 2048 units per em the scale
    // is 1/64, and an ascent of 1600 becomes 25.
    scale = size / static_cast<float>(metrics.designUnitsPerEm);
    // In vertical writing a line is a column as wide as the font size, with its axis in the
    // middle: size 32 gives 32 and 16. The ascent, descent and line gap of the font play no part
    // in it.
    if (verticalWriting) {
        lineHeight = size;
        ascent = size * 0.5f;
    } else {
        lineHeight = static_cast<float>(metrics.ascent + metrics.descent + metrics.lineGap) * scale;
        ascent = static_cast<float>(metrics.ascent) * scale;
    }
    strikethroughPosition = static_cast<float>(metrics.strikethroughPosition) * scale;
    // A thickness of 0 stands for no strikethrough; the position is set either way.
    strikethroughThickness = strikethrough ? static_cast<float>(metrics.strikethroughThickness) * scale : 0.0f;
}

// Throws until setFont has succeeded once. The face belongs to this object, and the pointer dies
// when setFont opens another one.
Platform::FontCatalog::LoadedFace* FontFace::get() const
{
    if (!loaded)
        throw System::makeException("Media::ComResource<struct IDWriteFontFace1>::createResource",
                                    "resource generator not set.", nullptr);
    return loaded.get();
}

// Looks for another font that can supply codePoint and returns null when there is none or no font
// is set. Each search result, null included, is remembered, so neither the search nor a failed
// opening is repeated until setFont takes another font.
FontFace::FallbackFace* FontFace::fallbackFor(std::uint32_t codePoint)
{
    constexpr const char* place = "Resource::FontFace::fallbackFor";
    if (!face)
        return nullptr;
    FallbackFace* chosen = nullptr;
    if (const auto known = fallbackOfCodePoint_.find(codePoint); known != fallbackOfCodePoint_.end()) {
        chosen = known->second;
    } else {
        const Media::FontManager::Font found =
            Media::Direct2DService::Get().fontManager.getFallbackFont(face, static_cast<char32_t>(codePoint));
        if (found) {
            // Many characters share one fallback font, so a face already open from the same file
            // and index is used again. Holding the faces by unique_ptr keeps the pointers in
            // fallbackOfCodePoint_ valid when fallbackFaces_ grows.
            for (const std::unique_ptr<FallbackFace>& open : fallbackFaces_) {
                if (open->face->filePath == found->filePath && open->face->faceIndex == found->faceIndex) {
                    chosen = open.get();
                    break;
                }
            }
            if (chosen == nullptr) {
                try {
                    auto made = std::make_unique<FallbackFace>();
                    made->loaded = std::make_unique<Platform::FontCatalog::LoadedFace>(*found);
                    // A face without a positive unit count is dropped, because the scale below
                    // divides by that count; chosen then stays null.
                    if (made->loaded->unitsPerEm() > 0) {
                        made->face = found;
                        fallbackFaces_.push_back(std::move(made));
                        chosen = fallbackFaces_.back().get();
                    }
                } catch (const std::exception& error) {
                    // Unlike setFont, this only logs: a missing fallback costs one character,
                    // while the main font remains usable.
                    System::Log::warn(place, "fallback font cannot be opened. file=%s (%s)", found->filePath.c_str(),
                                      error.what());
                }
            }
        }
        fallbackOfCodePoint_.emplace(codePoint, chosen);
    }
    // Computed on each call, since the open faces outlive a change of size and may still carry the
    // scale of the earlier one.
    if (chosen != nullptr)
        chosen->scale = size / static_cast<float>(chosen->loaded->unitsPerEm());
    return chosen;
}

// ---------------------------------------------------------------- dialog fonts

GdiFontList::GdiFontList()
{
    // Without a setting service readFontKey would throw, so both fonts are left unset instead.
    if (!Setting::SettingService::current())
        return;
    // Both fonts come from the same key and differ only in weight: 400 goes to normal, 700 to
    // bold. A size of 14.7 gives both the height -14.
    for (std::int32_t weight : {400, 700}) {
        const FontKey font = readFontKey("Control");
        auto made = std::make_unique<GdiFont>();
        made->faceName = font.family;
        // A character height: the size truncated, negated.
        made->height = -static_cast<std::int32_t>(font.size);
        made->weight = weight;
        (weight == 400 ? normal : bold) = std::move(made);
    }
}

// ---------------------------------------------------------------- figures

// ---------------------------------------------------------------- path data

void PathCommandMoveTo::apply(PathTransform& transform) const
{
    // current holds the last point in target coordinates, already mapped. The line, arc and curve
    // commands also leave it at their end, because PathCommandBezier2To needs it as its start.
    transform.current = transform.map(x, y);
    transform.sink->beginFigure(transform.current, true);
}

void PathCommandLineTo::apply(PathTransform& transform) const
{
    transform.current = transform.map(x, y);
    transform.sink->addLine(transform.current);
}

// The arc starts at the last point of the sink, so only its end is passed. Scaling the two radii
// separately fits unequal scales as long as rotation is 0, as it is throughout FigurePathList.
void PathCommandArcTo::apply(PathTransform& transform) const
{
    Platform::ArcSegment arc;
    arc.point = transform.map(x, y);
    // Radii scale like coordinates, without the offset.
    arc.radiusX = static_cast<float>(radiusX * transform.scaleX);
    arc.radiusY = static_cast<float>(radiusY * transform.scaleY);
    arc.rotationDegrees = rotation;
    arc.clockwise = sweep != 0;
    arc.large = largeArc != 0;
    transform.sink->addArc(arc);
    transform.current = arc.point;
}

void PathCommandBezier2To::apply(PathTransform& transform) const
{
    // The quadratic curve as the cubic with the same shape: each control
    // point two thirds of the way from an end point to the quadratic one.
    const Platform::PointF start = transform.current;
    // With start 0, control 3 and end 6 on one axis, the two cubic control points are 2 and 4.
    const Platform::PointF control = transform.map(controlX, controlY);
    const Platform::PointF end = transform.map(x, y);
    const auto twoThirds = [](Platform::PointF from, Platform::PointF to) {
        return Platform::PointF{from.x + (to.x - from.x) * 2.0f / 3.0f, from.y + (to.y - from.y) * 2.0f / 3.0f};
    };
    transform.sink->addBezier(twoThirds(start, control), twoThirds(end, control), end);
    transform.current = end;
}

// Ends the figure closed, which joins its last point to its first. current is left alone, so a
// moveTo must come before further drawing.
void PathCommandClosePath::apply(PathTransform& transform) const
{
    transform.sink->endFigure(true);
}

void PathData::moveTo(float x, float y)
{
    commands.push_back(std::make_unique<PathCommandMoveTo>(x, y));
}

void PathData::lineTo(float x, float y)
{
    commands.push_back(std::make_unique<PathCommandLineTo>(x, y));
}

// The command takes the end point first and the radii after it, unlike this method. Sweep is fixed
// at 1, so these arcs run clockwise.
void PathData::arcTo(float radiusX, float radiusY, float rotation, bool largeArc, float x, float y)
{
    commands.push_back(
        std::make_unique<PathCommandArcTo>(x, y, radiusX, radiusY, rotation, largeArc ? 1 : 0, std::uint8_t{1}));
}

// Here too the constructor of the command wants the end point before the control point.
void PathData::bezier2To(float controlX, float controlY, float x, float y)
{
    commands.push_back(std::make_unique<PathCommandBezier2To>(x, y, controlX, controlY));
}

void PathData::closePath()
{
    commands.push_back(std::make_unique<PathCommandClosePath>());
}

// Maps the box of the path onto the target rectangle and replays the commands in order. The path
// itself stays unchanged and can serve many sizes. Its width and height must not be 0, as both
// scales divide by them.
void PathData::createPathGeometry(std::shared_ptr<Platform::PathGeometry>& geometry, double offsetX, double offsetY,
                                  double targetWidth, double targetHeight) const
{
    geometry = Media::Direct2DService::Get().factory->createPathGeometry();
    PathTransform transform;
    transform.sink = geometry.get();
    transform.scaleX = targetWidth / width;
    transform.scaleY = targetHeight / height;
    // Puts the left edge of the box at the requested offset. A polygon with left -1 and width 2,
    // drawn 100 wide at 0, gets scale 50 and offset 50, so x = -1 lands on 0 and x = 1 on 100.
    transform.offsetX = offsetX - left * transform.scaleX;
    transform.offsetY = offsetY - top * transform.scaleY;
    for (const auto& command : commands)
        command->apply(transform);
}

namespace {

// The point at angle degrees (0 straight up, clockwise) on radius, from
// double-precision sines and cosines stored as floats.
Platform::PointF vertex(double degrees, double radius)
{
    // y grows downwards, hence the negated cosine: 0 degrees gives (0, -radius) and 90 degrees
    // gives (radius, 0).
    const double radians = degrees * std::numbers::pi / 180.0;
    return Platform::PointF{static_cast<float>(radius * std::sin(radians)),
                            static_cast<float>(-radius * std::cos(radians))};
}

float sinDegrees(double degrees)
{
    return static_cast<float>(std::sin(degrees * std::numbers::pi / 180.0));
}

// A regular polygon of the given number of corners on the unit circle, the
// first corner straight up, in the box of that circle.
void makePolygon(PathData& path, int corners)
{
    // The box belongs to the circle, not to the corners, which keeps the centre of the polygon in
    // the middle of the image. The lower corners of a triangle lie at y = 0.5, while the box
    // reaches 1.
    path.left = -1.0f;
    path.top = -1.0f;
    path.width = 2.0f;
    path.height = 2.0f;
    path.moveTo(0.0f, -1.0f);
    // Starts at 1 because moveTo has set corner 0. For a triangle the loop adds the corners at 120
    // and 240 degrees.
    for (int i = 1; i < corners; ++i) {
        const Platform::PointF point = vertex(360.0 * i / corners, 1.0);
        path.lineTo(point.x, point.y);
    }
    path.closePath();
}

} // namespace

FigurePathList::FigurePathList()
{
    // A circle takes two arcs, since one arc whose start and end coincide has no defined centre.
    // They run from the right point to the left one and back.
    PathData& circle = entries_[Circle];
    circle.innerRatio = 1.0f;
    circle.moveTo(1.0f, 0.5f);
    circle.arcTo(0.5f, 0.5f, 0.0f, true, 0.0f, 0.5f);
    circle.arcTo(0.5f, 0.5f, 0.0f, true, 1.0f, 0.5f);
    circle.closePath();

    PathData& square = entries_[Square];
    square.innerRatio = 1.0f;
    square.moveTo(0.0f, 0.0f);
    square.lineTo(1.0f, 0.0f);
    square.lineTo(1.0f, 1.0f);
    square.lineTo(0.0f, 1.0f);
    square.closePath();

    makePolygon(entries_[Triangle], 3);
    // For a polygon innerRatio is the distance from the centre to an edge divided by the distance
    // to a corner: 0.5 for three corners, about 0.81 for five and 0.87 for six.
    // FigureDefine::createImage derives the limit of the line width and the shrinking of the
    // outline from it.
    entries_[Triangle].innerRatio = sinDegrees(30.0);
    makePolygon(entries_[Pentagon], 5);
    entries_[Pentagon].innerRatio = sinDegrees(54.0);
    makePolygon(entries_[Hexagon], 6);
    entries_[Hexagon].innerRatio = sinDegrees(60.0);

    PathData& star = entries_[Star];
    star.left = -1.0f;
    star.top = -1.0f;
    star.width = 2.0f;
    star.height = 2.0f;
    // The edge lines of the star pass the centre at a distance of cos 72°, which equals sin 18°,
    // about 0.31 of the outer radius.
    star.innerRatio = sinDegrees(18.0);
    // The inner corners lie where the lines joining every second tip cross: 0.309 / 0.809, about
    // 0.38 of the outer radius.
    const double innerRadius = std::cos(72.0 * std::numbers::pi / 180.0) / std::cos(36.0 * std::numbers::pi / 180.0);
    // Five turns, each with a tip at i degrees and an inner corner 36 degrees further on, give ten
    // corners in clockwise order.
    for (int i = 0; i < 360; i += 72) {
        if (i == 0) {
            star.moveTo(0.0f, -1.0f);
        } else {
            const Platform::PointF outer = vertex(i, 1.0);
            star.lineTo(outer.x, outer.y);
        }
        const Platform::PointF inner = vertex(i + 36.0, innerRadius);
        star.lineTo(inner.x, inner.y);
    }
    star.closePath();

    // The first arc ends at y = 0.3, a little beyond the reach of radius 0.2;
    // the arc is enlarged to reach it. 0.6666 is kept as it is, not 2/3.
    PathData& heart = entries_[Heart];
    // The box leaves a small margin around the points at x = 0.1 and x = 0.9, because the enlarged
    // arcs swing slightly past them, to about 0.098 on the left.
    heart.left = 0.09f;
    heart.top = 0.09f;
    heart.width = 0.82f;
    heart.height = 0.82f;
    heart.innerRatio = 0.6666f;
    heart.moveTo(0.1f, 0.35f);
    heart.arcTo(0.2f, 0.2f, 0.0f, false, 0.5f, 0.3f);
    heart.arcTo(0.2f, 0.2f, 0.0f, false, 0.9f, 0.35f);
    heart.bezier2To(0.9f, 0.5f, 0.5f, 0.9f);
    // Ends on the point given to moveTo, so closing the path adds no visible edge.
    heart.bezier2To(0.1f, 0.5f, 0.1f, 0.35f);
    heart.closePath();

    PathData& diamond = entries_[Diamond];
    diamond.innerRatio = 1.0f;
    diamond.moveTo(0.5f, 0.0f);
    diamond.lineTo(1.0f, 0.5f);
    diamond.lineTo(0.5f, 1.0f);
    diamond.lineTo(0.0f, 0.5f);
    diamond.closePath();
}

// ---------------------------------------------------------------- figures

void FigureDefine::createImage(std::unique_ptr<Media::ResourceBuffer>& image, const Edit::Scene* scene,
                               std::uint32_t width, std::uint32_t height, const Media::ColorF& color, float lineWidth,
                               bool roundCorners, std::uint32_t format) const
{
    // Emptied first, so a zero size or an exception leaves no stale image behind. From here the
    // code settles the size, then the source (file or path), and then chooses between a plain
    // clear, a stroke and a fill.
    image.reset();
    // The background covers the frame, so a given scene overrides the requested size. Negative
    // frame sizes become 0 and yield no image.
    if (kind == Background && scene) {
        width = static_cast<std::uint32_t>(std::max(0, scene->getFrameWidth()));
        height = static_cast<std::uint32_t>(std::max(0, scene->getFrameHeight()));
    }
    if (width == 0 || height == 0)
        return;
    // Figures from files have no path. The SVG code gets size, colour and format; line width and
    // round corners do not apply to them.
    if (!path) {
        image = Media::SvgDocument::createResourceBuffer(file, width, height, color, format);
        return;
    }
    // Format 0 stands for the pixel format of the device; createMaskImage passes the mask format
    // instead.
    if (format == 0)
        format = Media::Direct3DService::Get().pixelFormat;
    auto buffer = std::make_unique<Media::ResourceBuffer>(width, height, format);

    // A line covering the background or the square fills it: a plain clear,
    // no drawing. Texels hold premultiplied colour.
    if ((kind == Background || kind == Square) &&
        (lineWidth * 2.0f >= static_cast<float>(width) || lineWidth * 2.0f >= static_cast<float>(height))) {
        // The clear writes texels directly, so the colour is multiplied here: red 1 at alpha 0.5
        // becomes 0.5. The brush further down takes the colour unmultiplied.
        const float premultiplied[4] = {color.r * color.a, color.g * color.a, color.b * color.a, color.a};
        buffer->clearColor(premultiplied);
        image = std::move(buffer);
        return;
    }

    Media::RenderTargetDirect3D surface(*buffer); // transparent
    {
        // The enclosing block makes the pass end before upload() runs.
        Media::RenderTargetDirect3D::Pass pass(surface);
        const float rgba[4] = {color.r, color.g, color.b, color.a};
        const auto brush = ColorBrush::create(surface.context, rgba);

        float w = static_cast<float>(width);
        float h = static_cast<float>(height);
        float offset = 0.0f;
        // The circle is drawn one pixel smaller, centred on the pixel grid.
        if (kind == Circle) {
            w -= 1.0f;
            h -= 1.0f;
            offset = 0.5f;
        }
        const float ratio = path->innerRatio;
        std::shared_ptr<Platform::PathGeometry> geometry;
        // The diameter of the circle that fits inside the shape: a triangle of ratio 0.5 in a box
        // of 100 by 100 has 50. A ratio of 0 leaves only the fill.
        const float inside = ratio > 0.0f ? std::min(ratio * w, ratio * h) : 0.0f;
        // A line too thick to leave a hole is replaced by a fill: the triangle with diameter 50
        // keeps a hole at width 20 and is filled at 25. Round corners come from the joins of the
        // stroke, so they take this branch even when the figure ends up solid.
        if (ratio > 0.0f && (roundCorners || inside > lineWidth * 2.0f)) {
            // The outline shrunk by d so that the stroke's outer edge lies on
            // the edges of the full-size outline.
            const float stroke = std::min(lineWidth, inside);
            // Shrinking the box by d moves each edge inwards by half the stroke. With stroke 10
            // and ratio 0.5, d is 20: the inner radius of the triangle falls from 25 to 20, and
            // the outer half of the stroke adds the missing 5. As stroke is at most inside, d does
            // not exceed the smaller side.
            const float d = stroke / ratio;
            path->createPathGeometry(geometry, offset + d * 0.5f, offset + d * 0.5f, w - d, h - d);
            const Platform::StrokeStyle* style = nullptr;
            if (roundCorners) {
                // The service is needed for the round stroke style only, so figures with plain
                // corners are drawn without it.
                ResourceService* service = ResourceService::current();
                if (!service)
                    throw System::makeException("Resource::FigureDefine::createImage",
                                                "drawing-resource service not created.", nullptr);
                style = service->strokeStyleList.get(2);
            }
            surface.context->drawGeometry(*geometry, *brush, stroke, style);
        } else {
            path->createPathGeometry(geometry, offset, offset, w, h);
            surface.context->fillGeometry(*geometry, *brush);
        }
    }
    surface.upload();
    image = std::move(buffer);
}

void FigureList::fill(ResourceService& service)
{
    // The built-in figures keep pointers into this path list, so it must be constructed before the
    // call and outlive the figures. The eight shapes take the numbers 0 to 7 in table order, and
    // the files follow from 8.
    FigurePathList& paths = service.figurePathList;
    const struct {
        const wchar_t* name;
        FigurePathList::Index path;
        std::int32_t kind;
    } builtIn[builtInCount] = {
        {L"背景", FigurePathList::Square, FigureDefine::Background},
        {L"円", FigurePathList::Circle, FigureDefine::Circle},
        {L"四角形", FigurePathList::Square, FigureDefine::Square},
        {L"三角形", FigurePathList::Triangle, FigureDefine::Plain},
        {L"五角形", FigurePathList::Pentagon, FigureDefine::Plain},
        {L"六角形", FigurePathList::Hexagon, FigureDefine::Plain},
        {L"星型", FigurePathList::Star, FigureDefine::Plain},
        {L"ハート", FigurePathList::Heart, FigureDefine::Plain},
    };
    for (const auto& figure : builtIn)
        figures_.push_back(FigureDefine{figure.name, &paths[figure.path], {}, figure.kind});

    // The files are only listed here; a broken file fails when it is drawn.
    std::wstring pattern = L"%Figure%/*.svg";
    System::FileName::expandVariable(pattern);
    const std::vector<System::FileEntry> files = System::File::getFileList(pattern);
    // The sorted order decides the numbers of the files, so adding a file can move the numbers of
    // those after it.
    for (const System::FileEntry* entry : System::File::sortFileList(files))
        figures_.push_back(
            FigureDefine{System::FileName::getBaseName(entry->path), nullptr, entry->path, FigureDefine::Plain});

    // Runs once figures_ is complete, so that the number stored with a name is the position that
    // createImage and createMaskImage expect.
    for (std::size_t number = 0; number < figures_.size(); ++number)
        names.insert(static_cast<std::int32_t>(number), figures_[number].name.c_str());
}

// Checks the number and passes the work on with format 0. A number outside the list gives an empty
// image, not an exception.
void FigureList::createImage(std::unique_ptr<Media::ResourceBuffer>& image, std::int32_t number,
                             const Edit::Scene* scene, std::uint32_t width, std::uint32_t height,
                             const Media::ColorF& color, float lineWidth, bool roundCorners) const
{
    image.reset();
    if (number < 0 || static_cast<std::size_t>(number) >= figures_.size())
        return;
    figures_[static_cast<std::size_t>(number)].createImage(image, scene, width, height, color, lineWidth, roundCorners,
                                                           0);
}

// Opaque black is used so that the alpha left in the image equals the coverage of the figure.
void FigureList::createMaskImage(std::unique_ptr<Media::ResourceBuffer>& image, std::int32_t number,
                                 const Edit::Scene* scene, std::uint32_t width, std::uint32_t height) const
{
    image.reset();
    if (number < 0 || static_cast<std::size_t>(number) >= figures_.size())
        return;
    // The huge line width fills every figure; the mask keeps only alpha.
    figures_[static_cast<std::size_t>(number)].createImage(image, scene, width, height,
                                                           Media::ColorF{0.0f, 0.0f, 0.0f, 1.0f}, 65536.0f, false,
                                                           Media::Direct3DService::Get().maskFormat);
}

// Serves callers without a scene, so the background takes the given size as well. A negative side
// becomes 0, and the returned pointer is then empty.
std::unique_ptr<Media::ResourceBuffer> FigureList::createImage(std::int32_t figure, Media::Direct3DService* device,
                                                               std::int32_t width, std::int32_t height,
                                                               const Media::ColorF& color, float lineWidth, bool flag)
{
    (void)device;
    std::unique_ptr<Media::ResourceBuffer> image;
    createImage(image, figure, nullptr, static_cast<std::uint32_t>(std::max(0, width)),
                static_cast<std::uint32_t>(std::max(0, height)), color, lineWidth, flag);
    return image;
}

// ---------------------------------------------------------------- noise textures

LazyResourceBuffer::~LazyResourceBuffer() = default;

// Makes the buffer at first use. If the generator throws, buffer_ stays empty and the next call
// tries again. The reference is to the member, so it lasts only as long as this object.
const std::shared_ptr<Media::ResourceBuffer>& LazyResourceBuffer::get()
{
    if (!buffer_)
        buffer_ = generator_();
    return buffer_;
}

// One step of the random sequence behind both noise tables. Each step takes the state returned by
// the one before, so the tables depend on the number and order of the calls.
std::uint64_t advanceNoiseState(std::uint64_t state)
{
    return System::SeededHash::next(state);
}

namespace {

constexpr std::size_t kNoiseCount = static_cast<std::size_t>(kNoiseSide) * kNoiseSide;

// Turns a failed allocation into the error code exception used by the program, so callers need not
// handle std::bad_alloc.
std::vector<float> allocateNoise()
{
    try {
        return std::vector<float>(kNoiseCount);
    } catch (const std::bad_alloc&) {
        throw System::makeErrorCodeException("System::AlignedBuffer::allocMemory", 14); // out of memory
    }
}

} // namespace

// Shuffles the values k / 65535 by swaps alone, so each stays in the table exactly once and their
// even spread is kept.
std::vector<float> makePermutationValues()
{
    std::vector<float> values = allocateNoise();
    for (std::size_t k = 0; k < kNoiseCount; ++k)
        values[k] = static_cast<float>(k) / 65535.0f;
    std::uint64_t state = kNoiseSeed;
    for (std::size_t k = 0; k < kNoiseCount; ++k)
        for (int turn = 0; turn < 4; ++turn) {
            // Each position is swapped four times. The mask gives an index from 0 to 65535, so
            // kNoiseCount must not be below 65536.
            state = advanceNoiseState(state);
            std::swap(values[k], values[state & 0xffffu]);
        }
    return values;
}

// Fills a table with random numbers, blurs it and stretches the result to the range -0.5 to 0.5.
// The blur needs a second table, since each sum reads neighbours that must still hold their
// unblurred values.
std::vector<float> makeNoiseValues()
{
    std::vector<float> smooth = allocateNoise();
    std::vector<float> random = allocateNoise();
    std::uint64_t state = kNoiseSeed;
    for (std::size_t k = 0; k < kNoiseCount; ++k) {
        state = advanceNoiseState(state);
        random[k] = System::SeededHash::u(state);
    }
    // 1 2 1 / 2 4 2 / 1 2 1, wrapping at every edge, not divided; summed row
    // by row, left to right.
    const int side = static_cast<int>(kNoiseSide);
    static const float weights[3][3] = {{1, 2, 1}, {2, 4, 2}, {1, 2, 1}};
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            // The order of the additions matters, because float sums round differently in another
            // order and the table would change slightly.
            float sum = 0.0f;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    // side is added before the remainder is taken, as -1 % side would be -1 in
                    // C++. At x = 0 and dx = -1 the result is side - 1, so the texture repeats
                    // without a seam.
                    const int sx = (x + dx + side) % side;
                    const int sy = (y + dy + side) % side;
                    sum += weights[dy + 1][dx + 1] * random[static_cast<std::size_t>(sy * side + sx)];
                }
            smooth[static_cast<std::size_t>(y * side + x)] = sum;
        }
    float smallest = std::numeric_limits<float>::max();
    float largest = std::numeric_limits<float>::lowest();
    for (float value : smooth) {
        smallest = std::min(smallest, value);
        largest = std::max(largest, value);
    }
    // The sums can stay undivided above because any common factor cancels here. Sums from 4 to 12
    // have range 8, so 4 becomes -0.5, 8 becomes 0 and 12 becomes 0.5.
    const float range = largest - smallest;
    for (float& value : smooth)
        value = (value - smallest) / range - 0.5f;
    return smooth;
}

} // namespace Resource
