// Building the timeline's object-add popup, as every opening does: the
// registry's list sorted by order, 300 definitions placed in 20 folders
// (each with a subfolder) and the native menu made and destroyed. Reports
// the median of the repetitions; the built menu is counted, so a menu that
// came out empty fails the run.
#include "menu/ObjectAddMenu.h"

#include "effect/registry/EffectService.h"
#include "platform/Application.h"
#include "platform/MessageBox.h"
#include "platform/NativeMenu.h"
#include "setting/SettingService.h"
#include "window/PopupMenu.h"

#include "BenchFolders.h"
#include "menu/MenuTestEffects.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace {

// Entries below menu, submenus' entries included, submenu items not.
std::size_t countEntries(Platform::MenuHandle menu)
{
    std::size_t count = 0;
    for (const Platform::NativeMenu::ItemInfo& item : Platform::NativeMenu::items(menu))
        count += item.subMenu != nullptr ? countEntries(item.subMenu) : (item.separator ? 0 : 1);
    return count;
}

void BM_ObjectAddMenu(benchmark::State& state)
{
    std::size_t entries = 0;
    for (auto _ : state) {
        Window::PopupMenu popup;
        Menu::createObjectAddMenu(popup, 3, 100, 200);
        state.PauseTiming();
        entries = countEntries(popup.getHandle());
        state.ResumeTiming();
    }
    if (entries != 300)
        state.SkipWithError("the menu does not hold the 300 definitions");
    state.counters["entries"] = static_cast<double>(entries);
}
BENCHMARK(BM_ObjectAddMenu)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(20)
    ->Repetitions(15)
    ->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char** argv)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    benchmark::Initialize(&argc, argv);
    Platform::Application application(std::vector<std::string>{"bench_popup_menus"});
    {
        BenchSupport::BenchFolders folders("popup-menus");
        // The registry's start-up boxes go nowhere.
        Platform::MessageBox::setSink(
            [](const Platform::MessageBox::Request&) { return Platform::MessageBox::kAnswerOk; });
        auto settings = std::make_unique<Setting::SettingService>();
        auto registry = std::make_unique<Effect::EffectService>();
        MenuTest::hideRegistered(*registry);
        std::deque<std::wstring> names;
        MenuTest::registerLargeMenu(*registry, names);
        benchmark::RunSpecifiedBenchmarks();
        registry.reset();
        settings.reset();
        Platform::MessageBox::setSink({});
    }
    benchmark::Shutdown();
    return 0;
}
