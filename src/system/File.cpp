#include "system/File.h"

#include "system/Exception.h"
#include "system/FileName.h"
#include "system/LastError.h"
#include "system/StringHelper.h"

#include "platform/CaseFolding.h"
#include "platform/RegularFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

namespace System {
namespace {

std::string narrowPath(const wchar_t* path)
{
    std::string result;
    toUtf8String(path, result);
    return result;
}

// 100-ns intervals between 1601-01-01 and 1970-01-01.
constexpr uint64_t unixEpochInFileTime = 116444736000000000ull;

uint64_t toFileTime(const struct timespec& time)
{
    return unixEpochInFileTime + static_cast<uint64_t>(time.tv_sec) * 10000000ull +
           static_cast<uint64_t>(time.tv_nsec) / 100u;
}

// Text behind the last '.' that follows the last '/', or empty.
std::wstring_view extensionOf(std::wstring_view name)
{
    size_t slash = name.rfind(L'/');
    size_t dot = name.rfind(L'.');
    if (dot == std::wstring_view::npos || (slash != std::wstring_view::npos && dot < slash))
        return {};
    return name.substr(dot + 1);
}

char32_t fold(wchar_t c)
{
    return Platform::foldCase(static_cast<char32_t>(c));
}

// Listing order: by name compared code point by code point after simple case
// folding, so "a.PNG" and "b.png" sort as the user reads them; names equal
// after folding fall back on their raw code points, so the order never depends
// on the file system's.
bool listingLess(const std::wstring& a, const std::wstring& b)
{
    const size_t common = std::min(a.size(), b.size());
    for (size_t i = 0; i < common; ++i) {
        const char32_t x = fold(a[i]);
        const char32_t y = fold(b[i]);
        if (x != y)
            return x < y;
    }
    if (a.size() != b.size())
        return a.size() < b.size();
    return a < b;
}

// Whether name matches the wildcard pattern: "*" stands for any run of
// characters (also none), "?" for exactly one character, and every other
// character, brackets and backslashes included, for itself without regard to
// case. Both are compared by code points, whatever the process's locale.
bool matchesWildcard(std::wstring_view pattern, std::wstring_view name)
{
    size_t p = 0;
    size_t n = 0;
    // Where the last "*" stood and the name position it was tried against, so
    // a mismatch later lets that star take one more character.
    size_t starAt = std::wstring_view::npos;
    size_t starName = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == L'*') {
            starAt = p++;
            starName = n;
        } else if (p < pattern.size() && (pattern[p] == L'?' || fold(pattern[p]) == fold(name[n]))) {
            ++p;
            ++n;
        } else if (starAt != std::wstring_view::npos) {
            p = starAt + 1;
            n = ++starName;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == L'*')
        ++p;
    return p == pattern.size();
}

// A pattern ending in ".*" also lists names without any extension, as "*.*"
// lists every name: "b.*" lists "b" beside "b.png".
bool matchesNamePattern(std::wstring_view pattern, std::wstring_view name)
{
    if (matchesWildcard(pattern, name))
        return true;
    if (pattern.size() >= 2 && pattern.substr(pattern.size() - 2) == L".*" &&
        name.find(L'.') == std::wstring_view::npos) {
        return matchesWildcard(pattern.substr(0, pattern.size() - 2), name);
    }
    return false;
}

struct DirectoryListing {
    std::string folder;   // narrow folder to enumerate ("." when the pattern has none)
    std::wstring pattern; // wildcard of the name part
};

DirectoryListing splitPattern(const std::wstring& pattern)
{
    size_t slash = pattern.rfind(L'/');
    DirectoryListing listing;
    if (slash == std::wstring::npos) {
        listing.folder = ".";
        listing.pattern = pattern;
    } else {
        listing.folder = narrowPath(pattern.substr(0, slash).c_str());
        if (listing.folder.empty())
            listing.folder = "/";
        listing.pattern = pattern.substr(slash + 1);
    }
    return listing;
}

struct FoundName {
    std::wstring name;
    struct stat info;
};

// Names in the folder matching the pattern without regard to case, with their
// status, in listing order; a missing or unreadable folder gives nothing.
std::vector<FoundName> enumerate(const DirectoryListing& listing)
{
    std::vector<FoundName> found;
    DIR* dir = ::opendir(listing.folder.c_str());
    if (!dir)
        return found;
    while (dirent* entry = ::readdir(dir)) {
        FoundName item;
        toWideString(entry->d_name, item.name);
        if (!matchesNamePattern(listing.pattern, item.name))
            continue;
        if (::fstatat(::dirfd(dir), entry->d_name, &item.info, 0) != 0)
            continue;
        found.push_back(std::move(item));
    }
    ::closedir(dir);
    std::sort(found.begin(), found.end(),
              [](const FoundName& a, const FoundName& b) { return listingLess(a.name, b.name); });
    return found;
}

} // namespace

File::~File()
{
    close();
}

File::File(File&& other) noexcept : handle_(other.handle_)
{
    other.handle_ = -1;
}

File& File::operator=(File&& other) noexcept
{
    if (this != &other) {
        close();
        handle_ = other.handle_;
        other.handle_ = -1;
    }
    return *this;
}

void File::close()
{
    if (handle_ >= 0) {
        ::close(handle_);
        handle_ = -1;
    }
}

void File::open(const wchar_t* path, int mode)
{
    close();
    const std::string narrow = narrowPath(path);
    int flags = -1;
    switch (mode) {
    case Read:
        // Through the platform's guard: never a FIFO, a device or a folder.
        handle_ = Platform::openRegularFile(narrow.c_str());
        break;
    case Write:
    case WriteShared:
        flags = O_WRONLY | O_CREAT | O_TRUNC;
        break;
    case OpenOrCreate:
        flags = O_WRONLY | O_CREAT;
        break;
    default:
        errno = EINVAL;
        break;
    }
    if (flags != -1)
        handle_ = ::open(narrow.c_str(), flags | O_CLOEXEC, 0666);
    if (handle_ < 0) {
        setLastErrorFromErrno();
        // The system error is logged; the user sees which file failed.
        (void)makeLastErrorException("CreateFileW", "System::File::open");
        throw makeException("System::File::open", "failed to open file.", narrow.c_str());
    }
}

void File::readBlock(void* buffer, uint32_t count)
{
    auto* bytes = static_cast<char*>(buffer);
    uint32_t done = 0;
    while (done < count) {
        ssize_t n = ::read(handle_, bytes + done, count - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            setLastErrorFromErrno();
            throw makeLastErrorException("ReadFile", "System::File::readBlock");
        }
        if (n == 0)
            throw makeErrorCodeException("System::File::readBlock", 30);
        done += static_cast<uint32_t>(n);
    }
}

void File::write(const void* buffer, uint32_t count)
{
    const auto* bytes = static_cast<const char*>(buffer);
    uint32_t done = 0;
    while (done < count) {
        ssize_t n = ::write(handle_, bytes + done, count - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            setLastErrorFromErrno();
            throw makeLastErrorException("WriteFile", "System::File::write");
        }
        if (n == 0)
            throw makeErrorCodeException("System::File::write", 29);
        done += static_cast<uint32_t>(n);
    }
}

void File::flush()
{
    if (::fsync(handle_) != 0) {
        setLastErrorFromErrno();
        throw makeLastErrorException("FlushFileBuffers", "System::File::flush");
    }
}

void File::seek(int64_t offset)
{
    if (::lseek(handle_, static_cast<off_t>(offset), SEEK_SET) < 0) {
        setLastErrorFromErrno();
        throw makeLastErrorException("SetFilePointerEx", "System::File::seek");
    }
}

void File::readToEnd(std::string& bytes, uint64_t maxBytes)
{
    if (!Platform::readToEnd(handle_, maxBytes, bytes)) {
        setLastErrorFromErrno();
        throw makeLastErrorException("ReadFile", "System::File::readToEnd");
    }
}

uint64_t File::getSize() const
{
    struct stat info;
    if (::fstat(handle_, &info) != 0) {
        setLastErrorFromErrno();
        throw makeLastErrorException("GetFileSizeEx", "System::File::getSize");
    }
    return static_cast<uint64_t>(info.st_size);
}

bool File::read(const wchar_t* path, std::wstring& text)
{
    try {
        File file;
        file.open(path, Read);
        std::string bytes;
        file.readToEnd(bytes, kMaxTextFileBytes);
        // The whole length is decoded: a zero byte is a character like any other.
        if (isValidUtf8(bytes)) {
            text = toWideString(std::string_view(bytes));
        } else {
            text = fromLegacyString(bytes);
        }
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

File::ReadResult File::readWhole(const std::wstring& path, uint64_t maxBytes, std::string& bytes)
{
    if (Platform::readRegularFile(narrowPath(path.c_str()).c_str(), maxBytes, bytes))
        return ReadResult::Read;
    const int error = errno;
    setLastErrorFromErrno();
    return error == ENOENT || error == ENOTDIR ? ReadResult::Missing : ReadResult::Failed;
}

std::wstring File::getSystemDirectory(KnownFolder folder)
{
    switch (folder) {
    case KnownFolder::ProgramData: {
        const char* xdg = std::getenv("XDG_DATA_HOME");
        std::string path;
        if (xdg && xdg[0] == '/') {
            path = xdg;
        } else {
            const char* home = std::getenv("HOME");
            if (!home || home[0] != '/') {
                throw makeHResultException("SHGetKnownFolderPath", "System::File::getSystemDirectory",
                                           hresultFromErrorCode(2));
            }
            path = std::string(home) + "/.local/share";
        }
        while (path.size() > 1 && path.back() == '/')
            path.pop_back();
        std::wstring result;
        toWideString(path.c_str(), result);
        return result;
    }
    }
    throw makeHResultException("SHGetKnownFolderPath", "System::File::getSystemDirectory", hresultFromErrorCode(87));
}

void File::createDirectory(const wchar_t* path)
{
    std::string narrow = narrowPath(path);
    // Make each missing parent in turn, as the shell's folder creation does.
    for (size_t pos = 1; pos <= narrow.size(); ++pos) {
        if (pos != narrow.size() && narrow[pos] != '/')
            continue;
        std::string part = narrow.substr(0, pos);
        if (::mkdir(part.c_str(), 0777) == 0)
            continue;
        int error = errno;
        struct stat info;
        if (error == EEXIST && ::stat(part.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
            continue;
        int32_t code = static_cast<int32_t>(errorCodeFromErrno(error == EEXIST ? ENOTDIR : error));
        // The note names the folder asked for, so a failing data folder can be found.
        throw makeHResultException("SHCreateDirectory", "System::File::createDirectory", hresultFromErrorCode(code),
                                   narrow);
    }
}

std::vector<FileEntry> File::findFiles(const std::wstring& pattern, const wchar_t* baseFolder)
{
    std::vector<FileEntry> result;
    std::wstring_view patternExtension = extensionOf(pattern);
    std::wstring base;
    if (baseFolder) {
        base = baseFolder;
        FileName::expandVariable(base);
    }
    // The extension must match in full length ("*.png" never lists "a.pngx"),
    // except where a "*" in it stands for any extension ("*.*", "b.*").
    const bool anyExtensionLength = patternExtension.find(L'*') != std::wstring_view::npos;
    for (auto& found : enumerate(splitPattern(pattern))) {
        if (S_ISDIR(found.info.st_mode))
            continue;
        if (!anyExtensionLength && extensionOf(found.name).size() != patternExtension.size())
            continue;
        FileEntry entry;
        entry.path = baseFolder ? base + L"/" + found.name : found.name;
        FileName::expandVariable(entry.path);
        entry.size = static_cast<uint32_t>(static_cast<uint64_t>(found.info.st_size));
        entry.lastWriteTime = toFileTime(found.info.st_mtim);
        result.push_back(std::move(entry));
    }
    return result;
}

std::vector<FileEntry> File::findDirectories(const std::wstring& pattern)
{
    std::vector<FileEntry> result;
    for (auto& found : enumerate(splitPattern(pattern))) {
        if (!S_ISDIR(found.info.st_mode) || found.name.empty() || found.name[0] == L'.')
            continue;
        FileEntry entry;
        entry.path = found.name;
        FileName::expandVariable(entry.path);
        entry.size = static_cast<uint32_t>(static_cast<uint64_t>(found.info.st_size));
        entry.lastWriteTime = toFileTime(found.info.st_mtim);
        result.push_back(std::move(entry));
    }
    return result;
}

std::vector<FileEntry> File::getFileList(std::wstring pattern)
{
    std::wstring folder = FileName::getDirectory(pattern);
    // A pattern without a folder lists bare names rather than "/name".
    return findFiles(pattern, folder.empty() ? nullptr : folder.c_str());
}

std::vector<const FileEntry*> File::sortFileList(const std::vector<FileEntry>& list)
{
    // Ordinal on UTF-16 code units, so characters beyond the basic plane sort
    // as they always have (after U+E000..U+FFFF).
    std::vector<std::pair<std::u16string, const FileEntry*>> keyed;
    keyed.reserve(list.size());
    for (const auto& entry : list)
        keyed.emplace_back(toUtf16String(entry.path), &entry);
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<const FileEntry*> sorted;
    sorted.reserve(keyed.size());
    for (const auto& item : keyed)
        sorted.push_back(item.second);
    return sorted;
}

} // namespace System
