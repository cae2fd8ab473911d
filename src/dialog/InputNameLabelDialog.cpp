/*
 * Adds a name field and a label box to a dialog the caller built, and writes name and label only
 * after OK.
 */
#include "dialog/InputNameLabelDialog.h"

#include "dialog/DialogItems.h"

namespace Dialog {

bool InputNameLabelDialog::show(DialogTemplate& dialog, const std::wstring& nameLabel, std::wstring& name,
                                std::wstring& label, const std::vector<std::wstring>& labels)
{
    DialogItemNameText* nameField = dialog.addItem<DialogItemNameText>(nameLabel, name);
    DialogItemNameComboBox* labelField = dialog.addItem<DialogItemNameComboBox>(kLabelField, label);
    // Set before create, which runs the dialog, so the labels are there when it opens.
    labelField->suggestions = labels;
    if (!dialog.create())
        return false;
    name = nameField->value;
    label = labelField->value;
    return true;
}

} // namespace Dialog
