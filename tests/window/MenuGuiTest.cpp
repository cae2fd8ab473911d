// The menus in a real window system (run under xvfb-run): the window shows
// its menu bar with the five titles above the client area, and a real popup
// opens (announced to the window like every menu opening) and closes on
// Escape without running a command. Escape is sent through Xlib (Qt hands
// keys to the open popup, whichever of its windows they reach).
#include "window/PopupMenu.h"

#include "media/ImageService.h"
#include "platform/MainDispatcher.h"
#include "platform/MainWindow.h"
#include "setting/SettingService.h"
#include "window/Shortcut.h"
#include "window/WindowService.h"

#include "event/MainLoopSupport.h"
#include "setting/SettingTestEnvironment.h"

#include "X11Keys.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace {

using ::testing::ElementsAre;

constexpr auto kLimit = std::chrono::seconds(30);

TEST(MenuGui, BarShowsTheFiveTitlesAndARealPopupClosesOnEscape)
{
    ASSERT_TRUE(X11Keys::hasDisplay()) << "no X display; run under xvfb-run";

    SettingTest::SettingEnvironment environment;
    SettingTest::FakeMetrics metrics;
    Setting::SettingService settings(metrics);
    Media::ImageService images;
    Window::Shortcut shortcut;
    Window::WindowService window;
    Platform::MainWindow& mainWindow = window.getMainWindow();

    std::vector<std::wstring> titles;
    for (const auto& item : window.getTopMenuItems())
        titles.push_back(item.text);
    EXPECT_THAT(titles, ElementsAre(L"ファイル", L"編集", L"表示", L"設定", L"その他"));
    // The bar takes its room above the client area.
    ASSERT_TRUE(MainLoopTest::processEventsUntil(
        [&] {
            return mainWindow.isVisible() && mainWindow.getClientHeight() > 0 &&
                   window.getPlacement().h > mainWindow.getClientHeight();
        },
        kLimit))
        << "window " << window.getPlacement().h << ", client " << mainWindow.getClientHeight();

    // Every opening reaches the window: the bar's handlers run.
    int openings = 0;
    auto& edit = window.getTopMenu(Window::WindowMenuManager::EditMenu);
    edit.insertItem(L"元に戻す", [] {}).setCheckHandler([&] {
        // The popup is on the screen once the loop runs again: Escape then.
        if (++openings == 1)
            Platform::MainDispatcher::post([&mainWindow] { X11Keys::sendEscape(mainWindow.getNativeId()); });
        return false;
    });

    int runs = 0;
    bool closed = false;
    Window::PopupMenu popup;
    popup.insertItem(L"実行", [&] { ++runs; });
    popup.show([&] { closed = true; });
    EXPECT_TRUE(closed);
    EXPECT_EQ(runs, 0);
    EXPECT_GE(openings, 1);
    EXPECT_FALSE(Window::PopupMenu::isInMenu());
}

} // namespace
