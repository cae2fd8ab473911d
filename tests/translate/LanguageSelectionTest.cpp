// Which language the service takes at start-up, the language list, and the
// language written back into the main ini at exit.

#include "TranslateTestSupport.h"

#include <gmock/gmock.h>

#include <string>
#include <vector>

namespace TranslateTest {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Start-up decides the language, so the tests put files and stored values in place before
// makeService(). The service hands its choice back when it is destroyed, which is why the tests
// that check the ini end its block before mainIniAtExit() releases the setting service and reads
// the file.
class LanguageSelection : public TranslateFixture {};

TEST_F(LanguageSelection, UnchosenLanguageOnAJapaneseDesktopKeepsTheBuiltInTexts)
{
    writeLanguage("en.vol2", "[Menu]\n保存=Save\n");
    {
        auto service = makeService("ja-JP");
        EXPECT_EQ(service->getLanguage(), L"");
        EXPECT_FALSE(Translate::TranslateService::isEnabled());
        // The lookup key is the Japanese text itself, so with translation off the call hands back
        // its own argument.
        EXPECT_STREQ(Translate::TranslateService::getMenuText(L"保存"), L"保存");
    }
    EXPECT_THAT(mainIniAtExit(), HasSubstr("[Translate]\r\nLanguage=\r\n"));
}

TEST_F(LanguageSelection, UnchosenLanguageElsewhereTakesTheFirstFileOfTheSortedList)
{
    // Written in reverse order: the listing, not the folder's order, decides.
    writeLanguage("fr.vol2", "[Menu]\n保存=Enregistrer\n");
    writeLanguage("en.vol2", "[Menu]\n保存=Save\n");
    {
        auto service = makeService("en-US");
        EXPECT_EQ(service->getLanguage(), L"en");
        EXPECT_TRUE(Translate::TranslateService::isEnabled());
        EXPECT_THAT(service->getLanguageList(), ElementsAre(L"Default", L"en", L"fr"));
        EXPECT_STREQ(Translate::TranslateService::getMenuText(L"保存"), L"Save");
    }
    // "*" applies only once: the choice is what the next start reads.
    EXPECT_THAT(mainIniAtExit(), HasSubstr("[Translate]\r\nLanguage=en\r\n"));
}

TEST_F(LanguageSelection, OnlyAJapanesePrimaryLanguageCountsAsJapanese)
{
    writeLanguage("en.vol2", "[Menu]\n保存=Save\n");
    struct Case {
        const char* uiLanguage;
        const wchar_t* chosen;
    };
    // With en.vol2 as the sole file, each case ends in "" or "en". "JA-jp" and "ja_JP.UTF-8" show
    // that case and separator do not matter. "jam" shares the first two letters but is another
    // language, so comparing a two-letter prefix would fail here.
    const Case cases[] = {
        {"ja", L""},      {"ja-JP", L""},   {"JA-jp", L""}, {"ja_JP.UTF-8", L""}, {"jam", L"en"},
        {"en-US", L"en"}, {"de-DE", L"en"}, {"C", L"en"},   {"", L"en"},          {"zh-Hant-TW", L"en"},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.uiLanguage);
        // Destroyed at the end of each pass, because a second service cannot be made while one
        // exists.
        auto service = makeService(item.uiLanguage);
        EXPECT_EQ(service->getLanguage(), item.chosen);
        EXPECT_EQ(Translate::TranslateService::isEnabled(), std::wstring(item.chosen) == L"en");
        // Written back when the service goes, so the next one starts unchosen too.
        service->setLanguage(L"*");
    }
}

TEST_F(LanguageSelection, UnchosenLanguageWithoutLanguageFilesStaysOff)
{
    // The desktop is not Japanese, so a file would be taken if there were one; "Default" in the
    // list does not count as a choice.
    auto service = makeService("en-US");
    EXPECT_EQ(service->getLanguage(), L"");
    EXPECT_FALSE(Translate::TranslateService::isEnabled());
    EXPECT_THAT(service->getLanguageList(), ElementsAre(L"Default"));
}

TEST_F(LanguageSelection, StoredLanguageIsLoadedWhateverTheDesktopLanguage)
{
    writeLanguage("en.vol2", "[Menu]\n保存=Save\n");
    writeLanguage("fr.vol2", "[Menu]\n保存=Enregistrer\n");
    // Makes the setting service again, so it has to come before makeService(). "fr" can come from
    // nowhere else: unchosen, this desktop would give "", and the sorted list starts with "en".
    storeLanguage("fr");
    auto service = makeService("ja-JP");
    EXPECT_EQ(service->getLanguage(), L"fr");
    EXPECT_TRUE(Translate::TranslateService::isEnabled());
    EXPECT_STREQ(Translate::TranslateService::getMenuText(L"保存"), L"Enregistrer");
}

TEST_F(LanguageSelection, StoredEmptyLanguageMeansTheBuiltInTexts)
{
    writeLanguage("en.vol2", "[Menu]\n保存=Save\n");
    // An empty value is a choice, unlike a missing one: with en.vol2 present, an unchosen language
    // on this en-US desktop would become "en".
    storeLanguage("");
    {
        auto service = makeService("en-US");
        EXPECT_EQ(service->getLanguage(), L"");
        EXPECT_FALSE(Translate::TranslateService::isEnabled());
    }
    EXPECT_THAT(mainIniAtExit(), HasSubstr("[Translate]\r\nLanguage=\r\n"));
}

TEST_F(LanguageSelection, LanguageListNamesOnlyLanguageFiles)
{
    writeLanguage("fr.vol2", "");
    // The extension matches in any case, while the listed name keeps its own capitals.
    writeLanguage("De.VOL2", "");
    writeLanguage("en.vol2x", "");
    writeLanguage("readme.txt", "");
    writeLanguage("pt.br.vol2", "");
    // A folder with the right extension must not be listed.
    std::filesystem::create_directories(languageFolder() / "folder.vol2");
    auto service = makeService("ja-JP");
    // Sorted by name without regard to case; a base name keeps its inner dots.
    EXPECT_THAT(service->getLanguageList(), ElementsAre(L"Default", L"De", L"fr", L"pt.br"));
}

TEST_F(LanguageSelection, WithoutSettingServiceTheLanguageIsUnchosen)
{
    // The fixture has already made a setting service; it is released first so that the translation
    // service starts with no stored value to read.
    setting.reset();
    writeLanguage("en.vol2", "[Menu]\n保存=Save\n");
    auto service = makeService("en-US");
    EXPECT_EQ(service->getLanguage(), L"en");
    EXPECT_TRUE(Translate::TranslateService::isEnabled());
}

TEST_F(LanguageSelection, OneServiceAtATimeAndNoneAfterwards)
{
    {
        writeLanguage("en.vol2", "[Menu]\n保存=Save\n");
        auto service = makeService("en-US");
        EXPECT_EQ(Translate::TranslateService::current(), service.get());
        // The failed construction must leave the first service registered and its tables loaded,
        // which the next two checks confirm.
        EXPECT_THROW(makeService("en-US"), std::runtime_error);
        EXPECT_EQ(Translate::TranslateService::current(), service.get());
        EXPECT_TRUE(Translate::TranslateService::isEnabled());
    }
    // Callers that still ask get the text itself.
    EXPECT_EQ(Translate::TranslateService::current(), nullptr);
    // The static calls must keep working with no service behind them.
    EXPECT_FALSE(Translate::TranslateService::isEnabled());
    EXPECT_STREQ(Translate::TranslateService::getMenuText(L"保存"), L"保存");
}

} // namespace
} // namespace TranslateTest
