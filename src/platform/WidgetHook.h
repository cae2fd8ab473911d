#pragma once

// A hook on a platform widget (a dialog item) that hands the events its
// owner cares about to a procedure as window messages, before the widget
// sees them:
//   0x0002 destroyed (the widget is going; the hook is gone with it)
//   0x0007 / 0x0008 focus gained / lost
//   0x0100 / 0x0101 key down / up: wParam the virtual-key code, lParam the
//          repeat count 1 (key up: bits 30 and 31 set too)
//   0x0102 character: wParam one UTF-16 unit of the key's text, after a key
//          down that went on to the widget
//   0x0200 ... 0x020A mouse move, button down / up / double click of the
//          left, right and middle buttons, and the wheel: wParam the button
//          and key flags (wheel: the delta in the high 16 bits), lParam the
//          widget's x | y << 16 in device pixels
// The procedure returns true to let the event go on to the widget and false
// to swallow it.
//
// Main thread only.

#include "platform/WidgetHandle.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace Platform {

class WidgetHook {
public:
    using Procedure = std::function<bool(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam)>;

    // Hooks the widget; null when the handle is null.
    static std::unique_ptr<WidgetHook> install(WidgetHandle widget, Procedure procedure);
    // Unhooks the widget when it still exists.
    virtual ~WidgetHook() = default;

protected:
    WidgetHook() = default;
};

} // namespace Platform
