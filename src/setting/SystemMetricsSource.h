#pragma once

#include <cstdint>

namespace Setting {

// Where the setting service takes the user-interface metrics from. The
// program uses platform(); tests hand the service their own values.
// Each query returns 0 when it answers, else the errno value of why the
// platform cannot (Platform::SystemMetrics).
class SystemMetricsSource {
public:
    virtual ~SystemMetricsSource() = default;

    virtual int getKeyRepeatDelay(int32_t& milliseconds) = 0;
    virtual int getKeyRepeatInterval(int32_t& milliseconds) = 0;
    // 0 means the caret does not blink.
    virtual int getCaretBlinkTime(int32_t& milliseconds) = 0;
    virtual int getDragSize(int32_t& width, int32_t& height) = 0;
    virtual int getDoubleClickTime(int32_t& milliseconds) = 0;
    virtual int getScreenSize(int32_t& width, int32_t& height) = 0;
    virtual int getPhysicalMemory(uint64_t& kilobytes) = 0;
    virtual int getSystemDpi(int32_t& dpi) = 0;

    // The metrics of the running desktop (Platform::SystemMetrics); needs the
    // application object for everything but the memory size.
    static SystemMetricsSource& platform();
};

} // namespace Setting
