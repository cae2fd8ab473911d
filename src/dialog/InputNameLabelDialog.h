#pragma once

// The name-and-label question: a required name field (refusing the
// characters no file name may hold) and an editable "ラベル" combo box
// offering the labels already in use. Used for palette colours, curve
// presets and saved aliases.

#include "dialog/DialogTemplate.h"

#include <string>
#include <vector>

namespace Dialog {

class InputNameLabelDialog {
public:
    static constexpr const wchar_t* kLabelField = L"ラベル";

    // Appends both fields to dialog, runs it and on OK copies the name and
    // the label back; true for OK.
    static bool show(DialogTemplate& dialog, const std::wstring& nameLabel, std::wstring& name, std::wstring& label,
                     const std::vector<std::wstring>& labels);
};

} // namespace Dialog
