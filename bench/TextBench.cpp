// Text conversion runs on every file read and every ini line: measure the
// UTF-8 <-> wide round trip and the legacy code-page decoder on 1 MiB.
#include "system/StringHelper.h"

#include <benchmark/benchmark.h>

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

} // namespace
