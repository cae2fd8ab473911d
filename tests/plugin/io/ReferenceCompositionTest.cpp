// The reference composition (bench/reference) end to end: the project is
// written by the editor's own writer, loaded, and exported headless.
//
// Frame 150, the middle of the cross-fade, is exported alone to a raw AVI,
// taken out as a PNG by ffmpeg, and compared with a numpy transcription of the layers made at test
// time from the same inputs:
//   - the clips: ffmpeg decodes source frames 150 of clip A and 15 of clip B
//     and converts them as the movie input does (swscale, bicubic, full to
//     limited range, to YUY2); numpy spreads each pair's chroma over both
//     pixels and applies the BT.709 matrix the automatic colour space picks
//     for 1080 lines, without clamping (the working format keeps values
//     beyond 0 … 1), and mixes them with after's weight 16/30;
//   - the still: premultiplied, blurred by the four box passes of range 10
//     (radii 5, 5, 5, 5, growing by 10 on each side), each 2 × 2 block
//     averaged for the 50 % scale (linear sampling at exact block corners),
//     times 0.8 for 透明度 20, composited over the clips at the centre;
//   - the text is not transcribed: its ink box is found where the frame
//     departs from the transcription, and checked against the box the text
//     layout's rules give with the font's own metrics read by fontTools
//     (design advances; the right margin grows with the border beyond any
//     glyph's right side bearing, the left one beyond the first glyph's; the
//     line is the font's win ascent + descent; the block's texture is
//     centred Y below the middle).
// Outside the text, every channel lies within 2 of 255 of the transcription
// (one step for the final 8-bit rounding, one for half-float rounding on
// the way); the fitted dissolve weight within 0.005 of 16/30; the text's
// ink box within 2 pixels.
//
// The export of all 300 frames is proven on a 320 × 180 project of the same
// composition made from same-shape inputs of that size (the 1080p export
// takes minutes on the software GPU): ffprobe reads 300 video frames and
// 480 000 samples back, and the sound is the two clips' sound with the gains
// of the fade.
#include "ReferenceComposition.h"

#include "cache/CacheService.h"
#include "edit/EditService.h"
#include "edit/Scene.h"
#include "effect/EffectItemSelect.h"
#include "effect/registry/EffectService.h"
#include "media/Direct2DService.h"
#include "media/ImageService.h"
#include "plugin/io/InputService.h"
#include "plugin/io/OutputService.h"
#include "render/RenderService.h"
#include "setting/SettingService.h"

#include "setting/SettingTestEnvironment.h"
#include "support/GpuServices.h"
#include "support/PythonOracle.h"
#include "support/TempFolder.h"
#include "support/TestPaths.h"

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>

namespace ReferenceCompositionTestLocal {

using namespace ReferenceComposition;

const char* const kOracle = R"python(
import sys, math, subprocess, numpy as np
from PIL import Image
from fontTools.ttLib import TTFont
from fontTools.pens.boundsPen import BoundsPen
inputs, frame_png = sys.stdin.read().split('\n')[:2]
W, H = 1920, 1080

def clip(name, n):
    raw = subprocess.run(['ffmpeg', '-nostdin', '-v', 'error', '-i', f'{inputs}/{name}', '-vf',
                          f'select=eq(n\\,{n}),scale=in_range=full:out_range=limited', '-sws_flags', 'bicubic',
                          '-frames:v', '1', '-pix_fmt', 'yuyv422', '-f', 'rawvideo', '-'],
                         capture_output=True, check=True).stdout
    a = np.frombuffer(raw, np.uint8).reshape(H, W // 2, 4).astype(np.float64)
    y = np.empty((H, W)); y[:, 0::2] = a[:, :, 0]; y[:, 1::2] = a[:, :, 2]
    u = np.repeat(a[:, :, 1], 2, axis=1); v = np.repeat(a[:, :, 3], 2, axis=1)
    y = (y - 16) / 219; u = (u - 128) / 224; v = (v - 128) / 224
    return np.stack([y + 1.5748 * v, y - 0.187324 * u - 0.468124 * v, y + 1.8556 * u], -1)

A = clip('clipA.avi', 150)
B = clip('clipB.avi', 15)
p = 16 / 30
out = A * (1 - p) + B * p

def box(img, k, axis):
    # One growing box pass of radius k along axis: out(q) = mean of src(q - 2k .. q).
    pad = [(0, 0)] * 3; pad[axis] = (2 * k, 2 * k)
    c = np.cumsum(np.pad(img, pad), axis=axis)
    c = np.concatenate([np.zeros_like(np.take(c, [0], axis=axis)), c], axis=axis)
    n = img.shape[axis] + 2 * k
    return (np.take(c, np.arange(2 * k + 1, 2 * k + 1 + n), axis=axis) - np.take(c, np.arange(n), axis=axis)) / (2 * k + 1)

s = np.asarray(Image.open(f'{inputs}/still.png').convert('RGBA')).astype(np.float64) / 255
s[..., :3] *= s[..., 3:]
R = 10
for k, axis in ((R - R // 2, 0), (R - R // 2, 1), (R // 2, 0), (R // 2, 1)):
    s = box(s, k, axis)
sh, sw = s.shape[:2]
half = s.reshape(sh // 2, 2, sw // 2, 2, 4).mean((1, 3)) * 0.8
y0 = (H - half.shape[0]) // 2; x0 = (W - half.shape[1]) // 2
region = out[y0:y0 + half.shape[0], x0:x0 + half.shape[1]]
region[:] = half[..., :3] + region * (1 - half[..., 3:])
expected = np.clip(out, 0, 1) * 255

frame = np.asarray(Image.open(frame_png).convert('RGB')).astype(np.float64)
diff = np.abs(frame - expected).max(-1)

# The text's box by the layout's rules.
match = subprocess.run(['fc-match', '-f', '%{file}:%{index}', 'Noto Sans CJK JP'], capture_output=True, text=True).stdout
path, index = match.rsplit(':', 1)
font = TTFont(path, fontNumber=int(index))
glyphs = font.getGlyphSet(); cmap = font.getBestCmap(); hmtx = font['hmtx']; os2 = font['OS/2']; hhea = font['hhea']
upm = font['head'].unitsPerEm
size = 96; k = size / upm; border = 0.075 * size / 2
if os2.fsSelection & 128:
    ascent, descent, gap = os2.sTypoAscender, -os2.sTypoDescender, os2.sTypoLineGap
else:
    ascent, descent = os2.usWinAscent, os2.usWinDescent
    gap = max(0, hhea.ascent - hhea.descent + hhea.lineGap - (ascent + descent))
x = 0; marginLeft = marginRight = 0; left = right = None; top = 1e9; bottom = -1e9
for ch in 'Reference 参照 テスト':
    g = cmap[ord(ch)]; advance = hmtx[g][0]
    pen = BoundsPen(glyphs); glyphs[g].draw(pen)
    if pen.bounds:
        xMin, yMin, xMax, yMax = pen.bounds
        marginLeft = max(marginLeft, border - xMin * k - x)
        marginRight = max(marginRight, border - (advance - xMax) * k)
        left = x + xMin * k if left is None else left
        right = x + xMax * k
        top = min(top, -yMax * k); bottom = max(bottom, -yMin * k)
    x += advance * k
line = (ascent + descent + gap) * k
textureWidth = math.ceil(x + marginLeft + marginRight); textureHeight = math.ceil(line)
originX = W / 2 - textureWidth / 2 + marginLeft
baseline = H / 2 + 360 - textureHeight / 2 + ascent * k
box_expected = (originX + left - border, baseline + top - border, originX + right + border, baseline + bottom + border)

# Everything outside the text's box (grown by 8 pixels) against the
# transcription.
outside = np.ones((H, W), bool)
outside[int(box_expected[1]) - 8:int(box_expected[3]) + 9, int(box_expected[0]) - 8:int(box_expected[2]) + 9] = False
print('background', diff[outside].max(), diff[outside].mean())
# After's weight fitted over the top rows, clear of the still.
F = frame[:250]; a = np.clip(A[:250], -1, 2) * 255; b = np.clip(B[:250], -1, 2) * 255
print('weight', ((F - a) * (b - a)).sum() / ((b - a) ** 2).sum())
ink = diff > 24
ink[:int(box_expected[1]) - 40] = False
ys, xs = np.nonzero(ink)
print('text', xs.min(), ys.min(), xs.max() + 1, ys.max() + 1)
print('expected', *box_expected)
)python";

// The gains of clip A's and clip B's sound in the exported sound at a few
// frames: each frame's 1600 samples fitted (least squares, both channels) as
// gA × A's samples at the same time + gB × B's samples 135 frames earlier.
const char* const kSoundOracle = R"python(
import sys, subprocess, numpy as np
avi, a, b = sys.stdin.read().split('\n')[:3]
def pcm(path):
    raw = subprocess.run(['ffmpeg', '-nostdin', '-v', 'error', '-i', path, '-map', '0:a', '-f', 's16le', '-'],
                         capture_output=True, check=True).stdout
    return np.frombuffer(raw, np.int16).reshape(-1, 2).astype(np.float64)
out, A, B = pcm(avi), pcm(a), pcm(b)
n = 1600
for f in (100, 150, 160, 200):
    o = out[f * n:(f + 1) * n].ravel()
    xa = A[f * n:(f + 1) * n].ravel() if f <= 164 else np.zeros_like(o)
    xb = B[(f - 135) * n:(f - 134) * n].ravel() if f >= 135 else np.zeros_like(o)
    g = np.linalg.lstsq(np.stack([xa, xb], 1), o, rcond=None)[0]
    print(f, g[0], g[1])
)python";

std::string capture(const std::string& command)
{
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen((command + " 2>&1").c_str(), "r"), &::pclose);
    std::string output;
    char block[4096];
    std::size_t count = 0;
    while (pipe && (count = std::fread(block, 1, sizeof(block), pipe.get())) > 0)
        output.append(block, count);
    return output;
}

// The services the headless export of the composition needs, on the test
// setting environment (shipped configuration, temporary user folders).
class ReferenceCompositionTest : public testing::Test {
protected:
    void SetUp() override
    {
        settings = std::make_unique<Setting::SettingService>(metrics);
        gpu = std::make_unique<TestSupport::GpuServices>();
        direct2D = std::make_unique<Media::Direct2DService>();
        images = std::make_unique<Media::ImageService>();
        input = std::make_unique<Plugin::InputService>();
        caches = std::make_unique<Cache::CacheService>();
        registry = std::make_unique<Effect::EffectService>();
        Effect::EffectItemFontSelect::buildFontList({kFontFamily}, kFontFamily);
        edit = std::make_unique<Edit::EditService>();
    }
    void TearDown() override
    {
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
    // Writes the composition at width × height from the inputs in folder,
    // loads it back and starts the render and output services.
    void openProject(const std::filesystem::path& inputs, std::int32_t width, std::int32_t height)
    {
        const auto project = folder.path() / "reference.vop2";
        ASSERT_TRUE(writeProject(*edit, inputsIn(inputs), project, width, height));
        ASSERT_TRUE(edit->loadProject(project.wstring(), false, true));
        ASSERT_EQ(edit->getCurrentScene()->getLastEndFrame(), kFrames - 1);
        ASSERT_EQ(edit->getCurrentScene()->getFrameWidth(), width);
        render = std::make_unique<Render::RenderService>();
        output = std::make_unique<Plugin::OutputService>();
    }
    void makeInputs(const std::filesystem::path& inputs, const std::string& size)
    {
        const std::string command = fmt::format("'{}/../bench/reference/make-inputs' '{}' {} >/dev/null",
                                                TestSupport::sourceDir().string(), inputs.string(), size);
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }

    SettingTest::SettingEnvironment environment;
    SettingTest::FakeMetrics metrics;
    TestSupport::TempFolder folder;
    std::unique_ptr<Setting::SettingService> settings;
    std::unique_ptr<TestSupport::GpuServices> gpu;
    std::unique_ptr<Media::Direct2DService> direct2D;
    std::unique_ptr<Media::ImageService> images;
    std::unique_ptr<Plugin::InputService> input;
    std::unique_ptr<Cache::CacheService> caches;
    std::unique_ptr<Effect::EffectService> registry;
    std::unique_ptr<Edit::EditService> edit;
    std::unique_ptr<Render::RenderService> render;
    std::unique_ptr<Plugin::OutputService> output;
};

TEST_F(ReferenceCompositionTest, Frame150MatchesATranscriptionOfItsLayers)
{
    const auto inputs = folder.makeFolder("inputs");
    ASSERT_NO_FATAL_FAILURE(makeInputs(inputs, "1920x1080"));
    ASSERT_NO_FATAL_FAILURE(openProject(inputs, kWidth, kHeight));
    // Frame 150 alone through the AVI writer ("RGB24bit"), taken out as a
    // PNG by ffmpeg.
    edit->getCurrentScene()->frameRangeStart = 150;
    edit->getCurrentScene()->frameRangeEnd = 150;
    const auto avi = folder.path() / "frame150.avi";
    const auto png = folder.path() / "frame150.png";
    ASSERT_EQ(output->exportFile(0, avi.wstring()), Plugin::OutputService::Outcome::Complete);
    ASSERT_EQ(capture(fmt::format("ffmpeg -nostdin -v error -i '{}' -frames:v 1 '{}'", avi.string(), png.string())),
              "");

    std::istringstream result(TestSupport::runPython(kOracle, inputs.string() + "\n" + png.string() + "\n"));
    std::string label;
    double backgroundMax = 0, backgroundMean = 0, weight = 0;
    double text[4] = {}, expected[4] = {};
    result >> label >> backgroundMax >> backgroundMean;
    ASSERT_EQ(label, "background") << result.str();
    result >> label >> weight >> label >> text[0] >> text[1] >> text[2] >> text[3] >> label;
    for (double& value : expected)
        result >> value;
    ASSERT_EQ(label, "expected") << result.str();

    EXPECT_LE(backgroundMax, 2.0) << result.str();
    EXPECT_LE(backgroundMean, 0.5) << result.str();
    EXPECT_NEAR(weight, 16.0 / 30.0, 0.005) << result.str();
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(text[i], expected[i], 2.0) << "edge " << i << "\n" << result.str();
}

TEST_F(ReferenceCompositionTest, ExportedAviHoldsEveryFrameAndSample)
{
    const auto inputs = folder.makeFolder("small");
    ASSERT_NO_FATAL_FAILURE(makeInputs(inputs, "320x180"));
    ASSERT_NO_FATAL_FAILURE(openProject(inputs, 320, 180));
    const auto avi = folder.path() / "reference.avi";
    ASSERT_EQ(output->exportFile(0, avi.wstring()), Plugin::OutputService::Outcome::Complete);

    const std::string probe = "ffprobe -v error -count_frames -of default=noprint_wrappers=1 ";
    EXPECT_EQ(capture(probe + "-select_streams v:0 -show_entries stream=codec_name,width,height,nb_read_frames " +
                      avi.string()),
              "codec_name=rawvideo\nwidth=320\nheight=180\nnb_read_frames=300\n");
    // The samples of every audio packet ffprobe decodes, summed.
    std::istringstream samples(
        capture("ffprobe -v error -select_streams a:0 -show_entries frame=nb_samples -of csv=p=0 " + avi.string()));
    std::int64_t total = 0;
    for (std::int64_t count = 0; samples >> count;)
        total += count;
    EXPECT_EQ(total, 480000);

    // The sound follows the clips and fades across frames 135–164: A's gain
    // 100 % until 134 falling to 0 at 164, B's rising from 100/30 % at 135 to
    // 100 % at 164 (read at the frame, or half a frame on when the movement
    // is sampled per sample: 0.02 covers both).
    std::istringstream gains(TestSupport::runPython(
        kSoundOracle,
        avi.string() + "\n" + (inputs / "clipA.avi").string() + "\n" + (inputs / "clipB.avi").string() + "\n"));
    const struct {
        int frame;
        double a, b;
    } expected[] = {{100, 1.0, 0.0}, {150, 14.0 / 30.0, 16.0 / 30.0}, {160, 4.0 / 30.0, 26.0 / 30.0}, {200, 0.0, 1.0}};
    for (const auto& row : expected) {
        int frame = 0;
        double a = 0, b = 0;
        ASSERT_TRUE(gains >> frame >> a >> b) << gains.str();
        EXPECT_EQ(frame, row.frame);
        EXPECT_NEAR(a, row.a, 0.02) << "clip A at frame " << frame;
        EXPECT_NEAR(b, row.b, 0.02) << "clip B at frame " << frame;
    }
    EXPECT_EQ(capture("ffprobe -v error -select_streams a:0 -show_entries stream=codec_name,sample_rate,channels "
                      "-of default=noprint_wrappers=1 " +
                      avi.string()),
              "codec_name=pcm_s16le\nsample_rate=48000\nchannels=2\n");
}

} // namespace ReferenceCompositionTestLocal
