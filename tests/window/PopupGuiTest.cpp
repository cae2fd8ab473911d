// The tool tip and the drop-down list as real windows of a (virtual) X
// server: where they map, how wide, and that the click outside the open list
// closes it without reaching the window beneath. Run under xvfb-run; every
// wait is on what the server or the toolkit reports, with a limit.
#include "platform/Application.h"
#include "platform/MainDispatcher.h"
#include "window/ListBox.h"
#include "window/ToolTips.h"

#include "XProbe.h"
#include "support/TestWidgets.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace {

constexpr auto kLimit = std::chrono::seconds(30);

bool processUntil(const std::function<bool()>& condition)
{
    const auto deadline = std::chrono::steady_clock::now() + kLimit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        Platform::MainDispatcher::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

class PopupGuiTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The suite's environment may ask for the headless platform; these
        // windows must reach the X server.
        ::setenv("QT_QPA_PLATFORM", "xcb", 1);
        // Other suites of this program may have made the application
        // object already.
        if (!Platform::Application::exists())
            application = std::make_unique<Platform::Application>(std::vector<std::string>{"vomira2-gui-test"});
    }
    static void TearDownTestSuite()
    {
        Window::ListBox::setList(nullptr);
        Window::ToolTips::setWindow(nullptr);
        application.reset();
    }
    void SetUp() override { ASSERT_TRUE(XProbe::available()) << "no X display; run under xvfb-run"; }

    static inline std::unique_ptr<Platform::Application> application;
};

TEST_F(PopupGuiTest, ATipShownAtAPointMapsItsWindowThere)
{
    Window::ToolTips::show(300, 200, L"a tip", 0);
    XProbe::Mapped mapped;
    ASSERT_TRUE(processUntil([&] { return XProbe::findViewableAt(300, 200, mapped); }));
    EXPECT_GT(mapped.width, 0);
    EXPECT_GT(mapped.height, 0);
    Window::ToolTips::hide();
    EXPECT_TRUE(processUntil([&] { return !XProbe::findViewableAt(300, 200, mapped); }));
}

TEST_F(PopupGuiTest, TheListMapsUnderTheControlAndAClickOutsideClosesItReachingNothing)
{
    void* target = TestWidgets::makeClickTarget(400, 500, 400, 300);
    XProbe::Mapped mapped;
    ASSERT_TRUE(processUntil([&] { return XProbe::findViewableAt(400, 500, mapped); }));

    int picks = 0;
    const int owner = 0;
    Window::ListBox::initialize();
    for (int i = 0; i < 3; ++i)
        Window::ListBox::addString(L"entry " + std::to_wstring(i), [&picks] { ++picks; });
    // Without a main window the control's client point is the screen point.
    Window::ListBox::show(100, 100, 180, 24, &owner);
    ASSERT_TRUE(processUntil([&] { return XProbe::findViewableAt(100, 124, mapped); }));
    EXPECT_EQ(mapped.width, 180);
    EXPECT_EQ(mapped.height, Window::ListBox::getPlacement().height);

    // Over the target, outside the list.
    ASSERT_TRUE(XProbe::clickAt(600, 650));
    const bool closed = processUntil([] { return !Window::ListBox::isShown(); });
    ASSERT_TRUE(closed) << "presses " << TestWidgets::pressCount(target) << " viewable "
                        << XProbe::findViewableAt(100, 124, mapped);
    EXPECT_TRUE(processUntil([&] { return !XProbe::findViewableAt(100, 124, mapped); }));
    EXPECT_EQ(picks, 0);

    // The next click reaches the target: the first one did not.
    ASSERT_TRUE(XProbe::clickAt(600, 650));
    ASSERT_TRUE(processUntil([&] { return TestWidgets::pressCount(target) >= 1; }));
    EXPECT_EQ(TestWidgets::pressCount(target), 1);
    TestWidgets::destroyWidget(target);
}

} // namespace
