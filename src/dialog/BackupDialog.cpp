/*
 * Copies the edit service's options into dialog fields, runs the dialog, and on OK writes them
 * back and applies them to the project history, the backup history and the backup timer.
 */
#include "dialog/BackupDialog.h"

#include "dialog/DialogItems.h"
#include "edit/BackupHistory.h"
#include "edit/EditService.h"

#include <algorithm>

namespace Dialog {

bool BackupDialog::show()
{
    Edit::EditService* edit = Edit::EditService::current();
    if (edit == nullptr)
        return false;
    Edit::EditService::Options& options = edit->getOptions();
    // The list index doubles as the stored value, 0 for 無効 and 1 for 有効; any other nonzero option,
    // say 2, selects entry 1 and, left alone, comes back as 1 on OK.
    const auto addSwitch = [this](const wchar_t* label, std::int32_t value) {
        auto* field = addItem<DialogItemListBox>(label, value != 0 ? 1 : 0);
        field->addItem(L"無効");
        field->addItem(L"有効");
        return field;
    };
    DialogItemListBox* resume = addSwitch(L"編集レジューム", options.editResume);
    DialogItemListBox* backup = addSwitch(L"自動バックアップ", options.autoBackup);
    auto* interval = addItem<DialogItemInteger>(L"バックアップの間隔(分)", options.autoBackupInterval, 1, 1000);
    auto* backupMax = addItem<DialogItemInteger>(L"バックアップファイルの最大数", options.autoBackupFileMax, 1, 100);
    auto* historyMax = addItem<DialogItemInteger>(L"ファイル履歴の最大数", options.historyFileMax, 1, 100);
    if (!create())
        return false;
    options.editResume = resume->selected;
    options.autoBackup = backup->selected;
    options.autoBackupInterval = interval->value;
    options.autoBackupFileMax = backupMax->value;
    options.historyFileMax = historyMax->value;

    Edit::FileHistory& projects = edit->getProjectHistory();
    // removeOverflow takes no count, so the new maximum has to be set before it.
    projects.setMaximum(std::clamp(options.historyFileMax, 0, 100));
    projects.removeOverflow();
    Edit::BackupHistory& backups = edit->getBackupHistory();
    backups.setMaximum(std::clamp(options.autoBackupFileMax, 0, 100));
    backups.removeOverflow();
    backups.setAutoBackupTimer();
    return true;
}

} // namespace Dialog
