// What edit-preview frames of a large scene cost in memory: a project of one
// scene SIDE x SIDE with one figure object (a square of 100 pixels), loaded
// by the project loader and rendered by the render service's video worker as
// the preview pane asks for it (kind 1, the frame read back into the pane's
// 8-bit copy), first one frame at a time, then in bursts of requests made
// while a frame is under way (as a drag of the cursor makes them), then
// idle. Prints one line per step:
//
//   <step> rss <MB> peak <MB> textures <MB> kept-textures <MB> blocks <MB>
//
// rss and peak are the process's VmRSS and VmHWM, textures the GPU texture
// storage alive (kept-textures: of it, released storage kept for reuse),
// blocks the pixel blocks alive. A frame's cost is what one frame needs:
// the peak should stay near the frame, its read-back and the copy, and idle
// should hold the copy (and storage kept within the cache limits).
//
//   build/bench/bench_frame_memory [--side N] [--frames N] [--bursts N]
//                                  [--image FILE.png]
//
// --image puts the picture on frames 0 to 9 of a SIDE-wide 16:9 scene
// instead of the figure, and the frames asked for alternate between 0 and
// 20: each even step is a visit of the picture after a frame without it.
// The milliseconds of each step show what a visit costs.
#include "cache/CacheService.h"
#include "cache/ImageCache.h"
#include "edit/EditService.h"
#include "edit/EffectManager.h"
#include "edit/Object.h"
#include "edit/Scene.h"
#include "effect/EffectBase.h"
#include "effect/EffectItem.h"
#include "effect/EffectItemSelect.h"
#include "effect/registry/EffectService.h"
#include "media/Direct2DService.h"
#include "media/Direct3DService.h"
#include "media/ImageService.h"
#include "media/LockedImageBuffer.h"
#include "media/RenderBuffer.h"
#include "platform/GpuDevice.h"
#include "platform/HeapThresholds.h"
#include "platform/MessageBox.h"
#include "plugin/io/InputService.h"
#include "render/RenderService.h"
#include "resource/ResourceService.h"
#include "setting/SettingValue.h"
#include "system/AlignedBuffer.h"
#include "system/Log.h"

#include <fmt/format.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

namespace {

int fail(const std::string& text)
{
    std::fprintf(stderr, "bench_frame_memory: %s\n", text.c_str());
    return 1;
}

// A field of /proc/self/status in megabytes.
double statusMegabytes(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0)
            return std::atof(line.c_str() + std::strlen(field)) / 1024.0;
    return 0.0;
}

void report(const std::string& step)
{
    constexpr double mb = 1024.0 * 1024.0;
    std::printf("%-14s rss %7.0f peak %7.0f textures %7.0f kept-textures %6.0f blocks %7.0f\n", step.c_str(),
                statusMegabytes("VmRSS:"), statusMegabytes("VmHWM:"),
                static_cast<double>(Platform::GpuDevice::getTextureBytes()) / mb,
                static_cast<double>(Platform::GpuDevice::getKeptTextureBytes()) / mb,
                static_cast<double>(System::AlignedBuffer::getLiveBytes()) / mb);
    std::fflush(stdout);
}

void setItem(const std::shared_ptr<Effect::EffectBase>& effect, const std::wstring& item, const std::string& text)
{
    Effect::EffectItem* found = effect->findItem(item);
    if (found == nullptr)
        throw std::runtime_error("the project names an item its effect lacks");
    found->fromString(text);
}

// The project: one scene of side × side, 30 frames, one object over all of
// them (a figure of the side's size, or the picture).
bool writeProject(Edit::EditService& edit, const std::filesystem::path& file, int side, const std::string& image)
{
    edit.clearProject();
    Edit::Scene& scene = *edit.getCurrentScene();
    scene.setFrameSize(side, image.empty() ? side : side * 9 / 16);
    scene.setVideoRate(30, 1);
    const wchar_t* input = image.empty() ? L"図形" : L"画像ファイル";
    // Frames 0 to 9 show the object, 10 and after nothing.
    Edit::Scene::ObjectPointer object = scene.createObjectByEffect(input, 0, 0, image.empty() ? 29 : 9);
    Edit::EffectManager::addEffectByName(*object, L"標準描画", nullptr);
    for (const auto& effect : object->effects)
        Edit::EffectManager::resizeSectionValue(*effect, object->getSectionCount() + 1);
    if (image.empty())
        setItem(object->effects[0], L"サイズ", "100");
    else
        setItem(object->effects[0], L"ファイル", image);
    scene.rebuildLayers();
    return edit.saveProject(file.wstring(), true);
}

// The preview pane's road: a kind-1 request whose callback reads the frame
// back into the 8-bit copy; done counts the callbacks.
class PreviewRoad {
public:
    explicit PreviewRoad(Render::RenderVideoWorker& worker) : worker_(worker) {}

    void request(std::int32_t frame)
    {
        worker_.requestRenderingFrame(Render::RenderTaskType::Preview, frame,
                                      [this](std::int32_t, Media::RenderBuffer& buffer, Anchor::AnchorList&) {
                                          copy_.copyFromRenderBuffer(buffer);
                                          done_.fetch_add(1);
                                      });
    }
    // Waits until the worker's queue has run dry.
    void finish() { worker_.getThread().waitTasks(); }
    int done() const { return done_.load(); }

private:
    Render::RenderVideoWorker& worker_;
    Media::LockedImageBuffer copy_;
    std::atomic<int> done_{0};
};

} // namespace

int main(int argc, char** argv)
{
    Platform::setFrameHeapThresholds();
    int side = 4096;
    int frames = 3;
    int bursts = 3;
    std::string image;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&]() -> std::string { return i + 1 < argc ? argv[++i] : ""; };
        if (arg == "--side")
            side = std::atoi(value().c_str());
        else if (arg == "--frames")
            frames = std::atoi(value().c_str());
        else if (arg == "--bursts")
            bursts = std::atoi(value().c_str());
        else if (arg == "--image")
            image = std::filesystem::absolute(value()).string();
        else
            return fail("usage: bench_frame_memory [--side N] [--frames N] [--bursts N] [--image FILE.png]");
    }
    System::Log::setHandler([](const System::Log::Type& type, const char* function, const char* message) {
        if (type.level >= System::Log::Type::warning.level)
            std::fprintf(stderr, "%s\n", System::Log::formatLine(type, function, message).c_str());
    });
    Platform::MessageBox::setSink([](const Platform::MessageBox::Request&) { return Platform::MessageBox::kAnswerOk; });
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("vomira2-frame-memory-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    ::setenv("XDG_DATA_HOME", (folder / "xdg").c_str(), 1);
    int result = 0;
    try {
        report("start");
        auto direct3D = std::make_unique<Media::Direct3DService>();
        auto direct2D = std::make_unique<Media::Direct2DService>();
        auto images = std::make_unique<Media::ImageService>();
        auto resources = std::make_unique<Resource::ResourceService>();
        auto input = std::make_unique<Plugin::InputService>();
        auto caches = std::make_unique<Cache::CacheService>();
        Effect::EffectItemFontSelect::buildFontList(direct2D->fontManager, Setting::kDefaultFontFamily);
        auto registry = std::make_unique<Effect::EffectService>();
        auto edit = std::make_unique<Edit::EditService>();
        const std::filesystem::path project = folder / "project.vop2";
        if (!writeProject(*edit, project, side, image))
            throw std::runtime_error("the project could not be written");
        if (!edit->loadProject(project.wstring(), false, true))
            throw std::runtime_error("the project could not be loaded");
        auto render = std::make_unique<Render::RenderService>();
        report("services");

        PreviewRoad road(render->getVideoWorker());
        for (int f = 0; f < frames; ++f) {
            const auto started = std::chrono::steady_clock::now();
            road.request(image.empty() ? f : (f % 2 == 0 ? 0 : 20));
            road.finish();
            const double ms =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
            report(fmt::format("frame {} {:.0f}ms", f, ms));
        }
        for (int b = 0; b < bursts; ++b) {
            // One request, then more while it runs: each replaces the one
            // queued before it.
            for (int r = 0; r < 5; ++r)
                road.request(r % 2);
            road.finish();
            report(fmt::format("burst {}", b));
        }
        for (int s = 0; s < 3; ++s) {
            std::this_thread::sleep_for(std::chrono::seconds(1));
            report(fmt::format("idle {}s", s + 1));
        }
        if (road.done() < frames + bursts)
            result = fail("frames were not delivered");
        render.reset();
        report("no renderer");
        edit.reset();
        registry.reset();
        caches.reset();
        input.reset();
        resources.reset();
        images.reset();
        direct2D.reset();
        direct3D.reset();
    } catch (const std::exception& exception) {
        result = fail(exception.what());
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return result;
}
