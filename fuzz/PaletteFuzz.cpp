// Fuzzes the palette file reader and writer: the input is a ".palette" file.
// Every input gives 64 entries; what was read is written, read and written
// again, and the two writes must be the same bytes.

#include "effect/PaletteDefine.h"
#include "system/Log.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

// Puts the input in a file, because the reader opens paths, then compares two saves of what was
// read. One static Workspace serves all calls in the process: its folder holds the input and both
// saves under fixed names that each call reuses. An abort skips its destructor, so the folder then
// stays on disk.
struct Workspace {
    Workspace()
    {
        // mkdtemp writes the chosen name over the X's in place, so it needs the string's own
        // writable buffer.
        std::string pattern = (std::filesystem::temp_directory_path() / "vomira2-fuzz-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            std::abort();
        folder = pattern;
        System::Log::setHandler([](const System::Log::Type&, const char*, const char*) {});
    }
    ~Workspace()
    {
        System::Log::setHandler(nullptr);
        // With an error code, a failed removal is reported there rather than thrown out of the
        // destructor.
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    std::filesystem::path folder;
};

std::string readFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static Workspace workspace;
    const auto input = workspace.folder / "input.palette";
    const auto first = workspace.folder / "first.palette";
    const auto second = workspace.folder / "second.palette";
    {
        // The inner block closes the stream, which flushes the bytes before the reader opens the
        // file.
        std::ofstream out(input, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    const auto colors = Effect::PaletteDefine::loadPaletteFile(input.wstring());
    if (colors.size() != Effect::Palette::kColorCount)
        std::abort();
    // The input can be any bytes, so only the two saves are compared with each other.
    Effect::PaletteDefine::savePaletteFile(first.wstring(), colors);
    Effect::PaletteDefine::savePaletteFile(second.wstring(), Effect::PaletteDefine::loadPaletteFile(first.wstring()));
    const std::string firstText = readFile(first);
    const std::string secondText = readFile(second);
    if (firstText != secondText) {
        std::fprintf(stderr, "first save:\n%s\nsecond save:\n%s\n", firstText.c_str(), secondText.c_str());
        std::abort();
    }
    return 0;
}
