// The audio output on SDL's dummy driver (paced like a sound card, silent)
// and on its disk driver, which writes every frame the device plays to a
// file, so the played samples can be compared exactly.

#include "media/XAudio2Service.h"

#include "platform/ScopedEnvironment.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace XAudio2ServiceTesting {

using namespace std::chrono_literals;
using PlatformTest::ScopedEnvironment;
using testing::HasSubstr;

// Polls until the condition holds or the limit passes; returns the last
// answer.
bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit = 30s)
{
    // A steady clock, so that a change of the system time cannot shorten or stretch the wait.
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        // The condition is asked once more after the limit, so a thread that slept too long on a
        // busy machine still sees a result that came true meanwhile.
        if (std::chrono::steady_clock::now() > end)
            return condition();
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

System::AlignedBuffer blockOf(const std::vector<float>& interleaved)
{
    System::AlignedBuffer block;
    block.allocMemory(static_cast<std::uint32_t>(interleaved.size() * sizeof(float)));
    if (!interleaved.empty())
        std::memcpy(block.getData(), interleaved.data(), interleaved.size() * sizeof(float));
    return block;
}

// Interleaved stereo frames, every sample distinct and non-zero.
std::vector<float> distinctFrames(std::size_t frames, float base)
{
    // Adding 1 to i keeps the first frame off zero when the base is 0. Base 0.25 starts with 0.25
    // + 1/8192 on the left and -0.25 - 1/16384 on the right, so swapped channels would show. The
    // steps are powers of two, which keeps the short blocks exact in float.
    std::vector<float> values;
    for (std::size_t i = 0; i < frames; ++i) {
        values.push_back(base + static_cast<float>(i + 1) / 8192.0f);
        values.push_back(-base - static_cast<float>(i + 1) / 16384.0f);
    }
    return values;
}

// Log types are told apart by address, so the argument has to be the type object itself and not a
// copy. The messages keep the order in which they were logged.
std::vector<std::string> messagesAt(const TestSupport::LogCapture& log, const System::Log::Type& type)
{
    std::vector<std::string> messages;
    for (const auto& line : log.lines()) {
        if (line.type == &type)
            messages.push_back(line.function + ": " + line.message);
    }
    return messages;
}

class XAudio2ServiceTest : public ::testing::Test {
protected:
    // As a member it is set before the test body makes a service. Tests that need another driver
    // set the variable again in a narrower scope.
    ScopedEnvironment dummyDriver_{"SDL_AUDIODRIVER", "dummy"};
};

TEST_F(XAudio2ServiceTest, VolumeIsThePercentClampedToAGain)
{
    Media::XAudio2Service audio;
    // Without a device nothing changes.
    audio.setVolume(30);
    EXPECT_EQ(audio.getVolume(), 1.0f);

    audio.createPlayer(48000);
    ASSERT_TRUE(audio.hasPlayer());
    struct Case {
        std::int32_t percent;
        float gain;
    };
    // 150 and -5 are cut to the ends of the range, 1.0 and 0.0. 0.07 has no exact float value,
    // hence the comparison with a small tolerance.
    for (const Case& test :
         {Case{150, 1.0f}, Case{-5, 0.0f}, Case{50, 0.5f}, Case{100, 1.0f}, Case{0, 0.0f}, Case{7, 0.07f}}) {
        SCOPED_TRACE(test.percent);
        audio.setVolume(test.percent);
        EXPECT_FLOAT_EQ(audio.getVolume(), test.gain);
    }
}

// The two drivers fail at different steps, one when the service starts and one when the device is
// opened. Each gives its own error line but the same single warning.
TEST_F(XAudio2ServiceTest, WithoutADeviceCreatePlayerWarnsOnceAndEverythingElseIsQuiet)
{
    TestSupport::TempFolder folder;
    struct Case {
        const char* driver;
        std::string file;
        const char* failedCall;
    };
    const std::vector<Case> cases = {
        {"nosuchdriver", "", "XAudio2Create() failed in Media::XAudio2Service::initialize()"},
        // The disk driver cannot create its output file.
        {"disk", (folder.path() / "missing" / "out.raw").string(),
         "xaudio2->CreateMasteringVoice() failed in Media::XAudio2Service::createPlayer()"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.driver);
        // Both variables have to be in place before createPlayer, because SDL reads them when it
        // starts the driver and opens the device.
        ScopedEnvironment driver("SDL_AUDIODRIVER", test.driver);
        ScopedEnvironment file("SDL_DISKAUDIOFILE", test.file);
        Media::XAudio2Service audio;
        TestSupport::LogCapture log;

        audio.createPlayer(48000);
        EXPECT_FALSE(audio.hasPlayer());
        EXPECT_THAT(messagesAt(log, System::Log::Type::warning),
                    testing::ElementsAre("Media::XAudio2Service::createPlayer: audio player initialize failed."));
        const auto errors = messagesAt(log, System::Log::Type::error);
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_THAT(errors[0], HasSubstr(test.failedCall));

        // Every later call does nothing but keep the queue empty.
        log.clear();
        audio.play();
        EXPECT_FALSE(audio.isPlaying());
        audio.setVolume(20);
        EXPECT_EQ(audio.getVolume(), 1.0f);
        audio.pushBuffer(blockOf(distinctFrames(16, 0.0f)));
        audio.pushBuffer(blockOf(distinctFrames(8, 0.0f)));
        // A stereo frame takes 2 × 4 = 8 bytes, so 16 + 8 frames give 192. Blocks are queued even
        // though there is no player.
        EXPECT_EQ(audio.getQueuedBytes(), 24u * 8u);
        // Without a player this empties the whole queue, unlike a stopped player, which keeps its
        // blocks. A caller waiting for the queue to run dry is therefore not left waiting forever.
        EXPECT_EQ(audio.releasePlayedBuffers(), 0u);
        EXPECT_EQ(audio.getQueuedBufferCount(), 0u);
        EXPECT_EQ(audio.getQueuedBytes(), 0u);
        audio.submitBuffer(blockOf(distinctFrames(4, 0.0f)));
        EXPECT_EQ(audio.getQueuedBufferCount(), 1u);
        audio.clearBuffer();
        EXPECT_EQ(audio.getQueuedBufferCount(), 0u);
        audio.stop();
        EXPECT_TRUE(log.lines().empty());

        // With a device back, the next playback gets its player.
        ScopedEnvironment dummy("SDL_AUDIODRIVER", "dummy");
        // The same object is used again, so a failed attempt must leave it in a state from which
        // createPlayer can start over.
        audio.createPlayer(44100);
        EXPECT_TRUE(audio.hasPlayer());
        EXPECT_EQ(audio.getSamplingRate(), 44100u);
    }
}

// Six calls to play and stop change the state only twice, so two lines are expected. ElementsAre
// would also fail on an extra info line from createPlayer.
TEST_F(XAudio2ServiceTest, PlayAndStopLogOncePerChangeOfState)
{
    Media::XAudio2Service audio;
    TestSupport::LogCapture log;
    audio.play(); // no player yet
    audio.createPlayer(48000);
    audio.stop(); // not playing
    audio.play();
    audio.play();
    EXPECT_TRUE(audio.isPlaying());
    audio.stop();
    audio.stop();
    EXPECT_FALSE(audio.isPlaying());
    EXPECT_THAT(messagesAt(log, System::Log::Type::info),
                testing::ElementsAre("Media::XAudio2Service::play: start audio player",
                                     "Media::XAudio2Service::stop: stop audio player"));
    EXPECT_TRUE(messagesAt(log, System::Log::Type::warning).empty());
}

TEST_F(XAudio2ServiceTest, ReleasePlayedBuffersFreesExactlyTheBlocksPlayedWhole)
{
    Media::XAudio2Service audio;
    audio.createPlayer(48000);
    ASSERT_TRUE(audio.hasPlayer());
    // Two tiny blocks, then a minute that cannot finish during the test,
    // however long a busy machine keeps it waiting.
    const auto longBlock = distinctFrames(2880000, 0.0f);
    audio.pushBuffer(blockOf(distinctFrames(3, 0.0f)));
    audio.pushBuffer(blockOf(distinctFrames(5, 0.0f)));
    audio.pushBuffer(blockOf(longBlock));
    const std::uint32_t longBytes = static_cast<std::uint32_t>(longBlock.size() * 4);
    // The short blocks give (3 + 5) × 8 = 64 bytes, and the long one adds 2880000 × 8 = 23040000.
    EXPECT_EQ(audio.getQueuedBytes(), 64u + longBytes);

    // Stopped: nothing is played, nothing freed.
    EXPECT_EQ(audio.releasePlayedBuffers(), 3u);
    EXPECT_EQ(audio.getQueuedBufferCount(), 3u);

    audio.play();
    // The call returns the number of blocks left after freeing, so 1 means that both short blocks
    // are gone and only the long one remains.
    ASSERT_TRUE(waitFor([&] { return audio.releasePlayedBuffers() <= 1; }));
    audio.stop();
    EXPECT_EQ(audio.releasePlayedBuffers(), 1u);
    EXPECT_EQ(audio.getQueuedBufferCount(), 1u);
    // A block that has been played in part still counts with all its bytes until it ends.
    EXPECT_EQ(audio.getQueuedBytes(), longBytes);

    // Submitting frees the played blocks first; stopping kept the rest.
    audio.clearBuffer();
    // Clearing also takes the partly played block, which releasePlayedBuffers had to keep.
    EXPECT_EQ(audio.getQueuedBytes(), 0u);
    EXPECT_EQ(audio.releasePlayedBuffers(), 0u);
}

TEST_F(XAudio2ServiceTest, SameRateKeepsThePlayerAnotherRateReopensIt)
{
    Media::XAudio2Service audio;
    TestSupport::LogCapture log;
    audio.createPlayer(48000);
    audio.setVolume(40);
    // 480000 frames last 10 seconds at 48000 Hz, which leaves the queue filled while the player is
    // reopened.
    audio.pushBuffer(blockOf(distinctFrames(480000, 0.0f)));
    audio.play();
    audio.createPlayer(48000);
    EXPECT_EQ(audio.getSamplingRate(), 48000u);

    // A new rate: the queue, the volume and the playing state are kept, and
    // the device goes on pulling the queue.
    audio.createPlayer(22050);
    EXPECT_TRUE(audio.hasPlayer());
    EXPECT_EQ(audio.getSamplingRate(), 22050u);
    EXPECT_TRUE(audio.isPlaying());
    EXPECT_FLOAT_EQ(audio.getVolume(), 0.4f);
    audio.pushBuffer(blockOf(distinctFrames(2, 0.0f)));
    // Drops the long block, which would run for almost 22 seconds at 22050 Hz, so the wait below
    // covers only the 100 new frames.
    audio.clearBuffer();
    audio.submitBuffer(blockOf(distinctFrames(100, 0.0f)));
    // With a player present, blocks leave the queue here only by being played, so reaching 0 shows
    // that the reopened device is pulling data.
    EXPECT_TRUE(waitFor([&] { return audio.releasePlayedBuffers() == 0; }));
    EXPECT_TRUE(messagesAt(log, System::Log::Type::warning).empty());
    // No stop comes first: release has to end the playing state as well as the player.
    audio.release();
    EXPECT_FALSE(audio.hasPlayer());
    EXPECT_FALSE(audio.isPlaying());
}

std::vector<float> readFloats(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    const std::vector<char> bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    // The division drops an incomplete float at the end of the file. Copying the bytes avoids
    // reading floats from a char array that may not be aligned for them.
    std::vector<float> values(bytes.size() / sizeof(float));
    std::memcpy(values.data(), bytes.data(), values.size() * sizeof(float));
    return values;
}

TEST_F(XAudio2ServiceTest, DiskDriverWritesTheSubmittedFramesExactlyTimesTheGain)
{
    TestSupport::TempFolder folder;
    const auto first = distinctFrames(3000, 0.25f);
    const auto second = distinctFrames(1111, -0.5f);
    struct Case {
        std::int32_t percent;
        float gain;
    };
    // The samples can be compared bit for bit because multiplying by 1 or 0.5 is exact for these
    // values. 150 percent has to give the same output as 100.
    for (const Case& test : {Case{100, 1.0f}, Case{50, 0.5f}, Case{150, 1.0f}}) {
        SCOPED_TRACE(test.percent);
        // Each gain gets its own file, so one round cannot read the samples of another.
        const auto output = folder.path() / ("played" + std::to_string(test.percent) + ".raw");
        ScopedEnvironment driver("SDL_AUDIODRIVER", "disk");
        ScopedEnvironment file("SDL_DISKAUDIOFILE", output.string());
        {
            Media::XAudio2Service audio;
            audio.createPlayer(48000);
            ASSERT_TRUE(audio.hasPlayer());
            audio.setVolume(test.percent);
            audio.submitBuffer(blockOf(first));
            audio.submitBuffer(blockOf(second));
            // Both blocks are queued before playback starts, so no silence can fall between them.
            // The comparison below expects them back to back.
            audio.play();
            ASSERT_TRUE(waitFor([&] { return audio.releasePlayedBuffers() == 0; }));
            audio.stop();
            audio.release(); // closes the output file
        }

        std::vector<float> expected;
        for (float value : first)
            expected.push_back(value * test.gain);
        for (float value : second)
            expected.push_back(value * test.gain);

        // Silence while paused, the frames in order, then silence again.
        const auto played = readFloats(output);
        // The length of the leading silence is not fixed. No submitted sample is zero, so the
        // first non-zero value must be the left sample of the first frame.
        std::size_t start = 0;
        while (start < played.size() && played[start] == 0.0f)
            ++start;
        // A frame is two floats, so an odd start would mean that the left and right samples had
        // changed places.
        EXPECT_EQ(start % 2, 0u) << "frames out of step";
        // Catches output that was cut short and keeps the index in the next loop within the file.
        ASSERT_GE(played.size(), start + expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i)
            ASSERT_EQ(played[start + i], expected[i]) << "sample " << i;
        // The file may end right after the last frame, in which case this loop has nothing to
        // check.
        for (std::size_t i = start + expected.size(); i < played.size(); ++i)
            ASSERT_EQ(played[i], 0.0f) << "sample " << i << " after the end";
    }
}

} // namespace XAudio2ServiceTesting
