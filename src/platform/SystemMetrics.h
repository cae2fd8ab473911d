#pragma once

#include <cstdint>

namespace Platform {

// User-interface metrics of the desktop the editor runs on, read from the
// running application object (style hints, primary screen) and the system.
// Every query returns 0 when it answers, else the errno value of why it
// cannot (ENXIO: no application object or no screen; ERANGE: the desktop
// gave a value out of range; or the failing system call's own), and then
// leaves its outputs as they were. The code is the result, not errno, so
// nothing run between the query and its caller can change it.
class SystemMetrics {
public:
    SystemMetrics() = delete;

    // Delay before a held key repeats, in ms. The toolkit has no query for it,
    // so this is the usual desktop default.
    static int keyboardRepeatDelay(int32_t& milliseconds);
    // Interval between key repeats, in ms, from the repeat rate per second.
    static int keyboardRepeatInterval(int32_t& milliseconds);
    // Time the caret stays on (or off), in ms: half the full flash cycle.
    // 0 means the desktop does not blink the caret.
    static int caretBlinkTime(int32_t& milliseconds);
    // Distance a press must move before a drag starts, in pixels, per axis.
    static int dragSize(int32_t& width, int32_t& height);
    // Longest time between the two presses of a double click, in ms.
    static int doubleClickTime(int32_t& milliseconds);
    // Size of the primary screen in device pixels.
    static int primaryScreenSize(int32_t& width, int32_t& height);
    // Installed memory in kilobytes.
    static int physicalMemory(uint64_t& kilobytes);
    // Dots per inch of the primary screen in device pixels (96 at scale 1).
    static int systemDpi(int32_t& dpi);
    // The mouse pointer's position on the desktop, in logical pixels.
    static int cursorPosition(int32_t& x, int32_t& y);
};

} // namespace Platform
