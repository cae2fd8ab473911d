#include "plugin/io/ModuleTrustList.h"

#include "dialog/ConfirmTrustModule.h"
#include "system/Exception.h"
#include "system/File.h"
#include "system/FileName.h"
#include "system/IniFile.h"
#include "system/StringHelper.h"

#include <fmt/format.h>
#include <algorithm>
#include <atomic>
#include <exception>
#include <sstream>
#include <vector>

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

namespace {

// The section names of an ini text in the order they first appear (the ini
// reader keeps its sections in a hash table, so it cannot tell the order).
std::vector<std::string> sectionOrder(const std::wstring& path)
{
    std::vector<std::string> names;
    // Read as the ini reader reads it: what it refuses gives no sections.
    std::string text;
    if (System::File::readWhole(path, System::IniFile::kMaxFileBytes, text) != System::File::ReadResult::Read)
        return names;
    std::istringstream in(std::move(text));
    std::string line;
    bool first = true;
    while (std::getline(in, line)) {
        if (first && line.rfind("\xEF\xBB\xBF", 0) == 0)
            line.erase(0, 3);
        first = false;
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
            line.pop_back();
        if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
            std::string name = line.substr(1, line.size() - 2);
            if (std::find(names.begin(), names.end(), name) == names.end())
                names.push_back(std::move(name));
        }
    }
    return names;
}

} // namespace

void ModuleTrustList::load()
{
    entries_.clear();
    try {
        std::wstring path = kFileName;
        System::FileName::expandVariable(path);
        System::IniFile file;
        file.loadFile(path);
        for (const std::string& section : sectionOrder(path)) {
            // In file order: a section without "trust", or a value that is no
            // integer, ends the load; what was read before stays.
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
    // Declined (or closed): nothing is stored, so the module is asked about
    // again at the next start; an entry read with trust 0 keeps its value.
    if (!Dialog::ConfirmTrustModule::show(kDialogTitle, key))
        return false;
    Entry& entry = entries_[key];
    entry.trust = 1;
    entry.used = true;
    entry.changed = true;
    return true;
}

bool ModuleTrustList::checkPluginFile(const std::wstring& path)
{
    const std::size_t slash = path.find_last_of(L'/');
    return isTrusted(slash == std::wstring::npos ? path : path.substr(slash + 1), nullptr);
}

void ModuleTrustList::save()
{
    bool rewrite = false;
    for (const auto& [key, entry] : entries_)
        rewrite = rewrite || !entry.used || entry.changed;
    if (!rewrite)
        return;
    std::vector<const std::pair<const std::wstring, Entry>*> used;
    for (const auto& item : entries_) {
        if (item.second.used)
            used.push_back(&item);
    }
    std::sort(used.begin(), used.end(), [](const auto* a, const auto* b) { return a->first < b->first; });
    try {
        std::wstring path = kFileName;
        System::FileName::expandVariable(path);
        System::IniFile::Save writer(path);
        for (const auto* item : used) {
            writer.writeSection(item->first);
            writer.writeRaw("trust", fmt::format("{}", item->second.trust));
        }
        writer.commit();
    } catch (const std::exception&) {
        // Logged by the builder; the old file stays and the next start asks again.
    }
}

} // namespace Plugin
