#include "media/FontManager.h"

#include "media/Direct2DService.h"
#include "platform/FontCatalog.h"
#include "platform/ScopedEnvironment.h"
#include "setting/SettingService.h"
#include "setting/SettingTestEnvironment.h"
#include "setting/SettingValue.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"
#include "support/ThrownText.h"
#include "system/IniFile.h"
#include "system/StringHelper.h"
#include "support/TestPaths.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

using Media::FontDefine;
using Media::FontManager;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::Not;

// Tiny TrueType fonts made by fontTools, each with the naming table and OS/2
// weight and slant a case needs: (file, legacy family names by language,
// style, weight, italic, typographic family). Languages map to Windows ids
// the way fontTools maps them ("en" 0x0409, "ja" 0x0411, "fr" 0x040C).
constexpr const char* kFontBuilder = R"PY(
import os, sys
from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen

def build(name, legacy, style, weight, italic, typographic=None):
    path = os.path.join(sys.argv[1], name)
    fb = FontBuilder(1000, isTTF=True)
    fb.setupGlyphOrder([".notdef", "A"])
    fb.setupCharacterMap({0x41: "A"})
    pen = TTGlyphPen(None)
    pen.moveTo((0, 0)); pen.lineTo((0, 500)); pen.lineTo((500, 0)); pen.closePath()
    glyph = pen.glyph()
    fb.setupGlyf({".notdef": glyph, "A": glyph})
    fb.setupHorizontalMetrics({".notdef": (500, 0), "A": (500, 0)})
    fb.setupHorizontalHeader(ascent=800, descent=-200)
    names = {"familyName": legacy, "styleName": style, "psName": "T" + name.split(".")[0]}
    if typographic:
        names["typographicFamily"] = typographic
    fb.setupNameTable(names, mac=False)
    selection = 0x01 if italic else (0x20 if style == "Bold" else 0x40)
    fb.setupOS2(usWeightClass=weight, fsSelection=selection)
    fb.setupPost()
    fb.save(path)

build("kana.ttf", {"en": "Kana Test", "ja": "かなテスト"}, "Regular", 400, False)
build("italic.ttf", {"en": "Italic Only"}, "Italic", 400, True)
build("french.ttf", {"fr": "Seulement Français"}, "Regular", 400, False)
build("name2.ttf", {"en": "Name2"}, "Regular", 400, False)
build("name10.ttf", {"en": "Name10"}, "Regular", 400, False)
# Two families whose upright faces share one legacy name.
build("shared-a.ttf", {"en": "Shared Name"}, "Regular", 400, False, {"en": "Shared A"})
build("shared-b.ttf", {"en": "Shared Name"}, "Regular", 400, False, {"en": "Shared B"})
# One family of many weights; the bold face shares the regular's legacy name.
weight = {"en": "Weight Test"}
build("w0400.ttf", {"en": "Weight Test"}, "Regular", 400, False, weight)
build("w0400i.ttf", {"en": "Weight Test"}, "Italic", 400, True, weight)
build("w0500.ttf", {"en": "Weight Test Medium"}, "Regular", 500, False, weight)
build("w0600.ttf", {"en": "Weight Test SemiBold"}, "Regular", 600, False, weight)
build("w0700.ttf", {"en": "Weight Test"}, "Bold", 700, False, weight)
build("w0900.ttf", {"en": "Weight Test Black"}, "Regular", 900, False, weight)
build("w0999.ttf", {"en": "Weight Test X999"}, "Regular", 999, False, weight)
build("w1000.ttf", {"en": "Weight Test X1000"}, "Regular", 1000, False, weight)
)PY";

std::string fileOf(const FontManager::Font& font)
{
    return font ? std::filesystem::path(font->filePath).filename().string() : "<none>";
}

std::vector<std::string> registrationLines(const TestSupport::LogCapture& log)
{
    std::vector<std::string> lines;
    for (const TestSupport::LogCapture::Line& line : log.lines()) {
        if (line.message.rfind("register font [", 0) == 0) {
            EXPECT_EQ(line.type, &System::Log::Type::info);
            EXPECT_EQ(line.function, "Media::FontManager::registerFont");
            lines.push_back(line.message);
        }
    }
    return lines;
}

std::vector<std::wstring> namesOf(const std::vector<FontDefine*>& list)
{
    std::vector<std::wstring> names;
    for (const FontDefine* define : list)
        names.push_back(define->name);
    return names;
}

std::ptrdiff_t positionOf(const std::vector<std::wstring>& names, const std::wstring& name)
{
    return std::find(names.begin(), names.end(), name) - names.begin();
}

// The fonts above as the only font set, read once for the suite; each test
// registers them afresh in a manager of its own, under the locale it names,
// with a setting service whose style names "Weight Test" as the default
// family and whose main ini the test may fill first.
class FontManagerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        folder_ = new TestSupport::TempFolder();
        const std::filesystem::path fonts = folder_->makeFolder("fonts");
        const std::filesystem::path script = folder_->write("build.py", kFontBuilder);
        const std::string command = "/usr/bin/python3 '" + script.string() + "' '" + fonts.string() + "'";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        const std::filesystem::path conf =
            folder_->write("fonts.conf",
                           "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">\n"
                           "<fontconfig><dir>" +
                               fonts.string() + "</dir><cachedir>" + (folder_->path() / "cache").string() +
                               "</cachedir><config></config></fontconfig>\n");
        PlatformTest::ScopedEnvironment fontSet("FONTCONFIG_FILE", conf.string());
        catalog_ = new Platform::FontCatalog();
        catalog_->families();
    }
    static void TearDownTestSuite()
    {
        delete catalog_;
        catalog_ = nullptr;
        delete folder_;
        folder_ = nullptr;
    }

    FontManagerTest() { environment.writeUser("style.conf", "[Font]\r\nDefaultFamily=Weight Test\r\n"); }

    // Registers the font set under the locale; the log lines are kept.
    FontManager& registerUnder(const char* locale)
    {
        manager.reset();
        setting.reset();
        setting = std::make_unique<Setting::SettingService>(metrics);
        PlatformTest::ScopedEnvironment all("LC_ALL", locale);
        manager = std::make_unique<FontManager>();
        log.clear();
        manager->registerFont(*catalog_);
        return *manager;
    }

    const FontDefine& entry(const std::wstring& name) const
    {
        const FontDefine* define = manager->findFont(name);
        if (define == nullptr)
            throw std::runtime_error("not registered");
        return *define;
    }

    SettingTest::SettingEnvironment environment;
    SettingTest::FakeMetrics metrics;
    TestSupport::LogCapture log;
    std::unique_ptr<Setting::SettingService> setting;
    std::unique_ptr<FontManager> manager; // goes before the setting service

    static inline TestSupport::TempFolder* folder_ = nullptr;
    static inline Platform::FontCatalog* catalog_ = nullptr;
};

TEST_F(FontManagerTest, RegistrationLogsEachNameWithItsLocaleMark)
{
    const struct {
        const char* locale;
        const char* kana;   // the line of the family with an English and a Japanese name
        const char* weight; // the line of a family with an English name only
    } cases[] = {
        {"ja_JP.UTF-8", "register font [かなテスト]*", "register font [Weight Test] "},
        {"de_DE.UTF-8", "register font [Kana Test] ", "register font [Weight Test] "},
        {"en_US.UTF-8", "register font [Kana Test]*", "register font [Weight Test]*"},
        {"C", "register font [Kana Test]*", "register font [Weight Test]*"},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.locale);
        registerUnder(item.locale);
        const std::vector<std::string> lines = registrationLines(log);
        EXPECT_THAT(lines, Contains(item.kana));
        EXPECT_THAT(lines, Contains(item.weight));
        // A family named in neither the user's language nor English registers
        // under its first name, as not localised, and start-up goes on.
        EXPECT_THAT(lines, Contains("register font [Seulement Français] "));
        // Upright faces only: the italic-only family has none.
        EXPECT_THAT(lines, Not(Contains(::testing::HasSubstr("Italic Only"))));
        EXPECT_EQ(manager->findFont(L"Italic Only"), nullptr);
        // One line per entry; "Weight Test" and "Shared Name" are carried by
        // two upright faces each and logged once.
        EXPECT_EQ(lines.size(), 11u);
        EXPECT_EQ(manager->getFontListByOrder().size(), 11u);
    }
}

TEST_F(FontManagerTest, EntriesHideByDefaultUnlessNamedInTheUserLocale)
{
    registerUnder("ja_JP.UTF-8");
    EXPECT_EQ(entry(L"かなテスト").hide, 0);
    EXPECT_EQ(entry(L"Weight Test").hide, 1);
    EXPECT_EQ(entry(L"Seulement Français").hide, 1);
    EXPECT_EQ(entry(L"かなテスト").label, L"");
    EXPECT_EQ(entry(L"かなテスト").getSection(), "Font.かなテスト");
    EXPECT_STREQ(entry(L"かなテスト").getName(), L"かなテスト");
    EXPECT_EQ(manager->findFont(L"Kana Test"), nullptr);
}

TEST_F(FontManagerTest, TheFirstUprightFaceCarryingANameRegistersIt)
{
    registerUnder("en_US.UTF-8");
    // The regular face comes before the bold one that shares its name.
    EXPECT_EQ(fileOf(entry(L"Weight Test").font), "w0400.ttf");
    EXPECT_EQ(entry(L"Weight Test").font->weight, 400);
    // Of two families sharing a legacy name, the first in the collection.
    EXPECT_EQ(fileOf(entry(L"Shared Name").font), "shared-a.ttf");
    EXPECT_EQ(entry(L"Weight Test X999").font->weight, 999);
}

TEST_F(FontManagerTest, RegistrationNumbersAreTheDefaultOrderAndHaveGaps)
{
    registerUnder("en_US.UTF-8");
    // The log follows registration; the order list follows the numbers.
    std::vector<std::wstring> logged;
    for (const std::string& line : registrationLines(log))
        logged.push_back(System::toWideString(line.substr(15, line.size() - 17)));
    EXPECT_EQ(namesOf(manager->getFontListByOrder()), logged);
    // The bold face of "Weight Test" took a number without registering.
    const int32_t medium = entry(L"Weight Test Medium").order;
    const int32_t semiBold = entry(L"Weight Test SemiBold").order;
    const int32_t black = entry(L"Weight Test Black").order;
    EXPECT_EQ(semiBold, medium + 1);
    EXPECT_EQ(black, semiBold + 2);
}

TEST_F(FontManagerTest, MenuSettingsComeFromTheMainIni)
{
    environment.writeUser("vomira2.ini",
                          "[Font.Name10]\r\norder=-5\r\nhide=0\r\nlabel=Ten\r\n"
                          "[Font.Kana Test]\r\nhide=abc\r\n");
    registerUnder("de_DE.UTF-8");
    EXPECT_EQ(namesOf(manager->getFontListByOrder()).front(), L"Name10");
    EXPECT_EQ(entry(L"Name10").hide, 0);
    EXPECT_EQ(entry(L"Name10").label, L"Ten");
    EXPECT_EQ(entry(L"Kana Test").hide, 1); // unreadable: the default
}

TEST_F(FontManagerTest, MenuSettingsAreWrittenBackWhenTheRegistryGoes)
{
    registerUnder("ja_JP.UTF-8");
    // Unchanged values are written too.
    const int32_t order = entry(L"かなテスト").order;
    manager.reset();
    setting->saveMainIni();
    System::IniFile ini;
    ASSERT_TRUE(ini.loadFile(environment.mainIniPath().wstring()));
    const struct {
        const char* section;
        const char* key;
        std::string text;
    } cases[] = {
        {"Font.かなテスト", "label", ""},
        {"Font.かなテスト", "order", std::to_string(order)},
        {"Font.かなテスト", "hide", "0"},
        {"Font.Seulement Français", "hide", "1"},
    };
    for (const auto& item : cases) {
        ASSERT_TRUE(ini.getSection(item.section).getKeys().count(item.key)) << item.section << " " << item.key;
        EXPECT_EQ(ini.getSection(item.section).findValue(item.key).text, item.text) << item.section << " " << item.key;
    }
}

TEST_F(FontManagerTest, GetFontPicksTheFaceForWeightAndSlant)
{
    registerUnder("en_US.UTF-8");
    const struct {
        const wchar_t* name;
        bool bold;
        bool italic;
        const char* file;
    } cases[] = {
        {L"Weight Test", false, false, "w0400.ttf"},
        {L"Weight Test", true, false, "w0600.ttf"},        // 400 + 200, not the 700 face
        {L"Weight Test Black", true, false, "w0999.ttf"},  // 900 + 200 limited to 999
        {L"Weight Test Medium", true, false, "w0700.ttf"}, // 700
        {L"Weight Test", false, true, "w0400i.ttf"},
        {L"Weight Test", true, true, "w0400i.ttf"}, // slant before weight: the only italic
        {L"Kana Test", true, false, "kana.ttf"},    // a family of one face
        // Not registered: the style's default family, regular or semibold.
        {L"No Such Family", false, false, "w0400.ttf"},
        {L"No Such Family", true, false, "w0600.ttf"},
        {L"Italic Only", false, false, "w0400.ttf"},
        {L"No Such Family", false, true, "w0400i.ttf"},
    };
    for (const auto& item : cases) {
        FontManager::Font font;
        manager->getFont(font, item.name, item.bold, item.italic);
        EXPECT_EQ(fileOf(font), item.file)
            << System::toUtf8String(item.name) << " bold " << item.bold << " italic " << item.italic;
    }
    // The registered face itself when neither flag is set.
    FontManager::Font font;
    manager->getFont(font, L"Weight Test", false, false);
    EXPECT_EQ(font.get(), entry(L"Weight Test").font.get());
}

TEST_F(FontManagerTest, UnknownNameWithoutInstalledDefaultFamilyTakesTheFirstFamily)
{
    environment.writeUser("style.conf", "[Font]\r\nDefaultFamily=Not Installed\r\n");
    registerUnder("en_US.UTF-8");
    const Platform::FontFamily& first = catalog_->families().front();
    FontManager::Font font;
    manager->getFont(font, L"No Such Family", false, false);
    ASSERT_TRUE(font);
    EXPECT_EQ(font->familyIndex, 0);
    EXPECT_EQ(font.get(), first.faces.front().face.get());
}

TEST_F(FontManagerTest, ListByNameSortsNumbersByValue)
{
    registerUnder("en_US.UTF-8");
    const std::vector<std::wstring> names = namesOf(manager->getFontListByName());
    EXPECT_LT(positionOf(names, L"Name2"), positionOf(names, L"Name10"));
    EXPECT_EQ(names,
              (std::vector<std::wstring>{L"Kana Test", L"Name2", L"Name10", L"Seulement Français", L"Shared Name",
                                         L"Weight Test", L"Weight Test Black", L"Weight Test Medium",
                                         L"Weight Test SemiBold", L"Weight Test X999", L"Weight Test X1000"}));
}

// The service registers the installed fonts (the test font set) when it is
// made, and is published only then.
TEST(Direct2DServiceFontTest, ServiceRegistersTheInstalledFamilies)
{
    PlatformTest::setDefaultEnvironment("FONTCONFIG_FILE", (TestSupport::sourceDir() / "fonts.conf").c_str());
    const struct {
        const char* locale;
        const char* ipaGothic;
    } cases[] = {
        {"ja_JP.UTF-8", "register font [IPAゴシック]*"},
        {"de_DE.UTF-8", "register font [IPAGothic] "},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.locale);
        PlatformTest::ScopedEnvironment all("LC_ALL", item.locale);
        TestSupport::LogCapture log;
        Media::Direct2DService service;
        EXPECT_EQ(Media::Direct2DService::current(), &service);
        EXPECT_THAT(registrationLines(log), Contains(item.ipaGothic));
        ASSERT_NE(service.fontManager.findFont(L"DejaVu Sans"), nullptr);
        EXPECT_EQ(service.fontManager.findFont(L"DejaVu Sans")->font->weight, 400);
        EXPECT_THAT(TestSupport::thrownText([] { Media::Direct2DService second; }),
                    ::testing::HasSubstr("Direct2D service already exists"));
        EXPECT_EQ(Media::Direct2DService::current(), &service);
    }
    EXPECT_EQ(Media::Direct2DService::current(), nullptr);
}

} // namespace
