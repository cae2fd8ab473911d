#include "window/PopupMenu.h"

#include "system/Exception.h"
#include "window/WindowMouseService.h"

namespace Window {

namespace {

// Sets a flag for a scope; restores it even when the scope is left by an
// exception.
class FlagScope {
public:
    explicit FlagScope(bool& flag) : flag_(flag) { flag_ = true; }
    ~FlagScope() { flag_ = false; }
    FlagScope(const FlagScope&) = delete;
    FlagScope& operator=(const FlagScope&) = delete;

private:
    bool& flag_;
};

} // namespace

PopupMenu::PopupMenu() : RootMenu(Platform::NativeMenu::createPopup())
{
    if (handle_ == nullptr)
        throw System::makeLastErrorException("CreatePopupMenu", "Window::PopupMenu::PopupMenu");
}

PopupMenu::~PopupMenu()
{
    if (!Platform::NativeMenu::destroy(handle_))
        (void)System::makeLastErrorException("DestroyMenu", "Window::PopupMenu::~PopupMenu");
}

void PopupMenu::show(std::function<void()> closing)
{
    Platform::NativeMenu::cursorPosition(popupX_, popupY_);
    std::uint32_t chosen = 0;
    {
        const FlagScope tracking(inMenu_);
        chosen = Platform::NativeMenu::track(handle_, popupX_, popupY_);
    }
    if (closing)
        closing();
    if (chosen != 0) {
        const FlagScope running(inMenu_);
        runCommand(chosen);
    }
    // The menu swallowed the release of the button that opened it: the
    // mouse dispatcher ends that press when no button is held any more.
    if (WindowMouseService* mouse = WindowMouseService::current())
        mouse->finishReleasedPress();
    closing = nullptr;
}

} // namespace Window
