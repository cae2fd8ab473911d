#include "window/WindowMouseService.h"

#include "system/Exception.h"

#include <algorithm>
#include <atomic>

namespace Window {

namespace {

std::atomic<WindowMouseService*> currentWindowMouseService{nullptr};

} // namespace

WindowMouseService::WindowMouseService()
{
    WindowMouseService* expected = nullptr;
    if (!currentWindowMouseService.compare_exchange_strong(expected, this))
        throw System::makeException("Window::WindowMouseService::WindowMouseService",
                                    "mouse-target service already exists", nullptr);
}

WindowMouseService::~WindowMouseService()
{
    WindowMouseService* expected = this;
    currentWindowMouseService.compare_exchange_strong(expected, nullptr);
}

WindowMouseService* WindowMouseService::current()
{
    return currentWindowMouseService.load();
}

void WindowMouseService::addMouse(WindowMouse* target)
{
    targets_.push_back(target);
}

void WindowMouseService::removeMouse(WindowMouse* target)
{
    targets_.erase(std::remove(targets_.begin(), targets_.end(), target), targets_.end());
    if (hover_ == target)
        hover_ = nullptr;
    if (press_ == target)
        press_ = nullptr;
    if (focus_ == target)
        focus_ = nullptr;
}

bool WindowMouseService::dispatch(WindowHandle, std::uint32_t, std::uintptr_t, std::intptr_t)
{
    return false;
}

} // namespace Window
