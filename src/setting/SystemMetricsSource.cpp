#include "setting/SystemMetricsSource.h"

#include "platform/SystemMetrics.h"

namespace Setting {

namespace {

class PlatformMetrics final : public SystemMetricsSource {
public:
    bool getKeyRepeatDelay(int32_t& milliseconds) override
    {
        return Platform::SystemMetrics::keyboardRepeatDelay(milliseconds);
    }
    bool getKeyRepeatInterval(int32_t& milliseconds) override
    {
        return Platform::SystemMetrics::keyboardRepeatInterval(milliseconds);
    }
    bool getCaretBlinkTime(int32_t& milliseconds) override
    {
        return Platform::SystemMetrics::caretBlinkTime(milliseconds);
    }
    bool getDragSize(int32_t& width, int32_t& height) override
    {
        return Platform::SystemMetrics::dragSize(width, height);
    }
    bool getDoubleClickTime(int32_t& milliseconds) override
    {
        return Platform::SystemMetrics::doubleClickTime(milliseconds);
    }
    bool getScreenSize(int32_t& width, int32_t& height) override
    {
        return Platform::SystemMetrics::primaryScreenSize(width, height);
    }
    bool getPhysicalMemory(uint64_t& kilobytes) override { return Platform::SystemMetrics::physicalMemory(kilobytes); }
    bool getSystemDpi(int32_t& dpi) override { return Platform::SystemMetrics::systemDpi(dpi); }
};

} // namespace

SystemMetricsSource& SystemMetricsSource::platform()
{
    static PlatformMetrics metrics;
    return metrics;
}

} // namespace Setting
