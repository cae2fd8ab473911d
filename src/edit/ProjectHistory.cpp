#include "edit/ProjectHistory.h"

#include "system/FileName.h"
#include "system/IniFile.h"
#include "system/StringHelper.h"

#include <string>

namespace Edit {

std::wstring ProjectHistory::getHistoryFilePath()
{
    std::wstring path = L"%AppData%/history.ini";
    System::FileName::expandVariable(path);
    return path;
}

void ProjectHistory::load()
{
    entries_.clear();
    changed_ = false;
    System::IniFile ini;
    if (!ini.loadFile(getHistoryFilePath()))
        return;
    const System::IniFile::SectionRef section = ini.getSection("project");
    if (!section.exists())
        return;
    const auto& keys = section.getKeys();
    for (int number = 1; number <= kDefaultMaximum; ++number) {
        const auto found = keys.find(std::to_string(number));
        // An empty value names no file; it would only be a dead menu entry.
        if (found == keys.end() || found->second.text.empty())
            continue;
        entries_.push_back(found->second.toString());
    }
}

void ProjectHistory::save()
{
    // A list that did not change since it was read is in the file already.
    if (!changed_)
        return;
    // The writer logs "saveFile : <path>" and replaces the file only once
    // every line is on the disk.
    System::IniFile::Save writer(getHistoryFilePath());
    writer.writeSection(std::string("project"));
    int number = 1;
    for (const std::wstring& entry : entries_)
        writer.writeRaw(std::to_string(number++), System::toUtf8String(entry));
    writer.commit();
    changed_ = false;
}

} // namespace Edit
