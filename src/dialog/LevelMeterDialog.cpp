#include "dialog/LevelMeterDialog.h"

#include <algorithm>
#include <utility>

namespace Dialog {

namespace {

LevelMeterDialog::Handler& levelMeterHandler()
{
    static LevelMeterDialog::Handler handler;
    return handler;
}

} // namespace

bool LevelMeterDialog::show()
{
    const Handler& handler = levelMeterHandler();
    if (!handler || !handler(*this))
        return false;
    thresholdRed = std::clamp(thresholdRed, kMinimum, kMaximum);
    thresholdYellow = std::clamp(thresholdYellow, kMinimum, kMaximum);
    return true;
}

void LevelMeterDialog::setHandler(Handler handler)
{
    levelMeterHandler() = std::move(handler);
}

} // namespace Dialog
