// Playing a video object through the video file input and its caches: a
// 1920×1080 30 fps MJPEG AVI of 300 frames, made once by the ffmpeg command
// line in a temporary folder; each iteration asks the input for frames 0 to
// 299 in order, queuing the next frame's decoding ahead the way the render
// walk does, and each frame arrives as a GPU texture. The "fps" counter is
// frames delivered per second of wall time.
#include "cache/CacheService.h"
#include "edit/Object.h"
#include "edit/Scene.h"
#include "effect/SectionPosition.h"
#include "effect/object/MovieLoad.h"
#include "media/Direct3DService.h"
#include "media/ResourceBuffer.h"
#include "media/YUVformat.h"
#include "platform/MessageBox.h"
#include "plugin/io/InputService.h"
#include "render/RenderObject.h"
#include "resource/ResourceService.h"
#include "system/IniFile.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace {

constexpr std::int32_t kFrames = 300;

// A temporary folder holding the input, removed with it.
struct InputFolder {
    InputFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "vomira2-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) != nullptr)
            path = pattern;
    }
    ~InputFolder()
    {
        std::error_code ignored;
        if (!path.empty())
            std::filesystem::remove_all(path, ignored);
    }
    std::filesystem::path path;
};

// The AVI file, made on first use; empty when ffmpeg could not make it.
std::filesystem::path aviFile()
{
    static InputFolder folder;
    static const std::filesystem::path file = [] {
        if (folder.path.empty())
            return std::filesystem::path();
        const std::filesystem::path made = folder.path / "movie.avi";
        const std::string command =
            "ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i "
            "testsrc2=size=1920x1080:rate=30 -frames:v 300 -c:v mjpeg -pix_fmt yuvj422p "
            "-q:v 3 '" +
            made.string() + "'";
        return std::system(command.c_str()) == 0 ? made : std::filesystem::path();
    }();
    return file;
}

// The GPU, input and cache services, made once for the run.
struct Services {
    Services()
    {
        Platform::MessageBox::setSink(
            [](const Platform::MessageBox::Request&) { return Platform::MessageBox::kAnswerOk; });
        direct3D = std::make_unique<Media::Direct3DService>();
        resources = std::make_unique<Resource::ResourceService>();
        // The YUV frames convert through the shipped colour tables.
        System::IniFile systemConfig;
        systemConfig.loadFile((std::filesystem::path(VOMIRA_SOURCE_DIR) / "shipped" / "system.conf").wstring());
        Media::YUVformat::InitializeColorTable(systemConfig);
        input = std::make_unique<Plugin::InputService>();
        caches = std::make_unique<Cache::CacheService>();
    }
    std::unique_ptr<Media::Direct3DService> direct3D;
    std::unique_ptr<Resource::ResourceService> resources;
    std::unique_ptr<Plugin::InputService> input;
    std::unique_ptr<Cache::CacheService> caches;
};

void BM_PlayVideoObjectInOrder(benchmark::State& state)
{
    const std::filesystem::path path = aviFile();
    if (path.empty()) {
        state.SkipWithError("ffmpeg could not make the file");
        return;
    }
    static Services services;
    Edit::Scene scene(0);
    scene.setVideoRate(30, 1);
    Edit::Object object;
    object.start = 0;
    object.end = kFrames - 1;
    Effect::MovieLoad movie;
    movie.file.path = path.wstring();
    if (!movie.updateMediaInfo() || movie.getMediaInfo().length != 10.0) {
        state.SkipWithError("the input did not open the file as made");
        return;
    }
    Media::Direct3DService::Lock lock(*services.direct3D->device);
    Render::RenderObject render;
    render.device = services.direct3D.get();
    render.scene = &scene;
    render.object = &object;
    auto at = [&](std::int32_t frame) {
        render.frame = frame;
        render.setTime(frame);
        render.sectionPosition = Effect::SectionPosition(object, frame, frame);
    };
    bool complete = true;
    for (auto _ : state) {
        for (std::int32_t frame = 0; frame < kFrames; ++frame) {
            if (frame + 1 < kFrames) {
                at(frame + 1);
                movie.prepareVideo(render);
            }
            at(frame);
            const auto image = movie.inputVideo(render);
            complete &= image && image->width == 1920 && image->height == 1080;
            benchmark::DoNotOptimize(image);
        }
    }
    if (!complete)
        state.SkipWithError("a frame did not come out");
    state.counters["fps"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kFrames, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PlayVideoObjectInOrder)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
