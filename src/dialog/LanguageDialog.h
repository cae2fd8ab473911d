#pragma once

// The language settings "言語の設定": one list "言語" of the translation
// service's languages ("Default", then the language files), the current one
// selected (the first when none is), and an OK button although it is the
// only field. OK sets the service's language to the chosen entry, the
// empty text for "Default", and applies it at once (updateLanguage).
// Cancel changes nothing. Main thread only.

#include "dialog/DialogTemplate.h"

namespace Dialog {

class LanguageDialog : public DialogTemplate {
public:
    static constexpr const wchar_t* kTitle = L"言語の設定";

    using DialogTemplate::DialogTemplate;

    // Runs the dialog over the translation service (none: false); true for OK.
    bool show();
};

} // namespace Dialog
