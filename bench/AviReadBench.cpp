// Reading AVI files as playback and scrubbing do, each made once by the ffmpeg
// command line in a temporary folder and opened through the built-in AVI
// reader:
// - a 1920×1080 30 fps MJPEG AVI with 10 seconds of 48 kHz stereo PCM; each
//   iteration reads its 300 frames in order and, once every 30 frames, the
//   next second of audio;
// - a 1920×1080 30 fps MPEG-4 AVI with two B-frames between references and a
//   key frame every 12 frames (chunks stored in decoding order); one
//   iteration reads its 300 frames in order, another opens it and reads 30
//   frames spread over the file in a shuffled order (most of them seeks).
// The "fps" counter is frames read per second of wall time.
#include "media/AudioBlockBuffer.h"
#include "media/ImageBuffer.h"
#include "plugin/io/BuiltInReaders.h"
#include "plugin/io/InputFile.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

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

InputFolder& inputFolder()
{
    static InputFolder folder;
    return folder;
}

// The AVI file made by ffmpeg with the arguments; empty when it could not.
std::filesystem::path makeAvi(const char* name, const std::string& arguments)
{
    if (inputFolder().path.empty())
        return {};
    const std::filesystem::path made = inputFolder().path / name;
    const std::string command =
        "ffmpeg -nostdin -hide_banner -loglevel error -y " + arguments + " '" + made.string() + "'";
    return std::system(command.c_str()) == 0 ? made : std::filesystem::path();
}

// The AVI files, made on first use.
std::filesystem::path aviFile()
{
    static const std::filesystem::path file =
        makeAvi("movie.avi",
                "-f lavfi -i testsrc2=size=1920x1080:rate=30 "
                "-f lavfi -i sine=sample_rate=48000:frequency=440 -frames:v 300 -t 10 -ac 2 "
                "-c:v mjpeg -pix_fmt yuvj422p -q:v 3 -c:a pcm_s16le");
    return file;
}

std::filesystem::path bFrameFile()
{
    static const std::filesystem::path file = makeAvi(
        "bframes.avi", "-f lavfi -i testsrc2=size=1920x1080:rate=30 -frames:v 300 -c:v mpeg4 -q:v 3 -g 12 -bf 2");
    return file;
}

// The B-frame file opened, or empty with the benchmark skipped.
std::shared_ptr<Plugin::InputFile> openBFrameFile(benchmark::State& state)
{
    const std::filesystem::path path = bFrameFile();
    if (path.empty()) {
        state.SkipWithError("ffmpeg could not make the file");
        return nullptr;
    }
    Plugin::AviFileReader reader;
    auto file = reader.open(path.wstring(), 0);
    if (!file || !file->hasVideo() || file->frameCount != kFrames || file->width != 1920 || file->height != 1080) {
        state.SkipWithError("the reader did not open the file as made");
        return nullptr;
    }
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

void BM_ReadBFrameAviInOrder(benchmark::State& state)
{
    const auto file = openBFrameFile(state);
    if (!file)
        return;
    bool complete = true;
    for (auto _ : state) {
        for (std::int32_t frame = 0; frame < kFrames; ++frame) {
            const auto image = file->readVideo(frame);
            complete &= image && image->width == 1920 && image->height == 1080;
            benchmark::DoNotOptimize(image);
        }
    }
    if (!complete)
        state.SkipWithError("a frame did not come out");
    state.counters["fps"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kFrames, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ReadBFrameAviInOrder)->Unit(benchmark::kMillisecond)->UseRealTime();

// The file opened afresh for every iteration: what the reader learns of the
// stream while seeking counts for the first seeks too.
void BM_SeekBFrameAvi(benchmark::State& state)
{
    if (!openBFrameFile(state))
        return;
    // Every tenth frame, shuffled: most reads seek.
    std::vector<std::int32_t> frames;
    for (std::int32_t frame = 5; frame < kFrames; frame += 10)
        frames.push_back(frame);
    std::shuffle(frames.begin(), frames.end(), std::mt19937(7));
    bool complete = true;
    for (auto _ : state) {
        const auto file = openBFrameFile(state);
        if (!file)
            return;
        for (std::int32_t frame : frames) {
            const auto image = file->readVideo(frame);
            complete &= image && image->width == 1920 && image->height == 1080;
            benchmark::DoNotOptimize(image);
        }
    }
    if (!complete)
        state.SkipWithError("a frame did not come out");
    state.counters["fps"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * frames.size(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SeekBFrameAvi)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
