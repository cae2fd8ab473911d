/*
 * Adds paths and trims the list from its back, setting changed_ whenever an entry is added or
 * dropped.
 */
#include "edit/FileHistory.h"

#include <iterator>

namespace Edit {

bool FileHistory::hasFileName(const std::wstring& path)
{
    const std::size_t slash = path.find_last_of(L'/');
    // For "/a/b/" the slash is at 4 and the size is 5, so 5 < 5 fails.
    return slash == std::wstring::npos ? !path.empty() : slash + 1 < path.size();
}

void FileHistory::addFile(const std::wstring& path)
{
    if (!hasFileName(path) || path.find_first_of(L"\r\n") != std::wstring::npos)
        return;
    entries_.remove(path);
    entries_.push_front(path);
    changed_ = true;
    removeOverflow();
}

void FileHistory::removeOverflow()
{
    const std::size_t maximum = maximum_ > 0 ? static_cast<std::size_t>(maximum_) : 0;
    while (entries_.size() > maximum) {
        // Called before pop_back because it receives a reference to the entry itself.
        remove(entries_.back());
        entries_.pop_back();
        changed_ = true;
    }
}

std::vector<const std::wstring*> FileHistory::getFileList() const
{
    std::vector<const std::wstring*> list;
    list.reserve(entries_.size());
    for (const std::wstring& entry : entries_)
        list.push_back(&entry);
    return list;
}

std::wstring FileHistory::getFilePath(std::int32_t index) const
{
    if (index < 0 || static_cast<std::size_t>(index) >= entries_.size())
        return {};
    return *std::next(entries_.begin(), index);
}

} // namespace Edit
