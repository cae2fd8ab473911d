// The AVI/AVI2 writer: the file layout (placeholders, alignment, 'idx1',
// the main and stream headers), a one-second 1080p export checked by
// ffprobe and ffmpeg, a byte-exact round trip through the AVI reader for
// every video and audio type, the OpenDML layout with a lowered RIFF limit,
// the RIFF chunk limit, and an aborted export.
#include "plugin/io/AviFileSave.h"

#include "media/AudioBlockBuffer.h"
#include "media/ImageBuffer.h"
#include "plugin/io/AviFileInput.h"
#include "plugin/io/BuiltInReaders.h"
#include "system/StringHelper.h"

#include "ExportTestSupport.h"
#include "media/RiffTestFile.h"
#include "support/TempFolder.h"
#include "support/ThrownText.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

namespace AviSaveTest {

using ExportTest::FakeRenderer;
using ExportTest::SceneFixture;
using RiffTest::Bytes;
using RiffTest::readU32;

// Standard error is folded into the returned text, so a tool that complains yields a non-empty
// string; tests that expect "" rely on this. The exit status is dropped, because pclose runs only
// as the pipe's deleter.
std::string run(const std::string& command)
{
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen((command + " 2>&1").c_str(), "r"), &::pclose);
    std::string output;
    char block[4096];
    std::size_t count = 0;
    // A null pipe skips the loop and returns an empty string. The output is appended by count and
    // not as a C string, since one test pipes raw PCM, zero bytes included, through here.
    while (pipe && (count = std::fread(block, 1, sizeof(block), pipe.get())) > 0)
        output.append(block, count);
    return output;
}

// ffprobe's "key=value" lines for one stream.
std::string probe(const std::filesystem::path& file, const char* stream, const char* entries)
{
    // -count_frames makes ffprobe decode the stream, which is what fills nb_read_frames. The lines
    // come in ffprobe's own field order, not the order of entries, so expected texts must follow
    // ffprobe's.
    return run("ffprobe -v error -count_frames -select_streams " + std::string(stream) +
               " -show_entries stream=" + entries + " -of default=noprint_wrappers=1 " + file.string());
}

// A plain byte search that ignores chunk structure, so it also finds list types such as "movi" and
// "AVIX", which are not chunk ids. Each result is the position of the four characters themselves.
std::vector<std::size_t> findAll(const Bytes& bytes, const char* id)
{
    std::vector<std::size_t> found;
    // Adding 4 to i, instead of subtracting it from the size, keeps the unsigned comparison right
    // for input shorter than four bytes.
    for (std::size_t i = 0; i + 4 <= bytes.size(); ++i)
        if (std::memcmp(bytes.data() + i, id, 4) == 0)
            found.push_back(i);
    return found;
}

// Chunk sizes of every top-level-or-nested chunk with the id.
std::vector<std::size_t> sizesOf(const std::vector<RiffTest::Chunk>& chunks, const std::string& id)
{
    std::vector<std::size_t> sizes;
    for (const auto& chunk : chunks)
        if (chunk.id == id)
            sizes.push_back(chunk.data.size());
    return sizes;
}

// Holds everything one export needs. Declaration order matters: path is built from folder,
// renderer from fixture and supply from renderer, and file, which is given a pointer to supply, is
// destroyed before it.
class AviExport {
public:
    // lastFrame is inclusive: 29 gives 30 frames. The sample rate is fixed at 48000 Hz, on which
    // the sample counts in the tests depend.
    AviExport(std::int32_t width, std::int32_t height, std::int32_t rate, std::int32_t scale, std::int32_t lastFrame)
        : fixture(width, height, rate, scale, 48000, lastFrame), renderer(fixture.makeRenderer()), supply(renderer)
    {
    }
    // Writes the file on this thread and returns its bytes.
    Bytes save(const std::wstring& videoType, const std::wstring& audioType,
               std::uint64_t riffLimit = Plugin::AviFileSaveFile::kRiffLimit, bool readBack = true)
    {
        // Stored in the member before save() starts, so that a renderer callback can reach the
        // running writer through it, as the abort test does.
        file = std::make_shared<Plugin::AviFileSaveFile>(path.wstring(), videoType, audioType, &supply, riffLimit);
        // EXPECT and not ASSERT, because ASSERT macros cannot be used in a function that returns a
        // value. An aborted export must also return true here; an export expected to fail has to
        // build its writer itself.
        EXPECT_TRUE(file->save());
        return readBack ? RiffTest::readFile(path) : Bytes{};
    }

    TestSupport::TempFolder folder{TestSupport::TempFolder::memoryBase()};
    std::filesystem::path path = folder.path() / "out.avi";
    SceneFixture fixture;
    std::shared_ptr<FakeRenderer> renderer;
    Plugin::ExportSupply supply;
    std::shared_ptr<Plugin::AviFileSaveFile> file;
};

std::shared_ptr<Plugin::AviFileInput> openAvi(const std::filesystem::path& path)
{
    Plugin::AviFileReader reader;
    // Gives null both when the reader returns nothing and when it returns another input type, so
    // callers check the pointer before using it.
    return std::dynamic_pointer_cast<Plugin::AviFileInput>(reader.open(path.wstring(), 0));
}

TEST(AviFileSave, OneSecond1080pIsAPlainAviOtherToolsRead)
{
    AviExport avi(1920, 1080, 30, 1, 29);
    avi.save(L"RGB24bit", L"PCM16bit", Plugin::AviFileSaveFile::kRiffLimit, false);

    EXPECT_EQ(probe(avi.path, "v:0", "codec_name,pix_fmt,width,height,r_frame_rate,nb_read_frames"),
              "codec_name=rawvideo\nwidth=1920\nheight=1080\npix_fmt=bgr24\nr_frame_rate=30/1\nnb_read_frames=30\n");
    EXPECT_EQ(probe(avi.path, "a:0", "codec_name,sample_rate,channels"),
              "codec_name=pcm_s16le\nsample_rate=48000\nchannels=2\n");
    // At this log level ffmpeg prints errors only, so empty output means that it decoded both
    // streams without complaint.
    EXPECT_EQ(run("ffmpeg -nostdin -v error -i " + avi.path.string() + " -f null -"), "");

    const Bytes bytes = RiffTest::readFile(avi.path);
    const auto chunks = RiffTest::chunksOf(bytes);
    // The first three sizes match what the OpenDML layout needs: 1624 = 24 + 100 × 16 for a super
    // index of 100 entries per stream, and 260 = 4 + 8 + 248 for an 'odml' list holding a 'dmlh'
    // chunk. The size of the fourth is left open.
    EXPECT_THAT(sizesOf(chunks, "JUNK"), testing::ElementsAre(1624, 1624, 260, testing::_));
    EXPECT_TRUE(findAll(bytes, "indx").empty());
    EXPECT_TRUE(findAll(bytes, "odml").empty());
    EXPECT_EQ(sizesOf(chunks, "00db").size(), 30u);
    EXPECT_EQ(sizesOf(chunks, "00db").front(), 1920u * 3 * 1080);

    const Bytes idx1 = RiffTest::firstChunk(chunks, "idx1");
    // One entry of 16 bytes per chunk: 30 pictures and 30 audio blocks, alternating. The loop
    // below indexes into this data, so a wrong size must stop the test.
    ASSERT_EQ(idx1.size(), 60u * 16);
    const std::size_t moviType = findAll(bytes, "movi").front();
    for (std::size_t i = 0; i < 60; ++i) {
        EXPECT_EQ(std::string(idx1.begin() + 16 * i, idx1.begin() + 16 * i + 4), i % 2 == 0 ? "00db" : "01wb");
        EXPECT_EQ(readU32(idx1, 16 * i + 4), 0x10u);
        // Index offsets count from the 'movi' list type, not from the start of the file, so the
        // first chunk after it would have offset 4. They lead to the chunk's header, whose size
        // field follows at + 4.
        const std::size_t at = moviType + readU32(idx1, 16 * i + 8);
        EXPECT_EQ(std::memcmp(bytes.data() + at, i % 2 == 0 ? "00db" : "01wb", 4), 0) << i;
        EXPECT_EQ(readU32(bytes, at + 4), readU32(idx1, 16 * i + 12));
    }
    // The first chunk inside 'movi' starts on a 2048-byte boundary.
    EXPECT_EQ((moviType + 4) % 2048, 0u);

    const Bytes avih = RiffTest::firstChunk(chunks, "avih");
    // Microseconds per frame: 1000000 / 30 = 33333.3, cut to a whole number.
    EXPECT_EQ(readU32(avih, 0), 33333u);
    EXPECT_EQ(readU32(avih, 12), 0x810u);
    EXPECT_EQ(readU32(avih, 16), 30u);
    EXPECT_EQ(readU32(avih, 24), 2u);
    EXPECT_EQ(readU32(avih, 32), 1920u);
    EXPECT_EQ(readU32(avih, 36), 1080u);
}

TEST(AviFileSave, HeadersHoldRatesLengthsAndFormats)
{
    // A fractional rate: one frame lasts 48000 × 1001 / 30000 = 1601.6 samples, so audio blocks
    // cannot all have the same length.
    AviExport avi(8, 6, 30000, 1001, 59);
    const Bytes bytes = avi.save(L"RGBA32bit", L"PCM(float)32bit");
    const auto chunks = RiffTest::chunksOf(bytes);
    // Truncated, not rounded: 1001 × 1000000 / 30000 = 33366.67.
    EXPECT_EQ(readU32(RiffTest::firstChunk(chunks, "avih"), 0), 33366u);

    std::vector<Bytes> strh, strf;
    for (const auto& chunk : chunks) {
        if (chunk.id == "strh")
            strh.push_back(chunk.data);
        if (chunk.id == "strf")
            strf.push_back(chunk.data);
    }
    // The streams are told apart by position from here on, video at 0 and audio at 1, so both must
    // exist.
    ASSERT_EQ(strh.size(), 2u);
    ASSERT_EQ(strf.size(), 2u);
    EXPECT_EQ(std::string(strh[0].begin(), strh[0].begin() + 4), "vids");
    // The rate of a stream is the field at 24 divided by the one at 20: 30000 / 1001 frames for
    // video, and 384000 / 8 = 48000 samples for audio, where 8 is two channels of four bytes.
    EXPECT_EQ(readU32(strh[0], 20), 1001u);
    EXPECT_EQ(readU32(strh[0], 24), 30000u);
    EXPECT_EQ(readU32(strh[0], 32), 60u);
    EXPECT_EQ(readU32(strh[0], 36), 8u * 4 * 6);
    EXPECT_EQ(std::string(strh[1].begin(), strh[1].begin() + 4), "auds");
    EXPECT_EQ(readU32(strh[1], 4), 3u);
    EXPECT_EQ(readU32(strh[1], 20), 8u);
    EXPECT_EQ(readU32(strh[1], 24), 8u * 48000);
    // 60 frames at 30000/1001 hold N(48000 × 60 × 1001 / 30000) samples.
    EXPECT_EQ(readU32(strh[1], 32), 96096u);
    // The largest block, not the average: 1601.6 samples a frame means that some blocks hold 1602,
    // at 8 bytes each.
    EXPECT_EQ(readU32(strh[1], 36), 1602u * 8);
    EXPECT_EQ(readU32(strh[1], 44), 8u);
    EXPECT_EQ(strf[0].size(), 40u);
    EXPECT_EQ(readU32(strf[0], 4), 8u);
    EXPECT_EQ(strf[0][14], 32);
    ASSERT_EQ(strf[1].size(), 18u);
    EXPECT_EQ(strf[1][0], 3);
    EXPECT_EQ(strf[1][2], 2);
    EXPECT_EQ(readU32(strf[1], 4), 48000u);
    EXPECT_EQ(readU32(strf[1], 8), 384000u);
}

TEST(AviFileSave, VideoTypeTextsChooseTheFormat)
{
    struct Case {
        const wchar_t* text;
        std::uint32_t format;
    };
    // The text must match in letter case too: "yuy2" and "RGB24Bit" are not recognised and fall
    // back to 88, the value of RGB24bit. Unknown audio texts likewise fall back to 1, the value of
    // PCM16bit.
    const Case cases[] = {{L"RGB24bit", 88},        {L"RGBA32bit", 87}, {L"YUY2", 107}, {L"RGBA64bit(PA64)", 11},
                          {L"RGBA64bit(HF64)", 10}, {L"RGB24Bit", 88},  {L"", 88},      {L"yuy2", 88}};
    for (const Case& c : cases)
        EXPECT_EQ(Plugin::AviFileSaveFile::videoFormatOf(c.text), c.format) << System::toUtf8String(c.text);
    EXPECT_EQ(Plugin::AviFileSaveFile::audioFormatOf(L"PCM(float)32bit"), 3u);
    EXPECT_EQ(Plugin::AviFileSaveFile::audioFormatOf(L"PCM16bit"), 1u);
    EXPECT_EQ(Plugin::AviFileSaveFile::audioFormatOf(L"float"), 1u);
}

TEST(AviFileSave, ReaderReadsEveryTypeBackBitExact)
{
    struct Case {
        const wchar_t* videoType;
        const wchar_t* audioType;
        std::uint32_t format;
        // Less than bytesPerPixel for RGB24bit: the file stores three bytes a pixel but the
        // reader's image has four, and the fourth has no counterpart in the file.
        std::uint32_t bytesCompared; // per pixel
        std::uint32_t bytesPerPixel;
    };
    const Case cases[] = {
        {L"RGB24bit", L"PCM16bit", 88, 3, 4},
        {L"RGBA32bit", L"PCM(float)32bit", 87, 4, 4},
        {L"YUY2", L"PCM16bit", 107, 2, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(System::toUtf8String(c.videoType));
        // An RGB24 row of 10 pixels takes 30 bytes, not a multiple of four, so the round trip
        // covers row padding as well.
        AviExport avi(10, 6, 30, 1, 4);
        // Has to be set before save(), which does the rendering. The RGBA32bit case compares the
        // fourth byte of each pixel too.
        avi.renderer->patternAlpha = true;
        avi.save(c.videoType, c.audioType);
        auto input = openAvi(avi.path);
        ASSERT_TRUE(input);
        EXPECT_EQ(input->frameCount, 5);
        EXPECT_EQ(input->pixelFormat, c.format);
        EXPECT_EQ(input->formatTag, Plugin::AviFileSaveFile::audioFormatOf(c.audioType));
        EXPECT_EQ(input->sampleCount, 5 * 1600);
        for (std::int32_t frame = 0; frame < 5; ++frame) {
            auto image = input->readVideo(frame);
            ASSERT_TRUE(image);
            for (std::uint32_t y = 0; y < 6; ++y)
                for (std::uint32_t x = 0; x < 10; ++x)
                    for (std::uint32_t k = 0; k < c.bytesCompared; ++k)
                        ASSERT_EQ(image->getRow(y)[x * c.bytesPerPixel + k], ExportTest::patternByte(frame, x, y, k))
                            << frame << " " << x << "," << y << "," << k;
        }
        auto block = input->readAudio(0);
        ASSERT_TRUE(block);
        // The reader's block is a whole second; the file holds its first 8000
        // samples.
        ASSERT_GE(block->samples, 5u * 1600);
        // Steps of 13 keep the check short while still landing at varying places within the
        // 1600-sample blocks of all five frames.
        for (std::uint32_t i = 0; i < 5 * 1600; i += 13) {
            // Dividing by 32768, a power of two, is exact in floating point, so plain equality is
            // right for both the 16-bit and the float file.
            EXPECT_EQ(block->getChannelData(0)[i], FakeRenderer::sampleValue(i, 0) / 32768.0f) << i;
            EXPECT_EQ(block->getChannelData(1)[i], FakeRenderer::sampleValue(i, 1) / 32768.0f) << i;
        }
    }
}

TEST(AviFileSave, LoweredRiffLimitGivesOpenDmlThatOtherToolsRead)
{
    // The payload of one frame is 64 × 3 × 36 = 6912 bytes of picture and 1600 × 4 = 6400 bytes of
    // sound.
    AviExport avi(64, 36, 30, 1, 29);
    // Each frame is about 16 KB: a new RIFF chunk every few frames.
    const Bytes bytes = avi.save(L"RGB24bit", L"PCM16bit", 60000);
    const auto chunks = RiffTest::chunksOf(bytes);
    EXPECT_THAT(sizesOf(chunks, "indx"), testing::ElementsAre(1624, 1624));
    // Counts the RIFF chunks after the first, whose type is "AVI "; the total is therefore avix +
    // 1.
    const std::size_t avix = findAll(bytes, "AVIX").size();
    EXPECT_GE(avix, 5u);

    const Bytes dmlh = RiffTest::firstChunk(chunks, "dmlh");
    ASSERT_EQ(dmlh.size(), 248u);
    // The frame count of the whole file, unlike the one in 'avih'.
    EXPECT_EQ(readU32(dmlh, 0), 30u);
    const std::uint32_t firstRiffFrames = readU32(RiffTest::firstChunk(chunks, "avih"), 16);
    // 'avih' counts the first RIFF chunk's frames, as its 'idx1' does.
    EXPECT_GT(firstRiffFrames, 0u);
    EXPECT_LT(firstRiffFrames, 30u);
    EXPECT_EQ(RiffTest::firstChunk(chunks, "idx1").size(), firstRiffFrames * 2 * 16);

    // The super index lists one standard index per RIFF chunk, each of which
    // points at the chunk data of its stream.
    const Bytes indx = RiffTest::firstChunk(chunks, "indx");
    EXPECT_EQ(readU32(indx, 4), avix + 1);
    std::uint32_t frames = 0;
    for (std::uint32_t e = 0; e < readU32(indx, 4); ++e) {
        // Entries are 16 bytes each and start at 24. The offset is absolute in the file and 64
        // bits wide; its low half is enough for a file this small. The last four bytes, at + 12,
        // give the frames covered.
        const std::size_t offset = readU32(indx, 24 + 16 * e);
        EXPECT_EQ(std::memcmp(bytes.data() + offset, "ix00", 4), 0);
        frames += readU32(indx, 24 + 16 * e + 12);
    }
    EXPECT_EQ(frames, 30u);

    EXPECT_EQ(probe(avi.path, "v:0", "nb_read_frames"), "nb_read_frames=30\n");
    EXPECT_EQ(run("ffmpeg -nostdin -v error -i " + avi.path.string() + " -f null -"), "");
    auto input = openAvi(avi.path);
    ASSERT_TRUE(input);
    EXPECT_EQ(input->frameCount, 30);
    // The last frame lies beyond the first RIFF chunk, so reading it shows that the reader follows
    // the later ones too.
    auto last = input->readVideo(29);
    ASSERT_TRUE(last);
    EXPECT_EQ(last->getRow(0)[0], ExportTest::patternByte(29, 0, 0, 0));
    // Every 'movi' list's first chunk is aligned.
    for (std::size_t movi : findAll(bytes, "movi"))
        EXPECT_EQ((movi + 4) % 2048, 0u);
}

TEST(AviFileSave, AHundredRiffChunksIsTheLimit)
{
    AviExport avi(8, 6, 30, 1, 149);
    // With a limit of one byte every frame gets its own RIFF chunk, so the 100 index entries run
    // out before the 150 frames do. The writer is built here because AviExport::save() expects
    // success, whereas this save() throws.
    auto file = std::make_shared<Plugin::AviFileSaveFile>(avi.path.wstring(), L"RGB24bit", L"PCM16bit", &avi.supply, 1);
    EXPECT_THAT(TestSupport::thrownText([&] { file->save(); }), testing::StartsWith("exceeded super index entry max."));
    // The test lets go of the writer before it reads the file back.
    file.reset();
    const auto chunks = RiffTest::chunksOf(RiffTest::readFile(avi.path));
    // The header must count the 100 frames written before the exception, not the 150 asked for.
    EXPECT_EQ(readU32(RiffTest::firstChunk(chunks, "dmlh"), 0), 100u);
}

TEST(AviFileSave, AbortedExportLeavesAReadableFile)
{
    AviExport avi(16, 8, 30, 1, 99);
    // The writer renders ahead: it asks for the frames after 10 (on its own
    // thread) once it holds frame 10. The abort comes with the first of
    // those requests, so the writer finishes frame 10 and stops before 11.
    avi.renderer->onFrameRequest = [&](std::int32_t frame) {
        if (frame == 10 + Plugin::OutputFile::kExportDepth / 2)
            avi.file->abort = true;
    };
    avi.save(L"RGB24bit", L"PCM16bit");
    // Frames 0 to 10 inclusive make 11.
    EXPECT_EQ(probe(avi.path, "v:0", "nb_read_frames"), "nb_read_frames=11\n");
    auto input = openAvi(avi.path);
    ASSERT_TRUE(input);
    EXPECT_EQ(input->frameCount, 11);
}

// A frame or an audio block the renderer never delivers ends the file
// there, so picture and sound never drift apart: it is closed readable with
// the frames before the gap in both streams, and the save fails.
TEST(AviFileSave, AFrameOrBlockNeverDeliveredEndsTheFileThereAndFails)
{
    for (const bool block : {false, true}) {
        SCOPED_TRACE(block ? "a block" : "a frame");
        // Ten frames, of which number 3 is missing, so frames 0, 1 and 2 remain.
        AviExport avi(8, 6, 30, 1, 9);
        (block ? avi.renderer->missingAudio : avi.renderer->missingFrames) = {3};
        avi.file = std::make_shared<Plugin::AviFileSaveFile>(avi.path.wstring(), L"RGB24bit", L"PCM16bit", &avi.supply,
                                                             Plugin::AviFileSaveFile::kRiffLimit);
        EXPECT_FALSE(avi.file->save());
        EXPECT_TRUE(avi.file->isFrameMissing());
        const auto chunks = RiffTest::chunksOf(RiffTest::readFile(avi.path));
        // Both counts hold in both cases: when only the block is missing, the picture of frame 3
        // must not be in the file either.
        EXPECT_EQ(sizesOf(chunks, "00db").size(), 3u);
        EXPECT_EQ(sizesOf(chunks, "01wb").size(), 3u);
        EXPECT_EQ(RiffTest::firstChunk(chunks, "idx1").size(), 6u * 16);
        EXPECT_EQ(probe(avi.path, "v:0", "nb_read_frames"), "nb_read_frames=3\n");
        // 3 frames at 30/1 and 48000 Hz: 4800 samples of 2 channels.
        EXPECT_EQ(run("ffmpeg -nostdin -v error -i " + avi.path.string() + " -map 0:a -f s16le -").size(), 4800u * 4);
    }
}

} // namespace AviSaveTest
