/*
 * Asks for a movement basis and a sensitivity and keeps both within their limits. show takes the
 * answer from the installed handler or else from runDialog, which adds the fields, runs the dialog
 * and copies them back on OK.
 */
#include "dialog/SliderSettingDialog.h"

#include "dialog/DialogItems.h"
#include "dialog/DialogTemplate.h"

#include <algorithm>
#include <utility>

namespace Dialog {

namespace {

SliderSettingDialog::Handler& sliderHandler()
{
    static SliderSettingDialog::Handler handler;
    return handler;
}

} // namespace

SliderSettingDialog::Fields SliderSettingDialog::addFields(DialogTemplate& dialog) const
{
    Fields fields;
    // A stored mode outside 0 to 2, such as 5, starts on the last of the three entries added
    // below.
    fields.mode = dialog.addItem<DialogItemListBox>(kModeLabel, std::clamp(moveMode, 0, 2));
    for (const wchar_t* mode : kModes)
        fields.mode->addItem(mode);
    fields.ratio = dialog.addItem<DialogItemInteger>(kRatioLabel, moveRatio, kMinRatio, kMaxRatio);
    return fields;
}

void SliderSettingDialog::takeFields(const Fields& fields)
{
    moveMode = fields.mode->selected;
    moveRatio = fields.ratio->value;
}

bool SliderSettingDialog::runDialog()
{
    DialogTemplate dialog(kTitle);
    const Fields fields = addFields(dialog);
    if (!dialog.create())
        return false;
    takeFields(fields);
    return true;
}

bool SliderSettingDialog::show()
{
    const Handler& handler = sliderHandler();
    if (!(handler ? handler(*this) : runDialog()))
        return false;
    // A handler writes the members directly, past the limits of the fields, so both are clamped
    // here whichever way the answer came.
    moveMode = std::clamp(moveMode, 0, 2);
    moveRatio = std::clamp(moveRatio, kMinRatio, kMaxRatio);
    return true;
}

void SliderSettingDialog::setHandler(Handler handler)
{
    sliderHandler() = std::move(handler);
}

} // namespace Dialog
