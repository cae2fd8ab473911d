// Fuzzes the legacy object file import: the input is a "sko" file read into
// a fresh scene over the full effect registry. Every input must load or fail
// with an exception, and what loaded must be a timeline the editor can work
// on: each object on its layer, with an effect chain, start <= end and its
// section points inside. The sanitizers catch what else goes wrong.

#include "edit/ProjectConvert.h"
#include "edit/Scene.h"
#include "effect/registry/EffectService.h"
#include "platform/MessageBox.h"
#include "system/Log.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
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
        // Skipped objects and bad values are logged at every load: drop the
        // lines.
        System::Log::setHandler([](const System::Log::Type&, const char*, const char*) {});
        Platform::MessageBox::setSink([](const Platform::MessageBox::Request&) { return 0; });
        Effect::EffectItemNumber::convertSkoTrackValue = &Edit::ProjectConvert::convertSkoTrackValue;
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

void check(bool condition)
{
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static Workspace workspace;
    const auto input = workspace.folder / "input.sko";
    {
        std::ofstream out(input, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    Edit::Scene scene(1);
    try {
        Edit::ProjectConvert::loadSceneFromSko(scene, input.wstring());
    } catch (const std::exception&) {
        return 0;
    }
    check(scene.getFrameWidth() > 0 && scene.getFrameHeight() > 0);
    check(scene.getVideoRate() > 0 && scene.getVideoScale() > 0 && scene.audioRate > 0);
    for (std::size_t layer = 0; layer < scene.getLayers().size(); ++layer) {
        for (const auto& object : scene.getLayers()[layer]->objects) {
            check(object->layerIndex == static_cast<std::int32_t>(layer));
            check(!object->effects.empty());
            check(0 <= object->start && object->start <= object->end);
            std::int32_t previous = 0;
            for (const std::int32_t offset : object->sectionOffsets) {
                check(offset > previous && offset <= object->end - object->start - 1);
                previous = offset;
            }
        }
    }
    return 0;
}
