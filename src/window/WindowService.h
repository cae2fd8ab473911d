#pragma once

// The window service: owner of the program's single top-level window and of
// what hangs on it: the footer with the progress text, the list of panes
// docked in the window, the five menu-bar slots and the main message loop.
//
// So far the window shows only its title and, in its status line, the
// footer's text; the docking layout, the panes' drawing and the menus follow
// with the window framework.
//
// It holds the Direct2D service it draws with and the event hub, the ones
// that exist when it is made. It is the window's own render target: the root
// of every pane's and control's draw scopes, drawing on the window's back
// buffer.
//
// One service exists at a time; while it does, current() reaches it. Main
// thread only.

#include "event/EventInstance.h"
#include "media/RenderTarget.h"
#include "platform/MainWindow.h"
#include "system/SingleInstance.h"

#include <array>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace Window {

class WindowClient;

class WindowService : public Media::RenderTargetWindow, public Event::EventInstance {
public:
    // The progress shown in the window's footer.
    struct Footer {
        std::wstring text;   // as shown: translated when translation is on
        std::wstring detail; // shown after the text and a blank; empty for none
        float ratio = 0.0f;  // 0 .. 1
    };

    // The menu bar's slots, in their order on the bar.
    enum MenuBarIndex : std::size_t { FileMenu = 0, EditMenu, DisplayMenu, SettingMenu, EtcMenu, MenuBarCount };
    // One slot of the menu bar: the texts of its popup menu's entries.
    struct MenuBarSlot {
        std::vector<std::wstring> entries;
    };

    // The main window's title while no project file names it.
    static constexpr const char* kDefaultTitle = "Vomira Skorva2";

    // Creates the top-level window and shows it. Closing the window asks the
    // main loop to end. Throws when a window service exists already.
    WindowService();
    // Destroys the top-level window first, then the rest.
    ~WindowService();
    WindowService(const WindowService&) = delete;
    WindowService& operator=(const WindowService&) = delete;

    // The window service that exists now, or null.
    static WindowService* current();

    // The Direct2D service and the event hub this service was made with, or
    // null.
    using Event::EventInstance::getEventService;
    using Media::Direct2DInstance::getDirect2DService;

    // Shows text (translated through the Message table when translation is
    // on), followed by a blank and detail when detail is given, with the
    // ratio in the footer. A non-empty text shows the busy cursor. An
    // unchanged text and ratio change nothing.
    void setProgress(const wchar_t* text, const wchar_t* detail, float ratio);
    const Footer& getFooter() const { return footer_; }

    // The panes docked in the window, in the order they were made.
    const std::vector<WindowClient*>& getPanes() const { return panes_; }
    void addPane(WindowClient* pane);
    void removePane(WindowClient* pane);

    MenuBarSlot& getMenuBarSlot(MenuBarIndex index) { return menuBar_[index]; }

    // Clamps every pane's layout and lays the areas out again.
    void normalizeLayout();
    // Draw the background when every pane is hidden, and the bars between
    // the panes.
    void drawEmptyBackground();
    void drawSeparators();
    // One draw pass over every visible pane.
    void paintAll();

    // What a language switch empties before the menus are built again: every
    // popup menu's entries, and the registries of menu commands.
    void deleteMenuItems();
    void clearMenuRegistries();
    // Redraws the menu bar.
    void drawMenuBar();

    // The main message loop: runs until the quit request arrives. What a
    // handler throws inside it leaves it.
    int processMessage();

    Platform::MainWindow& getMainWindow() { return *window_; }

private:
    // Refuses a second one before anything else of it is made or read.
    ::System::SingleInstance<WindowService> singleInstance_{"Window::WindowService::WindowService",
                                                            "window service already exists"};
    Footer footer_;
    std::vector<WindowClient*> panes_;
    std::array<MenuBarSlot, MenuBarCount> menuBar_;
    // Declared last: destroyed first, before everything above.
    std::unique_ptr<Platform::MainWindow> window_;
};

} // namespace Window
