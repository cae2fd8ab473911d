#pragma once

// The real mouse dispatcher for control tests: an offscreen main window
// whose messages go to Window::WindowMouseService::dispatch as the window
// service routes them (the capture's end too), with a clock the test moves.
// Make it before the controls: they enter the dispatcher that exists when
// they are made.

#include "platform/MainWindow.h"
#include "window/WindowMouseService.h"

#include "support/MousePoint.h"

#include "support/MenuChooser.h"

#include <cstdint>

namespace ControlTest {

class MouseDispatch {
public:
    using Message = Platform::MainWindow::Message;

    MouseDispatch()
    {
        service.tickCount = [this] { return now; };
        window.setProcedure([this](std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) {
            if (service.dispatch(&window, message, wParam, lParam))
                return std::intptr_t{0};
            return window.defaultProcedure(message, wParam, lParam);
        });
    }
    ~MouseDispatch() { window.setProcedure(nullptr); }
    MouseDispatch(const MouseDispatch&) = delete;
    MouseDispatch& operator=(const MouseDispatch&) = delete;

    static std::intptr_t point(std::int32_t x, std::int32_t y) { return TestSupport::mousePoint(x, y); }
    bool send(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam)
    {
        return service.dispatch(&window, message, wParam, lParam);
    }
    // Client pixels of the window.
    bool move(std::int32_t x, std::int32_t y) { return send(Message::kMouseMove, 0, point(x, y)); }
    // Each press a second after the last: never a double click.
    bool press(std::int32_t x, std::int32_t y)
    {
        now += 1000;
        return send(Message::kLButtonDown, Platform::MainWindow::kFlagLButton, point(x, y));
    }
    bool release(std::int32_t x, std::int32_t y) { return send(Message::kLButtonUp, 0, point(x, y)); }
    bool wheel(std::int32_t x, std::int32_t y, std::int16_t delta)
    {
        window.clientToScreen(x, y);
        return send(Message::kMouseWheel, static_cast<std::uintptr_t>(static_cast<std::uint16_t>(delta)) << 16,
                    point(x, y));
    }

    TestSupport::MenuApplication application;
    Platform::MainWindow window{"Controls", 0, 0, 640, 480};
    Window::WindowMouseService service;
    std::uint64_t now = 100000;
};

} // namespace ControlTest
