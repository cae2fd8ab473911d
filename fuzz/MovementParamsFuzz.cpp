// Fuzzes the movement preset reader: the input is a ".params" file, read as
// pairs and registered as user presets. Every input must register or stop
// with the error box; each preset that registered is saved and must read
// back as the single "params" line with one number per curve entry.

#include "effect/MovementParamsManager.h"
#include "platform/MessageBox.h"
#include "system/Log.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

struct Workspace {
    Workspace()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "vomira2-fuzz-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            std::abort();
        folder = pattern;
        System::Log::setHandler([](const System::Log::Type&, const char*, const char*) {});
        Platform::MessageBox::setSink([](const Platform::MessageBox::Request&) { return 0; });
    }
    ~Workspace()
    {
        System::Log::setHandler(nullptr);
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    std::filesystem::path folder;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static Workspace workspace;
    const auto input = workspace.folder / "input.params";
    const auto saved = workspace.folder / "saved.params";
    {
        std::ofstream out(input, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    Effect::MovementParamsManager manager;
    manager.registerMovementParams(input.wstring(), false);
    for (const Effect::MovementParamsDefine* preset : manager.getSortedList()) {
        Effect::MovementParamsDefine::saveMovementParamsFile(saved.wstring(), preset->params);
        const auto pairs = Effect::MovementParamsDefine::loadMovementParamsFile(saved.wstring());
        if (pairs.size() != 1 || pairs.front().first != "params")
            std::abort();
        std::size_t count = preset->params.empty() ? 0 : 1;
        for (const char c : pairs.front().second)
            count += c == ',';
        if (count != preset->params.size())
            std::abort();
    }
    return 0;
}
