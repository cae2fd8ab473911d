#include "edit/BackupHistory.h"

#include "edit/EditService.h"
#include "system/File.h"
#include "system/FileName.h"
#include "system/Log.h"
#include "system/StringHelper.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace Edit {

namespace {

// "YYYY-MM-DD_hh-mm-ss-mmm" at the end of the file's base name, or empty
// when the name carries no such stamp. The stamp's fields are fixed-width,
// so comparing the texts orders the moments.
std::wstring timeStampOf(const std::wstring& path)
{
    static constexpr wchar_t kPattern[] = L"dddd-dd-dd_dd-dd-dd-ddd";
    constexpr std::size_t kLength = sizeof(kPattern) / sizeof(kPattern[0]) - 1;
    const std::wstring base = System::FileName::getBaseName(path);
    if (base.size() < kLength + 1 || base[base.size() - kLength - 1] != L'_')
        return {};
    const std::wstring stamp = base.substr(base.size() - kLength);
    for (std::size_t i = 0; i < kLength; ++i) {
        const bool digit = stamp[i] >= L'0' && stamp[i] <= L'9';
        if (kPattern[i] == L'd' ? !digit : stamp[i] != kPattern[i])
            return {};
    }
    return stamp;
}

} // namespace

void BackupHistory::load()
{
    entries_.clear();
    std::wstring pattern = L"%Backup%/*.vop2";
    System::FileName::expandVariable(pattern);
    std::vector<std::pair<std::wstring, std::wstring>> found;
    for (const System::FileEntry& entry : System::File::getFileList(pattern))
        found.emplace_back(timeStampOf(entry.path), entry.path);
    // Oldest first, each put at the front: the newest ends up first.
    std::sort(found.begin(), found.end());
    for (const auto& [stamp, path] : found)
        entries_.push_front(path);
}

void BackupHistory::remove(const std::wstring& path)
{
    std::error_code error;
    std::filesystem::remove(System::toUtf8String(path), error);
}

void BackupHistory::setAutoBackupTimer()
{
    const EditService::Options& options = edit_.getOptions();
    if (options.autoBackup == 0 || options.autoBackupInterval < 1 || options.autoBackupFileMax < 1) {
        clearAutoBackupTimer();
        return;
    }
    // Minutes to milliseconds without overflow; the timer clamps further.
    const std::int64_t intervalMs =
        std::min<std::int64_t>(static_cast<std::int64_t>(options.autoBackupInterval) * 60000, UINT32_MAX);
    try {
        timer_.set(static_cast<std::uint32_t>(intervalMs), [this] { autoBackupProject(); });
    } catch (const std::exception&) {
        // Logged where it was built; editing goes on without backups.
    }
}

void BackupHistory::clearAutoBackupTimer()
{
    try {
        timer_.clear();
    } catch (const std::exception&) {
        // Logged where it was built.
    }
}

void BackupHistory::autoBackupProject()
{
    const std::wstring path =
        System::FileName::makeTimeStampFileName(L"%Backup%/", L"AutoBackup", L"vop2", edit_.now());
    System::Log::infoW("Edit::BackupHistory::autoBackupProject", L"auto backup : %ls", path.c_str());
    EditService::createParentFolder(path);
    if (edit_.saveProject(path, true))
        addFile(path);
}

} // namespace Edit
