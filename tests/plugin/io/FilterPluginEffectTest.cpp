// Filter plug-in effects: the test plug-in (built in the test tree with
// TEST_ITEMS) has one item of each kind and video and audio functions whose
// behaviour its "mode" item chooses; it keeps what each call saw in the
// exported TestSeen, TestPixels and TestSamples.

#include "edit/Object.h"
#include "edit/Scene.h"
#include "effect/EffectItemCheck.h"
#include "effect/EffectItemColor.h"
#include "effect/EffectItemFile.h"
#include "effect/EffectItemNumber.h"
#include "effect/EffectItemSelect.h"
#include "effect/ScriptEffect.h"
#include "effect/registry/EffectDefine.h"
#include "effect/registry/EffectService.h"
#include "media/AudioBuffer.h"
#include "media/ResourceBuffer.h"
#include "plugin/io/FilterPlugin.h"
#include "plugin/io/FilterPluginEffect.h"
#include "plugin/io/FilterPluginService.h"
#include "render/AudioRenderObject.h"
#include "render/RenderObject.h"
#include "system/IniFile.h"
#include "window/ToolTips.h"

#include "PluginTestEnvironment.h"
#include "support/GpuServices.h"
#include "support/ThrownText.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <string>
#include <thread>

namespace {

using PluginTest::PluginEnvironment;
using testing::HasSubstr;

// The test plug-in's record of its last call (its layout in the plug-in).
struct Seen {
    // The test reads this struct through a raw pointer into the plug-in's memory, so order, types
    // and sizes must match the plug-in's own declaration. A field added or moved on one side alone
    // shifts the later ones without any compile error.
    double mode, speed;
    int32_t on;
    uint32_t tint;
    int32_t level;
    // Compared as a zero-terminated UTF-16 string, while the host's paths are std::wstring, so the
    // path has been converted by the time it lands here.
    char16_t picture[64];
    FILTER_SCENE_INFO scene;
    FILTER_OBJECT_INFO object;
    // The picture size as seen from within the call; mode 1 sets a new size and these then hold
    // 200 and 100.
    int32_t widthInside, heightInside;
};

// Finds exported data of a plug-in that is already loaded, or gives null if the library or the
// symbol is absent. The cast is unchecked, so T must be the type the plug-in exports. The pointer
// is good only while something else, here the FilterPlugin, keeps the library loaded.
template <typename T>
T* pluginSymbol(const std::wstring& path, const char* name)
{
    // RTLD_NOLOAD gives a handle only to a library already in the process. Without it a wrong
    // order of calls would quietly load the library here instead of giving null.
    void* library = ::dlopen(System::toUtf8String(path).c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (library == nullptr)
        return nullptr;
    // The dlclose after this drops just the reference dlopen took above, so the address stays
    // valid through the host's own reference.
    auto* symbol = static_cast<T*>(::dlsym(library, name));
    ::dlclose(library);
    return symbol;
}

// Loads the "items" plug-in anew for each test and makes one effect of it. Tests pick the
// plug-in's behaviour with setMode, call the effect, then look at the result and at what the
// plug-in recorded.
class FilterPluginEffectTest : public TestSupport::GpuTest {
protected:
    void SetUp() override
    {
        GpuTest::SetUp();
        // The order matters: the effect is built from the loaded plug-in, and TestSeen can be
        // looked up only once the library is in the process.
        plugin = std::make_unique<Plugin::FilterPlugin>(path);
        effect = std::make_shared<Plugin::FilterPluginEffect>(*plugin);
        seen = pluginSymbol<Seen>(path, "TestSeen");
        // A fatal failure in SetUp keeps the test body from running, so the tests can use seen
        // without a null check.
        ASSERT_NE(seen, nullptr);
    }
    void TearDown() override
    {
        // Released in the reverse order of SetUp: the effect before the plug-in it was built from,
        // and both before the GPU services go.
        effect.reset();
        plugin.reset();
        GpuTest::TearDown();
    }

    void setMode(Plugin::FilterPluginEffect& target, int mode)
    {
        // Item 0 is the plug-in's "mode" number. The cast to a reference throws std::bad_cast if
        // the item order ever changes. The plug-in sees the new mode at the next call, when the
        // item values are written back to its records.
        dynamic_cast<Effect::EffectItemNumber&>(*target.items[0]).setValue(mode, 0);
    }

    PluginEnvironment environment;
    std::wstring path = PluginEnvironment::built("items.vof2");
    std::unique_ptr<Plugin::FilterPlugin> plugin;
    std::shared_ptr<Plugin::FilterPluginEffect> effect;
    // Points into the plug-in's memory and is overwritten by later calls, so check it before the
    // next call and never after TearDown.
    Seen* seen = nullptr;
    Render::RenderObject context;
};

TEST_F(FilterPluginEffectTest, ItemsAreMadeFromTheRecordsAndWrittenBack)
{
    // The tests address items by index: 0 mode, 1 speed, 2 the check, 3 the colour, 4 and 5 two
    // selects of one name, 6 and 7 two files of one name. Reordering the plug-in's items breaks
    // all of these.
    ASSERT_EQ(effect->items.size(), 8u);
    EXPECT_EQ(effect->type, 3);
    EXPECT_EQ(effect->media, 3);
    EXPECT_EQ(effect->objectClass, 3);
    EXPECT_EQ(effect->getMediaValue(0), 1);
    EXPECT_EQ(effect->getMediaValue(1), 0);

    const auto& tint = dynamic_cast<const Effect::EffectItemColor&>(*effect->items[3]);
    EXPECT_EQ(tint.red, 255);
    EXPECT_EQ(tint.green, 128);
    EXPECT_EQ(tint.blue, 0);
    const auto& level = dynamic_cast<const Effect::EffectItemSelect&>(*effect->items[4]);
    const auto& levelAgain = dynamic_cast<const Effect::EffectItemSelect&>(*effect->items[5]);
    ASSERT_TRUE(level.listOwner);
    EXPECT_EQ(level.listOwner->names.size(), 2u);
    // hasValue takes the entry's value, not its position: the two entries carry 0 and 10.
    EXPECT_TRUE(level.listOwner->hasValue(0));
    EXPECT_TRUE(level.listOwner->hasValue(10));
    EXPECT_EQ(levelAgain.listOwner, level.listOwner); // the same name shares the first list
    // So do two file items of one name: both keep the first one's filter.
    const auto& picture = dynamic_cast<const Effect::EffectItemFile&>(*effect->items[6]);
    const auto& pictureAgain = dynamic_cast<const Effect::EffectItemFile&>(*effect->items[7]);
    EXPECT_EQ(picture.filter, pictureAgain.filter);
    EXPECT_EQ(std::wstring(picture.filter), L"Image (*.png)");

    // A mode-0 video call writes every value back first.
    dynamic_cast<Effect::EffectItemFile&>(*effect->items[6]).path = L"/pictures/a.png";
    // Four floats per pixel: 2 × 2 × 4 = 16.
    auto image = makeBuffer(2, 2, std::vector<float>(16, 0.5f));
    ASSERT_TRUE(effect->filterVideo(context, std::move(image)));
    // This is 0.1f widened to double: the value passes through float on its way to the plug-in, so
    // a comparison with 0.1 would fail.
    EXPECT_EQ(seen->speed, 0.10000000149011612);
    // Only the low byte is compared; the other three bytes of the field do not count.
    EXPECT_EQ(seen->on & 0xFF, 1);
    // Packed as 0xRRGGBB: red 255 is FF, green 128 is 80, blue 0 is 00.
    EXPECT_EQ(seen->tint, 0xFF8000u);
    EXPECT_EQ(seen->level, 10);
    EXPECT_EQ(std::u16string(seen->picture), u"/pictures/a.png");

    // Drops and the hover notice, for the plug-in and a script effect alike.
    EXPECT_TRUE(effect->acceptFile(0, L"/x/a.PNG"));
    // The filter is "*.png": a.PNG passed above, so letter case does not matter, while other
    // extensions are refused.
    EXPECT_FALSE(effect->acceptFile(0, L"/x/a.jpg"));
    EXPECT_FALSE(effect->acceptFile(0, L"/x/a.mp4"));
    const std::wstring dropped = L"/drop/b.png";
    Effect::ItemEvent drop;
    // A type 2 event is a file drop; its value carries the address of the path as an integer, so
    // the string must outlive the call.
    drop.type = 2;
    drop.value = reinterpret_cast<std::intptr_t>(dropped.c_str());
    EXPECT_TRUE(effect->itemEvent(drop));
    // Of the two file items the first one takes the dropped path.
    EXPECT_EQ(*effect->items[6]->getFilePath(), dropped);
    Effect::ItemEvent hover;
    // Type 100 is the hover event, answered by showing the file item's current path as the tool
    // tip.
    hover.type = 100;
    EXPECT_TRUE(effect->itemEvent(hover));
    EXPECT_EQ(Window::ToolTips::current().text, dropped);
    EXPECT_EQ(Window::ToolTips::current().timeout, -1);
    Effect::EffectBase::ItemList scriptItems;
    // The constructor puts the item into the list it is given; nothing else here adds it, yet the
    // call below finds its path.
    Effect::EffectItemFile scriptFile(scriptItems, L"file", Effect::EffectItemFile::kAllFileFilter, L"/s/c.wav");
    EXPECT_TRUE(Effect::ScriptEffectDropFile::answerFileItemEvent(scriptItems, hover));
    EXPECT_EQ(Window::ToolTips::current().text, L"/s/c.wav");
    Effect::EffectBase::ItemList none;
    // With no file item in the list there is nothing to show, and the event counts as unanswered.
    EXPECT_FALSE(Effect::ScriptEffectDropFile::answerFileItemEvent(none, hover));
    // The tool tip is state shared by the whole process, so it is cleared before the next test.
    Window::ToolTips::hide();
}

// The values an object keeps in the project file read back into a new
// effect of the plug-in.
TEST_F(FilterPluginEffectTest, SavedValuesReadBack)
{
    // The values set here differ from the plug-in's defaults (speed 0.1, check on, tint 255/128/0,
    // level 10), so a value that fails to load cannot match by accident.
    dynamic_cast<Effect::EffectItemNumber&>(*effect->items[1]).setValue(2.5, 0);
    dynamic_cast<Effect::EffectItemCheck&>(*effect->items[2]).value = false;
    auto& tint = dynamic_cast<Effect::EffectItemColor&>(*effect->items[3]);
    tint.red = 1;
    tint.green = 2;
    tint.blue = 3;
    dynamic_cast<Effect::EffectItemSelect&>(*effect->items[4]).value = 0;
    // Items of one name share one key of the section: both file items hold
    // the same path.
    effect->items[6]->setFilePath(L"/pictures/saved.png");
    effect->items[7]->setFilePath(L"/pictures/saved.png");
    const auto file = environment.folder.path() / "effect.ini";
    // The section text holds no header of its own, so the test writes the one it later asks the
    // ini file for.
    PluginEnvironment::write(file, "[Effect.0]\r\n" + effect->makeIniSectionText());
    System::IniFile ini;
    ASSERT_TRUE(ini.loadFile(file.wstring()));
    // A fresh effect of the same plug-in starts from the defaults, so equality below must come
    // from the loaded section.
    Plugin::FilterPluginEffect read(*plugin);
    read.loadIniSectionParameter(ini.getSection("Effect.0"));
    ASSERT_EQ(read.items.size(), effect->items.size());
    for (std::size_t i = 0; i < read.items.size(); ++i)
        EXPECT_EQ(read.items[i]->toString(), effect->items[i]->toString()) << i;
    // The loop alone would also pass if both effects left the path out of their text.
    EXPECT_TRUE(read.items[6]->toString().find("saved.png") != std::string::npos);
}

TEST_F(FilterPluginEffectTest, PicturesRoundTripThroughTheCallbacks)
{
    // True without a callback: the picture unchanged.
    {
        setMode(*effect, 0);
        auto output = effect->filterVideo(context, makeBuffer(3, 2, std::vector<float>(24, 0.25f)));
        ASSERT_TRUE(output);
        EXPECT_EQ(output->getWidth(), 3u);
        EXPECT_EQ(output->texture->readFloat()[0], 0.25f);
    }
    // A new size, seen inside the call.
    {
        setMode(*effect, 1);
        // The input is wholly zero, so the ones read back from the first pixel's red and alpha
        // must have been written by the plug-in.
        auto output = effect->filterVideo(context, makeBuffer(640, 480, std::vector<float>(640 * 480 * 4, 0.0f)));
        ASSERT_TRUE(output);
        EXPECT_EQ(output->getWidth(), 200u);
        EXPECT_EQ(output->getHeight(), 100u);
        EXPECT_EQ(seen->widthInside, 200);
        EXPECT_EQ(seen->heightInside, 100);
        const std::vector<float> pixels = output->texture->readFloat();
        EXPECT_NEAR(pixels[0], 1.0f, 1e-3);
        EXPECT_NEAR(pixels[3], 1.0f, 1e-3);
    }
    // Premultiplied (0.25, 0, 0, 0.5) reads as straight (128, 0, 0, 128).
    {
        setMode(*effect, 5);
        // Straight red is 0.25 / 0.5 = 0.5, and 0.5 × 255 = 127.5, hence 128 with a tolerance of
        // one for rounding.
        const std::vector<float> halfRed = {0.25f, 0.0f, 0.0f, 0.5f};
        ASSERT_TRUE(effect->filterVideo(context, makeBuffer(1, 1, halfRed)));
        const std::uint8_t* pixels = pluginSymbol<std::uint8_t>(path, "TestPixels");
        ASSERT_NE(pixels, nullptr);
        EXPECT_NEAR(pixels[0], 128, 1);
        EXPECT_EQ(pixels[1], 0);
        EXPECT_EQ(pixels[2], 0);
        EXPECT_NEAR(pixels[3], 128, 1);
    }
    // Get, then set the same: within 1/255.
    {
        setMode(*effect, 2);
        std::vector<float> rgba;
        for (int i = 0; i < 16; ++i) {
            // Alpha rises by column from 0.25 to 0.40, and the colours are multiplied by it. Each
            // pixel therefore has the same straight colour (0.2, 0.6, 1.0) and no channel exceeds
            // its alpha, as premultiplied pixels require.
            const float alpha = 0.25f + 0.05f * (i % 4);
            rgba.insert(rgba.end(), {alpha * 0.2f, alpha * 0.6f, alpha * 1.0f, alpha});
        }
        auto output = effect->filterVideo(context, makeBuffer(4, 4, rgba));
        ASSERT_TRUE(output);
        const std::vector<float> back = output->texture->readFloat();
        ASSERT_EQ(back.size(), rgba.size());
        for (std::size_t i = 0; i < rgba.size(); ++i)
            EXPECT_NEAR(back[i], rgba[i], 1.0 / 255 + 1e-3) << i;
    }
    // False: no picture.
    setMode(*effect, 4);
    EXPECT_FALSE(effect->filterVideo(context, makeBuffer(2, 2, std::vector<float>(16, 0.5f))));
}

TEST_F(FilterPluginEffectTest, AFaultBecomesAnErrorOfThatFrame)
{
    // Mode 3 faults in the video and the audio function alike. Each must surface as an exception
    // whose text names the table function, the host method and the plug-in.
    setMode(*effect, 3);
    const std::string text =
        TestSupport::thrownText([&] { effect->filterVideo(context, makeBuffer(2, 2, std::vector<float>(16, 0.5f))); });
    EXPECT_THAT(text, HasSubstr("table.func_proc_video"));
    EXPECT_THAT(text, HasSubstr("Plugin::FilterPluginEffect::filterVideo"));
    EXPECT_THAT(text, HasSubstr("Test Filter information"));
    const std::string audioText = TestSupport::thrownText([&] {
        auto block = std::make_unique<Media::AudioBuffer>();
        block->allocate(16, 2);
        block->clear();
        effect->filterAudio(context, std::move(block));
    });
    EXPECT_THAT(audioText, HasSubstr("table.func_proc_audio"));
    EXPECT_THAT(audioText, HasSubstr("Plugin::FilterPluginEffect::filterAudio"));
    // The next frame renders.
    setMode(*effect, 0);
    EXPECT_TRUE(effect->filterVideo(context, makeBuffer(2, 2, std::vector<float>(16, 0.5f))));
}

TEST_F(FilterPluginEffectTest, SoundThroughTheCallbacks)
{
    Edit::Scene scene(0);
    // 30000 / 1001 frames per second at 48000 Hz makes 1601.6 samples a frame, so rounding the
    // frame length first would give a wrong total below.
    scene.setVideoRate(30000, 1001);
    scene.audioRate = 48000;
    Edit::Object object;
    object.start = 0;
    // The end frame is inclusive: 0 to 29 is 30 frames.
    object.end = 29;
    Render::AudioRenderObject audio;
    // The whole samples of one frame (1601.6 cut to 1601). An input effect has no incoming block,
    // so its length comes from here; a filter uses the length of its block.
    audio.sampleRange.count = 1601;
    // The context holds plain pointers to these locals, so it must not be used for a call once
    // this test body has ended.
    context.scene = &scene;
    context.object = &object;
    context.audioObject = &audio;

    // A mono block: channel 1 reads channel 0.
    setMode(*effect, 2);
    auto mono = std::make_unique<Media::AudioBuffer>();
    mono->allocate(8, 1);
    for (std::uint32_t i = 0; i < 8; ++i)
        mono->getChannelData(0)[i] = 0.125f * static_cast<float>(i);
    ASSERT_TRUE(effect->filterAudio(context, std::move(mono)));
    const float* samples = pluginSymbol<float>(path, "TestSamples");
    ASSERT_NE(samples, nullptr);
    // Sample 3 of the ramp is 0.125 × 3 = 0.375, which a float holds exactly, so plain equality is
    // fine.
    EXPECT_EQ(samples[3], 0.375f);
    // 30 frames × 1601.6 samples = 48048, the whole object, whereas sample_count is the 8 samples
    // of this block.
    EXPECT_EQ(seen->object.sample_total, 48048);
    EXPECT_EQ(seen->object.sample_count, 8);
    EXPECT_EQ(seen->object.channel_count, 1);
    EXPECT_EQ(seen->scene.sample_rate, 48000);

    // False: nothing.
    setMode(*effect, 4);
    auto block = std::make_unique<Media::AudioBuffer>();
    block->allocate(8, 2);
    EXPECT_FALSE(effect->filterAudio(context, std::move(block)));

    // An input that sets channel 0 only: channel 1 stays silent.
    const std::wstring inputPath = PluginEnvironment::built("itemsinput.vof2");
    // A second library with its own TestSeen, so its record is looked up by inputPath and not read
    // through seen. The plug-in is declared before its effect and thus destroyed after it.
    Plugin::FilterPlugin inputPlugin(inputPath);
    Plugin::FilterPluginEffect input(inputPlugin);
    EXPECT_EQ(input.type, 1);
    setMode(input, 1);
    auto made = input.inputAudio(context);
    ASSERT_TRUE(made);
    ASSERT_EQ(made->samples, 1601u);
    ASSERT_EQ(made->channels, 2u);
    // Index 1600 is the last of the 1601 samples, so this shows the block was filled to its end.
    EXPECT_EQ(made->getChannelData(0)[1600], 0.5f);
    for (std::uint32_t i = 0; i < made->samples; ++i)
        ASSERT_EQ(made->getChannelData(1)[i], 0.0f) << i;

    // An input that never sets a picture gives none, and sees 0 × 0.
    setMode(input, 0);
    EXPECT_FALSE(input.inputVideo(context));
    Seen* inputSeen = pluginSymbol<Seen>(inputPath, "TestSeen");
    ASSERT_NE(inputSeen, nullptr);
    EXPECT_EQ(inputSeen->object.image_width, 0);
    // 29 - 0 + 1 frames, because the end frame is included.
    EXPECT_EQ(inputSeen->object.frame_count, 30);
}

// One video and one audio call of the same effect at once, over a "speed"
// that moves from 0 to 10: each call sees the value of its own frame (the
// plug-in's item records are one copy, so the write-back and the call are
// one step under the plug-in's mutex).
TEST_F(FilterPluginEffectTest, VideoAndAudioCallsAtOnceSeeTheirOwnValues)
{
    Effect::EffectService registry; // the movements
    auto& speed = dynamic_cast<Effect::EffectItemNumber&>(*effect->items[1]);
    speed.fromString("0,10,直線移動,0");
    // In mode 6 the video and the audio function record the speed in separate variables. The
    // shared TestSeen could be overwritten by the other thread before it is checked.
    setMode(*effect, 6);
    const double* videoSpeed = pluginSymbol<double>(path, "TestSpeedVideo");
    const double* audioSpeed = pluginSymbol<double>(path, "TestSpeedAudio");
    ASSERT_TRUE(videoSpeed && audioSpeed);

    constexpr int kFrames = 100;
    // Builds a context for each call, since the fixture's single context would be shared by both
    // threads. At frame 10 the offset is 10 in a section of 100 and the ratio is 0.1.
    const auto at = [](int frame) {
        Render::RenderObject context;
        context.frame = frame;
        context.time = frame;
        context.sectionPosition.offset = frame;
        context.sectionPosition.sectionLength = kFrames;
        context.sectionPosition.objectRatio = static_cast<double>(frame) / kFrames;
        return context;
    };
    // Counted on the audio thread and read after the join; wrongVideo stays on the main thread and
    // can be a plain int.
    std::atomic<int> wrongAudio{0};
    std::thread audio([&] {
        for (int frame = 0; frame < kFrames; ++frame) {
            // The audio thread runs backwards, 100 down to 1, while the video runs 0 up to 99, so
            // the two usually want different speeds and a mixed-up value shows.
            Render::RenderObject context = at(kFrames - frame);
            auto block = std::make_unique<Media::AudioBuffer>();
            block->allocate(4, 2);
            block->clear();
            effect->filterAudio(context, std::move(block));
            // The expected value is narrowed to float because the plug-in receives it that way;
            // the full double would often differ.
            if (*audioSpeed != static_cast<float>(speed.getValue(context)))
                ++wrongAudio;
        }
    });
    int wrongVideo = 0;
    for (int frame = 0; frame < kFrames; ++frame) {
        Render::RenderObject context = at(frame);
        effect->filterVideo(context, makeBuffer(1, 1, {0, 0, 0, 0}));
        if (*videoSpeed != static_cast<float>(speed.getValue(context)))
            ++wrongVideo;
    }
    // The thread uses this function's locals by reference, so it must end before they go and
    // before its count is read.
    audio.join();
    EXPECT_EQ(wrongVideo, 0);
    EXPECT_EQ(wrongAudio.load(), 0);
    // Guards the test itself: if the speed did not move, every call would see the same value and
    // the counts above would prove nothing.
    EXPECT_NE(static_cast<float>(speed.getValue(at(10))), static_cast<float>(speed.getValue(at(90))));
}

TEST(FilterPluginRegistry, PluginEffectsRegisterAfterTheBuiltInOnes)
{
    // The GPU services install a message-box sink of their own: the
    // environment's, made after, records the boxes.
    TestSupport::GpuServices gpu;
    PluginEnvironment environment;
    Plugin::FilterPluginService service(nullptr);
    service.registerPlugin(PluginEnvironment::built("items.vof2"));
    // The bad plug-in sits between two good ones, so the checks also show that its failure does
    // not stop the next one.
    service.registerPlugin(PluginEnvironment::built("baditem.vof2"));
    service.registerPlugin(PluginEnvironment::built("itemsinput.vof2"));
    // The bad plug-in still counts as loaded; it is only its effect that gets refused.
    ASSERT_EQ(service.getPlugins().size(), 3u);
    // Made after the plug-ins are registered: nothing hands them over to it later, so it has to
    // find them in the service that already exists.
    Effect::EffectService registry;

    const auto errors = environment.errorTexts();
    // Exactly one message: the two good plug-ins must not raise any.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_THAT(errors[0], HasSubstr("Failed to register effect. [Plugin::FilterPluginEffect]\n\n"));
    EXPECT_THAT(errors[0], HasSubstr("invalid item type"));
    EXPECT_THAT(errors[0], HasSubstr("Plugin::FilterPluginEffect::FilterPluginEffect"));
    EXPECT_FALSE(registry.findPrototype(L"Test Bad Filter"));

    Effect::EffectDefine& filter = registry.findEffect(L"Test Filter");
    Effect::EffectDefine& input = registry.findEffect(L"Test Input Object");
    EXPECT_EQ(filter.label, L"加工");
    EXPECT_EQ(input.label, L"Test Group");
    EXPECT_EQ(filter.getType(), 3);
    EXPECT_EQ(input.getType(), 1);
    EXPECT_EQ(input.getMedia(), 3);
    // Numbers follow the order of registration: the built-in effect, then items.vof2, then
    // itemsinput.vof2.
    EXPECT_GT(filter.number, registry.findEffect(L"動画ファイル").number);
    EXPECT_GT(input.number, filter.number);
}

} // namespace
