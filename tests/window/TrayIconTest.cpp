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

using TrayWindow = Window::WindowService;

class TrayIconTest : public ::testing::Test {
protected:
    TrayIconTest()
    {
        System::Log::setHandler([this](const System::Log::Type&, const char* function, const char* text) {
            logLines.push_back(std::string(function) + ": " + text);
        });
        TrayWindow::setTrayIcon(std::make_unique<CountingTray>(calls));
    }
    ~TrayIconTest() override
    {
        TrayWindow::setTrayIcon(nullptr);
        System::Log::setHandler(nullptr);
    }

    TrayCalls calls;
    std::vector<std::string> logLines;
};

TEST_F(TrayIconTest, RemovingTwiceDeletesOnce)
{
    TrayWindow::showExportBalloon(L"ファイル出力が完了しました");
    EXPECT_EQ(calls.adds, std::vector<std::wstring>{L"Vomira Skorva2|ファイル出力が完了しました"});
    EXPECT_TRUE(TrayWindow::getTrayState().shown);
    EXPECT_TRUE(TrayWindow::getTrayState().timerRunning);
    TrayWindow::removeTrayIcon();
    TrayWindow::removeTrayIcon();
    EXPECT_EQ(calls.removes, 1);
    EXPECT_FALSE(TrayWindow::getTrayState().shown);
    EXPECT_FALSE(TrayWindow::getTrayState().timerRunning);
}

TEST_F(TrayIconTest, ASecondExportReplacesTheIconAndRestartsTheTimer)
{
    TrayWindow::showExportBalloon(L"a");
    TrayWindow::showExportBalloon(L"b");
    EXPECT_EQ(calls.removes, 1);
    EXPECT_EQ(calls.adds.size(), 2u);
    EXPECT_TRUE(TrayWindow::getTrayState().shown);
    EXPECT_TRUE(TrayWindow::getTrayState().timerRunning);
    // One timer, not two.
    const std::size_t timers = System::Timer::getTableSize();
    TrayWindow::removeTrayIcon();
    EXPECT_EQ(System::Timer::getTableSize(), timers - 1);
}

TEST_F(TrayIconTest, TheExitCallbackIsRegisteredOnceAndRemovesTheIcon)
{
    Event::EventService hub;
    TrayWindow::showExportBalloon(L"a");
    TrayWindow::showExportBalloon(L"b");
    EXPECT_EQ(hub.size<Event::EventService::Exit>(), 1u);
    EXPECT_TRUE(TrayWindow::getTrayState().exitHookRegistered);
    hub.fire<Event::EventService::Exit>();
    EXPECT_FALSE(TrayWindow::getTrayState().shown);
    EXPECT_EQ(calls.removes, 2);
}

TEST_F(TrayIconTest, WithoutANotificationAreaTheStateStillFollowsAndIsToldOnce)
{
    calls.available = false;
    TrayWindow::showExportBalloon(L"a");
    EXPECT_TRUE(TrayWindow::getTrayState().shown);
    EXPECT_TRUE(TrayWindow::getTrayState().timerRunning);
    TrayWindow::showExportBalloon(L"b");
    TrayWindow::removeTrayIcon();
    EXPECT_FALSE(TrayWindow::getTrayState().shown);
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
    TrayWindow::showExportBalloon(L"a");
    // The watch posts its quit once and stops (a quit left queued would end
    // a later loop at once).
    System::Timer watch;
    watch.set(20, [&watch] {
        if (!TrayWindow::getTrayState().shown) {
            watch.clear();
            Platform::MainDispatcher::postQuit(0);
        }
    });
    ASSERT_EQ(MainLoopTest::runMainLoop(std::chrono::seconds(60)), 0);
    // The loop's timers may fire up to 5 % early.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(4700));
    EXPECT_EQ(calls.removes, 1);
    EXPECT_FALSE(TrayWindow::getTrayState().timerRunning);
}

} // namespace
