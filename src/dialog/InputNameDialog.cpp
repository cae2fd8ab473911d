/*
 * Adds its single name field while constructing, so show only has to run the dialog and copy the
 * text out after OK.
 */
#include "dialog/InputNameDialog.h"

#include "dialog/DialogItems.h"

#include <utility>

namespace Dialog {

InputNameDialog::InputNameDialog(std::wstring title, std::wstring label, std::wstring text)
    : DialogTemplate(std::move(title)), name(text), field(addItem<DialogItemNameText>(std::move(label), text))
{
}

bool InputNameDialog::show()
{
    if (!create())
        return false;
    name = field->value;
    return true;
}

} // namespace Dialog
