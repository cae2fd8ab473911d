// Glyph data of a face opened through FreeType and HarfBuzz: design metrics,
// glyph metrics, vertical variants, outlines and colour glyphs, each checked
// against the font's own tables as fontTools reads them.
#include "platform/FontCatalog.h"

#include "platform/Draw2D.h"
#include "platform/ScopedEnvironment.h"
#include "support/PythonOracle.h"
#include "support/TempFolder.h"
#include "support/TestPaths.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Platform::FontCatalog;

// Opens fonts through the catalogue's loader and compares what it reports with numbers a Python
// script prints from the same file. Installed fonts are found through one catalogue that the whole
// suite shares, created before the first test and deleted after the last. Tests that need special
// tables build a tiny font in a temporary folder, point a face record at it and mostly compare
// with literals taken from the build script. Script output arrives as one flat list of floats, so
// the order of a script's print arguments and the indexes used in the C++ checks must change
// together.
class LoadedFaceTest : public ::testing::Test {
protected:
    // GoogleTest calls this once before the first test of the suite. The lookups in face() depend
    // on it, as they use the catalogue without a null check.
    static void SetUpTestSuite()
    {
        // Has to come before the catalogue is built: Fontconfig reads this variable when it loads
        // its configuration, so a later change would not affect the fonts already listed. The
        // temporary path lives until the end of this statement, so its character pointer is good
        // for this call only.
        PlatformTest::setDefaultEnvironment("FONTCONFIG_FILE", (TestSupport::sourceDir() / "fonts.conf").c_str());
        catalog_ = new FontCatalog();
    }
    static void TearDownTestSuite()
    {
        // The tests keep their loaded faces as locals, so these are gone by the time the catalogue
        // is deleted.
        delete catalog_;
        catalog_ = nullptr;
    }

    // A missing family throws instead of returning an empty value. GoogleTest by default reports
    // the exception as a failure of the running test, so callers can use the result without a
    // check.
    static Platform::FontFace face(const char* family)
    {
        const std::optional<Platform::FontFace> found = catalog_->findFace(family);
        if (!found)
            throw std::runtime_error(std::string("test font missing: ") + family);
        return *found;
    }

    // Runs a fontTools script with the font's file and face index as
    // sys.argv[1] and sys.argv[2] (the font opened as "font"); returns the
    // numbers it prints.
    static std::vector<float> fontTools(const Platform::FontFace& font, const std::string& body)
    {
        // The body is passed as an argument, so its braces are not read as placeholders here. A
        // body that a test has already put through fmt::format needs its literal braces doubled
        // for that earlier pass. The index travels as text, as real command-line arguments do, and
        // the script turns it back with int(); in a collection file it selects the same face that
        // the C++ side opens.
        return TestSupport::parseFloats(TestSupport::runPython(
            fmt::format("import sys\nsys.argv = ['tables', {}, '{}']\nfrom fontTools.ttLib import TTFont\n"
                        "font = TTFont(sys.argv[1], fontNumber=int(sys.argv[2]))\n{}",
                        pythonString(font.filePath), font.faceIndex, body),
            ""));
    }
    // Only adds the quotes and escapes nothing, so the text must hold no single quote, backslash
    // or line break.
    static std::string pythonString(const std::string& text) { return "'" + text + "'"; }

    // The control box of every point of a path.
    struct Box {
        // The box starts inside out, so the first point added sets all four sides. A path without
        // points leaves left greater than right.
        float left = std::numeric_limits<float>::max();
        float top = std::numeric_limits<float>::max();
        // lowest() and not min(), which for float is the smallest positive normal number. A glyph
        // above the baseline has negative y here, and its bottom would then stay near zero.
        float right = std::numeric_limits<float>::lowest();
        float bottom = std::numeric_limits<float>::lowest();
        void add(Platform::PointF point)
        {
            left = std::min(left, point.x);
            right = std::max(right, point.x);
            top = std::min(top, point.y);
            // y grows downwards in these paths, so the bottom is the largest y.
            bottom = std::max(bottom, point.y);
        }
    };
    // Takes in curve control points as well as end points, so the result can be larger than the
    // drawn shape. It therefore has to be compared with fontTools' control bounds and not with its
    // exact bounds.
    static Box controlBox(const Platform::PathGeometry& path)
    {
        Box box;
        for (const auto& figure : path.figures) {
            // The start point is stored apart from the segments; without this call a corner that
            // occurs only there could be missed.
            box.add(figure.start);
            for (const auto& segment : figure.segments)
                for (const auto& point : segment)
                    box.add(point);
        }
        return box;
    }

    // A pointer, so that construction waits for the suite's set-up. A static object would be built
    // before main, ahead of the environment variable it depends on.
    static inline FontCatalog* catalog_ = nullptr;
};

// Ascent, descent and line gap: the OS/2 typographic values when the font
// sets USE_TYPO_METRICS, else the Windows ascent and descent with what the
// horizontal header's line spacing adds beyond them.
constexpr const char* kMetricsScript = R"PY(
os2 = font['OS/2']; hhea = font['hhea']
if os2.fsSelection & 0x80:
    ascent, descent, gap = os2.sTypoAscender, -os2.sTypoDescender, os2.sTypoLineGap
else:
    ascent, descent = os2.usWinAscent, os2.usWinDescent
    gap = max(0, hhea.ascent - hhea.descent + hhea.lineGap - (ascent + descent))
print(font['head'].unitsPerEm, ascent, descent, gap, os2.yStrikeoutPosition, os2.yStrikeoutSize)
)PY";

TEST_F(LoadedFaceTest, DesignMetricsComeFromTheOs2Table)
{
    for (const char* family : {"DejaVu Sans", "IPAGothic", "Noto Sans CJK JP", "Noto Color Emoji"}) {
        SCOPED_TRACE(family);
        const Platform::FontFace font = face(family);
        const FontCatalog::LoadedFace loaded(font);
        const Platform::FontMetrics metrics = loaded.designMetrics();
        const std::vector<float> expected = fontTools(font, kMetricsScript);
        // Ends the test when the script printed too little, before the indexes below could run
        // past the vector.
        ASSERT_EQ(expected.size(), 6u);
        // Exact comparison works for these values: they are small whole design units, which a
        // float holds without rounding.
        EXPECT_EQ(metrics.designUnitsPerEm, expected[0]);
        EXPECT_EQ(metrics.ascent, expected[1]);
        EXPECT_EQ(metrics.descent, expected[2]);
        EXPECT_EQ(metrics.lineGap, expected[3]);
        EXPECT_EQ(metrics.strikethroughPosition, expected[4]);
        EXPECT_EQ(metrics.strikethroughThickness, expected[5]);
    }
}

TEST_F(LoadedFaceTest, TypographicMetricsWhenTheFontAsksForThem)
{
    // A tiny font whose typographic, Windows and header values all differ.
    TestSupport::TempFolder folder;
    // The folder is declared before the loaded face, so the face is destroyed first and its file
    // stays in place while it is in use.
    const std::string path = (folder.path() / "typo.ttf").string();
    // Doubled braces come out as single ones in Python, and the one plain pair near the end
    // receives the quoted path. In fsSelection, 0xC0 is 0x80, the typographic metrics bit,
    // together with 0x40, the regular style bit.
    TestSupport::runPython(fmt::format(R"PY(
from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen
fb = FontBuilder(1000, isTTF=True)
fb.setupGlyphOrder([".notdef", "A"])
fb.setupCharacterMap({{0x41: "A"}})
pen = TTGlyphPen(None)
pen.moveTo((0, 0)); pen.lineTo((0, 500)); pen.lineTo((500, 0)); pen.closePath()
glyph = pen.glyph()
fb.setupGlyf({{".notdef": glyph, "A": glyph}})
fb.setupHorizontalMetrics({{".notdef": (500, 0), "A": (500, 0)}})
fb.setupHorizontalHeader(ascent=900, descent=-300, lineGap=50)
fb.setupNameTable({{"familyName": "Typo Test", "styleName": "Regular"}}, mac=False)
fb.setupOS2(fsSelection=0xC0, sTypoAscender=750, sTypoDescender=-250, sTypoLineGap=-20,
            usWinAscent=1000, usWinDescent=400, yStrikeoutPosition=260, yStrikeoutSize=40)
fb.setupPost()
fb.save({})
)PY",
                                       pythonString(path)),
                           "");
    // Filled by hand because the new file is not among the catalogue's fonts. Only the path is
    // set; the other members keep their defaults.
    Platform::FontFace font;
    font.filePath = path;
    const FontCatalog::LoadedFace loaded(font);
    const Platform::FontMetrics metrics = loaded.designMetrics();
    // The three sources can be told apart: Windows values would give 1000 and 400, header values
    // 900 and 300. Following the Windows rule the gap would be max(0, 900 + 300 + 50 - 1400) = 0.
    EXPECT_EQ(metrics.ascent, 750);
    // The table stores -250, measured upwards; the metrics give descent as a positive distance
    // below the baseline.
    EXPECT_EQ(metrics.descent, 250);
    // A negative typographic gap passes through unchanged, whereas the Windows rule stops at zero.
    EXPECT_EQ(metrics.lineGap, -20);
    EXPECT_EQ(metrics.strikethroughPosition, 260);
    EXPECT_EQ(metrics.strikethroughThickness, 40);
}

// Advance and side bearings from the horizontal metrics and the glyph's
// outline box; top and bottom from the vertical origin (no vertical metrics
// in DejaVu Sans: origin at the ascent, advance ascent + descent).
TEST_F(LoadedFaceTest, GlyphMetricsMatchTheFontsTables)
{
    const Platform::FontFace font = face("DejaVu Sans");
    const FontCatalog::LoadedFace loaded(font);
    // The space covers the case of a glyph without contours. Its box counts as all zeros, so its
    // right bearing is the whole advance, its top bearing the ascent and its bottom bearing the
    // descent.
    const std::u32string characters = U"AjfWg T.";
    std::string codes;
    // Gives a list such as "65,106," for A and j; Python accepts the trailing comma inside the
    // brackets.
    for (char32_t c : characters)
        codes += fmt::format("{},", static_cast<unsigned>(c));
    // Prints nine numbers per character. It takes the Windows ascent and descent without looking
    // at the typographic bit, so it suits only a face whose metrics come from those values.
    const std::vector<float> expected = fontTools(font, fmt::format(R"PY(
os2 = font['OS/2']
ascent, descent = os2.usWinAscent, os2.usWinDescent
glyf = font['glyf']; cmap = font.getBestCmap()
for code in [{}]:
    name = cmap[code]; advance, lsb = font['hmtx'][name]; g = glyf[name]
    if g.numberOfContours == 0:
        xmin = ymin = xmax = ymax = 0
    else:
        xmin, ymin, xmax, ymax = g.xMin, g.yMin, g.xMax, g.yMax
    print(font.getGlyphID(name), advance, lsb, xmin, advance - xmax, ascent - ymax, ascent + descent, (ascent + descent) - (ascent - ymin), ascent)
)PY",
                                                                    codes));
    ASSERT_EQ(expected.size(), characters.size() * 9);
    for (std::size_t index = 0; index < characters.size(); ++index) {
        SCOPED_TRACE(fmt::format("U+{:04X}", static_cast<unsigned>(characters[index])));
        const float* row = &expected[index * 9];
        const std::uint32_t glyph = loaded.glyphIndex(characters[index]);
        // Stops here on a mismatch, since the rest of the row would describe another glyph.
        ASSERT_EQ(glyph, row[0]);
        const Platform::GlyphDesignMetrics metrics = loaded.designGlyphMetrics(glyph);
        EXPECT_EQ(metrics.advanceWidth, row[1]);
        // This check and the next can both pass only where the table's bearing equals the
        // outline's xMin, which the chosen characters must satisfy.
        EXPECT_EQ(metrics.leftSideBearing, row[2]); // the horizontal metrics' own bearing
        EXPECT_EQ(metrics.leftSideBearing, row[3]);
        EXPECT_EQ(metrics.rightSideBearing, row[4]);
        EXPECT_EQ(metrics.topSideBearing, row[5]);
        EXPECT_EQ(metrics.advanceHeight, row[6]);
        // Simplifies to descent + yMin. With a descent of 200 and a yMin of -50 it is 150, and top
        // bearing, box height and bottom bearing together make up the advance height.
        EXPECT_EQ(metrics.bottomSideBearing, row[7]);
        EXPECT_EQ(metrics.verticalOriginY, row[8]);
    }
    // Asked again, in the other order, after every glyph was read once: the
    // same answers.
    for (std::size_t index = characters.size(); index-- > 0;) {
        SCOPED_TRACE(fmt::format("again U+{:04X}", static_cast<unsigned>(characters[index])));
        const float* row = &expected[index * 9];
        const Platform::GlyphDesignMetrics metrics = loaded.designGlyphMetrics(loaded.glyphIndex(characters[index]));
        EXPECT_EQ(metrics.advanceWidth, row[1]);
        EXPECT_EQ(metrics.leftSideBearing, row[3]);
        EXPECT_EQ(metrics.rightSideBearing, row[4]);
        EXPECT_EQ(metrics.topSideBearing, row[5]);
        EXPECT_EQ(metrics.bottomSideBearing, row[7]);
    }
}

// A CFF font with vertical metrics and a vertical origin table.
TEST_F(LoadedFaceTest, VerticalMetricsComeFromTheVerticalTables)
{
    const Platform::FontFace font = face("Noto Sans CJK JP");
    const FontCatalog::LoadedFace loaded(font);
    // A glyph without its own record in the vertical origin table takes that table's default,
    // hence the get() with a fallback.
    const std::vector<float> expected = fontTools(font, R"PY(
cmap = font.getBestCmap(); vorg = font['VORG']
for code in [0x3042, 0x53E3, 0x41, 0xFF08]:
    name = cmap[code]
    print(font.getGlyphID(name), font['vmtx'][name][0], vorg.VOriginRecords.get(name, vorg.defaultVertOriginY), font['hmtx'][name][0])
)PY");
    ASSERT_EQ(expected.size(), 16u);
    // The count of four has to match the script's list of codes, with four numbers printed for
    // each.
    for (std::size_t index = 0; index < 4; ++index) {
        const float* row = &expected[index * 4];
        SCOPED_TRACE(row[0]);
        // The glyph number comes from fontTools and not from glyphIndex(), so a fault in character
        // mapping cannot disturb this test.
        const Platform::GlyphDesignMetrics metrics = loaded.designGlyphMetrics(static_cast<std::uint32_t>(row[0]));
        EXPECT_EQ(metrics.advanceHeight, row[1]);
        EXPECT_EQ(metrics.verticalOriginY, row[2]);
        EXPECT_EQ(metrics.advanceWidth, row[3]);
    }
}

// The "vrt2" substitution where the font has it, else "vert": applied as
// fontTools reads the lookups, the first that replaces the glyph wins.
TEST_F(LoadedFaceTest, VerticalVariantsFollowTheFontsSubstitutions)
{
    const Platform::FontFace font = face("Noto Sans CJK JP");
    const FontCatalog::LoadedFace loaded(font);
    const std::u32string characters = U"（」ー、あA";
    std::string codes;
    for (char32_t c : characters)
        codes += fmt::format("{},", static_cast<unsigned>(c));
    // Lookups are gathered from all feature records with the tag, whatever their script or
    // language, and tried in index order. Type 7 is an extension that only wraps another subtable,
    // so it is unwrapped first. setdefault keeps the first subtable's answer when several cover
    // the same glyph.
    const std::vector<float> expected = fontTools(font, fmt::format(R"PY(
gsub = font['GSUB'].table
def lookups(tag):
    found = set()
    for record in gsub.FeatureList.FeatureRecord:
        if record.FeatureTag == tag:
            found.update(record.Feature.LookupListIndex)
    return sorted(found)
indices = lookups('vrt2') or lookups('vert')
cmap = font.getBestCmap()
for code in [{}]:
    name = cmap[code]; result = name
    for index in indices:
        mapping = {{}}
        for sub in gsub.LookupList.Lookup[index].SubTable:
            if sub.LookupType == 7:
                sub = sub.ExtSubTable
            if sub.LookupType == 1:
                for source, target in sub.mapping.items():
                    mapping.setdefault(source, target)
        if mapping.get(name, name) != name:
            result = mapping[name]
            break
    print(font.getGlyphID(name), font.getGlyphID(result))
)PY",
                                                                    codes));
    ASSERT_EQ(expected.size(), characters.size() * 2);
    int replaced = 0;
    for (std::size_t index = 0; index < characters.size(); ++index) {
        SCOPED_TRACE(fmt::format("U+{:04X}", static_cast<unsigned>(characters[index])));
        const std::uint32_t glyph = loaded.glyphIndex(characters[index]);
        ASSERT_EQ(glyph, expected[index * 2]);
        EXPECT_EQ(loaded.verticalVariant(glyph), expected[index * 2 + 1]);
        replaced += expected[index * 2] != expected[index * 2 + 1];
    }
    // Without this floor the loop would also pass if neither side replaced anything.
    EXPECT_GE(replaced, 3); // the brackets and the long vowel mark turn
    // A font without vertical substitutions keeps every glyph.
    const FontCatalog::LoadedFace latin(face("DejaVu Sans"));
    EXPECT_EQ(latin.verticalVariant(latin.glyphIndex(U'(')), latin.glyphIndex(U'('));
}

// Outlines at the em size, y down: every contour one closed figure, filled
// with the winding rule, its control box the glyph's box scaled and turned.
TEST_F(LoadedFaceTest, OutlinesAreTheGlyphsContoursScaledAndTurned)
{
    struct Case {
        const char* family;
        char32_t character;
    };
    // The first family stores quadratic TrueType curves and the second cubic CFF curves, so both
    // kinds of outline pass through the same checks.
    for (const Case& item : {Case{"DejaVu Sans", U'A'}, Case{"DejaVu Sans", U'B'}, Case{"DejaVu Sans", U'i'},
                             Case{"Noto Sans CJK JP", U'口'}, Case{"Noto Sans CJK JP", U'g'}}) {
        SCOPED_TRACE(fmt::format("{} U+{:04X}", item.family, static_cast<unsigned>(item.character)));
        const Platform::FontFace font = face(item.family);
        const FontCatalog::LoadedFace loaded(font);
        // The bounds follow the first two numbers as xMin, yMin, xMax, yMax, at indexes 2 to 5. A
        // glyph without ink has no bounds to unpack, so each character here needs an outline.
        const std::vector<float> expected = fontTools(font, fmt::format(R"PY(
from fontTools.pens.boundsPen import ControlBoundsPen
from fontTools.pens.recordingPen import RecordingPen
glyphs = font.getGlyphSet(); name = font.getBestCmap()[{}]
bounds = ControlBoundsPen(glyphs); glyphs[name].draw(bounds)
record = RecordingPen(); glyphs[name].draw(record)
contours = sum(1 for op, _ in record.value if op in ('closePath', 'endPath'))
print(font['head'].unitsPerEm, contours, *bounds.bounds)
)PY",
                                                                        static_cast<unsigned>(item.character)));
        ASSERT_EQ(expected.size(), 6u);
        const float emSize = 64.0f;
        const float scale = emSize / expected[0];
        const Platform::PathGeometry path = loaded.glyphOutline(loaded.glyphIndex(item.character), emSize);
        EXPECT_EQ(path.fillMode, Platform::FillMode::Winding);
        ASSERT_EQ(path.figures.size(), static_cast<std::size_t>(expected[1]));
        for (const auto& figure : path.figures)
            EXPECT_TRUE(figure.closed && figure.filled);
        // A quadratic segment becomes a cubic whose control points lie inside
        // the quadratic's: the box can only shrink where a control point
        // sticks out, and the fonts here keep their extremes on the curve.
        const Box box = controlBox(path);
        EXPECT_NEAR(box.left, expected[2] * scale, 1e-3);
        EXPECT_NEAR(box.right, expected[4] * scale, 1e-3);
        // Turning y over swaps the sides: the font's yMax becomes the top and its yMin the bottom.
        // With 1000 units per em the scale is 0.064, so a yMax of 500 gives a top of -32.
        EXPECT_NEAR(box.top, -expected[5] * scale, 1e-3);
        EXPECT_NEAR(box.bottom, -expected[3] * scale, 1e-3);
    }
    // A space has no outline.
    const FontCatalog::LoadedFace latin(face("DejaVu Sans"));
    EXPECT_TRUE(latin.glyphOutline(latin.glyphIndex(U' '), 20.0f).figures.empty());
}

// The bitmap keeps its stored pixel size; only the destination rectangle is scaled, by the em size
// over the strike's pixels per em.
TEST_F(LoadedFaceTest, ColourBitmapsAreScaledFromTheirStrike)
{
    const Platform::FontFace font = face("Noto Color Emoji");
    const FontCatalog::LoadedFace loaded(font);
    const std::vector<float> expected = fontTools(font, R"PY(
name = font.getBestCmap()[0x1F600]
strike = font['CBLC'].strikes[0].bitmapSizeTable.ppemY
glyph = font['CBDT'].strikeData[0][name]
glyph.decompile()
m = glyph.metrics
print(strike, m.width, m.height, m.BearingX, m.BearingY)
)PY");
    ASSERT_EQ(expected.size(), 5u);
    std::vector<Platform::ColorGlyphLayer> layers;
    const float emSize = 48.0f;
    ASSERT_TRUE(loaded.colorGlyph(loaded.glyphIndex(U'\U0001F600'), emSize, layers));
    // Stops the test unless there is exactly one layer, as the lines below index it directly.
    ASSERT_EQ(layers.size(), 1u);
    ASSERT_TRUE(layers[0].bitmap);
    EXPECT_FALSE(layers[0].outline);
    const float scale = emSize / expected[0];
    EXPECT_EQ(layers[0].bitmap->width(), expected[1]);
    EXPECT_EQ(layers[0].bitmap->height(), expected[2]);
    EXPECT_NEAR(layers[0].destination.left, expected[3] * scale, 1e-3);
    // The bearing is measured up from the baseline, so it is negated. For a strike of 96 the scale
    // is 0.5, and a bearing of 80 would put the top at -40.
    EXPECT_NEAR(layers[0].destination.top, -expected[4] * scale, 1e-3);
    EXPECT_NEAR(layers[0].destination.right - layers[0].destination.left, expected[1] * scale, 1e-3);
    EXPECT_NEAR(layers[0].destination.bottom - layers[0].destination.top, expected[2] * scale, 1e-3);
    // The face's yellow: some pixel with much red and green and little blue.
    bool yellow = false;
    // Both loops test the flag because each pixel overwrites it; going on after a hit would lose
    // the result.
    for (std::uint32_t y = 0; y < layers[0].bitmap->height() && !yellow; ++y)
        for (std::uint32_t x = 0; x < layers[0].bitmap->width() && !yellow; ++x) {
            const std::uint32_t pixel = layers[0].bitmap->pixel(x, y);
            // Red is in the lowest byte and alpha in the highest. The shift binds tighter than the
            // mask, so 0xFF32C8FF splits into r 255, g 200, b 50 and a 255, which counts as
            // yellow.
            const unsigned r = pixel & 0xFF, g = pixel >> 8 & 0xFF, b = pixel >> 16 & 0xFF, a = pixel >> 24;
            yellow = a == 255 && r > 200 && g > 150 && b < 100;
        }
    EXPECT_TRUE(yellow);
    // Outline fonts have no colour glyphs.
    const FontCatalog::LoadedFace latin(face("DejaVu Sans"));
    EXPECT_FALSE(latin.colorGlyph(latin.glyphIndex(U'A'), emSize, layers));
}

// Layers of the colour table: each layer glyph's outline in its palette
// colour, in order; 0xFFFF takes the text's colour.
TEST_F(LoadedFaceTest, ColourTableLayersKeepTheirOrderAndPaletteColours)
{
    TestSupport::TempFolder folder;
    const std::string path = (folder.path() / "colr.ttf").string();
    // Only A has a character code; the other three glyphs are reached through its layer list.
    // Palette entry 0 is opaque red and entry 1 half-transparent blue.
    TestSupport::runPython(fmt::format(R"PY(
from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen
def box(x0, y0, x1, y1):
    pen = TTGlyphPen(None)
    pen.moveTo((x0, y0)); pen.lineTo((x0, y1)); pen.lineTo((x1, y1)); pen.lineTo((x1, y0)); pen.closePath()
    return pen.glyph()
fb = FontBuilder(1000, isTTF=True)
fb.setupGlyphOrder([".notdef", "A", "low", "high", "mark"])
fb.setupCharacterMap({{0x41: "A"}})
fb.setupGlyf({{".notdef": box(0, 0, 500, 500), "A": box(0, 0, 500, 500), "low": box(0, 0, 500, 250),
              "high": box(0, 250, 500, 700), "mark": box(100, 100, 200, 200)}})
fb.setupHorizontalMetrics({{n: (600, 0) for n in [".notdef", "A", "low", "high", "mark"]}})
fb.setupHorizontalHeader(ascent=800, descent=-200)
fb.setupNameTable({{"familyName": "Colour Test", "styleName": "Regular"}}, mac=False)
fb.setupOS2()
fb.setupPost()
fb.setupCPAL([[(1.0, 0.0, 0.0, 1.0), (0.0, 0.0, 1.0, 0.5)]])
fb.setupCOLR({{"A": [("low", 0), ("high", 1), ("mark", 0xFFFF)]}})
fb.save({})
)PY",
                                       pythonString(path)),
                           "");
    Platform::FontFace font;
    font.filePath = path;
    const FontCatalog::LoadedFace loaded(font);
    std::vector<Platform::ColorGlyphLayer> layers;
    ASSERT_TRUE(loaded.colorGlyph(loaded.glyphIndex(U'A'), 100.0f, layers));
    ASSERT_EQ(layers.size(), 3u);
    // Each layer's yMax times 100/1000, turned over: 250 gives -25, 700 gives -70 and 200 gives
    // -20. The three values differ, so a swapped order shows up.
    const float tops[] = {-25.0f, -70.0f, -20.0f};
    for (std::size_t index = 0; index < 3; ++index) {
        SCOPED_TRACE(index);
        ASSERT_TRUE(layers[index].outline);
        EXPECT_NEAR(controlBox(*layers[index].outline).top, tops[index], 1e-3);
    }
    EXPECT_FALSE(layers[0].foreground);
    EXPECT_FLOAT_EQ(layers[0].color[0], 1.0f);
    EXPECT_FLOAT_EQ(layers[0].color[2], 0.0f);
    EXPECT_FLOAT_EQ(layers[1].color[2], 1.0f);
    // The palette stores alpha in eight bits, so 0.5 turns into 127 or 128 out of 255; the
    // tolerance of one step accepts either.
    EXPECT_NEAR(layers[1].color[3], 0.5f, 1.0f / 255.0f);
    EXPECT_TRUE(layers[2].foreground);
    // A glyph without layers is no colour glyph.
    EXPECT_FALSE(loaded.colorGlyph(0, 100.0f, layers));
}

// Vector colour glyphs ("SVG " table) have no renderer here: the face says
// so, and the glyph draws as its plain outline.
TEST_F(LoadedFaceTest, VectorColourGlyphsFallBackToTheirOutlines)
{
    TestSupport::TempFolder folder;
    const std::string path = (folder.path() / "svg.ttf").string();
    // A is glyph 1, after .notdef, so the document covers the range 1 to 1 and its element has the
    // id glyph1.
    TestSupport::runPython(fmt::format(R"PY(
from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib import newTable
from fontTools.ttLib.tables.S_V_G_ import SVGDocument
pen = TTGlyphPen(None)
pen.moveTo((0, 0)); pen.lineTo((0, 500)); pen.lineTo((500, 0)); pen.closePath()
glyph = pen.glyph()
fb = FontBuilder(1000, isTTF=True)
fb.setupGlyphOrder([".notdef", "A"])
fb.setupCharacterMap({{0x41: "A"}})
fb.setupGlyf({{".notdef": glyph, "A": glyph}})
fb.setupHorizontalMetrics({{".notdef": (500, 0), "A": (500, 0)}})
fb.setupHorizontalHeader(ascent=800, descent=-200)
fb.setupNameTable({{"familyName": "Svg Test", "styleName": "Regular"}}, mac=False)
fb.setupOS2()
fb.setupPost()
svg = newTable("SVG ")
svg.docList = [SVGDocument('<svg xmlns="http://www.w3.org/2000/svg"><rect id="glyph1" x="0" y="-500" '
                           'width="500" height="500" fill="red"/></svg>', 1, 1, False)]
fb.font["SVG "] = svg
fb.save({})
)PY",
                                       pythonString(path)),
                           "");
    Platform::FontFace font;
    font.filePath = path;
    const FontCatalog::LoadedFace loaded(font);
    EXPECT_TRUE(loaded.hasSvgGlyphs());
    std::vector<Platform::ColorGlyphLayer> layers;
    const std::uint32_t glyph = loaded.glyphIndex(U'A');
    // No layers are offered although hasSvgGlyphs() is true, so a caller can tell this glyph from
    // one in a font without vector pictures.
    EXPECT_FALSE(loaded.colorGlyph(glyph, 50.0f, layers));
    const Platform::PathGeometry outline = loaded.glyphOutline(glyph, 50.0f);
    ASSERT_EQ(outline.figures.size(), 1u);
    // The triangle's highest point is 500 units, and 500 × 50/1000 turned over is -25.
    EXPECT_NEAR(controlBox(outline).top, -25.0f, 1e-4);
    EXPECT_FALSE(FontCatalog::LoadedFace(face("DejaVu Sans")).hasSvgGlyphs());
}

} // namespace
