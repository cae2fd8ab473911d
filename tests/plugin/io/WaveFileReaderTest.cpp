// The WAV reader against files made by the ffmpeg command line and by hand:
// sample counts, blocks against ffmpeg's decoding, compressed seeks, chunk
// order, and the formats it refuses.
#include "media/AudioBlockBuffer.h"
#include "plugin/io/BuiltInReaders.h"

#include "media/RiffTestFile.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using Plugin::WaveFileReader;
using RiffTest::Bytes;

// Makes WAV files with the ffmpeg command line or byte by byte, opens them through the reader, and
// compares sample counts and values with ffmpeg's own 16-bit decoding. Audio is read in blocks of
// one second, so sample i of block n is compared with decoded frame n * 48000 + i, and a block
// reaching past the end must be filled with zeros. The hand-made headers, and files patched or cut
// after writing, cover the refusals and the truncated cases. A refused file comes back as a null
// pointer; an opened one has to work on after the local reader that made it is gone.
std::shared_ptr<Plugin::InputFile> openWav(const std::filesystem::path& path)
{
    WaveFileReader reader;
    return reader.open(path.wstring(), 0);
}

// The index counts 16-bit values, not frames, so stereo callers pass frame * 2 + channel. The two
// bytes are joined low byte first: 00 80 becomes -32768 and gives -1.0. Dividing by a power of two
// is exact in a float, which lets the tests compare with EXPECT_EQ. An index past the end throws
// from at().
float sampleAt(const Bytes& pcm, std::size_t index)
{
    return static_cast<std::int16_t>(pcm.at(index * 2) | pcm.at(index * 2 + 1) << 8) / 32768.0f;
}

// A RIFF "WAVE" file of the chunks given in order.
Bytes riffWave(const std::vector<std::pair<std::string, Bytes>>& chunks)
{
    // The form type goes into the body because the RIFF size written at the end counts it along
    // with the chunks.
    Bytes body = {'W', 'A', 'V', 'E'};
    for (const auto& [id, data] : chunks) {
        body.insert(body.end(), id.begin(), id.end());
        for (int i = 0; i < 4; ++i)
            body.push_back(static_cast<std::uint8_t>(data.size() >> (8 * i)));
        body.insert(body.end(), data.begin(), data.end());
        // RIFF chunks start at even offsets, so odd data gets a padding byte. The chunk's own
        // size, written above, leaves it out, while the RIFF size includes it.
        if (data.size() & 1)
            body.push_back(0);
    }
    Bytes file = {'R', 'I', 'F', 'F'};
    for (int i = 0; i < 4; ++i)
        file.push_back(static_cast<std::uint8_t>(body.size() >> (8 * i)));
    file.insert(file.end(), body.begin(), body.end());
    return file;
}

// The 16 bytes are written as four little-endian words, two of them packing a pair of 16-bit
// fields with the first field in the low half. Two channels at 48000 and 16 bits give a frame of 4
// bytes and the words 0x00020001, 48000, 192000 and 0x00100004.
Bytes pcmFormat(std::uint16_t channels, std::uint32_t rate, std::uint16_t bits)
{
    Bytes format(16);
    const std::uint32_t align = channels * bits / 8;
    const std::uint32_t values[] = {1 | static_cast<std::uint32_t>(channels) << 16, rate, rate * align,
                                    align | static_cast<std::uint32_t>(bits) << 16};
    for (int v = 0; v < 4; ++v)
        for (int i = 0; i < 4; ++i)
            format[v * 4 + i] = static_cast<std::uint8_t>(values[v] >> (8 * i));
    return format;
}

// Mono IMA ADPCM as ffmpeg writes it (1024-byte blocks of 2041 samples), at
// the rate given.
Bytes imaFormat(std::uint32_t rate)
{
    // Starts from the PCM layout and overwrites the format tag, block align and bit depth; channel
    // count and rate stay as pcmFormat wrote them.
    Bytes format = pcmFormat(1, rate, 16);
    format[0] = 0x11;
    format[12] = 0x00; // block align 1024
    format[13] = 0x04;
    format[14] = 4; // bits
    // The extension's length, 2, then 0x07F9 = 2041 samples per block. A mono block has a 4-byte
    // header that carries one sample, and the other 1020 bytes hold two samples each: 1 + 2040.
    const Bytes extra = {2, 0, 0xF9, 0x07};
    format.insert(format.end(), extra.begin(), extra.end());
    return format;
}

void writeWaveBytes(const std::filesystem::path& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The duration is in the stream's time base, which for WAV is one sample, so the number can be
// compared with sampleCount directly. Returns -1 if ffprobe cannot be started or prints nothing.
std::int64_t ffprobeDurationTs(const std::filesystem::path& path)
{
    const std::string command =
        "ffprobe -v error -select_streams a:0 -show_entries stream=duration_ts -of csv=p=0 " + path.string();
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), &::pclose);
    char line[64] = {};
    if (!pipe || !std::fgets(line, sizeof(line), pipe.get()))
        return -1;
    return std::strtoll(line, nullptr, 10);
}

// The offset of the first occurrence of the four characters.
std::size_t offsetOf(const Bytes& bytes, const char* id)
{
    // Adding 4 to i, rather than subtracting it from the size, keeps the unsigned comparison right
    // for fewer than four bytes. The search looks at every byte offset, not just at chunk starts.
    for (std::size_t i = 0; i + 4 <= bytes.size(); ++i)
        if (std::memcmp(bytes.data() + i, id, 4) == 0)
            return i;
    return std::string::npos;
}

class WaveFileReaderTest : public ::testing::Test {
protected:
    TestSupport::TempFolder folder_;
};

TEST_F(WaveFileReaderTest, BlocksHoldOneSecondThenSilence)
{
    const auto path = folder_.path() / "stereo.wav";
    // 100000 frames are two full seconds and 4000 frames more, so block 2 starts at frame 96000
    // and is only partly filled.
    ASSERT_TRUE(
        RiffTest::runFfmpeg("-f lavfi -i sine=sample_rate=48000:frequency=440 -ac 2 -af atrim=end_sample=100000 "
                            "-c:a pcm_s16le " +
                            path.string()));
    const auto file = openWav(path);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->streamFlags, 2u);
    EXPECT_EQ(file->sampleCount, 100000);
    EXPECT_EQ(file->channelCount, 2u);
    EXPECT_EQ(file->bitsPerSample, 16u);
    EXPECT_EQ(file->sampleRate, 48000u);
    const Bytes pcm = RiffTest::ffmpegOutput("-i " + path.string() + " -f s16le");
    ASSERT_EQ(pcm.size(), 100000u * 4);
    const auto block = file->readAudio(2);
    ASSERT_TRUE(block);
    // The block keeps its full second although only 4000 frames are left to fill it.
    ASSERT_EQ(block->samples, 48000u);
    // 3999 is the last real frame, 96000 + 3999 = 99999; the loop below starts at 4000, the first
    // silent one.
    for (std::uint32_t i : {0u, 1u, 2345u, 3999u}) {
        EXPECT_EQ(block->getChannelData(0)[i], sampleAt(pcm, (96000 + i) * 2)) << i;
        EXPECT_EQ(block->getChannelData(1)[i], sampleAt(pcm, (96000 + i) * 2 + 1)) << i;
    }
    for (std::uint32_t i = 4000; i < 48000; i += 311)
        EXPECT_EQ(block->getChannelData(0)[i], 0.0f) << i;
    EXPECT_THROW(file->readVideo(0), std::runtime_error);
}

TEST_F(WaveFileReaderTest, HandMadeHeadersOpenOrAreRefused)
{
    const Bytes samples(4800 * 4, 0x11);
    // A null logged means the case checks no message, not that nothing is logged.
    struct Case {
        const char* name;
        Bytes file;
        bool opens;
        const char* logged;
    };
    // Pairs of cases pin the limits: 1000000 samples a second opens and 1000001 does not. The
    // "data-first" case shows that the format may follow the samples.
    const std::vector<Case> cases = {
        {"data-first", riffWave({{"data", samples}, {"fmt ", pcmFormat(2, 48000, 16)}}), true, nullptr},
        {"8-bit", riffWave({{"fmt ", pcmFormat(2, 48000, 8)}, {"data", samples}}), false, nullptr},
        {"24-bit", riffWave({{"fmt ", pcmFormat(2, 48000, 24)}, {"data", samples}}), true, nullptr},
        {"six-channels", riffWave({{"fmt ", pcmFormat(6, 48000, 16)}, {"data", samples}}), false, nullptr},
        {"huge-fmt", riffWave({{"fmt ", Bytes(65536, 1)}, {"data", samples}}), false, "invalid wav fmt size."},
        {"short-fmt", riffWave({{"fmt ", Bytes(8, 1)}, {"data", samples}}), false, nullptr},
        {"no-data", riffWave({{"fmt ", pcmFormat(2, 48000, 16)}}), false, "data chunk not found."},
        {"no-fmt", riffWave({{"data", samples}}), false, "fmt chunk not found."},
        // A compressed format claiming 520 million samples a second: refused
        // before the decompressor sizes buffers of seconds of it.
        {"huge-rate-adpcm", riffWave({{"fmt ", imaFormat(520126528)}, {"data", samples}}), false, nullptr},
        {"highest-rate", riffWave({{"fmt ", pcmFormat(2, 1000000, 16)}, {"data", samples}}), true, nullptr},
        {"above-highest-rate", riffWave({{"fmt ", pcmFormat(2, 1000001, 16)}, {"data", samples}}), false, nullptr},
    };
    for (const Case& c : cases) {
        // A capture made for each case keeps a message logged for an earlier file from satisfying
        // this one, and it has to exist before the file is opened.
        TestSupport::LogCapture log;
        writeWaveBytes(folder_.path() / c.name, c.file);
        const auto file = openWav(folder_.path() / c.name);
        EXPECT_EQ(file != nullptr, c.opens) << c.name;
        if (c.logged) {
            bool found = false;
            for (const auto& line : log.lines())
                found |= line.message.find(c.logged) != std::string::npos;
            EXPECT_TRUE(found) << c.name;
        }
    }
    // 19200 bytes at 4 bytes a frame are 4800 frames, a count that needs the "fmt " chunk lying
    // behind the data.
    const auto dataFirst = openWav(folder_.path() / "data-first");
    ASSERT_TRUE(dataFirst);
    EXPECT_EQ(dataFirst->sampleCount, 4800);
}

TEST_F(WaveFileReaderTest, ImaAdpcmMatchesFfmpegAndSeeksToWholeBlocks)
{
    const auto path = folder_.path() / "adpcm.wav";
    ASSERT_TRUE(
        RiffTest::runFfmpeg("-f lavfi -i sine=sample_rate=48000 -t 1 -ac 1 -c:a adpcm_ima_wav " + path.string()));
    const auto file = openWav(path);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->sampleCount, ffprobeDurationTs(path));
    // The file is compressed, but the reader describes what it hands out: PCM, tag 1, with 16
    // bits.
    EXPECT_EQ(file->formatTag, 1u);
    EXPECT_EQ(file->bitsPerSample, 16u);
    const Bytes pcm = RiffTest::ffmpegOutput("-i " + path.string() + " -f s16le");
    const auto block0 = file->readAudio(0);
    const auto block1 = file->readAudio(1);
    ASSERT_TRUE(block0 && block1);
    for (std::uint32_t i = 0; i < 48000; i += 101)
        EXPECT_EQ(block0->getChannelData(0)[i], sampleAt(pcm, i)) << i;
    for (std::uint32_t i = 0; i < 48000; i += 101) {
        const std::size_t index = 48000 + i;
        // One second does not fill whole ADPCM blocks: 23 hold 46943 samples and 24 hold 48984.
        // The decoding may therefore run a little into block 1, and the size of ffmpeg's output
        // decides where silence is expected.
        EXPECT_EQ(block1->getChannelData(0)[i], index * 2 < pcm.size() ? sampleAt(pcm, index) : 0.0f) << i;
    }

    // A longer file: block 5 read right after block 1 equals block 5 read
    // first, and both equal ffmpeg's decoding from the start.
    const auto longPath = folder_.path() / "long.wav";
    ASSERT_TRUE(
        RiffTest::runFfmpeg("-f lavfi -i sine=sample_rate=48000 -t 7 -ac 1 -c:a adpcm_ima_wav " + longPath.string()));
    const Bytes longPcm = RiffTest::ffmpegOutput("-i " + longPath.string() + " -f s16le");
    // Two separate files, so that the read position left by one cannot influence the other.
    const auto first = openWav(longPath);
    const auto after = openWav(longPath);
    ASSERT_TRUE(first && after);
    const auto direct = first->readAudio(5);
    // The result is dropped; the read only moves the position, so that the next one has to jump
    // forward.
    after->readAudio(1);
    const auto jumped = after->readAudio(5);
    // Block 6 follows block 5 directly and so tests reading on after a seek. The file holds 336000
    // samples, so this last block is full and needs no check for silence.
    const auto onward = after->readAudio(6);
    ASSERT_TRUE(direct && jumped && onward);
    // Block 5 starts at sample 240000, which is not an ADPCM block boundary: 117 blocks hold
    // 238797 samples, so the wanted one lies 1203 samples into the next. Decoding can only start
    // at a block's header, and a wrong number of dropped samples would show here as a shift.
    for (std::uint32_t i = 0; i < 48000; i += 53) {
        EXPECT_EQ(direct->getChannelData(0)[i], jumped->getChannelData(0)[i]) << i;
        EXPECT_EQ(direct->getChannelData(0)[i], sampleAt(longPcm, 5 * 48000 + i)) << i;
        EXPECT_EQ(onward->getChannelData(0)[i], sampleAt(longPcm, 6 * 48000 + i)) << i;
    }
}

// Files whose "data" chunk claims more than the file holds: written to a pipe
// (ffmpeg leaves 0xFFFFFFFF in both sizes) or cut off by hand. They open with
// the whole sample frames that are there, as ffmpeg decodes them.
TEST_F(WaveFileReaderTest, TruncatedDataOpensWithTheSamplesThatAreThere)
{
    const auto piped = folder_.path() / "piped.wav";
    ASSERT_TRUE(
        RiffTest::runFfmpeg("-f lavfi -i sine=sample_rate=48000:frequency=440 -t 1.5 -ac 2 -c:a pcm_s16le "
                            "-f wav pipe:1 > " +
                            piped.string()));
    const Bytes pipedBytes = RiffTest::readFile(piped);
    // These two checks make sure ffmpeg really left the placeholder sizes, as it cannot go back in
    // a pipe to fill them in; otherwise the case would test an ordinary file.
    ASSERT_EQ(RiffTest::readU32(pipedBytes, 4), 0xFFFFFFFFu);
    const std::size_t dataAt = offsetOf(pipedBytes, "data");
    ASSERT_EQ(RiffTest::readU32(pipedBytes, dataAt + 4), 0xFFFFFFFFu);

    // A file with exact sizes cut inside sample frame 50001 (two of its four
    // bytes are left): 50001 whole frames remain.
    const auto whole = folder_.path() / "whole.wav";
    ASSERT_TRUE(
        RiffTest::runFfmpeg("-f lavfi -i sine=sample_rate=48000:frequency=440 -ac 2 -af "
                            "atrim=end_sample=100000 -c:a pcm_s16le " +
                            whole.string()));
    Bytes cutBytes = RiffTest::readFile(whole);
    // The 8 bytes are the chunk's id and size. The size field itself is not changed and still
    // claims all 100000 frames.
    cutBytes.resize(offsetOf(cutBytes, "data") + 8 + 50001 * 4 + 2);
    const auto cut = folder_.path() / "cut.wav";
    writeWaveBytes(cut, cutBytes);

    struct Case {
        std::filesystem::path path;
        std::int64_t frames;
    };
    for (const Case& c : {Case{piped, 72000}, Case{cut, 50001}}) {
        const auto file = openWav(c.path);
        ASSERT_TRUE(file) << c.path;
        EXPECT_EQ(file->sampleCount, c.frames) << c.path;
        const Bytes pcm = RiffTest::ffmpegOutput("-i " + c.path.string() + " -f s16le");
        // ffmpeg must find the same whole frames; this also keeps sampleAt within the decoded
        // bytes below.
        ASSERT_EQ(pcm.size(), static_cast<std::size_t>(c.frames) * 4) << c.path;
        const auto block = file->readAudio(1);
        ASSERT_TRUE(block);
        const std::uint32_t there = static_cast<std::uint32_t>(c.frames - 48000);
        // The last real frame and the first silent one are added by hand, since steps of 97 would
        // miss them: there is 24000 for the piped file and 2001 for the cut one.
        std::vector<std::uint32_t> checked = {there - 1, there};
        for (std::uint32_t i = 0; i < 48000; i += 97)
            checked.push_back(i);
        for (const std::uint32_t i : checked) {
            const bool inside = i < there;
            EXPECT_EQ(block->getChannelData(0)[i], inside ? sampleAt(pcm, (48000 + i) * 2) : 0.0f) << c.path << i;
            EXPECT_EQ(block->getChannelData(1)[i], inside ? sampleAt(pcm, (48000 + i) * 2 + 1) : 0.0f) << c.path << i;
        }
    }
}

TEST_F(WaveFileReaderTest, TruncatedImaAdpcmDecodesTheWholeBlocksThatAreThere)
{
    // Written to a pipe: no "fact", placeholder sizes.
    const auto piped = folder_.path() / "piped.wav";
    ASSERT_TRUE(RiffTest::runFfmpeg(
        "-f lavfi -i sine=sample_rate=48000 -t 2 -ac 1 -c:a adpcm_ima_wav -f wav pipe:1 > " + piped.string()));
    // Written to a file ("fact" names 96000-odd samples) and cut inside the
    // 30th of its 1024-byte blocks: 29 blocks of 2041 samples remain.
    const auto whole = folder_.path() / "whole.wav";
    ASSERT_TRUE(
        RiffTest::runFfmpeg("-f lavfi -i sine=sample_rate=48000 -t 2 -ac 1 -c:a adpcm_ima_wav " + whole.string()));
    Bytes cutBytes = RiffTest::readFile(whole);
    // Without a "fact" chunk the cut file would not show that the samples present win over the
    // count stored in the header.
    ASSERT_NE(offsetOf(cutBytes, "fact"), std::string::npos);
    cutBytes.resize(offsetOf(cutBytes, "data") + 8 + 29 * 1024 + 500);
    const auto cut = folder_.path() / "cut.wav";
    writeWaveBytes(cut, cutBytes);

    const auto pipedFile = openWav(piped);
    ASSERT_TRUE(pipedFile);
    const Bytes pipedPcm = RiffTest::ffmpegOutput("-i " + piped.string() + " -f s16le");
    EXPECT_EQ(pipedFile->sampleCount, static_cast<std::int64_t>(pipedPcm.size() / 2));
    const auto cutFile = openWav(cut);
    ASSERT_TRUE(cutFile);
    // 59189 samples, well below the count in "fact"; the 500 bytes of the broken block add
    // nothing.
    EXPECT_EQ(cutFile->sampleCount, 29 * 2041);

    for (const auto& [file, pcm] : {std::pair{pipedFile, pipedPcm},
                                    std::pair{cutFile, RiffTest::ffmpegOutput("-i " + cut.string() + " -f s16le")}}) {
        // Block 1 reaches the end of the cut file: 59189 - 48000 = 11189 samples are real and the
        // rest must be zero.
        const auto block = file->readAudio(1);
        ASSERT_TRUE(block);
        for (std::uint32_t i = 0; i < 48000; i += 89) {
            const std::size_t index = 48000 + i;
            const bool inside = static_cast<std::int64_t>(index) < file->sampleCount;
            // ffmpeg decodes what it finds of the broken block; the reader
            // stops at the last whole one.
            if (inside)
                EXPECT_EQ(block->getChannelData(0)[i], sampleAt(pcm, index)) << i;
            else
                EXPECT_EQ(block->getChannelData(0)[i], 0.0f) << i;
        }
    }
}

// Only the chunk looked for may be cut: any other chunk that claims more than
// the file holds still ends the walk.
TEST_F(WaveFileReaderTest, OtherChunksRunningPastTheFileAreStillRefused)
{
    const Bytes samples(4800 * 4, 0x11);
    struct Case {
        const char* name;
        Bytes file;
        const char* logged;
    };
    std::vector<Case> cases;
    {
        // A "LIST" before "data" claiming nearly 4 GiB: "data" is never reached.
        Bytes bytes = riffWave({{"fmt ", pcmFormat(2, 48000, 16)}, {"LIST", Bytes(26, 0)}, {"data", samples}});
        // The size field follows the four characters of the id, hence the offset of 4 in the loop.
        const std::size_t list = offsetOf(bytes, "LIST");
        for (int i = 0; i < 4; ++i)
            bytes[list + 4 + i] = 0xFF;
        cases.push_back({"long-list", bytes, "data chunk not found."});
    }
    {
        // "data" first, cut: "fmt " behind it is never reached.
        Bytes bytes = riffWave({{"data", samples}, {"fmt ", pcmFormat(2, 48000, 16)}});
        // Here the walk is looking for "fmt ", so "data" counts as just another chunk and its size
        // is not cut down to the file. The same order with a true size opens in
        // HandMadeHeadersOpenOrAreRefused.
        const std::size_t data = offsetOf(bytes, "data");
        for (int i = 0; i < 4; ++i)
            bytes[data + 4 + i] = 0xFF;
        cases.push_back({"long-data-first", bytes, "fmt chunk not found."});
    }
    for (const Case& c : cases) {
        TestSupport::LogCapture log;
        writeWaveBytes(folder_.path() / c.name, c.file);
        // The null result alone would not tell why the file was refused; the message searched for
        // below names the chunk that was not reached.
        EXPECT_FALSE(openWav(folder_.path() / c.name)) << c.name;
        bool found = false;
        for (const auto& line : log.lines())
            found |= line.message.find(c.logged) != std::string::npos;
        EXPECT_TRUE(found) << c.name;
    }
}

} // namespace
