#pragma once

// The backup and history settings "バックアップ履歴の設定": edit resume,
// automatic backup on or off, its interval (1 to 1000 minutes), the backup
// files kept (1 to 100) and the recent projects kept (1 to 100), all of the
// edit service's section "Edit". On OK the values are stored, the recent
// list and the backup list are cut to their new maximums at once (a backup
// dropped has its file deleted) and the backup timer restarts from the new
// values (stopped when backup is off). Cancel changes nothing. Main thread
// only.

#include "dialog/DialogTemplate.h"

namespace Dialog {

class BackupDialog : public DialogTemplate {
public:
    static constexpr const wchar_t* kTitle = L"バックアップ履歴の設定";

    explicit BackupDialog(std::wstring title = kTitle) : DialogTemplate(std::move(title)) {}

    // Runs the dialog over the edit service (none: false); true for OK.
    bool show();
};

} // namespace Dialog
