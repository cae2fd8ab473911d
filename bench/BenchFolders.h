#pragma once

// The folders a bench that starts the editor's services stands on: a
// private "%AppInstall%" with the shipped setting files and a private
// XDG_DATA_HOME for "%AppData%", in a temporary folder removed at the end.

#include "system/FileName.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace BenchSupport {

class BenchFolders {
public:
    // name tells the benches' temporary folders apart.
    explicit BenchFolders(const std::string& name)
    {
        std::string pattern = (std::filesystem::temp_directory_path() / ("vomira2-" + name + "-XXXXXX")).string();
        if (::mkdtemp(pattern.data()) == nullptr)
            throw std::system_error(errno, std::generic_category(), "mkdtemp");
        root_ = pattern;
        const std::filesystem::path install = root_ / "install";
        std::filesystem::create_directories(install);
        for (const char* file : {"system.conf", "style.conf", "effect.conf"})
            std::filesystem::copy_file(std::filesystem::path(VOMIRA_SOURCE_DIR) / "shipped" / file, install / file);
        ::setenv("XDG_DATA_HOME", (root_ / "xdg").c_str(), 1);
        System::FileName::clearVariableList();
        System::FileName::initializeVariableList(install.wstring());
    }
    ~BenchFolders()
    {
        System::FileName::clearVariableList();
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }
    BenchFolders(const BenchFolders&) = delete;
    BenchFolders& operator=(const BenchFolders&) = delete;

private:
    std::filesystem::path root_;
};

} // namespace BenchSupport
