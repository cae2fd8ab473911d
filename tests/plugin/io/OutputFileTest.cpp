// The export file base: the exported range, the sample range and the audio
// blocks at fractional rates (checked against Python's fractions), the
// prefetch depth against a fake renderer, missing frames, readAudio across
// blocks and past the end, and the progress text.
#include "plugin/io/OutputFile.h"

#include "ExportTestSupport.h"
#include "support/TempFolder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <future>
#include <memory>
#include <sstream>
#include <string>

namespace OutputFileTestLocal {

using ExportTest::FakeRenderer;
using ExportTest::SceneFixture;
using testing::ElementsAre;

// Makes the export base concrete with the least code, so that its range, frame, audio and progress
// logic can be tested without a format. The inherited constructor takes the path, a flag and the
// supply; save() is there just to satisfy the base and is not called by these tests.
class TestFile : public Plugin::OutputFile {
public:
    using OutputFile::OutputFile;
    bool save() override { return true; }
};

// What /usr/bin/python3 prints for the script.
std::string python(const std::string& script)
{
    // The script goes through a file, so its quotes and line breaks need no shell escaping. The
    // pipe is declared after the folder and so is closed first: pclose waits for Python to end
    // before the folder object goes.
    TestSupport::TempFolder folder;
    const auto file = folder.write("s.py", script);
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(("/usr/bin/python3 " + file.string()).c_str(), "r"), &::pclose);
    std::string output;
    char block[4096];
    std::size_t count = 0;
    // Output is gathered until fread returns 0, with print's final line break kept. A pipe that
    // failed to open gives an empty string, which the caller has to check for.
    while (pipe && (count = std::fread(block, 1, sizeof(block), pipe.get())) > 0)
        output.append(block, count);
    return output;
}

TEST(OutputFileRange, SelectionDecidesTheFramesAndSamples)
{
    struct Case {
        std::int32_t start, end;
        // Both ends count, so the number of frames is end - start + 1 after clamping: {5, 109}
        // becomes 5..99, 99 - 5 + 1 = 95 frames.
        std::int32_t firstFrame, frameCount;
    };
    // Last frame 99.
    const Case cases[] = {
        {-1, -1, 0, 100},  // no selection: everything
        {5, 109, 5, 95},   // end past the last frame is cut
        {10, 20, 10, 11},  // both ends inclusive
        {5, -1, 0, 100},   // half a selection counts as none
        {150, 160, 99, 1}, // a range wholly past the end keeps the last frame
    };
    // At 30/1 frames a second and 48000 Hz a frame holds 48000 / 30 = 1600 samples, which is where
    // the factor in the sample checks comes from.
    SceneFixture fixture(8, 6, 30, 1, 48000, 99);
    Plugin::ExportSupply supply(fixture.makeRenderer());
    for (const Case& c : cases) {
        // The selection has to be in the scene before the file is made, as the range is checked
        // straight after construction; each row therefore makes a file of its own.
        fixture.scene->frameRangeStart = c.start;
        fixture.scene->frameRangeEnd = c.end;
        TestFile file(L"out", false, &supply);
        EXPECT_EQ(file.lastFrame, 99);
        EXPECT_EQ(file.firstFrame, c.firstFrame) << c.start << ".." << c.end;
        EXPECT_EQ(file.frameCount, c.frameCount) << c.start << ".." << c.end;
        EXPECT_EQ(file.firstSample, c.firstFrame * 1600);
        EXPECT_EQ(file.sampleCount, c.frameCount * 1600);
        // A new file starts at depth 1, and the supply's cache limit follows it, back to 1 for
        // each row.
        EXPECT_EQ(file.videoBufferSize, 1);
        EXPECT_EQ(supply.frameCache.getLimit(), 1u);
    }
}

TEST(OutputFileRange, FractionalRateFrameStartsMatchExactFractions)
{
    // Python rounds the exact fraction half away from zero.
    const std::string expected = python(
        "from fractions import Fraction as F\n"
        "import math\n"
        "def n(x):\n"
        "    return int(math.floor(x + F(1, 2))) if x >= 0 else -int(math.floor(-x + F(1, 2)))\n"
        "print(' '.join(str(n(F(48000) * f * 1001 / 30000)) for f in range(0, 1000)))\n");
    std::ostringstream ours;
    for (int f = 0; f < 1000; ++f)
        ours << (f ? " " : "") << Plugin::OutputFile::frameToSample(f, 48000, 30000, 1001);
    // Guards against a Python run that printed nothing, which would otherwise show up as a
    // puzzling mismatch.
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(ours.str() + "\n", expected);
    // A frame lasts 48000 * 1001 / 30000 = 1601.6 samples. Frame 1 rounds up to 1602, frame 2 at
    // 3203.2 rounds down to 3203, and frame 30 falls exactly on 48048, so rounding errors do not
    // add up.
    EXPECT_EQ(Plugin::OutputFile::frameToSample(1, 48000, 30000, 1001), 1602);
    EXPECT_EQ(Plugin::OutputFile::frameToSample(2, 48000, 30000, 1001), 3203);
    EXPECT_EQ(Plugin::OutputFile::frameToSample(30, 48000, 30000, 1001), 48048);
}

TEST(OutputFileRange, NoCurrentSceneOrSupplyFails)
{
    {
        // No edit service exists here. The supply (and its loader thread,
        // which reads the settings of whichever service is current as it
        // starts) ends before the fixture's services are made.
        Plugin::ExportSupply supply(std::make_shared<FakeRenderer>(8, 6, 30, 1, 48000));
        EXPECT_THROW(TestFile(L"out", false, &supply), std::runtime_error);
    }
    SceneFixture fixture(8, 6, 30, 1, 48000, 9);
    // The fixture now supplies a current scene, which leaves the null supply as the one reason to
    // throw.
    EXPECT_THROW(TestFile(L"out", false, nullptr), std::runtime_error);
}

// Sets up a scene of frames 0 to 40 at 30000/1001 with a fake renderer behind a supply. Members
// are built in the order declared, and the renderer comes from the fixture and the supply from the
// renderer, so that order must stay; it also lets the supply go first at the end.
class OutputFileSupply : public testing::Test {
protected:
    OutputFileSupply() : fixture(8, 6, 30000, 1001, 48000, 40), renderer(fixture.makeRenderer()), supply(renderer) {}

    SceneFixture fixture;
    std::shared_ptr<FakeRenderer> renderer;
    Plugin::ExportSupply supply;
};

TEST_F(OutputFileSupply, DepthFourAsksForTheFrameAndTwoAheadOnce)
{
    TestFile file(L"out", false, &supply);
    // The depth is passed on to the supply's frame cache as its limit, so one call sets both.
    file.setVideoBufferSize(4);
    EXPECT_EQ(supply.frameCache.getLimit(), 4u);
    auto image = file.getVideoFrame(10, 88, true);
    ASSERT_TRUE(image);
    // The pattern is computed from the frame number, so the first byte tells which frame came
    // back.
    EXPECT_EQ(image->getRow(0)[0], ExportTest::patternByte(10, 0, 0, 0));
    // Look-ahead requests are made on the loader thread; reading the renderer's list before that
    // thread is idle could miss some.
    supply.frameCache.getLoaderThread().waitTasks();
    EXPECT_THAT(renderer->getFrameRequests(), ElementsAre(10, 11, 12));
    // The next frame was prefetched: only the new look-ahead is requested.
    ASSERT_TRUE(file.getVideoFrame(11, 88, true));
    supply.frameCache.getLoaderThread().waitTasks();
    // Frame 11 looks ahead to 12 and 13. As 11 and 12 were requested by the call before, 13 is the
    // one new entry.
    EXPECT_THAT(renderer->getFrameRequests(), ElementsAre(10, 11, 12, 13));
    EXPECT_TRUE(renderer->lastAlphaFlag);
}

TEST_F(OutputFileSupply, LookAheadStopsAtTheSceneEndAndFramesAreClamped)
{
    TestFile file(L"out", false, &supply);
    file.setVideoBufferSize(4);
    auto last = file.getVideoFrame(45, 88, false);
    ASSERT_TRUE(last);
    EXPECT_EQ(last->getRow(0)[0], ExportTest::patternByte(40, 0, 0, 0));
    auto first = file.getVideoFrame(-3, 88, false);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->getRow(0)[0], ExportTest::patternByte(0, 0, 0, 0));
    supply.frameCache.getLoaderThread().waitTasks();
    // Frame 45 is clamped to 40, the last one, and has nothing to look ahead to; -3 is clamped to
    // 0 and brings 1 and 2 with it.
    EXPECT_THAT(renderer->getFrameRequests(), ElementsAre(40, 0, 1, 2));
}

TEST_F(OutputFileSupply, AFrameNeverDeliveredGivesEmptyWithoutHanging)
{
    renderer->missingFrames = {7};
    TestFile file(L"out", false, &supply);
    // Run on another thread so that the test can hold the call to a time limit.
    auto result = std::async(std::launch::async, [&] { return file.getVideoFrame(7, 87, false); });
    ASSERT_EQ(result.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_FALSE(result.get());
    // One missing frame does not spoil the next request.
    EXPECT_TRUE(file.getVideoFrame(8, 87, false));
}

TEST_F(OutputFileSupply, FractionalRateBlocksHoldTheirFramesSamples)
{
    TestFile file(L"out", false, &supply);
    auto b0 = file.getAudioBlock(0, 1);
    auto b1 = file.getAudioBlock(1, 3);
    ASSERT_TRUE(b0);
    ASSERT_TRUE(b1);
    // The block sizes are differences of rounded frame starts: 1602 - 0 = 1602 for frame 0 and
    // 3203 - 1602 = 1601 for frame 1. Format 3 takes 8 bytes for a stereo sample, where format 1
    // takes 4.
    EXPECT_EQ(b0->samples, 1602u);
    EXPECT_EQ(b1->samples, 1601u);
    EXPECT_EQ(b1->blockSize, 8u);
}

TEST_F(OutputFileSupply, ReadAudioCopiesAcrossBlocksFromAnOffset)
{
    TestFile file(L"out", false, &supply);
    Media::RawAudioBuffer buffer;
    // From the middle of frame 1 across frames 2 and 3.
    file.readAudio(buffer, 2000, 4000, 1);
    // Frame 1 covers samples 1602 to 3202, frame 2 goes on to 4804 and frame 3 to 6405. Reading
    // 2000 to 5999 thus starts 398 samples into one block, takes a whole one and ends inside a
    // third.
    ASSERT_EQ(buffer.samples, 4000u);
    EXPECT_EQ(buffer.blockSize, 4u);
    EXPECT_EQ(buffer.format, 1u);
    for (std::uint32_t i = 0; i < 4000; i += 97) {
        // The buffer is raw bytes, so memcpy is used to read the 16-bit values without relying on
        // alignment: left at offset 0 of each 4-byte sample, right at offset 2.
        std::int16_t left = 0, right = 0;
        std::memcpy(&left, buffer.bytes.getData() + i * 4, 2);
        std::memcpy(&right, buffer.bytes.getData() + i * 4 + 2, 2);
        ASSERT_EQ(left, FakeRenderer::sampleValue(2000 + i, 0)) << i;
        ASSERT_EQ(right, FakeRenderer::sampleValue(2000 + i, 1)) << i;
    }
}

TEST_F(OutputFileSupply, ReadAudioPastTheLastFrameReturnsFewerSamples)
{
    TestFile file(L"out", false, &supply);
    // Frame 41 would be the first after the scene, so its start, 65666 (65665.6 rounded), is where
    // the audio ends. A read from 100 samples before it gets 100 of the 1000 asked for.
    const std::int64_t end = file.frameToSample(41);
    Media::RawAudioBuffer buffer;
    file.readAudio(buffer, end - 100, 1000, 1);
    EXPECT_EQ(buffer.samples, 100u);
}

TEST(OutputFileProgress, TextFollowsTheRecord)
{
    struct Case {
        std::int32_t done, total;
        std::int64_t elapsedMs;
        const wchar_t* text;
    };
    // The rate is done / elapsed, and the time left is the remaining frames at that rate: 30
    // frames in 20 s are 1.50fps, so 30 more take 20 s. Both limits are inclusive, as {15, 60,
    // 15000} shows, and a total of 0 gives 0.00% instead of dividing by zero.
    const Case cases[] = {
        {0, 0, 0, L"0.00% (0/0)"},
        {30, 60, 20000, L"50.00% (30/60) | RemainingTime 00:00:20 (1.50fps)"},
        {30, 60, 14999, L"50.00% (30/60)"}, // before 15 seconds
        {14, 60, 60000, L"23.33% (14/60)"}, // before 15 frames
        {15, 60, 15000, L"25.00% (15/60) | RemainingTime 00:00:45 (1.00fps)"},
        {100, 100, 50000, L"100.00% (100/100) | RemainingTime 00:00:00 (2.00fps)"},
        {1, 3, 0, L"33.33% (1/3)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Plugin::OutputFile::formatProgress(c.done, c.total, c.elapsedMs), c.text);
}

} // namespace OutputFileTestLocal
