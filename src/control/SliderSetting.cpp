/*
 * Builds the shared record on the first call and hands out a reference to it.
 */
#include "control/SliderSetting.h"

namespace Control {

SliderSetting& sliderSetting()
{
    static SliderSetting setting;
    return setting;
}

} // namespace Control
