// The desktop's metrics as the platform layer reads them, headless.
#include "platform/SystemMetrics.h"

#include "platform/Application.h"
#include "setting/SettingService.h"

#include "setting/SettingTestEnvironment.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <stdexcept>

namespace {

using Platform::SystemMetrics;

TEST(SystemMetrics, WithoutAnApplicationOnlyTheMemoryIsKnown)
{
    ASSERT_FALSE(Platform::Application::exists());
    int32_t value = 0, other = 0;
    EXPECT_FALSE(SystemMetrics::keyboardRepeatDelay(value));
    EXPECT_FALSE(SystemMetrics::caretBlinkTime(value));
    EXPECT_FALSE(SystemMetrics::primaryScreenSize(value, other));
    EXPECT_FALSE(SystemMetrics::systemDpi(value));
    uint64_t kilobytes = 0;
    ASSERT_TRUE(SystemMetrics::physicalMemory(kilobytes));
    EXPECT_GT(kilobytes, 64u * 1024u);

    // So the setting service cannot be made from the platform then.
    SettingTest::SettingEnvironment environment;
    TestSupport::LogCapture log;
    EXPECT_THROW(Setting::SettingService service, std::runtime_error);
}

TEST(SystemMetrics, HeadlessApplicationGivesPlausibleValues)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    Platform::Application application(std::vector<std::string>{"test_setting"});
    int32_t delay = 0, interval = 0, blink = -1, dragWidth = 0, dragHeight = 0, doubleClick = 0;
    int32_t width = 0, height = 0, dpi = 0;
    ASSERT_TRUE(SystemMetrics::keyboardRepeatDelay(delay));
    ASSERT_TRUE(SystemMetrics::keyboardRepeatInterval(interval));
    ASSERT_TRUE(SystemMetrics::caretBlinkTime(blink));
    ASSERT_TRUE(SystemMetrics::dragSize(dragWidth, dragHeight));
    ASSERT_TRUE(SystemMetrics::doubleClickTime(doubleClick));
    ASSERT_TRUE(SystemMetrics::primaryScreenSize(width, height));
    ASSERT_TRUE(SystemMetrics::systemDpi(dpi));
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
