/*
 * Asks for one line of text, through an installed handler or a temporary dialog whose field is
 * given the required flag.
 */
#include "dialog/InputStringDialog.h"

#include "dialog/DialogItems.h"
#include "dialog/DialogTemplate.h"

#include <utility>

namespace Dialog {

namespace {

InputStringDialog::Handler& inputStringHandler()
{
    static InputStringDialog::Handler handler;
    return handler;
}

} // namespace

bool InputStringDialog::runDialog()
{
    DialogTemplate dialog(title);
    DialogItemText* field = dialog.addItem<DialogItemText>(kLabel, text, required);
    if (!dialog.create())
        return false;
    text = field->value;
    return true;
}

bool InputStringDialog::show()
{
    refusal.clear();
    refusalMilliseconds = 0;
    const Handler& handler = inputStringHandler();
    if (!handler)
        return runDialog();
    // Plays the part of a dialog that stays open: an empty required text sets the refusal and asks
    // the handler again, so a handler must in the end supply text or return false.
    for (;;) {
        if (!handler(*this))
            return false;
        if (!required || !text.empty())
            break;
        refusal = kRequiredMessage;
        refusalMilliseconds = kRefusalMilliseconds;
    }
    // Only an accepted text clears the refusal; after a cancel the last one stays readable.
    refusal.clear();
    refusalMilliseconds = 0;
    return true;
}

void InputStringDialog::setHandler(Handler handler)
{
    inputStringHandler() = std::move(handler);
}

} // namespace Dialog
