// Building the waveform of a 10-minute stereo WAV (made by ffmpeg) through
// the audio cache, from nothing stored each time.
#include "cache/AudioCache.h"
#include "cache/WaveformCache.h"

#include "media/WaveformBuffer.h"
#include "plugin/io/InputService.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace {

// Making the file before the loop and checking the result after it keeps both out of the measured
// time, which covers buildWaveform alone.
void BM_WaveformTenMinutesStereo(benchmark::State& state)
{
    const std::filesystem::path path = std::filesystem::temp_directory_path() / "vomira2-bench-waveform.wav";
    // The file name is fixed, so -y lets ffmpeg overwrite one left by an earlier run instead of
    // asking.
    const std::string command =
        "ffmpeg -hide_banner -loglevel error -y -f lavfi -i "
        "'sine=f=440:r=48000,aformat=channel_layouts=stereo' -t 600 " +
        path.string();
    if (std::system(command.c_str()) != 0)
        throw std::runtime_error("ffmpeg failed");
    Plugin::InputService input;
    Cache::AudioCache audio;
    audio.setCacheSize(1024);
    Cache::WaveformCache waveforms(nullptr, &audio);
    const Cache::WaveformCacheKey key{path.wstring(), 0};
    for (auto _ : state) {
        state.PauseTiming();
        // Samples, columns and open files all go, so no pass starts with what the one before left;
        // the pause keeps this clearing uncounted.
        audio.getStore().removeIf([](const Cache::AudioCacheKey&) { return true; });
        waveforms.getStore().removeIf([](const Cache::WaveformCacheKey&) { return true; });
        input.closeAllFiles();
        state.ResumeTiming();
        waveforms.buildWaveform(key);
    }
    // The last pass's waveform is still stored here: 600 seconds at 128 columns each make 76800.
    auto built = waveforms.getStore().find(key);
    if (!built || built->columnCount != 600 * 128)
        throw std::runtime_error("waveform not built");
    std::filesystem::remove(path);
}
BENCHMARK(BM_WaveformTenMinutesStereo)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
