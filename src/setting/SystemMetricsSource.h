#pragma once

#include <cstdint>

namespace Setting {

// Where the setting service takes the user-interface metrics from. The
// program uses platform(); tests hand the service their own values.
// Each query returns false when the platform cannot answer and leaves the
// reason in errno.
class SystemMetricsSource {
public:
    virtual ~SystemMetricsSource() = default;

    virtual bool getKeyRepeatDelay(int32_t& milliseconds) = 0;
    virtual bool getKeyRepeatInterval(int32_t& milliseconds) = 0;
    // 0 means the caret does not blink.
    virtual bool getCaretBlinkTime(int32_t& milliseconds) = 0;
    virtual bool getDragSize(int32_t& width, int32_t& height) = 0;
    virtual bool getDoubleClickTime(int32_t& milliseconds) = 0;
    virtual bool getScreenSize(int32_t& width, int32_t& height) = 0;
    virtual bool getPhysicalMemory(uint64_t& kilobytes) = 0;
    virtual bool getSystemDpi(int32_t& dpi) = 0;

    // The metrics of the running desktop (Platform::SystemMetrics); needs the
    // application object for everything but the memory size.
    static SystemMetricsSource& platform();
};

} // namespace Setting
