#include "dialog/GridTempDialog.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace Dialog {

namespace {

GridTempDialog::Handler& gridTempHandler()
{
    static GridTempDialog::Handler handler;
    return handler;
}

float clampFloat(float value, float low, float high)
{
    if (std::isnan(value))
        return low;
    return std::clamp(value, low, high);
}

} // namespace

bool GridTempDialog::show()
{
    const Handler& handler = gridTempHandler();
    if (!handler || !handler(*this))
        return false;
    tempo = clampFloat(tempo, kMinTempo, kMaxTempo);
    beat = std::clamp(beat, kMinBeat, kMaxBeat);
    offset = clampFloat(offset, kMinOffset, kMaxOffset);
    return true;
}

void GridTempDialog::setHandler(Handler handler)
{
    gridTempHandler() = std::move(handler);
}

} // namespace Dialog
