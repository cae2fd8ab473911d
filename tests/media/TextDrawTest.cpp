// Text layout with control tags: block sizes from the fonts' own metrics
// (read by fontTools), tag handling, display timing, colours, vertical
// writing, strike-through, colour glyphs and split mode.
#include "media/TextDraw.h"

#include "effect/PaletteManager.h"
#include "media/Direct2DService.h"
#include "media/ResourceBuffer.h"
#include "platform/FontCatalog.h"
#include "support/GpuServices.h"
#include "support/PythonOracle.h"
#include "system/StringHelper.h"

#include "RecordingDrawTarget.h"
#include "support/TestPaths.h"

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using Media::ColorF;
using Media::TextDraw;

const ColorF kWhite{1.0f, 1.0f, 1.0f, 1.0f};
const ColorF kBlack{0.0f, 0.0f, 0.0f, 1.0f};

// Records the colour of every brush with the call, and the control box of
// every filled outline.
class ColorRecordingTarget : public TestSupport::RecordingDrawTarget {
public:
    struct Fill {
        ColorF color;
        float left, top, right, bottom;
    };
    struct Line {
        ColorF color;
        float width;
    };

    static ColorF colorOf(const Platform::Brush& brush)
    {
        const auto& solid = dynamic_cast<const Platform::SolidColorBrush&>(brush);
        return {solid.color.r, solid.color.g, solid.color.b, solid.color.a};
    }
    void fillGeometry(const Platform::PathGeometry& geometry, const Platform::Brush& brush) override
    {
        RecordingDrawTarget::fillGeometry(geometry, brush);
        Fill fill{colorOf(brush), std::numeric_limits<float>::max(), std::numeric_limits<float>::max(),
                  std::numeric_limits<float>::lowest(), std::numeric_limits<float>::lowest()};
        for (const auto& figure : geometry.figures) {
            auto add = [&fill](Platform::PointF p) {
                fill.left = std::min(fill.left, p.x);
                fill.right = std::max(fill.right, p.x);
                fill.top = std::min(fill.top, p.y);
                fill.bottom = std::max(fill.bottom, p.y);
            };
            add(figure.start);
            for (const auto& segment : figure.segments)
                for (const auto& point : segment)
                    add(point);
        }
        fills.push_back(fill);
    }
    void drawGeometry(const Platform::PathGeometry& geometry, const Platform::Brush& brush, float width,
                      const Platform::StrokeStyle* style) override
    {
        RecordingDrawTarget::drawGeometry(geometry, brush, width, style);
        strokes.push_back({colorOf(brush), width});
    }
    void drawLine(Platform::PointF from, Platform::PointF to, const Platform::Brush& brush, float width,
                  const Platform::StrokeStyle* style) override
    {
        RecordingDrawTarget::drawLine(from, to, brush, width, style);
        lines.push_back({colorOf(brush), width});
    }
    int count(const std::string& call) const
    {
        return static_cast<int>(std::count_if(calls.begin(), calls.end(),
                                              [&call](const std::string& line) { return line.rfind(call, 0) == 0; }));
    }

    std::vector<Fill> fills;
    std::vector<Line> strokes;
    std::vector<Line> lines;
};

// Settings a test varies; the rest take plain values.
struct Settings {
    std::wstring family = L"DejaVu Sans";
    float size = 32.0f;
    float border = 0.0f;
    float shadow = 0.0f;
    bool vertical = false;
    float alignment = 0.0f;
    float letterSpacing = 0.0f;
    float lineSpacing = 0.0f;
    double elapsed = 1000.0;
    double rate = 0.0;
};

class TextDrawTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (std::getenv("FONTCONFIG_FILE") == nullptr)
            ::setenv("FONTCONFIG_FILE", (TestSupport::sourceDir() / "fonts.conf").c_str(), 1);
        // Registering the installed fonts takes a moment: once for the suite.
        direct2D_ = new Media::Direct2DService();
    }
    static void TearDownTestSuite()
    {
        delete direct2D_;
        direct2D_ = nullptr;
    }

    std::unique_ptr<TextDraw> make(const std::wstring& text, const Settings& s = {})
    {
        texts_.push_back(std::make_unique<std::wstring>(text));
        return std::make_unique<TextDraw>(texts_.back()->c_str(), s.family.c_str(), s.size, s.border, s.shadow, true,
                                          false, false, s.vertical, s.alignment, s.letterSpacing, s.lineSpacing,
                                          s.elapsed, s.rate, kWhite, kBlack);
    }
    // The first pass, then a drawing pass on the recorder.
    std::unique_ptr<TextDraw> drawn(const std::wstring& text, ColorRecordingTarget& target, const Settings& s = {},
                                    bool split = false)
    {
        auto draw = make(text, s);
        draw->drawLines(nullptr);
        draw->split = split;
        draw->drawLines(&target);
        return draw;
    }

    // Units per em, the line height in units (Windows ascent + descent, or
    // the horizontal header's line spacing when that is larger), and the
    // advance of each code point of the text in units.
    struct FontNumbers {
        float unitsPerEm = 0;
        float lineUnits = 0;
        std::map<char32_t, float> advance;
    };
    static FontNumbers fontNumbers(const char* family, const std::u32string& characters)
    {
        const std::optional<Platform::FontFace> face = direct2D_->writeFactory->findFace(family);
        if (!face)
            throw std::runtime_error(std::string("test font missing: ") + family);
        std::string codes;
        for (char32_t c : characters)
            codes += fmt::format("{},", static_cast<unsigned>(c));
        const std::vector<float> numbers =
            TestSupport::parseFloats(TestSupport::runPython(fmt::format(R"PY(
from fontTools.ttLib import TTFont
font = TTFont('{}', fontNumber={})
os2 = font['OS/2']
hhea = font['hhea']
print(font['head'].unitsPerEm, max(os2.usWinAscent + os2.usWinDescent, hhea.ascent - hhea.descent + hhea.lineGap))
cmap = font.getBestCmap()
for code in [{}]:
    print(font['hmtx'][cmap[code]][0])
)PY",
                                                                        face->filePath, face->faceIndex, codes),
                                                            ""));
        FontNumbers result;
        result.unitsPerEm = numbers.at(0);
        result.lineUnits = numbers.at(1);
        for (std::size_t index = 0; index < characters.size(); ++index)
            result.advance[characters[index]] = numbers.at(2 + index);
        return result;
    }

    static inline Media::Direct2DService* direct2D_ = nullptr;
    std::vector<std::unique_ptr<std::wstring>> texts_;
};

TEST_F(TextDrawTest, OneLineIsTheFontsLineHighAndItsAdvancesWide)
{
    const FontNumbers font = fontNumbers("DejaVu Sans", U"Hab");
    const float scale = 32.0f / font.unitsPerEm;
    const float lineHeight = font.lineUnits * scale;
    const float H = font.advance.at(U'H') * scale;
    const float a = font.advance.at(U'a') * scale;
    const float b = font.advance.at(U'b') * scale;
    struct Case {
        const wchar_t* text;
        float letterSpacing;
        float lineSpacing;
        int characters;
        float width;
        float height;
        std::size_t lines;
    };
    const Case cases[] = {
        {L"Hab", 3.0f, 0.0f, 3, H + a + b + 9.0f, lineHeight, 1},
        {L"", 3.0f, 0.0f, 0, 0.0f, lineHeight, 1},
        {L"ab\n", 0.0f, 5.0f, 2, a + b, 2 * lineHeight + 5.0f, 2},
        {L"a\r\tb", 0.0f, 0.0f, 2, a + b, lineHeight, 1},
        {L"a\nb\nab", 0.0f, 2.0f, 4, a + b, 3 * lineHeight + 4.0f, 3},
        // Negative spacing moves the cursor back, but the block still holds
        // the last character's advance.
        {L"ab", -2.0f, 0.0f, 2, a - 2.0f + b, lineHeight, 1},
        // Characters above U+FFFF count once, given whole or as a UTF-16 pair.
        {L"a\U0001F600", 0.0f, 0.0f, 2, -1.0f, lineHeight, 1},
        {L"a\xD83D\xDE00", 0.0f, 0.0f, 2, -1.0f, lineHeight, 1},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(item.text)));
        Settings settings;
        settings.letterSpacing = item.letterSpacing;
        settings.lineSpacing = item.lineSpacing;
        auto draw = make(item.text, settings);
        draw->drawLines(nullptr);
        EXPECT_TRUE(draw->measured);
        EXPECT_EQ(draw->charIndex, item.characters);
        if (item.width >= 0.0f) {
            EXPECT_NEAR(draw->width, item.width, 1e-3);
        }
        EXPECT_NEAR(draw->height, item.height, 1e-3);
        EXPECT_EQ(draw->lineRecords.size(), item.lines);
    }
}

// Sizes change with the size tag; tags that do not parse are text.
TEST_F(TextDrawTest, SizeTagsScaleAndBadTagsAreText)
{
    const FontNumbers font = fontNumbers("DejaVu Sans", U"a<>psz1034*+,.");
    auto advance = [&font](char32_t c, float size) { return font.advance.at(c) * size / font.unitsPerEm; };
    auto literal = [&](const std::u32string& text, float size) {
        float sum = 0;
        for (char32_t c : text)
            sum += advance(c, size);
        return sum;
    };
    const float a = advance(U'a', 32.0f);
    struct Case {
        const wchar_t* text;
        int characters;
        float width;
        float height; // 0: one line of the base size
    };
    const float base = font.lineUnits * 32.0f / font.unitsPerEm;
    const Case cases[] = {
        {L"a<s*2>a", 2, a + advance(U'a', 64.0f), font.lineUnits * 64.0f / font.unitsPerEm},
        {L"a<s*2>a<s+4>a", 3, a + advance(U'a', 64.0f) + advance(U'a', 68.0f),
         font.lineUnits * 68.0f / font.unitsPerEm},
        {L"a<s*2><s>a", 2, 2 * a, font.lineUnits * 64.0f / font.unitsPerEm},
        {L"<s-30>a", 1, advance(U'a', 2.0f), 0},
        {L"<s5000>a", 1, advance(U'a', 1000.0f), font.lineUnits * 1000.0f / font.unitsPerEm},
        {L"<s0>a", 1, advance(U'a', 1.0f), 0},
        // Not tags: drawn with everything after the "<".
        {L"<p10>a", 6, literal(U"<p10>a", 32.0f), 0},
        {L"<z>a", 4, literal(U"<z>a", 32.0f), 0},
        {L"<s..>a", 6, literal(U"<s..>a", 32.0f), 0},
        {L"<s*>", 4, literal(U"<s*>", 32.0f), 0},
        {L"a<", 2, literal(U"a<", 32.0f), 0},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(item.text)));
        auto draw = make(item.text);
        draw->drawLines(nullptr);
        EXPECT_EQ(draw->charIndex, item.characters);
        EXPECT_NEAR(draw->width, item.width, 1e-2);
        EXPECT_NEAR(draw->height, item.height > 0 ? item.height : base, 1e-2);
    }
}

// The parts of a size tag: a style part must be letters B, I, S; a part that
// is not one may still be the border width.
TEST_F(TextDrawTest, SizeTagPartsAreFamilyStyleAndBorder)
{
    struct Case {
        const wchar_t* text;
        int characters;
        float border; // of the last glyph's outline; 0 when not stroked
    };
    const Case cases[] = {
        {L"<s32,,,12>a", 1, 12.0f}, {L"<s32,DejaVu Sans,12>a", 1, 12.0f}, {L"<s,,BI,12.5.1>a", 1, 12.5f},
        {L"<s20,,,30>a", 1, 20.0f}, // the border is at most the size
        {L"<s,,X>a", 7, 0.0f},      {L"<s,a,B,1,2>a", 12, 0.0f},          {L"<s,,SS>a", 1, 0.0f},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(item.text)));
        ColorRecordingTarget target;
        auto draw = drawn(item.text, target);
        EXPECT_EQ(draw->charIndex, item.characters);
        if (item.border > 0.0f) {
            ASSERT_FALSE(target.strokes.empty());
            EXPECT_FLOAT_EQ(target.strokes.back().width, item.border);
        } else {
            EXPECT_TRUE(target.strokes.empty());
        }
    }
    // A tag as long as a book neither overflows the matcher nor ends the text.
    const std::wstring longTag = L"<@" + std::wstring(150000, L'x') + L">a";
    auto draw = make(longTag);
    draw->drawLines(nullptr);
    EXPECT_EQ(draw->charIndex, 1);
}

// Whether a text after "<" is a tag, decided by Python's own regular
// expressions (the same groups as the ECMAScript grammar gives for these) and
// a longest-prefix number reading: a tag whose number does not convert is
// text too.
TEST_F(TextDrawTest, TagsAreRecognisedAsTheirExpressionsMatch)
{
    const std::vector<std::string> bodies = {"",
                                             "1",
                                             "*2",
                                             "+4",
                                             "-3",
                                             ".",
                                             "..",
                                             "1.5.2",
                                             ".5",
                                             "ab",
                                             "B",
                                             "BIS",
                                             "X",
                                             ",",
                                             ",,",
                                             "ff0000",
                                             ",0000ff",
                                             "ff0000,0000ff",
                                             "10,20",
                                             "10,+5,-2",
                                             "1,2,3,4",
                                             ",,S",
                                             "20,Arial,BI,3",
                                             "20,,X",
                                             "20,a,b,c",
                                             "*.",
                                             "+.,1",
                                             "1,.",
                                             "20,,,.",
                                             "x>y",
                                             "20,a,3",
                                             "20,a,B,3,4",
                                             "20,a,,3",
                                             ",1.5",
                                             "20,a,BS,"};
    std::vector<std::string> texts;
    for (char letter : std::string("#@sprwcz"))
        for (const std::string& body : bodies) {
            texts.push_back(std::string(1, letter) + body + ">");
            texts.push_back(std::string(1, letter) + body);
        }
    std::string input;
    for (const std::string& text : texts)
        input += text + "\n";
    const std::vector<float> expected = TestSupport::parseFloats(TestSupport::runPython(R"PY(
import re, sys
patterns = {
    '#': r'#([^,>]*)?(?:,([^,>]*))?>',
    '@': r'@([^>]*)?>',
    's': r's([*+-]?[0-9.]+)?(?:,([^,>]*))?(?:,([BIS]*))?(?:,([0-9.]+))?>',
    'p': r'p([+-]?[0-9.]+)?(?:,([+-]?[0-9.]+))?(?:,([+-]?[0-9.]+))?>',
    'r': r'r([0-9.]+)?>',
    'w': r'w([*]?[0-9.]+)>',
    'c': r'c([*]?[0-9.]+)?>',
}
def number(text):
    digits = text[1:] if text[:1] in '*+-' else text
    return re.match(r'[0-9]+\.?[0-9]*|\.[0-9]+', digits) is not None
def tag(text):
    pattern = patterns.get(text[:1])
    m = re.match(pattern, text) if pattern else None
    if not m:
        return False
    g = m.groups()
    letter = text[0]
    if letter == 's':
        return (g[0] is None or number(g[0])) and (g[3] is None or number(g[3]))
    if letter == 'p':
        return g[0] is not None and g[1] is not None and all(v is None or number(v) for v in g)
    if letter in 'rwc':
        return g[0] is None or number(g[0])
    return True
for line in sys.stdin.read().split('\n')[:-1]:
    print(1 if tag(line) else 0)
)PY",
                                                                                        input));
    ASSERT_EQ(expected.size(), texts.size());
    for (std::size_t index = 0; index < texts.size(); ++index) {
        SCOPED_TRACE(texts[index]);
        const std::wstring text = L"<" + std::wstring(texts[index].begin(), texts[index].end());
        auto draw = make(text);
        draw->drawLines(nullptr);
        // A tag leaves nothing to draw but what follows its ">".
        const std::size_t close = texts[index].find('>');
        const int afterTag = close == std::string::npos ? 0 : static_cast<int>(texts[index].size() - close - 1);
        EXPECT_EQ(draw->charIndex, expected[index] != 0.0f ? afterTag : static_cast<int>(text.size()));
    }
}

// Which characters a drawing pass at the elapsed time draws, with their
// display times (split mode records each drawn character).
struct Shown {
    std::vector<int> indices;
    std::vector<float> times;
    std::vector<float> centersY;
};

TEST_F(TextDrawTest, WaitAndClearTagsTimeTheCharacters)
{
    auto shown = [this](const wchar_t* text, double rate, double elapsed) {
        Settings settings;
        settings.rate = rate;
        settings.elapsed = elapsed;
        ColorRecordingTarget target;
        auto draw = drawn(text, target, settings, true);
        Shown result;
        for (const auto& record : draw->charRecords) {
            result.indices.push_back(record.index);
            result.times.push_back(record.displayTime);
            result.centersY.push_back(record.centerY);
        }
        return result;
    };
    using ::testing::ElementsAre;
    using ::testing::FloatNear;
    // Rate 10: a, b, c at 0, 0.1, 0.2 s; a wait of 1 s puts d at 1.3 s.
    Shown all = shown(L"abc<w1>d", 10.0, 100.0);
    EXPECT_THAT(all.indices, ElementsAre(0, 1, 2, 3));
    EXPECT_THAT(all.times, ElementsAre(FloatNear(0.0f, 1e-6f), FloatNear(0.1f, 1e-6f), FloatNear(0.2f, 1e-6f),
                                       FloatNear(1.3f, 1e-6f)));
    EXPECT_THAT(shown(L"abc<w1>d", 10.0, 1.29).indices, ElementsAre(0, 1, 2));
    EXPECT_THAT(shown(L"abc<w1>d", 10.0, 1.31).indices, ElementsAre(0, 1, 2, 3));
    // A wait of *1 waits one second per character shown so far.
    EXPECT_THAT(shown(L"abc<w*1>d", 10.0, 100.0).times.back(), FloatNear(3.3f, 1e-6f));
    EXPECT_THAT(
        shown(L"ab<w*1>c<w*2>d", 10.0, 100.0).times,
        ElementsAre(FloatNear(0.0f, 1e-6f), FloatNear(0.1f, 1e-6f), FloatNear(2.2f, 1e-6f), FloatNear(4.3f, 1e-6f)));
    // A rate tag changes the pace of what follows.
    EXPECT_THAT(shown(L"ab<r2>cd<r>e", 10.0, 100.0).times,
                ElementsAre(FloatNear(0.0f, 1e-6f), FloatNear(0.1f, 1e-6f), FloatNear(0.2f, 1e-6f),
                            FloatNear(0.7f, 1e-6f), FloatNear(1.2f, 1e-6f)));

    // Rate 0, a clear of 2 s: the first word until 2 s, then only the second,
    // from the top.
    EXPECT_THAT(shown(L"one<c2>two", 0.0, 1.99).indices, ElementsAre(0, 1, 2));
    const Shown later = shown(L"one<c2>\ntwo", 0.0, 2.0);
    EXPECT_THAT(later.indices, ElementsAre(3, 4, 5));
    EXPECT_THAT(later.times, ElementsAre(FloatNear(2.0f, 1e-6f), FloatNear(2.0f, 1e-6f), FloatNear(2.0f, 1e-6f)));
    EXPECT_FLOAT_EQ(later.centersY[0], shown(L"one<c2>\ntwo", 0.0, 0.0).centersY[0]);

    // The caller that only needs the total display time runs the loop itself.
    auto draw = make(L"ab<w0.5>c\nd", Settings{.rate = 4.0});
    draw->resetState();
    while (draw->layoutLine())
        draw->endLine();
    EXPECT_DOUBLE_EQ(draw->displayTime, 1.5);
}

TEST_F(TextDrawTest, ColourTagsSetTextAndDecorationFromTheObjectsColours)
{
    Effect::PaletteManager palettes;
    palettes.setPresetColors({{L"朱", {{0.9f, 0.2f, 0.1f, 1.0f}, L""}}, {L"", {{0.0f, 1.0f, 0.0f, 1.0f}, L""}}});
    Settings settings;
    settings.border = 0.1f; // every glyph is stroked in the decoration colour
    struct Expected {
        ColorF fill;
        ColorF stroke;
    };
    const ColorF red{1.0f, 0.0f, 0.0f, 1.0f};
    const ColorF blue{0.0f, 0.0f, 1.0f, 1.0f};
    const ColorF vermilion{0.9f, 0.2f, 0.1f, 1.0f};
    struct Case {
        const wchar_t* text;
        std::vector<Expected> glyphs;
    };
    const Case cases[] = {
        {L"<#ff0000>ab<#>cd", {{red, kBlack}, {red, kBlack}, {kWhite, kBlack}, {kWhite, kBlack}}},
        {L"<#,0000ff>a", {{kWhite, blue}}},
        {L"<#,0000ff>a<#ff0000>b", {{kWhite, blue}, {red, kBlack}}},
        {L"<#朱>a<#不明>b", {{vermilion, kBlack}, {kWhite, kBlack}}},
        {L"<#FF0000,ff0000>a", {{red, red}}},
        {L"<#ff00>a", {{kWhite, kBlack}}}, // not six digits, not a preset name
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(item.text)));
        ColorRecordingTarget target;
        drawn(item.text, target, settings);
        ASSERT_EQ(target.fills.size(), item.glyphs.size());
        ASSERT_EQ(target.strokes.size(), item.glyphs.size());
        for (std::size_t index = 0; index < item.glyphs.size(); ++index) {
            EXPECT_EQ(target.fills[index].color, item.glyphs[index].fill) << index;
            EXPECT_EQ(target.strokes[index].color, item.glyphs[index].stroke) << index;
            EXPECT_FLOAT_EQ(target.strokes[index].width, 32.0f * 0.1f);
        }
    }
}

// The shadow is drawn first in the decoration colour, its alpha times the
// strength; the glyph above it takes a border in its own colour.
TEST_F(TextDrawTest, ShadowsComeFirstOffsetByAOneTwentiethOfTheSize)
{
    Settings settings;
    settings.size = 40.0f;
    settings.border = 0.1f;
    settings.shadow = 0.5f;
    ColorRecordingTarget target;
    drawn(L"I", target, settings);
    ASSERT_EQ(target.fills.size(), 2u);
    EXPECT_EQ(target.fills[0].color, (ColorF{0.0f, 0.0f, 0.0f, 0.5f}));
    EXPECT_EQ(target.strokes[0].color, (ColorF{0.0f, 0.0f, 0.0f, 0.5f}));
    EXPECT_EQ(target.fills[1].color, kWhite);
    EXPECT_EQ(target.strokes[1].color, kWhite);
    EXPECT_NEAR(target.fills[0].left - target.fills[1].left, 2.0f, 1e-4);
    EXPECT_NEAR(target.fills[0].top - target.fills[1].top, 2.0f, 1e-4);
}

TEST_F(TextDrawTest, GlyphMetricsAreTheFontsTablesAtTheSize)
{
    const std::optional<Platform::FontFace> face = direct2D_->writeFactory->findFace("DejaVu Sans");
    ASSERT_TRUE(face);
    const std::u32string characters = U"AVjf1.";
    std::string codes;
    for (char32_t c : characters)
        codes += fmt::format("{},", static_cast<unsigned>(c));
    const std::vector<float> expected =
        TestSupport::parseFloats(TestSupport::runPython(fmt::format(R"PY(
from fontTools.ttLib import TTFont
font = TTFont('{}', fontNumber={})
upem = font['head'].unitsPerEm; cmap = font.getBestCmap(); glyf = font['glyf']
for code in [{}]:
    name = cmap[code]; advance, lsb = font['hmtx'][name]
    print(advance * 30.0 / upem, lsb * 30.0 / upem, (advance - glyf[name].xMax) * 30.0 / upem)
)PY",
                                                                    face->filePath, face->faceIndex, codes),
                                                        ""));
    ASSERT_EQ(expected.size(), characters.size() * 3);
    Resource::FontFace font;
    font.setFont(L"DejaVu Sans", 30.0f, false, false, false, false);
    for (std::size_t index = 0; index < characters.size(); ++index) {
        SCOPED_TRACE(static_cast<unsigned>(characters[index]));
        Resource::FontGlyph glyph;
        glyph.setGlyph(font, characters[index], 7.0f);
        EXPECT_NEAR(glyph.advanceWidth, expected[index * 3], 1e-4);
        EXPECT_NEAR(glyph.leftSideBearing, expected[index * 3 + 1], 1e-4);
        EXPECT_NEAR(glyph.rightSideBearing, expected[index * 3 + 2], 1e-4);
        EXPECT_EQ(glyph.overhangLeft, std::max(0.0f, -glyph.leftSideBearing));
        EXPECT_EQ(glyph.overhangRight, std::max(0.0f, -glyph.rightSideBearing));
        EXPECT_EQ(glyph.originX, 0.0f);
        EXPECT_EQ(glyph.originY, 7.0f);
    }
}

// "j" reaches left of its origin in DejaVu Sans: at a line's start it moves
// the line right by its bearing, and the left margin keeps only the inset.
TEST_F(TextDrawTest, NegativeLeftBearingAtALinesStartMovesTheLine)
{
    const std::optional<Platform::FontFace> face = direct2D_->writeFactory->findFace("DejaVu Sans");
    Resource::FontFace font;
    font.setFont(L"DejaVu Sans", 32.0f, false, false, false, false);
    Resource::FontGlyph j;
    j.setGlyph(font, U'j', 0.0f);
    ASSERT_LT(j.leftSideBearing, 0.0f);
    auto draw = make(L"j");
    draw->drawLines(nullptr);
    EXPECT_NEAR(draw->lineRecords[0].start, -j.leftSideBearing, 1e-5);
    EXPECT_NEAR(draw->width, -j.leftSideBearing + j.advanceWidth, 1e-4);
    EXPECT_NEAR(draw->marginLeft, 1.0f, 1e-5); // the inset of a text without border
}

TEST_F(TextDrawTest, AlignmentPlacesEveryLineInTheBlock)
{
    Settings settings;
    settings.alignment = 1.0f;
    ColorRecordingTarget target;
    auto draw = drawn(L"I\nIII", target, settings);
    ASSERT_EQ(target.fills.size(), 4u);
    // Right-aligned: the single I sits where the last I of the long line does.
    EXPECT_NEAR(target.fills[0].left, target.fills[3].left, 1e-3);
    EXPECT_NEAR(target.fills[0].right, target.fills[3].right, 1e-3);

    // Vertical, centred: a one-glyph column sits level with the middle glyph
    // of a three-glyph column.
    Settings vertical;
    vertical.family = L"Noto Sans CJK JP";
    vertical.vertical = true;
    vertical.alignment = 0.5f;
    ColorRecordingTarget columns;
    drawn(L"口\n口口口", columns, vertical);
    ASSERT_EQ(columns.fills.size(), 4u);
    EXPECT_NEAR(columns.fills[0].top, columns.fills[2].top, 1e-3);
    EXPECT_NEAR(columns.fills[0].bottom, columns.fills[2].bottom, 1e-3);
    EXPECT_NEAR(columns.fills[0].left - columns.fills[2].left, 32.0f, 1e-3); // one column to the right
}

// A long text made of one piece repeated lays out as the piece alone does,
// piece after piece: the same line records, block extent and margins, and
// each character at the piece's position moved on by whole pieces and shown
// at the piece's time plus the time of the pieces before. The pieces hold
// tags of every kind, and "<" that begin no tag, whose next ">" lies in a
// later piece, belongs to a later tag, or is nowhere.
TEST_F(TextDrawTest, ARepeatedPieceLaysOutAsThePieceDoesPieceAfterPiece)
{
    struct Case {
        const char* name;
        std::wstring piece; // ends with a line feed and in the state it began
        bool vertical;
        float alignment;
        std::wstring family;
    };
    const std::vector<Case> cases = {
        {"tags", L"Ab<#ff0000>cd<#> <s48>Big<s> <@Noto Sans CJK JP>字<@> <p+3,+0>x <r20>yz<r><w0.05>e f<w*0.01>\n",
         false, 0.0f, L"DejaVu Sans"},
        {"stray <", L"1 < 2, a <= b <<c > d >> e <p1 <#00ff00>green<#> <z>\nx < y <s20\n", false, 1.0f, L"DejaVu Sans"},
        {"lines of two widths", L"short\na much longer line <s40>big<s> end\n", false, 0.5f, L"DejaVu Sans"},
        {"vertical", L"縦書き<s40>大<s>テスト<#0000ff>青<#> a<b\n短い<w0.1>\n", true, 0.5f, L"Noto Sans CJK JP"},
    };
    constexpr int kRepeats = 120;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Settings settings;
        settings.family = c.family;
        settings.vertical = c.vertical;
        settings.alignment = c.alignment;
        settings.letterSpacing = 1.5f;
        settings.lineSpacing = 4.0f;
        settings.rate = 50.0;
        settings.elapsed = 1e6;
        std::wstring text;
        for (int k = 0; k < kRepeats; ++k)
            text += c.piece;
        // The piece's lines (the one after its last line feed excluded).
        ColorRecordingTarget pieceTarget;
        ColorRecordingTarget textTarget;
        const auto piece = drawn(c.piece, pieceTarget, settings, true);
        const auto whole = drawn(text, textTarget, settings, true);

        // Every tag was a tag in the drawing pass too: it drew what the first
        // pass counted.
        ASSERT_GT(piece->charIndex, 0);
        ASSERT_EQ(piece->charRecords.size(), static_cast<std::size_t>(piece->charIndex));
        ASSERT_EQ(whole->charIndex, kRepeats * piece->charIndex);
        ASSERT_EQ(whole->charRecords.size(), static_cast<std::size_t>(whole->charIndex));

        const std::size_t lines = piece->lineRecords.size() - 1;
        ASSERT_EQ(whole->lineRecords.size(), kRepeats * lines + 1);
        for (std::size_t index = 0; index < whole->lineRecords.size(); ++index) {
            const TextDraw::LineRecord& got = whole->lineRecords[index];
            const TextDraw::LineRecord& want =
                piece->lineRecords[index + 1 == whole->lineRecords.size() ? lines : index % lines];
            ASSERT_EQ(got.height, want.height) << "line " << index;
            ASSERT_EQ(got.ascent, want.ascent) << "line " << index;
            ASSERT_EQ(got.start, want.start) << "line " << index;
            ASSERT_EQ(got.end, want.end) << "line " << index;
        }
        EXPECT_EQ(c.vertical ? whole->height : whole->width, c.vertical ? piece->height : piece->width);
        EXPECT_EQ(whole->marginLeft, piece->marginLeft);
        EXPECT_EQ(whole->marginRight, piece->marginRight);
        EXPECT_EQ(whole->marginTop, piece->marginTop);
        EXPECT_EQ(whole->marginBottom, piece->marginBottom);

        // One piece moves the lines on by its lines' advances, and the time
        // on by the piece's whole display time.
        float stride = 0.0f;
        for (std::size_t line = 0; line < lines; ++line)
            stride += piece->lineRecords[line].height + settings.lineSpacing;
        const double pieceTime = piece->displayTime;
        ASSERT_GT(pieceTime, 0.0);
        const std::size_t count = piece->charRecords.size();
        for (std::size_t index = 0; index < whole->charRecords.size(); ++index) {
            const TextDraw::CharRecord& got = whole->charRecords[index];
            const TextDraw::CharRecord& want = piece->charRecords[index % count];
            const int k = static_cast<int>(index / count);
            SCOPED_TRACE(testing::Message() << "character " << index);
            ASSERT_EQ(got.index, k * piece->charIndex + want.index);
            // Vertical columns run from the block's right edge to the left.
            const float across = c.vertical ? got.centerX - whole->width : got.centerY;
            const float wantAcross = c.vertical ? want.centerX - piece->width - k * stride : want.centerY + k * stride;
            // The pieces' offsets are sums of many floats: a little rounding.
            ASSERT_NEAR(across, wantAcross, 1e-3f + 2e-5f * std::abs(wantAcross));
            ASSERT_NEAR(c.vertical ? got.centerY : got.centerX, c.vertical ? want.centerY : want.centerX, 1e-3f);
            ASSERT_NEAR(got.displayTime, want.displayTime + k * pieceTime, 1e-5 * (1.0 + k * pieceTime));
            ASSERT_EQ(got.z, want.z);
        }
    }
}

// Vertical writing uses the font's vertical variants and centres each glyph
// on its column.
TEST_F(TextDrawTest, VerticalTextTakesVerticalVariantsCentredOnTheColumn)
{
    const std::optional<Platform::FontFace> face = direct2D_->writeFactory->findFace("Noto Sans CJK JP");
    ASSERT_TRUE(face);
    const std::vector<float> expected =
        TestSupport::parseFloats(TestSupport::runPython(fmt::format(R"PY(
from fontTools.ttLib import TTFont
from fontTools.pens.boundsPen import ControlBoundsPen
font = TTFont('{}', fontNumber={})
gsub = font['GSUB'].table
indices = sorted({{i for r in gsub.FeatureList.FeatureRecord if r.FeatureTag == 'vrt2' for i in r.Feature.LookupListIndex}})
glyphs = font.getGlyphSet(); cmap = font.getBestCmap()
for code in [0xFF08, 0x53E3]:
    name = cmap[code]; result = name
    for index in indices:
        for sub in gsub.LookupList.Lookup[index].SubTable:
            sub = sub.ExtSubTable if sub.LookupType == 7 else sub
            if sub.LookupType == 1 and name in sub.mapping:
                result = sub.mapping[name]; break
        if result != name: break
    pen = ControlBoundsPen(glyphs); glyphs[result].draw(pen)
    print(font['head'].unitsPerEm, font['hmtx'][result][0], pen.bounds[0], pen.bounds[2], int(result != name))
)PY",
                                                                    face->filePath, face->faceIndex),
                                                        ""));
    ASSERT_EQ(expected.size(), 10u);
    EXPECT_EQ(expected[4], 1.0f); // the bracket has a vertical form
    Settings settings;
    settings.family = L"Noto Sans CJK JP";
    settings.size = 40.0f;
    settings.vertical = true;
    ColorRecordingTarget target;
    auto draw = drawn(L"（口\n口", target, settings);
    ASSERT_EQ(target.fills.size(), 3u);
    EXPECT_NEAR(draw->width, 80.0f, 1e-4); // two columns of the size
    const float scale = 40.0f / expected[0];
    for (std::size_t index = 0; index < 3; ++index) {
        SCOPED_TRACE(index);
        const float* row = &expected[index == 0 ? 0 : 5];
        // Right to left: the first column's middle lies 20 px inside the
        // block's right edge, the next one 40 px further left.
        const float middle = draw->marginLeft + draw->width - 20.0f - (index == 2 ? 40.0f : 0.0f);
        const float origin = middle - row[1] * scale * 0.5f;
        EXPECT_NEAR(target.fills[index].left, origin + row[2] * scale, 1e-3);
        EXPECT_NEAR(target.fills[index].right, origin + row[3] * scale, 1e-3);
    }
}

TEST_F(TextDrawTest, StrikeThroughDrawsOneLinePerRunOfOneColour)
{
    struct Case {
        const wchar_t* text;
        std::vector<ColorF> lines;
    };
    const ColorF red{1.0f, 0.0f, 0.0f, 1.0f};
    const Case cases[] = {
        {L"<s,,S>abc", {kWhite}},
        {L"<s,,S>ab<#ff0000>cd", {kWhite, red}},
        {L"<s,,S>ab<s>cd", {kWhite}},           // a size tag without style ends it
        {L"<s,,S>ab\ncd", {kWhite, kWhite}},    // one per line
        {L"<s,,BS>a<@DejaVu Sans>b", {kWhite}}, // the font tag takes the object's style
        {L"abc", {}},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(item.text)));
        ColorRecordingTarget target;
        drawn(item.text, target);
        ASSERT_EQ(target.lines.size(), item.lines.size());
        for (std::size_t index = 0; index < item.lines.size(); ++index)
            EXPECT_EQ(target.lines[index].color, item.lines[index]);
    }
    // With a border, each run gets its decoration line under the text line;
    // in split mode none is drawn.
    Settings bordered;
    bordered.border = 0.1f;
    ColorRecordingTarget target;
    drawn(L"<s,,S>ab", target, bordered);
    ASSERT_EQ(target.lines.size(), 2u);
    EXPECT_EQ(target.lines[0].color, kBlack);
    EXPECT_EQ(target.lines[1].color, kWhite);
    EXPECT_NEAR(target.lines[0].width - target.lines[1].width, 3.2f, 1e-4);
    ColorRecordingTarget splitTarget;
    drawn(L"<s,,S>ab", splitTarget, bordered, true);
    EXPECT_TRUE(splitTarget.lines.empty());
}

TEST_F(TextDrawTest, ColourEmojiDrawInTheirColoursWithoutBorderOrShadow)
{
    Settings settings;
    settings.border = 0.15f;
    settings.shadow = 1.0f;
    ColorRecordingTarget target;
    drawn(L"a<@Noto Color Emoji>\U0001F600", target, settings);
    EXPECT_EQ(target.count("drawBitmap"), 1);
    EXPECT_EQ(target.fills.size(), 2u); // the letter and its shadow only
    EXPECT_EQ(target.strokes.size(), 2u);
}

// The drawing pass paints into a work texture; split mode cuts one image per
// character from the layout texture.
class TextDrawGpuTest : public TestSupport::GpuTest {
protected:
    static void SetUpTestSuite()
    {
        if (std::getenv("FONTCONFIG_FILE") == nullptr)
            ::setenv("FONTCONFIG_FILE", (TestSupport::sourceDir() / "fonts.conf").c_str(), 1);
        TestSupport::GpuTest::SetUpTestSuite();
        direct2D_ = new Media::Direct2DService();
    }
    static void TearDownTestSuite()
    {
        delete direct2D_;
        direct2D_ = nullptr;
        TestSupport::GpuTest::TearDownTestSuite();
    }
    static inline Media::Direct2DService* direct2D_ = nullptr;
};

// The largest alpha of a texture and the colour of that texel.
struct Coverage {
    float alpha = 0.0f;
    float r = 0.0f, g = 0.0f, b = 0.0f;
};
Coverage coverage(const Media::ResourceBuffer& buffer)
{
    const std::vector<float> texels = buffer.texture->readFloat();
    Coverage best;
    for (std::size_t index = 0; index + 3 < texels.size(); index += 4)
        if (texels[index + 3] > best.alpha)
            best = {texels[index + 3], texels[index], texels[index + 1], texels[index + 2]};
    return best;
}

TEST_F(TextDrawGpuTest, DrawingPassPaintsTheTextIntoTheTexture)
{
    const std::wstring text = L"I<#ff0000>I";
    TextDraw draw(text.c_str(), L"DejaVu Sans", 24.0f, 0.0f, 0.0f, true, false, false, false, 0.0f, 0.0f, 0.0f, 10.0,
                  0.0, {0.0f, 1.0f, 0.0f, 1.0f}, kBlack);
    draw.drawLines(nullptr);
    const auto w = static_cast<std::uint32_t>(std::ceil(draw.width + draw.marginLeft + draw.marginRight));
    const auto h = static_cast<std::uint32_t>(std::ceil(draw.height + draw.marginTop + draw.marginBottom));
    Media::ResourceBuffer buffer(w, h);
    draw.draw(buffer);
    const std::vector<float> texels = buffer.texture->readFloat();
    // Full coverage inside both stems: green left, red right.
    int green = 0, red = 0;
    for (std::size_t index = 0; index + 3 < texels.size(); index += 4) {
        if (texels[index + 3] < 0.99f)
            continue;
        green += texels[index + 1] > 0.99f && texels[index] < 0.01f;
        red += texels[index] > 0.99f && texels[index + 1] < 0.01f;
    }
    EXPECT_GT(green, 10);
    EXPECT_GT(red, 10);

    // Nothing counted, nothing drawn.
    TextDraw empty(L"", L"DejaVu Sans", 24.0f, 0.0f, 0.0f, true, false, false, false, 0.0f, 0.0f, 0.0f, 10.0, 0.0,
                   kWhite, kBlack);
    empty.drawLines(nullptr);
    Media::ResourceBuffer untouched(4, 4);
    const float transparent[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    untouched.clearColor(transparent);
    empty.draw(untouched);
    EXPECT_EQ(coverage(untouched).alpha, 0.0f);
}

TEST_F(TextDrawGpuTest, SplitModeHandsOutOneImagePerDrawnCharacter)
{
    const std::wstring text = L"ab c\n\U0001F600<@Noto Color Emoji>\U0001F600";
    TextDraw draw(text.c_str(), L"DejaVu Sans", 20.0f, 0.1f, 1.0f, true, false, false, false, 0.0f, 0.0f, 0.0f, 10.0,
                  0.0, kWhite, kBlack);
    draw.drawLines(nullptr);
    draw.split = true;
    draw.charRecords.reserve(static_cast<std::size_t>(draw.charIndex));
    Media::ResourceBuffer layout(static_cast<std::uint32_t>(std::ceil(draw.layoutWidth)),
                                 static_cast<std::uint32_t>(std::ceil(draw.layoutHeight)));
    const float transparent[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    layout.clearColor(transparent);
    draw.draw(layout);
    ASSERT_EQ(draw.charRecords.size(), 6u);

    struct Call {
        std::int32_t index;
        std::uint32_t width, height;
        Coverage coverage;
    };
    std::vector<Call> calls;
    draw.splitImage(
        layout, [&calls](std::unique_ptr<Media::ResourceBuffer> image, std::int32_t index, float, float, float, float) {
            calls.push_back({index, image->getWidth(), image->getHeight(), coverage(*image)});
        });
    ASSERT_EQ(calls.size(), 6u);
    for (std::size_t at = 0; at < calls.size(); ++at) {
        SCOPED_TRACE(at);
        EXPECT_EQ(calls[at].index, static_cast<std::int32_t>(at));
        EXPECT_EQ(calls[at].width, static_cast<std::uint32_t>(draw.charRecords[at].cellWidth));
        EXPECT_EQ(calls[at].height, static_cast<std::uint32_t>(draw.charRecords[at].cellHeight));
    }
    EXPECT_GT(calls[0].coverage.alpha, 0.9f); // "a"
    EXPECT_EQ(calls[2].coverage.alpha, 0.0f); // the space
    // The emoji of the colour font in its own colours (yellow), the one that
    // DejaVu Sans lacks as its missing-glyph box.
    EXPECT_GT(calls[5].coverage.r, 0.5f);
    bool yellow = false;
    const std::vector<float> texels = [&]() {
        Media::ResourceBuffer cell(static_cast<std::uint32_t>(draw.charRecords[5].cellWidth),
                                   static_cast<std::uint32_t>(draw.charRecords[5].cellHeight));
        cell.copyRegionFrom(layout, static_cast<std::uint32_t>(draw.charRecords[5].cellX),
                            static_cast<std::uint32_t>(draw.charRecords[5].cellY), cell.getWidth(), cell.getHeight());
        return cell.texture->readFloat();
    }();
    for (std::size_t index = 0; index + 3 < texels.size(); index += 4)
        yellow |=
            texels[index + 3] > 0.99f && texels[index] > 0.8f && texels[index + 1] > 0.6f && texels[index + 2] < 0.4f;
    EXPECT_TRUE(yellow);

    // A cell beyond the layout texture gets no image and no call.
    Media::ResourceBuffer small(static_cast<std::uint32_t>(draw.charRecords[1].cellX), layout.getHeight());
    calls.clear();
    draw.splitImage(
        small, [&calls](std::unique_ptr<Media::ResourceBuffer> image, std::int32_t index, float, float, float, float) {
            calls.push_back({index, image->getWidth(), image->getHeight(), {}});
        });
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls[0].index, 0);
    for (const Call& call : calls)
        EXPECT_NE(call.index, 1);
    EXPECT_THROW(draw.splitImage(layout, {}), std::bad_function_call);
}

// A character the chosen font lacks comes from fontconfig's fallback for the
// font: the line drawn in one font matches, character class by character
// class, the same line drawn with every character in the font that fc-match
// names for it (a tag before each run), and the emoji keeps its colours.
class TextFallbackTest : public TextDrawGpuTest {
protected:
    // The family of the face fontconfig falls back on for the character: the
    // first face of its sorted list for the family (fc-match -s) that holds
    // the character (fc-list); pictographs are asked for as emoji.
    static std::string fcMatchFamily(const std::wstring& family, char32_t character)
    {
        const char* emoji = character >= 0x1F000 && character <= 0x1FAFF ? ":lang=und-zsye" : "";
        return TestSupport::runPython(
            fmt::format(R"PY(
import subprocess
def run(*arguments):
    return subprocess.run(arguments, check=True, capture_output=True, text=True).stdout.splitlines()
holding = set(run('fc-list', ':charset={1:x}', '-f', '%{{file}}|%{{index}}\n'))
for line in run('fc-match', '-s', '{0}:charset={1:x}{2}', '-f', '%{{file}}|%{{index}}|%{{family[0]}}\n'):
    file, index, name = line.split('|', 2)
    if file + '|' + index in holding:
        print(name, end='')
        break
)PY",
                        System::toUtf8String(family), static_cast<unsigned>(character), emoji),
            "");
    }

    // The line with a font tag before each run of characters that share the
    // family fc-match gives them; ends[i]: where the line's character i ends
    // in the tagged text.
    static std::wstring taggedWithMatches(const std::wstring& family, const std::wstring& line,
                                          std::vector<std::size_t>& ends)
    {
        std::wstring tagged;
        std::string current;
        for (wchar_t c : line) {
            const std::string matched = fcMatchFamily(family, static_cast<char32_t>(c));
            if (matched != current) {
                EXPECT_NE(direct2D_->fontManager.findFont(System::toWideString(matched)), nullptr) << matched;
                tagged += L"<@" + System::toWideString(matched) + L">";
                current = matched;
            }
            tagged += c;
            ends.push_back(tagged.size());
        }
        return tagged;
    }

    struct Drawn {
        std::uint32_t width = 0;
        std::uint32_t height = 0;
        float marginLeft = 0.0f;
        std::vector<float> texels;
        float alpha(std::uint32_t x, std::uint32_t y) const { return texels[(y * width + x) * 4 + 3]; }
    };
    static Drawn drawLine(const std::wstring& text, const std::wstring& family)
    {
        TextDraw draw(text.c_str(), family.c_str(), 32.0f, 0.0f, 0.0f, true, false, false, false, 0.0f, 0.0f, 0.0f,
                      10.0, 0.0, kWhite, kBlack);
        draw.drawLines(nullptr);
        Drawn drawn;
        drawn.width = static_cast<std::uint32_t>(std::ceil(draw.width + draw.marginLeft + draw.marginRight));
        drawn.height = static_cast<std::uint32_t>(std::ceil(draw.height + draw.marginTop + draw.marginBottom));
        drawn.marginLeft = draw.marginLeft;
        Media::ResourceBuffer buffer(drawn.width, drawn.height);
        const float transparent[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        buffer.clearColor(transparent);
        draw.draw(buffer);
        drawn.texels = buffer.texture->readFloat();
        return drawn;
    }
    static float lineWidth(const std::wstring& text, const std::wstring& family)
    {
        TextDraw draw(text.c_str(), family.c_str(), 32.0f, 0.0f, 0.0f, true, false, false, false, 0.0f, 0.0f, 0.0f,
                      10.0, 0.0, kWhite, kBlack);
        draw.drawLines(nullptr);
        return draw.width;
    }

    // The columns [from, to) of both pictures compared by their coverage
    // sums, column by column: the lines' baselines may lie a fraction of a
    // pixel apart (each line takes its first font's ascent), which moves
    // coverage within a column but keeps its sum. The difference relative to
    // the reference's ink, and both inks.
    struct Fit {
        float difference = 1.0f;
        float ink = 0.0f;
        float referenceInk = 0.0f;
    };
    static Fit fit(const Drawn& drawn, const Drawn& reference, std::uint32_t from, std::uint32_t to)
    {
        const auto columnSum = [](const Drawn& picture, std::uint32_t x) {
            float sum = 0.0f;
            for (std::uint32_t y = 0; y < picture.height; ++y)
                sum += picture.alpha(x, y);
            return sum;
        };
        Fit result;
        float difference = 0.0f;
        result.ink = result.referenceInk = 0.0f;
        for (std::uint32_t x = from; x < to && x < drawn.width && x < reference.width; ++x) {
            const float a = columnSum(drawn, x);
            const float b = columnSum(reference, x);
            difference += std::abs(a - b);
            result.ink += a;
            result.referenceInk += b;
        }
        result.difference = result.referenceInk > 0.0f ? difference / result.referenceInk : 1.0f;
        return result;
    }

    // Whether a texel of the columns is opaque emoji yellow.
    static bool hasYellow(const Drawn& drawn, std::uint32_t from, std::uint32_t to)
    {
        for (std::uint32_t y = 0; y < drawn.height; ++y)
            for (std::uint32_t x = from; x < to && x < drawn.width; ++x) {
                const float* t = &drawn.texels[(y * drawn.width + x) * 4];
                if (t[3] > 0.99f && t[0] > 0.8f && t[1] > 0.6f && t[2] < 0.4f)
                    return true;
            }
        return false;
    }
};

TEST_F(TextFallbackTest, CharactersTheFontLacksComeFromFontconfigsFallback)
{
    const std::wstring line = L"こんにちは Hello \U0001F600";
    // The default font lacks the emoji, the emoji font the kana and the
    // letters, the Latin font the kana (its emoji is its own, in one colour).
    struct Case {
        std::wstring family;
        bool colourEmoji;
    };
    for (const Case& fontCase :
         {Case{L"Noto Sans CJK JP", true}, Case{L"Noto Color Emoji", true}, Case{L"DejaVu Sans", false}}) {
        const std::wstring& family = fontCase.family;
        SCOPED_TRACE(System::toUtf8String(family));
        std::vector<std::size_t> ends;
        const std::wstring tagged = taggedWithMatches(family, line, ends);
        const Drawn drawn = drawLine(line, family);
        const Drawn reference = drawLine(tagged, family);
        ASSERT_EQ(drawn.width, reference.width) << "the same advances";

        // The classes' columns: where the kana end (after the fifth
        // character) and where the emoji begins (after the last space).
        const std::size_t kanaEnd = ends[4];
        const std::size_t emojiStart = ends[ends.size() - 2];
        const auto column = [&](std::size_t end) {
            return static_cast<std::uint32_t>(
                std::lround(reference.marginLeft + lineWidth(tagged.substr(0, end), family)));
        };
        const std::uint32_t kana = column(kanaEnd);
        const std::uint32_t emoji = column(emojiStart);
        struct Class {
            const char* name;
            std::uint32_t from;
            std::uint32_t to;
        };
        for (const Class& c :
             {Class{"kana", 0, kana}, Class{"Latin", kana, emoji}, Class{"emoji", emoji, drawn.width}}) {
            SCOPED_TRACE(c.name);
            const Fit matched = fit(drawn, reference, c.from, c.to);
            EXPECT_LT(matched.difference, 0.05f);
            EXPECT_GT(matched.ink, 10.0f);
        }
        EXPECT_EQ(hasYellow(drawn, emoji, drawn.width), fontCase.colourEmoji) << "the emoji in its colours";
    }
}

} // namespace
