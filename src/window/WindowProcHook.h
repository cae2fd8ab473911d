#pragma once

// The window procedure's hook: the top-level window keeps a pointer to this
// base as its user data, and the window service's procedure hands every
// message that no one else took to procMessage.

#include <cstdint>

namespace Platform {
class MainWindow;
}

namespace Window {

// The window a message is for.
using WindowHandle = Platform::MainWindow*;

class WindowProcHook {
public:
    virtual ~WindowProcHook() = default;
    // Returns the message's result.
    virtual std::intptr_t procMessage(WindowHandle hwnd, std::uint32_t message, std::uintptr_t wParam,
                                      std::intptr_t lParam) = 0;
};

} // namespace Window
