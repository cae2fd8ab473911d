// The window service: its single top-level window, the footer's progress
// text, the pane list, and the main loop that closing the window ends.
#include "window/WindowService.h"

#include "media/Direct2DService.h"
#include "platform/Draw2D.h"

#include "platform/MainDispatcher.h"
#include "system/Log.h"
#include "window/Shortcut.h"
#include "window/WindowClient.h"

#include "event/MainLoopSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <stdexcept>

namespace {

using ::testing::ElementsAre;

TEST(WindowService, OpensOneTitledWindowAndRefusesASecondService)
{
    System::Log::setHandler([](const System::Log::Type&, const char*, const char*) {});
    {
        Window::WindowService window;
        EXPECT_EQ(Window::WindowService::current(), &window);
        EXPECT_TRUE(window.getMainWindow().isVisible());
        EXPECT_EQ(window.getMainWindow().getTitle(), "Vomira Skorva2");
        EXPECT_THROW(Window::WindowService second, std::runtime_error);
        EXPECT_EQ(Window::WindowService::current(), &window);
    }
    EXPECT_EQ(Window::WindowService::current(), nullptr);
    System::Log::setHandler(nullptr);
}

TEST(WindowService, IsTheRootRenderTargetDrawingOnTheWindowsBackBuffer)
{
    Media::Direct2DService direct2D;
    Window::WindowService window;
    Platform::ImageDrawTarget& backBuffer = window.getMainWindow().getBackBuffer();
    EXPECT_EQ(window.root, &window);
    EXPECT_EQ(window.target, &backBuffer);
    ASSERT_GT(window.areaWidth, 10);
    ASSERT_GT(window.areaHeight, 10);
    EXPECT_EQ(static_cast<std::uint32_t>(window.areaWidth), backBuffer.width());
    EXPECT_EQ(static_cast<std::uint32_t>(window.areaHeight), backBuffer.height());
    Platform::SolidColorBrush red{Platform::ColorF{1, 0, 0, 1}};
    {
        auto scope = window.beginDraw(0, 0, window.areaWidth, window.areaHeight, true);
        window.fillRect(2, 3, 6, 8, &red);
    }
    EXPECT_EQ(window.nestingCount, 0u);
    EXPECT_EQ(backBuffer.pixel(4, 5).r, 1.0f);
    EXPECT_EQ(backBuffer.pixel(7, 5).a, 0.0f);
}

TEST(WindowService, ProgressTextAndDetailReachTheStatusLine)
{
    Window::WindowService window;
    window.setProgress(L"Loading...", L"film.vop2", 0.5f);
    EXPECT_EQ(window.getFooter().text, L"Loading...");
    EXPECT_EQ(window.getFooter().detail, L"film.vop2");
    EXPECT_EQ(window.getFooter().ratio, 0.5f);
    EXPECT_EQ(window.getMainWindow().getStatusText(), "Loading... film.vop2");

    window.setProgress(L"Initializing...", nullptr, 0.0f);
    EXPECT_EQ(window.getMainWindow().getStatusText(), "Initializing...");
    window.setProgress(L"", nullptr, 0.0f);
    EXPECT_EQ(window.getFooter().text, L"");
    EXPECT_EQ(window.getMainWindow().getStatusText(), "");
}

TEST(WindowService, PanesStandInTheListWhileTheyExist)
{
    Window::WindowService window;
    auto first = std::make_unique<Window::WindowClient>("Window.a", L"A");
    auto second = std::make_unique<Window::WindowClient>("Window.b", L"B");
    EXPECT_THAT(window.getPanes(), ElementsAre(first.get(), second.get()));
    first.reset();
    EXPECT_THAT(window.getPanes(), ElementsAre(second.get()));
}

TEST(WindowService, ClosingTheWindowEndsTheMainLoop)
{
    Window::WindowService window;
    Platform::MainDispatcher::post([&] { window.getMainWindow().requestClose(); });
    EXPECT_EQ(MainLoopTest::runMainLoop(std::chrono::seconds(20)), 0);
    // The window stays until the service goes.
    EXPECT_TRUE(window.getMainWindow().isVisible());
}

TEST(WindowService, MainLoopLetsAHandlersExceptionOut)
{
    Window::WindowService window;
    Platform::MainDispatcher::post([] { throw std::runtime_error("handler failed"); });
    EXPECT_THROW(window.processMessage(), std::runtime_error);
}

TEST(Shortcut, RemovingMenuCommandsKeepsTheOthersInOrder)
{
    Window::Shortcut shortcut;
    const int menu = 0;
    shortcut.registerCommand({L"a", 0, 0, {}, &menu, 1});
    shortcut.registerCommand({L"b", 0, 0, {}, nullptr, 0});
    shortcut.registerCommand({L"c", 0, 0, {}, &menu, 2});
    shortcut.registerCommand({L"d", 0, 0, {}, nullptr, 0});
    shortcut.updateMenuText([](const Window::Shortcut::Command& command) { return command.menu != nullptr; });
    ASSERT_EQ(shortcut.getCommands().size(), 2u);
    EXPECT_EQ(shortcut.getCommands()[0].name, L"b");
    EXPECT_EQ(shortcut.getCommands()[1].name, L"d");
}

} // namespace
