#include "dialog/FrameLengthDialog.h"

#include "dialog/DialogItems.h"
#include "dialog/DialogTemplate.h"

#include <algorithm>
#include <utility>

namespace Dialog {

namespace {

FrameLengthDialog::Handler& frameLengthHandler()
{
    static FrameLengthDialog::Handler handler;
    return handler;
}

InputNumberDialog::Handler& inputNumberHandler()
{
    static InputNumberDialog::Handler handler;
    return handler;
}

} // namespace

bool FrameLengthDialog::show()
{
    const Handler& handler = frameLengthHandler();
    if (!handler || !handler(*this))
        return false;
    frames = std::clamp(frames, 0, kMaxFrames);
    return true;
}

void FrameLengthDialog::setHandler(Handler handler)
{
    frameLengthHandler() = std::move(handler);
}

bool InputNumberDialog::runDialog()
{
    DialogTemplate dialog(title);
    DialogItemNumber* field = dialog.addItem<DialogItemNumber>(label, value, minimum, maximum);
    if (!dialog.create())
        return false;
    value = field->value;
    return true;
}

bool InputNumberDialog::show()
{
    const Handler& handler = inputNumberHandler();
    if (!handler)
        return runDialog();
    if (!handler(*this))
        return false;
    value = std::clamp(value, minimum, maximum);
    return true;
}

void InputNumberDialog::setHandler(Handler handler)
{
    inputNumberHandler() = std::move(handler);
}

} // namespace Dialog
