// Reading a language file into the five tables, the lookups, and what a
// missing, unreadable or malformed file does.

#include "TranslateTestSupport.h"

#include "platform/UiLanguage.h"
#include "system/FileName.h"

#include <gmock/gmock.h>

#include <clocale>
#include <cstdlib>
#include <stdexcept>
#include <string>

namespace TranslateTest {
namespace {

using ::testing::Contains;
using ::testing::Field;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

class LanguageFile : public TranslateFixture {
protected:
    // A service that has loaded "xx.vol2" with the given bytes.
    std::unique_ptr<Translate::TranslateService> loadBytes(const std::string& bytes)
    {
        writeLanguage("xx.vol2", bytes);
        storeLanguage("xx");
        return makeService();
    }
};

// The toolkit's own texts and dates follow the interface: Japanese while the
// built-in texts show, the language file's name read as a locale name while
// one is loaded (also the one chosen for a desktop in another language).
TEST_F(LanguageFile, TheToolkitFollowsTheInterfaceLanguage)
{
    writeLanguage("de.vol2", "[Menu]\n保存=Speichern\n");
    struct Case {
        const char* language;
        const char* locale;
    };
    for (const Case& c : {Case{"de", "de_DE"}, Case{"", "ja_JP"}, Case{"*", "de_DE"}}) {
        SCOPED_TRACE(c.language);
        storeLanguage(c.language);
        auto service = makeService();
        EXPECT_EQ(Platform::toolkitLocaleName(), c.locale);
    }
}

TEST_F(LanguageFile, ListedMenuTextIsTranslatedAndOthersShowAsBuiltIn)
{
    auto service = loadBytes("[Menu]\n保存=Save\n");
    ASSERT_TRUE(Translate::TranslateService::isEnabled());
    EXPECT_STREQ(service->translate(Table::Menu, L"保存"), L"Save");
    // Not listed: the very text passed in comes back.
    const wchar_t* open = L"開く";
    EXPECT_EQ(service->translate(Table::Menu, open), open);
    EXPECT_EQ(service->translate(Table::Menu, nullptr), nullptr);
    EXPECT_EQ(Translate::TranslateService::getText(Table::Menu, std::wstring(L"保存")), L"Save");
    EXPECT_EQ(Translate::TranslateService::getText(Table::Menu, std::wstring(L"開く")), L"開く");
}

TEST_F(LanguageFile, EachSectionFillsOnlyItsOwnTable)
{
    auto service = loadBytes(
        "[Effect]\nぼかし=Blur\n"
        "[Message]\n言語ファイルを設定しました=Language file set\n"
        "[Menu]\n保存=Save\n"
        "[Dialog]\nキャンセル=Cancel\n"
        "[Name]\nLayer=Calque\n"
        "[Other]\n保存=Ignored\n");
    struct Case {
        Table table;
        const wchar_t* text;
        const wchar_t* translation;
    };
    const Case cases[] = {
        {Table::Effect, L"ぼかし", L"Blur"}, {Table::Message, L"言語ファイルを設定しました", L"Language file set"},
        {Table::Menu, L"保存", L"Save"},     {Table::Dialog, L"キャンセル", L"Cancel"},
        {Table::Name, L"Layer", L"Calque"},
    };
    for (const Case& item : cases) {
        EXPECT_STREQ(service->translate(item.table, item.text), item.translation);
        EXPECT_EQ(service->getTable(item.table).size(), 1u);
        for (const Case& other : cases) {
            if (other.table == item.table)
                continue;
            EXPECT_STREQ(service->translate(other.table, item.text), item.text);
        }
    }
}

TEST_F(LanguageFile, MissingSectionsLeaveTheirTablesEmpty)
{
    auto service = loadBytes("[Name]\nLayer=Calque\n");
    EXPECT_TRUE(Translate::TranslateService::isEnabled());
    EXPECT_THAT(service->getTable(Table::Effect), IsEmpty());
    EXPECT_THAT(service->getTable(Table::Message), IsEmpty());
    EXPECT_THAT(service->getTable(Table::Menu), IsEmpty());
    EXPECT_THAT(service->getTable(Table::Dialog), IsEmpty());
    EXPECT_EQ(service->getTable(Table::Name).size(), 1u);
}

TEST_F(LanguageFile, BackslashNStandsForALineBreakInKeyAndValue)
{
    auto service = loadBytes(
        "[Message]\n"
        "保存しますか？\\n\\n変更は失われます=Save?\\n\\nChanges are lost\n"
        "一行\\n二行=\n");
    EXPECT_STREQ(service->translate(Table::Message, L"保存しますか？\n\n変更は失われます"),
                 L"Save?\n\nChanges are lost");
    // The two characters themselves are not a key.
    const wchar_t* literal = L"保存しますか？\\n\\n変更は失われます";
    EXPECT_EQ(service->translate(Table::Message, literal), literal);
    // An empty translation keeps the text, line break included.
    EXPECT_STREQ(service->translate(Table::Message, L"一行\n二行"), L"一行\n二行");
}

TEST_F(LanguageFile, EmptyTranslationKeepsTheBuiltInText)
{
    auto service = loadBytes("[Menu]\n開く=\n保存=Save\n");
    EXPECT_EQ(service->getTable(Table::Menu).count(L"開く"), 1u);
    EXPECT_STREQ(service->translate(Table::Menu, L"開く"), L"開く");
}

TEST_F(LanguageFile, LookupsAreExactAndLinesSplitAtTheFirstEquals)
{
    auto service = loadBytes("[Name]\nLayer=Calque\n Scene=Scène \nA=B=C\n");
    EXPECT_STREQ(service->translate(Table::Name, L"Layer"), L"Calque");
    EXPECT_STREQ(service->translate(Table::Name, L"layer"), L"layer");
    EXPECT_STREQ(service->translate(Table::Name, L"Layer "), L"Layer ");
    // Nothing is trimmed: the spaces belong to key and value.
    EXPECT_STREQ(service->translate(Table::Name, L" Scene"), L"Scène ");
    EXPECT_STREQ(service->translate(Table::Name, L"Scene"), L"Scene");
    EXPECT_STREQ(service->translate(Table::Name, L"A"), L"B=C");
}

TEST_F(LanguageFile, MalformedLinesAreLoggedAndSkipped)
{
    auto service = loadBytes(
        "\xEF\xBB\xBF; comment\r\n"
        "orphan=before any section\r\n"
        "[Menu]\r\n"
        "no equals sign\r\n"
        "保存=Save\r\n"
        "bad\xFF=ok\r\n");
    EXPECT_TRUE(Translate::TranslateService::isEnabled());
    EXPECT_STREQ(service->translate(Table::Menu, L"保存"), L"Save");
    // Malformed UTF-8 becomes U+FFFD instead of failing the file.
    EXPECT_STREQ(service->translate(Table::Menu, L"bad\uFFFD"), L"ok");
    EXPECT_EQ(service->getTable(Table::Menu).size(), 2u);
    EXPECT_THAT(log.lines(),
                Contains(Field(&TestSupport::LogCapture::Line::message, HasSubstr("ini file line illegal format"))));
}

TEST_F(LanguageFile, MissingFileGivesEmptyTablesWithTranslationOn)
{
    storeLanguage("gone");
    auto service = makeService();
    EXPECT_EQ(service->getLanguage(), L"gone");
    EXPECT_TRUE(Translate::TranslateService::isEnabled());
    for (std::size_t index = 0; index < Translate::TranslateService::kTableCount; ++index) {
        EXPECT_THAT(service->getTable(static_cast<Table>(index)), IsEmpty());
    }
    EXPECT_STREQ(Translate::TranslateService::getMenuText(L"保存"), L"保存");
    EXPECT_THAT(log.lines(),
                Contains(Field(&TestSupport::LogCapture::Line::message, HasSubstr("language file not found"))));
}

TEST_F(LanguageFile, UnreadableFileGivesEmptyTablesWithTranslationOn)
{
    writeLanguage("en.vol2", "[Menu]\n保存=Save\n");
    std::filesystem::create_directories(languageFolder() / "xx.vol2");
    storeLanguage("en");
    auto service = makeService();
    ASSERT_STREQ(service->translate(Table::Menu, L"保存"), L"Save");

    // A folder in place of the file cannot be read.
    service->setLanguage(L"xx");
    service->loadLanguage();
    EXPECT_EQ(service->getLanguage(), L"xx");
    EXPECT_TRUE(Translate::TranslateService::isEnabled());
    EXPECT_THAT(service->getTable(Table::Menu), IsEmpty());
    EXPECT_THAT(log.lines(),
                Contains(Field(&TestSupport::LogCapture::Line::message, HasSubstr("language file cannot be read"))));
}

TEST_F(LanguageFile, LoadingAnotherLanguageReplacesEveryTable)
{
    writeLanguage("en.vol2", "[Menu]\n保存=Save\n[Name]\nLayer=Layer\n");
    writeLanguage("fr.vol2", "[Menu]\n開く=Ouvrir\n");
    storeLanguage("en");
    auto service = makeService();
    service->setLanguage(L"fr");
    service->loadLanguage();
    EXPECT_STREQ(service->translate(Table::Menu, L"開く"), L"Ouvrir");
    EXPECT_STREQ(service->translate(Table::Menu, L"保存"), L"保存");
    EXPECT_THAT(service->getTable(Table::Name), IsEmpty());
}

TEST_F(LanguageFile, DefaultTurnsTranslationOffButTheTablesStay)
{
    auto service = loadBytes("[Menu]\n保存=Save\n");
    service->setLanguage(L"");
    service->loadLanguage();
    EXPECT_FALSE(Translate::TranslateService::isEnabled());
    EXPECT_STREQ(Translate::TranslateService::getMenuText(L"保存"), L"保存");
    EXPECT_STREQ(service->translate(Table::Menu, L"保存"), L"Save");
}

TEST_F(LanguageFile, FileNameCaseDoesNotMatterAsInTheLanguageList)
{
    writeLanguage("EN.VOL2", "[Menu]\n保存=Save\n");
    storeLanguage("en");
    auto service = makeService();
    EXPECT_STREQ(service->translate(Table::Menu, L"保存"), L"Save");

    // A language holding wildcards names no file, even when they would match one.
    service->setLanguage(L"E*");
    service->loadLanguage();
    EXPECT_TRUE(Translate::TranslateService::isEnabled());
    EXPECT_THAT(service->getTable(Table::Menu), IsEmpty());
}

TEST_F(LanguageFile, FailureWhileLoadingTurnsTranslationOffAndClearsTheLanguage)
{
    auto service = loadBytes("[Menu]\n保存=Save\n");
    ASSERT_TRUE(Translate::TranslateService::isEnabled());

    // The path variables cannot be made again: "%Language%" expands into an
    // exception (the data folder's parent is a file).
    environment.root.write("blocked", "not a folder");
    ::setenv("XDG_DATA_HOME", (environment.root.path() / "blocked").c_str(), 1);
    System::FileName::clearVariableList();
    service->setLanguage(L"fr");
    EXPECT_NO_THROW(service->loadLanguage());
    EXPECT_EQ(service->getLanguage(), L"");
    EXPECT_FALSE(Translate::TranslateService::isEnabled());
    EXPECT_THAT(log.lines(), Contains(Field(&TestSupport::LogCapture::Line::message,
                                            HasSubstr("language file load failed. language=fr"))));

    // Put the variables back for the service's and the setting service's exit.
    ::setenv("XDG_DATA_HOME", (environment.root.path() / "xdg").c_str(), 1);
    System::FileName::initializeVariableList(environment.install.wstring());
}

TEST_F(LanguageFile, LoadFailureLogsTheExceptionTextUnderEveryLocale)
{
    // The desktop's language cannot be read: the exception's (UTF-8) text
    // must reach the log whole, also under a locale that is not UTF-8.
    const std::string saved = std::setlocale(LC_ALL, nullptr);
    for (const char* locale : {"C", "POSIX", "C.UTF-8", "de_DE.UTF-8"}) {
        if (std::setlocale(LC_ALL, locale) == nullptr)
            continue;
        SCOPED_TRACE(locale);
        log.clear();
        {
            Translate::TranslateService service(
                []() -> std::string { throw std::runtime_error("表示言語を取得できません (errno 6)"); });
            EXPECT_EQ(service.getLanguage(), L"");
            EXPECT_FALSE(Translate::TranslateService::isEnabled());
            // Written back as unchosen, so the next service asks again.
            service.setLanguage(L"*");
        }
        bool logged = false;
        for (const auto& line : log.lines()) {
            if (line.type != &System::Log::Type::error)
                continue;
            EXPECT_EQ(line.function, "Translate::TranslateService::loadLanguage");
            EXPECT_EQ(line.message, "language file load failed. language=\n表示言語を取得できません (errno 6)");
            logged = true;
        }
        EXPECT_TRUE(logged);
    }
    std::setlocale(LC_ALL, saved.c_str());
}

} // namespace
} // namespace TranslateTest
