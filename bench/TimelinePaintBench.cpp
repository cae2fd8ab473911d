// The timeline's object area painting a busy scene: a 1200 × 600 area (25
// rows at the shipped style's 24-pixel layers) over 20 layers of 5000 video
// objects each, 100 frames long every 120 frames (600 000 frames per layer),
// drawn into a back buffer with the shipped style.
//
//   BM_PaintArea/zoom      one whole repaint of the area (every row);
//   BM_CursorOverlays/zoom 30 playback-cursor steps the way the timeline
//                          takes the player's frames: put back the saved
//                          strip, draw the cursor over a new one;
//   BM_RowRepaints/zoom    30 repaints of one full row, the least a cursor
//                          step would cost without the overlay.
//
// At zoom 20 a pixel column holds 500 frames, so every row shares its
// columns among about four objects; at zoom 10000 a pixel is a frame and
// the ten visible objects of a row show their names. Reported in ms: the
// median over 50 runs. Each checks what it drew: a bar pixel between the
// two colours of "ObjectVideo", and the cursor in "PlayerCursor".
//
//   FONTCONFIG_FILE=tests/fonts.conf build/bench/bench_timeline_paint --benchmark_report_aggregates_only=true

#include "component/EditComponent.h"
#include "control/ScrollBarControl.h"
#include "edit/EditService.h"
#include "edit/Scene.h"
#include "edit/UpdateSection.h"
#include "effect/EffectBase.h"
#include "effect/registry/EffectService.h"
#include "event/EventService.h"
#include "media/Direct2DService.h"
#include "media/Direct3DService.h"
#include "platform/Application.h"
#include "platform/Draw2D.h"
#include "platform/MessageBox.h"
#include "render/RenderWorkerBase.h"
#include "resource/ResourceService.h"
#include "setting/SettingService.h"
#include "undo/UndoService.h"
#include "window/StyleBrushList.h"

#include "BenchFolders.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr std::int32_t kAreaWidth = 1200;
constexpr std::int32_t kAreaHeight = 600;
constexpr std::int32_t kLayers = 20;
constexpr std::int32_t kObjectsPerLayer = 5000;
constexpr std::int32_t kPitch = 120;
constexpr std::int32_t kLength = 100;
constexpr int kSteps = 30;

using BenchSupport::BenchFolders;

// A video input without items: the objects stay small, their bars and
// names are those of any picture object.
const wchar_t* const kBenchInput = L"ベンチ映像";
class BenchInput : public Effect::EffectBase {
public:
    BenchInput() : EffectBase(kBenchInput, Effect::EffectType::Input, Effect::EffectMedia::Video)
    {
        objectClass = Effect::EffectMedia::Video;
    }
    std::shared_ptr<EffectBase> create() override { return std::make_shared<BenchInput>(); }
};

// Whether every channel of rgb lies between those of a and b.
bool between(std::uint32_t rgb, std::uint32_t a, std::uint32_t b)
{
    for (int shift = 0; shift <= 16; shift += 8) {
        const auto channel = [shift](std::uint32_t c) { return (c >> shift) & 0xFFu; };
        if (channel(rgb) < std::min(channel(a), channel(b)) || channel(rgb) > std::max(channel(a), channel(b)))
            return false;
    }
    return true;
}

// The services the pane draws with, the scene and the timeline pane laid
// out so its object area is 1200 × 600, drawing into a back buffer.
class PaintedTimeline {
public:
    PaintedTimeline()
    {
        Platform::MessageBox::setSink(
            [](const Platform::MessageBox::Request&) { return Platform::MessageBox::kAnswerOk; });
        settings = std::make_unique<Setting::SettingService>();
        direct2D = std::make_unique<Media::Direct2DService>();
        direct3D = std::make_unique<Media::Direct3DService>();
        resources = std::make_unique<Resource::ResourceService>();
        registry = std::make_unique<Effect::EffectService>();
        registry->registerEffect<BenchInput>();
        hub = std::make_unique<Event::EventService>();
        undo = std::make_unique<Undo::UndoService>();
        edit = std::make_unique<Edit::EditService>();
        {
            Edit::UpdateSection scope(*edit);
            scope.updateLayer = true;
            for (std::int32_t layer = 0; layer < kLayers; ++layer)
                for (std::int32_t k = 0; k < kObjectsPerLayer; ++k)
                    scope.scene->createObjectByEffect(kBenchInput, layer, k * kPitch, k * kPitch + kLength - 1);
        }

        root.target = &image;
        brushes.renderTarget = &root;
        pane = std::make_unique<Component::EditComponent>();
        pane->target = &image;
        pane->root = &root;
        pane->styleBrushList = &brushes;
        bindArea(pane->controlArea);
        // The pane's own parts around the area: header, ruler, scroll bars.
        pane->rect = {0, 0, kAreaWidth, kAreaHeight};
        pane->procMove();
        const Window::WindowMouse::Rect& first = area().unclippedRect;
        pane->rect = {0, 0, 2 * kAreaWidth - first.width, 2 * kAreaHeight - first.height};
        pane->procMove();
        if (area().unclippedRect.width != kAreaWidth || area().unclippedRect.height != kAreaHeight)
            throw std::runtime_error("the object area is not 1200 x 600");
    }
    ~PaintedTimeline()
    {
        pane.reset();
        edit.reset();
        undo.reset();
        hub.reset();
        registry.reset();
        resources.reset();
        direct3D.reset();
        direct2D.reset();
        settings.reset();
        Platform::MessageBox::setSink(nullptr);
    }
    PaintedTimeline(const PaintedTimeline&) = delete;
    PaintedTimeline& operator=(const PaintedTimeline&) = delete;

    Component::EditLayerObjectControl& area() { return pane->layerObject; }
    Edit::Scene& scene() { return *edit->getCurrentScene(); }

    // Shows the scene from frame 0 at the zoom, painted once.
    void show(std::int32_t zoom)
    {
        // The pane takes the zoom as its zoom gauge gives it.
        scene().displayFrame = 0;
        scene().cursorFrame = 0;
        Edit::FrameZoom wanted = scene().zoom;
        wanted.set(zoom);
        pane->applyZoom(wanted);
        area().restoreStrip();
        area().procPaint();
    }

    // The back buffer's pixel at area (x, y) as 0xRRGGBB.
    std::uint32_t pixel(std::int32_t x, std::int32_t y) const
    {
        const Window::WindowMouse::Rect& r = pane->layerObject.unclippedRect;
        const std::uint8_t* p = image.bits() + static_cast<std::size_t>(r.y + y) * image.stride() + (r.x + x) * 4u;
        return (std::uint32_t{p[0]} << 16) | (std::uint32_t{p[1]} << 8) | p[2];
    }

    std::unique_ptr<Setting::SettingService> settings;
    std::unique_ptr<Media::Direct2DService> direct2D;
    std::unique_ptr<Media::Direct3DService> direct3D;
    std::unique_ptr<Resource::ResourceService> resources;
    std::unique_ptr<Effect::EffectService> registry;
    std::unique_ptr<Event::EventService> hub;
    std::unique_ptr<Undo::UndoService> undo;
    std::unique_ptr<Edit::EditService> edit;
    Platform::ImageDrawTarget image{2 * kAreaWidth, 2 * kAreaHeight, Platform::ImageFormat::Rgba8Premultiplied};
    Media::RenderTargetWindow root;
    Window::StyleBrushList brushes;
    std::unique_ptr<Component::EditComponent> pane;

private:
    void bindArea(Window::ControlArea& controls)
    {
        for (Window::WindowControl* control : controls.controls) {
            if (auto* drawing = dynamic_cast<Window::WindowControlRenderTarget*>(control)) {
                drawing->target = &image;
                drawing->root = &root;
                drawing->styleBrushList = &brushes;
            }
            if (auto* bar = dynamic_cast<Control::ScrollBarControl*>(control))
                bindArea(bar->ownArea);
        }
    }
};

PaintedTimeline* painted = nullptr;

// The shipped "ObjectVideo" gradient's ends and "PlayerCursor".
constexpr std::uint32_t kVideoFirst = 0x3d6fa8;
constexpr std::uint32_t kVideoLast = 0x2a4f7a;
constexpr std::uint32_t kPlayerCursor = 0x50c050;

// A bar pixel of row 0 near the top of its bars, right of any name: at
// zoom 10000 the first object's [0, 100), else column 600.
void checkBar(benchmark::State& state, std::int32_t zoom)
{
    const std::int32_t x = zoom == 10000 ? 90 : 600;
    if (!between(painted->pixel(x, 7), kVideoFirst, kVideoLast))
        state.SkipWithError("no bar where one was drawn");
}

void BM_PaintArea(benchmark::State& state)
{
    const auto zoom = static_cast<std::int32_t>(state.range(0));
    painted->show(zoom);
    for (auto _ : state)
        painted->area().procPaint();
    checkBar(state, zoom);
}

// The player moves one frame a step over the first objects' frames, which
// stay in view at both zooms.
void BM_CursorOverlays(benchmark::State& state)
{
    const auto zoom = static_cast<std::int32_t>(state.range(0));
    painted->show(zoom);
    Edit::Scene& scene = painted->scene();
    const std::int32_t framesPerStep = zoom == 10000 ? 1 : 500;
    // Playback's first frame repaints the area and leaves its cursor's
    // strip saved; the steps after it are the overlays measured.
    std::int32_t frame = 0;
    scene.playStartFrame = frame;
    painted->hub->fire<Event::EventService::VideoFrameReady>(Render::RenderTaskType::Playback, frame);
    if (!painted->area().hasSavedStrip()) {
        state.SkipWithError("the first cursor saved no strip");
        return;
    }
    for (auto _ : state) {
        for (int step = 0; step < kSteps; ++step) {
            frame = (step + 1) * framesPerStep;
            scene.playStartFrame = frame;
            painted->hub->fire<Event::EventService::VideoFrameReady>(Render::RenderTaskType::Playback, frame);
        }
    }
    const std::int32_t x = painted->pane->getAxis().x(frame);
    if (painted->pixel(x, 300) != kPlayerCursor)
        state.SkipWithError("the cursor was not drawn");
    painted->area().restoreStrip();
    checkBar(state, zoom);
}

void BM_RowRepaints(benchmark::State& state)
{
    const auto zoom = static_cast<std::int32_t>(state.range(0));
    painted->show(zoom);
    for (auto _ : state)
        for (int step = 0; step < kSteps; ++step)
            painted->area().drawLayerRow(step % kLayers);
    checkBar(state, zoom);
}

// Single runs, so the median is over 50 of them.
BENCHMARK(BM_PaintArea)->Arg(20)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(50);
BENCHMARK(BM_CursorOverlays)->Arg(20)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(50);
BENCHMARK(BM_RowRepaints)->Arg(20)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(50);

} // namespace

int main(int argc, char** argv)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    benchmark::Initialize(&argc, argv);
    Platform::Application application(std::vector<std::string>{"bench_timeline_paint"});
    {
        BenchFolders folders("timeline-paint");
        PaintedTimeline timeline;
        painted = &timeline;
        benchmark::RunSpecifiedBenchmarks();
        painted = nullptr;
    }
    benchmark::Shutdown();
    return 0;
}
