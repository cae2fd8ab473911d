/*
 * Builds the log pane from a title strip, a scroll bar and a line view, which share one scroll
 * state. Wheel, drag and bar movements set a new top line; updateScroll then limits it and moves
 * the bar to match, and a repaint lets the view fetch its lines from that state. Copying and
 * clearing go straight to the logger, under its mutex.
 */
#include "component/LogComponent.h"

#include "component/PaneTitle.h"

#include "main/Logger.h"
#include "menu/SettingMenu.h"
#include "resource/DrawingResource.h"
#include "setting/SettingValue.h"
#include "system/Clipboard.h"
#include "system/StringHelper.h"
#include "window/BaseMenu.h"
#include "window/PopupMenu.h"
#include "window/StyleBrushList.h"
#include "window/WindowMouseService.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <regex>

namespace Component {

namespace {

// A setting of 0 or less becomes 20 pixels, so the negated offsets the constructor passes for the
// bar and the view stay below zero.
std::int32_t logScrollBarSize()
{
    return Setting::ScrollBarSize.get() > 0 ? Setting::ScrollBarSize.get() : 20;
}

// The title strip's height: the band and its 2-pixel line.
std::int32_t logTitleHeight()
{
    return Setting::TitleHeaderHeight.get() + 2;
}

} // namespace

LogComponent::LogComponent()
    : Window::WindowClientRenderTarget(L"ログ表示", "Window.log", Window::defaultLayouts[Window::Layout::Log]),
      titleHeader(controlArea, L"ログ"),
      scrollBar(controlArea, -logScrollBarSize(), logTitleHeight(), logScrollBarSize(), 0),
      view(*this, controlArea, 0, logTitleHeight(), -logScrollBarSize(), 0)
{
    contextMenu = true;
    rightButton = true;
    wheel = true;
    // The line height is a divisor in procMouseDrag and in the view's procMove, so it must be at
    // least 1. A format height of 15.2 becomes 16; without a format list the default of 1 remains.
    if (textFormatList != nullptr)
        scroll.lineHeight =
            std::max(1, static_cast<std::int32_t>(std::ceil((*textFormatList)[kLogTextFormat].getHeight())));
    scrollBar.step = kScrollStep;
    scrollBar.changeCallback = [this](Control::ScrollBarControl&, int start) {
        scroll.top = start;
        updateScroll();
        procPaint();
    };
}

LogComponent::~LogComponent() = default;

void LogComponent::updateScroll()
{
    // With N = 100 and V = 20 the top line stops at 80. With N = 3 and V = 10 it becomes -7, which
    // puts the three lines at the bottom of the view.
    scroll.top = std::min(scroll.top, scroll.total - scroll.visible);
    scrollBar.min = std::min(0, scroll.total - 1);
    scrollBar.max = std::max(0, scroll.total - 1);
    scrollBar.setPosition(scrollBar.start, scrollBar.end);
    scrollBar.setPosition(scroll.top, scroll.top + scroll.visible - 1);
}

void LogComponent::procPaint()
{
    paintPaneControls(*this, controlArea);
}

void LogComponent::procMove()
{
    // The layout comes first because updateScroll uses V, which the view's procMove derives from
    // its new height.
    controlArea.updateLayout();
    updateScroll();
}

void LogComponent::procRButtonDown(std::int32_t x, std::int32_t y)
{
    if (mouseService != nullptr)
        mouseService->beginDrag(x, y, Window::WindowMouseService::CursorMove);
    scroll.savedTop = scrollBar.start;
}

// The offset applies to the top saved at the press, not to the current one. With L = 16 and a
// saved top of 80, dragging down by 40 pixels gives 80 - 2 = 78, two lines older.
void LogComponent::procMouseDrag(std::int32_t, std::int32_t dy)
{
    // Integer division truncates toward zero; no lower bound on this path,
    // so a drag past the oldest line leaves empty rows above it.
    scroll.top = scroll.savedTop - dy / scroll.lineHeight;
    updateScroll();
    procPaint();
}

void LogComponent::procMouseWheel(std::int32_t x, std::int32_t y, std::int32_t delta)
{
    scrollBar.procMouseWheel(x + rect.x - scrollBar.unclippedRect.x, y + rect.y - scrollBar.unclippedRect.y, delta);
}

void LogComponent::createMenu(Window::PopupMenu& menu)
{
    menu.insertItem(L"ログをコピー", [this] { copyLog(); });
    menu.insertItem(L"ログをクリア", [this] { clearLog(); });
    menu.insertSeparator();
    {
        Window::BaseMenu options(menu, L"オプション");
        options.insertItem(L"ログの設定", [] { Menu::SettingMenu::showLogSetting(); });
    }
    WindowClientRenderTarget::createMenu(menu);
}

std::wstring LogComponent::cleanLogLine(const std::string& line)
{
    static const std::regex lambdaName("<lambda.+?>::operator \\(\\)", std::regex_constants::ECMAScript);
    return System::toWideString(std::regex_replace(line, lambdaName, "<lambda>"));
}

std::wstring LogComponent::getLogText()
{
    std::wstring text;
    Main::Logger* logger = Main::Logger::current();
    if (logger == nullptr)
        return text;
    std::vector<std::string> lines;
    {
        // Count and lines are read under one lock so that they agree; the regex work waits until
        // the mutex is free again.
        std::lock_guard lock(logger->getMutex());
        const std::size_t count = logger->getViewLineCount();
        lines.reserve(count);
        for (std::size_t index = 0; index < count; ++index)
            lines.push_back(logger->getViewLine(index).text);
    }
    // Index 0 is the newest: walking backwards gives the oldest first.
    for (auto line = lines.rbegin(); line != lines.rend(); ++line) {
        text += cleanLogLine(*line);
        text += L"\r\n";
    }
    return text;
}

void LogComponent::copyLog()
{
    const std::wstring text = getLogText();
    System::Clipboard::setText(text.c_str());
}

void LogComponent::clearLog()
{
    if (Main::Logger* logger = Main::Logger::current()) {
        // The guard ends with this block, before the repaint, because the view's refreshLines
        // locks the same mutex.
        std::lock_guard lock(logger->getMutex());
        logger->clearView();
    }
    // The change counter stays: the scroll state keeps its values until the
    // next line arrives.
    procPaint();
}

} // namespace Component
