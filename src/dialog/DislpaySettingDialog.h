#pragma once

// The display settings "画面の設定": "高DPI表示", fixed size (0) or enlarged
// (1), the Direct3D service's "HighDpiMode", with the note that it applies
// after a restart (the setting service reads it once at start-up). On OK
// the mode is stored and the cursor frame set again, which refreshes the
// panes that follow it. Cancel changes nothing. The class name is spelled
// so. Main thread only.

#include "dialog/DialogTemplate.h"

namespace Dialog {

class DislpaySettingDialog : public DialogTemplate {
public:
    static constexpr const wchar_t* kTitle = L"画面の設定";

    explicit DislpaySettingDialog(std::wstring title = kTitle) : DialogTemplate(std::move(title)) {}

    // Runs the dialog over the Direct3D service (none: false); true for OK.
    bool show();
};

} // namespace Dialog
