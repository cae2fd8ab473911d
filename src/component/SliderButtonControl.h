#pragma once

// A bitmap button whose value follows a vertical drag (the player's volume
// button): two pixels per unit, upward increasing. While pressed the value
// text shows in the tooltip beside the button; the release hides it. The
// concrete button supplies the value, its text and the change.
//
// Main thread only.

#include "control/BitmapButtonControl.h"

#include <cstdint>
#include <string>

namespace Component {

class SliderButtonControl : public Control::BitmapButtonControl {
public:
    using Control::BitmapButtonControl::BitmapButtonControl;

    virtual std::int32_t getValue() = 0;
    virtual std::wstring getText() = 0;
    // The value from base changed by delta units.
    virtual void setValue(std::int32_t base, std::int32_t delta) = 0;

    // A drag with the up-down cursor, the value text beside the button.
    void procMouseDown(std::int32_t x, std::int32_t y) override;
    void procMouseDrag(std::int32_t dx, std::int32_t dy) override;
    // Hides the value text: it was shown without a time-out.
    void procMouseRelease() override;

    std::int32_t pressValue = 0;
};

} // namespace Component
