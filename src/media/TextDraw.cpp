#include "media/TextDraw.h"

#include "effect/PaletteManager.h"
#include "media/RenderTargetDirect3D.h"
#include "media/ResourceBuffer.h"
#include "resource/DrawingResource.h"
#include "setting/SettingValue.h"
#include "system/Exception.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <cwchar>
#include <exception>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string_view>

namespace Media {

namespace {

constexpr std::int32_t kFailed = static_cast<std::int32_t>(0x80004005); // E_FAIL
constexpr float kMinSize = 1.0f;
constexpr float kMaxSize = 1000.0f;

// The tags, matched at the read position (the letter after "<") as these
// expressions (ECMAScript grammar) would match them, with the same groups:
//   colour   ^#([^,>]*)?(?:,([^,>]*))?>
//   font     ^@([^>]*)?>
//   size     ^s([*+-]?[0-9.]+)?(?:,([^,>]*))?(?:,([BIS]*))?(?:,([0-9.]+))?>
//   position ^p([+-]?[0-9.]+)?(?:,([+-]?[0-9.]+))?(?:,([+-]?[0-9.]+))?>
//   rate     ^r([0-9.]+)?>
//   wait     ^w([*]?[0-9.]+)>
//   clear    ^c([*]?[0-9.]+)?>
// No group may hold a ">", so a match ends at the first one. The matching is
// written out rather than left to a backtracking matcher, whose recursion
// grows with the length of the text it reads.
struct Part {
    bool matched = false;
    std::wstring_view text;
    std::wstring str() const { return std::wstring(text); }
};

struct TagMatch {
    std::array<Part, 5> group; // 1..4 as in the expressions
    const Part& operator[](std::size_t index) const { return group[index]; }
};

// The text between the letter and the ">", split at every ",".
std::vector<std::wstring_view> segments(const wchar_t* at, const wchar_t* end)
{
    std::vector<std::wstring_view> parts;
    const wchar_t* start = at + 1;
    const wchar_t* close = end - 1;
    for (const wchar_t* cursor = start;; ++cursor) {
        if (cursor == close || *cursor == L',') {
            parts.emplace_back(start, static_cast<std::size_t>(cursor - start));
            if (cursor == close)
                return parts;
            start = cursor + 1;
        }
    }
}

// [prefixes]?[0-9.]+
bool isNumber(std::wstring_view text, std::wstring_view prefixes)
{
    if (!text.empty() && prefixes.find(text[0]) != std::wstring_view::npos)
        text.remove_prefix(1);
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](wchar_t c) { return (c >= L'0' && c <= L'9') || c == L'.'; });
}

// [BIS]*
bool isStyle(std::wstring_view text)
{
    return std::all_of(text.begin(), text.end(), [](wchar_t c) { return c == L'B' || c == L'I' || c == L'S'; });
}

std::optional<TagMatch> matchColor(const wchar_t* at, const wchar_t* end)
{
    const std::vector<std::wstring_view> parts = segments(at, end);
    if (parts.size() > 2)
        return std::nullopt;
    TagMatch match;
    match.group[1] = {true, parts[0]};
    if (parts.size() == 2)
        match.group[2] = {true, parts[1]};
    return match;
}

std::optional<TagMatch> matchFont(const wchar_t* at, const wchar_t* end)
{
    TagMatch match;
    match.group[1] = {true, std::wstring_view(at + 1, static_cast<std::size_t>(end - 1 - (at + 1)))};
    return match;
}

std::optional<TagMatch> matchSize(const wchar_t* at, const wchar_t* end)
{
    const std::vector<std::wstring_view> parts = segments(at, end);
    TagMatch match;
    if (!parts[0].empty()) {
        if (!isNumber(parts[0], L"*+-"))
            return std::nullopt;
        match.group[1] = {true, parts[0]};
    }
    if (parts.size() >= 2)
        match.group[2] = {true, parts[1]};
    // After the family: a style, a border, or a style and a border. (Leaving
    // the family out never lets more text match.)
    if (parts.size() == 3) {
        if (isStyle(parts[2]))
            match.group[3] = {true, parts[2]};
        else if (isNumber(parts[2], L""))
            match.group[4] = {true, parts[2]};
        else
            return std::nullopt;
    } else if (parts.size() == 4) {
        if (!isStyle(parts[2]) || !isNumber(parts[3], L""))
            return std::nullopt;
        match.group[3] = {true, parts[2]};
        match.group[4] = {true, parts[3]};
    } else if (parts.size() > 4) {
        return std::nullopt;
    }
    return match;
}

std::optional<TagMatch> matchPosition(const wchar_t* at, const wchar_t* end)
{
    const std::vector<std::wstring_view> parts = segments(at, end);
    if (parts.size() > 3)
        return std::nullopt;
    TagMatch match;
    for (std::size_t index = 0; index < parts.size(); ++index) {
        if (index == 0 && parts[0].empty())
            continue;
        if (!isNumber(parts[index], L"+-"))
            return std::nullopt;
        match.group[index + 1] = {true, parts[index]};
    }
    return match;
}

// One optional (or required) number with the given prefixes and no comma.
std::optional<TagMatch> matchSingle(const wchar_t* at, const wchar_t* end, std::wstring_view prefixes, bool required)
{
    const std::vector<std::wstring_view> parts = segments(at, end);
    if (parts.size() != 1)
        return std::nullopt;
    TagMatch match;
    if (parts[0].empty())
        return required ? std::nullopt : std::optional<TagMatch>(match);
    if (!isNumber(parts[0], prefixes))
        return std::nullopt;
    match.group[1] = {true, parts[0]};
    return match;
}

bool isHexColor(std::wstring_view text)
{
    return text.size() == 6 && std::all_of(text.begin(), text.end(), [](wchar_t c) {
               return (c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'f') || (c >= L'A' && c <= L'F');
           });
}

bool present(const Part& part)
{
    return part.matched && !part.text.empty();
}

// The longest number at the start of the digits and points ("1.5.2" reads
// 1.5); throws std::invalid_argument when there is none ("." or "..").
// Locale-free.
float readNumber(const std::wstring& text)
{
    std::string narrow;
    narrow.reserve(text.size());
    for (wchar_t c : text)
        narrow += static_cast<char>(c >= 0 && c < 0x80 ? c : '?');
    float value = 0.0f;
    const auto [end, error] = std::from_chars(narrow.data(), narrow.data() + narrow.size(), value);
    if (error != std::errc() || end == narrow.data())
        throw std::invalid_argument("text tag: no number");
    return value;
}

// A value that may start with "+" or "-" (relative) or "*" (a factor): the
// sign or star and the number after it.
struct SignedValue {
    wchar_t prefix = 0;
    float number = 0.0f;
};
SignedValue readSigned(const std::wstring& text)
{
    SignedValue value;
    if (!text.empty() && (text[0] == L'+' || text[0] == L'-' || text[0] == L'*')) {
        value.prefix = text[0];
        value.number = readNumber(text.substr(1));
    } else {
        value.number = readNumber(text);
    }
    return value;
}

float relativeTo(float current, const SignedValue& value)
{
    if (value.prefix == L'+')
        return current + value.number;
    if (value.prefix == L'-')
        return current - value.number;
    return value.number;
}

// A colour part: six hex digits, else a preset colour of the palettes; an
// absent or empty part or an unknown name leaves the colour.
void readColorPart(const Part& part, ColorF& color)
{
    if (!present(part))
        return;
    const std::wstring text = part.str();
    if (isHexColor(text)) {
        color = ColorHelper::parseHexWToFloat(text);
        return;
    }
    if (const Effect::PaletteManager* palettes = Effect::PaletteManager::current()) {
        Effect::Palette::Color preset;
        if (palettes->findPresetColor(text, preset))
            color = {preset.color[0], preset.color[1], preset.color[2], preset.color[3]};
    }
}

std::wstring objectFamily(const wchar_t* family)
{
    if (family != nullptr && family[0] != 0)
        return family;
    return Setting::DefaultFamily.get();
}

} // namespace

TextDraw::TextDraw(const wchar_t* text, const wchar_t* fontFamily, float size, float borderFactor, float shadowStrength,
                   bool roundStrokes, bool bold, bool italic, bool vertical, float alignment, float letterSpacing,
                   float lineSpacing, double elapsedTime, double displayRate, const ColorF& textColor,
                   const ColorF& decorationColor)
    : text_(text != nullptr ? text : L""),
      textEnd_(text_ + std::wcslen(text_)),
      family_(objectFamily(fontFamily)),
      size_(size),
      borderFactor_(borderFactor),
      shadowStrength_(shadowStrength),
      roundStrokes_(roundStrokes),
      bold_(bold),
      italic_(italic),
      vertical_(vertical),
      alignment_(alignment),
      letterSpacing_(letterSpacing),
      lineSpacing_(lineSpacing),
      elapsedTime_(elapsedTime),
      displayRate_(displayRate),
      textColor_(textColor),
      decorationColor_(decorationColor)
{
}

TextDraw::~TextDraw() = default;

void TextDraw::resetState()
{
    setFont(family_, size_, size_ * borderFactor_, bold_, italic_, false);
    setColors(textColor_, decorationColor_);
    interval_ = displayRate_ > 0.0 ? 1.0 / displayRate_ : 0.0;
    read_ = text_;
    close_ = nullptr;
    currentFamily_ = family_;
    x_ = y_ = z_ = 0.0f;
    if (!measured) {
        width = height = 0.0f;
        marginLeft = marginRight = marginTop = marginBottom = 0.0f;
        firstVisible_ = 0;
    }
    // Vertical lines run right to left: from the block's right edge once it
    // is known; the measuring pass runs from 0 into negative x.
    if (vertical_)
        x_ = measured ? width : 0.0f;
    displayTime = 0.0;
    counter_ = 0;
    charIndex = 0;
    lineIndex_ = 0;
    rowY_ = 0.0f;
    layoutWidth = layoutHeight = 0.0f;
    strike_ = {};
}

void TextDraw::drawLines(Platform::DrawTarget* target)
{
    target_ = target;
    resetState();
    for (;;) {
        const bool more = layoutLine();
        endLine();
        // The block's size is the first pass's; later passes only move on.
        if (!vertical_) {
            const float next = y_ + line_.height;
            if (!measured)
                height = std::max(height, next);
            y_ = next + lineSpacing_;
        } else {
            const float next = x_ - line_.height;
            if (!measured)
                width = std::max(width, -next);
            x_ = next - lineSpacing_;
        }
        if (measured && displayTime > elapsedTime_) {
            flushStrikeLine(); // nothing later can be due
            return;
        }
        flushStrikeLine();
        if (!more) {
            measured = true;
            return;
        }
    }
}

void TextDraw::beginLine()
{
    if (lineIndex_ < lineRecords.size()) {
        line_ = lineRecords[lineIndex_];
    } else {
        line_ = {fontFace_.lineHeight, fontFace_.ascent, 0.0f, 0.0f};
    }
    float along = line_.start;
    if (line_.end > 0.0f)
        along += ((vertical_ ? height : width) - line_.end) * alignment_;
    if (vertical_)
        y_ = along;
    else
        x_ = along;
    rowX_ = 0.0f;
    rowHeight_ = 0.0f;
}

void TextDraw::endLine()
{
    if (lineIndex_ >= lineRecords.size()) {
        LineRecord record = line_;
        record.end = vertical_ ? y_ : x_;
        lineRecords.push_back(record);
    }
    ++lineIndex_;
    layoutWidth = std::max(layoutWidth, rowX_);
    rowY_ += rowHeight_;
    layoutHeight = std::max(layoutHeight, rowY_);
}

bool TextDraw::layoutLine()
{
    beginLine();
    for (;;) {
        const std::uint32_t unit = static_cast<std::uint32_t>(*read_);
        if (unit == 0)
            return false;
        ++read_;
        if (unit == L'\n')
            return true;
        std::uint32_t codePoint = unit;
        if (unit == L'<') {
            if (parseTag())
                continue;
        } else if (unit < 0x20) {
            continue; // carriage return, tab and other controls: not drawn, no advance
        } else if (unit >= 0xD800 && unit <= 0xDBFF) {
            const std::uint32_t low = static_cast<std::uint32_t>(*read_);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                codePoint = (unit - 0xD800) * 0x400 + (low - 0xDC00) + 0x10000;
                ++read_;
            }
        }
        layoutCharacter(codePoint);
    }
}

void TextDraw::layoutCharacter(std::uint32_t codePoint)
{
    setGlyph(codePoint);
    if (charIndex >= firstVisible_ && displayTime <= elapsedTime_) {
        if (target_ != nullptr)
            drawCharacter();
        else if (gatheringInk_)
            widenInk(marginLeft + x_, marginTop + y_);
    }

    const float spacing = letterSpacing_;
    const float spacingPlus = std::max(spacing, 0.0f);
    if (!vertical_) {
        if (!measured) {
            width = std::max(width, x_ + glyph_.advanceWidth + spacingPlus);
            height = std::max(height, y_ + line_.height);
        }
        x_ += glyph_.advanceWidth + spacing;
    } else {
        if (!measured) {
            height = std::max(height, y_ + glyph_.advanceHeight + spacingPlus);
            width = std::max(width, line_.height - x_);
        }
        y_ += glyph_.advanceHeight + spacing;
    }
    ++charIndex;
    ++counter_;
    displayTime += interval_;
}

void TextDraw::setFont(const std::wstring& family, float size, float borderWidth, bool bold, bool italic,
                       bool strikethrough)
{
    size = std::clamp(size, kMinSize, kMaxSize);
    borderWidth = std::max(borderWidth, 0.0f);
    fontFace_.setFont(family.c_str(), size, bold, italic, strikethrough, vertical_);
    fontSize_ = size;
    borderWidth_ = borderWidth;
    // The round style is only needed while drawing; the platform's default
    // stroke (flat caps, miter joins) is the null style.
    strokeStyle_ = nullptr;
    if (roundStrokes_ && target_ != nullptr && strokeStyleList != nullptr)
        strokeStyle_ = (*strokeStyleList)[2].createResource();
    shadowOffset_ = shadowStrength_ > 0.0f ? size * 0.05f : 0.0f;
    // Half the border lies outside the outline; the shadow lies below and to
    // the right.
    leadInset_ = borderWidth * 0.5f + 1.0f;
    trailInset_ = leadInset_ + shadowOffset_;
}

void TextDraw::setColors(const ColorF& text, const ColorF& decoration)
{
    if (target_ == nullptr)
        return;
    currentTextColor_ = text;
    currentDecorationColor_ = decoration;
    const float textRgba[4] = {text.r, text.g, text.b, text.a};
    float decorationRgba[4] = {decoration.r, decoration.g, decoration.b, decoration.a};
    if (shadowStrength_ > 0.0f)
        decorationRgba[3] *= shadowStrength_;
    textBrush_ = Resource::ColorBrush::create(target_, textRgba);
    decorationBrush_ = Resource::ColorBrush::create(target_, decorationRgba);
}

void TextDraw::growLine()
{
    if (fontFace_.lineHeight > line_.height) {
        line_.height = fontFace_.lineHeight;
        line_.ascent = fontFace_.ascent;
    }
}

bool TextDraw::parseTag()
{
    const wchar_t* at = read_;
    const wchar_t letter = *at;
    // These tags change the colour, the font or the position: the line
    // struck through so far is drawn first, whether the tag parses or not.
    if (letter == L'#' || letter == L'@' || letter == L'p' || letter == L's')
        flushStrikeLine();
    // Every tag ends at the first ">" (no part may hold one): the expression
    // only sees the text up to it, which also bounds the matcher's depth on a
    // long text without ">". The read position only moves forward in a pass,
    // so the ">" found for an earlier "<" is still the first one for this
    // one unless it lies behind: the text is searched once per pass, not
    // once per "<" (a text of many "<" and no ">" would be quadratic).
    if (close_ == nullptr || close_ < at)
        close_ = std::find(at, textEnd_, L'>');
    const wchar_t* close = close_;
    if (close == textEnd_)
        return false;
    const wchar_t* end = close + 1;
    try {
        switch (letter) {
        case L'#':
            return tagColor(at, end);
        case L'@':
            return tagFont(at, end);
        case L's':
            return tagSize(at, end);
        case L'p':
            return tagPosition(at, end);
        case L'r':
            return tagRate(at, end);
        case L'w':
            return tagWait(at, end);
        case L'c':
            return tagClear(at, end);
        default:
            return false;
        }
    } catch (const std::exception&) {
        // A number that does not convert or a failing font: the tag is text.
        read_ = at;
        return false;
    }
}

bool TextDraw::tagColor(const wchar_t* at, const wchar_t* end)
{
    const std::optional<TagMatch> found = matchColor(at, end);
    if (!found)
        return false;
    const TagMatch& match = *found;
    // Both start from the object's colours, not from the current ones.
    ColorF text = textColor_;
    ColorF decoration = decorationColor_;
    readColorPart(match[1], text);
    readColorPart(match[2], decoration);
    setColors(text, decoration);
    read_ = end;
    return true;
}

bool TextDraw::tagFont(const wchar_t* at, const wchar_t* end)
{
    const std::optional<TagMatch> found = matchFont(at, end);
    if (!found)
        return false;
    const TagMatch& match = *found;
    const std::wstring family = present(match[1]) ? match[1].str() : family_;
    setFont(family, fontSize_, borderWidth_, bold_, italic_, false);
    currentFamily_ = family;
    growLine();
    read_ = end;
    return true;
}

bool TextDraw::tagSize(const wchar_t* at, const wchar_t* end)
{
    const std::optional<TagMatch> found = matchSize(at, end);
    if (!found)
        return false;
    const TagMatch& match = *found;
    float size = size_;
    if (match[1].matched) {
        const SignedValue value = readSigned(match[1].str());
        size = value.prefix == L'*' ? fontSize_ * value.number : relativeTo(fontSize_, value);
    }
    size = std::clamp(size, kMinSize, kMaxSize);
    // A family named here serves this font only.
    const std::wstring family = present(match[2]) ? match[2].str() : currentFamily_;
    bool bold = bold_;
    bool italic = italic_;
    bool strikethrough = false;
    if (match[3].matched) {
        const std::wstring style = match[3].str();
        bold = style.find(L'B') != std::wstring::npos;
        italic = style.find(L'I') != std::wstring::npos;
        strikethrough = style.find(L'S') != std::wstring::npos;
    }
    // Without a border part: the object's border at the base size.
    const float border = match[4].matched ? std::min(readNumber(match[4].str()), size) : borderFactor_ * size_;
    setFont(family, size, border, bold, italic, strikethrough);
    growLine();
    read_ = end;
    return true;
}

bool TextDraw::tagPosition(const wchar_t* at, const wchar_t* end)
{
    const std::optional<TagMatch> found = matchPosition(at, end);
    if (!found)
        return false;
    const TagMatch& match = *found;
    if (!match[1].matched || !match[2].matched)
        return false;
    const float x = relativeTo(x_, readSigned(match[1].str()));
    const float y = relativeTo(y_, readSigned(match[2].str()));
    const float z = match[3].matched ? relativeTo(z_, readSigned(match[3].str())) : z_;
    x_ = x;
    y_ = y;
    z_ = z;
    read_ = end;
    return true;
}

bool TextDraw::tagRate(const wchar_t* at, const wchar_t* end)
{
    const std::optional<TagMatch> found = matchSingle(at, end, L"", false);
    if (!found)
        return false;
    const TagMatch& match = *found;
    if (match[1].matched) {
        const double rate = readNumber(match[1].str());
        interval_ = rate > 0.0 ? 1.0 / rate : 0.0;
    } else {
        interval_ = displayRate_ > 0.0 ? 1.0 / displayRate_ : 0.0;
    }
    read_ = end;
    return true;
}

bool TextDraw::tagWait(const wchar_t* at, const wchar_t* end)
{
    const std::optional<TagMatch> found = matchSingle(at, end, L"*", true);
    if (!found)
        return false;
    const TagMatch& match = *found;
    const SignedValue value = readSigned(match[1].str());
    if (value.prefix == L'*') {
        // The pause grows with the text shown since the last wait or clear.
        displayTime += static_cast<double>(value.number) * counter_;
        counter_ = 0;
    } else {
        displayTime += value.number;
    }
    read_ = end;
    return true;
}

bool TextDraw::tagClear(const wchar_t* at, const wchar_t* end)
{
    const std::optional<TagMatch> found = matchSingle(at, end, L"*", false);
    if (!found)
        return false;
    const TagMatch& match = *found;
    if (match[1].matched) {
        const SignedValue value = readSigned(match[1].str());
        displayTime += value.prefix == L'*' ? static_cast<double>(value.number) * counter_ : value.number;
    }
    counter_ = 0;
    read_ = end;
    // From its moment on, the page before the tag is gone.
    if (elapsedTime_ >= displayTime)
        firstVisible_ = charIndex;
    endLine();
    if (!vertical_)
        y_ = 0.0f;
    else
        x_ = measured ? width : 0.0f;
    beginLine();
    rowY_ = 0.0f; // the new page reuses the cell rows of the one before
    if (*read_ == L'\n')
        ++read_;
    return true;
}

void TextDraw::setGlyph(std::uint32_t codePoint)
{
    if (vertical_)
        glyph_.setGlyphVertical(fontFace_, codePoint, line_.ascent);
    else
        glyph_.setGlyph(fontFace_, codePoint, line_.ascent);

    const float lead = leadInset_;
    const float trail = trailInset_;
    if (!measured) {
        // A glyph reaching before the line's start moves the line; then the
        // margins grow to hold the glyph with its border and shadow.
        if (!vertical_) {
            if (x_ + glyph_.leftSideBearing < 0.0f) {
                x_ -= glyph_.leftSideBearing;
                line_.start -= glyph_.leftSideBearing;
            }
            marginLeft = std::max(marginLeft, lead - glyph_.leftSideBearing - x_);
            marginRight = std::max(marginRight, trail - glyph_.rightSideBearing);
            marginTop = std::max(marginTop, lead - glyph_.topSideBearing - y_);
            marginBottom = std::max(marginBottom, trail - glyph_.bottomSideBearing);
        } else {
            if (y_ + glyph_.topSideBearing < 0.0f) {
                y_ -= glyph_.topSideBearing;
                line_.start -= glyph_.topSideBearing;
            }
            marginTop = std::max(marginTop, lead - glyph_.topSideBearing - y_);
            marginBottom = std::max(marginBottom, trail - glyph_.bottomSideBearing);
            marginRight = std::max(marginRight, trail + x_ - glyph_.rightSideBearing);
            marginLeft = std::max(marginLeft, lead - glyph_.leftSideBearing);
        }
    }

    if (!vertical_) {
        cellWidth_ = std::ceil(glyph_.overhangRight + glyph_.overhangLeft + trail + lead + glyph_.advanceWidth);
        cellHeight_ = std::ceil(glyph_.overhangBottom + glyph_.overhangTop + trail + lead + fontFace_.lineHeight);
    } else {
        cellWidth_ = std::ceil(glyph_.overhangRight + glyph_.overhangLeft + trail + lead + fontFace_.lineHeight);
        cellHeight_ = std::ceil(glyph_.overhangBottom + glyph_.overhangTop + trail + lead + glyph_.advanceHeight);
    }
    cellX_ = std::ceil(rowX_);
    cellY_ = std::ceil(rowY_);
    rowX_ += cellWidth_;
    rowHeight_ = std::max(rowHeight_, cellHeight_);
}

void TextDraw::drawCharacter()
{
    if (!split) {
        drawGlyph(marginLeft + x_ - pictureLeft_, marginTop + y_ - pictureTop_);
        return;
    }
    // In its cell the glyph sits inside its overhang and insets, on the
    // baseline of its own font.
    const float a = fontFace_.ascent - line_.ascent;
    float insetX = glyph_.overhangLeft + leadInset_;
    float insetY = glyph_.overhangTop + trailInset_;
    if (vertical_)
        insetX += a + line_.height;
    else
        insetY += a;
    CharRecord record;
    record.index = charIndex;
    record.displayTime = static_cast<float>(displayTime);
    record.cellX = static_cast<std::int32_t>(cellX_);
    record.cellY = static_cast<std::int32_t>(cellY_);
    record.cellWidth = static_cast<std::int32_t>(cellWidth_);
    record.cellHeight = static_cast<std::int32_t>(cellHeight_);
    record.centerX = cellWidth_ * 0.5f + x_ - insetX;
    record.centerY = cellHeight_ * 0.5f + y_ - insetY;
    record.z = z_;
    charRecords.push_back(record);
    drawGlyph(cellX_ + insetX, cellY_ + insetY);
}

void TextDraw::drawGlyph(float x, float y)
{
    constexpr const char* place = "Media::TextDraw::drawGlyph";
    const float gx = x + glyph_.originX;
    const float gy = y + glyph_.originY;
    if (drawColorGlyph(gx, gy))
        return; // colour glyphs get no shadow, border or strike-through

    Platform::PathGeometry outline;
    try {
        outline = glyph_.face->glyphOutline(glyph_.glyphIndex, fontFace_.size);
    } catch (const std::exception& error) {
        throw System::makeHResultException("font.get()->GetGlyphRunOutline", place, kFailed, error.what());
    }
    if (shadowOffset_ > 0.0f)
        RenderTargetDirect3D::drawGeometryOn(*target_, &outline, decorationBrush_.get(), gx + shadowOffset_,
                                             gy + shadowOffset_, decorationBrush_.get(), borderWidth_, strokeStyle_);
    // With a shadow the border takes the text's colour: the shadow carries
    // the decoration colour.
    const Platform::Brush* border = shadowOffset_ > 0.0f ? textBrush_.get() : decorationBrush_.get();
    RenderTargetDirect3D::drawGeometryOn(*target_, &outline, textBrush_.get(), gx, gy, border, borderWidth_,
                                         strokeStyle_);

    if (fontFace_.strikethroughThickness > 0.0f && !split) {
        StrikeSegment segment;
        segment.pending = true;
        segment.thickness = fontFace_.strikethroughThickness;
        if (!vertical_) {
            segment.across = gy - fontFace_.strikethroughPosition;
            segment.start = gx;
            segment.end = gx + glyph_.advanceWidth;
        } else {
            segment.across = x - line_.height * 0.5f;
            segment.start = y;
            segment.end = y + glyph_.advanceHeight;
        }
        if (strike_.pending && strike_.across == segment.across && strike_.thickness == segment.thickness) {
            strike_.start = std::min(strike_.start, segment.start);
            strike_.end = std::max(strike_.end, segment.end);
        } else {
            flushStrikeLine();
            strike_ = segment;
        }
    }
}

bool TextDraw::drawColorGlyph(float x, float y)
{
    std::vector<Platform::ColorGlyphLayer> layers;
    if (!glyph_.face->colorGlyph(glyph_.glyphIndex, fontFace_.size, layers))
        return false;
    for (const Platform::ColorGlyphLayer& layer : layers) {
        if (layer.outline) {
            const Platform::PathGeometry placed = layer.outline->translated(x, y);
            if (layer.foreground) {
                target_->fillGeometry(placed, *textBrush_);
            } else {
                target_->fillGeometry(placed, *Resource::ColorBrush::create(target_, layer.color));
            }
        } else if (layer.bitmap) {
            const Platform::RectF destination{layer.destination.left + x, layer.destination.top + y,
                                              layer.destination.right + x, layer.destination.bottom + y};
            target_->drawBitmap(*layer.bitmap, destination, 1.0f, Platform::Interpolation::Linear);
        }
    }
    return true;
}

void TextDraw::flushStrikeLine()
{
    if (!strike_.pending)
        return;
    strike_.pending = false;
    if (target_ == nullptr)
        return;
    const float b = borderWidth_;
    const float t = strike_.thickness;
    Platform::PointF from;
    Platform::PointF to;
    if (!vertical_) {
        from = {strike_.start + b * 0.5f, strike_.across + t * 0.5f};
        to = {strike_.end - b * 0.5f, strike_.across + t * 0.5f};
    } else {
        from = {strike_.across, strike_.start + b * 0.5f};
        to = {strike_.across, strike_.end - b * 0.5f};
    }
    if (shadowOffset_ > 0.0f)
        target_->drawLine({from.x + shadowOffset_, from.y + shadowOffset_},
                          {to.x + shadowOffset_, to.y + shadowOffset_}, *decorationBrush_, b + t, strokeStyle_);
    if (b > 0.0f)
        target_->drawLine(from, to, *decorationBrush_, b + t, strokeStyle_);
    target_->drawLine(from, to, *textBrush_, t, strokeStyle_);
}

void TextDraw::widenInk(float x, float y)
{
    // Generous: the glyph's advance box at its origin, grown by an em on
    // every side and by two above the baseline (outlines that overhang,
    // colour glyph bitmaps), and by the border and shadow insets. Only the
    // part within the largest texture counts: the rest is never made.
    const double gx = x + glyph_.originX;
    const double gy = y + glyph_.originY;
    const double em = fontFace_.size;
    const double pad = em + leadInset_ + trailInset_;
    const double along = std::max({glyph_.advanceWidth, glyph_.advanceHeight, fontFace_.lineHeight, line_.height});
    constexpr double limit = ResourceBuffer::maxSide;
    const double left = std::max(std::min<double>(x, gx) - pad, 0.0);
    const double top = std::max(std::min<double>(y, gy) - em - pad, 0.0);
    const double right = std::min(std::max<double>(x, gx) + along + pad, limit);
    const double bottom = std::min(std::max<double>(y, gy) + along + pad, limit);
    if (!(left < right) || !(top < bottom))
        return;
    inkLeft_ = std::min(inkLeft_, left);
    inkTop_ = std::min(inkTop_, top);
    inkRight_ = std::max(inkRight_, right);
    inkBottom_ = std::max(inkBottom_, bottom);
}

TextDraw::PictureRect TextDraw::pictureRect()
{
    // One side: [first, first + count) of the picture's pixels.
    struct Side {
        std::uint32_t first = 0;
        std::uint32_t count = 0;
    };
    constexpr double limit = ResourceBuffer::maxSide;
    // Summed as the callers have always sized the texture.
    const float extentX = width + marginLeft + marginRight;
    const float extentY = height + marginTop + marginBottom;
    const auto whole = [&](float extent) { return !(extent > 0.0f) || std::ceil(extent) <= limit; };
    const auto wholeSide = [](float extent) {
        return extent > 0.0f ? Side{0, static_cast<std::uint32_t>(std::ceil(extent))} : Side{};
    };
    if (whole(extentX) && whole(extentY))
        return {0, 0, wholeSide(extentX).count, wholeSide(extentY).count};

    // A side too long for a texture: the ink of the characters due, found by
    // a pass like the drawing one that draws nothing. The first pass's
    // results stay as they were.
    const std::int32_t keptCount = charIndex;
    const double keptTime = displayTime;
    const float keptLayoutWidth = layoutWidth;
    const float keptLayoutHeight = layoutHeight;
    inkLeft_ = inkTop_ = std::numeric_limits<double>::infinity();
    inkRight_ = inkBottom_ = -std::numeric_limits<double>::infinity();
    gatheringInk_ = true;
    struct Stop {
        bool& flag;
        ~Stop() { flag = false; }
    } stop{gatheringInk_};
    drawLines(nullptr);
    charIndex = keptCount;
    displayTime = keptTime;
    layoutWidth = keptLayoutWidth;
    layoutHeight = keptLayoutHeight;

    const auto cutSide = [&](float extent, double inkFirst, double inkLast) {
        if (whole(extent))
            return wholeSide(extent);
        const double first = std::floor(inkFirst);
        const double last = std::ceil(inkLast);
        if (!(last > first))
            return Side{};
        Side side{static_cast<std::uint32_t>(first), static_cast<std::uint32_t>(last - first)};
        // An even count keeps the pivot on whole pixels, as on the full side.
        if (side.count % 2 != 0) {
            if (side.first + side.count < ResourceBuffer::maxSide)
                ++side.count;
            else {
                --side.first;
                ++side.count;
            }
        }
        return side;
    };
    const Side x = cutSide(extentX, inkLeft_, inkRight_);
    const Side y = cutSide(extentY, inkTop_, inkBottom_);
    if (x.count == 0 || y.count == 0)
        return {};
    return {x.first, y.first, x.count, y.count};
}

void TextDraw::draw(ResourceBuffer& buffer)
{
    draw(buffer, PictureRect{});
}

void TextDraw::draw(ResourceBuffer& buffer, const PictureRect& part)
{
    if (charIndex == 0)
        return;
    pictureLeft_ = static_cast<float>(part.left);
    pictureTop_ = static_cast<float>(part.top);
    RenderTargetDirect3D surface(buffer);
    {
        // Holds the drawing lock from before the first draw to after the
        // last; the target is let go also when the pass fails.
        RenderTargetDirect3D::Pass pass(surface);
        struct Release {
            Platform::DrawTarget*& target;
            ~Release() { target = nullptr; }
        } release{target_};
        drawLines(surface.context);
    }
    surface.upload();
}

void TextDraw::splitImage(const ResourceBuffer& layout, const SplitCallback& callback)
{
    for (const CharRecord& record : charRecords) {
        if (!callback)
            throw std::bad_function_call();
        auto image = std::make_unique<ResourceBuffer>(static_cast<std::uint32_t>(record.cellWidth),
                                                      static_cast<std::uint32_t>(record.cellHeight));
        // A cell beyond the layout texture (limited in size) gets no image.
        if (static_cast<std::int64_t>(record.cellX) + record.cellWidth > layout.getWidth() ||
            static_cast<std::int64_t>(record.cellY) + record.cellHeight > layout.getHeight())
            continue;
        image->copyRegionFrom(layout, static_cast<std::uint32_t>(record.cellX),
                              static_cast<std::uint32_t>(record.cellY), static_cast<std::uint32_t>(record.cellWidth),
                              static_cast<std::uint32_t>(record.cellHeight));
        callback(std::move(image), record.index, record.displayTime, marginLeft + record.centerX,
                 marginTop + record.centerY, record.z);
    }
}

} // namespace Media
