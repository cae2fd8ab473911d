#pragma once

// A list of file paths, newest first, with a length limit: the base of the
// recent project files and of the automatic backups. Entries are full
// paths compared exactly (case-sensitively). Main thread only.

#include <cstdint>
#include <list>
#include <string>
#include <vector>

namespace Edit {

class FileHistory {
public:
    // Entries kept when the list is made; start-up sets the configured one.
    static constexpr std::int32_t kDefaultMaximum = 100;

    FileHistory() = default;
    virtual ~FileHistory() = default;
    FileHistory(const FileHistory&) = delete;
    FileHistory& operator=(const FileHistory&) = delete;

    // Fills the list from its storage. Nothing here.
    virtual void load() {}
    // Writes the list to its storage. Nothing here.
    virtual void save() {}
    // Called for every entry dropped because the list is too long. Nothing
    // here.
    virtual void remove(const std::wstring& path) { (void)path; }

    // Puts path at the front, dropping an equal entry, then trims. A path
    // with no file name after its last '/' is ignored, and so is one holding
    // CR or LF, which no line-based history file could hold.
    void addFile(const std::wstring& path);
    // While longer than the maximum: remove the last (oldest) entry and
    // erase it. A maximum of 0 empties the list.
    void removeOverflow();
    // Pointers to the entries' texts, newest first (for the File menu).
    std::vector<const std::wstring*> getFileList() const;
    // The entry at index counted from the front from 0; empty for an index
    // out of range.
    std::wstring getFilePath(std::int32_t index) const;
    void clear()
    {
        changed_ = changed_ || !entries_.empty();
        entries_.clear();
    }

    std::int32_t getMaximum() const { return maximum_; }
    void setMaximum(std::int32_t maximum) { maximum_ = maximum; }
    std::size_t size() const { return entries_.size(); }

    // True when path ends in a file name after its last '/'.
    static bool hasFileName(const std::wstring& path);

    // Whether the list changed since it was loaded or saved.
    bool isChanged() const { return changed_; }

protected:
    std::list<std::wstring> entries_;
    bool changed_ = false;

private:
    std::int32_t maximum_ = kDefaultMaximum;
};

} // namespace Edit
