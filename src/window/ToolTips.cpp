/*
 * Keeps one tip record and one tip window in a state that the static methods share. The methods
 * that place the tip at the cursor, a control or a widget work out a screen point and end in show,
 * which brings the record and then the window up to date. The tip goes away through hide, which
 * the timer, a mouse move, uninitialize and setWindow all reach. Window calls are guarded, so the
 * record is kept even when there is no window.
 */
#include "window/ToolTips.h"

#include "event/EventService.h"
#include "platform/MainWindow.h"
#include "platform/SystemMetrics.h"
#include "system/Timer.h"
#include "translate/TranslateService.h"
#include "window/WindowControl.h"
#include "window/WindowService.h"

#include <optional>
#include <utility>

namespace Window {

namespace {

struct State {
    ToolTips::Tip tip;
    std::unique_ptr<Platform::ToolTipWindow> window;
    // The window was made (or given): the platform is not asked again.
    bool initialized = false;
    // The hub whose exit callbacks hold uninitialize.
    Event::EventService* exitHub = nullptr;
    System::Timer timer;
    std::optional<std::pair<std::int32_t, std::int32_t>> lastMouse;
};

State& state()
{
    static State instance;
    return instance;
}

// The first kBufferUnits UTF-16 units of text, never half a pair.
std::wstring cutToBuffer(const std::wstring& text)
{
    // Two counts are needed: units for the limit and length, in wchar_t, for substr. Where wchar_t
    // has 32 bits, 1022 units followed by a character above 0xFFFF would make 1024, so the text
    // ends before that character.
    std::size_t units = 0;
    std::size_t length = 0;
    for (const wchar_t c : text) {
        const std::size_t size = static_cast<std::uint32_t>(c) > 0xFFFF ? 2 : 1;
        if (units + size > ToolTips::kBufferUnits)
            break;
        units += size;
        ++length;
    }
    return text.substr(0, length);
}

// Runs at each show. A null window from the platform also counts as initialized, so a headless run
// asks once. The hub is compared with the last one, so the next show under the same hub adds no
// second exit callback.
void initialize()
{
    State& s = state();
    if (!s.initialized) {
        s.window = Platform::ToolTipWindow::create();
        s.initialized = true;
        if (s.window)
            s.window->setShown(false);
    }
    Event::EventService* hub = Event::EventService::current();
    if (hub != nullptr && hub != s.exitHub) {
        hub->add<Event::EventService::Exit>([] { ToolTips::uninitialize(); });
        s.exitHub = hub;
    }
}

} // namespace

void ToolTips::show(std::int32_t x, std::int32_t y, const std::wstring& text, std::int32_t timeout)
{
    initialize();
    State& s = state();

    if (timeout != 0) {
        s.tip.timeout = timeout;
        if (timeout > 0) {
            s.timer.set(static_cast<std::uint32_t>(timeout), [] { ToolTips::onTimer(); });
            s.tip.timerRunning = true;
        }
    } else if (s.tip.timeout != 0) {
        s.tip.timeout = 0;
        s.timer.clear();
        s.tip.timerRunning = false;
    }

    const std::wstring shown =
        cutToBuffer(Translate::TranslateService::getText(Translate::TranslateService::Table::Message, text));
    if (shown != s.tip.text) {
        s.tip.text = shown;
        if (s.window)
            s.window->setText(shown);
    }

    s.tip.x = x;
    s.tip.y = y;
    if (s.window)
        s.window->moveTo(x, y);

    if (!s.tip.visible) {
        s.tip.visible = true;
        if (s.window)
            s.window->setShown(true);
    }

    // Measured last, when text and position are in place. A tip put at x 1900 that ends at 2000,
    // on a screen ending at 1920, moves to 1820.
    if (s.window) {
        const Platform::ToolTipWindow::Rect rect = s.window->windowRect();
        const std::int32_t screenRight = s.window->virtualScreen().right;
        if (rect.right > screenRight) {
            s.tip.x = x - (rect.right - screenRight);
            s.window->moveTo(s.tip.x, y);
        }
    }
}

void ToolTips::showAtCursor(const std::wstring& text, std::int32_t timeout)
{
    std::int32_t x = 0;
    std::int32_t y = 0;
    // A non-zero result means there is no position; the tip then stands at (0, 32).
    if (Platform::SystemMetrics::cursorPosition(x, y) != 0)
        x = y = 0;
    show(x, y + kDefaultCursorHeight, text, timeout);
}

void ToolTips::showAtControl(const WindowControl& control, const std::wstring& text)
{
    std::int32_t x = control.unclippedRect.x + control.unclippedRect.width + 2;
    std::int32_t y = control.unclippedRect.y;
    if (WindowService* service = WindowService::current())
        service->getMainWindow().clientToScreen(x, y);
    show(x, y, text, 0);
}

void ToolTips::showBelowWindow(Platform::WidgetHandle widget, const std::wstring& text, const std::wstring& detail)
{
    Platform::ToolTipWindow::Rect rect;
    if (!Platform::ToolTipWindow::widgetRect(widget, rect))
        return;
    // Translated before detail is added, so that this lookup sees the text by itself.
    const std::wstring shown =
        Translate::TranslateService::getText(Translate::TranslateService::Table::Message, text) + L" " + detail;
    show(rect.left, rect.bottom + 1, shown, kBelowWindowTimeout);
}

void ToolTips::hide()
{
    State& s = state();
    if (!s.tip.visible)
        return;
    s.tip.visible = false;
    s.tip.timeout = 0;
    s.timer.clear();
    s.tip.timerRunning = false;
    if (s.window)
        s.window->setShown(false);
}

void ToolTips::hideOnMouseMove()
{
    if (state().tip.timeout < 0)
        hide();
}

void ToolTips::mouseMoved(std::int32_t x, std::int32_t y)
{
    State& s = state();
    const std::pair<std::int32_t, std::int32_t> point{x, y};
    // A record at the same point is no move, so a tip with a negative time-out survives repeated
    // reports of a resting pointer.
    const bool moved = !s.lastMouse || *s.lastMouse != point;
    s.lastMouse = point;
    if (moved)
        hideOnMouseMove();
}

void ToolTips::onTimer()
{
    const Tip& tip = state().tip;
    if (tip.timeout != 0 && tip.visible)
        hide();
}

void ToolTips::uninitialize()
{
    hide();
    State& s = state();
    s.window.reset();
    s.initialized = false;
}

void ToolTips::setWindow(std::unique_ptr<Platform::ToolTipWindow> window)
{
    hide();
    State& s = state();
    // With the record emptied, the next non-empty text differs from it, so show sends that text to
    // the new window.
    s.tip = Tip{};
    s.lastMouse.reset();
    s.window = std::move(window);
    // A null window leaves this false, which makes initialize ask the platform again.
    s.initialized = s.window != nullptr;
    if (s.window)
        s.window->setShown(false);
}

const ToolTips::Tip& ToolTips::current()
{
    return state().tip;
}

} // namespace Window
