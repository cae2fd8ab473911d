// The waveform image input: its three pixel shaders against a numpy
// transcription of the drawing rules over blocks of sound made by ffmpeg,
// the reflected layout of their constant block, where the frame's sound
// comes from (the audio cache with a file, the scene's pre-input audio
// without one, nothing for a silent scene or a failed render), the presets
// as one undo step and the files a drop may hand it. Every wait on a worker
// has a time-out, so a hang fails instead of stalling the suite.

#include "cache/CacheService.h"
#include "edit/EditService.h"
#include "edit/Object.h"
#include "edit/Scene.h"
#include "edit/UpdateSection.h"
#include "effect/EffectShader.h"
#include "effect/EffectSourceTables.h"
#include "effect/SectionPosition.h"
#include "effect/object/WaveImageInput.h"
#include "effect/registry/EffectService.h"
#include "event/EventService.h"
#include "media/AudioBuffer.h"
#include "media/ResourceBuffer.h"
#include "media/ShaderCompile.h"
#include "plugin/io/InputService.h"
#include "render/RenderObject.h"
#include "render/RenderService.h"
#include "shader/BuiltInShader.h"
#include "undo/UndoService.h"
#include "window/PopupMenu.h"

#include "support/MenuChooser.h"

#include "support/GpuServices.h"
#include "support/LogCapture.h"
#include "support/PythonOracle.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <future>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace WaveImageInputTest {

using namespace std::chrono_literals;
using Effect::WaveImageInput;

// Upper bound for every wait on another thread here: the sound in frameAudio, the picture in
// drawnSize and the log line after a failed walk. It only decides how long a hang lasts before it
// is reported, so a slow machine can have more without weakening a check.
constexpr auto kLimit = 20s;

// The assertion returns from this function alone. The caller carries on after a failed command, so
// callers check what they read back as well.
void runTool(const std::string& command)
{
    // The tool's own output is thrown away, which is why the command line is streamed into the
    // failure message.
    ASSERT_EQ(std::system((command + " >/dev/null 2>&1").c_str()), 0) << command;
}

// Interleaved stereo floats of an ffmpeg source, as ffmpeg writes f32le.
std::vector<float> readFloats(const std::string& path)
{
    // A file that cannot be opened fails the first read and gives an empty vector. A trailing
    // fragment shorter than four bytes is dropped, since a partial read also ends the loop.
    std::ifstream in(path, std::ios::binary);
    std::vector<float> samples;
    float value = 0;
    while (in.read(reinterpret_cast<char*>(&value), sizeof value))
        samples.push_back(value);
    return samples;
}

// Builds a two-channel block of exactly count samples per channel: sample i comes from values 2i
// and 2i + 1. Input that is too short is padded with silence and surplus input is ignored, so the
// block's length never depends on what ffmpeg delivered.
Media::AudioBuffer makeBlock(const std::vector<float>& interleaved, std::uint32_t count)
{
    Media::AudioBuffer block;
    block.allocate(count, 2);
    for (std::uint32_t i = 0; i < count; ++i) {
        block.getChannelData(0)[i] = 2 * i < interleaved.size() ? interleaved[2 * i] : 0.0f;
        block.getChannelData(1)[i] = 2 * i + 1 < interleaved.size() ? interleaved[2 * i + 1] : 0.0f;
    }
    return block;
}

// The drawing rules written out in numpy, in float32 as the shaders compute.
// Input: mode (0 waveform, 1 spectrum, 2 mirror), W, H, columns, rows,
// pad x, pad y, vol, the value count and the values (the mono samples or
// the band levels). Output: W × H intensities, row 0 first.
const char* const kOracle = R"(
import sys
import numpy as np
f = np.float32
data = sys.stdin.read().split()
mode, W, H, hr, vr = (int(v) for v in data[:5])
padx, pady, vol = f(data[5]), f(data[6]), f(data[7])
n = int(data[8])
values = np.array([f(v) for v in data[9:9 + n]], dtype=np.float32)
def value(i):
    return values[i] if 0 <= i < n else f(0)
def level(s):
    return int(f(vr) * (s * vol + f(0.5)))   # int() truncates toward zero
out = []
for y in range(H):
    py = f(y + 0.5)
    for x in range(W):
        px = f(x + 0.5)
        cx = f(hr) * px / f(W)
        if mode == 0:
            cy = f(vr) * py / f(H)
        elif mode == 1:
            cy = f(vr) * (f(H) - py) / f(H)
        else:
            cy = f(vr) * abs(f(H) - f(2) * py) / f(H)
        i, j = int(cx), int(cy)
        if abs(cx - f(i) - f(0.5)) > padx or abs(cy - f(j) - f(0.5)) > pady:
            out.append(0.0)
            continue
        if mode != 0:
            L = int(f(vr) * value(i) * vol)
            out.append(1.0 if (j < L if mode == 1 else j <= L) else 0.0)
            continue
        A, B, C, D = (level(value(k)) for k in (i - 1, i, i + 1, i + 2))
        if B <= j <= C + 1 or C <= j <= B + 1:
            out.append(1.0)
            continue
        t1 = 0.0
        if A <= j <= B + 1:
            t1 = (j - A) / (B + 1 - A)
        elif B <= j <= A + 1:
            t1 = (j - A - 1) / (B - A - 1)
        t2 = 0.0
        if C <= j <= D + 1:
            t2 = (j - D - 1) / (C - D - 1)
        elif D <= j <= C + 1:
            t2 = (j - D) / (C + 1 - D)
        out.append(min(max(t1 + t2, 0.0), 1.0))
print(' '.join(repr(float(v)) for v in out))
)";

// The order of the arguments in the text must match the data[0..8] reads at the top of the script.
// For the waveform the script also ramps the cells between neighbouring levels: with A = 2, B =
// 10, C = D = 12, cell 6 lies outside the solid span 10..13 and gets (6 − 2) / (10 + 1 − 2) = 4/9.
std::vector<float> oracle(int mode, int w, int h, int columns, int rows, float padX, float padY, float vol,
                          const std::vector<float>& values)
{
    std::string input =
        fmt::format("{} {} {} {} {} {} {} {} {} ", mode, w, h, columns, rows, padX, padY, vol, values.size());
    input += TestSupport::floatText(values);
    return TestSupport::parseFloats(TestSupport::runPython(kOracle, input));
}

// One scene with one WaveImageInput object, enough to call the drawing methods directly with a
// block of the test's choosing. At 30 frames a second and 48000 samples a second each frame owns
// 1600 samples, the number the blocks and offsets below are built on.
class WaveImage : public ::testing::Test {
protected:
    void SetUp() override
    {
        scene().setVideoRate(30, 1);
        scene().audioRate = 48000;
        Edit::UpdateSection scope(edit);
        // Layer 1, frames 0 to 99. Layer 0 stays free for the sound object of the derived fixture,
        // and the object outlasts that fixture's 90 frames of sound so that a frame past the sound
        // can be asked for.
        object = scene().createObjectByEffect(WaveImageInput::kName, 1, 0, 99);
    }
    // Ends the render service while the scene, the caches and the members of a derived fixture
    // still exist. In tests that never made one this does nothing.
    void TearDown() override { render.reset(); }

    Edit::Scene& scene() { return *edit.getCurrentScene(); }
    // Looks the effect up at each call instead of keeping a reference, so it follows whatever
    // stands first in the object. That first effect must be a WaveImageInput, because the result
    // of the cast is dereferenced unchecked.
    WaveImageInput& input() { return *dynamic_cast<WaveImageInput*>(object->effects.front().get()); }

    // The context points at the fixture's scene and object without owning them, so it must not
    // outlive the test. The object starts at frame 0, which lets one number serve as frame, time
    // and section position.
    Render::RenderObject contextAt(std::int32_t frame)
    {
        Render::RenderObject context;
        context.scene = &scene();
        context.object = object.get();
        context.frame = frame;
        context.setTime(frame);
        context.sectionPosition = Effect::SectionPosition(*object, frame, frame);
        return context;
    }

    // The picture's intensities (its alpha; the colour is white), row 0
    // first; empty without a picture.
    std::vector<float> drawn(const Media::AudioBuffer& block, std::int32_t frame = 0)
    {
        Render::RenderObject context = contextAt(frame);
        // Held until the function returns, so it covers the read-back in alphaOf as well as the
        // drawing.
        Media::Direct3DService::Lock lock(*gpu.direct3D->device);
        // Picks the drawing method by the spectrum flag and hands it the block directly. The sound
        // lookup is bypassed, so these tests run without a render service.
        std::unique_ptr<Media::ResourceBuffer> image =
            input().spectrum.value ? input().drawSpectrum(context, block) : input().drawWaveform(context, block);
        return alphaOf(image.get());
    }
    static std::vector<float> alphaOf(const Media::ResourceBuffer* image)
    {
        std::vector<float> alpha;
        // No picture and a picture without pixels both become an empty vector. Callers compare the
        // size before they index into the result.
        if (!image || image->isEmpty())
            return alpha;
        const std::vector<float> rgba = image->texture->readFloat();
        for (std::size_t i = 0; i < rgba.size(); i += 4) {
            // White: every channel carries the intensity.
            EXPECT_EQ(rgba[i], rgba[i + 3]);
            alpha.push_back(rgba[i + 3]);
        }
        return alpha;
    }
    // Leaves volume, spectrum and mirror as they are, so tests that depend on those set them
    // separately. A resolution of 0 asks for the automatic one, a cell per pixel.
    void setup(int w, int h, int columns, int rows, int spaceX, int spaceY)
    {
        input().width.setValue(w, 0);
        input().height.setValue(h, 0);
        input().horizontalResolution.value = columns;
        input().verticalResolution.value = rows;
        input().horizontalSpace.value = spaceX;
        input().verticalSpace.value = spaceY;
    }
    static void expectImage(const std::vector<float>& got, const std::vector<float>& want, int w)
    {
        // Catches an absent picture, whose vector is empty, before the loop indexes both sides.
        ASSERT_EQ(got.size(), want.size());
        int wrong = 0;
        for (std::size_t i = 0; i < got.size(); ++i) {
            // The tolerance is taken at no less than 1e-3, so it stops shrinking as the wanted
            // intensity nears 0. The increment sits behind the comparison, so it counts each wrong
            // pixel but prints just the first five.
            if (std::fabs(got[i] - want[i]) > 2 * TestSupport::halfStep(std::max(want[i], 1e-3f)) && wrong++ < 5)
                ADD_FAILURE() << "x " << i % w << " y " << i / w << ": " << got[i] << " want " << want[i];
        }
        EXPECT_EQ(wrong, 0);
    }
    // A frame of ffmpeg's sound: 1600 samples at 48 kHz.
    Media::AudioBuffer toneBlock(const std::string& expression)
    {
        const std::string raw = (folder.path() / "tone.raw").string();
        // 0.04 s at 48 kHz is 1920 samples, a margin over the 1600 needed. Channels are separated
        // by a bar in the expression, and -ac 2 turns a single expression into two channels.
        runTool("ffmpeg -y -f lavfi -i 'aevalsrc=" + expression + ":s=48000:d=0.04' -f f32le -ac 2 '" + raw + "'");
        std::vector<float> samples = readFloats(raw);
        // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value. If it fails, makeBlock still pads the block to 1600 samples.
        EXPECT_GE(samples.size(), 2u * 1600u);
        return makeBlock(samples, 1600);
    }
    // The channels are added, not averaged, so a full-scale block spans −2 to 2. The waveform's
    // volume factor of 0.25 in the test below belongs to this sum.
    static std::vector<float> monoOf(const Media::AudioBuffer& block)
    {
        std::vector<float> mono;
        for (std::uint32_t i = 0; i < block.samples; ++i)
            mono.push_back(block.getChannelData(0)[i] + block.getChannelData(1)[i]);
        return mono;
    }

    // Members are built in this order and destroyed in reverse, so the log and the GPU services
    // are there before the services declared after them and outlive them.
    TestSupport::LogCapture log;
    TestSupport::GpuServices gpu;
    Effect::EffectService registry;
    Event::EventService hub;
    Undo::UndoService undo;
    Edit::EditService edit;
    Plugin::InputService inputService;
    Cache::CacheService caches;
    TestSupport::TempFolder folder;
    std::shared_ptr<Edit::Object> object;
    // Null in this fixture. WaveImageSources creates it, since only its tests fetch sound through
    // the render path.
    std::unique_ptr<Render::RenderService> render;
};

// ---- the waveform ------------------------------------------------------------------

TEST_F(WaveImage, ASilentBlockLightsExactlyTheTwoMiddleRows)
{
    // 400 rows of silence give the level int(400 × 0.5) = 200 in each column. The solid span runs
    // from a level to the next level plus one, hence rows 200 and 201 and nothing between or
    // beside them.
    setup(16, 400, 0, 0, 0, 0);
    Media::AudioBuffer silent;
    silent.allocate(1600, 2);
    silent.clear();
    const std::vector<float> alpha = drawn(silent);
    ASSERT_EQ(alpha.size(), 16u * 400u);
    for (int y = 0; y < 400; ++y)
        for (int x = 0; x < 16; ++x)
            ASSERT_EQ(alpha[static_cast<std::size_t>(y * 16 + x)], (y == 200 || y == 201) ? 1.0f : 0.0f)
                << "x " << x << " y " << y;
}

TEST_F(WaveImage, WaveformMatchesTheTranscription)
{
    // The channels carry different tones, so a shader fed with one channel instead of their sum
    // would draw a different curve.
    const Media::AudioBuffer tone = toneBlock("0.9*sin(2*PI*440*t)|0.5*sin(2*PI*97*t+1)");
    struct Case {
        const char* what;
        int w, h, columns, rows, spaceX, spaceY;
        double volume;
        std::uint32_t samples;
    };
    for (const Case& c : {
             // Column i reads samples i − 1 .. i + 2 of the frame's 1600.
             Case{"automatic columns", 800, 32, 0, 0, 0, 0, 100, 1600},
             Case{"cells with gaps", 64, 64, 12, 8, 50, 50, 100, 1600},
             // Levels below row 0 truncate toward zero.
             Case{"loud", 96, 40, 0, 10, 0, 20, 300, 1600},
             // Columns past the samples read 0: the mid level.
             Case{"more columns than samples", 120, 16, 0, 0, 0, 0, 100, 100},
             // Resolutions above the samples or the height fall back.
             Case{"resolutions too large", 64, 24, 3000, 30, 0, 0, 100, 40},
         }) {
        SCOPED_TRACE(c.what);
        setup(c.w, c.h, c.columns, c.rows, c.spaceX, c.spaceY);
        input().volume.setValue(c.volume, 0);
        Media::AudioBuffer block;
        block.allocate(c.samples, 2);
        block.copyFrom(0, tone, 0, c.samples);
        const std::vector<float> mono = monoOf(block);
        // A requested column count is capped by the samples, so 3000 columns over 40 samples
        // become 40. The automatic count is the width and is not capped: 120 columns over 100
        // samples stay 120.
        const int columns = c.columns >= 1 ? std::min(c.columns, static_cast<int>(c.samples)) : c.w;
        // Rows behave differently from columns: a count above the height is not capped but dropped
        // for the height itself. 30 rows in 24 pixels become 24, where 3000 columns became the
        // sample count.
        const int rows = c.rows >= 1 && c.rows <= c.h ? c.rows : c.h;
        // The pad is half the lit part of a cell, measured from its centre in cell units. A space
        // of 0 gives 0.5, the entire cell; 50 gives 0.25, the middle half; 100 gives 0.
        const float padX = static_cast<float>((100 - c.spaceX) * 0.005);
        const float padY = static_cast<float>((100 - c.spaceY) * 0.005);
        // With volume 100 the factor is 0.25, so a sum of −2 to 2 maps to 0 to 1 of the height. In
        // the loud case it is 0.75: a sum of −1.4 over 10 rows gives 10 × (−1.05 + 0.5) = −5.5,
        // which must become −5 and not −6.
        expectImage(drawn(block),
                    oracle(0, c.w, c.h, columns, rows, padX, padY, static_cast<float>(c.volume / 100 * 0.25), mono),
                    c.w);
    }
}

TEST_F(WaveImage, AFullHorizontalSpaceLeavesEveryPixelTransparent)
{
    const Media::AudioBuffer block = toneBlock("0.9*sin(2*PI*440*t)");
    // A pad of 0 would light only pixels exactly on a cell's centre. With 12 columns over 800
    // pixels the centres lie at odd multiples of 33.33, such as 33.33, 100 and 166.67, never at
    // the half positions of pixel centres. Another width or column count could light some pixels.
    setup(800, 48, 12, 0, 100, 0);
    const std::vector<float> alpha = drawn(block);
    ASSERT_EQ(alpha.size(), 800u * 48u);
    for (float value : alpha)
        ASSERT_EQ(value, 0.0f);
}

// ---- the spectrum ------------------------------------------------------------------

TEST_F(WaveImage, SpectrumBarsGrowFromTheBottomAndMirrorFromTheCentre)
{
    const Media::AudioBuffer block = toneBlock("0.8*sin(2*PI*3000*t)|0.8*sin(2*PI*3000*t)");
    Media::AudioBuffer silent;
    silent.allocate(1600, 2);
    silent.clear();
    // From here on drawn() takes the spectrum path, for the silent block as well as for the tone.
    input().spectrum.value = true;
    struct Case {
        bool mirror;
        int w, h, columns, rows, spaceX, spaceY;
        double volume;
    };
    for (const Case& c : {Case{false, 64, 64, 16, 0, 0, 0, 100}, Case{false, 64, 64, 0, 40, 25, 25, 300},
                          Case{true, 64, 64, 16, 40, 0, 0, 100}, Case{true, 160, 64, 40, 40, 60, 0, 300}}) {
        SCOPED_TRACE(testing::Message() << "mirror " << c.mirror << " columns " << c.columns);
        setup(c.w, c.h, c.columns, c.rows, c.spaceX, c.spaceY);
        input().mirror.value = c.mirror;
        input().volume.setValue(c.volume, 0);
        // Unlike the waveform, a column count above the width falls back to the width; the number
        // of samples plays no part.
        const int columns = c.columns >= 1 && c.columns <= c.w ? c.columns : c.w;
        const int rows = c.rows >= 1 && c.rows <= c.h ? c.rows : c.h;
        const float padX = static_cast<float>((100 - c.spaceX) * 0.005);
        const float padY = static_cast<float>((100 - c.spaceY) * 0.005);
        const float vol = static_cast<float>(c.volume / 100 / 8192);
        // The picture has as many columns as bands come back, which need not be the number asked
        // for. That is why the transcription is given bands.size() and not columns.
        const std::vector<float> bands = block.getSpectrum(columns);
        const std::vector<float> got = drawn(block);
        expectImage(
            got, oracle(c.mirror ? 2 : 1, c.w, c.h, static_cast<int>(bands.size()), rows, padX, padY, vol, bands), c.w);
        // Something is lit, and for bars from the bottom the bottom row
        // is where they start.
        float lit = 0;
        for (float value : got)
            lit += value;
        // Without this the comparison could pass on two entirely dark pictures.
        EXPECT_GT(lit, 0.0f);

        // A silent block: no bars; mirrored, the centre rows alone.
        const std::vector<float> quiet = drawn(silent);
        ASSERT_EQ(quiet.size(), static_cast<std::size_t>(c.w * c.h));
        expectImage(quiet,
                    oracle(c.mirror ? 2 : 1, c.w, c.h, static_cast<int>(silent.getSpectrum(columns).size()), rows, padX,
                           padY, vol, silent.getSpectrum(columns)),
                    c.w);
        // Silence has level 0, and the mirrored rule lights cells up to and including the level,
        // so cell 0 remains. With 40 rows over 64 pixels, rows 31 and 32 are at 40 × 1 / 64 =
        // 0.625, cell 0, while row 29 is at 40 × 5 / 64 = 3.125, cell 3. The other mirrored case
        // has dark gaps between its columns, so it is left to the transcription.
        if (c.mirror && c.spaceX == 0) {
            for (int x = 0; x < c.w; ++x) {
                EXPECT_EQ(quiet[static_cast<std::size_t>(31 * c.w + x)], 1.0f) << x;
                EXPECT_EQ(quiet[static_cast<std::size_t>(32 * c.w + x)], 1.0f) << x;
                EXPECT_EQ(quiet[static_cast<std::size_t>(29 * c.w + x)], 0.0f) << x;
            }
        } else if (!c.mirror) {
            // Bars from the bottom light only cells strictly below their level, so level 0 lights
            // none.
            for (float value : quiet)
                ASSERT_EQ(value, 0.0f);
        }
    }
}

TEST_F(WaveImage, ConstantBlockLayoutIsFortyEightBytes)
{
    // All three shaders are fed from the same C++ struct, so each must agree with it on its own. A
    // member moved on one side only would make a shader read the wrong values without any error.
    for (const char* name : {"waveImageWaveformShader", "waveImageSpectrumShader", "waveImageMirrorShader"}) {
        SCOPED_TRACE(name);
        const Shader::BuiltInShader& shader = Effect::findEffectShader(name);
        const auto reflection = Media::ShaderCompile::getShaderReflection(shader.code(), shader.size);
        ASSERT_EQ(reflection.constantBuffers.size(), 1u);
        const auto& buffer = reflection.constantBuffers[0];
        EXPECT_EQ(buffer.name, "constant0");
        EXPECT_EQ(buffer.size, 48u);
        EXPECT_EQ(buffer.size, sizeof(WaveImageInput::Constant));
        // Matched by name, so a renamed or added shader variable fails here until the struct and
        // this list follow.
        for (const auto& variable : buffer.variables) {
            if (variable.name == "color")
                EXPECT_EQ(variable.offset, offsetof(WaveImageInput::Constant, color));
            else if (variable.name == "size")
                EXPECT_EQ(variable.offset, offsetof(WaveImageInput::Constant, size));
            else if (variable.name == "res")
                EXPECT_EQ(variable.offset, offsetof(WaveImageInput::Constant, res));
            else if (variable.name == "pad")
                EXPECT_EQ(variable.offset, offsetof(WaveImageInput::Constant, pad));
            else if (variable.name == "vol")
                EXPECT_EQ(variable.offset, offsetof(WaveImageInput::Constant, vol));
            else
                ADD_FAILURE() << "unexpected variable " << variable.name;
        }
    }
    // Fixed numbers as well as the comparison above, so that moving a member on both sides
    // together is noticed too. vol starts at 40, inside the third 16-byte register, and constant
    // buffers are sized in whole registers, hence 48.
    EXPECT_EQ(offsetof(WaveImageInput::Constant, size), 16u);
    EXPECT_EQ(offsetof(WaveImageInput::Constant, res), 24u);
    EXPECT_EQ(offsetof(WaveImageInput::Constant, pad), 32u);
    EXPECT_EQ(offsetof(WaveImageInput::Constant, vol), 40u);
    // Every effect made from the registered prototype shares its shaders.
    ASSERT_NE(input().getCommonResource(), nullptr);
    Edit::UpdateSection scope(edit);
    auto second = scene().createObjectByEffect(WaveImageInput::kName, 2, 0, 9);
    // The pointers are compared for identity. The null check before it matters, as two effects
    // without a resource would also compare equal.
    EXPECT_EQ(dynamic_cast<WaveImageInput&>(*second->effects.front()).getCommonResource(), input().getCommonResource());
}

// ---- where the sound comes from --------------------------------------------------------

// An audio input whose preparation throws: the walk of its scene fails.
class FailingSound final : public Effect::EffectBase {
public:
    FailingSound() : EffectBase(L"失敗する音声", Effect::EffectType::Input, Effect::EffectMedia::Audio) {}
    // Throws before any samples are asked for, so the failure comes from the preparation and the
    // null inputAudio below is not what ends the walk.
    void prepareAudio(Render::RenderObject&) override { throw std::runtime_error("the sound failed"); }
    std::unique_ptr<Media::AudioBuffer> inputAudio(Render::RenderObject&) override { return nullptr; }
    std::shared_ptr<EffectBase> create() override { return std::make_shared<FailingSound>(); }
};

// Adds a render service and a known three-second tone to the scene, so that the sound can be
// followed from its source to the block. The derived SetUp builds on the object the base one makes
// and therefore calls it first.
class WaveImageSources : public WaveImage {
protected:
    void SetUp() override
    {
        WaveImage::SetUp();
        wav = (folder.path() / "tone.wav").string();
        // Float PCM keeps the samples unrounded. The two channels differ in pitch and loudness, so
        // swapped or mixed channels fail in expectFrameSamples.
        runTool(
            "ffmpeg -y -f lavfi -i 'aevalsrc=0.6*sin(2*PI*440*t)|0.3*sin(2*PI*660*t):s=48000:d=3' "
            "-c:a pcm_f32le '" +
            wav + "'");
        const std::string raw = (folder.path() / "tone.raw").string();
        // The reference is decoded from the finished file, so it holds what the file really
        // contains and not what the expression would give.
        runTool("ffmpeg -y -i '" + wav + "' -f f32le -ac 2 '" + raw + "'");
        reference = readFloats(raw);
        // 3 s at 48000 samples a second, two values each. It also catches a failed ffmpeg run, and
        // a fatal failure in SetUp keeps the test body from running.
        ASSERT_EQ(reference.size(), 2u * 144000u);
        render = std::make_unique<Render::RenderService>();
    }

    // The sound on layer 0 over frames 0..89.
    void addSoundObject()
    {
        Edit::UpdateSection scope(edit);
        auto& sound = scene().createObjectByEffect(L"音声ファイル", 0, 0, 89);
        // The path is widened byte by byte, which is right only for plain ASCII, so the temporary
        // folder's path has to be ASCII. The same holds wherever a path is widened this way below.
        static_cast<Effect::EffectItemFile*>(sound->effects.front()->findItem(L"ファイル"))->path =
            std::wstring(wav.begin(), wav.end());
    }

    // The frame's block with the preparation run first, as the walk runs
    // it; waits with a time-out.
    std::unique_ptr<Media::AudioBuffer> frameAudio(std::int32_t frame)
    {
        // Shared with the task, so the context lives for as long as either side uses it.
        auto context = std::make_shared<Render::RenderObject>(contextAt(frame));
        input().prepareVideo(*context);
        auto future = std::async(std::launch::async, [this, context] { return input().getFrameAudio(*context); });
        if (future.wait_for(kLimit) != std::future_status::ready) {
            ADD_FAILURE() << "the frame's sound never arrived";
            // The destructor of a future made by std::async waits for its task, so returning or
            // throwing from here would hang in the very wait that just timed out.
            std::abort(); // the wait cannot be stopped
        }
        // An exception thrown by the task is rethrown here and fails the test.
        return future.get();
    }

    // The picture's size through the whole path (prepared, then drawn), 0 × 0
    // for none; waits with a time-out.
    std::pair<std::uint32_t, std::uint32_t> drawnSize(std::int32_t frame)
    {
        auto context = std::make_shared<Render::RenderObject>(contextAt(frame));
        input().prepareVideo(*context);
        auto drawing = std::async(std::launch::async, [this, context] {
            // Taken by the thread that draws, not by the waiting one, and held until the picture
            // has been released and its size read.
            Media::Direct3DService::Lock lock(*gpu.direct3D->device);
            std::unique_ptr<Media::ResourceBuffer> image = input().inputVideo(*context);
            return image ? std::make_pair(image->getWidth(), image->getHeight()) : std::make_pair(0u, 0u);
        });
        if (drawing.wait_for(kLimit) != std::future_status::ready) {
            ADD_FAILURE() << "the picture never arrived";
            std::abort(); // the wait cannot be stopped
        }
        return drawing.get();
    }

    // first counts samples per channel, while reference is interleaved, hence the doubled index. A
    // failed assertion returns from this helper only.
    void expectFrameSamples(const Media::AudioBuffer& block, std::int64_t first)
    {
        ASSERT_EQ(block.samples, 1600u);
        for (std::uint32_t i = 0; i < block.samples; ++i) {
            ASSERT_NEAR(block.getChannelData(0)[i], reference[2 * (first + i)], 1e-6) << i;
            ASSERT_NEAR(block.getChannelData(1)[i], reference[2 * (first + i) + 1], 1e-6) << i;
        }
    }

    std::string wav;
    std::vector<float> reference;
};

TEST_F(WaveImageSources, AFileIsReadFromTheAudioCacheAtTheFramesSamples)
{
    input().file.path = std::wstring(wav.begin(), wav.end());
    // The expected starts are samples 0, 48000 and 72000: the object begins at frame 0, so its
    // frames are the file's frames.
    for (std::int32_t frame : {0, 30, 45}) {
        SCOPED_TRACE(frame);
        std::unique_ptr<Media::AudioBuffer> block = frameAudio(frame);
        ASSERT_NE(block, nullptr);
        expectFrameSamples(*block, 1600 * frame);
    }
    // The play position moves the source.
    input().position.setValue(1.0, 0);
    std::unique_ptr<Media::AudioBuffer> moved = frameAudio(15);
    ASSERT_NE(moved, nullptr);
    // One second of play position adds 48000 samples, so frame 15 starts at 72000, the sample that
    // frame 45 read without an offset.
    expectFrameSamples(*moved, 48000 + 1600 * 15);
    // Past the file there is no picture.
    input().position.setValue(0.0, 0);
    // Frame 95 would start at sample 152000, beyond the file's 144000. The object itself runs to
    // frame 99, so the null comes from the end of the file.
    EXPECT_EQ(frameAudio(95), nullptr);
    EXPECT_EQ(input().getDisplayName(), L"tone.wav");
}

TEST_F(WaveImageSources, WithoutAFileTheScenesOwnSoundIsDrawn)
{
    addSoundObject();
    std::unique_ptr<Media::AudioBuffer> block = frameAudio(30);
    ASSERT_NE(block, nullptr);
    // The scene's sound must arrive unchanged in level and position: one object at frame 30 yields
    // the file's samples from 48000 on.
    expectFrameSamples(*block, 48000);

    // The whole path: prepared, then drawn from the block.
    EXPECT_EQ(drawnSize(30), std::make_pair(800u, 400u));
    EXPECT_EQ(input().getDisplayName(), L"音声波形表示");
}

TEST_F(WaveImageSources, ASilentSceneOrAFailedRenderGivesNoPicture)
{
    // Nothing sounds: the pre-input block has no samples.
    EXPECT_EQ(frameAudio(10), nullptr);
    EXPECT_EQ(drawnSize(10), std::make_pair(0u, 0u));

    // A walk that throws still ends the wait, with no sound.
    addSoundObject();
    {
        // The good sound from layer 0 stays in the scene, so a null block below can only come from
        // the throwing object and not from silence. The scope closes before the sound is fetched.
        Edit::UpdateSection scope(edit);
        auto& failing = scene().createObject(2, 0, 89);
        failing->effects.push_back(std::make_shared<FailingSound>());
        failing->effects.push_back(registry.createEffect(L"音声再生"));
        // The effects were pushed into the object by hand after it was created, so the layers are
        // rebuilt once it is complete.
        scene().rebuildLayers();
    }
    EXPECT_EQ(frameAudio(10), nullptr);
    // The worker logs the exception once it has left the walk, which may be
    // just after the wait ended: look for the line with a time-out.
    bool logged = false;
    // Reads the captured lines every 5 ms and stops at the first match, so the full limit is spent
    // only when the line never comes.
    for (auto until = std::chrono::steady_clock::now() + kLimit; !logged && std::chrono::steady_clock::now() < until;
         std::this_thread::sleep_for(std::chrono::milliseconds(5)))
        for (const auto& line : log.lines())
            logged |= line.message.find("the sound failed") != std::string::npos;
    EXPECT_TRUE(logged);
}

// ---- presets and dropped files --------------------------------------------------------

TEST_F(WaveImage, PresetsWriteTheirSixValuesAsOneUndoStep)
{
    {
        Edit::UpdateSection scope(edit);
        scene().setFocusObject(object);
    }
    const TestSupport::MenuApplication application;
    Window::PopupMenu menu;
    input().buildPresetMenu(menu);
    const auto items = menu.getItems();
    ASSERT_EQ(items.size(), 5u);
    struct Want {
        const wchar_t* name;
        std::int32_t columns, rows, spaceX, spaceY;
        bool spectrum, mirror;
    };
    const Want wants[] = {{L"Type1", 0, 0, 0, 0, false, false},
                          {L"Type2", 200, 100, 50, 50, false, false},
                          {L"Type3", 32, 40, 25, 25, true, false},
                          {L"Type4", 0, 0, 0, 0, true, false},
                          {L"Type5", 40, 40, 80, 0, true, true}};
    // Chosen in reverse, so each differs from the values before it.
    for (std::size_t k = 5; k-- > 0;) {
        const Want& want = wants[k];
        SCOPED_TRACE(k);
        EXPECT_EQ(items[k].text, want.name);
        const std::size_t before = scene().undoHistory.groups.size();
        // Chosen in the popup the preset button shows.
        TestSupport::MenuChooser choose(want.name);
        // The chooser has to exist before this call, which shows the popup. The assertion on its
        // count proves that the menu really appeared, since otherwise the old values would be
        // compared.
        input().showPresetMenu();
        ASSERT_EQ(choose.shown, 1);
        // Six values change but exactly one group is added, which is what lets a single undo
        // revert the preset.
        EXPECT_EQ(scene().undoHistory.groups.size(), before + 1);
        EXPECT_EQ(input().horizontalResolution.value, want.columns);
        EXPECT_EQ(input().verticalResolution.value, want.rows);
        EXPECT_EQ(input().horizontalSpace.value, want.spaceX);
        EXPECT_EQ(input().verticalSpace.value, want.spaceY);
        EXPECT_EQ(input().spectrum.value, want.spectrum);
        EXPECT_EQ(input().mirror.value, want.mirror);
    }
    // One undo puts all six back at once.
    ASSERT_TRUE(undo.canUndo());
    // The loop ends with Type1, chosen straight after Type2, so one step back must restore Type2's
    // 200, 100, 50 and no spectrum.
    undo.undo();
    const auto& after = *dynamic_cast<WaveImageInput*>(object->effects.front().get());
    EXPECT_EQ(after.horizontalResolution.value, 200);
    EXPECT_EQ(after.verticalResolution.value, 100);
    EXPECT_EQ(after.horizontalSpace.value, 50);
    EXPECT_EQ(after.spectrum.value, false);
}

TEST_F(WaveImage, TheFileItemAndDroppedFiles)
{
    EXPECT_EQ(input().getFileText(), L"現在のシーンの音声");
    const std::string wav = (folder.path() / "a.wav").string();
    runTool("ffmpeg -y -f lavfi -i 'aevalsrc=0.5*sin(2*PI*440*t):s=48000:d=1' '" + wav + "'");
    const std::string text = (folder.path() / "notes.wav").string();
    // The temporary stream is closed at the end of this statement, so the text is on disk before
    // acceptFile looks at it. The name ends in .wav on purpose: a check of the extension alone
    // would accept it.
    std::ofstream(text) << "not a sound";
    EXPECT_TRUE(input().acceptFile(0, std::wstring(wav.begin(), wav.end())));
    EXPECT_FALSE(input().acceptFile(0, std::wstring(text.begin(), text.end())));
    EXPECT_FALSE(input().acceptFile(0, folder.wstr() + L"/missing.wav"));
    input().file.path = std::wstring(wav.begin(), wav.end());
    // The file item shows the full path, whereas getDisplayName shortens it to the file's name.
    EXPECT_EQ(input().getFileText(), input().file.path);
    // Kind bytes and menu category.
    EXPECT_EQ(input().type, Effect::EffectType::Input);
    EXPECT_EQ(input().media, Effect::EffectMedia::Video);
    EXPECT_EQ(input().objectClass, Effect::EffectMedia::Video);
    EXPECT_EQ(std::wstring(input().category), L"カスタムオブジェクト");
}

} // namespace WaveImageInputTest
