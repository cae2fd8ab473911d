#pragma once

#include <cstdint>

namespace Platform {

// User-interface metrics of the desktop the editor runs on, read from the
// running application object (style hints, primary screen) and the system.
// Every query returns false when it cannot answer (no application object, no
// screen, a failing system call) and leaves the reason in errno.
class SystemMetrics {
public:
    SystemMetrics() = delete;

    // Delay before a held key repeats, in ms. The toolkit has no query for it,
    // so this is the usual desktop default.
    static bool keyboardRepeatDelay(int32_t& milliseconds);
    // Interval between key repeats, in ms, from the repeat rate per second.
    static bool keyboardRepeatInterval(int32_t& milliseconds);
    // Time the caret stays on (or off), in ms: half the full flash cycle.
    // 0 means the desktop does not blink the caret.
    static bool caretBlinkTime(int32_t& milliseconds);
    // Distance a press must move before a drag starts, in pixels, per axis.
    static bool dragSize(int32_t& width, int32_t& height);
    // Longest time between the two presses of a double click, in ms.
    static bool doubleClickTime(int32_t& milliseconds);
    // Size of the primary screen in device pixels.
    static bool primaryScreenSize(int32_t& width, int32_t& height);
    // Installed memory in kilobytes.
    static bool physicalMemory(uint64_t& kilobytes);
    // Dots per inch of the primary screen in device pixels (96 at scale 1).
    static bool systemDpi(int32_t& dpi);
};

} // namespace Platform
