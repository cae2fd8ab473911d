// Real media on the timeline's object area: a movie, a sound and a picture
// made by the ffmpeg command line are taken while dragged over the area and
// become their input objects when dropped,
// an object alias file loads its object, and a sound object's bar shows the
// sound's waveform once the waveform cache announces it. The object area
// lies at (100, 20), rows 26 pixels high, one pixel per frame at zoom 10000.

#include "cache/CacheService.h"
#include "component/TimelineFixture.h"
#include "effect/EffectItemFile.h"
#include "effect/EffectItemNumber.h"
#include "media/ImageService.h"
#include "plugin/io/InputService.h"
#include "support/NamedFileKinds.h"
#include "support/TempFolder.h"
#include "window/DropTarget.h"

#include <gmock/gmock.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <vector>

namespace ObjectMediaTest {
namespace {

using ObjectPointer = std::shared_ptr<Edit::Object>;

constexpr int kAreaX = 100;
constexpr int kAreaY = 20;
constexpr auto kLimit = std::chrono::seconds(20);

// Makes folder/name with the ffmpeg command line from its arguments.
std::wstring makeMedia(const std::filesystem::path& folder, const char* name, const std::string& arguments)
{
    const std::filesystem::path path = folder / name;
    const std::string command = "ffmpeg -hide_banner -loglevel error -y " + arguments + " '" + path.string() + "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return path.wstring();
}

std::wstring effectName(const ObjectPointer& object)
{
    return object && !object->effects.empty() && object->effects.front() ? object->effects.front()->name : L"";
}

// The path the object's input holds, empty without one.
std::wstring fileOf(const ObjectPointer& object)
{
    if (!object || object->effects.empty() || !object->effects.front())
        return {};
    const auto* item = dynamic_cast<const Effect::EffectItemFile*>(object->effects.front()->findItem(L"ファイル"));
    return item ? item->path : L"";
}

class MediaDrops : public TimelineTest::TimelineFixture {
protected:
    Component::EditLayerObjectControl& area() { return timeline().layerObject; }
    // A drop at area x = frame on the middle of the layer's row.
    bool drop(std::int32_t frame, std::int32_t layer, std::vector<std::wstring> paths)
    {
        Window::DropRecord data;
        data.paths = std::move(paths);
        return area().procDrop(frame, 26 * layer + 13, data);
    }
    // Two seconds of 320 × 240 bgr24 at 30 frames a second, 1.5 seconds of
    // 16-bit PCM, a 64 × 48 picture.
    std::wstring movie() const
    {
        return makeMedia(folder.path(), "clip.avi",
                         "-f lavfi -i testsrc=size=320x240:rate=30:duration=2 -c:v rawvideo -pix_fmt bgr24");
    }
    std::wstring sound() const
    {
        return makeMedia(folder.path(), "tone.wav",
                         "-f lavfi -i sine=frequency=1000:sample_rate=48000:duration=1.5 -c:a pcm_s16le");
    }
    std::wstring picture() const
    {
        return makeMedia(folder.path(), "still.png", "-f lavfi -i testsrc=size=64x48 -frames:v 1");
    }

    TestSupport::TempFolder folder;
    // Pictures other than BMP and TGA are read through the image service.
    Media::ImageService images;
    Plugin::InputService input;
    Cache::CacheService caches;
};

TEST_F(MediaDrops, MovieSoundAndPictureBecomeInputObjectsAtOneSnappedFrame)
{
    const std::vector<std::wstring> paths = {movie(), sound(), picture()};
    // Layer 2's object ends at 400: a drop 5 pixels after it lands at 401.
    ASSERT_TRUE(drop(406, 5, paths));
    const struct {
        std::int32_t layer;
        const wchar_t* effect;
        std::int32_t frames; // fitted to the media at 30 frames a second, 0: not checked
    } expected[] = {
        {5, L"動画ファイル", 60},
        {6, L"音声ファイル", 45},
        {7, L"画像ファイル", 0},
    };
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        const auto& want = expected[i];
        const std::vector<ObjectPointer>& objects = scene().getLayerObjects(want.layer);
        ASSERT_EQ(objects.size(), 1u) << want.layer;
        const ObjectPointer& object = objects.front();
        EXPECT_EQ(effectName(object), want.effect) << want.layer;
        EXPECT_EQ(fileOf(object), paths[i]) << want.layer;
        EXPECT_EQ(object->start, 401) << want.layer;
        if (want.frames != 0) {
            EXPECT_EQ(object->end - object->start + 1, want.frames) << want.layer;
        }
    }
    EXPECT_TRUE(scene().getLayerObjects(8).empty());

    // One undo step per file, the last made first.
    for (std::int32_t layer = 7; layer >= 5; --layer) {
        ASSERT_EQ(scene().getLayerObjects(layer).size(), 1u) << layer;
        undo.undo();
        EXPECT_TRUE(scene().getLayerObjects(layer).empty()) << layer;
    }
}

TEST_F(MediaDrops, MovieSoundAndPictureAreTakenWhileDraggedOverTheArea)
{
    // A drag the area refuses never ends in a drop.
    const std::wstring unknown = (folder.path() / "notes.zzz").wstring();
    std::ofstream(folder.path() / "notes.zzz") << "notes";
    const struct {
        std::wstring path;
        bool taken;
    } cases[] = {{movie(), true}, {sound(), true}, {picture(), true}, {unknown, false}};
    for (const auto& c : cases) {
        Window::DropRecord data;
        data.paths = {c.path};
        EXPECT_EQ(area().procDragOver(250, 26 * 5 + 13, data), c.taken) << ControlTest::utf8(c.path);
        area().procDragLeave();
    }
}

TEST_F(MediaDrops, AnUnsupportedFileStopsTheDropAfterTheFilesBeforeIt)
{
    const std::wstring avi = movie();
    const std::wstring png = picture();
    const std::wstring unknown = (folder.path() / "notes.zzz").wstring();
    std::ofstream(folder.path() / "notes.zzz") << "notes";
    // An input extension does not make a file readable.
    const std::wstring broken = (folder.path() / "broken.avi").wstring();
    std::ofstream(folder.path() / "broken.avi") << "RIFF but not a movie";

    std::int32_t frame = 250;
    for (const std::wstring& bad : {unknown, broken}) {
        MainLoopTest::MessageBoxRecorder boxes;
        EXPECT_FALSE(drop(frame, 5, {avi, bad, png})) << ControlTest::utf8(bad);
        EXPECT_EQ(effectName(scene().getObjectAt(5, frame)), L"動画ファイル");
        EXPECT_FALSE(scene().getObjectAt(6, frame)) << ControlTest::utf8(bad);
        EXPECT_FALSE(scene().getObjectAt(7, frame)) << "the files after it are ignored";
        ASSERT_TRUE(MainLoopTest::processEventsUntil([&] { return !boxes.requests().empty(); }, kLimit));
        EXPECT_EQ(boxes.requests()[0].text, "このファイルには対応していません");
        // The next case clear of this movie [frame, frame + 59].
        frame += 70;
    }
}

TEST_F(MediaDrops, AnObjectAliasLoadsItsObjectAmongTheFiles)
{
    const std::filesystem::path alias = folder.path() / "kept.object";
    std::ofstream(alias, std::ios::binary)
        << "[Object]\r\nframe=0,19\r\n[Object.0]\r\neffect.name=テスト映像\r\nX=7\r\n";
    const std::wstring wav = sound();
    ASSERT_TRUE(drop(250, 5, {alias.wstring(), wav}));

    const std::vector<ObjectPointer>& loaded = scene().getLayerObjects(5);
    ASSERT_EQ(loaded.size(), 1u);
    EXPECT_EQ(effectName(loaded.front()), ModelTest::kVideoInput);
    EXPECT_EQ(loaded.front()->start, 250);
    EXPECT_EQ(loaded.front()->end, 269);
    const auto* x = dynamic_cast<const Effect::EffectItemNumber*>(loaded.front()->effects.front()->findItem(L"X"));
    ASSERT_TRUE(x);
    EXPECT_EQ(x->getValueOf(0), 7);
    ASSERT_EQ(scene().getLayerObjects(6).size(), 1u);
    EXPECT_EQ(fileOf(scene().getLayerObjects(6).front()), wav);

    undo.undo();
    undo.undo();
    EXPECT_TRUE(scene().getLayerObjects(5).empty());
    EXPECT_TRUE(scene().getLayerObjects(6).empty());
}

// A dropped text file or alias that cannot be read (a name that stands for
// no file of data) shows its load error and makes nothing, and takes no undo
// step; the files after it are made. A text file left an empty text object
// behind.
TEST_F(MediaDrops, AFileThatCannotBeReadMakesNothingAndTheFilesAfterItAreMade)
{
    const std::wstring wav = sound();
    ASSERT_NE(undo.getHistory(), nullptr);
    const std::pair<const char*, const char*> files[] = {{"notes.txt", "ファイルの読み込みに失敗しました"},
                                                         {"kept.object", "エイリアスの読み込みに失敗しました"}};
    std::int32_t frame = 250;
    for (const auto& [name, error] : files) {
        for (const TestSupport::NamedFileKind& kind :
             TestSupport::makeNotRegularFiles(folder.path() / "unreadable" / name, name)) {
            SCOPED_TRACE(std::string(name) + " as " + kind.kind);
            const std::size_t steps = undo.getHistory()->groups.size();
            MainLoopTest::MessageBoxRecorder boxes;
            EXPECT_TRUE(drop(frame, 5, {kind.path.wstring(), wav}));
            EXPECT_FALSE(scene().getObjectAt(5, frame)) << effectName(scene().getObjectAt(5, frame));
            EXPECT_EQ(fileOf(scene().getObjectAt(6, frame)), wav);
            EXPECT_EQ(undo.getHistory()->groups.size(), steps + 1) << "the sound's step alone";
            ASSERT_TRUE(MainLoopTest::processEventsUntil([&] { return !boxes.requests().empty(); }, kLimit));
            EXPECT_EQ(boxes.requests()[0].text, error);
            // The next case clear of this sound [frame, frame + 44], and far
            // enough from its end not to snap to it.
            frame += 100;
        }
    }
}

// The bars on a real back buffer: a loud tone and silence, both ten seconds
// on layers 5 and 6 from frame 0.
class MediaWaveform : public MediaDrops {
protected:
    MediaWaveform()
    {
        root.target = &image;
        timeline().target = &image;
        for (Window::WindowControl* control : timeline().controlArea.controls)
            if (auto* drawing = dynamic_cast<Window::WindowControlRenderTarget*>(control))
                drawing->target = &image;
        image.clear(Platform::ColorF{0, 0, 0, 1});
        // Commands an earlier test left posted run now, before anyone listens.
        MainLoopTest::processEventsUntil([] { return false; }, std::chrono::milliseconds(0));
        hub.add<Event::EventService::WaveformReady>([this] { ++ready; });
    }
    // The pixel at area x and row y of a layer.
    std::uint32_t pixel(int x, std::int32_t layer, int y) const
    {
        const Platform::ColorF c =
            image.pixel(static_cast<std::uint32_t>(kAreaX + x), static_cast<std::uint32_t>(kAreaY + 26 * layer + y));
        return static_cast<std::uint32_t>(std::lround(c.r * 255)) << 16 |
               static_cast<std::uint32_t>(std::lround(c.g * 255)) << 8 |
               static_cast<std::uint32_t>(std::lround(c.b * 255));
    }
    // How many of the columns [150, 290) differ between the two bars at row
    // y: the name is drawn left of them.
    int differing(int y) const
    {
        int count = 0;
        for (int x = 150; x < 290; ++x)
            count += pixel(x, 5, y) != pixel(x, 6, y) ? 1 : 0;
        return count;
    }

    Platform::ImageDrawTarget image{1116, 300, Platform::ImageFormat::Rgba8Premultiplied};
    int ready = 0;
};

TEST_F(MediaWaveform, ASoundObjectShowsItsWaveformOnceTheCacheAnnouncesIt)
{
    const std::wstring tone =
        makeMedia(folder.path(), "loud.wav", "-f lavfi -i 'aevalsrc=0.8*sin(2*PI*1000*t):s=48000:d=10' -c:a pcm_s16le");
    const std::wstring silence =
        makeMedia(folder.path(), "mute.wav", "-f lavfi -i anullsrc=r=48000:cl=mono -t 10 -c:a pcm_s16le");
    // Builds wait at their first second until the first paint is checked:
    // a summary finished while the paint runs would show in its later
    // columns.
    std::promise<void> firstPaintChecked;
    const std::shared_future<void> released = firstPaintChecked.get_future().share();
    caches.getWaveformCache().setBlockHook([released](std::int32_t) { released.wait_for(kLimit); });
    ASSERT_TRUE(Edit::EditCommand::createObjectFromFile(tone, 5, 0));
    ASSERT_TRUE(Edit::EditCommand::createObjectFromFile(silence, 6, 0));
    ASSERT_EQ(scene().getLayerObjects(5).front()->end, 299);
    ASSERT_EQ(scene().getLayerObjects(6).front()->end, 299);
    ASSERT_TRUE(timeline().getOptions().displayWaveform);

    // The first paint asks the cache for both summaries and shows neither.
    timeline().procPaint();
    EXPECT_EQ(differing(9), 0);
    EXPECT_EQ(differing(22), 0);
    firstPaintChecked.set_value();

    // Only the area's own repaint on list 8 can draw the tone's columns.
    ASSERT_TRUE(MainLoopTest::processEventsUntil([&] { return ready >= 1 && differing(9) > 0; }, kLimit));
    // The tone's columns reach from y(26) = 24 to y(230) = 8 and cover rows
    // the silent bar leaves as they were, above and below its line at 16.
    EXPECT_EQ(differing(9), 140);
    EXPECT_EQ(differing(22), 140);
    EXPECT_EQ(differing(4), 0) << "above the bars";
}

} // namespace
} // namespace ObjectMediaTest
