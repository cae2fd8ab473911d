#pragma once

// The one-field name question: a dialog titled as the caller says with one
// required name field (refusing the characters no file name may hold). The
// colour palette asks the name of a new palette with it.

#include "dialog/DialogTemplate.h"

#include <string>

namespace Dialog {

class DialogItemNameText;

class InputNameDialog : public DialogTemplate {
public:
    // The field labelled label, holding name at first.
    InputNameDialog(std::wstring title, std::wstring label, std::wstring name);

    // Runs the dialog (owned by the main window); on OK name holds the
    // entered text. True for OK.
    bool show();

    std::wstring name;
    DialogItemNameText* field;
};

} // namespace Dialog
