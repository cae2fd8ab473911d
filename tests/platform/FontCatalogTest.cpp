/*
 * Checks Platform::FontCatalog and the faces it loads against a fixed set of test fonts: finding
 * families, choosing a face by weight and slope, glyph numbers, shaping and locale names. Some
 * expected values stand in tables; others are read from the same fonts by fc-list and fontTools,
 * run through commandOutput() and compared as text. The suite names the fontconfig file in the
 * environment before it builds its one shared catalog, and the child processes inherit that
 * setting, so both sides see the same fonts. The locale tests at the end need no catalog.
 */
#include "platform/FontCatalog.h"

#include "platform/ScopedEnvironment.h"
#include "support/TestPaths.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Platform::FontCatalog;

// The standard output of a command; empty when it could not run.
std::string commandOutput(const std::string& command)
{
    std::string output;
    // pclose is the deleter, so the pipe is closed and the child waited for on every way out. The
    // exit status is dropped: a command that fails shows itself only by missing or short output.
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), &::pclose);
    if (!pipe)
        return output;
    std::array<char, 4096> chunk{};
    std::size_t count = 0;
    // fread gives 0 at the end of the output or on an error, which ends the loop. Only count bytes
    // are appended, because the chunk has no terminating null and is rarely filled to the end.
    while ((count = std::fread(chunk.data(), 1, chunk.size(), pipe.get())) > 0)
        output.append(chunk.data(), count);
    return output;
}

// Shares one catalog among its tests, which reach it only through the const accessor and so cannot
// change it for one another.
class FontCatalogTest : public ::testing::Test {
protected:
    // GoogleTest runs this once, before the first test of the suite.
    static void SetUpTestSuite()
    {
        // Only the test font set, unless the run already named it; this must
        // happen before fontconfig is first asked.
        PlatformTest::setDefaultEnvironment("FONTCONFIG_FILE", (TestSupport::sourceDir() / "fonts.conf").c_str());
        // Scanning the CJK collections takes a moment: one catalog for the suite.
        catalog_ = new FontCatalog();
    }
    static void TearDownTestSuite()
    {
        delete catalog_;
        // Leaves no dangling pointer behind; a repeated run of the suite makes a new catalog.
        catalog_ = nullptr;
    }

    // Valid only between SetUpTestSuite and TearDownTestSuite, since the pointer is followed
    // unchecked.
    static const FontCatalog& catalog() { return *catalog_; }

private:
    static inline FontCatalog* catalog_ = nullptr;
};

TEST_F(FontCatalogTest, InstalledFamiliesAreFound)
{
    // faceIndex is the place of the face inside its file. A .ttc collection holds several, which
    // is why the Japanese and the Korean family share a file and differ only in 0 and 1.
    const struct {
        const char* family;
        const char* fileName;
        int faceIndex;
    } cases[] = {
        {"Noto Sans CJK JP", "NotoSansCJK-Regular.ttc", 0},
        {"Noto Sans CJK KR", "NotoSansCJK-Regular.ttc", 1},
        {"DejaVu Sans", "DejaVuSans.ttf", 0},
        {"IPAGothic", "ipag.ttf", 0},
        {"IPAゴシック", "ipag.ttf", 0}, // the Japanese name of the same family
    };
    for (const auto& item : cases) {
        EXPECT_TRUE(catalog().hasFamily(item.family)) << item.family;
        // With only a family given, the regular upright face is expected, weight 400.
        const std::optional<Platform::FontFace> face = catalog().findFace(item.family);
        ASSERT_TRUE(face.has_value()) << item.family;
        // A family asked for by its Japanese name is reported under that name, not under the
        // English one.
        EXPECT_EQ(face->family, item.family);
        EXPECT_EQ(std::filesystem::path(face->filePath).filename(), item.fileName) << item.family;
        EXPECT_TRUE(std::filesystem::exists(face->filePath)) << face->filePath;
        EXPECT_EQ(face->faceIndex, item.faceIndex) << item.family;
        EXPECT_EQ(face->weight, 400) << item.family;
        EXPECT_FALSE(face->italic) << item.family;
    }
}

TEST_F(FontCatalogTest, FamilyNamesIgnoreCaseAndBlanksLikeFontconfig)
{
    // The name lacks both the capitals and the blank of "DejaVu Sans" and still has to match.
    const std::optional<Platform::FontFace> face = catalog().findFace("dejavusans");
    ASSERT_TRUE(face.has_value());
    EXPECT_EQ(face->family, "DejaVu Sans"); // the font's own spelling
    EXPECT_TRUE(catalog().hasFamily("NOTO SANS CJK JP"));
}

TEST_F(FontCatalogTest, MadeUpFamiliesAreAbsentThoughFontconfigSubstitutes)
{
    // Two of these are only the beginning of real family names and "sans-serif" is a generic alias
    // of fontconfig, which would offer some font for each of them. The catalog must answer only to
    // a full family name.
    for (const char* family : {"Vomira Imaginary Sans", "Noto Sans CJK", "DejaVu", "sans-serif", ""}) {
        EXPECT_FALSE(catalog().hasFamily(family)) << family;
        EXPECT_FALSE(catalog().findFace(family).has_value()) << family;
    }
}

TEST_F(FontCatalogTest, WeightAndStyleChooseTheFace)
{
    // family, weight and italic are the request; fileName, faceWeight and faceItalic describe the
    // face that must come back. The last two can differ from the request: weight 900 in a family
    // that has 400 and 700 gives 700.
    const struct {
        const char* family;
        int weight;
        bool italic;
        const char* fileName;
        int faceWeight;
        bool faceItalic;
    } cases[] = {
        {"DejaVu Sans", 400, false, "DejaVuSans.ttf", 400, false},
        {"DejaVu Sans", 700, false, "DejaVuSans-Bold.ttf", 700, false},
        {"DejaVu Sans", 400, true, "DejaVuSans-Oblique.ttf", 400, true},
        {"DejaVu Sans", 700, true, "DejaVuSans-BoldOblique.ttf", 700, true},
        {"DejaVu Sans", 200, false, "DejaVuSans-ExtraLight.ttf", 200, false},
        {"Noto Sans CJK JP", 700, false, "NotoSansCJK-Bold.ttc", 700, false},
        {"Noto Sans CJK JP", 900, false, "NotoSansCJK-Bold.ttc", 700, false}, // nearest there is
        // No italic face: the upright one is the closest.
        {"IPAGothic", 400, true, "ipag.ttf", 400, false},
    };
    for (const auto& item : cases) {
        const std::optional<Platform::FontFace> face = catalog().findFace(item.family, item.weight, item.italic);
        // Stops the test here, because the lines below read through the optional.
        ASSERT_TRUE(face.has_value()) << item.family << " " << item.weight;
        EXPECT_EQ(std::filesystem::path(face->filePath).filename(), item.fileName)
            << item.family << " " << item.weight << (item.italic ? " italic" : "");
        // The face reports its own weight and slope, not the requested ones, so a caller can tell
        // that a substitute was chosen.
        EXPECT_EQ(face->weight, item.faceWeight) << item.family << " " << item.weight;
        EXPECT_EQ(face->italic, item.faceItalic) << item.family << " " << item.weight;
    }
}

TEST_F(FontCatalogTest, FamilyListIsSortedAndAgreesWithFcList)
{
    const std::vector<std::string> names = catalog().familyNames();
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
    // adjacent_find sees only equal neighbours; in a sorted list that is enough to rule out every
    // duplicate.
    EXPECT_EQ(std::adjacent_find(names.begin(), names.end()), names.end());
    for (const char* family : {"Noto Sans CJK JP", "DejaVu Sans", "IPAGothic", "IPAゴシック"})
        EXPECT_NE(std::find(names.begin(), names.end(), family), names.end()) << family;

    // fc-list, run with the same FONTCONFIG_FILE, names every family of every
    // face, comma-separated.
    std::istringstream listing(commandOutput("fc-list --format '%{family}\\n'"));
    std::vector<std::string> expected;
    // The outer loop takes one face per line, the inner one splits it at the commas, so a line
    // "A,B" gives the two names A and B.
    for (std::string line; std::getline(listing, line);) {
        std::istringstream families(line);
        for (std::string family; std::getline(families, family, ',');)
            expected.push_back(family);
    }
    // commandOutput() gives an empty text when the tool cannot run; this says so plainly instead
    // of leaving a long list of differences.
    ASSERT_FALSE(expected.empty()) << "fc-list gave nothing";
    // Many faces share a family, so names repeat. unique drops only neighbours and needs the
    // sorting first, which also brings the list into the order of familyNames().
    std::sort(expected.begin(), expected.end());
    expected.erase(std::unique(expected.begin(), expected.end()), expected.end());
    EXPECT_EQ(names, expected);
}

TEST_F(FontCatalogTest, LoadedFaceKnowsItsFamilyAndGlyphs)
{
    const std::optional<Platform::FontFace> face = catalog().findFace("Noto Sans CJK JP");
    ASSERT_TRUE(face.has_value());
    // Opens the font from the path and face index that the catalog found.
    const FontCatalog::LoadedFace loaded(*face);
    EXPECT_EQ(loaded.familyName(), "Noto Sans CJK JP");
    EXPECT_EQ(loaded.styleName(), "Regular");
    EXPECT_EQ(loaded.unitsPerEm(), 1000);

    const std::uint32_t glyphA = loaded.glyphIndex(U'あ');
    // Glyph 0 is the font's "missing glyph", so any other number means that the character is
    // covered.
    EXPECT_NE(glyphA, 0u);
    EXPECT_EQ(loaded.glyphIndex(U'\U0010FFFD'), 0u); // a private-use character the font lacks

    // The same glyph number as fontTools reads from the font's cmap.
    const std::string script =
        "/usr/bin/python3 -c \"from fontTools.ttLib import TTFont; "
        "f = TTFont('" +
        face->filePath + "', fontNumber=" + std::to_string(face->faceIndex) +
        ", lazy=True); "
        "print(f.getGlyphID(f.getBestCmap()[0x3042]))\"";
    // 0x3042 is the code point of あ, and fontNumber picks the same face of the collection. The
    // shell takes the script in double quotes, so the Python strings inside use single ones. print
    // ends its line, hence the "\n".
    EXPECT_EQ(commandOutput(script), std::to_string(glyphA) + "\n");
}

TEST_F(FontCatalogTest, ShapingKanaGivesOneFullWidthGlyphEach)
{
    const std::optional<Platform::FontFace> face = catalog().findFace("Noto Sans CJK JP");
    ASSERT_TRUE(face.has_value());
    const FontCatalog::LoadedFace loaded(*face);

    const std::vector<Platform::ShapedGlyph> glyphs = loaded.shape("あい");
    // Two glyphs for two characters; the indexing below depends on it.
    ASSERT_EQ(glyphs.size(), 2u);
    // Shaping plain kana substitutes nothing, so the glyphs are those that the character lookup
    // gives.
    EXPECT_EQ(glyphs[0].glyphIndex, loaded.glyphIndex(U'あ'));
    EXPECT_EQ(glyphs[1].glyphIndex, loaded.glyphIndex(U'い'));
    EXPECT_EQ(glyphs[0].cluster, 0u);
    EXPECT_EQ(glyphs[1].cluster, 3u); // byte offsets: each kana is three UTF-8 bytes
    // Full-width kana advance one em, in design units.
    EXPECT_EQ(glyphs[0].advanceX, 1000);
    // One em is 1000 units in this font, the unitsPerEm() checked in the test above.
    EXPECT_EQ(glyphs[1].advanceX, 1000);
    // The text runs horizontally, so nothing is added in the vertical direction.
    EXPECT_EQ(glyphs[0].advanceY, 0);
}

TEST_F(FontCatalogTest, LoadingAMissingFileNamesTheCall)
{
    // Filled in by hand, without the catalog, to reach the loading step with a path that does not
    // exist.
    Platform::FontFace missing;
    missing.family = "Nothing";
    missing.filePath = "/nonexistent/vomira/font.ttf";
    try {
        FontCatalog::LoadedFace loaded(missing);
        FAIL() << "a missing font file was loaded";
    } catch (const std::runtime_error& error) {
        const std::string text = error.what();
        // The message has to name both the FreeType call that failed and the file, so that a
        // report can be understood without a debugger.
        EXPECT_NE(text.find("FT_New_Face"), std::string::npos) << text;
        EXPECT_NE(text.find("/nonexistent/vomira/font.ttf"), std::string::npos) << text;
    }
}

} // namespace

namespace {

// fontTools' reading of every face of the given files: one line per face,
// "file|index|weight|width|italic|family key|lang:name,..." with the legacy
// (id 1) Windows family names by Windows language, the family key being the
// weight-width-slope, else typographic, else legacy family name in English
// (else the first given).
constexpr const char* kFaceReader = R"PY(
import sys
from fontTools.ttLib import TTFont, TTCollection
LOCALES = {0x409: "en-us", 0x411: "ja-jp", 0x412: "ko-kr", 0x804: "zh-cn", 0x404: "zh-tw",
           0xc04: "zh-hk", 0x1004: "zh-sg", 0x1404: "zh-mo", 0x407: "de-de", 0x40c: "fr-fr"}
def names(font, nameId):
    out = []
    for record in font["name"].names:
        if record.nameID == nameId and record.platformID == 3 and record.platEncID in (0, 1, 10):
            locale = LOCALES.get(record.langID, "x-lcid-%04x" % record.langID)
            if locale not in [l for l, _ in out]:
                out.append((locale, record.toUnicode()))
    return out
for path in sys.argv[1:]:
    fonts = TTCollection(path, lazy=True).fonts if path.endswith((".ttc", ".otc")) else [TTFont(path, lazy=True)]
    for index, font in enumerate(fonts):
        os2 = font["OS/2"]
        italic = 1 if os2.fsSelection & 1 or (os2.version >= 4 and os2.fsSelection & 0x200) else 0
        family = names(font, 21) or names(font, 16) or names(font, 1)
        key = dict(family).get("en-us", family[0][1])
        legacy = ",".join(l + ":" + n for l, n in names(font, 1))
        print("%s|%d|%d|%d|%d|%s|%s" % (path, index, os2.usWeightClass, os2.usWidthClass, italic, key, legacy))
)PY";


TEST_F(FontCatalogTest, CollectionAgreesWithFontToolsFaceByFace)
{
    // One line of text per face, in the very format that the Python reader prints, so that the two
    // lists can be compared as strings.
    std::vector<std::string> ours;
    std::vector<std::string> files;
    const std::vector<Platform::FontFamily>& families = catalog().families();
    ASSERT_FALSE(families.empty());
    for (std::size_t family = 0; family < families.size(); ++family) {
        const Platform::FontFamily& current = families[family];
        ASSERT_FALSE(current.names.empty());
        // findLocaleName gives -1 when there is no English name, and then the first name is the
        // key. The script chooses its key by the same rule.
        const int english = Platform::findLocaleName(current.names, "en-us");
        const std::string key = current.names[english >= 0 ? english : 0].name;
        for (const Platform::CollectionFace& entry : current.faces) {
            const Platform::FontFace& face = *entry.face;
            // A face points back to its family by the position in families(), so reordering the
            // families without renumbering the faces would break this.
            EXPECT_EQ(face.familyIndex, static_cast<int>(family));
            // Joins the names as "locale:name" with commas between them and none in front. They
            // are not sorted, so they must come in the order in which the font's name table gives
            // them.
            std::string legacy;
            for (const Platform::LocalizedName& name : entry.win32FamilyNames)
                legacy += (legacy.empty() ? "" : ",") + name.locale + ":" + name.name;
            // The seven fields must stay in step with the print line of the script; the slope is
            // written as 1 or 0 there too.
            ours.push_back(fmt::format("{}|{}|{}|{}|{}|{}|{}", face.filePath, face.faceIndex, face.weight, face.stretch,
                                       face.italic ? 1 : 0, key, legacy));
            files.push_back(face.filePath);
        }
    }
    // A collection file was added once for each of its faces, but the script reads all faces of
    // every file it is given. Without removing the repeats it would print them several times.
    std::sort(files.begin(), files.end());
    files.erase(std::unique(files.begin(), files.end()), files.end());
    // The script stands in single quotes for the shell, so it must not contain a single quote
    // itself. The quoted paths after it arrive as sys.argv[1:].
    std::string command = "/usr/bin/python3 -c '" + std::string(kFaceReader) + "'";
    for (const std::string& file : files)
        command += " '" + file + "'";
    std::istringstream output(commandOutput(command));
    std::vector<std::string> theirs;
    for (std::string line; std::getline(output, line);)
        theirs.push_back(line);
    // The catalog goes by family and the script by file, so both lists are sorted before they are
    // compared.
    std::sort(ours.begin(), ours.end());
    std::sort(theirs.begin(), theirs.end());
    EXPECT_EQ(ours, theirs);

    // The CJK families gather every weight of the test set (regular and bold)
    // under one name.
    const int jp = catalog().findFamilyName("noto sans cjk jp");
    ASSERT_GE(jp, 0);
    std::vector<int> weights;
    for (const Platform::CollectionFace& entry : families[static_cast<std::size_t>(jp)].faces)
        weights.push_back(entry.face->weight);
    // Has to be read before the sorting below, which would put 400 first in any case.
    EXPECT_EQ(weights.front(), 400); // the regular face first
    std::sort(weights.begin(), weights.end());
    EXPECT_EQ(weights, (std::vector<int>{400, 700}));
    // The Japanese and the English name lead to one family index, so they are two names of one
    // family, not two entries.
    EXPECT_EQ(catalog().findFamilyName("IPAゴシック"), catalog().findFamilyName("IPAGothic"));
    EXPECT_EQ(catalog().findFamilyName("No Such Family"), -1);
}

TEST(FontCatalogLocaleTest, UserLocaleComesFromTheEnvironment)
{
    // The first non-empty variable decides, in the order LC_ALL, LC_MESSAGES, LANG. Encoding and
    // modifier are cut off and the underscore becomes a hyphen: "de_DE.UTF-8@euro" gives "de-DE".
    // "C" and "POSIX" count as American English, and with all three empty there is no answer.
    const struct {
        const char* all;
        const char* messages;
        const char* lang;
        std::optional<std::string> expected;
    } cases[] = {
        {"ja_JP.UTF-8", "de_DE.UTF-8", "fr_FR", "ja-JP"},
        {"", "de_DE.UTF-8@euro", "fr_FR", "de-DE"},
        {"", "", "fr_FR", "fr-FR"},
        {"", "", "C.UTF-8", "en-US"},
        {"POSIX", "", "", "en-US"},
        {"", "", "", std::nullopt},
    };
    for (const auto& item : cases) {
        // All three variables are set in every pass, so the locale of the machine that runs the
        // test has no influence.
        PlatformTest::ScopedEnvironment all("LC_ALL", item.all);
        PlatformTest::ScopedEnvironment messages("LC_MESSAGES", item.messages);
        PlatformTest::ScopedEnvironment lang("LANG", item.lang);
        EXPECT_EQ(FontCatalog::userLocaleName(), item.expected) << item.all << "/" << item.messages << "/" << item.lang;
    }
}

TEST(FontCatalogLocaleTest, LocaleNamesMatchIgnoringCase)
{
    // Japanese stands first, so the answers 0 and 1 are positions in the list and not a preference
    // for English.
    const std::vector<Platform::LocalizedName> names = {{"ja-jp", "IPAゴシック"}, {"en-us", "IPAGothic"}};
    EXPECT_EQ(Platform::findLocaleName(names, "ja-JP"), 0);
    EXPECT_EQ(Platform::findLocaleName(names, "EN-US"), 1);
    // The whole locale name must match: "en" does not find "en-us".
    EXPECT_EQ(Platform::findLocaleName(names, "en"), -1);
    // An empty list is allowed and gives -1 like any other miss.
    EXPECT_EQ(Platform::findLocaleName({}, "en-us"), -1);
}

} // namespace
