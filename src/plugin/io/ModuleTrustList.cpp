#include "plugin/io/ModuleTrustList.h"

#include "system/Exception.h"
#include "system/FileName.h"
#include "system/IniFile.h"
#include "system/StringHelper.h"

#include <fmt/format.h>
#include <atomic>
#include <exception>

namespace Plugin {

namespace {

constexpr const wchar_t* kFileName = L"%AppData%/module.ini";

std::atomic<ModuleTrustList*> currentList{nullptr};

} // namespace

ModuleTrustList::ModuleTrustList()
{
    ModuleTrustList* expected = nullptr;
    if (!currentList.compare_exchange_strong(expected, this))
        throw System::makeException("Plugin::ModuleTrustList::ModuleTrustList", "module trust list already exists",
                                    nullptr);
    load();
}

ModuleTrustList::~ModuleTrustList()
{
    ModuleTrustList* expected = this;
    currentList.compare_exchange_strong(expected, nullptr);
}

ModuleTrustList* ModuleTrustList::current()
{
    return currentList.load();
}

void ModuleTrustList::load()
{
    entries_.clear();
    try {
        System::IniFile file;
        file.loadFile(kFileName);
        for (const auto& [section, keys] : file.getSections()) {
            // A section without "trust", or a value that is no integer, ends
            // the load; what was read before stays.
            const System::IniFile::SectionRef ref = file.getSection(section);
            const std::int32_t trust = ref.getValue("trust").toIntDefault(0);
            entries_.try_emplace(System::toWideString(section), Entry{trust, false, false});
        }
    } catch (const std::exception&) {
        // Logged by the builder; the modules not read are asked about as new.
    }
}

bool ModuleTrustList::isTrusted(const std::wstring& name, const wchar_t* folder)
{
    const std::wstring key = folder != nullptr ? std::wstring(folder) + L"\\" + name : name;
    const auto found = entries_.find(key);
    if (found != entries_.end()) {
        found->second.used = true;
        if (found->second.trust != 0)
            return true;
    }
    // Not trusted yet: declined, as when the user closes the confirmation
    // without trusting. Nothing is stored, so the module is asked about again.
    return false;
}

bool ModuleTrustList::checkPluginFile(const std::wstring& path)
{
    const std::size_t slash = path.find_last_of(L'/');
    return isTrusted(slash == std::wstring::npos ? path : path.substr(slash + 1), nullptr);
}

void ModuleTrustList::save()
{
    bool changed = false;
    for (const auto& [key, entry] : entries_)
        changed = changed || entry.changed;
    if (!changed)
        return;
    // Every entry is written, asked about in this run or not: a module that
    // was not looked at in this run keeps its answer.
    try {
        std::wstring path = kFileName;
        System::FileName::expandVariable(path);
        System::IniFile::Save writer(path);
        for (const auto& [key, entry] : entries_) {
            writer.writeSection(key);
            writer.writeRaw("trust", fmt::format("{}", entry.trust));
        }
        writer.commit();
    } catch (const std::exception&) {
        // Logged by the builder; the next start asks again.
    }
}

} // namespace Plugin
