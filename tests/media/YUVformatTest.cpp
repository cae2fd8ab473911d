// The YUV colour tables: reading the two sections of the system
// configuration, the entries' values and transforms, the log, the errors and
// the choice of an entry by name, by number and by image height.

#include "media/YUVformat.h"

#include "setting/SettingService.h"
#include "setting/SettingTestEnvironment.h"

#include "support/LogCapture.h"
#include "support/ThrownText.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using testing::ElementsAre;
using testing::HasSubstr;
using testing::StartsWith;
using TestSupport::thrownText;

// Nine matrix values, row by row. With a name and a minimum height in front they make the eleven
// fields an entry needs, which is why the texts below end in "name,0," before it is appended.
constexpr const char* identityEntry = "1,0,0,0,1,0,0,0,1";

// A setting service whose system configuration is only the given text (it
// replaces the shipped copy, and there is no user copy).
class YUVformatTables : public testing::Test {
protected:
    // Writes the file first, so that the text is in place when the service is constructed. On a
    // repeated call the new service would be constructed before the assignment destroys the old
    // one, so a test that loads in a loop resets settings itself. The tables are not built here;
    // the test calls InitializeColorTable afterwards.
    void load(const std::string& systemConf)
    {
        environment.writeShipped("system.conf", systemConf);
        settings = std::make_unique<Setting::SettingService>(metrics);
    }

    // The INFO lines the table building logged.
    std::vector<std::string> tableLog() const
    {
        // Keeps the order of logging. The type is matched by address against the one Info object,
        // and the function name keeps out lines logged from elsewhere.
        std::vector<std::string> messages;
        for (const auto& line : log.lines())
            if (line.function == "Media::YUVformat::InitializeColorTable" && line.type == &System::Log::Type::info)
                messages.push_back(line.message);
        return messages;
    }

    static std::vector<std::wstring> names(const Media::YUVformat::ColorTable& table)
    {
        std::vector<std::wstring> result;
        for (const auto& entry : table.entries)
            result.push_back(entry.name);
        return result;
    }

    // Declared in the order of use: members are destroyed in reverse, so the service goes before
    // the metrics it was constructed with and before the environment that holds its file.
    SettingTest::SettingEnvironment environment;
    SettingTest::FakeMetrics metrics;
    std::unique_ptr<Setting::SettingService> settings;
    TestSupport::LogCapture log;
};

TEST_F(YUVformatTables, KeysAreReadFromZeroUntilTheFirstGapAndEachEntryIsLogged)
{
    // Key 2 is missing, so the reading of YUV2RGB ends after key 1 and the entry under key 3 never
    // reaches the table.
    load(std::string("[YUV2RGB]\r\n0=first,0,") + identityEntry + "\r\n1=second,720," + identityEntry +
         "\r\n3=third,0," + identityEntry + "\r\n[RGB2YUV]\r\n0=out,0," + identityEntry + "\r\n");
    Media::YUVformat::InitializeColorTable();

    EXPECT_THAT(names(Media::YUVformat::getYUV2RGBTable()), ElementsAre(L"first", L"second"));
    EXPECT_THAT(names(Media::YUVformat::getRGB2YUVTable()), ElementsAre(L"out"));
    EXPECT_EQ(Media::YUVformat::getYUV2RGBTable().entries[1].minimumHeight, 720);
    // One line per accepted entry, with the YUV2RGB section logged before RGB2YUV; the entry
    // behind the gap leaves no line.
    EXPECT_THAT(tableLog(), ElementsAre("[YUV2RGB] 0: first", "[YUV2RGB] 1: second", "[RGB2YUV] 0: out"));
}

TEST_F(YUVformatTables, AtMostAHundredEntriesCount)
{
    std::string text = "[YUV2RGB]\r\n";
    // Writes 101 keys, 0 to 100, one more than the table takes. The surplus key raises no error;
    // it is just not read, so the last entry is e99.
    for (int i = 0; i <= 100; ++i)
        text += std::to_string(i) + "=e" + std::to_string(i) + ",0," + identityEntry + "\r\n";
    load(text + "[RGB2YUV]\r\n0=out,0," + identityEntry + "\r\n");
    Media::YUVformat::InitializeColorTable();
    const auto& table = Media::YUVformat::getYUV2RGBTable();
    ASSERT_EQ(table.entries.size(), 100u);
    EXPECT_EQ(table.entries.back().name, L"e99");
}

TEST_F(YUVformatTables, AnEmptyOrMissingSectionStopsTheBuilding)
{
    const std::string entry = std::string("0=x,0,") + identityEntry + "\r\n";
    // Three ways to end with no entries: an empty YUV2RGB section, no RGB2YUV section at all, and
    // a section whose first key is 1, where the gap at key 0 already ends the reading.
    for (const std::string& text :
         {"[YUV2RGB]\r\n[RGB2YUV]\r\n" + entry, "[YUV2RGB]\r\n" + entry,
          "[YUV2RGB]\r\n1=gap,0," + std::string(identityEntry) + "\r\n[RGB2YUV]\r\n" + entry}) {
        SCOPED_TRACE(text);
        // Destroys the service of the previous round before load constructs the next one, so that
        // two never exist at once.
        settings.reset();
        load(text);
        EXPECT_THAT(thrownText([] { Media::YUVformat::InitializeColorTable(); }),
                    StartsWith("no yuv color setting\n\n[Place]\nMedia::YUVformat::InitializeColorTable()"));
    }
}

TEST_F(YUVformatTables, AValueWithoutElevenFieldsIsRefusedWithWhereItStands)
{
    // The name, the height and eight matrix values make ten fields, one too few.
    load("[YUV2RGB]\r\n0=short,0,1,0,0,0,1,0,0,1\r\n[RGB2YUV]\r\n0=out,0," + std::string(identityEntry) + "\r\n");
    const std::string text = thrownText([] { Media::YUVformat::InitializeColorTable(); });
    EXPECT_THAT(text, StartsWith("yuv color setting invalid\n\n[Note]\n"));
    EXPECT_THAT(text, HasSubstr("system.conf(line 2) section=YUV2RGB key=0"));
    EXPECT_THAT(text, HasSubstr("Media::YUVformat::ColorValues::ColorValues()"));
}

// Parsing one value: exactly 11 fields, each converting.
TEST(YUVformatColorValues, ParsesNameHeightAndMatrixAndRefusesOtherShapes)
{
    // The value is made straight from a text with null pointers, so parsing is tested without a
    // settings file or a service.
    Media::YUVformat::ColorValues values(
        System::IniFile::VALUE("BT.709,720,1,0,1.5748,1,-0.187,-0.468,1,1.8556,0", nullptr, nullptr, 0));
    EXPECT_EQ(values.name, L"BT.709");
    EXPECT_EQ(values.minimumHeight, 720);
    // Compared exactly with the literals, in the order they stand in the text: the first three
    // values are row 0.
    EXPECT_THAT(values.m, ElementsAre(1, 0, 1.5748, 1, -0.187, -0.468, 1, 1.8556, 0));

    // The number of fields decides before their content. The empty text counts as one field and
    // gets the shape error, while the last row has all eleven fields and fails on its empty name
    // instead.
    const struct {
        const char* text;
        const char* error;
    } bad[] = {
        {"a,0,1,0,0,0,1,0,0,1", "yuv color setting invalid"},       // 10 fields
        {"a,0,1,0,0,0,1,0,0,1,0,0", "yuv color setting invalid"},   // 12 fields
        {"", "yuv color setting invalid"},                          // 1 field
        {"a,tall,1,0,0,0,1,0,0,1,0", "ini file parameter invalid"}, // height no number
        {"a,0,1,0,0,0,one,0,0,1,0", "ini file parameter invalid"},  // matrix value no number
        {",0,1,0,0,0,1,0,0,1,0", "ini file parameter invalid"},     // empty name
    };
    for (const auto& test : bad) {
        SCOPED_TRACE(test.text);
        EXPECT_THAT(
            thrownText([&] { Media::YUVformat::ColorValues(System::IniFile::VALUE(test.text, nullptr, nullptr, 0)); }),
            StartsWith(test.error));
    }
}

// The transforms against the formulas, worked by hand for one matrix.
TEST_F(YUVformatTables, TransformsScaleAndReorderTheMatrix)
{
    // The digits 1 to 9 are all different, so an exchanged row or column shows in the results.
    load("[YUV2RGB]\r\n0=in,0,1,2,3,4,5,6,7,8,9\r\n[RGB2YUV]\r\n0=out,0,1,2,3,4,5,6,7,8,9\r\n");
    Media::YUVformat::InitializeColorTable();
    const auto& in = Media::YUVformat::getYUV2RGBTable().entries[0];
    const auto& out = Media::YUVformat::getRGB2YUVTable().entries[0];
    // Copies the four floats of a row into a vector, so that rows compare by value and a mismatch
    // prints all four.
    auto row = [](const Media::YUVformat::ColorTransform& t, int i) {
        return std::vector<float>(t.transform[i], t.transform[i] + 4);
    };
    auto offset = [](const Media::YUVformat::ColorTransform& t) { return std::vector<float>(t.offset, t.offset + 4); };
    using V = std::vector<float>;
    // Roughly 7.9998. The deep input transform multiplies by it and the deep output transform
    // divides by it, so the two scales cancel.
    const float k = 32767.0f / 4096.0f;

    // Rows take (U, Y, V) for 8-bit input: columns 0 and 1 exchanged.
    EXPECT_EQ(row(in.full, 1), (V{5, 4, 6, 0}));
    // Row 2 is 7, 8, 9 and becomes 8, 7, 9 in (U, Y, V) order. The colour columns are widened by
    // 255/224 and the Y column by 255/219, so 8 becomes about 9.107 and 7 about 8.151. The product
    // is formed in double and then narrowed, which the exact comparison relies on.
    EXPECT_EQ(row(in.limited, 2), (V{static_cast<float>(8.0 * 255 / 224), static_cast<float>(7.0 * 255 / 219),
                                     static_cast<float>(9.0 * 255 / 224), 0}));
    // The offsets follow the same (U, Y, V) order, so the 16 of Y stands second. Full range drops
    // only that one and keeps both 128s.
    EXPECT_EQ(offset(in.limited), (V{-128.0f / 255, -16.0f / 255, -128.0f / 255, 0}));
    EXPECT_EQ(offset(in.full), (V{-128.0f / 255, 0, -128.0f / 255, 0}));
    // The deep transform keeps the columns as written and has no offset. The comparison allows a
    // few units of float rounding, since the factor is itself a rounded float.
    EXPECT_THAT(row(in.deep, 0), testing::Pointwise(testing::FloatEq(), V{1 * k, 2 * k, 3 * k, 0}));
    EXPECT_EQ(offset(in.deep), (V{0, 0, 0, 0}));

    // Towards YUV the scale belongs to the row, not the column: all of row 0 (Y) shrinks by
    // 219/255 and all of row 1 by 224/255. Here Y comes first, and so does its offset of 16/255.
    EXPECT_EQ(row(out.limited, 0), (V{static_cast<float>(1.0 * 219 / 255), static_cast<float>(2.0 * 219 / 255),
                                      static_cast<float>(3.0 * 219 / 255), 0}));
    EXPECT_EQ(row(out.limited, 1), (V{static_cast<float>(4.0 * 224 / 255), static_cast<float>(5.0 * 224 / 255),
                                      static_cast<float>(6.0 * 224 / 255), 0}));
    EXPECT_EQ(offset(out.limited), (V{16.0f / 255, 128.0f / 255, 128.0f / 255, 0}));
    EXPECT_EQ(row(out.full, 2), (V{7, 8, 9, 0}));
    EXPECT_EQ(offset(out.full), (V{0, 128.0f / 255, 128.0f / 255, 0}));
    EXPECT_THAT(row(out.deep, 1), testing::Pointwise(testing::FloatEq(), V{4 / k, 5 / k, 6 / k, 0}));

    // The fourth row is the same in all six transforms, so a fourth component passes through
    // unscaled.
    for (const auto* transform : {&in.limited, &in.full, &in.deep, &out.limited, &out.full, &out.deep})
        EXPECT_EQ(row(*transform, 3), (V{0, 0, 0, 1}));
}

TEST_F(YUVformatTables, ColorSpaceIndexNamesAnRgbToYuvEntryFromOne)
{
    load(std::string("[YUV2RGB]\r\n0=onlyIn,0,") + identityEntry + "\r\n[RGB2YUV]\r\n0=a,0," + identityEntry +
         "\r\n1=b,0," + identityEntry + "\r\n2=a,0," + identityEntry + "\r\n");
    Media::YUVformat::InitializeColorTable();
    // 0 stands for "no such entry", and chooseColorSpace reads 0 as the automatic choice. Names
    // are looked up in the RGB2YUV table only, so one that exists just in YUV2RGB gives 0 too.
    EXPECT_EQ(Media::YUVformat::getColorSpaceIndex(L""), 0);
    EXPECT_EQ(Media::YUVformat::getColorSpaceIndex(L"onlyIn"), 0);
    EXPECT_EQ(Media::YUVformat::getColorSpaceIndex(L"b"), 2);
    // A repeated name keeps the first position.
    EXPECT_EQ(Media::YUVformat::getColorSpaceIndex(L"a"), 1);
}

// Names each entry after its position, read before the push, so a test can tell by name which
// entry was chosen. The transforms stay zero.
Media::YUVformat::ColorTable tableOfHeights(std::vector<std::int32_t> heights)
{
    Media::YUVformat::ColorTable table;
    for (std::int32_t height : heights) {
        Media::YUVformat::ColorSpace space{};
        space.name = std::to_wstring(table.entries.size());
        space.minimumHeight = height;
        table.entries.push_back(space);
    }
    return table;
}

TEST(YUVformatChoice, AutomaticChoiceTakesTheLargestMinimumHeightNotAboveTheImage)
{
    // The search starts with entry 0 and its height, and a later entry wins if it fits the image
    // and is not lower than the best so far. For {1000, 0, 720} and height 800, 720 fits but is
    // below 1000, so entry 0 stays.
    const struct {
        std::vector<std::int32_t> heights;
        std::int32_t imageHeight;
        std::int32_t expected;
    } cases[] = {
        {{0, 720}, 1080, 1},       {{0, 720}, 480, 0},        {{0, 720}, 720, 1}, {{0}, 1080, 0},
        {{5000}, 10, 0},           {{0, 720, 720}, 1080, 2}, // equal: the later
        {{0, 480, 720}, 600, 1},   {{0, 720, 480}, 1080, 1}, // a smaller later entry does not win
        {{1000, 0, 720}, 800, 0},                            // entry 0 is the fallback and its own height still counts
        {{1000, 0, 720}, 2000, 0}, {{0, 720, 1080}, 2160, 2},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(testing::PrintToString(test.heights) + " h=" + std::to_string(test.imageHeight));
        // This index counts from zero, unlike the one from getColorSpaceIndex.
        EXPECT_EQ(Media::YUVformat::getAutoColorSpaceIndex(tableOfHeights(test.heights), test.imageHeight),
                  test.expected);
    }
}

TEST(YUVformatChoice, ChosenEntryIsLimitedToTheTableAndZeroMeansAutomatic)
{
    // The numbers in the rows count from one: 1 is entry "0" even for a tall image, and 5 is cut
    // to 2, entry "1". A negative number acts like 0: -3 at height 1080 gives "1" by height, not
    // the first entry.
    const auto table = tableOfHeights({0, 720});
    const struct {
        std::int32_t colorSpace;
        std::int32_t imageHeight;
        const wchar_t* expected;
    } cases[] = {{0, 1080, L"1"}, {0, 480, L"0"}, {1, 1080, L"0"}, {2, 10, L"1"}, {5, 10, L"1"}, {-3, 1080, L"1"}};
    for (const auto& test : cases) {
        SCOPED_TRACE(test.colorSpace);
        EXPECT_EQ(Media::YUVformat::chooseColorSpace(table, test.colorSpace, test.imageHeight).name, test.expected);
    }
    EXPECT_THAT(thrownText([] { Media::YUVformat::chooseColorSpace({}, 0, 10); }), StartsWith("no yuv color setting"));
}

// The shipped configuration holds a usable pair of tables.
TEST(YUVformatShipped, ShippedTablesChooseBt709FromHdHeights)
{
    // No system.conf is written here, so the service reads the shipped one.
    SettingTest::SettingEnvironment environment;
    SettingTest::FakeMetrics metrics;
    Setting::SettingService settings(metrics);
    Media::YUVformat::InitializeColorTable();
    const auto& in = Media::YUVformat::getYUV2RGBTable();
    const auto& out = Media::YUVformat::getRGB2YUVTable();
    // Fatal, so that the indexing below does not run on a table that is too short.
    ASSERT_GE(in.entries.size(), 2u);
    ASSERT_GE(out.entries.size(), 2u);
    EXPECT_EQ(in.entries[static_cast<std::size_t>(Media::YUVformat::getAutoColorSpaceIndex(in, 1080))].name, L"BT.709");
    EXPECT_EQ(in.entries[static_cast<std::size_t>(Media::YUVformat::getAutoColorSpaceIndex(in, 480))].name, L"BT.601");
    // Counted from one, so BT.709 has to be the second entry, key 1, of RGB2YUV.
    EXPECT_EQ(Media::YUVformat::getColorSpaceIndex(L"BT.709"), 2);
}

} // namespace
