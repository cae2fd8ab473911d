// Exporting a project as the headless export does: a saved 1920×1080 30 fps
// project with 48 kHz sound is loaded and given 300 frames (so far one
// object without effects spanning the scene; more objects as their inputs
// land), and each iteration exports it through the render service to a raw
// "RGB24bit"/"PCM16bit" AVI in a temporary folder. The "fps" counter is frames exported per second of
// wall time; the iteration fails unless the file holds all 300 frames.
#include "edit/EditService.h"
#include "edit/Scene.h"
#include "media/Direct3DService.h"
#include "media/ImageService.h"
#include "platform/MessageBox.h"
#include "plugin/io/OutputService.h"
#include "render/RenderService.h"
#include "resource/ResourceService.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace {

constexpr std::int32_t kFrames = 300;

struct Folder {
    Folder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "vomira2-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) != nullptr)
            path = pattern;
    }
    ~Folder()
    {
        std::error_code ignored;
        if (!path.empty())
            std::filesystem::remove_all(path, ignored);
    }
    std::filesystem::path path;
};

// The 'avih' total frames of the file (offset 32 + 16 of a plain AVI).
std::uint32_t aviFrames(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    unsigned char bytes[52] = {};
    in.read(reinterpret_cast<char*>(bytes), sizeof(bytes));
    return bytes[48] | bytes[49] << 8 | bytes[50] << 16 | static_cast<std::uint32_t>(bytes[51]) << 24;
}

void exportProject(benchmark::State& state)
{
    Platform::MessageBox::setSink([](const Platform::MessageBox::Request&) { return Platform::MessageBox::kAnswerOk; });
    Folder folder;
    ::setenv("XDG_DATA_HOME", (folder.path / "xdg").c_str(), 1);
    auto direct3D = std::make_unique<Media::Direct3DService>();
    auto resources = std::make_unique<Resource::ResourceService>();
    auto edit = std::make_unique<Edit::EditService>();
    {
        auto scene = edit->getCurrentScene();
        scene->setFrameSize(1920, 1080);
        scene->setVideoRate(30, 1);
        scene->audioRate = 48000;
    }
    const std::wstring project = (folder.path / "bench.vop2").wstring();
    if (!edit->saveProject(project, true) || !edit->loadProject(project, false, true)) {
        state.SkipWithError("the project could not be saved and loaded");
        return;
    }
    {
        // A project file keeps only objects with effects; until the image
        // and figure inputs land, the scene's length comes from an object
        // added after loading.
        auto scene = edit->getCurrentScene();
        scene->createObject(0, 0, kFrames - 1);
        scene->rebuildLayers();
    }
    auto render = std::make_unique<Render::RenderService>();
    auto images = std::make_unique<Media::ImageService>();
    auto output = std::make_unique<Plugin::OutputService>();
    const std::filesystem::path file = folder.path / "out.avi";

    double seconds = 0.0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const auto outcome = output->exportFile(0, file.wstring());
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (outcome != Plugin::OutputService::Outcome::Complete || aviFrames(file) != kFrames) {
            state.SkipWithError(("the export did not write every frame: outcome " +
                                 std::to_string(static_cast<int>(outcome)) + ", frames " +
                                 std::to_string(aviFrames(file)) + ", last frame " +
                                 std::to_string(edit->getCurrentScene()->getLastEndFrame()))
                                    .c_str());
            break;
        }
        std::filesystem::remove(file);
    }
    state.counters["fps"] = benchmark::Counter(static_cast<double>(kFrames) * state.iterations() / seconds);
    output.reset();
    images.reset();
    render.reset();
    edit.reset();
    resources.reset();
    direct3D.reset();
}

BENCHMARK(exportProject)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

} // namespace
