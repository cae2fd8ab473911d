// The object setting window focusing an object: an object of 30 filters with
// 10 items each is shown afresh (its panels and their 300 item controls
// rebuilt, laid out, and the pane painted into a 300 × 1080 image), after
// the pane showed nothing; the events that free the panels taken away run
// within the figure. The item controls are the bare ones of the
// control base (each row a content cell), so the figure is the window's own
// work: panels, title rows, layout, scroll range and painting. Reported in
// ms per focus: the median of 10 repetitions.
//
//   FONTCONFIG_FILE=tests/fonts.conf build/bench/bench_setting_window

#include "component/EffectItemBaseControl.h"
#include "component/SettingComponent.h"
#include "edit/Object.h"
#include "effect/EffectBase.h"
#include "effect/EffectItemCheck.h"
#include "effect/ItemControlFactory.h"
#include "media/Direct2DService.h"
#include "media/Direct3DService.h"
#include "media/ImageService.h"
#include "platform/Application.h"
#include "platform/Draw2D.h"
#include "platform/MainDispatcher.h"
#include "platform/MessageBox.h"
#include "resource/ResourceService.h"
#include "setting/SettingService.h"
#include "window/StyleBrushList.h"

#include "BenchFolders.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kFilters = 30;
constexpr int kItemsPerFilter = 10;
constexpr std::int32_t kPaneWidth = 300;
constexpr std::int32_t kPaneHeight = 1080;

class BenchFilter : public Effect::EffectBase {
public:
    BenchFilter() : EffectBase(L"ベンチフィルタ", Effect::EffectType::Filter, Effect::EffectMedia::Video)
    {
        for (int index = 0; index < kItemsPerFilter; ++index)
            checks[static_cast<std::size_t>(index)] =
                std::make_unique<Effect::EffectItemCheck>(items, L"項目" + std::to_wstring(index), false);
    }
    std::shared_ptr<EffectBase> create() override { return std::make_shared<BenchFilter>(); }
    std::array<std::unique_ptr<Effect::EffectItemCheck>, kItemsPerFilter> checks;
};

// Every check item gets the base's bound control, a row of the item pitch.
class BenchFactory : public Effect::ItemControlFactory {
public:
    std::shared_ptr<Component::EffectItemBaseControl> createControl(Effect::ItemControlType,
                                                                    Window::WindowControl* parent,
                                                                    const std::shared_ptr<Effect::EffectBase>& effect,
                                                                    Effect::EffectItem& item) override
    {
        return std::make_shared<Component::EffectItemControl<Effect::EffectItemCheck>>(
            *parent, effect, item.to<Effect::EffectItemCheck>(), Component::SettingComponent::getItemPitch());
    }
};

void BM_FocusObjectWithThirtyFilters(benchmark::State& state)
{
    Platform::MessageBox::setSink([](const Platform::MessageBox::Request&) { return Platform::MessageBox::kAnswerOk; });
    Setting::SettingService settings;
    Media::ImageService images;
    Media::Direct2DService direct2D;
    Media::Direct3DService direct3D;
    Resource::ResourceService resources;

    Platform::ImageDrawTarget image(kPaneWidth, kPaneHeight, Platform::ImageFormat::Rgba8Premultiplied);
    Media::RenderTargetWindow root;
    root.target = &image;
    Window::StyleBrushList brushes;
    brushes.renderTarget = &root;

    auto object = std::make_shared<Edit::Object>();
    object->start = 0;
    object->end = 299;
    for (int index = 0; index < kFilters; ++index)
        object->effects.push_back(std::make_shared<BenchFilter>());

    {
        Component::SettingComponent pane;
        BenchFactory factory;
        Effect::ItemControlFactory::install(&factory);
        pane.target = &image;
        pane.root = &root;
        pane.styleBrushList = &brushes;
        pane.rect = {0, 0, kPaneWidth, kPaneHeight};
        pane.procMove();
        for (auto _ : state) {
            pane.setObject(nullptr);
            pane.setObject(object);
            // The panels the first call took away are freed by the loop.
            Platform::MainDispatcher::processEvents();
            benchmark::DoNotOptimize(pane.contentHeight);
        }
        if (pane.panels.size() != static_cast<std::size_t>(kFilters) ||
            pane.panels.front()->itemControls.size() != static_cast<std::size_t>(kItemsPerFilter))
            state.SkipWithError("the panels were not built");
        state.counters["panels"] = static_cast<double>(pane.panels.size());
        state.counters["content_px"] = pane.contentHeight;
        Effect::ItemControlFactory::install(nullptr);
    }
}

} // namespace

BENCHMARK(BM_FocusObjectWithThirtyFilters)->Unit(benchmark::kMillisecond)->Repetitions(10)->ReportAggregatesOnly(true);

int main(int argc, char** argv)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    benchmark::Initialize(&argc, argv);
    Platform::Application application(std::vector<std::string>{"bench_setting_window"});
    {
        BenchSupport::BenchFolders folders("setting-window");
        benchmark::RunSpecifiedBenchmarks();
    }
    benchmark::Shutdown();
    return 0;
}
