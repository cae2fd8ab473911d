// The main window's full repaint: one Window::WindowService::paintAll of the
// default layout at a 1920 × 1080 client (the ten panes of the editor, six of
// them shown, each filling its rectangle and writing its title, with the
// separators, outlines and the footer) into the back buffer, plus the copy of
// the buffer to the window's widget that the end of the pass asks for (the
// widget's paint, handled by the events processed right after). Reported in
// ms per repaint: mean and median over 200 single repaints; a second figure
// gives the drawing into the buffer alone.
//
// Runs without a display unless one is chosen (QT_QPA_PLATFORM=offscreen by
// default; under xvfb-run with QT_QPA_PLATFORM=xcb the copy reaches a real X
// window), on a private install and data folder holding the shipped setting
// files. Run with the test font set for figures comparable between machines:
//
//   FONTCONFIG_FILE=tests/fonts.conf build/bench/bench_window_paint --benchmark_report_aggregates_only=true

#include "component/EditComponent.h"
#include "component/EffectColorSettingComponent.h"
#include "component/EffectTextSettingComponent.h"
#include "component/EffectTimeSettingComponent.h"
#include "component/ExplorerComponent.h"
#include "component/LogComponent.h"
#include "component/ObjectListComponent.h"
#include "component/PreviewEditComponent.h"
#include "component/SceneListComponent.h"
#include "component/SettingComponent.h"
#include "media/Direct2DService.h"
#include "media/Direct3DService.h"
#include "media/ImageService.h"
#include "platform/Application.h"
#include "platform/Draw2D.h"
#include "platform/MainDispatcher.h"
#include "platform/MessageBox.h"
#include "resource/ResourceService.h"
#include "setting/SettingService.h"
#include "system/Config.h"
#include "system/FileName.h"
#include "window/WindowMouseService.h"
#include "window/WindowService.h"

#include "BenchFolders.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

namespace {

constexpr std::int32_t kClientWidth = 1920;
constexpr std::int32_t kClientHeight = 1080;

using BenchSupport::BenchFolders;

// Stores the window's restored size in section "Window", where the next
// window service reads its placement.
void storeWindowSize(std::int32_t width, std::int32_t height)
{
    std::int32_t w = width;
    std::int32_t h = height;
    System::Config config{"Window"};
    System::Config::Int wParameter{config, "w", &w, width};
    System::Config::Int hParameter{config, "h", &h, height};
    System::Config::save(config, *Setting::SettingServiceSystem::getMainIni());
}

// Handles what is waiting until the condition holds (the window shown and
// sized); false after two seconds.
template <typename Condition>
bool processUntil(Condition condition)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        Platform::MainDispatcher::processEvents();
    }
    return true;
}

// The services the panes draw with, made in start-up's order, the window at
// a 1920 × 1080 client and the editor's ten panes in it.
class PaintedWindow {
public:
    PaintedWindow()
    {
        Platform::MessageBox::setSink(
            [](const Platform::MessageBox::Request&) { return Platform::MessageBox::kAnswerOk; });
        settings = std::make_unique<Setting::SettingService>();
        images = std::make_unique<Media::ImageService>();
        direct2D = std::make_unique<Media::Direct2DService>();
        // The drawing resources make their GPU buffers with it (the start-up
        // warning about a software device goes to the sink above).
        direct3D = std::make_unique<Media::Direct3DService>();
        resources = std::make_unique<Resource::ResourceService>();
        mouse = std::make_unique<Window::WindowMouseService>();
        // The stored height includes the menu bar: a first window tells how
        // high the bar is, the second one gets the client size wanted.
        storeWindowSize(kClientWidth, kClientHeight);
        for (int attempt = 0; attempt < 2; ++attempt) {
            window = std::make_unique<Window::WindowService>();
            Platform::MainWindow& main = window->getMainWindow();
            if (!processUntil([&] { return main.isVisible() && main.getClientHeight() > 0; }))
                throw std::runtime_error("the window was not shown");
            if (main.getClientWidth() == kClientWidth && main.getClientHeight() == kClientHeight)
                break;
            const std::int32_t bar = window->getPlacement().h - main.getClientHeight();
            window.reset();
            storeWindowSize(kClientWidth, kClientHeight + bar);
        }
        Platform::MainWindow& main = window->getMainWindow();
        if (main.getClientWidth() != kClientWidth || main.getClientHeight() != kClientHeight)
            throw std::runtime_error("the client area is not 1920 x 1080");

        // The panes in start-up's order.
        panes.push_back(std::make_unique<Component::EditComponent>());
        panes.push_back(std::make_unique<Component::SettingComponent>());
        panes.push_back(std::make_unique<Component::PreviewEditComponent>());
        panes.push_back(std::make_unique<Component::EffectColorSettingComponent>());
        panes.push_back(std::make_unique<Component::EffectTimeSettingComponent>());
        panes.push_back(std::make_unique<Component::EffectTextSettingComponent>());
        panes.push_back(std::make_unique<Component::SceneListComponent>());
        panes.push_back(std::make_unique<Component::ObjectListComponent>());
        panes.push_back(std::make_unique<Component::ExplorerComponent>(0));
        panes.push_back(std::make_unique<Component::LogComponent>());
        window->redraw();
        Platform::MainDispatcher::processEvents();
    }
    ~PaintedWindow()
    {
        panes.clear();
        window.reset();
        mouse.reset();
        Platform::MainDispatcher::processEvents();
        resources.reset();
        direct3D.reset();
        direct2D.reset();
        images.reset();
        settings.reset();
        Platform::MessageBox::setSink(nullptr);
    }
    PaintedWindow(const PaintedWindow&) = delete;
    PaintedWindow& operator=(const PaintedWindow&) = delete;

    // The back buffer's pixel as 0xRRGGBB.
    std::uint32_t pixel(std::int32_t x, std::int32_t y)
    {
        const Platform::ImageDrawTarget& buffer = window->getMainWindow().getBackBuffer();
        const std::uint8_t* p = buffer.bits() + static_cast<std::size_t>(y) * buffer.stride() + x * 4u;
        return (std::uint32_t{p[0]} << 16) | (std::uint32_t{p[1]} << 8) | p[2];
    }

    std::unique_ptr<Setting::SettingService> settings;
    std::unique_ptr<Media::ImageService> images;
    std::unique_ptr<Media::Direct2DService> direct2D;
    std::unique_ptr<Media::Direct3DService> direct3D;
    std::unique_ptr<Resource::ResourceService> resources;
    std::unique_ptr<Window::WindowMouseService> mouse;
    std::unique_ptr<Window::WindowService> window;
    std::vector<std::unique_ptr<Window::WindowClient>> panes;
};

PaintedWindow* painted = nullptr;

// Whether the window shows the default layout at 1920 × 1080: six panes
// shown, layout extents W = 1920 + 5 − 2 and H = 1080 + 5 − 24.
bool isDefaultLayout(Window::WindowService& window)
{
    std::int32_t shown = 0;
    for (Window::WindowClient* pane : window.getPanes())
        shown += pane->isHidden() ? 0 : 1;
    return shown == 6 && window.layoutWidth == kClientWidth + 3 && window.layoutHeight == kClientHeight - 19;
}

// The work happened: every shown pane filled with "Background" and its title
// written at (4, 4) in another colour.
void checkPainted(benchmark::State& state)
{
    Window::WindowService& window = *painted->window;
    const std::uint32_t background = painted->pixel(kClientWidth / 2, kClientHeight / 3);
    for (Window::WindowClient* pane : window.getPanes()) {
        if (pane->isHidden())
            continue;
        const Window::WindowClient::Rect& r = pane->getRect();
        if (painted->pixel(r.x + r.width / 2, r.y + r.height / 2) != background)
            state.SkipWithError("a pane was not filled");
        std::int32_t ink = 0;
        for (std::int32_t y = r.y + 4; y < r.y + 20; ++y)
            for (std::int32_t x = r.x + 4; x < r.x + 60; ++x)
                ink += painted->pixel(x, y) != background ? 1 : 0;
        if (ink == 0)
            state.SkipWithError("a title was not written");
    }
}

void BM_PaintAllDefaultLayout1080p(benchmark::State& state)
{
    Window::WindowService& window = *painted->window;
    if (!isDefaultLayout(window)) {
        state.SkipWithError("not the default layout at 1920 x 1080");
        return;
    }
    for (auto _ : state) {
        window.paintAll();
        // The end of the pass asked the widget to show the buffer: its paint
        // copies the buffer into the window.
        Platform::MainDispatcher::processEvents();
    }
    checkPainted(state);
}
// Single repaints, so the median and mean are over 200 repaints.
BENCHMARK(BM_PaintAllDefaultLayout1080p)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(200);

// The drawing into the back buffer alone, for comparison: the copy's share
// is the difference.
void BM_PaintAllIntoTheBufferOnly1080p(benchmark::State& state)
{
    Window::WindowService& window = *painted->window;
    if (!isDefaultLayout(window)) {
        state.SkipWithError("not the default layout at 1920 x 1080");
        return;
    }
    for (auto _ : state)
        window.paintAll();
    Platform::MainDispatcher::processEvents();
    checkPainted(state);
}
BENCHMARK(BM_PaintAllIntoTheBufferOnly1080p)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1)
    ->Repetitions(200);

} // namespace

int main(int argc, char** argv)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    benchmark::Initialize(&argc, argv);
    Platform::Application application(std::vector<std::string>{"bench_window_paint"});
    {
        BenchFolders folders("window-paint");
        PaintedWindow window;
        painted = &window;
        benchmark::RunSpecifiedBenchmarks();
        painted = nullptr;
    }
    benchmark::Shutdown();
    return 0;
}
