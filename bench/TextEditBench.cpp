// One keystroke in the text edit: a character typed into a 500-line text
// (60 characters a line) in a 1920 × 600 editor, which inserts it, lays the
// whole text out again, keeps the caret in view and paints the field into
// an image (background, outline, the visible lines and the caret). Reported
// in ms per keystroke; the check at the end makes sure every character
// landed and the caret's line was scrolled into view.
//
// Runs without a display (QT_QPA_PLATFORM=offscreen by default), on a
// private install and data folder holding the shipped setting files. Run
// with the test font set for figures comparable between machines:
//
//   FONTCONFIG_FILE=tests/fonts.conf build/bench/bench_text_edit --benchmark_report_aggregates_only=true

#include "control/EditControl.h"
#include "media/Direct2DService.h"
#include "media/Direct3DService.h"
#include "media/RenderTarget.h"
#include "platform/Application.h"
#include "platform/Draw2D.h"
#include "platform/MessageBox.h"
#include "resource/ResourceService.h"
#include "setting/SettingService.h"
#include "system/FileName.h"
#include "window/ControlArea.h"
#include "window/StyleBrushList.h"

#include "BenchFolders.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

namespace {

constexpr std::int32_t kWidth = 1920;
constexpr std::int32_t kHeight = 600;

using BenchSupport::BenchFolders;

void BM_TypeOneCharacter(benchmark::State& state)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    BenchFolders folders("text-edit");
    Platform::Application application({"bench_text_edit"});
    Platform::MessageBox::setSink([](const Platform::MessageBox::Request&) { return Platform::MessageBox::kAnswerOk; });
    {
        Setting::SettingService settings;
        Media::Direct2DService direct2D;
        Media::Direct3DService direct3D;
        Resource::ResourceService resources;

        Platform::ImageDrawTarget buffer(kWidth, kHeight, Platform::ImageFormat::Rgba8Premultiplied);
        Media::RenderTargetWindow root;
        root.target = &buffer;
        Window::StyleBrushList brushes;
        brushes.renderTarget = &root;
        Window::WindowMouse::Rect pane{0, 0, kWidth, kHeight};
        Window::ControlArea area{&pane, &pane};
        Control::EditControl edit(area, 0, 0, 0, 0);
        edit.target = &buffer;
        edit.root = &root;
        edit.styleBrushList = &brushes;
        edit.setRect(0, 0, kWidth, kHeight);

        std::wstring text;
        for (int line = 0; line < 500; ++line) {
            text += L"line " + std::to_wstring(line) + L": ";
            text.append(60 - 8, static_cast<wchar_t>(L'a' + line % 26));
            text += L'\n';
        }
        edit.text = text;
        edit.caret = static_cast<std::int32_t>(text.size() / 2); // the middle of line 250
        edit.updateLayout();
        edit.setFocus(true, true);
        edit.updateScroll();
        edit.procPaint();

        const std::size_t before = edit.text.size();
        std::int64_t typed = 0;
        for (auto _ : state) {
            edit.procChar(u'x');
            ++typed;
        }
        if (edit.text.size() != before + static_cast<std::size_t>(typed))
            state.SkipWithError("a typed character was lost");
        else if (edit.scrollY <= 0)
            state.SkipWithError("the caret in the middle of the text was not scrolled to");
        edit.blinkTimer.clear();
    }
    Platform::MessageBox::setSink(nullptr);
}
BENCHMARK(BM_TypeOneCharacter)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
