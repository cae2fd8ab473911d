// obj.getaudio on the two real Lua engines: the scene's own sound of the
// frame (made by stand-in audio objects), rendered on the script's thread,
// also when a sounding object's volume comes from a script of the same
// engine; a file's sound through the audio cache (WAV files made by ffmpeg);
// the spectrum and the Fourier magnitudes checked against numpy.

#include "ScriptRunContext.h"

#include "cache/CacheService.h"
#include "effect/EffectItemNumber.h"
#include "effect/ScriptMovement.h"
#include "media/AudioBuffer.h"
#include "plugin/io/InputService.h"
#include "render/AudioRenderObject.h"

#include "support/PythonOracle.h"
#include "support/TempFolder.h"

#include <gmock/gmock.h>

#include <fmt/format.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <thread>

namespace {

using ScriptTest::ScriptRunContext;
using testing::HasSubstr;

// A sound source of constant level, one channel, over the frame's window.
class ToneInput : public Effect::EffectBase {
public:
    ToneInput() : EffectBase(L"定音", Effect::EffectType::Input, Effect::EffectMedia::Audio) {}
    std::shared_ptr<EffectBase> create() override { return nullptr; }
    std::unique_ptr<Media::AudioBuffer> inputAudio(Render::RenderObject& object) override
    {
        auto block = std::make_unique<Media::AudioBuffer>();
        block->allocate(static_cast<std::uint32_t>(object.audioObject->sampleRange.count), 1);
        for (std::uint32_t i = 0; i < block->samples; ++i)
            block->getChannelData(0)[i] = 0.25f;
        return block;
    }
};

// Mixes the source into both channels of the frame's block at its volume.
class VolumeOutput : public Effect::EffectBase {
public:
    VolumeOutput() : EffectBase(L"音量出力", Effect::EffectType::Output, Effect::EffectMedia::Audio) {}
    std::shared_ptr<EffectBase> create() override { return nullptr; }
    void outputAudio(Render::RenderObject& object, Media::AudioBuffer& target, Media::AudioBuffer* audio) override
    {
        const auto gain = static_cast<float>(volume.getValue(object));
        for (std::uint32_t channel = 0; channel < 2; ++channel)
            for (std::uint32_t i = 0; i < std::min(target.samples, audio->samples); ++i)
                target.getChannelData(channel)[i] += audio->getChannelData(0)[i] * gain;
    }
    Effect::EffectItemNumber volume{items, L"音量", 1, 0, 10, 0.01};
};

class LuaAudio : public ScriptRunContext {
protected:
    void SetUp() override
    {
        ScriptRunContext::SetUp();
        scene->audioRate = 48000;
    }

    // A sounding object on layer 0 over the whole test range.
    std::shared_ptr<VolumeOutput> addSoundingObject()
    {
        auto sound = std::make_shared<Edit::Object>();
        auto output = std::make_shared<VolumeOutput>();
        sound->effects = {std::make_shared<ToneInput>(), output};
        sound->start = 0;
        sound->end = 30;
        sound->layerIndex = 0;
        scene->addObject(sound);
        return output;
    }

    // A one-channel 32-bit float WAV at 48 kHz made by ffmpeg from a lavfi
    // source.
    std::string makeWav(const std::string& name, const std::string& source)
    {
        const std::string path = (folder.path() / name).string();
        const std::string command =
            "ffmpeg -nostdin -y -f lavfi -i '" + source + "' -ac 1 -c:a pcm_f32le '" + path + "'";
        EXPECT_TRUE(ScriptTest::runTool(command)) << command;
        return path;
    }

    TestSupport::TempFolder folder;
    Plugin::InputService input;
    Cache::CacheService caches;
};

INSTANTIATE_TEST_SUITE_P(Engines, LuaAudio, testing::Values("lua", "luaJIT"));

TEST_P(LuaAudio, TheScenesSoundComesAsSampleValuesOfTheFrame)
{
    addSoundingObject();
    // Frame 3 at 30/1 and 48 kHz: samples 4800 … 6399; 0.25 in both
    // channels reads (0.25 + 0.25) × 32768.
    EXPECT_EQ(run("local n, rate, t = obj.getaudio(nil, 'audiobuffer', 'pcm') "
                  "local same = true for i = 1, n do same = same and t[i] == 16384 end "
                  "out(n, rate, #t, same)")
                  .text,
              "1600,48000,1600,true");

    struct Case {
        const char* call;
        const char* expected;
    };
    const Case cases[] = {
        {"out(select('#', obj.getaudio(nil, 'audiobuffer', 'pcm', 0)))", "0"},
        {"out(select('#', obj.getaudio(nil, 'audiobuffer', 'pcm', -5)))", "0"},
        {"local n, r, t = obj.getaudio(nil, 'audiobuffer', 'pcm', 10) out(n, r, #t)", "10,48000,10"},
        {"local n, r, t = obj.getaudio(nil, 'audiobuffer', 'pcm', nil) out(n, r, #t)", "1600,48000,1600"},
        // A table to fill: two results, entries above n keep their values.
        {"local t = {} for i = 1, 12 do t[i] = -1 end "
         "local k = select('#', obj.getaudio(t, 'audiobuffer', 'pcm', 10)) "
         "local n, r = obj.getaudio(t, 'audiobuffer', 'pcm', 10) out(k, n, r, t[1], t[10], t[11], t[12])",
         "2,10,48000,16384,16384,-1,-1"},
        {"local n, r, t = obj.getaudio(nil, 'audiobuffer', 'pcm', 1, 'extra') out(n, r, type(t))", "1,48000,table"},
    };
    for (const Case& each : cases)
        EXPECT_EQ(run(each.call).text, each.expected) << each.call;
    EXPECT_THAT(run("obj.getaudio(nil, 'audiobuffer', 'pcm', 'many')").text, HasSubstr("bad argument #4"));

    // Nothing sounding: an empty block, no values.
    scene->getLayerSlot(0).layer->hide = 1;
    EXPECT_EQ(run("local n, r, t = obj.getaudio(nil, 'audiobuffer', 'pcm') out(n, r, #t)").text, "0,48000,0");
}

TEST_P(LuaAudio, ASoundingScriptOfTheSameEngineRunsNestedWithinATimeLimit)
{
    auto output = addSoundingObject();
    Effect::ScriptMovement movement(L"半分", "return 0.5");
    movement.engineName = GetParam();
    output->volume.movement = &movement;

    // The script runs on a thread of its own, as on a render worker; it
    // must finish while the test waits a bounded time.
    const std::string script = "local n, r, t = obj.getaudio(nil, 'audiobuffer', 'pcm') out(n, t[1], t[n])";
    std::promise<std::string> done;
    std::future<std::string> result = done.get_future();
    std::thread worker([&] { done.set_value(run(script).text); });
    if (result.wait_for(std::chrono::seconds(120)) != std::future_status::ready) {
        worker.detach();
        FAIL() << "the script did not finish: its sound waited for its own engine";
    }
    worker.join();
    const std::string scripted = result.get();

    // The same value through a straight movement.
    output->volume.values = {50, 50};
    output->volume.movement = Effect::findMovement(L"直線移動");
    const std::string linear = run(script).text;
    EXPECT_EQ(scripted, linear);
    EXPECT_EQ(linear, "1600,8192,8192");
    EXPECT_EQ(engine().getDepth(), 0);
}

TEST_P(LuaAudio, AFilesSoundIsReadOverTheFramesWindow)
{
    const std::string full = makeWav("full.wav", "aevalsrc=1:s=48000:d=1");
    EXPECT_EQ(run("local n, r, t = obj.getaudio(nil, '" + full +
                  "', 'pcm') local same = true for i = 1, n do same = same and t[i] == 65536 end out(n, r, same)")
                  .text,
              "1600,48000,true");

    // A path without sound gives nothing.
    const auto text = folder.write("notes.txt", "no sound here");
    EXPECT_EQ(run("out(select('#', obj.getaudio(nil, '" + text.string() + "', 'pcm')))").text, "0");
    EXPECT_EQ(
        run("out(select('#', obj.getaudio(nil, '" + (folder.path() / "missing.wav").string() + "', 'pcm')))").text,
        "0");
}

TEST_P(LuaAudio, FourierAndSpectrumOfASinePeakWhereNumpyPutsIt)
{
    const std::string sine = makeWav("sine.wav", "sine=frequency=750:sample_rate=48000:duration=1");
    const auto numbers = [&](const std::string& kind, const std::string& size) {
        const std::string text = run("local n, r, t = obj.getaudio(nil, '" + sine + "', '" + kind + "'" + size +
                                     ") out(table.concat(t, ' '))")
                                     .text;
        return TestSupport::parseFloats(text);
    };
    const std::vector<float> pcm = numbers("pcm", "");
    ASSERT_EQ(pcm.size(), 1600u);
    const std::vector<float> fourier = numbers("fourier", ", 3");
    ASSERT_EQ(fourier.size(), 1024u);

    // The 2048-point window repeats the frame's samples; magnitudes × 48 of
    // the mono mix (the values ÷ 32768), at most 32767.
    const std::vector<float> expected = TestSupport::parseFloats(TestSupport::runPython(
        "import sys\nimport numpy as np\nx = np.array([float(v) for v in sys.stdin.read().split()]) / 32768.0\n"
        "w = x[np.arange(2048) % len(x)]\n"
        "m = np.minimum(np.abs(np.fft.fft(w))[:1024] * 48.0, 32767.0)\n"
        "print(int(np.argmax(m)))\nprint(' '.join(repr(float(v)) for v in m))\n",
        TestSupport::floatText(pcm)));
    ASSERT_EQ(expected.size(), 1025u);
    EXPECT_EQ(expected[0], 32.0f) << "750 Hz × 2048 ÷ 48000";
    const auto peak = std::max_element(fourier.begin(), fourier.end()) - fourier.begin();
    EXPECT_EQ(peak, 32);
    for (std::size_t k = 0; k < 1024; ++k)
        EXPECT_NEAR(fourier[k], expected[k + 1], 1.0 + 1e-3 * expected[k + 1]) << "bin " << k;

    // 64 bands: the band of bin position 32 on the logarithmic scale
    // e(i) = (i/512)^9 × 256 + 2 × 384^(i/512), mapped to the 64 slots.
    const std::vector<float> spectrum = numbers("spectrum", ", 64");
    ASSERT_EQ(spectrum.size(), 64u);
    const std::vector<float> band = TestSupport::parseFloats(TestSupport::runPython(
        "import numpy as np\ni = np.arange(513)\ne = (i / 512.0) ** 9 * 256 + 2 * 384.0 ** (i / 512.0)\n"
        "b = int(np.searchsorted(e, 32.0, side='right')) - 1\nprint((b * 64 + 256) // 512)\n",
        ""));
    ASSERT_EQ(band.size(), 1u);
    const auto loudest = std::max_element(spectrum.begin(), spectrum.end()) - spectrum.begin();
    EXPECT_EQ(loudest, static_cast<std::ptrdiff_t>(band[0]));
}

} // namespace
