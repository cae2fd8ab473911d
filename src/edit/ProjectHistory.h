#pragma once

// The recent project files, kept in "%AppData%/history.ini": one section
// "project" whose keys "1", "2", ... hold the paths, newest first. Read once
// when the edit service is made, written once when it goes.

#include "edit/FileHistory.h"

namespace Edit {

class ProjectHistory : public FileHistory {
public:
    // Empties the list, then appends the values of the keys "1" to "100" of
    // the section "project" in that order; missing keys are skipped, higher
    // ones never read. A missing or unreadable file gives an empty list.
    void load() override;
    // Writes the list through the atomic ini writer, so a failed write
    // leaves the old file whole; a list unchanged since it was read or
    // written is not written again. Throws the file layer's exceptions.
    void save() override;

    // "%AppData%/history.ini", expanded.
    static std::wstring getHistoryFilePath();
};

} // namespace Edit
