// The platform's user-interface language, which picks the first language at
// start-up. The desktop's locale is read once per process, so each case runs
// in a fresh child process with its own environment.

#include "platform/UiLanguage.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Exits 0 when the language read under the given environment is expected.
[[noreturn]] void checkUiLanguage(const char* language, const char* all, const char* expected)
{
    if (language)
        ::setenv("LANGUAGE", language, 1);
    else
        ::unsetenv("LANGUAGE");
    ::setenv("LC_ALL", all, 1);
    const std::string found = Platform::uiLanguage();
    std::fprintf(stderr, "ui language: %s\n", found.c_str());
    std::_Exit(found == expected ? 0 : 1);
}

class UiLanguage : public ::testing::Test {
protected:
    UiLanguage() { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(UiLanguage, FollowsTheLocaleOfTheDesktop)
{
    EXPECT_EXIT(checkUiLanguage(nullptr, "ja_JP.UTF-8", "ja-JP"), ::testing::ExitedWithCode(0), "");
    EXPECT_EXIT(checkUiLanguage(nullptr, "de_DE.UTF-8", "de-DE"), ::testing::ExitedWithCode(0), "");
}

TEST_F(UiLanguage, PreferredLanguageListComesFirst)
{
    EXPECT_EXIT(checkUiLanguage("fr:en", "ja_JP.UTF-8", "fr"), ::testing::ExitedWithCode(0), "");
}

TEST_F(UiLanguage, PlainCLocaleNamesNoLanguage)
{
    EXPECT_EXIT(checkUiLanguage(nullptr, "C", "C"), ::testing::ExitedWithCode(0), "");
}

} // namespace
