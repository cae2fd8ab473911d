#pragma once

// What the media reader fuzz targets share: a temporary folder the input is
// written to as a file (the readers open paths), with the log silenced, and
// a call that lets a reader's exceptions through as the normal failures they
// are. Anything else that goes wrong is for the sanitizers to catch.

#include "system/Log.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <string>

namespace ReaderFuzz {

class Workspace {
public:
    Workspace()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "vomira2-fuzz-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            std::abort();
        folder_ = pattern;
        // Every rejected file logs why: drop the lines.
        System::Log::setHandler([](const System::Log::Type&, const char*, const char*) {});
    }
    ~Workspace()
    {
        System::Log::setHandler(nullptr);
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }

    // Writes the bytes to a file of the name and gives its path.
    std::wstring write(const char* name, const std::uint8_t* data, std::size_t size)
    {
        const std::filesystem::path path = folder_ / name;
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
        return path.wstring();
    }

    const std::filesystem::path& folder() const { return folder_; }

private:
    std::filesystem::path folder_;
};

// Runs a read; read and seek failures of a damaged file surface as
// exceptions, which are expected.
template <typename Read>
void tolerate(Read&& read)
{
    try {
        read();
    } catch (const std::exception&) {
    }
}

} // namespace ReaderFuzz
