// The scene input: length fitting to the nested scene, the time mapping of
// its frames, its names and tool tip, and scenes rendered inside scenes by
// the real render workers on the headless device (pictures read back, a
// scene that shows itself, an image cache that keeps nothing, and the sound
// of a nested scene against the same scene rendered on its own). Every wait
// on a worker has a time-out, so a hang fails instead of stalling the suite.

#include "cache/CacheService.h"
#include "cache/ImageCache.h"
#include "edit/EditService.h"
#include "edit/Object.h"
#include "edit/Scene.h"
#include "edit/UpdateSection.h"
#include "effect/EffectItemInteger.h"
#include "effect/EffectItemNumber.h"
#include "effect/RecordingEffectHost.h"
#include "effect/SectionPosition.h"
#include "effect/object/SceneLoad.h"
#include "effect/registry/EffectService.h"
#include "event/EventService.h"
#include "media/AudioBuffer.h"
#include "media/Direct2DService.h"
#include "media/ImageService.h"
#include "media/RenderBuffer.h"
#include "plugin/io/InputService.h"
#include "render/AudioRenderObject.h"
#include "render/RenderObject.h"
#include "render/RenderService.h"
#include "setting/SettingService.h"
#include "undo/UndoService.h"
#include "window/ToolTips.h"

#include "setting/SettingTestEnvironment.h"
#include "support/GpuServices.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <future>
#include <string>
#include <vector>

namespace SceneInputTest {

using Effect::ItemEvent;
using namespace std::chrono_literals;

// The limit applies to each single wait, not to a whole test.
constexpr auto kLimit = 20s;

// ---- time, fitting, names -------------------------------------------------------

class SceneInput : public ::testing::Test {
protected:
    // Both scenes run at 30 frames a second, so the nested one with 300 frames lasts 10 s.
    void SetUp() override
    {
        scene().setVideoRate(30, 1);
        nested = addScene(1, 300);
    }

    Edit::Scene& scene() { return *edit.getCurrentScene(); }

    // A scene of the project whose last object ends at frame frames − 1.
    std::shared_ptr<Edit::Scene> addScene(std::int32_t id, std::int32_t frames)
    {
        auto made = std::make_shared<Edit::Scene>(id);
        made->setVideoRate(30, 1);
        edit.getProject().addScene(made);
        // The fixture makes its objects, sends its events and deletes scenes inside an update
        // section, which closes when the helper returns.
        Edit::UpdateSection scope(edit);
        // End frames are inclusive: 300 frames are 0 to 299.
        made->createObjectByEffect(L"図形", 0, 0, frames - 1);
        made->rebuildLayers();
        return made;
    }

    std::shared_ptr<Edit::Object> place(std::int32_t start, std::int32_t end)
    {
        Edit::UpdateSection scope(edit);
        return scene().createObjectByEffect(Effect::SceneLoad::kName, 0, start, end);
    }
    static Effect::SceneLoad& loadOf(Edit::Object& object)
    {
        // Expects an object made by place(), whose first effect is the scene input; the cast is
        // not checked.
        return *dynamic_cast<Effect::SceneLoad*>(object.effects.front().get());
    }

    bool send(Edit::Object& object, std::int32_t type, std::intptr_t value)
    {
        // The event points to this local section, so it is valid only until itemEvent returns.
        Edit::UpdateSection scope(edit);
        ItemEvent event;
        event.type = type;
        event.scope = &scope;
        event.object = &object;
        event.effect = object.effects.front();
        event.value = value;
        return event.effect->itemEvent(event);
    }
    // Chooses the scene as the setting window does.
    bool choose(Edit::Object& object, std::int32_t id)
    {
        auto& load = loadOf(object);
        // The value is stored before the event is sent, because the handler reads the new scene
        // from the item.
        load.scene.value = id;
        // Event type 1 carries the changed item's address as an integer. It is converted to the
        // base class first, because the receiver turns the number back into a base pointer and the
        // two addresses can differ.
        return send(object, 1, reinterpret_cast<std::intptr_t>(static_cast<Effect::EffectItem*>(&load.scene)));
    }

    // Members are destroyed in reverse order, so the edit service goes before the registry, host,
    // hub and undo service declared ahead of it. The host installs itself when constructed.
    Effect::EffectService registry;
    EffectTest::RecordingEffectHost host;
    Event::EventService hub;
    Undo::UndoService undo;
    Edit::EditService edit;
    Plugin::InputService input;
    Cache::CacheService caches;
    std::shared_ptr<Edit::Scene> nested;
};

TEST_F(SceneInput, ChoosingASceneFitsTheObjectToItsLengthAtTheSpeed)
{
    struct Case {
        double speed;
        std::int32_t frames;
    };
    // The objects share a layer and grow to as much as 600 frames, so starts 1000 apart keep them
    // clear of each other.
    std::int32_t start = 1000;
    // The nested 300 frames are divided by the size of the speed: 50 % gives 600, 200 % gives 150,
    // and -100 % gives 300 because the sign only reverses the play.
    for (const Case& c : {Case{100, 300}, Case{50, 600}, Case{-100, 300}, Case{200, 150}}) {
        auto object = place(start, start + 99);
        start += 1000;
        // Set before the scene is chosen, so that the fit already uses it.
        loadOf(*object).speed.setValue(c.speed, 0);
        EXPECT_TRUE(choose(*object, 1)) << c.speed;
        EXPECT_EQ(object->end - object->start + 1, c.frames) << c.speed;
        // The media length is that of the scene itself, 10 s, whatever the speed.
        EXPECT_DOUBLE_EQ(loadOf(*object).getMediaInfo().length, 10.0);
        EXPECT_DOUBLE_EQ(loadOf(*object).getMediaInfo().frameRate, 30.0);
    }
    // The speed changed afterwards refits the length.
    auto object = place(100, 199);
    ASSERT_TRUE(choose(*object, 1));
    // Setting the value alone does not refit; the event for the speed item does. The new end, 699,
    // stays in front of the object at 1000.
    loadOf(*object).speed.setValue(50, 0);
    EXPECT_TRUE(
        send(*object, 1, reinterpret_cast<std::intptr_t>(static_cast<Effect::EffectItem*>(&loadOf(*object).speed))));
    EXPECT_EQ(object->end - object->start + 1, 600);
}

TEST_F(SceneInput, NoSceneOrADeletedSceneIsUnusableAndLeavesTheObject)
{
    auto object = place(0, 99);
    // 0 stands for no scene and 7 is not in the project. Both are refused, and the object keeps
    // its 100 frames.
    EXPECT_FALSE(choose(*object, 0));
    EXPECT_FALSE(choose(*object, 7)); // no such scene
    EXPECT_EQ(object->end, 99);
    auto& load = loadOf(*object);
    EXPECT_EQ(load.getMediaInfo().length, 0.0);

    // The input has to work first, so that the refusal below comes from the deletion. The length
    // known from before must then go back to 0.
    ASSERT_TRUE(choose(*object, 1));
    EXPECT_TRUE(load.updateMediaInfo());
    {
        Edit::UpdateSection scope(edit);
        edit.getProject().deleteScene(1);
    }
    ASSERT_EQ(edit.getProject().getScene(1), nullptr);
    EXPECT_FALSE(load.updateMediaInfo());
    EXPECT_EQ(load.getMediaInfo().length, 0.0);

    // Neither draws nor sounds.
    Render::RenderObject context;
    context.scene = &scene();
    context.object = object.get();
    // Frame, time and section position are set to the same frame by hand, as a worker is not
    // involved here.
    context.frame = 10;
    context.setTime(10);
    context.sectionPosition = Effect::SectionPosition(*object, 10, 10);
    // Preparing comes before the input, as in a real frame, and has to get through a missing scene
    // too.
    load.prepareVideo(context);
    EXPECT_EQ(load.inputVideo(context), nullptr);
    Render::AudioRenderObject audio;
    // Only the common base of the picture context is copied. The sample range is filled in
    // afterwards, with the rate first because the range is worked out from this same object.
    static_cast<Render::RenderObjectBase&>(audio) = context;
    audio.sampleRange.audioRate = 48000;
    audio.sampleRange = Render::getFrameSampleRange(audio);
    Render::RenderObject slot = audio.makeSlotContext();
    load.prepareAudio(slot);
    EXPECT_EQ(load.inputAudio(slot), nullptr);
    // The same slot is used again without a new prepare, so choosing no scene has to be noticed by
    // the input itself.
    load.scene.value = 0;
    EXPECT_EQ(load.inputAudio(slot), nullptr);
}

TEST_F(SceneInput, ReversePlayMapsObjectFramesFromTheSceneEnd)
{
    // The scene has as many frames as the object, so choosing it at 100 % leaves the object's end
    // at 19.
    auto shortScene = addScene(2, 20);
    auto object = place(0, 19);
    ASSERT_TRUE(choose(*object, 2));
    ASSERT_EQ(object->end, 19);
    auto& load = loadOf(*object);
    Render::RenderObject context;
    context.scene = &scene();
    context.object = object.get();
    // Goes the way of a rendered frame: object frame to scene time in the input, then scene time
    // to scene frame in the cache. Returning only the time would miss the rounding.
    auto sceneFrameAt = [&](std::int32_t frame) {
        context.frame = frame;
        context.setTime(frame);
        context.sectionPosition = Effect::SectionPosition(*object, frame, frame);
        return Cache::ImageCache::sceneTimeToFrame(*shortScene, load.getSceneTime(context));
    };
    struct Case {
        double speed;
        std::int32_t frame, sceneFrame;
    };
    // lround(rate × t ÷ scale); at and past the scene's end its last frame
    // holds (frame 20 would be empty).
    for (const Case& c : {Case{100, 15, 15}, Case{-100, 15, 5}, Case{-100, 0, 19}, Case{-100, 1, 19}, Case{-100, 2, 18},
                          Case{50, 15, 8}, Case{200, 15, 19}}) {
        // Worked from 20 scene frames: backwards frame 15 is 20 - 15 = 5, frame 2 is 18, and frame
        // 0 would be 20 and is held at 19. At 50 % frame 15 is 7.5, rounded to 8; at 200 % it is
        // 30, held at 19.
        load.speed.setValue(c.speed, 0);
        EXPECT_EQ(sceneFrameAt(c.frame), c.sceneFrame) << c.speed << " " << c.frame;
    }
}

TEST_F(SceneInput, NamesFollowTheSceneAndTheToolTipShowsItsInformation)
{
    auto object = place(0, 99);
    auto& load = loadOf(*object);
    EXPECT_EQ(load.getDisplayName(), L"シーン");
    // The name is looked up from the item's present value, so no event is needed for it to change.
    load.scene.value = 1;
    // A scene without a name falls back to the effect's own name, and so does an id that is not in
    // the project, as 9 shows below.
    nested->setName(L"");
    EXPECT_EQ(load.getDisplayName(), L"シーン");
    nested->setName(L"A");
    EXPECT_EQ(load.getDisplayName(), L"A");
    nested->setName(L"イントロ");
    EXPECT_EQ(load.getDisplayName(), L"イントロ");
    load.scene.value = 9;
    EXPECT_EQ(load.getDisplayName(), L"シーン");

    load.scene.value = 1;
    // Event type 100 asks for the tool tip; the input answers by setting the text that is then
    // read from the tool tips.
    EXPECT_TRUE(send(*object, 100, 0));
    EXPECT_EQ(Window::ToolTips::current().text, nested->getInformationText());

    // A scene always carries sound.
    EXPECT_EQ(load.getMediaValue(0), 1);
    EXPECT_EQ(load.getMediaValue(1), 0);
    EXPECT_EQ(load.getMediaValue(2), 0);
    // Kind bytes: input of picture and sound.
    EXPECT_EQ(load.type, Effect::EffectType::Input);
    EXPECT_EQ(load.media, Effect::EffectMedia::VideoAudio);
    EXPECT_EQ(load.objectClass, Effect::EffectMedia::VideoAudio);
}

// ---- rendered by the workers ------------------------------------------------------

template <typename Future>
void waitOrAbort(Future& future, const char* what)
{
    // get() alone would block without limit, so the wait with a time-out has to come first.
    if (future.wait_for(kLimit) != std::future_status::ready) {
        ADD_FAILURE() << what << " did not complete";
        std::abort(); // the worker still waits; nothing can stop it
    }
}

// Writes a small project file, loads it through the edit service and renders it with the real
// workers. The results come back on a worker's thread and reach the test through a promise.
class SceneInputRender : public ::testing::Test {
protected:
    // Root (64 × 48) shows scene `shown` on layer 0 over frames 0..59;
    // scene 1 holds a red square on frames 0..9 and a blue one on 10..19;
    // scene 2 holds only a scene object of itself; scene 3 holds the sound
    // file on frames 0..59.
    void load(std::int32_t shown, const std::string& sound = "")
    {
        const std::string project = (folder.path() / "scenes.vop2").string();
        // Project sections are numbered by position and also name the scene's id; here both are
        // the same.
        auto sceneSection = [](int index, int id) {
            return "[scene." + std::to_string(index) + "]\r\nscene=" + std::to_string(id) +
                   "\r\nvideo.width=64\r\nvideo.height=48\r\nvideo.rate=30\r\nvideo.scale=1\r\naudio.rate=48000\r\n";
        };
        std::ofstream file(project, std::ios::binary);
        // Object 0 names no scene and belongs to the root, where rootInput() looks for it. The
        // squares of size 200 are larger than the 64 × 48 picture, so the centre pixel has their
        // plain colour.
        file << "[project]\r\nfile=" << project << "\r\ndisplay.scene=0\r\n"
             << sceneSection(0, 0) << sceneSection(1, 1) << sceneSection(2, 2) << sceneSection(3, 3)
             << "[0]\r\nlayer=0\r\nframe=0,59\r\n[0.0]\r\neffect.name=シーン\r\nシーン=" << shown
             << "\r\n[0.1]\r\neffect.name=映像再生\r\n"
             << "[1]\r\nlayer=0\r\nscene=1\r\nframe=0,9\r\n[1.0]\r\neffect.name=図形\r\n図形の種類=四角形\r\n"
                "サイズ=200\r\n色=ff0000\r\n[1.1]\r\neffect.name=標準描画\r\n"
             << "[2]\r\nlayer=0\r\nscene=1\r\nframe=10,19\r\n[2.0]\r\neffect.name=図形\r\n図形の種類=四角形\r\n"
                "サイズ=200\r\n色=0000ff\r\n[2.1]\r\neffect.name=標準描画\r\n"
             << "[3]\r\nlayer=0\r\nscene=2\r\nframe=0,19\r\n[3.0]\r\neffect.name=シーン\r\nシーン=2\r\n"
                "[3.1]\r\neffect.name=映像再生\r\n";
        // Without a sound file scene 3 stays empty, which the picture tests do not mind.
        if (!sound.empty())
            file << "[4]\r\nlayer=0\r\nscene=3\r\nframe=0,59\r\n[4.0]\r\neffect.name=音声ファイル\r\nファイル=" << sound
                 << "\r\n[4.1]\r\neffect.name=音声再生\r\n";
        // Closing writes out the buffered text; the project is read from the same path right after
        // it.
        file.close();
        ASSERT_TRUE(edit.loadProject(folder.wstr() + L"/scenes.vop2", false, true));
        // The render service starts once the project is loaded, so its workers find the finished
        // scenes.
        render = std::make_unique<Render::RenderService>();
    }
    // The workers use the device, caches and project, so they end before those members are
    // destroyed.
    void TearDown() override { render.reset(); }

    Effect::SceneLoad& rootInput()
    {
        return *dynamic_cast<Effect::SceneLoad*>(
            edit.getProject().getScene(0)->getObjectAt(0, 0)->effects.front().get());
    }

    // The centre pixel of the current scene's frame.
    std::array<float, 4> centreAt(std::int32_t frame)
    {
        // A promise can only be moved, while a stored callback may have to be copied; the shared
        // pointer lets both sides hold the same one.
        auto done = std::make_shared<std::promise<std::array<float, 4>>>();
        auto result = done->get_future();
        render->getVideoWorker().requestRenderingFrame(
            Render::RenderTaskType::Export, frame,
            [this, done](std::int32_t, Media::RenderBuffer& frameBuffer, Anchor::AnchorList&) {
                // This runs on the worker's side, so the device is locked while the texture is
                // read back.
                Media::Direct3DService::Lock lock(*gpu.direct3D->device);
                const std::vector<float> rgba = frameBuffer.texture->readFloat();
                // Row 24 and column 32 of a frame 64 pixels wide, four floats a pixel: (24 × 64 +
                // 32) × 4 = 6272.
                const std::size_t at = (24u * 64u + 32u) * 4u;
                // A buffer that is too short leaves zeros and is not read past its end. The
                // promise is still fulfilled, so the test does not run into the time-out.
                std::array<float, 4> centre{};
                if (rgba.size() >= at + 4)
                    centre = {rgba[at], rgba[at + 1], rgba[at + 2], rgba[at + 3]};
                done->set_value(centre);
            });
        waitOrAbort(result, "the frame");
        return result.get();
    }

    // The current scene's sound of one frame, interleaved.
    std::vector<float> soundAt(std::int32_t frame)
    {
        auto done = std::make_shared<std::promise<std::vector<float>>>();
        auto result = done->get_future();
        render->getAudioWorker().requestRenderingAudio(Render::RenderTaskType::Export, frame,
                                                       [done](std::int32_t, Media::AudioBuffer& block) {
                                                           // The block is only lent to the callback, so its
                                                           // samples are copied out, left and right in turn.
                                                           // The result holds twice the block's sample count.
                                                           std::vector<float> samples;
                                                           for (std::uint32_t i = 0; i < block.samples; ++i) {
                                                               samples.push_back(block.getChannelData(0)[i]);
                                                               samples.push_back(block.getChannelData(1)[i]);
                                                           }
                                                           done->set_value(samples);
                                                       });
        waitOrAbort(result, "the sound");
        return result.get();
    }

    static void expectColour(const std::array<float, 4>& got, const std::array<float, 4>& want, const char* what)
    {
        // The tolerance is about half of one 8-bit step, 1/255 = 0.0039, so a colour one step off
        // fails.
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(got[static_cast<std::size_t>(c)], want[static_cast<std::size_t>(c)], 2e-3f)
                << what << " channel " << c;
    }

    TestSupport::LogCapture log;
    // The order matters: the settings take the metrics by name, and the renderer, declared last,
    // depends on the services above it.
    SettingTest::SettingEnvironment environment;
    SettingTest::FakeMetrics metrics;
    Setting::SettingService settings{metrics};
    TestSupport::GpuServices gpu;
    Media::Direct2DService direct2D;
    Media::ImageService images;
    Plugin::InputService input;
    Cache::CacheService caches;
    Effect::EffectService registry;
    Edit::EditService edit;
    TestSupport::TempFolder folder;
    std::unique_ptr<Render::RenderService> render;
};

constexpr std::array<float, 4> kRed{1, 0, 0, 1};
constexpr std::array<float, 4> kBlue{0, 0, 1, 1};
constexpr std::array<float, 4> kClear{0, 0, 0, 0};

TEST_F(SceneInputRender, TheNestedScenesFramesShowForwardsBackwardsAndWithoutACache)
{
    load(1);
    // The root shows the scene from its first frame at 100 %, so root frame 15 is scene frame 15,
    // in the blue half, and frame 3 is in the red one.
    expectColour(centreAt(15), kBlue, "frame 15");
    expectColour(centreAt(3), kRed, "frame 3");
    // Past the 20-frame scene its last frame holds.
    expectColour(centreAt(40), kBlue, "frame 40");
    // Backwards frame 15 shows scene frame 5.
    rootInput().speed.setValue(-100, 0);
    expectColour(centreAt(15), kRed, "frame 15 backwards");
    // 20 - 2 = 18, in the blue half again.
    expectColour(centreAt(2), kBlue, "frame 2 backwards");
    // The first frame backwards shows the scene's last frame, not the empty
    // frame after it.
    expectColour(centreAt(0), kBlue, "frame 0 backwards");

    // A cache that keeps nothing still hands every frame to its draw.
    rootInput().speed.setValue(100, 0);
    caches.getImageCache().setCacheSize(0);
    // The colours alternate from one frame to the next, so a picture left over from the previous
    // request would have the wrong colour.
    for (std::int32_t frame : {1, 12, 5, 19}) {
        SCOPED_TRACE(frame);
        expectColour(centreAt(frame), frame < 10 ? kRed : kBlue, "no cache");
    }
    // The frames were drawn correctly although none was kept, so a draw must hold its picture by
    // itself and not count on the cache.
    EXPECT_EQ(caches.getImageCache().getStore().getEntryCount(), 0u);

    // Scene 0 draws nothing.
    rootInput().scene.value = 0;
    expectColour(centreAt(15), kClear, "scene 0");
    // A worker reports trouble in the log and not to the test, so the log of the whole run is
    // searched for errors.
    for (const auto& line : log.lines())
        EXPECT_NE(line.type, &System::Log::Type::error) << line.function << ": " << line.message;
}

TEST_F(SceneInputRender, ASceneThatShowsItselfIsRefusedAndTheFrameCompletes)
{
    // The root shows scene 2, whose only object shows scene 2 again. Without a refusal the frame
    // would need itself first and could not complete.
    load(2);
    expectColour(centreAt(4), kClear, "self");
    bool warned = false;
    // Only the start of the message is compared, since the number after num= is not fixed here.
    // The refusal is a warning, not an error.
    for (const auto& line : log.lines())
        warned |=
            line.type == &System::Log::Type::warning && line.message.rfind("recursive scene. index=2 num=", 0) == 0;
    EXPECT_TRUE(warned);
    // Its sound completes too, silent.
    const std::vector<float> sound = soundAt(4);
    // 48000 samples a second at 30 frames a second are 1600 a frame, for two channels.
    EXPECT_EQ(sound.size(), 2u * 1600u);
    for (float sample : sound)
        ASSERT_EQ(sample, 0.0f);
}

TEST_F(SceneInputRender, ANestedScenesSoundIsTheSoundOfThatScene)
{
    const std::string wav = (folder.path() / "tone.wav").string();
    // Needs ffmpeg on the path. Three seconds cover the 60 frames used, and the right channel is
    // the left one inverted at half strength, so swapped or mixed channels would not match.
    ASSERT_EQ(std::system(("ffmpeg -y -f lavfi -i sine=frequency=440:sample_rate=48000:duration=3 "
                           "-af 'pan=stereo|c0=c0|c1=-0.5*c0' -c:a pcm_s16le '" +
                           wav + "' >/dev/null 2>&1")
                              .c_str()),
              0);
    load(3, wav);
    for (std::int32_t frame : {0, 7, 40, 59}) {
        SCOPED_TRACE(frame);
        // The root is current here, so this is the sound that passes through the scene input.
        const std::vector<float> nestedSound = soundAt(frame);
        {
            // The block ends the section before the next sound is requested.
            Edit::UpdateSection scope(edit);
            edit.setCurrentScene(3);
        }
        const std::vector<float> own = soundAt(frame);
        {
            // Back to the root, so that the next round starts with the nested sound again.
            Edit::UpdateSection scope(edit);
            edit.setCurrentScene(0);
        }
        // The sizes are checked first because the loop below indexes both lists by the length of
        // one.
        ASSERT_EQ(own.size(), 2u * 1600u);
        ASSERT_EQ(nestedSound.size(), own.size());
        float loudest = 0;
        for (std::size_t i = 0; i < own.size(); ++i) {
            ASSERT_NEAR(nestedSound[i], own[i], 1e-6f) << i;
            loudest = std::max(loudest, std::fabs(own[i]));
        }
        // Two silent results would also be equal, so the loudest sample has to show that the tone
        // was there. A frame holds more than 14 periods of 440 Hz, enough to reach the peak.
        EXPECT_GT(loudest, 0.1f); // the tone's amplitude is 1/8
    }
}

} // namespace SceneInputTest
