#pragma once

// The automatic backups: the project files in "%Backup%", newest first, and
// the timer that writes a new one every "AutoBackupInterval" minutes. The
// list mirrors the folder: an entry that falls off the end has its file
// deleted. A backup joins the list only once it is written, so the oldest
// file goes only after the new one exists.

#include "edit/FileHistory.h"
#include "system/Timer.h"

namespace Edit {

class EditService;

class BackupHistory : public FileHistory {
public:
    explicit BackupHistory(EditService& edit) : edit_(edit) {}

    // Empties the list and fills it from "%Backup%/*.vop2", newest first:
    // files are ordered by the time stamp in their names (whatever the
    // prefix), files without one count as older than any stamped file.
    void load() override;
    // Deletes the file; a failure leaves it on disk and is ignored.
    void remove(const std::wstring& path) override;

    // Starts, restarts or stops the timer from the edit options: stopped
    // when "AutoBackup" is 0 or "AutoBackupInterval" or "AutoBackupFileMax"
    // is below 1, else firing every "AutoBackupInterval" minutes. A timer
    // the platform refuses is logged by its builder and stays stopped.
    void setAutoBackupTimer();
    void clearAutoBackupTimer();
    const System::Timer& getTimer() const { return timer_; }

    // The timer's callback: writes "%Backup%/AutoBackup_<time stamp>.vop2"
    // quietly (the modified flag stays), logs "auto backup : %s" and, when
    // the write succeeded, adds the file and trims the list. A backup is
    // written at every tick, changed project or not.
    void autoBackupProject();

private:
    EditService& edit_;
    System::Timer timer_;
};

} // namespace Edit
