// Plug-ins on both ends of a real export: a project whose objects read an
// AVI video and a WAV sound (both made by the ffmpeg command line) and a
// file of the test input plug-in is rendered by the render service and
// exported through the test output plug-in. Every frame it pulls equals the
// AVI writer's "RGB24bit" chunk of the same frame and stays unchanged until
// the next pull; after a writer that faults, an AVI export still completes.

#include "cache/CacheService.h"
#include "edit/EditService.h"
#include "edit/EffectManager.h"
#include "edit/Object.h"
#include "edit/Scene.h"
#include "effect/EffectBase.h"
#include "effect/EffectItem.h"
#include "effect/registry/EffectService.h"
#include "media/Direct2DService.h"
#include "media/ImageService.h"
#include "plugin/io/AviFileSave.h"
#include "plugin/io/InputService.h"
#include "plugin/io/OutputService.h"
#include "render/RenderService.h"
#include "setting/SettingService.h"

#include "PluginTestEnvironment.h"
#include "event/MainLoopSupport.h"
#include "setting/SettingTestEnvironment.h"
#include "support/GpuServices.h"
#include "support/TempFolder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace PluginProjectExportTestLocal {

using Plugin::OutputService;
using testing::HasSubstr;

// The frame size, the rate and the one second of length are repeated as literals in the ffmpeg
// commands, the scene settings and the expected "info" line, so a change here has to be made there
// too.
constexpr std::int32_t kWidth = 64;
constexpr std::int32_t kHeight = 36;
constexpr std::int32_t kFrames = 30;
// 64 * 3 * 36 = 6912 bytes. Rows in an AVI are padded to a multiple of 4 bytes, so a width such as
// 63 would make the chunks longer than this and videoChunks() would match none of them.
constexpr std::size_t kFrameBytes = kWidth * 3 * kHeight; // rows of 192 bytes: no padding

// The ASSERT leaves only this helper: after a missing item the caller still runs on, with the
// failure recorded.
void setItem(const std::shared_ptr<Effect::EffectBase>& effect, const std::wstring& item, const std::string& text)
{
    Effect::EffectItem* found = effect->findItem(item);
    ASSERT_NE(found, nullptr);
    found->fromString(text);
}

// Both end frames are inclusive, so the object covers frames 0 to 29.
Edit::Scene::ObjectPointer makeInput(Edit::Scene& scene, const wchar_t* input, const wchar_t* output,
                                     std::int32_t layer, const std::filesystem::path& file)
{
    Edit::Scene::ObjectPointer object = scene.createObjectByEffect(input, layer, 0, kFrames - 1);
    Edit::EffectManager::addEffectByName(*object, output, nullptr);
    // Runs after the output effect is added, so that both effects get one value more than the
    // object has sections.
    for (const auto& effect : object->effects)
        Edit::EffectManager::resizeSectionValue(*effect, object->getSectionCount() + 1);
    // The file item is looked up on effects[0], the effect the object was created with; the output
    // effect comes after it.
    setItem(object->effects[0], L"ファイル", file.string());
    return object;
}

// The '00db' chunks of an uncompressed AVI, in file order.
std::vector<std::string> videoChunks(const std::string& avi, std::size_t size)
{
    std::vector<std::string> chunks;
    // A chunk is a four-byte id, a four-byte length and then the data. The bound keeps both the
    // length and the data inside the buffer. The search moves on by one byte only, so an id met by
    // chance in pixel data or in the index cannot hide a real chunk; the length test drops such
    // hits, since an index entry has flags where a chunk has its length.
    for (std::size_t at = avi.find("00db"); at != std::string::npos && at + 8 + size <= avi.size();
         at = avi.find("00db", at + 1)) {
        std::uint32_t length = 0;
        std::memcpy(&length, avi.data() + at + 4, 4);
        if (length == size)
            chunks.push_back(avi.substr(at + 8, size));
    }
    return chunks;
}

TEST(PluginProjectExport, InputAndOutputPluginsCarryARealExport)
{
    SettingTest::SettingEnvironment environment;
    SettingTest::FakeMetrics metrics;
    TestSupport::TempFolder folder;
    const auto clip = folder.path() / "clip.avi";
    const auto tone = folder.path() / "tone.wav";
    const auto xyz = folder.path() / "picture.xyz";
    // Needs ffmpeg on the path. One second at 30 frames a second gives the 30 frames the objects
    // span.
    ASSERT_EQ(std::system(("ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc=size=64x36:rate=30:duration=1 "
                           "-c:v mjpeg -q:v 2 '" +
                           clip.string() + "'")
                              .c_str()),
              0);
    ASSERT_EQ(std::system(("ffmpeg -nostdin -loglevel error -y -f lavfi -i 'sine=frequency=500:duration=1' "
                           "-ar 48000 -c:a pcm_s16le '" +
                           tone.string() + "'")
                              .c_str()),
              0);
    // The content does not matter to the checks: the 4 × 2 picture expected below comes from the
    // plug-in, not from this single byte.
    PluginTest::PluginEnvironment::write(xyz, "x");

    auto settings = std::make_unique<Setting::SettingService>(metrics);
    auto gpu = std::make_unique<TestSupport::GpuServices>();
    auto direct2D = std::make_unique<Media::Direct2DService>();
    auto images = std::make_unique<Media::ImageService>();
    auto input = std::make_unique<Plugin::InputService>();
    input->registerPlugin((PluginTest::testPluginDir() / "xyz.voi2").wstring());
    input->updateExtTypeList();
    auto caches = std::make_unique<Cache::CacheService>();
    auto registry = std::make_unique<Effect::EffectService>();
    auto edit = std::make_unique<Edit::EditService>();
    {
        // The block keeps this reference from outliving the loadProject() call below.
        Edit::Scene& scene = *edit->getCurrentScene();
        scene.setFrameSize(kWidth, kHeight);
        scene.setVideoRate(30, 1);
        scene.audioRate = 48000;
        makeInput(scene, L"動画ファイル", L"映像再生", 0, clip);
        makeInput(scene, L"動画ファイル", L"映像再生", 1, xyz);
        makeInput(scene, L"音声ファイル", L"音声再生", 2, tone);
        scene.rebuildLayers();
    }
    const auto project = folder.path() / "project.vop2";
    ASSERT_TRUE(edit->saveProject(project.wstring(), true));
    // The export runs on the project as read back from disk, so the file items have to survive
    // saving and loading.
    ASSERT_TRUE(edit->loadProject(project.wstring(), false, true));
    auto render = std::make_unique<Render::RenderService>();
    auto output = std::make_unique<OutputService>();
    output->registerPlugin((PluginTest::testPluginDir() / "stored.voo2").wstring());
    // Guards the fixed indexes used below: 0 is the AVI writer, as the cast confirms, and 4 is the
    // test plug-in, registered last.
    ASSERT_EQ(output->getPlugins().size(), 5u);
    auto* avi = dynamic_cast<Plugin::AviFileSave*>(output->getPlugins()[0].get());
    ASSERT_NE(avi, nullptr);
    // Set before the reference export, because videoChunks() can only compare uncompressed frames.
    avi->videoType = L"RGB24bit";

    const auto stored = folder.path() / "frames.stored";
    ASSERT_EQ(output->exportFile(4, stored.wstring()), OutputService::Outcome::Complete);
    const auto reference = folder.path() / "reference.avi";
    ASSERT_EQ(output->exportFile(0, reference.wstring()), OutputService::Outcome::Complete);

    const std::string text = PluginTest::PluginEnvironment::read(stored.string() + ".txt");
    EXPECT_THAT(text, HasSubstr("info 3 64 36 30 1 30 48000 2 48000\n"));
    EXPECT_THAT(text, testing::Not(HasSubstr("changed")));
    EXPECT_THAT(text, HasSubstr("samples 48000\n"));
    const std::string data = PluginTest::PluginEnvironment::read(stored);
    // All frames come first, then the sound: 6912 * 30 + 48000 * 4 = 399360 bytes, with 4 bytes
    // for a stereo pair of 16-bit samples.
    ASSERT_EQ(data.size(), kFrameBytes * kFrames + 48000u * 4);
    const auto chunks = videoChunks(PluginTest::PluginEnvironment::read(reference), kFrameBytes);
    // Fatal, because the loop below indexes chunks by frame number.
    ASSERT_EQ(chunks.size(), static_cast<std::size_t>(kFrames));
    for (std::int32_t frame = 0; frame < kFrames; ++frame)
        EXPECT_TRUE(data.compare(frame * kFrameBytes, kFrameBytes, chunks[frame]) == 0) << "frame " << frame;

    // The input plug-in's 4 × 2 picture, drawn in the middle: at frame 5 its
    // top left pixel is blue 5, green 0, red 0 (rows from the bottom).
    const std::size_t topRow = kHeight - 1 - (kHeight / 2 - 1);
    // The picture covers columns 30 to 33 and rows 17 and 18 from the top; row 17 from the top is
    // row 18 from the bottom. The offset is 5 * 6912 + 18 * 192 + 30 * 3 = 38106.
    const std::uint8_t* pixel = reinterpret_cast<const std::uint8_t*>(data.data()) + 5 * kFrameBytes +
                                topRow * kWidth * 3 + (kWidth / 2 - 2) * 3;
    EXPECT_EQ(pixel[0], 5);
    EXPECT_EQ(pixel[1], 0);
    EXPECT_EQ(pixel[2], 0);

    // A writer that faults ends its own export; the next one completes.
    {
        MainLoopTest::MessageBoxRecorder boxes;
        // The same writer completed above; only the file name differs, and that is what brings on
        // the fault.
        EXPECT_EQ(output->exportFile(4, (folder.path() / "fault.stored").wstring()), OutputService::Outcome::Failed);
        // The box may come after exportFile() has returned, so events are run until it is
        // recorded, for 30 seconds at most, while the recorder is still in scope.
        MainLoopTest::processEventsUntil([&] { return !boxes.requests().empty(); }, std::chrono::seconds(30));
    }
    EXPECT_EQ(output->exportFile(0, (folder.path() / "after.avi").wstring()), OutputService::Outcome::Complete);

    // Services go in the reverse of the order they were made in, before the environment and the
    // folder declared above them. The avi pointer is owned by the output service and must not be
    // used from here on.
    output.reset();
    render.reset();
    edit.reset();
    registry.reset();
    caches.reset();
    input.reset();
    images.reset();
    direct2D.reset();
    gpu.reset();
    settings.reset();
}

} // namespace PluginProjectExportTestLocal
