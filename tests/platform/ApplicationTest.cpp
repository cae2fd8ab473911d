#include "platform/Application.h"

#include "platform/ScopedEnvironment.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using PlatformTest::ScopedEnvironment;

// Puts the process's C locale back as it was when the test began.
class ScopedLocale {
public:
    ScopedLocale() : saved_(std::setlocale(LC_ALL, nullptr)) {}
    ~ScopedLocale() { std::setlocale(LC_ALL, saved_.c_str()); }

private:
    std::string saved_;
};

class ApplicationTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Headless unless the run chose a window system itself.
        PlatformTest::setDefaultEnvironment("QT_QPA_PLATFORM", "offscreen");
    }
};

TEST_F(ApplicationTest, NumbersStayInTheCLocaleUnderAGermanEnvironment)
{
    ScopedLocale restoreLocale;
    ScopedEnvironment germanEnvironment("LC_ALL", "de_DE.UTF-8");
    // Qt calls setlocale(LC_ALL, "") only for the first application object of
    // a process; taking the environment's locale here as well keeps the test
    // independent of the order the tests run in.
    ASSERT_NE(std::setlocale(LC_ALL, ""), nullptr) << "the de_DE.UTF-8 locale is not generated on this machine";
    char text[32];
    std::snprintf(text, sizeof text, "%g", 0.5);
    ASSERT_STREQ(text, "0,5") << "the German locale did not take effect";

    Platform::Application application({"test_platform"});

    // The rest of the locale stays the user's...
    EXPECT_STREQ(std::setlocale(LC_MONETARY, nullptr), "de_DE.UTF-8");
    // ...but numbers are back in the C locale.
    EXPECT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");

    std::snprintf(text, sizeof text, "%g", 0.5);
    EXPECT_STREQ(text, "0.5");

    const char* input = "0.5";
    char* end = nullptr;
    EXPECT_EQ(std::strtod(input, &end), 0.5);
    EXPECT_EQ(end, input + 3);
}

TEST_F(ApplicationTest, OnlyOneApplicationMayExistAtATime)
{
    EXPECT_FALSE(Platform::Application::exists());
    {
        Platform::Application application({"test_platform"});
        EXPECT_TRUE(Platform::Application::exists());
        try {
            Platform::Application second({"test_platform"});
            FAIL() << "a second application object was made";
        } catch (const std::runtime_error& error) {
            EXPECT_NE(std::string(error.what()).find("already exists"), std::string::npos) << error.what();
        }
        // The refused second object did not end the first one's life.
        EXPECT_TRUE(Platform::Application::exists());
    }
    EXPECT_FALSE(Platform::Application::exists());

    // Once the first is gone, another may be made.
    Platform::Application again({"test_platform"});
    EXPECT_TRUE(Platform::Application::exists());
}

TEST_F(ApplicationTest, ArgumentsOutliveTheCallerAndLoseQtsOwnOptions)
{
    std::vector<std::string> arguments{"vomira2", "-platform", "offscreen", "project.vop", "--verbose"};
    Platform::Application application(std::move(arguments));
    arguments = {"overwritten"};

    const std::vector<std::string> expected{"vomira2", "project.vop", "--verbose"};
    EXPECT_EQ(application.arguments(), expected);
}

TEST_F(ApplicationTest, ArgcArgvConstructorCopiesTheCommandLine)
{
    std::string program = "vomira2";
    std::string file = "movie.avi";
    const char* argv[] = {program.c_str(), file.c_str(), nullptr};
    Platform::Application application(2, argv);
    program = "xxxxxxx";
    file = "yyyyyyyyy";

    const std::vector<std::string> expected{"vomira2", "movie.avi"};
    EXPECT_EQ(application.arguments(), expected);
}

TEST_F(ApplicationTest, PostedQuitEndsTheEventLoopWithItsCode)
{
    Platform::Application application({"test_platform"});
    application.postQuit(7);
    EXPECT_EQ(application.exec(), 7);

    // The loop can run again afterwards.
    application.postQuit(0);
    EXPECT_EQ(application.exec(), 0);
}

} // namespace
