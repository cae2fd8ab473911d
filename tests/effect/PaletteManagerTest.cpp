// Palettes and their preset colours: the palette file format, the default
// palette, naming colours across palettes, and the map of colours by exact
// name that render threads read while the main thread publishes a new one.
#include "effect/PaletteManager.h"

#include "platform/MessageBox.h"
#include "support/LogCapture.h"
#include "support/PythonOracle.h"
#include "support/TempFolder.h"
#include "system/FileName.h"

#include <gmock/gmock.h>

#include <atomic>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Effect::PaletteManager;
using PresetColorDefine = Effect::Palette::Color;

// Names are the lookup key, so the list below holds the two awkward cases: an entry without a name
// and a name that occurs twice.
TEST(PaletteManagerTest, NamedColoursAreFoundByTheirExactName)
{
    // Constructing the manager makes it the current one. It is a local, so it is gone when the
    // test ends and the next test can make its own.
    PaletteManager palettes;
    EXPECT_EQ(PaletteManager::current(), &palettes);
    EXPECT_TRUE(palettes.presetColors()->empty());
    // Four entries go in and two come out: the empty name is dropped, and the black 朱 at the end
    // loses to the 朱 already taken.
    palettes.setPresetColors({{L"朱", {{0.9f, 0.2f, 0.1f, 1.0f}, L""}},
                              {L"", {{0.0f, 1.0f, 0.0f, 1.0f}, L""}},
                              {L"Sky", {{0.5f, 0.7f, 1.0f, 0.5f}, L""}},
                              {L"朱", {{0.0f, 0.0f, 0.0f, 1.0f}, L""}}});
    EXPECT_EQ(palettes.presetColors()->size(), 2u); // no empty name; one entry per name
    PresetColorDefine color;
    ASSERT_TRUE(palettes.findPresetColor(L"朱", color));
    EXPECT_FLOAT_EQ(color.color[0], 0.9f); // the first colour of a name is kept
    ASSERT_TRUE(palettes.findPresetColor(L"Sky", color));
    EXPECT_FLOAT_EQ(color.color[3], 0.5f);
    EXPECT_FALSE(palettes.findPresetColor(L"sky", color)); // exact match only
    EXPECT_FALSE(palettes.findPresetColor(L"", color));
}

TEST(PaletteManagerTest, OnlyOneManagerAtATime)
{
    {
        PaletteManager palettes;
        // The constructor has to refuse before it touches the current pointer, or the check that
        // follows would find the first manager displaced.
        EXPECT_THROW(PaletteManager second, std::exception);
        EXPECT_EQ(PaletteManager::current(), &palettes);
    }
    // Leaving the block destroys the manager, which must clear the pointer so that nobody reaches
    // a dead object through it.
    EXPECT_EQ(PaletteManager::current(), nullptr);
}

// A reader keeps the map it took, whole, while the main thread publishes new
// ones: every map seen holds all of its colours with one consistent value.
TEST(PaletteManagerTest, ReadersSeeWholeMapsWhileTheyAreRebuilt)
{
    PaletteManager palettes;
    // One value fills red, green and blue of all 64 colours, so a map mixed from two rounds gives
    // itself away by two differing values.
    auto colours = [](float value) {
        std::vector<std::pair<std::wstring, PresetColorDefine>> list;
        for (int index = 0; index < 64; ++index)
            list.push_back({L"c" + std::to_wstring(index), {{value, value, value, 1.0f}, L""}});
        return list;
    };
    palettes.setPresetColors(colours(0.0f));
    std::atomic<bool> stop{false};
    std::atomic<int> torn{0};
    std::atomic<int> reads{0};
    std::thread reader([&] {
        while (!stop.load()) {
            // The handle is taken once per pass and keeps its map alive. Asking the manager again
            // inside the loop could return a newer map and count a false mismatch.
            const auto map = palettes.presetColors();
            const float first = map->at(L"c0").color[0];
            // The comparison adds 1 per differing colour, so a single bad entry is enough to fail
            // the test.
            for (const auto& [name, colour] : *map)
                torn += colour.color[0] != first;
            torn += map->size() != 64;
            ++reads;
        }
    });
    for (int round = 1; round <= 200; ++round)
        palettes.setPresetColors(colours(static_cast<float>(round)));
    // The 200 rounds may be over before the reader thread has run at all. Waiting for ten passes
    // makes sure the zero checked below comes from real reads.
    while (reads.load() < 10)
        std::this_thread::yield();
    // The flag must be set before the join, since the reader leaves its loop only when it sees it.
    stop = true;
    reader.join();
    EXPECT_EQ(torn.load(), 0);
    PresetColorDefine colour;
    ASSERT_TRUE(palettes.findPresetColor(L"c63", colour));
    // Round 200 was published last, so its value is what a lookup finds now.
    EXPECT_FLOAT_EQ(colour.color[0], 200.0f);
}

} // namespace

// ---- palette files and preset colours ----

namespace {

using Effect::Palette;
using Effect::PaletteDefine;
using ::testing::ElementsAre;

// Gives each test its own temporary root, with palettes in data/Default, and collects message box
// texts instead of showing them. Tests write files first and then call loadPalettes themselves.
class PaletteFiles : public ::testing::Test {
protected:
    PaletteFiles()
    {
        folder.makeFolder("data");
        // The members, the palette manager among them, are constructed before this body runs, so
        // the folder variables do not exist yet at that point.
        System::FileName::initializeVariableList(folder.wstr());
        // The answer comes back at once, so a test that provokes an error does not wait for a
        // user. The lambda holds this and must be removed before the fixture goes.
        Platform::MessageBox::setSink([this](const Platform::MessageBox::Request& request) {
            boxes.push_back(request.text);
            return Platform::MessageBox::kAnswerOk;
        });
    }
    ~PaletteFiles() override
    {
        // This body runs before the members are destroyed, so the sink is gone while the list it
        // writes to still exists.
        Platform::MessageBox::setSink(nullptr);
        System::FileName::clearVariableList();
    }

    std::filesystem::path defaultFolder() const { return folder.path() / "data/Default"; }
    void writePalette(const std::string& name, const std::string& text)
    {
        folder.write("data/Default/" + name + ".palette", text);
    }
    std::string readPalette(const std::string& name) const
    {
        // Binary mode keeps the \r\n line ends, which tests compare literally. A missing file
        // gives an empty string.
        std::ifstream in(defaultFolder() / (name + ".palette"), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    std::vector<std::wstring> presetNames() const
    {
        std::vector<std::wstring> names;
        for (const Effect::PresetColorDefine* define : palettes.getSortedPresetColorList())
            names.push_back(define->name);
        return names;
    }

    TestSupport::TempFolder folder;
    TestSupport::LogCapture log;
    std::vector<std::string> boxes;
    PaletteManager palettes;
};

TEST_F(PaletteFiles, EmptyFolderGetsTheDefaultPaletteWrittenAsPythonComputesIt)
{
    // With no palette file in the folder, loading creates the default palette and also saves it,
    // which is why the file can be read back below.
    palettes.loadPalettes();
    const auto list = palettes.getSortedPaletteList();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list.front()->palette->name, L"default");
    EXPECT_EQ(list.front()->palette->colors.size(), 64u);
    // Only named entries become preset colours, here the first of each row of eight, and they come
    // in entry order, not alphabetically.
    EXPECT_THAT(presetNames(),
                ElementsAre(L"white", L"red", L"yellow", L"green", L"aqua", L"blue", L"magenta", L"black"));
    Palette::Color red;
    ASSERT_TRUE(palettes.findPresetColor(L"red", red));
    EXPECT_FLOAT_EQ(red.color[0], 1.0f);
    EXPECT_FLOAT_EQ(red.color[1], 0.0f);

    // Each byte: 255 x float32(c x (8 - k) / 8) in float32, halves away from
    // zero; the first entry of each row carries the row's name.
    const std::string expected = TestSupport::runPython(R"(
import numpy as np
rows = [("white", (1, 1, 1)), ("red", (1, 0, 0)), ("yellow", (1, 1, 0)), ("green", (0, 1, 0)),
        ("aqua", (0, 1, 1)), ("blue", (0, 0, 1)), ("magenta", (1, 0, 1)), ("black", (0, 0, 0))]
out = []
for row, (name, rgb) in enumerate(rows):
    for k in range(8):
        factor = np.float32(8 - k) / np.float32(8)
        parts = []
        for c in rgb:
            v = np.float32(255) * (np.float32(c) * factor)
            parts.append("%02x" % int(np.floor(v + np.float32(0.5))))
        line = "%d=%s" % (8 * row + k, "".join(parts))
        if k == 0:
            line += "|" + name
        out.append(line + "\r\n")
import sys
sys.stdout.write("".join(out))
)",
                                                        "");
    const std::string written = readPalette("default");
    EXPECT_EQ(written, expected);
    // Worked values for white: step 1 is 255 × 7/8 = 223.125, so df; step 4 is 127.5, rounded up
    // to 128, so 80; step 7 is 31.875, so 20. Black is row 7 and starts at 8 × 7 = 56.
    for (const char* line : {"0=ffffff|white\r\n", "1=dfdfdf\r\n", "4=808080\r\n", "7=202020\r\n", "8=ff0000|red\r\n",
                             "56=000000|black\r\n", "63=000000\r\n"})
        EXPECT_NE(written.find(line), std::string::npos) << line;
    EXPECT_TRUE(boxes.empty());
}

TEST_F(PaletteFiles, LinesOfAPaletteFile)
{
    // Only entries 3, 4 and 6 are accepted. The others fail by an index outside 0 to 63, a
    // non-numeric index, a missing colour, five or seven digits, a letter that is not hexadecimal,
    // or a second equals sign.
    writePalette("p",
                 "; comment\r\n3=FF8000|orange\r\n70=ff0000|far\r\nx=ff0000|bad\r\n5=\r\n"
                 "4=00ff00|a|b\r\n6= 0a0B0c \n9=12345|short\r\n10=1234567\r\n11=12345g|hex\r\n"
                 "12=ffffff=|eq\r\n-1=ffffff\r\n\r\n");
    const auto colors = PaletteDefine::loadPaletteFile((defaultFolder() / "p.palette").wstring());
    ASSERT_EQ(colors.size(), 64u);
    EXPECT_FLOAT_EQ(colors[3].color[0], 1.0f);
    EXPECT_NEAR(colors[3].color[1], 0.50196f, 1e-5f);
    EXPECT_FLOAT_EQ(colors[3].color[2], 0.0f);
    EXPECT_FLOAT_EQ(colors[3].color[3], 1.0f);
    EXPECT_EQ(colors[3].name, L"orange");
    // A second bar ends the name, so a|b gives a.
    EXPECT_EQ(colors[4].name, L"a");
    EXPECT_FLOAT_EQ(colors[6].color[2], 12.0f / 255.0f);
    // Skipped lines leave their entries black and unnamed.
    for (std::size_t index : {5u, 9u, 10u, 11u, 12u, 0u}) {
        EXPECT_EQ(colors[index].name, L"") << index;
        EXPECT_FLOAT_EQ(colors[index].color[0], 0.0f) << index;
        EXPECT_FLOAT_EQ(colors[index].color[1], 0.0f) << index;
        EXPECT_FLOAT_EQ(colors[index].color[3], 1.0f) << index;
    }
    // A missing file gives an empty list, which tells it apart from a readable file without usable
    // lines.
    EXPECT_TRUE(PaletteDefine::loadPaletteFile((defaultFolder() / "none.palette").wstring()).empty());

    palettes.loadPalettes();
    EXPECT_THAT(presetNames(), ElementsAre(L"orange", L"a"));
    EXPECT_EQ(palettes.findPalette(L"default"), nullptr); // the folder held a palette
}

TEST_F(PaletteFiles, WrittenColoursRoundHalvesUpAndClamp)
{
    std::vector<Palette::Color> colors(3);
    colors[0] = {{0.5f, 0.5f, 0.5f, 1.0f}, L"grey"};
    // Below 0 clamps to 00, above 1 to ff, and 1/255 gives 01. The alpha of 0.3 does not appear in
    // the file.
    colors[1] = {{-0.2f, 1.5f, 1.0f / 255.0f, 0.3f}, L""};
    // The carriage return and the line feed each become a space. Written as they are, they would
    // break the entry into two lines.
    colors[2] = {{0.0f, 0.0f, 0.0f, 1.0f}, L"two\r\nlines"};
    PaletteDefine::savePaletteFile(L"%Default%/w.palette", colors);
    EXPECT_EQ(readPalette("w"), "0=808080|grey\r\n1=00ff01\r\n2=000000|two  lines\r\n");
}

TEST_F(PaletteFiles, NamingAColourTakesTheNameFromEveryOtherPalette)
{
    writePalette("A", "2=112233\r\n");
    writePalette("B", "9=445566|sky\r\n10=778899|sea\r\n");
    palettes.loadPalettes();
    ASSERT_NE(palettes.findPalette(L"A"), nullptr);
    // One call changes two palettes: sky goes to entry 2 of A and is taken from entry 9 of B. Both
    // files are saved by it, as the reads below show.
    palettes.setPaletteColor(*palettes.findPalette(L"A"), 2, L"sky");
    EXPECT_EQ(palettes.findPalette(L"B")->colors[9].name, L"");
    EXPECT_NE(readPalette("B").find("9=445566\r\n"), std::string::npos);
    EXPECT_NE(readPalette("B").find("10=778899|sea\r\n"), std::string::npos);
    EXPECT_NE(readPalette("A").find("2=112233|sky\r\n"), std::string::npos);
    EXPECT_THAT(presetNames(), ElementsAre(L"sky", L"sea"));
    Palette::Color sky;
    ASSERT_TRUE(palettes.findPresetColor(L"sky", sky));
    // Red 0x11 comes from A; the old owner in B would give 0x44.
    EXPECT_FLOAT_EQ(sky.color[0], 0x11 / 255.0f);

    // No name: the entry loses its name and the preset colour goes.
    palettes.setPaletteColor(*palettes.findPalette(L"A"), 2, std::nullopt);
    EXPECT_THAT(presetNames(), ElementsAre(L"sea"));
    EXPECT_EQ(readPalette("A").find("sky"), std::string::npos);
    EXPECT_TRUE(boxes.empty());
}

TEST_F(PaletteFiles, PalettesAreNamedExactlyAndListedByCodeUnits)
{
    writePalette("pal", "0=ff0000|one\r\n");
    // The two names differ only in case, so the test needs a file system that keeps them as
    // separate files.
    writePalette("Pal", "0=00ff00|one\r\n1=0000ff|two\r\n");
    writePalette("b", "");
    palettes.loadPalettes();
    std::vector<std::wstring> names;
    for (const auto* define : palettes.getSortedPaletteList())
        names.push_back(define->palette->name);
    // Upper case sorts before lower case by code unit: P is 0x50, b is 0x62 and p is 0x70. The
    // empty file b counts as a palette too.
    EXPECT_THAT(names, ElementsAre(L"Pal", L"b", L"pal"));
    // The first palette in that order keeps the shared name.
    Palette::Color one;
    ASSERT_TRUE(palettes.findPresetColor(L"one", one));
    // The entry in Pal is green and the one in pal is red, so a full green channel shows which was
    // kept.
    EXPECT_FLOAT_EQ(one.color[1], 1.0f);
    EXPECT_THAT(presetNames(), ElementsAre(L"one", L"two"));
}

TEST_F(PaletteFiles, FailedSaveShowsTheErrorAndKeepsThePalette)
{
    // The name points into a folder that does not exist, so the file cannot be created.
    Palette palette(L"missing/folder", Palette::makeDefaultColors());
    palettes.savePalette(palette);
    EXPECT_THAT(boxes, ElementsAre("パレットの保存に失敗しました"));
    EXPECT_EQ(palette.colors.size(), 64u);
}

TEST_F(PaletteFiles, ReloadContinuesTheOrderAndLabelsAreListedOnce)
{
    palettes.loadPalettes();
    const std::int32_t first = palettes.getSortedPresetColorList().front()->order;
    palettes.reloadPresetColor();
    const auto list = palettes.getSortedPresetColorList();
    // Order numbers are not restarted by a reload: the eight default presets used up eight
    // numbers, so the first one now lies eight higher.
    EXPECT_EQ(list.front()->order, first + 8);
    // The list holds pointers to the manager's own entries, so labels set here are seen by the
    // label query. The repeated label is reported once, at its first place.
    list[0]->label = L"基本";
    list[3]->label = L"基本";
    list[5]->label = L"青";
    const auto labels = palettes.getPresetColorLabelList();
    ASSERT_EQ(labels.size(), 2u);
    EXPECT_EQ(std::wstring(labels[0]), L"基本");
    EXPECT_EQ(std::wstring(labels[1]), L"青");
}

} // namespace
