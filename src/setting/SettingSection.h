#pragma once

#include "system/IniFile.h"

#include <string>

namespace Setting {

// A named section of one setting file. Lookups find or create the key (empty
// when missing) in the loaded data; setting files are never saved, so created
// entries never reach a disk.
class SettingSection {
public:
    SettingSection(const char* name, ::System::IniFile* file) : name(name), file(file) {}

    ::System::IniFile::VALUE& getValueRef(const std::string& key) const { return file->getValueRef(name, key); }
    // The value, or the shared empty value when the key or section is missing.
    // Creates nothing, so threads may read at the same time.
    const ::System::IniFile::VALUE& findValue(const std::string& key) const
    {
        return file->getSection(name).findValue(key);
    }
    // The section for walking its keys; the shared empty section when absent.
    ::System::IniFile::SectionRef getSection() const { return file->getSection(name); }

    const char* name;
    ::System::IniFile* file;
};

} // namespace Setting
