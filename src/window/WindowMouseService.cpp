#include "window/WindowMouseService.h"

#include "system/Exception.h"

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

} // namespace Window
