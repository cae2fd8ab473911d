/*
 * Lets the user, or an installed handler in the dialog's place, edit the two thresholds held in
 * the caller's object. show picks the one that answers and clamps the result; a refusal returns
 * before the clamp.
 */
#include "dialog/LevelMeterDialog.h"

#include "dialog/DialogItems.h"
#include "dialog/DialogTemplate.h"

#include <algorithm>
#include <utility>

namespace Dialog {

namespace {

LevelMeterDialog::Handler& levelMeterHandler()
{
    // Built at the first call, so setHandler works even during static initialisation elsewhere.
    static LevelMeterDialog::Handler handler;
    return handler;
}

} // namespace

bool LevelMeterDialog::runDialog()
{
    DialogTemplate dialog(kTitle);
    DialogItemInteger* redField = dialog.addItem<DialogItemInteger>(kRedLabel, thresholdRed, kMinimum, kMaximum);
    DialogItemInteger* yellowField =
        dialog.addItem<DialogItemInteger>(kYellowLabel, thresholdYellow, kMinimum, kMaximum);
    if (!dialog.create())
        return false;
    thresholdRed = redField->value;
    thresholdYellow = yellowField->value;
    return true;
}

bool LevelMeterDialog::show()
{
    const Handler& handler = levelMeterHandler();
    if (!(handler ? handler(*this) : runDialog()))
        return false;
    // A handler may write any number: 5 becomes 0 and -75 becomes -60.
    thresholdRed = std::clamp(thresholdRed, kMinimum, kMaximum);
    thresholdYellow = std::clamp(thresholdYellow, kMinimum, kMaximum);
    return true;
}

void LevelMeterDialog::setHandler(Handler handler)
{
    levelMeterHandler() = std::move(handler);
}

} // namespace Dialog
