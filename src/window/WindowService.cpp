#include "window/WindowService.h"

#include "platform/Draw2D.h"
#include "platform/MainDispatcher.h"
#include "system/Exception.h"
#include "system/StringHelper.h"
#include "translate/TranslateService.h"
#include "window/WindowClient.h"

#include <algorithm>
#include <atomic>

namespace Window {

namespace {

std::atomic<WindowService*> currentWindowService{nullptr};

} // namespace

WindowService::WindowService()
{
    window_ = std::make_unique<Platform::MainWindow>(kDefaultTitle);
    // Closing the window ends the main loop; the window itself goes when the
    // service does.
    window_->setCloseHandler([] { Platform::MainDispatcher::postQuit(0); });
    // The drawing area is the back buffer, in device pixels.
    Platform::ImageDrawTarget& backBuffer = window_->getBackBuffer();
    target = &backBuffer;
    areaWidth = static_cast<std::int32_t>(backBuffer.width());
    areaHeight = static_cast<std::int32_t>(backBuffer.height());
    currentWindowService.store(this);
}

WindowService::~WindowService()
{
    WindowService* expected = this;
    currentWindowService.compare_exchange_strong(expected, nullptr);
    window_.reset();
}

WindowService* WindowService::current()
{
    return currentWindowService.load();
}

void WindowService::setProgress(const wchar_t* text, const wchar_t* detail, float ratio)
{
    std::wstring shown = text != nullptr ? Translate::TranslateService::getText(
                                               Translate::TranslateService::Table::Message, std::wstring(text))
                                         : std::wstring();
    std::wstring shownDetail = detail != nullptr ? std::wstring(detail) : std::wstring();
    if (shown == footer_.text && shownDetail == footer_.detail && ratio == footer_.ratio)
        return;
    footer_.text = std::move(shown);
    footer_.detail = std::move(shownDetail);
    footer_.ratio = ratio;

    std::wstring line = footer_.text;
    if (detail != nullptr)
        line += L" " + footer_.detail;
    window_->setStatusText(System::toUtf8String(line));
    window_->setBusyCursor(!footer_.text.empty());
}

void WindowService::addPane(WindowClient* pane)
{
    panes_.push_back(pane);
}

void WindowService::removePane(WindowClient* pane)
{
    panes_.erase(std::remove(panes_.begin(), panes_.end(), pane), panes_.end());
}

void WindowService::normalizeLayout()
{
    // Panes have no layout fractions yet: nothing to clamp.
}

void WindowService::drawEmptyBackground()
{
    window_->update();
}

void WindowService::drawSeparators()
{
    // No bars between panes until the panes have areas of their own.
}

void WindowService::paintAll()
{
    window_->update();
}

void WindowService::deleteMenuItems()
{
    for (MenuBarSlot& slot : menuBar_)
        slot.entries.clear();
}

void WindowService::clearMenuRegistries()
{
    // Menu entries register no commands yet.
}

void WindowService::drawMenuBar()
{
    window_->update();
}

int WindowService::processMessage()
{
    return Platform::MainDispatcher::runLoop();
}

} // namespace Window
