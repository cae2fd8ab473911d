// Input plug-ins read through the host: the test plug-ins (C, built in the
// test tree) describe their files by words in the file name, draw a known
// picture and tone, count the threads inside their frame read and record the
// track selection calls.

#include "cache/CacheService.h"
#include "media/AudioBlockBuffer.h"
#include "media/ImageBuffer.h"
#include "plugin/io/ExternalInputPlugin.h"
#include "system/Exception.h"

#include "PluginTestEnvironment.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

using Plugin::ExternalInputPlugin;
using PluginTest::PluginEnvironment;

// A symbol of a test plug-in the host has loaded.
template <typename Function>
Function testExport(const std::wstring& path, const char* name)
{
    void* library = ::dlopen(System::toUtf8String(path).c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (library == nullptr)
        return nullptr;
    auto* symbol = reinterpret_cast<Function>(::dlsym(library, name));
    ::dlclose(library);
    return symbol;
}

class ExternalInputPluginTest : public ::testing::Test {
protected:
    // An existing "*.xyz" file of the name in the test folder.
    std::wstring file(const std::string& name) const
    {
        const auto path = environment.folder.path() / name;
        PluginEnvironment::write(path, "x");
        return path.wstring();
    }

    std::vector<std::string> verboseLines(const std::string& place) const
    {
        std::vector<std::string> found;
        for (const auto& line : environment.log.lines())
            if (line.function == place)
                found.push_back(line.message);
        return found;
    }

    PluginEnvironment environment;
};

TEST_F(ExternalInputPluginTest, OpenAcceptsTheHostsFormatsAndRefusesTheRest)
{
    ExternalInputPlugin plugin(PluginEnvironment::built("xyz.voi2"));
    struct Case {
        const char* name;
        bool opens;
        std::uint32_t pixelFormat;
    };
    const Case cases[] = {
        {"clip.xyz", true, 88},        {"yuy2.xyz", true, 107},       {"yc48.xyz", true, 13},
        {"rgb16.xyz", false, 0},       {"negheight.xyz", false, 0},   {"bigside.xyz", false, 0},
        {"sound-tag2.xyz", false, 0},  {"sound-rate0.xyz", false, 0}, {"sound-chan0.xyz", false, 0},
        {"sound-float.xyz", true, 88},
    };
    for (const Case& test : cases) {
        const auto opened = plugin.open(file(test.name), 0);
        EXPECT_EQ(static_cast<bool>(opened), test.opens) << test.name;
        if (opened && test.opens) {
            EXPECT_EQ(opened->pixelFormat, test.pixelFormat) << test.name;
        }
    }
    // The reader has no settings without func_config.
    EXPECT_EQ(plugin.getTypeFlags(), 3u);
    const auto lines = verboseLines("Plugin::ExternalInputPlugin::initializeExternalInputPlugin");
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "[Test Xyz Reader] INPUT_PLUGIN_TABLE.flag=3 video=1 audio=1");
}

TEST_F(ExternalInputPluginTest, FramesAndSoundArriveAsThePluginWroteThem)
{
    ExternalInputPlugin plugin(PluginEnvironment::built("xyz.voi2"));
    const auto video = plugin.open(file("sound.xyz"), 0);
    ASSERT_TRUE(video);
    const auto image = video->readVideo(7);
    ASSERT_TRUE(image);
    ASSERT_EQ(image->width, 4u);
    ASSERT_EQ(image->height, 2u);
    for (std::uint32_t y = 0; y < 2; ++y) {
        for (std::uint32_t x = 0; x < 4; ++x) {
            const std::uint8_t* pixel = image->getRow(y) + x * 4;
            EXPECT_EQ(pixel[0], 7) << x << "," << y;       // blue: the frame
            EXPECT_EQ(pixel[1], 10 * x) << x << "," << y;  // green: the column
            EXPECT_EQ(pixel[2], 100 * y) << x << "," << y; // red: the row from the top
        }
    }

    // Block 1 starts at sample 44100: (44100 AND 0x7FFF) = 11332.
    const auto block = video->readAudio(1);
    ASSERT_TRUE(block);
    ASSERT_EQ(block->samples, 44100u);
    EXPECT_FLOAT_EQ(block->getChannelData(0)[0], 11332.0f / 32768.0f);
    EXPECT_FLOAT_EQ(block->getChannelData(1)[0], -11332.0f / 32768.0f);
    EXPECT_FLOAT_EQ(block->getChannelData(0)[10], 11342.0f / 32768.0f);

    // A block whose first sample is beyond 32 bits is silence, asked of nobody.
    const auto far = video->readAudio(60000);
    ASSERT_TRUE(far);
    ASSERT_EQ(far->samples, 44100u);
    EXPECT_EQ(far->getChannelData(0)[0], 0.0f);
    EXPECT_EQ(far->getChannelData(1)[44099], 0.0f);

    const auto floats = plugin.open(file("sound-float.xyz"), 0);
    ASSERT_TRUE(floats);
    const auto floatBlock = floats->readAudio(0);
    ASSERT_TRUE(floatBlock);
    EXPECT_FLOAT_EQ(floatBlock->getChannelData(0)[5], 5.0f / 32768.0f);
}

TEST_F(ExternalInputPluginTest, TimeToFrameIsThePluginsAnswerWhenItMapsTime)
{
    ExternalInputPlugin plugin(PluginEnvironment::built("xyz.voi2"));
    const auto mapped = plugin.open(file("t2f.xyz"), 0);
    ASSERT_TRUE(mapped);
    EXPECT_NE(mapped->streamFlags & Plugin::InputFile::kTimeToFrame, 0u);
    EXPECT_EQ(mapped->timeToFrame(1.5), 1500); // past the 10 frames, unchanged
    const auto plain = plugin.open(file("clip.xyz"), 0);
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->timeToFrame(1.5), 9); // the base rule, clamped
    EXPECT_EQ(plain->timeToFrame(0.1), 3);
}

TEST_F(ExternalInputPluginTest, MultiTrackSelectsTheLastTrackOfEachKind)
{
    const std::wstring path = PluginEnvironment::built("xyztracks.voi2");
    ExternalInputPlugin plugin(path);
    const auto calls = testExport<const char* (*)()>(path, "TestTrackCalls");
    ASSERT_NE(calls, nullptr);

    const auto opened = plugin.open(file("sound.xyz"), 5);
    ASSERT_TRUE(opened);
    EXPECT_STREQ(calls(), "(0,-1)(1,-1)(0,2)(1,0)");
    EXPECT_NE(opened->streamFlags & Plugin::InputFile::kMultiTrack, 0u);
    EXPECT_EQ(opened->videoTrackCount, 3);
    EXPECT_EQ(opened->audioTrackCount, 1);
    const auto lines = verboseLines("Plugin::ExternalInputPlugin::ExternalInputFile::open");
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "[Test Xyz Reader] INPUT_INFO.flag=3 video=3 audio=1 multitrack=1 time2frame=0");

    // Another index answered: refused, so the next reader would be tried.
    EXPECT_FALSE(plugin.open(file("sound-wrongtrack.xyz"), 1));
}

TEST_F(ExternalInputPluginTest, AFaultInTheFrameReadCostsThatReadOnly)
{
    ExternalInputPlugin plugin(PluginEnvironment::built("xyz.voi2"));
    const auto opened = plugin.open(file("fault.xyz"), 0);
    ASSERT_TRUE(opened);
    try {
        opened->readVideo(3);
        FAIL() << "the fault did not become an exception";
    } catch (const std::exception& exception) {
        const std::string text = exception.what();
        EXPECT_NE(text.find("table.func_read_video"), std::string::npos) << text;
        EXPECT_NE(text.find("[Place]\nPlugin::ExternalInputPlugin::ExternalInputFile::readVideo()"), std::string::npos)
            << text;
        EXPECT_NE(text.find("[Plugin]\nTest Xyz Reader information"), std::string::npos) << text;
    }
    const auto next = opened->readVideo(4);
    ASSERT_TRUE(next);
    EXPECT_EQ(next->getRow(0)[0], 4);
}

// Two files read from two threads. Without flag 16 the plug-in is never
// entered twice at once, even when each file reads into a buffer of its own
// (no cache service). Through the cache service's shared buffer, a plug-in
// that writes nothing gives black, not the pixels another file left there.
void readTogether(ExternalInputPlugin& plugin, const std::wstring& first, const std::wstring& second,
                  std::atomic<int>& nonBlack, std::atomic<int>& missing)
{
    const auto drawn = plugin.open(first, 0);
    const auto blank = plugin.open(second, 0);
    ASSERT_TRUE(drawn && blank);
    std::thread other([&] {
        for (int i = 0; i < 40; ++i)
            if (!drawn->readVideo(9))
                ++missing;
    });
    for (int i = 0; i < 40; ++i) {
        const auto image = blank->readVideo(9);
        if (!image) {
            ++missing;
            continue;
        }
        for (std::uint32_t y = 0; y < image->height; ++y)
            for (std::uint32_t x = 0; x < image->width; ++x)
                for (std::uint32_t channel = 0; channel < 3; ++channel)
                    if (image->getRow(y)[x * 4 + channel] != 0)
                        ++nonBlack;
    }
    other.join();
}

TEST_F(ExternalInputPluginTest, ReadsAreSerialisedAndStartFromZeroedBuffers)
{
    {
        const std::wstring path = PluginEnvironment::built("xyz.voi2");
        ExternalInputPlugin plugin(path);
        const auto maxInside = testExport<int (*)()>(path, "TestMaxInside");
        ASSERT_NE(maxInside, nullptr);
        std::atomic<int> nonBlack{0};
        std::atomic<int> missing{0};
        readTogether(plugin, file("clip.xyz"), file("blank.xyz"), nonBlack, missing);
        EXPECT_EQ(missing.load(), 0);
        EXPECT_EQ(nonBlack.load(), 0);
        EXPECT_EQ(maxInside(), 1);
    }
    Cache::CacheService cache;
    for (const char* built : {"xyz.voi2", "xyzsafe.voi2"}) {
        ExternalInputPlugin plugin(PluginEnvironment::built(built));
        std::atomic<int> nonBlack{0};
        std::atomic<int> missing{0};
        readTogether(plugin, file("clip.xyz"), file("blank.xyz"), nonBlack, missing);
        EXPECT_EQ(missing.load(), 0) << built;
        EXPECT_EQ(nonBlack.load(), 0) << built;
    }
}

} // namespace
