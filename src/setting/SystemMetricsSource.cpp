/*
 * Answers the setting service's metric queries from the running desktop by forwarding each one to
 * a Platform::SystemMetrics function. The error code and the output parameters pass through as
 * they are, so what to do about a failed query is left to the caller.
 */
#include "setting/SystemMetricsSource.h"

#include "platform/SystemMetrics.h"

namespace Setting {

namespace {

class PlatformMetrics final : public SystemMetricsSource {
public:
    int getKeyRepeatDelay(int32_t& milliseconds) override
    {
        return Platform::SystemMetrics::keyboardRepeatDelay(milliseconds);
    }
    int getKeyRepeatInterval(int32_t& milliseconds) override
    {
        return Platform::SystemMetrics::keyboardRepeatInterval(milliseconds);
    }
    int getCaretBlinkTime(int32_t& milliseconds) override
    {
        return Platform::SystemMetrics::caretBlinkTime(milliseconds);
    }
    int getDragSize(int32_t& width, int32_t& height) override
    {
        return Platform::SystemMetrics::dragSize(width, height);
    }
    int getDoubleClickTime(int32_t& milliseconds) override
    {
        return Platform::SystemMetrics::doubleClickTime(milliseconds);
    }
    int getScreenSize(int32_t& width, int32_t& height) override
    {
        return Platform::SystemMetrics::primaryScreenSize(width, height);
    }
    int getPhysicalMemory(uint64_t& kilobytes) override { return Platform::SystemMetrics::physicalMemory(kilobytes); }
    int getSystemDpi(int32_t& dpi) override { return Platform::SystemMetrics::systemDpi(dpi); }
};

} // namespace

SystemMetricsSource& SystemMetricsSource::platform()
{
    // Made on the first call and shared by every caller. It holds no data of its own, and the
    // reference stays good until the program's statics are destroyed.
    static PlatformMetrics metrics;
    return metrics;
}

} // namespace Setting
