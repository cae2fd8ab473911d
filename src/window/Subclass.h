#pragma once

// Routes the messages of a dialog item's platform widget through a function
// object owned by the item: the widget's key, character, focus and mouse
// events, and its destruction, arrive as window messages (see
// Platform::WidgetHook) at the callback before the widget sees them. The
// callback calls defSubclassProc for what it lets through; a message it
// returns without passing on is swallowed.
//
// A hooked widget that is destroyed is unhooked before the callback receives
// WM_DESTROY (0x0002); removeProc afterwards does nothing. Main thread only.

#include "platform/WidgetHandle.h"
#include "platform/WidgetHook.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace Window {

class Subclass {
public:
    using Callback = std::function<std::intptr_t(Subclass& subclass, Platform::WidgetHandle widget,
                                                 std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam)>;

    static constexpr std::uint32_t kMessageDestroy = 0x0002;

    Subclass() = default;
    // Unhooks a widget still hooked.
    ~Subclass();
    Subclass(const Subclass&) = delete;
    Subclass& operator=(const Subclass&) = delete;

    // Hooks the widget with the callback (replacing an earlier hook of this
    // object). A null widget throws the platform error "SetWindowSubclass"
    // at "Window::Subclass::registerProc", and nothing changes.
    void registerProc(Platform::WidgetHandle widget, Callback callback);
    // Unhooks the widget when one is hooked; the handle becomes null.
    void removeProc();
    // Lets the message being handled go on to the widget's own handling.
    // Returns 0.
    std::intptr_t defSubclassProc(Platform::WidgetHandle widget, std::uint32_t message, std::uintptr_t wParam,
                                  std::intptr_t lParam);

    // The hooked widget, or null.
    Platform::WidgetHandle getWindow() const { return widget_; }

private:
    // The procedure for each message of the hooked widget; true lets it go on.
    bool subclassProc(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam);

    Callback callback_;
    Platform::WidgetHandle widget_ = nullptr;
    std::unique_ptr<Platform::WidgetHook> hook_;
    // Set by defSubclassProc while a message is handled.
    bool passed_ = false;
};

} // namespace Window
