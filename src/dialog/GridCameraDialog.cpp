/*
 * Asks for the two camera grid values through an installed handler or, without one, a temporary
 * two-field dialog, then limits whichever answer comes back.
 */
#include "dialog/GridCameraDialog.h"

#include "dialog/DialogItems.h"
#include "dialog/DialogTemplate.h"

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
    // A NaN compares false with both limits, so std::clamp alone would hand it through; here it
    // becomes low. A step of 0.5 becomes 1.0.
    return std::isnan(value) ? low : std::clamp(value, low, high);
}

} // namespace

bool GridCameraDialog::runDialog()
{
    DialogTemplate dialog(title);
    DialogItemNumber* stepField = dialog.addItem<DialogItemNumber>(kStepLabel, step, kMinStep, kMaxStep);
    DialogItemNumber* rangeField = dialog.addItem<DialogItemNumber>(kRangeLabel, range, kMinRange, kMaxRange);
    if (!dialog.create())
        return false;
    step = static_cast<float>(stepField->value);
    range = static_cast<float>(rangeField->value);
    return true;
}

bool GridCameraDialog::show()
{
    const Handler& handler = gridCameraHandler();
    if (!(handler ? handler(*this) : runDialog()))
        return false;
    // A handler can set values without passing the fields' own limits, so the limits are applied
    // here for both routes.
    step = clampValue(step, kMinStep, kMaxStep);
    range = clampValue(range, kMinRange, kMaxRange);
    return true;
}

void GridCameraDialog::setHandler(Handler handler)
{
    gridCameraHandler() = std::move(handler);
}

} // namespace Dialog
