// The desktop's metrics as the platform layer reads them, headless.
#include "platform/SystemMetrics.h"

#include "platform/Application.h"
#include "setting/SettingService.h"

#include "setting/SettingTestEnvironment.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <stdexcept>
#include <string>

namespace {

using Platform::SystemMetrics;

TEST(SystemMetrics, WithoutAnApplicationOnlyTheMemoryIsKnown)
{
    ASSERT_FALSE(Platform::Application::exists());
    int32_t value = 7, other = 7;
    EXPECT_EQ(SystemMetrics::keyboardRepeatDelay(value), ENXIO);
    EXPECT_EQ(SystemMetrics::keyboardRepeatInterval(value), ENXIO);
    EXPECT_EQ(SystemMetrics::caretBlinkTime(value), ENXIO);
    EXPECT_EQ(SystemMetrics::dragSize(value, other), ENXIO);
    EXPECT_EQ(SystemMetrics::doubleClickTime(value), ENXIO);
    EXPECT_EQ(SystemMetrics::primaryScreenSize(value, other), ENXIO);
    EXPECT_EQ(SystemMetrics::systemDpi(value), ENXIO);
    // A query that cannot answer leaves its outputs alone.
    EXPECT_EQ(value, 7);
    EXPECT_EQ(other, 7);
    uint64_t kilobytes = 0;
    ASSERT_EQ(SystemMetrics::physicalMemory(kilobytes), 0);
    EXPECT_GT(kilobytes, 64u * 1024u);

    // So the setting service cannot be made from the platform then: the
    // first query fails, named as the system's texts name it, with the code
    // the query gave (not whatever errno held).
    SettingTest::SettingEnvironment environment;
    TestSupport::LogCapture log;
    errno = EACCES;
    std::string text = "(nothing thrown)";
    try {
        Setting::SettingService service;
    } catch (const std::runtime_error& error) {
        text = error.what();
    }
    EXPECT_EQ(text,
              "SystemParametersInfo() failed.\n\n[Note]\nHRESULT: 0x80070015\nNo such device or address"
              "\n\n[Place]\nSetting::SettingService::System::System()");
}

TEST(SystemMetrics, HeadlessApplicationGivesPlausibleValues)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    Platform::Application application(std::vector<std::string>{"test_setting"});
    int32_t delay = 0, interval = 0, blink = -1, dragWidth = 0, dragHeight = 0, doubleClick = 0;
    int32_t width = 0, height = 0, dpi = 0;
    ASSERT_EQ(SystemMetrics::keyboardRepeatDelay(delay), 0);
    ASSERT_EQ(SystemMetrics::keyboardRepeatInterval(interval), 0);
    ASSERT_EQ(SystemMetrics::caretBlinkTime(blink), 0);
    ASSERT_EQ(SystemMetrics::dragSize(dragWidth, dragHeight), 0);
    ASSERT_EQ(SystemMetrics::doubleClickTime(doubleClick), 0);
    ASSERT_EQ(SystemMetrics::primaryScreenSize(width, height), 0);
    ASSERT_EQ(SystemMetrics::systemDpi(dpi), 0);
    EXPECT_EQ(delay, 500);
    EXPECT_GT(interval, 0);
    EXPECT_LE(interval, 1000);
    EXPECT_GE(blink, 0);
    EXPECT_GT(dragWidth, 0);
    EXPECT_EQ(dragWidth, dragHeight);
    EXPECT_GT(doubleClick, 0);
    EXPECT_GT(width, 0);
    EXPECT_GT(height, 0);
    EXPECT_GE(dpi, 48);
    EXPECT_LE(dpi, 960);

    // The setting service takes the same values when it reads the platform.
    SettingTest::SettingEnvironment environment;
    Setting::SettingService service;
    EXPECT_EQ(service.keyRepeatInterval, interval);
    EXPECT_EQ(service.caretBlinkTime, blink);
    EXPECT_EQ(service.dragWidth, std::max(dragWidth, 1));
    EXPECT_EQ(service.screenWidth, width);
    EXPECT_EQ(service.doubleClickTime, doubleClick);
    EXPECT_GT(service.physicalMemory, 64);
}

} // namespace
