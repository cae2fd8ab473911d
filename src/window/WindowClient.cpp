#include "window/WindowClient.h"

#include "window/WindowService.h"

namespace Window {

WindowClient::WindowClient(std::string section, std::wstring title)
    : section_(std::move(section)), title_(std::move(title))
{
    if (WindowService* window = WindowService::current())
        window->addPane(this);
}

WindowClient::~WindowClient()
{
    if (WindowService* window = WindowService::current())
        window->removePane(this);
}

void WindowClient::procPaint() {}

void WindowClient::updateRect(bool /*force*/)
{
    // No layout fractions yet, so the rectangle never changes.
}

} // namespace Window
