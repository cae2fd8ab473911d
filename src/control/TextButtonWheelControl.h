#pragma once

// A text button that also takes the mouse wheel while the mouse is over it
// and a wheel callback is set; a predicate may refuse the wheel, which then
// passes to the next target.

#include "control/TextButtonControl.h"

namespace Control {

class TextButtonWheelControl : public TextButtonControl {
public:
    using WheelCallback = std::function<void(TextButtonWheelControl&, std::int32_t delta)>;
    using WheelPredicate = std::function<bool(TextButtonWheelControl&)>;

    using TextButtonControl::TextButtonControl;

    // Enter raises the wheel flag when a wheel callback is set; leave
    // lowers it. Both redraw.
    void procMouseEnter() override;
    void procMouseLeave() override;
    // False unless a wheel callback is set and the button is hovered; then
    // the predicate's answer, or true without one.
    bool isWheelEnabled() override;
    void procMouseWheel(std::int32_t x, std::int32_t y, std::int32_t delta) override;

    WheelCallback wheelCallback;
    WheelPredicate wheelPredicate;
};

} // namespace Control
