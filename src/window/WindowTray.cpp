// The window service's notification icon: the balloon after an export and
// its removal. Process-wide state, like the icon itself.
#include "window/WindowService.h"

#include "event/EventService.h"
#include "system/Log.h"
#include "system/Timer.h"
#include "translate/TranslateService.h"

#include <utility>

namespace Window {

namespace {

// Everything the tray functions share, kept in one instance. `made` records that an icon was asked
// for, so a null `icon` with `made` set means creation failed.
struct TrayIconState {
    WindowService::TrayState state;
    std::unique_ptr<Platform::TrayIcon> icon;
    bool made = false;
    bool missingLogged = false;
    Event::EventService* exitHub = nullptr;
    System::Timer timer;
};

TrayIconState& trayIconState()
{
    static TrayIconState instance;
    return instance;
}

// The icon to talk to, or null where no notification area exists (told
// once).
Platform::TrayIcon* usableIcon()
{
    TrayIconState& s = trayIconState();
    // Creation is tried once: `made` is set even when create() returns null, so later calls go
    // straight to the log check below.
    if (!s.made) {
        s.icon = Platform::TrayIcon::create();
        s.made = true;
    }
    if (s.icon && s.icon->available())
        return s.icon.get();
    if (!s.missingLogged) {
        s.missingLogged = true;
        System::Log::info("Window::WindowService::removeTrayIcon", "no notification area: tray icon not shown");
    }
    return nullptr;
}

} // namespace

void WindowService::showExportBalloon(const std::wstring& text)
{
    TrayIconState& s = trayIconState();
    Event::EventService* hub = Event::EventService::current();
    // The exit handler is added once per event service; a second balloon on the same service skips
    // this, a new service gets its own.
    if (hub != nullptr && hub != s.exitHub) {
        hub->add<Event::EventService::Exit>(&WindowService::removeTrayIcon);
        s.exitHub = hub;
        s.state.exitHookRegistered = true;
    }
    const std::wstring balloon =
        Translate::TranslateService::getText(Translate::TranslateService::Table::Message, text).substr(0, 255);
    // Takes down a balloon still showing and clears its timer, so the old timeout cannot cut the
    // new balloon short.
    removeTrayIcon();
    if (Platform::TrayIcon* icon = usableIcon())
        icon->add(std::wstring(L"Vomira Skorva2").substr(0, 63), balloon);
    // Set even when no icon was usable, so state and timer run the same course either way.
    s.state.shown = true;
    s.timer.set(kTrayIconTimeoutMs, &WindowService::removeTrayIcon);
    s.state.timerRunning = true;
}

void WindowService::removeTrayIcon()
{
    TrayIconState& s = trayIconState();
    // The timer, the exit event and the next balloon all end up here; whichever comes second finds
    // nothing shown and returns.
    if (!s.state.shown)
        return;
    if (Platform::TrayIcon* icon = usableIcon())
        icon->remove();
    s.state.shown = false;
    s.timer.clear();
    s.state.timerRunning = false;
}

const WindowService::TrayState& WindowService::getTrayState()
{
    return trayIconState().state;
}

void WindowService::setTrayIcon(std::unique_ptr<Platform::TrayIcon> icon)
{
    TrayIconState& s = trayIconState();
    s.timer.clear();
    s.state = TrayState{};
    s.exitHub = nullptr;
    s.missingLogged = false;
    s.icon = std::move(icon);
    // Passing null leaves `made` false, so the next use creates the platform's icon again.
    s.made = s.icon != nullptr;
}

} // namespace Window
