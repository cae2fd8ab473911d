#pragma once

// An icon button that repeats its click while held (the arrows of scroll
// bars, the minus and plus of slider inputs): one click on the press, one
// after the keyboard's repeat delay, then one per repeat interval until the
// release. Both times come from the setting service's desktop metrics.

#include "control/IconButtonControl.h"
#include "system/Timer.h"

namespace Control {

class RepeatClickButtonControl : public IconButtonControl {
public:
    using Callback = std::function<void(RepeatClickButtonControl&)>;

    // Inside parent at x, width wide, its full height; framed, with the icon
    // (may be null).
    RepeatClickButtonControl(Window::WindowControl& parent, std::int32_t x, std::int32_t width, const VectorIcon* icon);
    // On the area with the relative rectangle (0, 0, 0, 0), not framed, no
    // icon: the owner (a scroll bar) places and equips it.
    explicit RepeatClickButtonControl(Window::ControlArea& area);

    // The press callback, then the button's press (click), then the repeat
    // timer armed with the repeat delay.
    void procMouseDown(std::int32_t x, std::int32_t y) override;
    // The timer is cleared, the button redraws, then the release callback.
    void procMouseRelease() override;

    Callback pressCallback;
    Callback releaseCallback;
    // Declared after the callbacks it calls: destroyed first, it clears the
    // timer so that no tick can reach a button whose callbacks are gone.
    System::Timer repeatTimer;

private:
    void firstRepeat();
};

} // namespace Control
