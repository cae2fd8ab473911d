#include "control/RepeatClickButtonControl.h"

#include "setting/SettingService.h"

namespace Control {

namespace {

// The desktop's key-repeat delay and interval in ms; without a setting
// service the desktop defaults.
std::uint32_t repeatDelay()
{
    const Setting::SettingService* settings = Setting::SettingService::current();
    return static_cast<std::uint32_t>(settings ? settings->keyRepeatDelay : 500);
}

std::uint32_t repeatInterval()
{
    const Setting::SettingService* settings = Setting::SettingService::current();
    return static_cast<std::uint32_t>(settings ? settings->keyRepeatInterval : 100);
}

} // namespace

RepeatClickButtonControl::RepeatClickButtonControl(Window::WindowControl& parent, std::int32_t x, std::int32_t width,
                                                   const VectorIcon* buttonIcon)
    : IconButtonControl(parent, x, 0, width, 0)
{
    icon = buttonIcon;
    framed = true;
}

RepeatClickButtonControl::RepeatClickButtonControl(Window::ControlArea& area) : IconButtonControl(area, 0, 0, 0, 0) {}

void RepeatClickButtonControl::procMouseDown(std::int32_t x, std::int32_t y)
{
    if (pressCallback)
        pressCallback(*this);
    IconButtonControl::procMouseDown(x, y);
    repeatTimer.set(repeatDelay(), [this] { firstRepeat(); });
}

void RepeatClickButtonControl::firstRepeat()
{
    if (clickCallback)
        clickCallback(*this);
    // The same timer runs on at the repeat interval, unless the click ended
    // the hold (a release inside the callback cleared it).
    if (repeatTimer.getId() == 0)
        return;
    repeatTimer.set(repeatInterval(), [this] {
        if (clickCallback)
            clickCallback(*this);
    });
}

void RepeatClickButtonControl::procMouseRelease()
{
    repeatTimer.clear();
    IconButtonControl::procMouseRelease();
    if (releaseCallback)
        releaseCallback(*this);
}

} // namespace Control
