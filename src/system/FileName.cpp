/*
 * Turns paths that begin with a variable into real ones, takes paths apart, builds time-stamped
 * names and reads file-dialog filters. The variable functions share one table behind one mutex:
 * expandVariable looks the leading variable up there and has initializeVariableList fill the table
 * first when it is empty, which also makes the data folders. getVariable only looks, so it gives
 * an empty string until something has filled the table. The filter functions cut the filter with
 * filterEntries, and those that want extensions pass the patterns entries on to patternExtensions.
 */
#include "system/FileName.h"

#include "system/Exception.h"
#include "system/File.h"
#include "system/LastError.h"
#include "system/StringHelper.h"

#include <unistd.h>

#include <sys/stat.h>
#include <climits>
#include <mutex>
#include <regex>
#include <unordered_map>

namespace System {
namespace {

using VariableTable = std::unordered_map<std::wstring, std::wstring>;

// The variable table: start-up fills it on the main thread; where nothing
// did (tools, tests), the first expansion does, and two threads may expand
// at once then. Every access holds variableMutex.
VariableTable& variableTable()
{
    // Built on the first call, so code that runs before main can use the table too.
    static VariableTable table;
    return table;
}

std::mutex& variableMutex()
{
    static std::mutex mutex;
    return mutex;
}

// The data folders beneath "%AppData%", in the order they are made.
constexpr const wchar_t* dataFolderNames[] = {
    L"Plugin", L"Script", L"Default", L"Alias", L"Figure", L"Transition", L"Language", L"Backup", L"Log",
};

wchar_t lowerAscii(wchar_t c)
{
    return (c >= L'A' && c <= L'Z') ? static_cast<wchar_t>(c - L'A' + L'a') : c;
}

// Only A to Z change; accented and other letters stay as they are, whatever the locale.
std::wstring lowerAscii(std::wstring text)
{
    for (auto& c : text)
        c = lowerAscii(c);
    return text;
}

bool isFolder(const std::wstring& path)
{
    std::string narrow;
    toUtf8String(path.c_str(), narrow);
    struct stat info;
    return ::stat(narrow.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::wstring executableFolder()
{
    char buffer[PATH_MAX];
    ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
    // readlink writes no closing zero, which is why one byte of the buffer was held back for it.
    if (length <= 0) {
        setLastErrorFromErrno();
        throw makeLastErrorException("GetModuleFileNameW", "System::FileName::initializeVariableList");
    }
    buffer[length] = '\0';
    std::wstring path;
    toWideString(buffer, path);
    std::wstring folder = FileName::getDirectory(path);
    return folder.empty() ? L"/" : folder;
}

// The zero-separated entries of a filter string, up to the closing empty entry.
std::vector<std::wstring> filterEntries(const std::wstring& filter)
{
    std::vector<std::wstring> entries;
    size_t start = 0;
    while (start < filter.size()) {
        size_t end = filter.find(L'\0', start);
        // A last entry without its closing zero still counts.
        if (end == std::wstring::npos)
            end = filter.size();
        if (end == start)
            break; // the closing empty entry
        entries.push_back(filter.substr(start, end - start));
        start = end + 1;
    }
    return entries;
}

// Extensions named by the "*." patterns of one pattern list, lower-cased;
// "*.*" names "*".
std::vector<std::wstring> patternExtensions(const std::wstring& patterns)
{
    // "*.PNG;*.jpg" gives "png" and "jpg"; a pattern such as "a*.png" does not begin with "*." and
    // adds nothing.
    std::vector<std::wstring> extensions;
    for (const auto& pattern : splitW(patterns, L';')) {
        if (pattern.size() >= 2 && pattern[0] == L'*' && pattern[1] == L'.') {
            extensions.push_back(lowerAscii(pattern.substr(2)));
        }
    }
    return extensions;
}

} // namespace

void FileName::expandVariable(std::wstring& path)
{
    if (path.empty() || path.find(L'%') == std::wstring::npos)
        return;
    // Matches "%Plugin%" in "%Plugin%/a.png"; "%%" has no name between the signs and does not
    // match.
    static const std::wregex variable(L"^%[^%]+%");
    std::wsmatch match;
    if (!std::regex_search(path, match, variable))
        return;
    // The block only notes the state. initializeVariableList takes the same mutex, which is not
    // recursive, so calling it with the lock held would deadlock.
    bool filled = false;
    {
        std::lock_guard lock(variableMutex());
        filled = !variableTable().empty();
    }
    // Filled outside the lock (it makes folders); a second thread filling it
    // at the same time makes the same table.
    if (!filled)
        initializeVariableList();
    // Copied while locked, because another thread may replace or clear the table as soon as the
    // lock is gone.
    std::wstring value;
    {
        std::lock_guard lock(variableMutex());
        auto found = variableTable().find(match.str(0));
        if (found == variableTable().end())
            return;
        value = found->second;
    }
    // The match points into path, so its text is copied out before the path changes.
    replaceAll(path, match.str(0), value);
}

void FileName::initializeVariableList()
{
    initializeVariableList(executableFolder());
}

// Builds the whole table aside and moves it in at the end. Other threads see either the old table
// or the full new one, and an exception on the way leaves the old one in place.
void FileName::initializeVariableList(const std::wstring& installFolder)
{
    VariableTable table;
    table[L"%AppInstall%"] = installFolder;

    // A folder "data" beside the program keeps everything there (a portable
    // install); otherwise the data lives in the user's data folder.
    std::wstring dataFolder = installFolder + L"/data";
    // With an existing "/opt/app/data", "%Plugin%" becomes "/opt/app/data/Plugin".
    if (!isFolder(dataFolder))
        dataFolder = File::getSystemDirectory(KnownFolder::ProgramData) + L"/vomira2";
    File::createDirectory(dataFolder.c_str());
    table[L"%AppData%"] = dataFolder;

    for (const wchar_t* name : dataFolderNames) {
        std::wstring folder = dataFolder + L"/" + name;
        File::createDirectory(folder.c_str());
        table[std::wstring(L"%") + name + L"%"] = folder;
    }
    std::lock_guard lock(variableMutex());
    variableTable() = std::move(table);
}

void FileName::clearVariableList()
{
    std::lock_guard lock(variableMutex());
    variableTable().clear();
}

// The name includes its percent signs and must match in case, as the table's keys do.
std::wstring FileName::getVariable(const std::wstring& name)
{
    std::lock_guard lock(variableMutex());
    auto found = variableTable().find(name);
    return found == variableTable().end() ? std::wstring() : found->second;
}

// "/a/b" gives "/a" and "/a/" gives "/a", while "/" alone gives an empty string.
std::wstring FileName::getDirectory(const std::wstring& path)
{
    size_t slash = path.rfind(L'/');
    if (slash == std::wstring::npos)
        return {};
    // The root folder keeps its slash, so "/a" lies in "/" rather than in "".
    if (slash == 0 && path.size() > 1)
        return L"/";
    return path.substr(0, slash);
}

// A name whose only dot comes first, such as ".config", gives an empty string.
std::wstring FileName::getBaseName(const std::wstring& path)
{
    size_t slash = path.rfind(L'/');
    std::wstring name = slash == std::wstring::npos ? path : path.substr(slash + 1);
    size_t dot = name.rfind(L'.');
    return dot == std::wstring::npos ? name : name.substr(0, dot);
}

// stat follows links, so a link whose target is gone does not exist here.
bool FileName::exists(const std::wstring& path)
{
    struct stat info;
    return ::stat(toUtf8String(path).c_str(), &info) == 0;
}

std::wstring FileName::getFileExtension(const std::wstring& path)
{
    size_t slash = path.rfind(L'/');
    size_t dot = path.rfind(L'.');
    // A dot before the last slash belongs to a folder: "/a.b/c" has no extension.
    if (dot == std::wstring::npos || (slash != std::wstring::npos && dot < slash))
        return {};
    return lowerAscii(path.substr(dot + 1));
}

std::wstring FileName::makeTimeStampFileName(const std::wstring& folder, const std::wstring& name,
                                             const std::wstring& extension)
{
    return makeTimeStampFileName(folder, name, extension, getLocalTime());
}

std::wstring FileName::makeTimeStampFileName(const std::wstring& folder, const std::wstring& name,
                                             const std::wstring& extension, const LocalTime& time)
{
    // Name "a" at 7:08:09.012 on 5 March 2024 gives "a_2024-03-05_07-08-09-012".
    std::wstring stamped = format(L"%ls_%02d-%02d-%02d_%02d-%02d-%02d-%03d", name.c_str(), time.year, time.month,
                                  time.day, time.hour, time.minute, time.second, time.millisecond);
    // The name and stamp are kept to 259 characters, as they always were.
    if (stamped.size() > 259)
        stamped.resize(259);
    // The folder is joined as it is and must bring its own closing slash. The extension comes
    // after the cut, so a long name cannot push it out.
    std::wstring path = folder + stamped + L"." + extension;
    expandVariable(path);
    return path;
}

std::vector<std::wstring> FileName::getFilterExtensions(const std::wstring& filter)
{
    std::vector<std::wstring> result;
    auto entries = filterEntries(filter);
    // Patterns stand at the odd positions, behind their descriptions.
    for (size_t i = 1; i < entries.size(); i += 2) {
        for (auto& extension : patternExtensions(entries[i])) {
            // "*.*" and "*." name no definite extension and are left out.
            if (extension.empty() || extension[0] == L'*')
                continue;
            result.push_back(std::move(extension));
        }
    }
    return result;
}

std::vector<std::wstring> FileName::getFilterEntries(const std::wstring& filter)
{
    return filterEntries(filter);
}

// Gives the number of the first fitting pair, counted from 1, or 0 when none fits. With pairs for
// "*.png" and "*.jpg;*.jpeg", "B.JPEG" fits entry 3, and 3 / 2 + 1 is 2. "*.*" is compared as the
// text "*", so it does not take in other extensions.
int FileName::findFilterIndex(const std::wstring& filter, const std::wstring& path)
{
    std::wstring extension = getFileExtension(path);
    auto entries = filterEntries(filter);
    for (size_t i = 1; i < entries.size(); i += 2) {
        for (const auto& named : patternExtensions(entries[i])) {
            if (named == extension)
                return static_cast<int>(i / 2) + 1;
        }
    }
    return 0;
}

// Here pairs count from 0, unlike the result of findFilterIndex: index 1 reads entry 3. Only the
// first extension of the pair is returned, and "*.*" gives "*".
std::wstring FileName::getFilterExtension(const std::wstring& filter, int index)
{
    auto entries = filterEntries(filter);
    if (index < 0)
        return {};
    size_t patterns = static_cast<size_t>(index) * 2 + 1;
    if (patterns >= entries.size())
        return {};
    auto extensions = patternExtensions(entries[patterns]);
    return extensions.empty() ? std::wstring() : extensions.front();
}

std::wstring FileName::toInternalPath(std::wstring path)
{
    for (auto& c : path) {
        if (c == L'\\')
            c = L'/';
    }
    return path;
}

} // namespace System
