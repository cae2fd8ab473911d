#include "window/ToolTips.h"

#include "platform/SystemMetrics.h"

namespace Window {

namespace {

ToolTips::Tip& tipState()
{
    static ToolTips::Tip tip;
    return tip;
}

} // namespace

void ToolTips::show(std::int32_t x, std::int32_t y, const std::wstring& text, std::int32_t timeout)
{
    Tip& tip = tipState();
    tip.text = text;
    tip.x = x;
    tip.y = y;
    tip.timeout = timeout;
    tip.visible = true;
}

void ToolTips::showAtCursor(const std::wstring& text, std::int32_t timeout)
{
    std::int32_t x = 0;
    std::int32_t y = 0;
    if (Platform::SystemMetrics::cursorPosition(x, y) != 0)
        x = y = 0;
    show(x, y + kDefaultCursorHeight, text, timeout);
}

void ToolTips::hide()
{
    tipState().visible = false;
}

void ToolTips::hideOnMouseMove()
{
    if (tipState().timeout == -1)
        hide();
}

const ToolTips::Tip& ToolTips::current()
{
    return tipState();
}

} // namespace Window
