#include "dialog/GridCameraDialog.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace Dialog {

namespace {

GridCameraDialog::Handler& gridCameraHandler()
{
    static GridCameraDialog::Handler handler;
    return handler;
}

float clampValue(float value, float low, float high)
{
    return std::isnan(value) ? low : std::clamp(value, low, high);
}

} // namespace

bool GridCameraDialog::show()
{
    const Handler& handler = gridCameraHandler();
    if (!handler || !handler(*this))
        return false;
    step = clampValue(step, kMinStep, kMaxStep);
    range = clampValue(range, kMinRange, kMaxRange);
    return true;
}

void GridCameraDialog::setHandler(Handler handler)
{
    gridCameraHandler() = std::move(handler);
}

} // namespace Dialog
