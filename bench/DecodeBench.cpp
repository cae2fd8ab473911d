// Decoding of compressed AVI/WAV streams: one 1920×1080 MJPEG frame to YUY2,
// and one second of 48 kHz stereo IMA ADPCM to planar float. The inputs are
// made once by the ffmpeg command line in a temporary folder.
#include "media/AudioBlockBuffer.h"
#include "media/AudioDecompressor.h"
#include "media/InterleavedAudioBlock.h"
#include "media/VideoDecompressor.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// A temporary folder holding the inputs, removed with them.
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

Bytes makeWithFfmpeg(const InputFolder& folder, const std::string& name, const std::string& arguments)
{
    if (folder.path.empty())
        return {};
    const std::filesystem::path file = folder.path / name;
    const std::string command =
        "ffmpeg -nostdin -hide_banner -loglevel error -y " + arguments + " '" + file.string() + "'";
    if (std::system(command.c_str()) != 0)
        return {};
    std::ifstream input(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(input), std::istreambuf_iterator<char>()};
}

std::uint32_t readU32(const Bytes& bytes, std::size_t offset)
{
    return bytes[offset] | bytes[offset + 1] << 8 | bytes[offset + 2] << 16 |
           static_cast<std::uint32_t>(bytes[offset + 3]) << 24;
}

// The data of a top-level chunk of a WAV file.
Bytes waveChunk(const Bytes& file, const char* id)
{
    std::size_t offset = 12;
    while (offset + 8 <= file.size()) {
        const std::uint32_t size = readU32(file, offset + 4);
        if (std::memcmp(file.data() + offset, id, 4) == 0 && offset + 8 + size <= file.size())
            return Bytes(file.begin() + static_cast<std::ptrdiff_t>(offset + 8),
                         file.begin() + static_cast<std::ptrdiff_t>(offset + 8 + size));
        offset += 8 + size + (size & 1);
    }
    return {};
}

void BM_DecodeMjpegFrameToYuy2(benchmark::State& state)
{
    InputFolder folder;
    const Bytes jpeg = makeWithFfmpeg(folder, "frame.mjpeg",
                                      "-f lavfi -i testsrc2=size=1920x1080:rate=1 -frames:v 1 -c:v mjpeg "
                                      "-pix_fmt yuvj422p -q:v 3 -f mjpeg");
    if (jpeg.empty()) {
        state.SkipWithError("ffmpeg could not make the frame");
        return;
    }
    // A bitmap info header: 1920×1080, 24 bits, "MJPG".
    Bytes header(40, 0);
    const std::uint32_t fields[] = {40, 1920, 1080};
    std::memcpy(header.data(), fields, sizeof(fields));
    header[12] = 1;
    header[14] = 24;
    std::memcpy(header.data() + 16, "MJPG", 4);

    Media::VideoDecompressor decompressor;
    decompressor.format.allocMemory(40);
    std::memcpy(decompressor.format.getData(), header.data(), 40);
    if (!decompressor.openCodec() || !decompressor.begin(Media::VideoDecompressor::kCompressionYuy2, 16)) {
        state.SkipWithError("no MJPEG decoder");
        return;
    }
    bool decoded = true;
    for (auto _ : state) {
        decoded &= decompressor.decode(jpeg.data(), static_cast<std::uint32_t>(jpeg.size()), false);
        benchmark::DoNotOptimize(decompressor.destinationBuffer.getData());
    }
    // The frame really came out: a 1080p YUY2 picture that is not all zero.
    const std::uint8_t* pixels = decompressor.destinationBuffer.getData();
    const std::uint32_t size = decompressor.destinationBuffer.getSize();
    if (!decoded || size != 1920u * 2 * 1080 || std::all_of(pixels, pixels + size, [](auto b) { return b == 0; }))
        state.SkipWithError("the frame did not decode");
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(BM_DecodeMjpegFrameToYuy2)->Unit(benchmark::kMillisecond);

void BM_DecodeAdpcmSecondToFloat(benchmark::State& state)
{
    InputFolder folder;
    const Bytes wave = makeWithFfmpeg(folder, "second.wav",
                                      "-f lavfi -i \"aevalsrc=0.9*sin(440*2*PI*t)|0.5*sin(1234*2*PI*t*t):"
                                      "s=48000:d=1\" -c:a adpcm_ima_wav");
    const Bytes format = waveChunk(wave, "fmt ");
    const Bytes data = waveChunk(wave, "data");
    if (format.empty() || data.empty()) {
        state.SkipWithError("ffmpeg could not make the stream");
        return;
    }
    Media::AudioDecompressor decompressor;
    decompressor.format.allocMemory(static_cast<std::uint32_t>(format.size()));
    std::memcpy(decompressor.format.getData(), format.data(), format.size());
    if (!decompressor.initialize()) {
        state.SkipWithError("no IMA ADPCM decoder");
        return;
    }
    // The decoded PCM goes into an interleaved block that the audio buffer
    // turns into planar float, as a reader hands it on.
    Media::InterleavedAudioBlock block;
    block.describe(decompressor.destinationFormat);
    const std::uint32_t capacity = decompressor.destinationBuffer.getSize();
    block.bytes.allocMemory(capacity);
    Media::AudioBlockBuffer floats;
    for (auto _ : state) {
        decompressor.dropSourceData();
        decompressor.insertSourceData(data.data(), static_cast<std::uint32_t>(data.size()));
        block.bytes.allocMemory(capacity); // within the capacity: no new block
        std::uint32_t taken = 0;
        do {
            decompressor.decode();
            const std::uint32_t count = std::min(decompressor.producedBytes, capacity - taken);
            std::memcpy(block.bytes.getData() + taken, decompressor.destinationBuffer.getData(), count);
            taken += count;
        } while (decompressor.producedBytes > 0);
        block.bytes.allocMemory(taken);
        floats.convertFrom(block);
        benchmark::DoNotOptimize(floats.getChannelData(0));
        benchmark::DoNotOptimize(floats.getChannelData(1));
    }
    // One second came out (IMA blocks may pad the end by less than a block),
    // as two channels that are not silent.
    const std::uint32_t samples = floats.samples;
    const float* left = floats.getChannelData(0);
    if (samples < 48000 || samples > 48000 + 2048 || floats.channels != 2 ||
        std::all_of(left, left + samples, [](float value) { return value == 0.0f; }))
        state.SkipWithError("the second did not decode");
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * samples);
}
BENCHMARK(BM_DecodeAdpcmSecondToFloat)->Unit(benchmark::kMicrosecond);

} // namespace
