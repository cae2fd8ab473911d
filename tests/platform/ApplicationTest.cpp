#include "platform/Application.h"
#include "platform/PopupList.h"
#include "platform/ToolTipWindow.h"

#include "platform/ScopedEnvironment.h"
#include "support/TestWidgets.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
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

// The platform layer's own windows (the tool tip, the drop-down list) are
// deleted with the application object when they outlive it, and the next
// application object gets new ones; without that they were left behind.
TEST_F(ApplicationTest, OwnWindowsAreDeletedWithTheApplicationObject)
{
    std::unique_ptr<Platform::ToolTipWindow> tip;
    std::unique_ptr<Platform::PopupList> list;
    std::shared_ptr<const bool> tipDeleted;
    std::shared_ptr<const bool> listDeleted;
    {
        Platform::Application application({"test_platform"});
        tip = Platform::ToolTipWindow::create();
        list = Platform::PopupList::create();
        ASSERT_TRUE(tip && list);
        tip->setText(L"tip");
        list->addItem(L"item");
        tipDeleted = TestWidgets::watchDeletion("vomira2ToolTip");
        listDeleted = TestWidgets::watchDeletion("vomira2DropDownList");
        ASSERT_TRUE(tipDeleted && listDeleted);
    }
    EXPECT_TRUE(*tipDeleted);
    EXPECT_TRUE(*listDeleted);

    // Under the next application object the same holders make new windows,
    // and deleting the holders first deletes them at once.
    Platform::Application again({"test_platform"});
    tip->setText(L"again");
    list->addItem(L"again");
    tipDeleted = TestWidgets::watchDeletion("vomira2ToolTip");
    listDeleted = TestWidgets::watchDeletion("vomira2DropDownList");
    ASSERT_TRUE(tipDeleted && listDeleted);
    tip.reset();
    list.reset();
    EXPECT_TRUE(*tipDeleted);
    EXPECT_TRUE(*listDeleted);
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

// The window-system variables as a case sets them (empty: unset), put back
// afterwards.
class ScopedDisplayEnvironment {
public:
    ScopedDisplayEnvironment(const char* display, const char* wayland, const char* platform)
    {
        for (const char* name : kNames) {
            const char* old = std::getenv(name);
            saved_.push_back(old ? std::optional<std::string>(old) : std::nullopt);
        }
        const char* values[] = {display, wayland, platform};
        for (std::size_t index = 0; index < 3; ++index) {
            if (values[index][0] != '\0')
                ::setenv(kNames[index], values[index], 1);
            else
                ::unsetenv(kNames[index]);
        }
    }
    ~ScopedDisplayEnvironment()
    {
        for (std::size_t index = 0; index < 3; ++index) {
            if (saved_[index])
                ::setenv(kNames[index], saved_[index]->c_str(), 1);
            else
                ::unsetenv(kNames[index]);
        }
    }
    ScopedDisplayEnvironment(const ScopedDisplayEnvironment&) = delete;
    ScopedDisplayEnvironment& operator=(const ScopedDisplayEnvironment&) = delete;

private:
    static constexpr const char* kNames[] = {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"};
    std::vector<std::optional<std::string>> saved_;
};

TEST(ApplicationDisplay, IsMissingOnlyWithoutDisplayVariablesAndWithoutAChosenPlatform)
{
    struct Case {
        const char* display;
        const char* wayland;
        const char* platform;
        std::vector<std::string> arguments;
        bool missing;
    };
    const Case cases[] = {
        {"", "", "", {"vomira2"}, true},
        {"", "", "", {"vomira2", "film.vop2"}, true},
        {":0", "", "", {"vomira2"}, false},
        {"", "wayland-0", "", {"vomira2"}, false},
        {"", "", "offscreen", {"vomira2"}, false},
        {"", "", "", {"vomira2", "-platform", "offscreen"}, false},
        {"", "", "", {"vomira2", "--platform", "offscreen"}, false},
        // "-platform" needs its name after it, and the program name is no option.
        {"", "", "", {"vomira2", "-platform"}, true},
        {"", "", "", {"-platform", "offscreen"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "DISPLAY=" << c.display << " WAYLAND_DISPLAY=" << c.wayland
                                          << " QT_QPA_PLATFORM=" << c.platform << " arguments=" << c.arguments.size());
        ScopedDisplayEnvironment environment(c.display, c.wayland, c.platform);
        const std::string reason = Platform::Application::findMissingDisplay(c.arguments);
        EXPECT_EQ(!reason.empty(), c.missing) << reason;
        if (c.missing) {
            // One line that says what to do.
            EXPECT_EQ(reason.find('\n'), std::string::npos);
            EXPECT_NE(reason.find("QT_QPA_PLATFORM=offscreen"), std::string::npos);
        }
    }
}

} // namespace
