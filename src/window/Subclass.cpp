/*
 * Messages of the hooked widget enter subclassProc through the lambda given to the hook, and
 * subclassProc runs the callback. The decision travels back in passed_, which defSubclassProc
 * sets, so calling that method has a meaning only while a callback is running.
 */
#include "window/Subclass.h"

#include "system/Exception.h"
#include "system/LastError.h"

#include <utility>

namespace Window {

Subclass::~Subclass()
{
    hook_.reset();
}

void Subclass::registerProc(Platform::WidgetHandle widget, Callback callback)
{
    if (widget == nullptr) {
        // ERROR_INVALID_WINDOW_HANDLE
        System::setLastError(1400);
        throw System::makeLastErrorException("SetWindowSubclass", "Window::Subclass::registerProc");
    }
    hook_.reset();
    hook_ = Platform::WidgetHook::install(widget,
                                          [this](std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) {
                                              return subclassProc(message, wParam, lParam);
                                          });
    callback_ = std::move(callback);
    widget_ = widget;
}

void Subclass::removeProc()
{
    if (widget_ == nullptr)
        return;
    hook_.reset();
    widget_ = nullptr;
}

std::intptr_t Subclass::defSubclassProc(Platform::WidgetHandle, std::uint32_t, std::uintptr_t, std::intptr_t)
{
    passed_ = true;
    return 0;
}

bool Subclass::subclassProc(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam)
{
    // Read before removeProc clears widget_, so the callback still gets the handle with the
    // destroy message.
    Platform::WidgetHandle widget = widget_;
    if (message == kMessageDestroy)
        removeProc();
    if (!callback_)
        return true;
    // Messages may nest (a callback that moves the focus): each keeps its
    // own answer.
    const bool outer = passed_;
    passed_ = false;
    // A copy: the callback may hook again, replacing itself.
    const Callback callback = callback_;
    // The callback's return value is ignored; only passed_ decides whether the message goes on.
    callback(*this, widget, message, wParam, lParam);
    const bool passed = passed_;
    // Gives the enclosing message its own answer back after a nested one.
    passed_ = outer;
    return passed;
}

} // namespace Window
