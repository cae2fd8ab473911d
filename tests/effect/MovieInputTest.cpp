// The video file, audio file and audio buffer inputs with their shared time
// machinery: range and time mapping, length fitting, the anchoring of the
// media on splits and edge drags (each one undo step), the tool tip and the
// frames and sound of files made by ffmpeg at test time. A fake reader
// stands in for the files whose facts only matter (lengths, tracks, a rate
// of 0).

#include "cache/CacheService.h"
#include "cache/FrameDecodePool.h"
#include "cache/ImageCache.h"
#include "cache/WaveformCache.h"
#include "edit/EditCommand.h"
#include "edit/EditService.h"
#include "edit/Object.h"
#include "edit/Scene.h"
#include "edit/UpdateSection.h"
#include "effect/EffectItemNumber.h"
#include "effect/MovementBase.h"
#include "effect/RecordingEffectHost.h"
#include "effect/SectionPosition.h"
#include "effect/object/AudioBufferLoad.h"
#include "effect/object/AudioLoad.h"
#include "effect/object/MovieLoad.h"
#include "effect/registry/EffectService.h"
#include "event/EventService.h"
#include "media/AudioBuffer.h"
#include "media/ImageBuffer.h"
#include "media/ResourceBuffer.h"
#include "media/WaveformBuffer.h"
#include "media/YUVformat.h"
#include "plugin/io/InputFile.h"
#include "plugin/io/InputPlugin.h"
#include "plugin/io/InputService.h"
#include "render/AudioRenderObject.h"
#include "render/RenderObject.h"
#include "system/IniFile.h"
#include "undo/UndoService.h"
#include "window/PopupMenu.h"
#include "window/ToolTips.h"

#include "support/GpuServices.h"
#include "support/LogCapture.h"
#include "support/MenuChooser.h"
#include "support/TempFolder.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::string_literals;
using Effect::ItemEvent;

// The facts a fake file reports, by path.
struct FakeFacts {
    // The defaults describe ten seconds of both streams: 300 frames at 30/1 per second and 480000
    // samples at 48000 per second. The lengths expected by the tests below (10.0 s, 300 frames)
    // rest on these two agreeing.
    std::uint32_t streams = Plugin::InputFile::kVideo | Plugin::InputFile::kAudio;
    std::int32_t frames = 300;
    std::int32_t rate = 30;
    std::int32_t scale = 1;
    std::int64_t samples = 480000;
    std::uint32_t sampleRate = 48000;
    std::int32_t videoTracks = 1;
    std::int32_t audioTracks = 1;
    std::uint32_t format = 88;
};

// Answers from a map instead of the disk. A path missing from the map gives null, as for a file
// the reader can't open, and each successful call fills a new InputFile, so facts edited in the
// map reach just the files opened afterwards.
class FakeReader : public Plugin::InputPlugin {
public:
    // The s suffix is needed: it builds the string from the literal's full length, whereas a plain
    // pointer would end the filter list at the first embedded NUL and lose the pattern.
    FakeReader() : InputPlugin(L"FakeReader", L"FakeFile (*.fake)\0*.fake\0"s, kVideo | kAudio) {}
    std::shared_ptr<Plugin::InputFile> open(const std::wstring& path, std::int32_t) override
    {
        const auto found = facts.find(path);
        if (found == facts.end())
            return nullptr;
        auto file = std::make_shared<Plugin::InputFile>();
        const FakeFacts& f = found->second;
        file->streamFlags = f.streams;
        file->frameCount = f.frames;
        file->rate = f.rate;
        file->scale = f.scale;
        file->sampleCount = f.samples;
        file->sampleRate = f.sampleRate;
        file->videoTrackCount = f.videoTracks;
        file->audioTrackCount = f.audioTracks;
        file->pixelFormat = f.format;
        file->channelCount = 2;
        file->formatTag = 1;
        file->bitsPerSample = 16;
        file->width = 8;
        file->height = 8;
        return file;
    }
    std::map<std::wstring, FakeFacts> facts;
};

// ASSERT_EQ in a helper returns from the helper alone, so after a failed command the calling test
// goes on and usually fails again on the absent file. Callers put paths in single quotes because
// the command goes through the shell.
void runTool(const std::string& command)
{
    ASSERT_EQ(std::system((command + " >/dev/null 2>&1").c_str()), 0) << command;
}

// Holds one set of services per test, together with a render context that the tests reuse. The
// members are built in declaration order before SetUp runs and destroyed in reverse, so the
// services must stay declared in an order that suits both.
class MovieInput : public ::testing::Test {
protected:
    // Three files are known: "ten" with the default facts, "two" with a second audio track and the
    // multi-track flag, and "zero" whose rates are both 0. The scene runs at 30 frames per second
    // like the files, so at speed 100 a scene frame and a source frame have the same number.
    void SetUp() override
    {
        reader = std::make_shared<FakeReader>();
        reader->facts[L"/media/ten.fake"] = FakeFacts{};
        FakeFacts twoTracks;
        twoTracks.streams |= Plugin::InputFile::kMultiTrack;
        twoTracks.audioTracks = 2;
        reader->facts[L"/media/two.fake"] = twoTracks;
        FakeFacts noRate;
        noRate.rate = 0;
        noRate.sampleRate = 0;
        reader->facts[L"/media/zero.fake"] = noRate;
        input.registerReader(reader);
        input.updateExtTypeList();
        scene().setVideoRate(30, 1);
    }

    Edit::Scene& scene() { return *edit.getCurrentScene(); }

    // A video or audio object over [start, end] holding the file, made as
    // the drop command makes it: one undo step.
    std::shared_ptr<Edit::Object> place(const wchar_t* effect, std::int32_t start, std::int32_t end,
                                        const std::wstring& path = L"/media/ten.fake")
    {
        // Creation, undo record and layer update share this scope, which makes them one undo step.
        // The path is then written straight into the item without an item event, so nothing fits
        // the length and the object keeps exactly the [start, end] it was given.
        Edit::UpdateSection scope(edit);
        scope.beginUndo();
        std::shared_ptr<Edit::Object> object = scene().createObjectByEffect(effect, 0, start, end);
        undo.pushObjectCreate(object);
        scope.updateLayer = true;
        // This local hides the fixture's input service for the rest of the method. The stamp is
        // cleared so that the media facts are looked up again for the path set below.
        auto& input = inputOf(*object);
        input.clearInfoStamp();
        auto* file = static_cast<Effect::EffectItemFile*>(object->effects.front()->findItem(L"ファイル"));
        file->path = path;
        return object;
    }

    // Tries the video effect first and takes the object for an audio one otherwise, giving both as
    // their common base. The object's first effect must be one of the two, since the second cast
    // is dereferenced without a check.
    static Effect::InputMultiTrackMovieEffect& inputOf(Edit::Object& object)
    {
        if (auto* movie = dynamic_cast<Effect::MovieLoad*>(object.effects.front().get()))
            return *movie;
        return *dynamic_cast<Effect::AudioLoad*>(object.effects.front().get());
    }
    static Effect::MovieLoad& movieOf(Edit::Object& object)
    {
        return *dynamic_cast<Effect::MovieLoad*>(object.effects.front().get());
    }

    // The frame is counted in the scene, not from the object's start, so a piece starting at 100
    // shows its first frame at 100. The section position is worked out from the object as it is
    // now, so call this again after moving an edge. frameOffset is left alone and keeps its value
    // from an earlier case.
    void at(Edit::Object& object, std::int32_t frame)
    {
        render.scene = &scene();
        render.object = &object;
        render.frame = frame;
        render.setTime(frame);
        render.sectionPosition = Effect::SectionPosition(object, frame, frame);
    }

    // Sends an item event in its own scope.
    bool send(Edit::Object& object, std::int32_t type, std::intptr_t value)
    {
        // The meaning of value depends on the type: for 1 it points to the changed item, for 2 to
        // the path of a chosen file, for 3 to an object holding the old edges, and for 4 and 5 it
        // is the old start or end frame. The scope closes on return, after the effect has handled
        // the event.
        Edit::UpdateSection scope(edit);
        ItemEvent event;
        event.type = type;
        event.scope = &scope;
        event.object = &object;
        event.effect = object.effects.front();
        event.value = value;
        return event.effect->itemEvent(event);
    }
    bool sendItem(Edit::Object& object, const wchar_t* item)
    {
        return send(object, 1, reinterpret_cast<std::intptr_t>(object.effects.front()->findItem(item)));
    }

    // The cast is unchecked, so the name must be that of an existing number item of the first
    // effect.
    static Effect::EffectItemNumber& numberItem(Edit::Object& object, const wchar_t* name)
    {
        return *static_cast<Effect::EffectItemNumber*>(object.effects.front()->findItem(name));
    }
    // Value 0 is the start and value 1 the end of the range, both in seconds. An end of 0 stands
    // for the end of the media.
    static void setRange(Edit::Object& object, double start, double end)
    {
        auto& position = numberItem(object, L"再生位置");
        position.setValue(start, 0);
        position.setValue(end, 1);
    }

    // Counts the groups in the scene's history. The tests compare it with a count taken just
    // before the action, because placing objects adds steps of its own.
    std::size_t undoSteps() { return scene().undoHistory.groups.size(); }

    TestSupport::LogCapture log;
    Effect::EffectService registry;
    EffectTest::RecordingEffectHost host;
    Event::EventService hub;
    Undo::UndoService undo;
    Edit::EditService edit;
    Plugin::InputService input;
    Cache::CacheService caches;
    std::shared_ptr<FakeReader> reader;
    Render::RenderObject render;
};

// ---- range and time ---------------------------------------------------------

TEST_F(MovieInput, PlayRangeFollowsThePositionValues)
{
    auto object = place(Effect::MovieLoad::kName, 0, 299);
    auto& movie = inputOf(*object);
    // The facts have to be loaded first, because the range is measured against the length of the
    // media.
    ASSERT_TRUE(movie.updateMediaInfo());
    ASSERT_DOUBLE_EQ(movie.getMediaInfo().length, 10.0);
    struct Case {
        double start, end, wantStart, wantEnd;
    };
    // With 10 s of media, an end of 0 becomes 10 and an end of 12 is cut to 10. An end before the
    // start is lifted to it, so 5..3 gives the empty range 5..5, and a start of 12 is cut to 10,
    // which leaves the empty range 10..10.
    for (const Case& c : {Case{0, 0, 0, 10}, Case{2, 4, 2, 4}, Case{2, 0, 2, 10}, Case{2, 12, 2, 10}, Case{5, 3, 5, 5},
                          Case{12, 0, 10, 10}}) {
        setRange(*object, c.start, c.end);
        const auto range = movie.getPlayRange();
        EXPECT_DOUBLE_EQ(range.start, c.wantStart) << c.start << " " << c.end;
        EXPECT_DOUBLE_EQ(range.end, c.wantEnd) << c.start << " " << c.end;
    }
}

TEST_F(MovieInput, SectionSpeedsAddUpPerSectionAndAPastIndexUsesTheLast)
{
    auto object = place(Effect::MovieLoad::kName, 0, 99);
    {
        // The section gets its own scope, closed before the speed values are laid out for the
        // three points (start, 50 and end).
        Edit::UpdateSection scope(edit);
        object->addSection(50, nullptr);
    }
    auto& speed = numberItem(*object, L"再生速度");
    // Even with a linear movement a section plays at the value stored at its start and doesn't
    // blend towards the next one. The check at frame 20 shows it: 20/30 s is plain speed 100, and
    // blending towards 200 would give more.
    speed.setMovement(Effect::findMovement(L"直線移動"));
    speed.resizeValues(3);
    speed.setValue(100, 0);
    speed.setValue(200, 1);
    speed.setValue(200, 2);
    auto& movie = inputOf(*object);
    const auto range = Effect::InputMovieEffect::rangeOf(*object);
    // Frame 60 has 50 frames at 100 % and 10 at 200 % behind it: 1.667 s + 0.667 s = 2.333 s.
    EXPECT_NEAR(movie.getSourceTime(30, 1, range, 60), 50.0 / 30 + 2 * 10.0 / 30, 1e-12);
    EXPECT_NEAR(movie.getSourceTime(30, 1, range, 20), 20.0 / 30, 1e-12);
    // Two values only: the last section reads the last stored value.
    speed.values.resize(2);
    // Points at 30 and 50 make three sections while two speeds are stored. The third section asks
    // for index 2 and gets index 1, so the sum is 30 frames at 100 %, 20 at 200 % and 10 at 200 %:
    // 1 + 1.333 + 0.667 = 3 s.
    Effect::InputMovieEffect::FrameRange three{0, 99, {30, 50}};
    EXPECT_NEAR(movie.getSourceTime(30, 1, three, 60), 30.0 / 30 + 2 * 20.0 / 30 + 2 * 10.0 / 30, 1e-12);
    // A scene rate of 0 gives no division by zero.
    EXPECT_EQ(movie.getSourceTime(0, 1, range, 60), 0.0);
}

// Preparing a frame queues its decoding and, while the file plays forward,
// that of the next two frames of the object (never past its end); a scene
// change's render of its previous frame looks ahead by moving the offset on.
TEST_F(MovieInput, PreparingAFrameDecodesTheNextFramesAhead)
{
    // The loader below runs on the cache's loader thread while the test clears and reads the list
    // on its own, hence the lock.
    std::mutex mutex;
    std::vector<std::int32_t> read;
    caches.getImageCache().setLoader([&](const std::wstring&, std::int32_t frame) {
        std::lock_guard lock(mutex);
        read.push_back(frame);
        return std::shared_ptr<Media::ImageBuffer>();
    });
    struct Case {
        const char* what;
        std::int32_t frame;
        std::int32_t frameOffset;
        double speed;
        std::vector<std::int32_t> expected;
    };
    // The object covers 0..9 and the rates match, so expected source frames equal scene frames.
    // From 8 the look-ahead would be 9 and 10, but 10 lies past the end. With frame 9 and an
    // offset of 2 reading starts at 11, and the two frames after it are read as well.
    const std::vector<Case> cases = {
        {"middle", 3, 0, 100, {3, 4, 5}},
        {"cut at the object's end", 8, 0, 100, {8, 9}},
        {"last frame", 9, 0, 100, {9}},
        // Backwards the frame itself is read (wherever it lies), nothing ahead.
        {"playing backwards", 3, 0, -100, {}},
        {"previous frame of a scene change", 9, 2, 100, {11, 12, 13}},
    };
    for (const Case& c : cases) {
        auto object = place(Effect::MovieLoad::kName, 0, 9);
        numberItem(*object, L"再生速度").setValue(c.speed, 0);
        at(*object, c.frame);
        // Set after at(), which doesn't touch it, and set in each round so that no offset is
        // carried over from the case before.
        render.frameOffset = c.frameOffset;
        read.clear();
        // Nothing is stored (the loader gives no picture), so every case reads afresh.
        movieOf(*object).prepareVideo(render);
        // Drains the queue before the list is judged. Without the wait, frames still queued would
        // be missing from it or turn up in the next case.
        caches.getImageCache().getStore().getLoaderThread().waitTasks();
        std::lock_guard lock(mutex);
        // For the backward case only the number of reads counts; its empty expected list is not
        // compared.
        if (c.speed < 0)
            EXPECT_EQ(read.size(), 1u) << c.what;
        else
            EXPECT_EQ(read, c.expected) << c.what;
    }
}

TEST_F(MovieInput, ReverseLoopAndRangeEnds)
{
    auto object = place(Effect::MovieLoad::kName, 0, 299);
    auto& movie = inputOf(*object);
    ASSERT_TRUE(movie.updateMediaInfo());
    auto& speed = numberItem(*object, L"再生速度");
    auto& loop = *static_cast<Effect::EffectItemCheck*>(object->effects.front()->findItem(L"ループ再生"));

    // Playing backwards starts at the end of the range: frame 0 shows 10 s, and frame 30, one
    // second later, shows 9 s.
    speed.setValue(-100, 0);
    at(*object, 0);
    EXPECT_DOUBLE_EQ(movie.getVideoTime(render), 10.0);
    at(*object, 30);
    EXPECT_NEAR(movie.getVideoTime(render), 9.0, 1e-9);

    speed.setValue(100, 0);
    loop.value = true;
    // Frame 90 is 3 s into the object. The range 2..4 is 2 s long, so one whole round is dropped
    // and 1 s is left: 2 + 1 = 3 s.
    setRange(*object, 2, 4);
    at(*object, 90);
    EXPECT_NEAR(movie.getVideoTime(render), 3.0, 1e-9);
    // An empty range has no length to wrap by, so with loop on, each frame must show its single
    // position.
    setRange(*object, 3, 3);
    for (int frame : {0, 17, 250}) {
        at(*object, frame);
        EXPECT_DOUBLE_EQ(movie.getVideoTime(render), 3.0);
    }

    // Without loop: audio at the range end is silence, video holds the end.
    loop.value = false;
    // Frame 60 is exactly 2 s in, which already counts as past the range. Audio then answers 11 s,
    // one second beyond the 10 s of media, so there is nothing to read, while video stays on 2 s.
    // Frame 59 is still inside for audio.
    setRange(*object, 0, 2);
    at(*object, 60);
    EXPECT_DOUBLE_EQ(movie.getAudioTime(render), 11.0);
    EXPECT_DOUBLE_EQ(movie.getVideoTime(render), 2.0);
    at(*object, 90);
    EXPECT_DOUBLE_EQ(movie.getVideoTime(render), 2.0);
    at(*object, 59);
    EXPECT_NEAR(movie.getAudioTime(render), 59.0 / 30, 1e-9);
    // A scene change's neighbouring frame may run on to the media's end.
    at(*object, 90);
    // The same frame 90 held 2 s without an offset. With one, the range end no longer holds it and
    // (90 + 1) / 30 = 3.033 s is shown. Further below, 299 + 30 frames would be 10.97 s and is cut
    // to the 10 s of the media.
    render.frameOffset = 1;
    EXPECT_NEAR(movie.getVideoTime(render), 91.0 / 30, 1e-9);
    at(*object, 299);
    render.frameOffset = 30;
    EXPECT_DOUBLE_EQ(movie.getVideoTime(render), 10.0);
}

TEST_F(MovieInput, AStreamWithoutRatesIsUnusable)
{
    // The fake file claims both streams, but its frame rate and sample rate are 0, so no length
    // can be divided out for either effect. The facts must be refused with a length of 0, not with
    // an infinite one.
    for (const wchar_t* effect : {Effect::MovieLoad::kName, Effect::AudioLoad::kName}) {
        auto object = place(effect, 0, 99, L"/media/zero.fake");
        auto& movie = inputOf(*object);
        EXPECT_FALSE(movie.updateMediaInfo());
        EXPECT_EQ(movie.getMediaInfo().length, 0.0);
        // Choosing it refuses it and leaves the object as it was.
        EXPECT_FALSE(sendItem(*object, L"ファイル"));
        EXPECT_EQ(object->end, 99);
        const auto* file = static_cast<Effect::EffectItemFile*>(object->effects.front()->findItem(L"ファイル"));
        EXPECT_TRUE(file->path.empty());
    }
}

// ---- fitting ----------------------------------------------------------------

TEST_F(MovieInput, FittingTheLengthFollowsTheSpeed)
{
    struct Case {
        double speed;
        std::int32_t frames;
    };
    // Ten seconds at 30 frames per second fill 300 frames at 100 %, 600 at 50 % and 150 at 200 %;
    // the direction makes no difference. At 9.99 either way the object keeps the 100 frames it was
    // placed with, although 300 / 0.0999 would be about 3003.
    for (const Case& c :
         {Case{100, 300}, Case{50, 600}, Case{-100, 300}, Case{200, 150}, Case{9.99, 100}, Case{-9.99, 100}}) {
        auto object = place(Effect::MovieLoad::kName, 1000, 1099);
        numberItem(*object, L"再生速度").setValue(c.speed, 0);
        send(*object, 2, reinterpret_cast<std::intptr_t>(L"/media/ten.fake"));
        EXPECT_EQ(object->end - object->start + 1, c.frames) << c.speed;
        EXPECT_EQ(object->start, 1000);
        {
            // Takes the object off the layer again so that the next case finds frames 1000..1099
            // free. The undo record is made before the object is marked with layer index -1, and
            // the layer update asked for here belongs to this scope.
            Edit::UpdateSection scope(edit);
            scope.beginUndo();
            undo.pushObjectCreateDelete(object);
            scene().getLayerSlot(0).removeNeeded = 1;
            object->layerIndex = -1;
            scope.updateLayer = true;
        }
    }
}

// Covers the two ways of fitting: with false as the second argument an object may only get
// shorter, while a change of the speed item may also lengthen it.
TEST_F(MovieInput, WithoutResetTheObjectIsOnlyShortenedAndMovingSettingsStopIt)
{
    auto object = place(Effect::AudioLoad::kName, 0, 99);
    auto& movie = inputOf(*object);
    {
        Edit::UpdateSection scope(edit);
        ItemEvent event;
        event.type = 5;
        event.scope = &scope;
        event.object = object.get();
        event.effect = object->effects.front();
        // 100 frames are fewer than the 300 of the media, so there is nothing to shorten and the
        // answer is false. With the end at 499 the 500 frames are cut to 300, which gives 299.
        EXPECT_FALSE(movie.fitObjectLength(event, false));
        EXPECT_EQ(object->end, 99);
        object->end = 499;
        EXPECT_TRUE(movie.fitObjectLength(event, false));
        EXPECT_EQ(object->end, 299);
    }
    // The speed's own change fits in both directions, one undo step.
    auto& speed = numberItem(*object, L"再生速度");
    const std::size_t before = undoSteps();
    // Half speed doubles the 300 frames to 600. The value is written before the event is sent, as
    // the event reads the new speed from the item.
    speed.setValue(50, 0);
    EXPECT_TRUE(sendItem(*object, L"再生速度"));
    EXPECT_EQ(object->end, 599);
    EXPECT_EQ(undoSteps(), before + 1);
    undo.undo();
    EXPECT_EQ(object->end, 299);

    // A loop, a moving speed or section points stop every fitting.
    auto& loop = *static_cast<Effect::EffectItemCheck*>(object->effects.front()->findItem(L"ループ再生"));
    loop.value = true;
    EXPECT_FALSE(sendItem(*object, L"再生速度"));
    loop.value = false;
    speed.setMovement(Effect::findMovement(L"直線移動"));
    EXPECT_FALSE(sendItem(*object, L"再生速度"));
    speed.setMovement(Effect::findMovement(L"移動無し"));
    {
        Edit::UpdateSection scope(edit);
        object->addSection(100, nullptr);
    }
    // The event still answers true because the file itself is accepted; just the length is left
    // alone on account of the section point.
    EXPECT_TRUE(send(*object, 2, reinterpret_cast<std::intptr_t>(L"/media/ten.fake")));
    EXPECT_EQ(object->end, 299);
}

// ---- splits and edge drags --------------------------------------------------

TEST_F(MovieInput, ASplitContinuesAtTheSameSourceSecond)
{
    auto object = place(Effect::MovieLoad::kName, 0, 299);
    // The split command works on the focus object, so the focus has to be set before it.
    scene().setFocusObject(object);
    const std::size_t before = undoSteps();
    Edit::EditCommand::splitObject(100);
    EXPECT_EQ(undoSteps(), before + 1);
    std::shared_ptr<Edit::Object> left, right;
    // The layer's list may hold objects that are no longer on this layer, so pieces with another
    // layer index are passed over. Of the rest, the one starting at 0 is the left part.
    for (const auto& piece : scene().getLayer(0).objects) {
        if (piece->layerIndex != 0)
            continue;
        (piece->start == 0 ? left : right) = piece;
    }
    ASSERT_TRUE(left && right);
    EXPECT_EQ(left->end, 99);
    EXPECT_EQ(right->start, 100);
    auto& leftPosition = numberItem(*left, L"再生位置");
    auto& rightPosition = numberItem(*right, L"再生位置");
    // Frame 100 lies 3.3333 s into the source. The tolerance of 0.0005 admits a position kept to
    // three decimals, such as 3.333. The left part must end at the same second at which the right
    // part starts, or the cut would skip or repeat material.
    EXPECT_NEAR(rightPosition.getValueOf(0), 100.0 / 30, 0.0005);
    EXPECT_NEAR(leftPosition.getValueOf(0), 0.0, 1e-9);
    EXPECT_NEAR(leftPosition.getValueOf(1), 100.0 / 30, 0.0005);
    // Frame 100 of the right part shows what frame 100 of the whole showed.
    at(*right, 100);
    EXPECT_NEAR(inputOf(*right).getVideoTime(render), 100.0 / 30, 0.0005);
}

// Backwards, the start of the object belongs to the end of the range, so trimming the left edge
// has to lower the range's end and trimming the right edge has to raise its start.
TEST_F(MovieInput, ReverseTrimOfBothEdgesKeepsWhatEachFrameShowed)
{
    auto object = place(Effect::MovieLoad::kName, 0, 299);
    setRange(*object, 0, 10);
    numberItem(*object, L"再生速度").setValue(-100, 0);
    // Stands for the object before the trim and carries just its old edges. The real object gets
    // its new edges first, and the event then compares the two.
    Edit::Object source;
    source.start = 0;
    source.end = 299;
    object->start = 30;
    object->end = 239;
    send(*object, 3, reinterpret_cast<std::intptr_t>(&source));
    auto& position = numberItem(*object, L"再生位置");
    // Frame 30 showed 9 s and frame 240 (past the new end) 2 s.
    EXPECT_NEAR(position.getValueOf(0), 2.0, 1e-9);
    EXPECT_NEAR(position.getValueOf(1), 9.0, 1e-9);
    for (std::int32_t frame : {30, 100, 239}) {
        at(*object, frame);
        EXPECT_NEAR(inputOf(*object).getVideoTime(render), 10.0 - frame / 30.0, 1e-9) << frame;
    }
}

TEST_F(MovieInput, EdgeDragsMoveTheRangeAndAreCutBackToTheMedia)
{
    auto object = place(Effect::MovieLoad::kName, 0, 299);
    setRange(*object, 0, 10);
    // Repeats an edge drag by hand. The object is recorded for undo before the edge moves,
    // otherwise undo would bring back the moved edge. The event follows the move and carries the
    // old frame as its value, so the effect can tell how far the edge went.
    auto drag = [&](bool startEdge, std::int32_t frame) {
        Edit::UpdateSection scope(edit);
        scope.beginUndo();
        undo.pushObjectUpdate(object);
        const std::int32_t before = startEdge ? object->start : object->end;
        (startEdge ? object->start : object->end) = frame;
        scope.updateLayer = true;
        ItemEvent event;
        event.type = startEdge ? 4 : 5;
        event.scope = &scope;
        event.object = object.get();
        event.effect = object->effects.front();
        event.value = before;
        event.effect->itemEvent(event);
    };
    auto& position = numberItem(*object, L"再生位置");
    const std::size_t steps = undoSteps();
    // The start moves by 30 frames, so the range starts 1 s later and its end stays at 10 s.
    drag(true, 30);
    EXPECT_NEAR(position.getValueOf(0), 1.0, 1e-9);
    EXPECT_NEAR(position.getValueOf(1), 10.0, 1e-9);
    EXPECT_EQ(undoSteps(), steps + 1);
    // The end dragged in ends the range at the second shown there; dragged
    // out past the media it is cut back to what is left of the range.
    drag(false, 200);
    EXPECT_NEAR(position.getValueOf(1), 1.0 + 171.0 / 30, 0.0005);
    // Frames 30..500 would need 15.7 s from second 1 on, but the media ends at 10 s. The effect
    // moves the edge back itself, within the same undo step as the drag.
    drag(false, 500);
    EXPECT_EQ(object->start, 30);
    EXPECT_EQ(object->end, 299); // 9 s left in the range: 270 frames
    EXPECT_NEAR(position.getValueOf(1), 10.0, 1e-9);
    EXPECT_EQ(undoSteps(), steps + 3);
    // Each undo takes back one whole drag, edge and range values together: the end goes to 200,
    // then to 299, and at last the start returns to 0.
    undo.undo();
    EXPECT_EQ(object->end, 200);
    undo.undo();
    EXPECT_EQ(object->end, 299);
    undo.undo();
    EXPECT_EQ(object->start, 0);
    EXPECT_NEAR(position.getValueOf(0), 0.0, 1e-9);

    // With "FixedMovieTimeRange" the range values stay.
    edit.getOptions().fixedMovieTimeRange = 1;
    drag(true, 60);
    EXPECT_NEAR(position.getValueOf(0), 0.0, 1e-9);
    edit.getOptions().fixedMovieTimeRange = 0;
}

// ---- media facts, tool tip and items ----------------------------------------

TEST_F(MovieInput, TracksShowTheItemAndLimitTheTrackRead)
{
    auto two = place(Effect::AudioLoad::kName, 0, 99, L"/media/two.fake");
    auto& load = *dynamic_cast<Effect::AudioLoad*>(two->effects.front().get());
    load.updateItemVisibility();
    EXPECT_TRUE(load.track.shown);
    // The highest choice is the track count less one, as tracks are numbered from 0. A stored 7,
    // perhaps kept from a file with more tracks, must read as track 1 and not as a missing one.
    EXPECT_EQ(load.track.maxValue, 1);
    load.track.value = 7;
    EXPECT_EQ(load.getTrack(), 1);
    auto one = place(Effect::AudioLoad::kName, 200, 299);
    auto& single = *dynamic_cast<Effect::AudioLoad*>(one->effects.front().get());
    // With a single track the item is hidden, so a value left in it can't be seen by the user and
    // must not select anything: track 0 is read.
    single.track.value = 1;
    single.updateItemVisibility();
    EXPECT_FALSE(single.track.shown);
    EXPECT_EQ(single.getTrack(), 0);
}

TEST_F(MovieInput, SeparatingTheAudioGivesOneSoundObjectPerTrack)
{
    // Placed without a file and then given one by the event, since the media values checked next
    // are filled while the event is handled and place() sends none. They hold 1 for a file with
    // sound and 2 for its audio tracks.
    auto object = place(Effect::MovieLoad::kName, 0, 99, L"");
    EXPECT_TRUE(send(*object, 2, reinterpret_cast<std::intptr_t>(L"/media/two.fake")));
    auto& movie = movieOf(*object);
    EXPECT_EQ(movie.getMediaValue(0), 1);
    EXPECT_EQ(movie.getMediaValue(1), 2);
    scene().setFocusObject(object);
    ASSERT_TRUE(Edit::EditCommand::isSeparateAudioObject());
    Edit::EditCommand::separateAudioObject();
    std::vector<std::int32_t> tracks;
    // The sound objects go to the next layers, one per track, each still made of the movie effect
    // with the audio output behind it. Reading their track items in layer order must give 0 and 1,
    // or two objects would play the same track.
    for (std::int32_t layer : {1, 2}) {
        const auto& held = scene().getLayer(layer).objects;
        ASSERT_EQ(held.size(), 1u) << layer;
        EXPECT_EQ(held.front()->effects[1]->name, std::wstring(L"音声再生"));
        tracks.push_back(movieOf(*held.front()).track.value);
    }
    EXPECT_EQ(tracks, (std::vector<std::int32_t>{0, 1}));
    // The source object itself keeps its drawing output, so the picture stays where it was.
    EXPECT_EQ(object->effects[1]->name, std::wstring(L"標準描画"));
}

// Two threads share one effect, as rendering picture and sound at the same time would. Clearing
// the stamp in every seventh round makes the facts be built anew while the other thread reads
// them, and a half-filled state would show up as a failed refresh or a length other than 10.0.
TEST_F(MovieInput, ConcurrentRefreshesAgreeOnTheFacts)
{
    auto object = place(Effect::AudioLoad::kName, 0, 99);
    auto& movie = inputOf(*object);
    // Counted rather than asserted inside the threads; the total is judged once both have been
    // joined.
    std::atomic<int> wrong{0};
    auto refresh = [&] {
        for (int i = 0; i < 2000; ++i) {
            if (i % 7 == 0)
                movie.clearInfoStamp();
            if (!movie.updateMediaInfo() || movie.getMediaInfo().length != 10.0)
                ++wrong;
        }
    };
    std::thread video(refresh);
    std::thread audio(refresh);
    video.join();
    audio.join();
    EXPECT_EQ(wrong.load(), 0);
}

TEST_F(MovieInput, PositionByFrameConvertsBothWays)
{
    auto object = place(Effect::MovieLoad::kName, 0, 299);
    auto& movie = movieOf(*object);
    // The flag chooses the count of the first frame: 1 when true, 0 when false. Back again, 31
    // with the flag is (31 - 1) / 30 = 1 s, the same as 30 without it.
    EXPECT_EQ(movie.toFrameDisplay(0.0, true), 1.0);
    EXPECT_EQ(movie.toFrameDisplay(0.0, false), 0.0);
    EXPECT_EQ(movie.toFrameDisplay(1.0 / 60, true), 2.0); // half a frame goes up
    EXPECT_DOUBLE_EQ(movie.fromFrameDisplay(31.0, true), 1.0);
    EXPECT_DOUBLE_EQ(movie.fromFrameDisplay(30.0, false), 1.0);
    // Without a file there is no frame rate to convert with, so both directions hand the value
    // back unchanged.
    movie.file.path.clear();
    movie.clearInfoStamp();
    EXPECT_EQ(movie.toFrameDisplay(2.5, true), 2.5);
    EXPECT_EQ(movie.fromFrameDisplay(31.0, true), 31.0);
}

TEST_F(MovieInput, YuvMenuListsTheSpacesAndChoosesInOneUndoStep)
{
    FakeFacts yuy2;
    yuy2.format = 107;
    reader->facts[L"/media/yuy2.fake"] = yuy2;
    FakeFacts yc48;
    yc48.format = 13;
    reader->facts[L"/media/yc48.fake"] = yc48;
    // Two configured colour spaces.
    TestSupport::TempFolder folder;
    // The matrices are plain identities because no picture is converted here; the menu needs
    // nothing but the names and their order.
    const std::string identity = ",1,0,0,0,1,0,0,0,1";
    System::IniFile systemConfig;
    systemConfig.loadFile(folder
                              .write("system.conf", "[YUV2RGB]\r\n0=BT.601,0" + identity + "\r\n1=BT.709,720" +
                                                        identity + "\r\n[RGB2YUV]\r\n0=BT.601,0" + identity + "\r\n")
                              .wstring());
    Media::YUVformat::InitializeColorTable(systemConfig);
    auto object = place(Effect::MovieLoad::kName, 0, 299, L"/media/yuy2.fake");
    auto& movie = movieOf(*object);
    EXPECT_TRUE(movie.offersYuvButton(*object));
    scene().setFocusObject(object);

    using TestSupport::findMenuItem;
    const TestSupport::MenuApplication application;
    Window::PopupMenu menu;
    movie.buildYuvMenu(menu);
    const auto items = menu.getItems();
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].text, L"YUV色空間");
    const auto spaces = Platform::NativeMenu::items(items[0].subMenu);
    // The automatic choice comes first, followed by the two spaces of the YUV2RGB section in their
    // configured order. That fixes the stored numbers: 0 automatic, 1 BT.601, 2 BT.709.
    ASSERT_EQ(spaces.size(), 3u);
    EXPECT_EQ(spaces[0].text, L"自動");
    EXPECT_EQ(spaces[2].text, L"BT.709");
    EXPECT_TRUE(spaces[0].checked);
    EXPECT_FALSE(spaces[2].checked);
    EXPECT_TRUE(items[1].enabled);
    const auto ranges = Platform::NativeMenu::items(items[1].subMenu);
    ASSERT_EQ(ranges.size(), 2u);
    EXPECT_EQ(ranges[1].text, L"Full");
    EXPECT_TRUE(ranges[0].checked);

    // "BT.709" chosen in the popup: one undo step.
    std::size_t before = undoSteps();
    {
        // The chooser answers the popup in place of a user and is limited to this block, so the
        // next popup can get another one.
        TestSupport::MenuChooser choose(L"BT.709");
        menu.show(nullptr);
        ASSERT_EQ(choose.shown, 1);
    }
    EXPECT_EQ(movie.yuv.colorSpace, 2);
    EXPECT_EQ(undoSteps(), before + 1);
    {
        // The next popup carries the new check marks.
        bool autoChecked = true;
        bool chosenChecked = false;
        // Looks at the open menu and returns 0, which chooses nothing, so the effect's settings
        // are the same afterwards.
        TestSupport::MenuChooser look([&](Platform::MenuHandle shown) {
            autoChecked = findMenuItem(shown, L"自動").checked;
            chosenChecked = findMenuItem(shown, L"BT.709").checked;
            return 0u;
        });
        // The menu is built again because check marks are set from the effect's values while
        // building.
        Window::PopupMenu again;
        movie.buildYuvMenu(again);
        again.show(nullptr);
        EXPECT_FALSE(autoChecked);
        EXPECT_TRUE(chosenChecked);
    }

    before = undoSteps();
    {
        // Uses the first menu again, built before the colour space was changed: its entries still
        // act on the effect and add one undo step of their own.
        TestSupport::MenuChooser choose(L"Full");
        menu.show(nullptr);
    }
    EXPECT_EQ(movie.yuv.range, 1u);
    EXPECT_EQ(undoSteps(), before + 1);
    undo.undo();
    EXPECT_EQ(movie.yuv.range, 0u);

    // The effect has left the focus object: a late choice changes nothing.
    scene().setFocusObject(place(Effect::MovieLoad::kName, 400, 499));
    {
        TestSupport::MenuChooser choose(L"Full");
        // The popup is really shown and an entry chosen, as the count proves, so the unchanged
        // range comes from the check that the effect still belongs to the focus object.
        menu.show(nullptr);
        EXPECT_EQ(choose.shown, 1);
    }
    EXPECT_EQ(movie.yuv.range, 0u);

    auto deep = place(Effect::MovieLoad::kName, 600, 699, L"/media/yc48.fake");
    Window::PopupMenu deepMenu;
    movieOf(*deep).buildYuvMenu(deepMenu);
    const auto deepItems = deepMenu.getItems();
    ASSERT_EQ(deepItems.size(), 2u);
    // For this format the range entry stays in the menu but is disabled and its submenu is empty.
    // Code that reads the submenu must therefore not count on the two entries the other format
    // has.
    EXPECT_FALSE(deepItems[1].enabled);
    EXPECT_TRUE(Platform::NativeMenu::items(deepItems[1].subMenu).empty());
    // The default format of the fake file is not one the button is offered for.
    auto plain = place(Effect::MovieLoad::kName, 800, 899);
    EXPECT_FALSE(movieOf(*plain).offersYuvButton(*plain));
}

// The effect hands on the sound mixed so far. Copying has to come before clearing, otherwise the
// second copy checked here would be silent.
TEST_F(MovieInput, AudioBufferTakesTheMixAndClearsItWhenAsked)
{
    Effect::AudioBufferLoad load;
    Media::AudioBuffer mix;
    mix.allocate(4, 2);
    for (std::uint32_t i = 0; i < 4; ++i) {
        // Each sample differs from its neighbours and the second channel has the opposite sign, so
        // a shifted copy or swapped channels would show. Multiples of 0.25 are exact in a float,
        // which allows comparing with EXPECT_EQ.
        mix.getChannelData(0)[i] = 0.25f * i;
        mix.getChannelData(1)[i] = -0.25f * i;
    }
    Render::AudioRenderObject audio;
    // The context made for the effect gets at this buffer through the pointer, so mix must outlive
    // both and clearing through the effect shows in it directly.
    audio.target = &mix;
    Render::RenderObject context = audio.makeSlotContext();
    load.clearBuffer.value = false;
    auto copy = load.inputAudio(context);
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->getChannelData(1)[3], -0.75f);
    EXPECT_EQ(mix.getChannelData(1)[3], -0.75f);
    load.clearBuffer.value = true;
    copy = load.inputAudio(context);
    EXPECT_EQ(copy->getChannelData(0)[2], 0.5f);
    EXPECT_EQ(mix.getChannelData(0)[2], 0.0f);
    EXPECT_EQ(mix.getChannelData(1)[3], 0.0f);
}

// ---- real files made by ffmpeg ----------------------------------------------

class MovieFiles : public MovieInput {
protected:
    // As a member of the derived class the folder is made after the services of the base class and
    // destroyed before them.
    TestSupport::TempFolder folder;
};

TEST_F(MovieFiles, ToolTipNamesTheStreamsAndTheReader)
{
    const std::string avi = (folder.path() / "clip.avi").string();
    runTool(
        "ffmpeg -y -f lavfi -i testsrc=size=64x48:rate=30:duration=1 -f lavfi -i "
        "sine=frequency=440:sample_rate=48000:duration=1 -ac 2 -c:v rawvideo -pix_fmt bgr24 -c:a pcm_s16le '" +
        avi + "'");
    const std::string silent = (folder.path() / "silent.avi").string();
    runTool("ffmpeg -y -f lavfi -i testsrc=size=64x48:rate=30:duration=1 -c:v rawvideo -pix_fmt yuyv422 '" + silent +
            "'");
    // Widens the path byte by byte, which is right for ASCII paths only.
    const std::wstring path(avi.begin(), avi.end());
    auto object = place(Effect::MovieLoad::kName, 0, 9, L"");
    auto& movie = movieOf(*object);
    movie.file.path = path;
    // The object had 10 frames and no file; choosing the clip fits it to the clip's 1 s, frames
    // 0..29, and switches its sound on.
    EXPECT_TRUE(sendItem(*object, L"ファイル"));
    EXPECT_EQ(object->end, 29);
    EXPECT_EQ(movie.withAudio.value, 1);
    EXPECT_EQ(movie.getMediaValue(0), 1);
    const std::wstring text = movie.makeMediaInfoText();
    // The name is asked of whichever reader opened the file, so the test doesn't depend on which
    // one wins.
    const std::wstring reader = input.getInputFile(path, 1)->reader->getName();
    EXPECT_EQ(text, path +
                        L"\nTotalTime: 00:00:01\nVideo: 64 x 48 / 30.000000fps / RGB24bit\n"
                        L"Audio: 48.000000khz / 2ch / PCM16bit\nPlugin: " +
                        reader);
    send(*object, 100, 0);
    EXPECT_EQ(Window::ToolTips::current().text, text);

    const std::wstring yuyvPath(silent.begin(), silent.end());
    movie.file.path = yuyvPath;
    EXPECT_TRUE(sendItem(*object, L"ファイル"));
    // The switch and the media value must go back to 0 with a file that has no sound, or they
    // would still speak of the clip chosen before.
    EXPECT_EQ(movie.withAudio.value, 0);
    EXPECT_EQ(movie.getMediaValue(0), 0);
    EXPECT_NE(movie.makeMediaInfoText().find(L"/ YUY2\n"), std::wstring::npos);
    EXPECT_TRUE(movie.offersYuvButton(*object));

    // A text file is refused with the message and the path cleared.
    const std::string textFile = (folder.path() / "notes.avi").string();
    // The stream is a temporary, closed at the end of this statement, so the text is in the file
    // before the effect tries to open it.
    std::ofstream(textFile) << "not a movie\n";
    movie.file.path = std::wstring(textFile.begin(), textFile.end());
    EXPECT_FALSE(sendItem(*object, L"ファイル"));
    EXPECT_TRUE(movie.file.path.empty());
    int posted = 0;
    // Counts instead of stopping at the first hit, as a message posted twice would be wrong too.
    for (const auto& line : log.lines())
        posted += line.function == "Dialog::postError" && line.message == "このファイルには対応していません";
    EXPECT_EQ(posted, 1);
    EXPECT_EQ(movie.getMediaValue(0), 0);
}

// The threads of this process with the name.
int threadsNamed(const std::string& name)
{
    // Linux lists the threads of a process under this folder, with the name of each in "comm", cut
    // to 15 characters. A thread that ends during the walk leaves a file that can't be read, and
    // the failed getline then adds 0.
    int count = 0;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string line;
        count += std::getline(comm, line) && line == name;
    }
    return count;
}

// An AVI of key frames only (MJPEG) is decoded on the image cache's decoding
// threads, looking further ahead, never past the object's end, into the
// same pictures a decoder of the file alone gives; a file whose frames
// depend on each other keeps the loader thread and the short look-ahead.
TEST_F(MovieFiles, KeyFrameFilesDecodeAheadOnSeveralThreadsNeverPastTheObjectsEnd)
{
    const std::string mjpeg = (folder.path() / "mjpeg.avi").string();
    runTool("ffmpeg -y -f lavfi -i testsrc=size=64x48:rate=30:duration=1 -c:v mjpeg -q:v 3 -pix_fmt yuvj420p '" +
            mjpeg + "'");
    const std::string mpeg4 = (folder.path() / "mpeg4.avi").string();
    runTool("ffmpeg -y -f lavfi -i testsrc=size=64x48:rate=30:duration=1 -c:v mpeg4 -g 10 -bf 0 '" + mpeg4 + "'");
    // The number depends on the machine, so the expectations are worked out from it and not
    // written as constants.
    const int threads = Cache::FrameDecodePool::threadsThatPay();
    Cache::ImageCache& images = caches.getImageCache();

    struct Case {
        const char* what;
        std::string file;
        std::int32_t parallelAhead;
        int decodingThreads;
    };
    // Key frames look ahead by two frames per thread, so 4 threads give 8. The MPEG-4 file gives 0
    // and falls back to the short look-ahead. Its thread count is still the full one, because the
    // count covers the whole process and both cases share one cache, whose threads stay.
    for (const Case& c : {Case{"key frames only", mjpeg, 2 * threads, threads},
                          Case{"frames that depend on others", mpeg4, 0, threads}}) {
        SCOPED_TRACE(c.what);
        const std::wstring path(c.file.begin(), c.file.end());
        EXPECT_EQ(images.getParallelDecodeAhead(path, 0), c.parallelAhead);
        auto object = place(Effect::MovieLoad::kName, 0, 9, L"");
        auto& movie = movieOf(*object);
        movie.file.path = path;
        ASSERT_TRUE(sendItem(*object, L"ファイル"));
        // The object ends before the file's 30 frames do.
        object->end = 19;
        const std::int32_t ahead = std::max(Effect::MovieLoad::kDecodeAheadFrames, c.parallelAhead);
        for (const std::int32_t frame : {0, 15}) {
            at(*object, frame);
            movie.prepareVideo(render);
            // With 4 threads, frame 0 asks for 0..8, while frame 15 would reach 23 and is cut to
            // 19. Checking up to 21 catches requests beyond the end. Pending counts as well as
            // stored, so the result doesn't hang on how fast the threads are.
            const std::int32_t last = std::min(frame + ahead, 19);
            for (std::int32_t f = frame; f <= 21; ++f)
                EXPECT_EQ(images.getStore().isStoredOrPending({path, f}), f <= last)
                    << "at " << frame << ", frame " << f;
        }
        // Every frame, decoded ahead or asked for now, is the picture of a
        // decoder that reads the file alone, in order.
        std::shared_ptr<Plugin::InputFile> alone = input.openFile(path, 1);
        for (std::int32_t f = 0; f < 20; ++f) {
            std::shared_ptr<Media::ImageBuffer> cached = images.getVideoFrame(path, 0, f / 30.0);
            std::shared_ptr<Media::ImageBuffer> direct = alone->readVideo(f);
            ASSERT_TRUE(cached && direct) << f;
            // The sizes are compared first because memcmp below reads that many bytes from both
            // buffers.
            ASSERT_EQ(cached->pitch * cached->height, direct->pitch * direct->height) << f;
            EXPECT_EQ(std::memcmp(cached->pixels.getData(), direct->pixels.getData(), direct->pitch * direct->height),
                      0)
                << f;
        }
        EXPECT_EQ(threadsNamed("FrameDecode"), c.decodingThreads);
    }
}

// A small image cache starts fewer decoding threads (each keeps a decoder
// per file and frames under way) and looks less far ahead: one thread per
// 192 MB of "ImageCacheSize", at least 2, at most those that pay; the
// pictures are the same.
TEST_F(MovieFiles, ASmallImageCacheDecodesOnFewerThreads)
{
    const std::string mjpeg = (folder.path() / "mjpeg.avi").string();
    runTool("ffmpeg -y -f lavfi -i testsrc=size=64x48:rate=30:duration=1 -c:v mjpeg -q:v 3 -pix_fmt yuvj420p '" +
            mjpeg + "'");
    const std::wstring path(mjpeg.begin(), mjpeg.end());
    const int pay = Cache::FrameDecodePool::threadsThatPay();
    struct Case {
        std::int32_t megabytes;
        int threads;
    };
    // 128 and 0 MB fall under the minimum of 2 threads, 600 / 192 gives 3 and 768 / 192 gives 4,
    // while 4096 MB is bounded by what pays. The outer min covers machines on which fewer threads
    // pay than the size would allow.
    for (const Case& c : {Case{128, std::min(pay, 2)}, Case{0, std::min(pay, 2)}, Case{600, std::min(pay, 3)},
                          Case{768, std::min(pay, 4)}, Case{4096, pay}}) {
        SCOPED_TRACE(c.megabytes);
        // Each case has its own cache, gone at the end of the round. The exact count below relies
        // on that, since it would include threads of any other cache in the process.
        Cache::ImageCache images;
        images.setCacheSize(c.megabytes);
        EXPECT_EQ(images.getParallelDecodeAhead(path, 0), 2 * c.threads);
        EXPECT_EQ(threadsNamed("FrameDecode"), c.threads);
        // The cache is asked by time and the file by number: 5 / 30 s is frame 5.
        std::shared_ptr<Media::ImageBuffer> cached = images.getVideoFrame(path, 0, 5 / 30.0);
        std::shared_ptr<Media::ImageBuffer> direct = input.openFile(path, 1)->readVideo(5);
        ASSERT_TRUE(cached && direct);
        ASSERT_EQ(cached->pitch * cached->height, direct->pitch * direct->height);
        EXPECT_EQ(std::memcmp(cached->pixels.getData(), direct->pixels.getData(), direct->pitch * direct->height), 0);
    }
}

// Planar floats of the file as ffmpeg decodes it, interleaved stereo.
std::vector<float> decodeFloats(const std::string& path, const std::string& raw)
{
    // The raw output has no header. Sample i of the left channel is at 2 * i and that of the right
    // at 2 * i + 1. The bytes are read straight into floats, so the machine must be little-endian
    // like the f32le format.
    runTool("ffmpeg -y -i '" + path + "' -f f32le -ac 2 '" + raw + "'");
    std::ifstream in(raw, std::ios::binary);
    std::vector<float> samples;
    float value = 0;
    while (in.read(reinterpret_cast<char*>(&value), sizeof value))
        samples.push_back(value);
    return samples;
}

TEST_F(MovieFiles, AudioBlocksAreTheFileSamplesAtThePlayPosition)
{
    const std::string wav = (folder.path() / "tone.wav").string();
    // The right channel is the left one inverted at half strength, so swapped or mixed channels
    // can't pass for correct.
    runTool(
        "ffmpeg -y -f lavfi -i sine=frequency=440:sample_rate=48000:duration=2 -af 'pan=stereo|c0=c0|c1=-0.5*c0' "
        "-c:a pcm_s16le '" +
        wav + "'");
    const std::vector<float> reference = decodeFloats(wav, (folder.path() / "tone.raw").string());
    // 2 s at 48000 samples per second, for two channels.
    ASSERT_EQ(reference.size(), 2u * 96000);
    auto object = place(Effect::AudioLoad::kName, 0, 299, std::wstring(wav.begin(), wav.end()));
    auto& load = *dynamic_cast<Effect::AudioLoad*>(object->effects.front().get());
    ASSERT_TRUE(load.updateMediaInfo());

    // Plays one scene frame the way the sound renderer would and returns the effect's block, or
    // null where there is no sound.
    auto blockAt = [&](std::int32_t frame) {
        Render::AudioRenderObject audio;
        audio.scene = &scene();
        audio.object = object.get();
        audio.frame = frame;
        audio.setTime(frame);
        audio.sectionPosition = Effect::SectionPosition(*object, frame, frame);
        // The rate has to be set before the next line, which passes the whole object on to work
        // out the frame's samples and then overwrites this range with the result.
        audio.sampleRange.audioRate = 48000;
        audio.sampleRange = Render::getFrameSampleRange(audio);
        Render::RenderObject context = audio.makeSlotContext();
        return load.inputAudio(context);
    };
    // first counts samples per channel, hence the doubling for the interleaved reference. One
    // frame holds 48000 / 30 = 1600 samples.
    auto expectSamples = [&](const Media::AudioBuffer& block, std::int64_t first) {
        ASSERT_EQ(block.samples, 1600u);
        for (std::uint32_t i = 0; i < block.samples; ++i) {
            ASSERT_NEAR(block.getChannelData(0)[i], reference[2 * (first + i)], 1e-6) << i;
            ASSERT_NEAR(block.getChannelData(1)[i], reference[2 * (first + i) + 1], 1e-6) << i;
        }
    };
    auto block = blockAt(30);
    ASSERT_TRUE(block);
    expectSamples(*block, 48000);
    // With the range starting at 0.5 s, the object's frame 0 begins at sample 0.5 * 48000 = 24000.
    setRange(*object, 0.5, 0);
    block = blockAt(0);
    ASSERT_TRUE(block);
    expectSamples(*block, 24000);
    // Past the file's end there is no sound.
    EXPECT_FALSE(blockAt(60));
    // With the whole file as the range, frame 60 begins at exactly 2 s, the first moment without
    // samples, so the end itself already counts as past it.
    setRange(*object, 0, 0);
    EXPECT_FALSE(blockAt(60));
    at(*object, 45);
    // The position is in waveform columns, 128 per second: frame 45 is 1.5 s, so column 192.
    EXPECT_FLOAT_EQ(load.getWaveformPosition(render), 1.5f * 128);

    // Backwards, frame 30 plays the second before 1 s, reversed.
    numberItem(*object, L"再生速度").setValue(-100, 0);
    block = blockAt(30);
    ASSERT_TRUE(block);
    ASSERT_EQ(block->samples, 1600u);
    // Backwards, frame 30 has come from 2 s down to 1 s, so the block starts with the last sample
    // before 1 s: i = 0 reads 47999 and i = 1599 reads 46400.
    for (std::uint32_t i = 0; i < block->samples; ++i)
        ASSERT_NEAR(block->getChannelData(0)[i], reference[2 * (47999 - i)], 1e-6) << i;
}

TEST_F(MovieFiles, WaveformIsTheCachesSummaryOfTheFileAndNoneWithoutOne)
{
    const std::string wav = (folder.path() / "tone.wav").string();
    runTool("ffmpeg -y -f lavfi -i sine=frequency=440:sample_rate=48000:duration=1.5 -ac 2 -c:a pcm_s16le '" + wav +
            "'");
    const std::wstring path(wav.begin(), wav.end());
    auto object = place(Effect::AudioLoad::kName, 0, 299, path);
    auto& load = *dynamic_cast<Effect::AudioLoad*>(object->effects.front().get());
    Cache::WaveformCache& waveforms = caches.getWaveformCache();

    // The first ask queues the build and answers nothing yet.
    EXPECT_FALSE(load.getWaveform());
    // Waits for the build queued by the first call; asking again at once could still find nothing.
    waveforms.getPreloadThread().waitTasks();
    const std::shared_ptr<Media::WaveformBuffer> waveform = load.getWaveform();
    ASSERT_TRUE(waveform);
    // Compares the pointers: the effect hands out the cache's own buffer, not a copy of it.
    EXPECT_EQ(waveform, waveforms.getWaveform(path, 0));
    // 1.5 s of sound: two seconds of 128 columns.
    EXPECT_EQ(waveform->columnCount, 2 * Media::WaveformBuffer::columnsPerBlock);

    // No file, or a file without sound: nothing, and nothing is queued.
    for (const std::wstring& other : {std::wstring(), std::wstring(L"/media/missing.wav")}) {
        load.file.path = other;
        load.clearInfoStamp();
        EXPECT_FALSE(load.getWaveform());
    }
    waveforms.getPreloadThread().waitTasks();
    // Still the two seconds of the first file. Had either of the other paths been queued and
    // stored, the size would have grown by the time the thread was idle.
    EXPECT_EQ(waveforms.getStore().getStoredSize(), 2u * Cache::WaveformCache::kBytesPerSecond);
}

// Builds on the GPU fixture and not on MovieInput, so each test makes the services it needs as
// locals. They are gone when the test body ends, before the fixture with the device is torn down.
class MovieFrames : public TestSupport::GpuTest {
protected:
    TestSupport::TempFolder folder;
};

TEST_F(MovieFrames, FramesMatchFfmpegsRgba)
{
    Effect::EffectService registry;
    EffectTest::RecordingEffectHost host;
    Event::EventService hub;
    Undo::UndoService undo;
    Edit::EditService edit;
    Plugin::InputService input;
    Cache::CacheService caches;
    edit.getCurrentScene()->setVideoRate(30, 1);
    const std::string avi = (folder.path() / "frames.avi").string();
    runTool("ffmpeg -y -f lavfi -i testsrc=size=16x8:rate=30:duration=1 -c:v rawvideo -pix_fmt bgr24 '" + avi + "'");
    const std::string raw = (folder.path() / "frames.rgba").string();
    runTool("ffmpeg -y -i '" + avi + "' -f rawvideo -pix_fmt rgba '" + raw + "'");
    std::ifstream in(raw, std::ios::binary);
    std::vector<unsigned char> rgba((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // 30 frames of 16 x 8 pixels with 4 bytes each; a short file would otherwise let the
    // comparison read past the buffer.
    ASSERT_EQ(rgba.size(), 30u * 16 * 8 * 4);

    std::shared_ptr<Edit::Object> object;
    {
        Edit::UpdateSection scope(edit);
        object = edit.getCurrentScene()->createObjectByEffect(Effect::MovieLoad::kName, 0, 0, 29);
        scope.updateLayer = true;
    }
    auto& movie = *dynamic_cast<Effect::MovieLoad*>(object->effects.front().get());
    // Set without an event, so the object keeps the 30 frames it was made with.
    movie.file.path = std::wstring(avi.begin(), avi.end());
    Render::RenderObject render;
    render.device = &direct3D();
    render.scene = edit.getCurrentScene().get();
    render.object = object.get();
    // The first, a middle and the last frame, so that an error of one frame at either end shows.
    for (int frame : {0, 7, 29}) {
        render.frame = frame;
        render.setTime(frame);
        render.sectionPosition = Effect::SectionPosition(*object, frame, frame);
        auto image = movie.inputVideo(render);
        ASSERT_TRUE(image) << frame;
        const std::vector<float> texels = image->texture->readFloat();
        ASSERT_EQ(texels.size(), 16u * 8 * 4);
        // Frames lie one after the other at 512 bytes each, so frame 7 starts at byte 3584.
        const unsigned char* expected = rgba.data() + static_cast<std::size_t>(frame) * 16 * 8 * 4;
        // The tolerance of 1/1024 is about a quarter of one 8-bit step (1/255), so a channel that
        // is off by a single level fails.
        for (std::size_t i = 0; i < texels.size(); ++i)
            ASSERT_NEAR(texels[i], expected[i] / 255.0, 1.0 / 1024) << frame << " " << i;
    }
}

// An MPEG-4 file with B-frames (chunks stored in decoding order) played as
// the renderer plays it: each frame queued ahead on the image cache's loader
// thread, then read; a seek back after the end. Each frame's colour is
// turned far round, so a frame shown in another order fails at once.
TEST_F(MovieFrames, ReorderedFramesPlayInDisplayOrder)
{
    Effect::EffectService registry;
    EffectTest::RecordingEffectHost host;
    Event::EventService hub;
    Undo::UndoService undo;
    Edit::EditService edit;
    Plugin::InputService input;
    Cache::CacheService caches;
    edit.getCurrentScene()->setVideoRate(30, 1);
    // The shipped colour spaces turn the decoded YUY2 into colours.
    System::IniFile systemConfig;
    systemConfig.loadFile((TestSupport::sourceDir() / "../shipped/system.conf").wstring());
    Media::YUVformat::InitializeColorTable(systemConfig);
    constexpr int kFrames = 30;
    constexpr std::size_t kPixels = 64 * 48;
    const std::string avi = (folder.path() / "bframes.avi").string();
    // The hue angle is in radians: 2.1 per frame is about 120 degrees, so neighbouring frames are
    // a third of the colour circle apart. Up to two B-frames in a row and key frames at most 12
    // apart make the stored order differ from the shown one.
    runTool(
        "ffmpeg -y -f lavfi -i testsrc2=size=64x48:rate=30 -vf hue=H=n*2.1 -frames:v 30 -c:v mpeg4 -q:v 2 "
        "-g 12 -bf 2 '" +
        avi + "'");
    const std::string raw = (folder.path() / "bframes.rgba").string();
    runTool("ffmpeg -y -i '" + avi + "' -f rawvideo -pix_fmt rgba '" + raw + "'");
    std::ifstream in(raw, std::ios::binary);
    std::vector<unsigned char> rgba((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_EQ(rgba.size(), kFrames * kPixels * 4);
    // The mean difference of the colour channels from ffmpeg's frame. The
    // working format keeps colours the conversion from YUV puts outside 0..1;
    // ffmpeg's are clamped.
    const auto difference = [&](const std::vector<float>& texels, int frame) {
        const unsigned char* expected = rgba.data() + static_cast<std::size_t>(frame) * kPixels * 4;
        double sum = 0;
        for (std::size_t i = 0; i < kPixels * 4; ++i)
            if (i % 4 != 3)
                sum += std::abs(std::clamp(texels[i], 0.0f, 1.0f) - expected[i] / 255.0);
        return sum / (kPixels * 3);
    };

    std::shared_ptr<Edit::Object> object;
    {
        Edit::UpdateSection scope(edit);
        object = edit.getCurrentScene()->createObjectByEffect(Effect::MovieLoad::kName, 0, 0, kFrames - 1);
        scope.updateLayer = true;
    }
    auto& movie = *dynamic_cast<Effect::MovieLoad*>(object->effects.front().get());
    movie.file.path = std::wstring(avi.begin(), avi.end());
    Render::RenderObject render;
    render.device = &direct3D();
    render.scene = edit.getCurrentScene().get();
    render.object = object.get();
    std::vector<int> frames(kFrames);
    std::iota(frames.begin(), frames.end(), 0);
    // After playing through in order come jumps: back to 14, further back to 2 and forward to 25,
    // which make the decoder start again away from its last position.
    for (int frame : {14, 2, 25})
        frames.push_back(frame);
    for (int frame : frames) {
        render.frame = frame;
        render.setTime(frame);
        render.sectionPosition = Effect::SectionPosition(*object, frame, frame);
        // Queues the frame and those after it before it is read, so the read below may meet a
        // frame that is done, under way or still waiting.
        movie.prepareVideo(render);
        auto image = movie.inputVideo(render);
        ASSERT_TRUE(image) << frame;
        const std::vector<float> texels = image->texture->readFloat();
        ASSERT_EQ(texels.size(), kPixels * 4);
        // Close to its own frame, and far closer than to either neighbour.
        const double own = difference(texels, frame);
        EXPECT_LT(own, 0.03) << frame;
        // The first and last frame have one neighbour each. The factor of 4 ties the check to how
        // different the pictures are, so a frame that is merely close in colour to its neighbour
        // can't pass by the absolute limit alone.
        for (int neighbour : {frame - 1, frame + 1})
            if (neighbour >= 0 && neighbour < kFrames) {
                EXPECT_LT(own * 4, difference(texels, neighbour)) << frame << " " << neighbour;
            }
    }
    // The last prepareVideo may have left frames in the queue. Waiting here ends that work before
    // the services above are destroyed, which happens in reverse order and starts with the caches.
    caches.getImageCache().getStore().getLoaderThread().waitTasks();
}

} // namespace
