/*
 * Decodes compressed WAV streams to 16-bit samples and compares the bytes with ffmpeg's own
 * decoding. A decompressor gets the raw format record first, then initialize() sets up its buffers
 * and output format, and after that insertSourceData() and decode() take turns. The source buffer
 * carries an incomplete block from one decode to the next, so many checks follow sourceLength,
 * while producedBytes says how much of the destination buffer is valid after a decode. Refused
 * formats, a full buffer, a damaged block and dropped data are covered as well.
 */
#include "media/AudioDecompressor.h"

#include "media/RiffTestFile.h"
#include "support/TempFolder.h"
#include "support/ThrownText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace {

using Media::AudioDecompressor;
using RiffTest::Bytes;

// What one encoded file gives a test: format goes into the decompressor unchanged, data is poured
// in whole or in pieces, and expected is what must come out.
struct WaveFixture {
    Bytes format;   // the "fmt " chunk
    Bytes data;     // the "data" chunk
    Bytes expected; // ffmpeg's own decoding, 16-bit interleaved
};

// A WAV file made by ffmpeg from two different tones (one per channel when
// stereo), with ffmpeg's decoding of it as the reference.
WaveFixture makeWave(const TestSupport::TempFolder& folder, const std::string& encoder, int channels, int rate,
                     double seconds)
{
    // The name holds the encoder and the channel count, so the mono and stereo files of one
    // encoder don't overwrite each other in the shared folder.
    const std::string file = (folder.path() / (encoder + std::to_string(channels) + ".wav")).string();
    // The bar separates the expressions of the two channels. They differ, so swapped or merged
    // channels would show in the comparison. The t*t terms make the pitch rise, so a piece decoded
    // from the wrong place doesn't match by chance as it could with a steady tone.
    const std::string tones = channels == 2 ? "0.9*sin(440*2*PI*t)|0.5*sin(1234*2*PI*t*t)" : "0.8*sin(700*2*PI*t*t)";
    const bool made = RiffTest::runFfmpeg("-f lavfi -i \"aevalsrc=" + tones + ":s=" + std::to_string(rate) +
                                          ":d=" + std::to_string(seconds) + "\" -c:a " + encoder + " '" + file + "'");
    // ASSERT macros return without a value and can't be used in a function that returns one, so
    // failures here are recorded and the fixture is still returned.
    EXPECT_TRUE(made) << encoder;
    const std::vector<RiffTest::Chunk> chunks = RiffTest::chunksOf(RiffTest::readFile(file));
    // The reference comes out as bare little-endian samples without a header, so it can be
    // compared directly with the destination buffer.
    WaveFixture fixture{RiffTest::firstChunk(chunks, "fmt "), RiffTest::firstChunk(chunks, "data"),
                        RiffTest::ffmpegOutput("-i '" + file + "' -f s16le")};
    EXPECT_FALSE(fixture.format.empty()) << encoder;
    EXPECT_FALSE(fixture.data.empty()) << encoder;
    EXPECT_FALSE(fixture.expected.empty()) << encoder;
    return fixture;
}

// Must run before initialize(), which works from these bytes. An empty format still sets the size
// to 0 but skips the copy, as memcpy must not be given a null pointer even for zero bytes.
void setFormat(AudioDecompressor& decompressor, const Bytes& format)
{
    decompressor.format.allocMemory(static_cast<std::uint32_t>(format.size()));
    if (!format.empty())
        std::memcpy(decompressor.format.getData(), format.data(), format.size());
}

// Pours the stream in pieces of at most `piece` bytes (never more than the
// source buffer has room for) and collects every decoded byte, as a reader
// does; stops when all is poured and a decode gives nothing.
Bytes decodeAll(AudioDecompressor& decompressor, const Bytes& data, std::size_t piece)
{
    Bytes output;
    std::size_t poured = 0;
    // The limit ends the test if a decoder keeps producing output; the size comparison in the
    // caller then fails.
    for (int round = 0; round < 100000; ++round) {
        // An incomplete block, or input that did not fit the last output, still takes up space at
        // the front, so the free room changes from round to round.
        const std::size_t room = decompressor.sourceBuffer.getSize() - decompressor.sourceLength;
        const std::size_t count = std::min({room, piece, data.size() - poured});
        if (count > 0)
            decompressor.insertSourceData(data.data() + poured, static_cast<std::uint32_t>(count));
        poured += count;
        // Runs even when nothing was poured, because input already in the source buffer may have
        // waited for space in the destination.
        decompressor.decode();
        EXPECT_EQ(decompressor.outputBytes, decompressor.producedBytes);
        EXPECT_LE(decompressor.producedBytes, decompressor.destinationBuffer.getSize());
        const std::uint8_t* pcm = decompressor.destinationBuffer.getData();
        // The output has to be taken now: the next decode writes to the destination buffer from
        // its start.
        output.insert(output.end(), pcm, pcm + decompressor.producedBytes);
        // Both conditions are needed. A small piece may not complete a block, so a decode without
        // output doesn't mean the end while data is left, and after the last piece more output may
        // still be pending.
        if (poured == data.size() && decompressor.producedBytes == 0)
            break;
    }
    return output;
}

TEST(AudioDecompressorTest, DecodesTheSameSamplesAsTheFfmpegCommandLine)
{
    TestSupport::TempFolder folder;
    const struct {
        const char* encoder;
        int channels;
        int rate;
        double seconds;
    } cases[] = {
        // 2.5 s: the two-second destination cannot take it in one decode.
        {"adpcm_ima_wav", 2, 48000, 2.5},
        {"adpcm_ima_wav", 1, 22050, 1.0},
        // 5 s of one byte a sample: more than the source buffer holds at once.
        {"pcm_mulaw", 1, 8000, 5.0},
        {"pcm_mulaw", 2, 44100, 0.5},
        {"pcm_alaw", 2, 11025, 0.5},
        // Codec bytes (the coefficient table) behind the record.
        {"adpcm_ms", 2, 48000, 0.5},
        // Frames that do not follow the record's blocks.
        {"libmp3lame", 2, 44100, 2.5},
        {"mp2", 1, 48000, 0.5},
    };
    // Whole buffers at a time, and odd pieces that split blocks.
    const std::size_t pieces[] = {SIZE_MAX, 777};
    // The file is made once per case and decoded with both piece sizes, so a difference between
    // the two comes from the buffering and not from the input.
    for (const auto& item : cases) {
        const WaveFixture fixture = makeWave(folder, item.encoder, item.channels, item.rate, item.seconds);
        for (const std::size_t piece : pieces) {
            SCOPED_TRACE(std::string(item.encoder) + " channels " + std::to_string(item.channels) + " piece " +
                         std::to_string(piece));
            // A new decompressor for each piece size, so that no waiting bytes or codec state
            // carry over.
            AudioDecompressor decompressor;
            setFormat(decompressor, fixture.format);
            ASSERT_TRUE(decompressor.initialize());
            ASSERT_TRUE(decompressor.isPrepared());

            // The output format follows from the source's channels and rate alone. Stereo at 48000
            // gives frames of 2 * 2 = 4 bytes and 192000 bytes a second.
            const Media::WaveFormat& pcm = decompressor.destinationFormat;
            EXPECT_EQ(pcm.formatTag, 1);
            EXPECT_EQ(pcm.channels, item.channels);
            EXPECT_EQ(pcm.samplesPerSec, static_cast<std::uint32_t>(item.rate));
            EXPECT_EQ(pcm.blockAlign, item.channels * 2);
            EXPECT_EQ(pcm.avgBytesPerSec, static_cast<std::uint32_t>(item.channels * 2 * item.rate));
            EXPECT_EQ(pcm.bitsPerSample, 16);
            EXPECT_EQ(pcm.extraSize, 0);
            // Two seconds of decoded audio each.
            EXPECT_EQ(decompressor.sourceBuffer.getSize(), 2 * pcm.avgBytesPerSec);
            // At 48000 stereo that is 384000 bytes, while 2.5 seconds decode to 480000 and need
            // several rounds. Mono mu-law at 8000 has 32000 bytes of source buffer for its 40000
            // bytes of input, so pouring must wait for a decode to make room.
            EXPECT_EQ(decompressor.destinationBuffer.getSize(), 2 * pcm.avgBytesPerSec);

            const Bytes output = decodeAll(decompressor, fixture.data, piece);
            // Compared first, so that missing or surplus output at the end is reported as a size
            // and not just as different bytes.
            ASSERT_EQ(output.size(), fixture.expected.size());
            EXPECT_TRUE(output == fixture.expected);
        }
    }
}

TEST(AudioDecompressorTest, FormatsWithoutDecompressionAreRefused)
{
    // tag, channels, rate, bytes/s, block, bits, extra
    const auto record = [](std::uint16_t tag) {
        // An 18-byte record with its numbers low byte first: 0x80, 0xBB is 48000 and 0, 0xEE, 2, 0
        // is 192000. The tag in the first two bytes is filled in below.
        Bytes bytes = {0, 0, 2, 0, 0x80, 0xBB, 0, 0, 0, 0xEE, 2, 0, 4, 0, 16, 0, 0, 0};
        bytes[0] = static_cast<std::uint8_t>(tag);
        bytes[1] = static_cast<std::uint8_t>(tag >> 8);
        return bytes;
    };
    const struct {
        const char* name;
        Bytes format;
    } cases[] = {
        {"unknown tag", record(0xBEEF)},
        {"PCM", record(1)},
        {"IEEE float", record(3)},
        {"no format", {}},
        {"cut record",
         [&] {
             Bytes bytes = record(0x11);
             // Twelve bytes end just before the block size, so the record is too short to describe
             // a stream.
             bytes.resize(12);
             return bytes;
         }()},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.name);
        AudioDecompressor decompressor;
        setFormat(decompressor, item.format);
        // A refused format is reported by the return value and not by an exception.
        EXPECT_FALSE(decompressor.initialize());
        EXPECT_FALSE(decompressor.isPrepared());
        // Decode is a no-op and no compressed byte can be poured in.
        decompressor.decode();
        EXPECT_EQ(decompressor.outputBytes, 0u);
        EXPECT_EQ(decompressor.producedBytes, 0u);
        const std::uint8_t byte = 0;
        // Without a successful initialize() there is no source buffer space, so even one byte is
        // too much.
        EXPECT_EQ(TestSupport::thrownText([&] { decompressor.insertSourceData(&byte, 1); }),
                  "not enough source buffer.\n\n[Place]\nMedia::AudioDecompressor::insertSourceData()");
    }
}

TEST(AudioDecompressorTest, InsertingMoreThanTheSourceBufferHoldsThrows)
{
    TestSupport::TempFolder folder;
    // The file serves just for a valid format record; its sound is never decoded here.
    const WaveFixture fixture = makeWave(folder, "adpcm_ima_wav", 2, 48000, 0.1);
    AudioDecompressor decompressor;
    setFormat(decompressor, fixture.format);
    ASSERT_TRUE(decompressor.initialize());

    const std::uint32_t capacity = decompressor.sourceBuffer.getSize();
    // The value of the filler doesn't matter, as the bytes are stored but not decoded.
    const Bytes filler(capacity, 0x11);
    // Filling the buffer to the last byte in two steps checks that exactly full is still accepted
    // and that the second insertion counts the first.
    decompressor.insertSourceData(filler.data(), capacity - 1);
    decompressor.insertSourceData(filler.data(), 1);
    EXPECT_EQ(decompressor.sourceLength, capacity);
    EXPECT_EQ(TestSupport::thrownText([&] { decompressor.insertSourceData(filler.data(), 1); }),
              "not enough source buffer.\n\n[Place]\nMedia::AudioDecompressor::insertSourceData()");
    // The refused insertion must leave the stored amount as it was, without a partial copy.
    EXPECT_EQ(decompressor.sourceLength, capacity);
}

TEST(AudioDecompressorTest, AnUnfinishedBlockWaitsAtTheStartOfTheSourceBuffer)
{
    TestSupport::TempFolder folder;
    const WaveFixture fixture = makeWave(folder, "adpcm_ima_wav", 2, 48000, 0.2);
    AudioDecompressor decompressor;
    setFormat(decompressor, fixture.format);
    ASSERT_TRUE(decompressor.initialize());
    // The block size is the 16-bit number at offset 12 of the record, low byte first: bytes 0x00
    // and 0x08 give 2048. The shift binds tighter than the OR, so no brackets are needed.
    const std::uint32_t block = fixture.format.at(12) | fixture.format.at(13) << 8;
    ASSERT_GT(block, 0u);
    ASSERT_GE(fixture.data.size(), 4 * block);

    // Three and a half blocks: three are converted, the half waits.
    const std::uint32_t poured = 3 * block + block / 2;
    decompressor.insertSourceData(fixture.data.data(), poured);
    decompressor.decode();
    // The rest moves to the front, because the decoder must find the start of a block at the start
    // of the buffer.
    EXPECT_EQ(decompressor.sourceLength, block / 2);
    EXPECT_EQ(0, std::memcmp(decompressor.sourceBuffer.getData(), fixture.data.data() + 3 * block, block / 2));
    ASSERT_GT(decompressor.producedBytes, 0u);
    // Keeps the comparison below within the reference.
    ASSERT_LE(decompressor.producedBytes, fixture.expected.size());
    EXPECT_EQ(
        0, std::memcmp(decompressor.destinationBuffer.getData(), fixture.expected.data(), decompressor.producedBytes));

    // The next insertion continues behind it, and the fourth block decodes.
    const std::uint32_t firstOutput = decompressor.producedBytes;
    // Written as block - block / 2 so that the two parts make a whole block for an odd size too: 5
    // is split into 2 and 3.
    decompressor.insertSourceData(fixture.data.data() + poured, block - block / 2);
    decompressor.decode();
    EXPECT_EQ(decompressor.sourceLength, 0u);
    // Blocks of this codec decode to equally many samples, so one block gives a third of what
    // three gave.
    EXPECT_EQ(decompressor.producedBytes, firstOutput / 3);
    EXPECT_EQ(0, std::memcmp(decompressor.destinationBuffer.getData(), fixture.expected.data() + firstOutput,
                             decompressor.producedBytes));
}

TEST(AudioDecompressorTest, ACodecErrorThrowsAndDropsTheRefusedBlock)
{
    TestSupport::TempFolder folder;
    const WaveFixture fixture = makeWave(folder, "adpcm_ms", 2, 48000, 0.2);
    AudioDecompressor decompressor;
    setFormat(decompressor, fixture.format);
    ASSERT_TRUE(decompressor.initialize());
    const std::uint32_t block = fixture.format.at(12) | fixture.format.at(13) << 8;
    ASSERT_GE(fixture.data.size(), 2 * block);

    // A block's first byte picks one of the seven predictors: 0x7F is none.
    Bytes broken(fixture.data.begin(), fixture.data.begin() + 2 * block);
    // Just the first of the two blocks is damaged; the second stays valid, to show that decoding
    // can go on.
    broken[0] = 0x7F;
    decompressor.insertSourceData(broken.data(), static_cast<std::uint32_t>(broken.size()));
    const std::string text = TestSupport::thrownText([&] { decompressor.decode(); });
    // Searching backwards from position 0 can match only at the start, so this tests the prefix.
    // The error number behind the minus sign is left open.
    EXPECT_EQ(text.rfind("acmStreamConvert failed.\n\n[Note]\nMMRESULT = -", 0), 0u) << text;
    EXPECT_NE(text.find("[Place]\nMedia::AudioDecompressor::decode()"), std::string::npos) << text;

    // The refused block is gone; the good one behind it decodes next.
    EXPECT_EQ(decompressor.sourceLength, block);
    decompressor.decode();
    EXPECT_EQ(decompressor.sourceLength, 0u);
    ASSERT_GT(decompressor.producedBytes, 0u);
    // The reference still contains the dropped block, so the comparison starts one block's output
    // further on.
    EXPECT_EQ(0, std::memcmp(decompressor.destinationBuffer.getData(),
                             fixture.expected.data() + decompressor.producedBytes, decompressor.producedBytes));
}

TEST(AudioDecompressorTest, DroppedSourceDataIsNotDecoded)
{
    TestSupport::TempFolder folder;
    const WaveFixture fixture = makeWave(folder, "adpcm_ima_wav", 1, 22050, 0.3);
    AudioDecompressor decompressor;
    setFormat(decompressor, fixture.format);
    ASSERT_TRUE(decompressor.initialize());
    const std::uint32_t block = fixture.format.at(12) | fixture.format.at(13) << 8;
    ASSERT_GE(fixture.data.size(), 3 * block);

    // Half a block pending, then the reader jumps to the third block.
    decompressor.insertSourceData(fixture.data.data(), block / 2);
    decompressor.dropSourceData();
    EXPECT_EQ(decompressor.sourceLength, 0u);
    decompressor.insertSourceData(fixture.data.data() + 2 * block, block);
    decompressor.decode();
    ASSERT_GT(decompressor.producedBytes, 0u);
    // Two blocks were skipped, so the reference is read from twice one block's output. This works
    // because an IMA ADPCM block in a WAV file begins with its own start values and doesn't depend
    // on the one before.
    EXPECT_EQ(0, std::memcmp(decompressor.destinationBuffer.getData(),
                             fixture.expected.data() + 2 * decompressor.producedBytes, decompressor.producedBytes));
}

} // namespace
