// Reading an AVI file as playback does: a 1920×1080 30 fps MJPEG AVI with
// 10 seconds of 48 kHz stereo PCM, made once by the ffmpeg command line in a
// temporary folder, opened through the built-in AVI reader; each iteration
// reads its 300 frames in order and, once every 30 frames, the next second of
// audio. The "fps" counter is frames read per second of wall time.
#include "media/AudioBlockBuffer.h"
#include "media/ImageBuffer.h"
#include "plugin/io/BuiltInReaders.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

constexpr std::int32_t kFrames = 300;
constexpr std::int32_t kRate = 30;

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
            "ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i testsrc2=size=1920x1080:rate=30 "
            "-f lavfi -i sine=sample_rate=48000:frequency=440 -frames:v 300 -t 10 -ac 2 "
            "-c:v mjpeg -pix_fmt yuvj422p -q:v 3 -c:a pcm_s16le '" +
            made.string() + "'";
        return std::system(command.c_str()) == 0 ? made : std::filesystem::path();
    }();
    return file;
}

void BM_ReadMjpegAviInOrder(benchmark::State& state)
{
    const std::filesystem::path path = aviFile();
    if (path.empty()) {
        state.SkipWithError("ffmpeg could not make the file");
        return;
    }
    Plugin::AviFileReader reader;
    const auto file = reader.open(path.wstring(), 0);
    if (!file || !file->hasVideo() || !file->hasAudio() || file->frameCount != kFrames || file->width != 1920 ||
        file->height != 1080 || file->sampleRate != 48000) {
        state.SkipWithError("the reader did not open the file as made");
        return;
    }
    bool complete = true;
    for (auto _ : state) {
        for (std::int32_t frame = 0; frame < kFrames; ++frame) {
            if (frame % kRate == 0) {
                const auto audio = file->readAudio(frame / kRate);
                complete &= audio && audio->samples == 48000;
                benchmark::DoNotOptimize(audio);
            }
            const auto image = file->readVideo(frame);
            complete &= image && image->width == 1920 && image->height == 1080;
            benchmark::DoNotOptimize(image);
        }
    }
    if (!complete)
        state.SkipWithError("a frame or an audio block did not come out");
    state.counters["fps"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kFrames, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ReadMjpegAviInOrder)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
