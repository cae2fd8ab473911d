// Fuzzes the project reader and writer: the input is a project file. Every
// input must load or fail with an exception; what loaded is saved and read
// once more, and that second save must give the same bytes as the first.
// The sanitizers catch what else goes wrong.

#include "edit/Project.h"
#include "effect/registry/EffectService.h"
#include "system/Log.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

namespace {

struct Workspace {
    Workspace()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "vomira2-fuzz-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            std::abort();
        folder = pattern;
        // Failed objects and bad values are logged at every load: drop the
        // lines.
        System::Log::setHandler([](const System::Log::Type&, const char*, const char*) {});
    }
    ~Workspace()
    {
        System::Log::setHandler(nullptr);
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    std::filesystem::path folder;
    Effect::EffectService registry;
};

void writeFile(const std::filesystem::path& path, std::string_view bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string readFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static Workspace workspace;
    const auto input = workspace.folder / "input.vop2";
    const auto first = workspace.folder / "first.vop2";
    const auto second = workspace.folder / "second.vop2";
    writeFile(input, std::string_view(reinterpret_cast<const char*>(data), size));

    Edit::Project project;
    try {
        project.loadIniFile(input.wstring());
    } catch (const std::exception&) {
        // A load that ends early keeps what it read; that must save too.
    }
    project.saveIniFile(first.wstring());

    Edit::Project again;
    again.loadIniFile(first.wstring());
    again.saveIniFile(second.wstring());
    const std::string firstText = readFile(first);
    const std::string secondText = readFile(second);
    if (firstText != secondText) {
        // Both saves go to the report, so the difference can be read off.
        std::fprintf(stderr, "first save:\n%s\nsecond save:\n%s\n", firstText.c_str(), secondText.c_str());
        std::abort();
    }
    return 0;
}
