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

bool SliderSettingDialog::runDialog()
{
    DialogTemplate dialog(kTitle);
    DialogItemListBox* modeField = dialog.addItem<DialogItemListBox>(kModeLabel, std::clamp(moveMode, 0, 2));
    for (const wchar_t* mode : kModes)
        modeField->addItem(mode);
    DialogItemInteger* ratioField = dialog.addItem<DialogItemInteger>(kRatioLabel, moveRatio, kMinRatio, kMaxRatio);
    if (!dialog.create())
        return false;
    moveMode = modeField->selected;
    moveRatio = ratioField->value;
    return true;
}

bool SliderSettingDialog::show()
{
    const Handler& handler = sliderHandler();
    if (!(handler ? handler(*this) : runDialog()))
        return false;
    moveMode = std::clamp(moveMode, 0, 2);
    moveRatio = std::clamp(moveRatio, kMinRatio, kMaxRatio);
    return true;
}

void SliderSettingDialog::setHandler(Handler handler)
{
    sliderHandler() = std::move(handler);
}

} // namespace Dialog
