#pragma once

// What the scroll bar and list tests share: the control fixture with a real
// window and mouse-target service, so that presses, drags and the wheel go
// through the dispatcher as the window sends them (drag distance 4 × 5,
// double-click time 400 ms, an injected clock), and controls made in a test
// draw into the window's back buffer.

#include "media/ImageService.h"
#include "platform/MainDispatcher.h"
#include "platform/MainWindow.h"
#include "window/WindowMouseService.h"

#include "support/MousePoint.h"
#include "window/WindowService.h"

#include "control/ControlTestSupport.h"

#include <cstdint>
#include <memory>

namespace ControlTest {

class WindowFixture : public ControlTest {
protected:
    using Msg = Platform::MainWindow::Message;

    WindowFixture()
    {
        mouse.tickCount = [this] { return now; };
        window = std::make_unique<Window::WindowService>();
        window->resize(480, 400);
    }
    ~WindowFixture() override
    {
        window.reset();
        try {
            Platform::MainDispatcher::processEvents();
        } catch (const std::exception&) {
        }
    }

    static std::intptr_t point(std::int32_t x, std::int32_t y) { return TestSupport::mousePoint(x, y); }
    Platform::MainWindow& hwnd() { return window->getMainWindow(); }
    bool send(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam)
    {
        return mouse.dispatch(&hwnd(), message, wParam, lParam);
    }
    void move(std::int32_t x, std::int32_t y, std::uintptr_t flags = 0) { send(Msg::kMouseMove, flags, point(x, y)); }
    void press(std::int32_t x, std::int32_t y)
    {
        send(Msg::kLButtonDown, Platform::MainWindow::kFlagLButton, point(x, y));
    }
    void dragTo(std::int32_t x, std::int32_t y) { move(x, y, Platform::MainWindow::kFlagLButton); }
    // The release ends the capture, which ends the press.
    void release(std::int32_t x, std::int32_t y) { send(Msg::kLButtonUp, 0, point(x, y)); }
    void rightPress(std::int32_t x, std::int32_t y)
    {
        send(Msg::kRButtonDown, Platform::MainWindow::kFlagRButton, point(x, y));
    }
    void rightDragTo(std::int32_t x, std::int32_t y) { move(x, y, Platform::MainWindow::kFlagRButton); }
    void rightRelease(std::int32_t x, std::int32_t y) { send(Msg::kRButtonUp, 0, point(x, y)); }
    // One notch (120) per unit of notches, negative downwards.
    void wheel(std::int32_t x, std::int32_t y, std::int16_t delta)
    {
        hwnd().clientToScreen(x, y);
        send(Msg::kMouseWheel, static_cast<std::uintptr_t>(static_cast<std::uint16_t>(delta)) << 16, point(x, y));
    }

    // Made before any control of a test, so that they all enter it.
    Window::WindowMouseService mouse;
    Media::ImageService images;
    std::unique_ptr<Window::WindowService> window;
    std::uint64_t now = 100000;
};

} // namespace ControlTest
