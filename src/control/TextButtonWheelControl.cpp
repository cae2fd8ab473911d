/*
 * Forwards wheel turns to the owner's callback while the button is hovered.
 */
#include "control/TextButtonWheelControl.h"

namespace Control {

void TextButtonWheelControl::procMouseEnter()
{
    // Set before the base class handles the enter, so its handler already sees the flag.
    if (wheelCallback)
        wheel = true;
    TextButtonControl::procMouseEnter();
}

void TextButtonWheelControl::procMouseLeave()
{
    wheel = false;
    TextButtonControl::procMouseLeave();
}

bool TextButtonWheelControl::isWheelEnabled()
{
    if (!wheelCallback || !hover)
        return false;
    return wheelPredicate ? wheelPredicate(*this) : true;
}

void TextButtonWheelControl::procMouseWheel(std::int32_t, std::int32_t, std::int32_t delta)
{
    // The predicate is not asked again here.
    if (wheelCallback && hover)
        wheelCallback(*this, delta);
}

} // namespace Control
