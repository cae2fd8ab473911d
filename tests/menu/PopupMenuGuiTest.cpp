// The timeline's object-add popup as a real menu of a (virtual) X server
// (run under xvfb-run): 300 definitions in 20 folders open at the cursor,
// keys choose an entry inside a folder and its object is created at the
// clicked layer and frame; Escape closes it running nothing. Keys are sent
// through Xlib to the main window, which hands them to the open popup; every
// wait is on what the server reports, with a limit.
#include "menu/ObjectAddMenu.h"

#include "media/ImageService.h"
#include "platform/Application.h"
#include "platform/MainDispatcher.h"
#include "platform/MainWindow.h"
#include "window/PopupMenu.h"
#include "window/Shortcut.h"
#include "window/WindowService.h"

#include "effect/registry/RegistryFixture.h"
#include "event/MainLoopSupport.h"
#include "menu/MenuTestEffects.h"
#include "support/XTestPointer.h"
#include "window/X11Keys.h"
#include "window/XProbe.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <deque>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

constexpr auto kLimit = std::chrono::seconds(30);
constexpr int kCursorX = 500;
constexpr int kCursorY = 200;

class PopupMenuGui : public RegistryTest::RegistryFixture {
protected:
    static void SetUpTestSuite()
    {
        // The suite's environment may ask for the headless platform; the
        // popup must reach the X server.
        ::setenv("QT_QPA_PLATFORM", "xcb", 1);
        if (!Platform::Application::exists())
            application = std::make_unique<Platform::Application>(std::vector<std::string>{"vomira2-menu-gui-test"});
    }
    static void TearDownTestSuite() { application.reset(); }

    void SetUp() override
    {
        ASSERT_TRUE(XProbe::available()) << "no X display; run under xvfb-run";
        start();
        MenuTest::hideRegistered(*registry);
        MenuTest::registerLargeMenu(*registry, names);
        Effect::EffectMenuDefine::EditCommands commands;
        commands.createObject = [this](const std::wstring& name, std::int32_t layer, std::int32_t frame) {
            calls.push_back(fmt::format(L"create object [{}] layer={} frame={}", name, layer, frame));
        };
        Effect::EffectMenuDefine::setEditCommands(std::move(commands));
        images.emplace();
        shortcut.emplace();
        window.emplace();
        Platform::MainWindow& main = window->getMainWindow();
        ASSERT_TRUE(MainLoopTest::processEventsUntil([&] { return main.isVisible(); }, kLimit));
        ASSERT_TRUE(pointer.usable());
        pointer.moveTo(kCursorX, kCursorY);
        pointer.sync();
    }
    void TearDown() override
    {
        Effect::EffectMenuDefine::setEditCommands({});
        window.reset();
        shortcut.reset();
        images.reset();
    }

    // Shows the object-add popup for (layer, frame) at the cursor; once the
    // server shows it there, the keys go to the main window.
    void showPopup(std::int32_t layer, std::int32_t frame, std::initializer_list<const char*> keys)
    {
        Window::PopupMenu popup;
        Menu::createObjectAddMenu(popup, layer, frame, 200);
        entries = popup.getItems().size();
        const unsigned long target = window->getMainWindow().getNativeId();
        const std::vector<const char*> sequence(keys);
        // Runs inside the popup's own loop.
        Platform::MainDispatcher::post([this, target, sequence] {
            const auto deadline = std::chrono::steady_clock::now() + kLimit;
            while (!(opened = XProbe::findViewableAt(kCursorX, kCursorY, mapped))) {
                if (std::chrono::steady_clock::now() >= deadline)
                    break;
                Platform::MainDispatcher::processEvents();
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            // Never left open: a popup that did not show is closed anyway.
            if (!opened) {
                X11Keys::sendKey(target, "Escape");
                return;
            }
            for (const char* key : sequence)
                X11Keys::sendKey(target, key);
        });
        closed = false;
        popup.show([this] { closed = true; });
    }

    static inline std::unique_ptr<Platform::Application> application;
    std::deque<std::wstring> names;
    std::vector<std::wstring> calls;
    std::optional<Media::ImageService> images;
    std::optional<Window::Shortcut> shortcut;
    std::optional<Window::WindowService> window;
    TestSupport::XTestPointer pointer;
    std::size_t entries = 0;
    bool opened = false;
    bool closed = false;
    XProbe::Mapped mapped;
};

TEST_F(PopupMenuGui, KeysChooseAnEntryOfAFolderAndItsObjectIsMadeAtTheClickedPlace)
{
    // Down: the first folder; Right: into it, on its first entry; Return.
    showPopup(4, 250, {"Down", "Right", "Return"});
    EXPECT_EQ(entries, 20u);
    ASSERT_TRUE(opened) << "no popup at the cursor";
    EXPECT_GT(mapped.width, 0);
    EXPECT_GT(mapped.height, 0);
    EXPECT_TRUE(closed);
    EXPECT_THAT(calls, ElementsAre(L"create object [効果000] layer=4 frame=250"));
    EXPECT_FALSE(Window::PopupMenu::isInMenu());
}

TEST_F(PopupMenuGui, EscapeClosesThePopupRunningNothing)
{
    showPopup(1, 10, {"Down", "Right", "Escape", "Escape"});
    ASSERT_TRUE(opened) << "no popup at the cursor";
    EXPECT_TRUE(closed);
    EXPECT_THAT(calls, IsEmpty());
}

} // namespace
