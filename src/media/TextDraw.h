#pragma once

// Text objects: a wide text with inline control tags laid out into lines,
// horizontally or vertically, and drawn as glyph outlines with border, shadow
// and strike-through, or as colour glyphs.
//
// A text is processed in passes on one TextDraw. The first pass has no target
// and only measures: it records every line and computes the block's size and
// the margins that make room for borders, shadows and glyph overhang. The
// caller then makes a texture of ceil(width + left + right) × ceil(height +
// top + bottom) and runs a drawing pass on it, which draws the characters
// whose time has come. In split mode the drawing pass packs one cell per
// character into a layout texture instead, and splitImage cuts it into one
// image per character.
//
// Control tags ("<" letter ... ">"): "#text,decoration" colours (six hex
// digits or a preset colour name), "@family" font, "s size,family,BIS,border"
// size and style (size "*f" multiplies, "+n"/"-n" adds), "px,y,z" position
// ("+"/"-" move relative), "r rate" characters per second, "w s" or "w*f"
// wait, "c s" or "c*f" clear. A tag that does not parse is drawn as text.
//
// A TextDraw belongs to one thread at a time. The text is not copied: it must
// outlive the object.

#include "media/ColorHelper.h"
#include "platform/Draw2D.h"
#include "resource/DrawingResource.h"
#include "resource/FontGlyph.h"
#include "resource/StrokeStyleResource.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Media {

class ResourceBuffer;

class TextDraw : public Resource::StrokeStyleResource {
public:
    struct LineRecord {
        float height = 0.0f; // advance to the next line
        float ascent = 0.0f; // line top (vertical: right edge) to the glyph origin
        float start = 0.0f;  // offset of the line's start
        float end = 0.0f;    // cursor along the line at its end
    };

    // One drawn character of split mode.
    struct CharRecord {
        std::int32_t index = 0;
        float displayTime = 0.0f;
        std::int32_t cellX = 0;
        std::int32_t cellY = 0;
        std::int32_t cellWidth = 0;
        std::int32_t cellHeight = 0;
        float centerX = 0.0f; // cell centre relative to the block's content origin
        float centerY = 0.0f;
        float z = 0.0f;
    };

    // (image, index, display time, centre x, centre y, z); centres in block
    // image coordinates (margins included).
    using SplitCallback =
        std::function<void(std::unique_ptr<ResourceBuffer>, std::int32_t, float, float, float, float)>;

    // fontFamily empty: the style setting "DefaultFamily". size: em size in
    // pixels; border width = size × borderFactor; shadowStrength above 0 casts
    // a shadow and multiplies the decoration colour's alpha; alignment 0
    // start, 0.5 centre, 1 end; displayRate in characters per second (0 or
    // less: all at once); elapsedTime in seconds since the object began.
    TextDraw(const wchar_t* text, const wchar_t* fontFamily, float size, float borderFactor, float shadowStrength,
             bool roundStrokes, bool bold, bool italic, bool vertical, float alignment, float letterSpacing,
             float lineSpacing, double elapsedTime, double displayRate, const ColorF& textColor,
             const ColorF& decorationColor);
    ~TextDraw();
    TextDraw(const TextDraw&) = delete;
    TextDraw& operator=(const TextDraw&) = delete;

    // The part of the block picture that is made, in whole pixels of the
    // picture (origin at its top-left corner).
    struct PictureRect {
        std::uint32_t left = 0;
        std::uint32_t top = 0;
        std::uint32_t width = 0;
        std::uint32_t height = 0;
    };

    // One pass: measures without target (the first call must have none),
    // draws on the target otherwise.
    void drawLines(Platform::DrawTarget* target);
    // After the first pass: the picture to make. A side of the whole picture,
    // ceil(width + margins) or ceil(height + margins), that fits a texture
    // (ResourceBuffer::maxSide) is taken whole. A longer side shows only its
    // first maxSide pixels, and is cut further to the pixels that the
    // characters due at the elapsed time can reach there, an even count of
    // them: a character placed far away makes no picture of the largest
    // size. No character there gives an empty rectangle. Leaves the first
    // pass's results as they were.
    PictureRect pictureRect();
    // The drawing pass into the texture (working format), under the GPU
    // lock; nothing when the previous pass counted no character. The texture
    // holds the picture from its top-left corner, or the part of it at
    // (part.left, part.top).
    void draw(ResourceBuffer& buffer);
    void draw(ResourceBuffer& buffer, const PictureRect& part);
    // After a drawing pass in split mode on the layout texture: the callback
    // gets each character's cell as an image of its own, in drawing order;
    // a cell outside the layout texture gets no image and no call. An empty
    // callback throws std::bad_function_call.
    void splitImage(const ResourceBuffer& layout, const SplitCallback& callback);

    // The steps of a pass, for callers that only need the display time.
    void resetState();
    // Lays out one line; false when the text ended with it.
    bool layoutLine();
    void endLine();

    // Results of the first pass.
    float width = 0.0f;
    float height = 0.0f;
    float marginLeft = 0.0f;
    float marginRight = 0.0f;
    float marginTop = 0.0f;
    float marginBottom = 0.0f;
    std::int32_t charIndex = 0; // after a pass: the characters laid out
    double displayTime = 0.0;   // display time reached
    float layoutWidth = 0.0f;   // size of the split-mode layout
    float layoutHeight = 0.0f;

    bool measured = false;
    bool split = false; // set by the caller before drawing in split mode
    std::vector<CharRecord> charRecords;
    std::vector<LineRecord> lineRecords;

private:
    void beginLine();
    void layoutCharacter(std::uint32_t codePoint);
    void setFont(const std::wstring& family, float size, float borderWidth, bool bold, bool italic, bool strikethrough);
    void setColors(const ColorF& text, const ColorF& decoration);
    void growLine();
    bool parseTag();
    void setGlyph(std::uint32_t codePoint);
    void drawCharacter();
    void drawGlyph(float x, float y);
    // Widens the ink box by the pixels the current glyph can touch when drawn
    // at (x, y) of the picture.
    void widenInk(float x, float y);
    bool drawColorGlyph(float x, float y);
    void flushStrikeLine();

    bool tagColor(const wchar_t* at, const wchar_t* end);
    bool tagFont(const wchar_t* at, const wchar_t* end);
    bool tagSize(const wchar_t* at, const wchar_t* end);
    bool tagPosition(const wchar_t* at, const wchar_t* end);
    bool tagRate(const wchar_t* at, const wchar_t* end);
    bool tagWait(const wchar_t* at, const wchar_t* end);
    bool tagClear(const wchar_t* at, const wchar_t* end);

    // Settings.
    const wchar_t* text_;
    const wchar_t* textEnd_;
    std::wstring family_;
    float size_;
    float borderFactor_;
    float shadowStrength_;
    bool roundStrokes_;
    bool bold_;
    bool italic_;
    bool vertical_;
    float alignment_;
    float letterSpacing_;
    float lineSpacing_;
    double elapsedTime_;
    double displayRate_;
    ColorF textColor_;
    ColorF decorationColor_;

    // Pass state.
    Platform::DrawTarget* target_ = nullptr;
    // A pass without target that gathers the ink box of the characters due,
    // in picture pixels (pictureRect), instead of drawing them.
    bool gatheringInk_ = false;
    double inkLeft_ = 0.0;
    double inkTop_ = 0.0;
    double inkRight_ = 0.0;
    double inkBottom_ = 0.0;
    // Where the drawn part of the picture starts (draw).
    float pictureLeft_ = 0.0f;
    float pictureTop_ = 0.0f;
    const wchar_t* read_ = nullptr;
    const wchar_t* close_ = nullptr; // the first ">" at or after the last tag's letter; none yet in this pass
    float x_ = 0.0f;
    float y_ = 0.0f;
    float z_ = 0.0f;
    LineRecord line_;
    std::size_t lineIndex_ = 0;

    std::wstring currentFamily_;
    float fontSize_ = 0.0f;
    float borderWidth_ = 0.0f;
    Resource::FontFace fontFace_;
    Resource::FontGlyph glyph_;
    const Platform::StrokeStyle* strokeStyle_ = nullptr;
    float shadowOffset_ = 0.0f;
    float leadInset_ = 0.0f;
    float trailInset_ = 0.0f;

    ColorF currentTextColor_;
    ColorF currentDecorationColor_;
    std::shared_ptr<Platform::SolidColorBrush> textBrush_;
    std::shared_ptr<Platform::SolidColorBrush> decorationBrush_;

    double interval_ = 0.0;
    std::int32_t counter_ = 0;
    std::int32_t firstVisible_ = 0;

    float rowX_ = 0.0f;
    float rowY_ = 0.0f;
    float rowHeight_ = 0.0f;
    float cellX_ = 0.0f;
    float cellY_ = 0.0f;
    float cellWidth_ = 0.0f;
    float cellHeight_ = 0.0f;

    struct StrikeSegment {
        bool pending = false;
        float across = 0.0f;
        float thickness = 0.0f;
        float start = 0.0f;
        float end = 0.0f;
    } strike_;
};

} // namespace Media
