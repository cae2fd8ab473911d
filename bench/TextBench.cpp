// Text conversion runs on every file read and every ini line: measure the
// UTF-8 <-> wide round trip and the legacy code-page decoder on 1 MiB. Text
// objects: lay out and draw 100 lines of mixed Japanese and Latin text at
// 48 px with a border into a 1920 × 1080 work texture, and measure a 1 MiB
// text of such lines, as a pasted subtitle file would be (goal: under 1 s;
// run with the test font set: FONTCONFIG_FILE=tests/fonts.conf,
// QT_QPA_PLATFORM=offscreen).
//
//   build/bench/bench_text --benchmark_repetitions=5 --benchmark_report_aggregates_only=true

#include "media/Direct2DService.h"
#include "media/Direct3DService.h"
#include "media/ResourceBuffer.h"
#include "media/TextDraw.h"
#include "platform/GpuTexture.h"
#include "platform/MessageBox.h"
#include "resource/ResourceService.h"
#include "system/StringHelper.h"

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace {

std::string mixedUtf8(size_t bytes)
{
    std::string text;
    while (text.size() < bytes)
        text += "ascii text, かな漢字, emoji \xF0\x9F\x98\x80\n";
    return text;
}

void BM_Utf8ToWide(benchmark::State& state)
{
    std::string text = mixedUtf8(1 << 20);
    std::wstring wide;
    for (auto _ : state) {
        System::toWideString(text.c_str(), wide);
        benchmark::DoNotOptimize(wide.data());
    }
    if (wide.empty())
        state.SkipWithError("nothing converted");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_Utf8ToWide);

void BM_WideToUtf8(benchmark::State& state)
{
    std::wstring wide = System::toWideString(mixedUtf8(1 << 20));
    std::string text;
    for (auto _ : state) {
        System::toUtf8String(wide.c_str(), text);
        benchmark::DoNotOptimize(text.data());
    }
    if (text.empty())
        state.SkipWithError("nothing converted");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_WideToUtf8);

void BM_LegacyToWide(benchmark::State& state)
{
    // "あいう" in code page 932, repeated.
    std::string legacy;
    while (legacy.size() < (1u << 20))
        legacy += "\x82\xa0\x82\xa2\x82\xa4 abc\r\n";
    std::wstring wide;
    for (auto _ : state) {
        wide = System::fromLegacyString(legacy);
        benchmark::DoNotOptimize(wide.data());
    }
    if (wide.find(L'\u3042') == std::wstring::npos)
        state.SkipWithError("legacy text not decoded");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(legacy.size()));
}
BENCHMARK(BM_LegacyToWide);

// The GPU services and the font registry, made once for the text drawing
// benchmark, without settings; the start-up warning box goes nowhere.
struct TextServices {
    TextServices()
    {
        Platform::MessageBox::setSink(
            [](const Platform::MessageBox::Request&) { return Platform::MessageBox::kAnswerOk; });
        direct3D = std::make_unique<Media::Direct3DService>();
        resources = std::make_unique<Resource::ResourceService>();
        direct2D = std::make_unique<Media::Direct2DService>();
    }
    std::unique_ptr<Media::Direct3DService> direct3D;
    std::unique_ptr<Resource::ResourceService> resources;
    std::unique_ptr<Media::Direct2DService> direct2D;
};

TextServices& textServices()
{
    static TextServices services;
    return services;
}

void BM_TextLayoutAndDraw(benchmark::State& state)
{
    TextServices& services = textServices();
    std::wstring text;
    for (int line = 0; line < 100; ++line)
        text += L"字幕テキスト Subtitle text 縁取り<#ff8000>文字<#> 123\n";
    const Media::ColorF white{1.0f, 1.0f, 1.0f, 1.0f};
    const Media::ColorF black{0.0f, 0.0f, 0.0f, 1.0f};
    Media::Direct3DService::Lock lock(*services.direct3D->device);
    Media::ResourceBuffer target(1920, 1080);
    std::int32_t characters = 0;
    for (auto _ : state) {
        // "縁取り文字": border 0.15 × size, round strokes.
        Media::TextDraw draw(text.c_str(), L"Noto Sans CJK JP", 48.0f, 0.15f, 0.0f, true, false, false, false, 0.0f,
                             0.0f, 0.0f, 0.0, 0.0, white, black);
        draw.drawLines(nullptr);
        draw.draw(target);
        characters = draw.charIndex;
    }
    services.direct3D->device->finish();
    // The work happened: every character laid out, ink in the texture.
    if (characters < 100 * 30)
        state.SkipWithError("text not laid out");
    const std::vector<float> texels = target.texture->readFloat();
    double ink = 0.0;
    for (std::size_t index = 3; index < texels.size(); index += 4)
        ink += texels[index];
    if (ink < 1000.0)
        state.SkipWithError("nothing drawn");
    state.counters["characters"] = characters;
}
BENCHMARK(BM_TextLayoutAndDraw)->Unit(benchmark::kMillisecond);

// The first pass alone over 2^20 characters: the lines of the case above,
// repeated, with their tags, then as many lines holding a "<" that starts no
// tag and no ">" anywhere after it.
void BM_TextMeasureOneMebibyte(benchmark::State& state)
{
    textServices();
    const std::size_t half = std::size_t{1} << 19;
    std::wstring text;
    text.reserve(2 * half + 64);
    while (text.size() < half)
        text += L"字幕テキスト Subtitle text 縁取り<#ff8000>文字<#> 123\n";
    text.resize(half);
    while (text.size() < 2 * half)
        text += L"字幕テキスト Subtitle text 1 < 2, a <= b 縁取り文字\n";
    text.resize(2 * half);
    const Media::ColorF white{1.0f, 1.0f, 1.0f, 1.0f};
    const Media::ColorF black{0.0f, 0.0f, 0.0f, 1.0f};
    std::size_t lines = 0;
    std::int32_t characters = 0;
    for (auto _ : state) {
        Media::TextDraw draw(text.c_str(), L"Noto Sans CJK JP", 48.0f, 0.15f, 0.0f, true, false, false, false, 0.0f,
                             0.0f, 0.0f, 0.0, 0.0, white, black);
        draw.drawLines(nullptr);
        lines = draw.lineRecords.size();
        characters = draw.charIndex;
        benchmark::DoNotOptimize(draw.width);
    }
    if (lines < 2 * half / 64)
        state.SkipWithError("text not laid out");
    state.counters["lines"] = static_cast<double>(lines);
    state.counters["characters"] = characters;
}
BENCHMARK(BM_TextMeasureOneMebibyte)->Unit(benchmark::kMillisecond);

} // namespace
