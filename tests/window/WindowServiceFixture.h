#pragma once

// What a window-framework test stands on: the data folders and settings
// (with the metrics a test may change first), the image service, the
// mouse-target service with a clock the test moves, and the window service,
// torn down in reverse with the messages still pending processed. Mouse
// messages are sent through the window's procedure, as the window system
// would send them.

#include "media/ImageService.h"
#include "platform/MainDispatcher.h"
#include "setting/SettingService.h"
#include "system/Log.h"
#include "window/WindowMouseService.h"
#include "window/WindowService.h"

#include "setting/SettingTestEnvironment.h"
#include "support/MousePoint.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

namespace WindowTesting {

// The lParam of a mouse message at client point (x, y).
inline std::intptr_t point(std::int32_t x, std::int32_t y)
{
    return TestSupport::mousePoint(x, y);
}

class WindowServiceFixture : public ::testing::Test {
protected:
    using Msg = Platform::MainWindow::Message;

    WindowServiceFixture()
    {
        System::Log::setHandler([](const System::Log::Type&, const char*, const char*) {});
        metrics.dragWidth = 6;
        metrics.dragHeight = 6;
        metrics.doubleClickTime = 500;
    }
    ~WindowServiceFixture() override
    {
        window.reset();
        mouse.reset();
        // A message handler's failure kept while no loop ran ends here.
        try {
            Platform::MainDispatcher::processEvents();
        } catch (const std::exception&) {
        }
        settings.reset();
        System::Log::setHandler(nullptr);
    }

    // The settings, the mouse-target service and the window, in that order.
    // With testClock the mouse service's time is now; else the real clock.
    void open(bool testClock = true)
    {
        settings = std::make_unique<Setting::SettingService>(metrics);
        mouse = std::make_unique<Window::WindowMouseService>();
        if (testClock)
            mouse->tickCount = [this] { return now; };
        window = std::make_unique<Window::WindowService>();
    }

    Platform::MainWindow& hwnd() { return window->getMainWindow(); }
    // Through the window's procedure; true when it answered 0.
    bool post(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam)
    {
        return Window::WindowService::windowProc(&hwnd(), message, wParam, lParam) == 0;
    }
    void move(std::int32_t x, std::int32_t y, std::uintptr_t flags = 0) { post(Msg::kMouseMove, flags, point(x, y)); }
    void press(std::int32_t x, std::int32_t y)
    {
        post(Msg::kLButtonDown, Platform::MainWindow::kFlagLButton, point(x, y));
    }
    void dragTo(std::int32_t x, std::int32_t y) { move(x, y, Platform::MainWindow::kFlagLButton); }
    void release(std::int32_t x, std::int32_t y) { post(Msg::kLButtonUp, 0, point(x, y)); }

    SettingTest::SettingEnvironment environment;
    SettingTest::FakeMetrics metrics;
    std::unique_ptr<Setting::SettingService> settings;
    Media::ImageService images;
    std::uint64_t now = 100000;
    std::unique_ptr<Window::WindowMouseService> mouse;
    std::unique_ptr<Window::WindowService> window;
};

} // namespace WindowTesting
