// The notification icon after an export: its state, the removal timer and
// exit callback, and the calls that reach the platform icon (a counting
// double), with and without a notification area.
#include "window/WindowService.h"

#include "event/EventService.h"
#include "platform/MainDispatcher.h"
#include "platform/TrayIcon.h"
#include "system/Log.h"
#include "system/Timer.h"

#include "event/MainLoopSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace {

struct TrayCalls {
    bool available = true;
    std::vector<std::wstring> adds; // "title|text"
    int removes = 0;
};

class CountingTray final : public Platform::TrayIcon {
public:
    explicit CountingTray(TrayCalls& calls) : calls_(calls) {}
    bool available() const override { return calls_.available; }
    void add(const std::wstring& title, const std::wstring& text) override
    {
        calls_.adds.push_back(title + L"|" + text);
    }
    void remove() override { ++calls_.removes; }

private:
    TrayCalls& calls_;
};

using Service = Window::WindowService;

class TrayIconTest : public ::testing::Test {
protected:
    TrayIconTest()
    {
        System::Log::setHandler([this](const System::Log::Type&, const char* function, const char* text) {
            logLines.push_back(std::string(function) + ": " + text);
        });
        Service::setTrayIcon(std::make_unique<CountingTray>(calls));
    }
    ~TrayIconTest() override
    {
        Service::setTrayIcon(nullptr);
        System::Log::setHandler(nullptr);
    }

    TrayCalls calls;
    std::vector<std::string> logLines;
};

TEST_F(TrayIconTest, RemovingTwiceDeletesOnce)
{
    Service::showExportBalloon(L"ファイル出力が完了しました");
    EXPECT_EQ(calls.adds, std::vector<std::wstring>{L"Vomira Skorva2|ファイル出力が完了しました"});
    EXPECT_TRUE(Service::getTrayState().shown);
    EXPECT_TRUE(Service::getTrayState().timerRunning);
    Service::removeTrayIcon();
    Service::removeTrayIcon();
    EXPECT_EQ(calls.removes, 1);
    EXPECT_FALSE(Service::getTrayState().shown);
    EXPECT_FALSE(Service::getTrayState().timerRunning);
}

TEST_F(TrayIconTest, ASecondExportReplacesTheIconAndRestartsTheTimer)
{
    Service::showExportBalloon(L"a");
    Service::showExportBalloon(L"b");
    EXPECT_EQ(calls.removes, 1);
    EXPECT_EQ(calls.adds.size(), 2u);
    EXPECT_TRUE(Service::getTrayState().shown);
    EXPECT_TRUE(Service::getTrayState().timerRunning);
    // One timer, not two.
    const std::size_t timers = System::Timer::getTableSize();
    Service::removeTrayIcon();
    EXPECT_EQ(System::Timer::getTableSize(), timers - 1);
}

TEST_F(TrayIconTest, TheExitCallbackIsRegisteredOnceAndRemovesTheIcon)
{
    Event::EventService hub;
    Service::showExportBalloon(L"a");
    Service::showExportBalloon(L"b");
    EXPECT_EQ(hub.size<Event::EventService::Exit>(), 1u);
    EXPECT_TRUE(Service::getTrayState().exitHookRegistered);
    hub.fire<Event::EventService::Exit>();
    EXPECT_FALSE(Service::getTrayState().shown);
    EXPECT_EQ(calls.removes, 2);
}

TEST_F(TrayIconTest, WithoutANotificationAreaTheStateStillFollowsAndIsToldOnce)
{
    calls.available = false;
    Service::showExportBalloon(L"a");
    EXPECT_TRUE(Service::getTrayState().shown);
    EXPECT_TRUE(Service::getTrayState().timerRunning);
    Service::showExportBalloon(L"b");
    Service::removeTrayIcon();
    EXPECT_FALSE(Service::getTrayState().shown);
    EXPECT_TRUE(calls.adds.empty());
    EXPECT_EQ(calls.removes, 0);
    int told = 0;
    for (const std::string& line : logLines)
        told += line.find("no notification area") != std::string::npos ? 1 : 0;
    EXPECT_EQ(told, 1);
}

// The removal timer ends the icon by itself. Its 5000 ms are waited for on
// the main loop, with a limit well above them.
TEST_F(TrayIconTest, TheTimerRemovesTheIconAfterFiveSeconds)
{
    const auto start = std::chrono::steady_clock::now();
    Service::showExportBalloon(L"a");
    System::Timer watch;
    watch.set(20, [] {
        if (!Service::getTrayState().shown)
            Platform::MainDispatcher::postQuit(0);
    });
    ASSERT_EQ(MainLoopTest::runMainLoop(std::chrono::seconds(60)), 0);
    // The loop's timers may fire up to 5 % early.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(4700));
    EXPECT_EQ(calls.removes, 1);
    EXPECT_FALSE(Service::getTrayState().timerRunning);
}

} // namespace
