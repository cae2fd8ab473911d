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
#include "media/ComResource.h"
#include "platform/Draw2D.h"

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace Media {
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
};

// The font of glyph-outline text drawing: a face of the font registry with
// its size and the line metrics in pixels.
class FontFace {
public:
    // Looks the family up in the font registry (bold, italic) and takes that
    // face in place of the previous one, then fills the fields. Vertical
    // writing advances lines by the size and puts the ascent at half of it.
    void setFont(const wchar_t* familyName, float size, bool bold, bool italic, bool strikethrough, bool vertical);

    std::shared_ptr<const Platform::FontFace> face;
    float size = 0.0f;
    std::uint8_t vertical = 0;
    float lineHeight = 0.0f;
    float ascent = 0.0f;
    float strikethroughThickness = 0.0f; // 0 without strikethrough
    float strikethroughPosition = 0.0f;  // above the baseline, as the font gives it
    float scale = 0.0f;                  // pixels per design unit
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

// A built-in figure outline. So far an outline is its box alone; the path
// commands come with the figures.
struct PathData {
    float left = 0.0f;
    float top = 0.0f;
    float width = 1.0f;
    float height = 1.0f;
    float innerRatio = 0.0f;
};

// The eight built-in outlines: circle, square, triangle, pentagon, hexagon,
// star, heart, diamond.
class FigurePathList {
public:
    static constexpr std::size_t count = 8;
    PathData& operator[](std::size_t index) { return entries_.at(index); }

private:
    std::array<PathData, count> entries_;
};

// The figures. So far the list stays empty: it is filled once all other
// members exist, when figures are part of the program.
class FigureList {
public:
    void fill(ResourceService& service);
    std::size_t size() const { return count_; }

private:
    std::size_t count_ = 0;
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
// One step of the noise generator (64-bit state, all operations wrap).
std::uint64_t advanceNoiseState(std::uint64_t state);
inline constexpr std::uint64_t kNoiseSeed = 0xe6664c4f32c445c6ULL;
inline constexpr std::uint32_t kNoiseSide = 256;

} // namespace Resource
