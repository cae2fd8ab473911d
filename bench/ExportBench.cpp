// Exporting a project as the headless export does: a saved 1920×1080 30 fps
// project with 48 kHz sound is loaded, holding for all 300 frames a
// 1920×1080 picture (a PNG made at run time by ImageMagick) and a square
// figure moving linearly across it, both drawn by the standard drawing; each
// iteration exports it through the render service to a raw
// "RGB24bit"/"PCM16bit" AVI in a temporary folder. The "fps" counter is
// frames exported per second of wall time; the iteration fails unless the
// file holds all 300 frames.
#include "cache/CacheService.h"
#include "edit/EditService.h"
#include "edit/Scene.h"
#include "effect/registry/EffectService.h"
#include "media/Direct2DService.h"
#include "media/Direct3DService.h"
#include "media/ImageService.h"
#include "platform/MessageBox.h"
#include "plugin/io/InputService.h"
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
    auto direct2D = std::make_unique<Media::Direct2DService>();
    auto images = std::make_unique<Media::ImageService>();
    auto resources = std::make_unique<Resource::ResourceService>();
    auto input = std::make_unique<Plugin::InputService>();
    auto caches = std::make_unique<Cache::CacheService>();
    auto registry = std::make_unique<Effect::EffectService>();
    auto edit = std::make_unique<Edit::EditService>();

    const std::string picture = (folder.path / "picture.png").string();
    if (std::system(("/usr/bin/convert -size 1920x1080 gradient:'rgb(255,64,0)-rgb(0,64,255)' 'PNG32:" + picture +
                     "' >/dev/null 2>&1")
                        .c_str()) != 0) {
        state.SkipWithError("ImageMagick could not make the picture");
        return;
    }
    const std::string project = (folder.path / "bench.vop2").string();
    {
        std::ofstream file(project, std::ios::binary);
        const std::string frames = "frame=0," + std::to_string(kFrames - 1) + "\r\n";
        file << "[project]\r\nfile=" << project << "\r\ndisplay.scene=0\r\n"
             << "[scene.0]\r\nscene=0\r\nname=Root\r\nvideo.width=1920\r\nvideo.height=1080\r\n"
                "video.rate=30\r\nvideo.scale=1\r\naudio.rate=48000\r\ncursor.frame=0\r\ndisplay.frame=0\r\n"
                "display.layer=0\r\ndisplay.zoom=10000\r\ndisplay.order=0\r\n"
             // The full-frame picture.
             << "[0]\r\nlayer=0\r\n"
             << frames << "[0.0]\r\neffect.name=画像ファイル\r\nファイル=" << picture
             << "\r\n[0.1]\r\neffect.name=標準描画\r\n"
             // A 400-pixel square moving from left to right over the whole length.
             << "[1]\r\nlayer=1\r\n"
             << frames
             << "[1.0]\r\neffect.name=図形\r\n図形の種類=四角形\r\nサイズ=400\r\n色=ffffff\r\n[1.1]\r\n"
                "effect.name=標準描画\r\nX=-760.0,760.0,直線移動,0\r\n";
    }
    if (!edit->loadProject(std::filesystem::path(project).wstring(), false, true)) {
        state.SkipWithError("the project could not be loaded");
        return;
    }
    {
        const auto scene = edit->getCurrentScene();
        if (scene->getLastEndFrame() != kFrames - 1 || !scene->getObjectAt(0, 0) || !scene->getObjectAt(1, 0)) {
            state.SkipWithError("the loaded project lacks its picture and figure");
            return;
        }
    }
    auto render = std::make_unique<Render::RenderService>();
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
    render.reset();
    edit.reset();
    registry.reset();
    caches.reset();
    input.reset();
    resources.reset();
    images.reset();
    direct2D.reset();
    direct3D.reset();
}

BENCHMARK(exportProject)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

} // namespace
