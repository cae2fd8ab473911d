#pragma once

// The 2-D drawing members of the drawing-resource service: brushes made from
// style colours, the stroke styles, the text formats of the user interface
// and their layouts, the fonts of the platform's dialogs, the built-in
// figure outlines, the figure and transition lists, and the noise textures.
//
// Style keys are read from the style file of the setting service: a "Font"
// value is "size,family" (a size alone takes the style setting
// "DefaultFamily"), a "Color" value one or more colours separated by ",".

#include "effect/EffectItemSelect.h"
#include "effect/FigureSet.h"
#include "media/ColorHelper.h"
#include "media/ComResource.h"
#include "platform/Draw2D.h"
#include "platform/FontCatalog.h"

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace Edit {
class Scene;
}

namespace Media {
class Direct3DService;
class RenderTarget;
class ResourceBuffer;
} // namespace Media

namespace Resource {

class ResourceService;

// A "Font" key: its size and family.
struct FontKey {
    float size = 0.0f;
    std::wstring family;
};
// Throws the ini error of a missing or malformed size.
FontKey readFontKey(const char* key);
// Every colour of a "Color" key (straight RGBA floats), at least one.
std::vector<std::array<float, 4>> readColorKey(const char* key);

class ColorBrush {
public:
    static std::shared_ptr<Platform::SolidColorBrush> create(Platform::DrawTarget* target, const float* rgba);
    static std::shared_ptr<Platform::SolidColorBrush> createFromStyle(Media::RenderTarget* owner, const char* key);
    // Entry index of the list; an index past the end takes the last entry.
    static std::shared_ptr<Platform::SolidColorBrush> createFromStyleIndex(Media::RenderTarget* owner, const char* key,
                                                                           std::size_t index);
};

class GradientBrush {
public:
    // Start colour at 0, end colour at 1, gamma 2.2, clamped; both points (0, 0)
    // until the user of the brush sets them.
    static std::shared_ptr<Platform::LinearGradientBrush> create(Platform::DrawTarget* target, const float* start,
                                                                 const float* end);
    // From the list's first entry to its last.
    static std::shared_ptr<Platform::LinearGradientBrush> createFromStyle(Media::RenderTarget* owner, const char* key);
    // From the last entry with its alpha times factor to the same entry.
    static std::shared_ptr<Platform::LinearGradientBrush> createFromStyleFade(Media::RenderTarget* owner,
                                                                              const char* key, float factor);
};

// The four stroke styles, made on first use:
//  0 custom dashes 3, 3; 1 dashed; 2 round caps and joins (figure outlines,
//  icons); 3 bevel joins.
class StrokeStyleList {
public:
    static constexpr std::size_t count = 4;
    StrokeStyleList();
    Media::ComResource<Platform::StrokeStyle>& operator[](std::size_t index) { return entries_.at(index); }
    // The style, made on first use under a lock: the panes on the main thread
    // and figure drawing on the render workers may ask first at once.
    Platform::StrokeStyle* get(std::size_t index);

private:
    std::array<Media::ComResource<Platform::StrokeStyle>, count> entries_;
    std::mutex createLock_;
};

// One text format of the user interface: the format, made on first use, its
// line height and its ellipsis sign, each computed once.
class TextFormat {
public:
    // No wrapping, weight 400, normal style and stretch, no locale.
    static std::shared_ptr<Platform::TextFormat> create(const std::wstring& family, float size);

    Platform::TextFormat* get() { return format.createResource(); }
    std::wstring getName();
    Platform::TrimmingSign* getTrimmingSign();
    // The height of one line: measured on the first request, kept after.
    float getHeight();

    Media::ComResource<Platform::TextFormat> format;
    float height = 0.0f;
    std::shared_ptr<Platform::TrimmingSign> trimmingSign;
};

// The ten text formats: 0 "Control", 1 the family of 0 at 0.8 times its size,
// 2 "EditControl", 3 "LayerObject", 4 "PreviewTime", 5 "TimeGauge",
// 6 "LevelMeter", 7 "Footer", 8 "TextEdit", 9 "Log".
class TextFormatList {
public:
    static constexpr std::size_t count = 10;
    TextFormatList();
    TextFormat& operator[](std::size_t index) { return entries_.at(index); }

private:
    std::array<TextFormat, count> entries_;
};

// One text laid out in one format, up to 65536 × 65536 pixels.
class TextLayout : public Media::ComResource<Platform::TextLayout> {
public:
    // length 0: up to the terminating zero.
    static std::shared_ptr<Platform::TextLayout> create(const Platform::TextFormat* format, const wchar_t* text,
                                                        std::size_t length);
    Platform::TextMetrics getMetrics();
    // The laid-out width rounded up.
    std::int32_t getSize();
    // Character trimming with the sign at maxWidth (negative widths give 0).
    void setTrimming(std::int32_t maxWidth, const Platform::TrimmingSign* sign);

    // The hit tests of the laid-out text (Platform::TextLayout), positions
    // in characters: point → character and side, position → caret box,
    // range → one box per line.
    Platform::HitTestMetrics hitTestPoint(float x, float y, bool& trailing, bool& inside);
    Platform::HitTestMetrics hitTestTextPosition(std::uint32_t position, bool trailing, float& x, float& y);
    std::vector<Platform::HitTestMetrics> hitTestTextRange(std::uint32_t position, std::uint32_t length, float originX,
                                                           float originY);
};

// The font of glyph-outline text drawing: a face of the font registry,
// opened for its glyph data, with its size and the line metrics in pixels.
// It belongs to the one thread that draws with it.
class FontFace {
public:
    // Looks the family up in the font registry (bold, italic) and takes that
    // face in place of the previous one (the opened face is kept when only
    // the size or style flags change), then fills the fields. Vertical
    // writing advances lines by the size and puts the ascent at half of it.
    void setFont(const wchar_t* familyName, float size, bool bold, bool italic, bool strikethrough, bool vertical);

    // The opened face; throws "resource generator not set." before the first
    // setFont.
    Platform::FontCatalog::LoadedFace* get() const;

    // A face that draws the characters the opened face lacks.
    struct FallbackFace {
        std::shared_ptr<const Platform::FontFace> face;
        std::unique_ptr<Platform::FontCatalog::LoadedFace> loaded;
        float scale = 0.0f; // pixels per design unit at this font's size
    };
    // The fallback face for a code point the opened face does not map
    // (fontconfig's fallback for the family, weight and slant), opened on
    // first use and kept; its scale follows the current size. Null when no
    // installed face has the code point or it cannot be opened: the opened
    // face's missing-glyph box is drawn then.
    FallbackFace* fallbackFor(std::uint32_t codePoint);

    std::shared_ptr<const Platform::FontFace> face;
    std::unique_ptr<Platform::FontCatalog::LoadedFace> loaded;
    Platform::FontMetrics metrics; // design units
    float size = 0.0f;
    std::uint8_t vertical = 0;
    float lineHeight = 0.0f;
    float ascent = 0.0f;
    float strikethroughThickness = 0.0f; // 0 without strikethrough
    float strikethroughPosition = 0.0f;  // above the baseline, as the font gives it
    float scale = 0.0f;                  // pixels per design unit

private:
    std::vector<std::unique_ptr<FallbackFace>> fallbackFaces_;
    // The fallback of each code point asked for with the current face.
    std::unordered_map<std::uint32_t, FallbackFace*> fallbackOfCodePoint_;
};

// A font for the platform's dialogs and lists.
struct GdiFont {
    std::wstring faceName;
    std::int32_t height = 0; // negative: a character height in pixels
    std::int32_t weight = 400;
};

// The normal (400) and the bold (700) font of "Control", made at once. Without
// a setting service (tools and tests of the GPU part) there is no style file
// and no dialog to use them: both stay empty.
class GdiFontList {
public:
    GdiFontList();
    std::unique_ptr<GdiFont> normal;
    std::unique_ptr<GdiFont> bold;
};

// A transform record handed to the path commands: the geometry they are
// added to and the mapping of outline units onto pixels. A point (x, y)
// becomes (x × scaleX + offsetX, y × scaleY + offsetY), computed in double
// precision and stored as float.
struct PathTransform {
    Platform::PathGeometry* sink = nullptr;
    double offsetX = 0.0;
    double offsetY = 0.0;
    double scaleX = 1.0;
    double scaleY = 1.0;
    // The end of the last command, in pixels (quadratic curves start there).
    Platform::PointF current;

    Platform::PointF map(float x, float y) const
    {
        return Platform::PointF{static_cast<float>(x * scaleX + offsetX), static_cast<float>(y * scaleY + offsetY)};
    }
};

// One command of an outline.
class PathCommand {
public:
    virtual ~PathCommand() = default;
    virtual void apply(PathTransform& transform) const = 0;
};

// Begins a filled figure at the point.
class PathCommandMoveTo : public PathCommand {
public:
    PathCommandMoveTo(float x, float y) : x(x), y(y) {}
    void apply(PathTransform& transform) const override;
    float x, y;
};

class PathCommandLineTo : public PathCommand {
public:
    PathCommandLineTo(float x, float y) : x(x), y(y) {}
    void apply(PathTransform& transform) const override;
    float x, y;
};

// An arc to (x, y); the radii are scaled like coordinates, the rotation
// (degrees) is kept. sweep 1 is clockwise, largeArc 1 the large arc.
class PathCommandArcTo : public PathCommand {
public:
    PathCommandArcTo(float x, float y, float radiusX, float radiusY, float rotation, std::uint8_t largeArc,
                     std::uint8_t sweep)
        : x(x), y(y), radiusX(radiusX), radiusY(radiusY), rotation(rotation), largeArc(largeArc), sweep(sweep)
    {
    }
    void apply(PathTransform& transform) const override;
    float x, y, radiusX, radiusY, rotation;
    std::uint8_t largeArc, sweep;
};

// A quadratic Bézier curve through the control point to (x, y).
class PathCommandBezier2To : public PathCommand {
public:
    PathCommandBezier2To(float x, float y, float controlX, float controlY)
        : x(x), y(y), controlX(controlX), controlY(controlY)
    {
    }
    void apply(PathTransform& transform) const override;
    float x, y, controlX, controlY;
};

// Ends the figure, closed.
class PathCommandClosePath : public PathCommand {
public:
    void apply(PathTransform& transform) const override;
};

// A figure outline: its box in its own units (mapped onto the target
// rectangle), the size of its inside relative to the box (innerRatio, used
// to keep thick outlines inside the image; 0 or less: always filled), and
// its commands.
class PathData {
public:
    float left = 0.0f;
    float top = 0.0f;
    float width = 1.0f;
    float height = 1.0f;
    float innerRatio = 0.0f;
    std::vector<std::unique_ptr<PathCommand>> commands;

    void moveTo(float x, float y);
    void lineTo(float x, float y);
    // Always sweeps clockwise.
    void arcTo(float radiusX, float radiusY, float rotation, bool largeArc, float x, float y);
    void bezier2To(float controlX, float controlY, float x, float y);
    void closePath();

    // A new geometry of the outline with its box mapped onto the rectangle
    // at (offsetX, offsetY) of width × height.
    void createPathGeometry(std::shared_ptr<Platform::PathGeometry>& geometry, double offsetX, double offsetY,
                            double width, double height) const;
};

// The eight built-in outlines, built by the constructor. Angles run
// clockwise from straight up; polygons sit in the box of their circumscribed
// circle.
class FigurePathList {
public:
    static constexpr std::size_t count = 8;
    enum Index : std::size_t { Circle, Square, Triangle, Pentagon, Hexagon, Star, Heart, Diamond };
    FigurePathList();
    PathData& operator[](std::size_t index) { return entries_.at(index); }
    const PathData& operator[](std::size_t index) const { return entries_.at(index); }

private:
    std::array<PathData, count> entries_;
};

// One figure: a built-in outline (path set, file empty) or an SVG file (path
// null, file the full path).
struct FigureDefine {
    enum Kind : std::int32_t { Plain = 0, Background = 1, Square = 2, Circle = 3 };

    std::wstring name;
    const PathData* path = nullptr;
    std::wstring file;
    std::int32_t kind = Plain;

    // The figure drawn into a new width × height texture (format 0: the
    // working pixel format), or empty when a side is 0. The background takes
    // the scene's frame size (without a scene, the size given). Outlines
    // whose line covers their inside are filled; round corners draw the
    // outline with round caps and joins. The caller holds the GPU lock.
    void createImage(std::unique_ptr<Media::ResourceBuffer>& image, const Edit::Scene* scene, std::uint32_t width,
                     std::uint32_t height, const Media::ColorF& color, float lineWidth, bool roundCorners,
                     std::uint32_t format) const;
};

// The figures: the eight built-in ones, then the SVG files of "%Figure%" in
// file-list order, numbered from 0. The selection index (names) is the
// shared choice list of every figure item: value = figure number, text = the
// figure's name; a repeated name leads to its lowest number. Also the
// figure set the figure and mask items draw through.
class FigureList : public Effect::FigureSet {
public:
    static constexpr std::size_t builtInCount = 8;

    void fill(ResourceService& service);
    std::size_t size() const { return figures_.size(); }
    const FigureDefine& at(std::size_t number) const { return figures_.at(number); }

    // Empty for a number out of range.
    void createImage(std::unique_ptr<Media::ResourceBuffer>& image, std::int32_t number, const Edit::Scene* scene,
                     std::uint32_t width, std::uint32_t height, const Media::ColorF& color, float lineWidth,
                     bool roundCorners) const;
    // Filled, opaque, in the mask format; empty for a number out of range.
    void createMaskImage(std::unique_ptr<Media::ResourceBuffer>& image, std::int32_t number, const Edit::Scene* scene,
                         std::uint32_t width, std::uint32_t height) const;

    Effect::EffectItemSelect::SharedList& getNameList() override { return names; }
    std::unique_ptr<Media::ResourceBuffer> createImage(std::int32_t figure, Media::Direct3DService* device,
                                                       std::int32_t width, std::int32_t height,
                                                       const Media::ColorF& color, float lineWidth, bool flag) override;

    Effect::EffectItemSelect::SharedList names;

private:
    // A deque: the names index points into the figures' own strings.
    std::deque<FigureDefine> figures_;
};

// One transition wipe: a mask that grows from nothing (progress 0) to the
// whole frame (progress 1).
struct TransitionDefine {
    // Kinds.
    static constexpr std::int32_t kShape = 0; // a growing outline, or an image
    static constexpr std::int32_t kClock = 1;
    static constexpr std::int32_t kHorizontal = 2;
    static constexpr std::int32_t kVertical = 3;

    std::wstring name;
    // The built-in outline the wipe grows; null for an image wipe. Clock and
    // line wipes point at the square only to mark them as built in.
    const PathData* path = nullptr;
    // How far beyond the frame the shape grows at progress 1, as a multiple
    // of the frame size.
    float scale = 1.0f;
    std::wstring file; // full path of the PNG of an image wipe, else empty
    std::int32_t kind = kShape;

    // The mask for a width × height frame at progress (0 to 1) with a soft
    // edge of softEdge pixels, black with the mask in alpha (premultiplied),
    // in a new working-format texture handed over in out; out is emptied when
    // width or height is 0 or an image wipe's file gives no image. keepAspect
    // keeps a shape's proportions (its box is square, sized by the longer
    // side) and crops an image wipe's picture to cover the frame. Image wipes
    // share the shader table's constant block: make one at a time.
    void createImage(std::unique_ptr<Media::ResourceBuffer>& out, std::uint32_t width, std::uint32_t height,
                     float progress, std::int32_t softEdge, bool keepAspect) const;
};

// The wipes: the seven built-in ones, then one per PNG file in
// "%Transition%" (its grey levels give the order pixels are revealed in,
// dark first). A wipe's number is its position. The selection index maps
// numbers to names and names to the lowest number bearing them, for the
// choice items of a wipe number.
class TransitionList {
public:
    static constexpr const wchar_t* kFolderPattern = L"%Transition%/*.png";

    // Fills the list from the service's built-in outlines and the PNG files
    // of "%Transition%".
    void fill(ResourceService& service);
    // The same from the outlines and the PNG files matching pattern.
    void fill(FigurePathList& outlines, const std::wstring& pattern);

    std::size_t size() const { return transitions_.size(); }
    // The wipe at number; the caller checks the number against size().
    const TransitionDefine& operator[](std::size_t number) const { return transitions_[number]; }
    Effect::EffectItemSelect::SharedList& getSelection() { return selection_; }

private:
    // A deque keeps every wipe (and so the name the index points to) in place.
    std::deque<TransitionDefine> transitions_;
    Effect::EffectItemSelect::SharedList selection_;
};

// The wipe name of a PNG path: the file name without folder and without
// the text from its last "." on (a name without "." stays whole).
std::wstring transitionNameFromPath(const std::wstring& path);

// A work texture made on the first request by its generator and shared from
// then on. A generator that throws leaves it not made.
class LazyResourceBuffer {
public:
    using Generator = std::function<std::shared_ptr<Media::ResourceBuffer>()>;
    explicit LazyResourceBuffer(Generator generator) : generator_(std::move(generator)) {}
    ~LazyResourceBuffer();
    const std::shared_ptr<Media::ResourceBuffer>& get();

private:
    std::shared_ptr<Media::ResourceBuffer> buffer_;
    Generator generator_;
};

// The values of the two noise textures, 256 × 256, row by row.
// Permutation: every k / 65535 once, shuffled by the generator below.
std::vector<float> makePermutationValues();
// Noise: smoothed random values spread to −0.5 … 0.5.
std::vector<float> makeNoiseValues();
// One draw step of the seeded hash generator (System::SeededHash::next);
// both images continue from the state of seed 0, without seeding.
std::uint64_t advanceNoiseState(std::uint64_t state);
inline constexpr std::uint64_t kNoiseSeed = 0xe6664c4f32c445c6ULL;
inline constexpr std::uint32_t kNoiseSide = 256;

} // namespace Resource
