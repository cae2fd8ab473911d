// リサイズ and インターレース解除 on the headless device: the new sizes and the
// cases that draw nothing or pass the picture through, the resample pass
// against a numpy transcription with clamped bilinear samples, pixel
// repetition against ffmpeg's nearest-neighbour scaler, and the three
// deinterlace methods against numpy.

#include "effect/filter/DeinterlaceFilter.h"
#include "effect/filter/ResizeFilter.h"
#include "media/ResourceBuffer.h"
#include "resource/ResourceService.h"
#include "shader/ShaderList.h"

#include "support/FilterTest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

using TestSupport::Picture;

// The resample pass: Q = (p + 0.5) × r in source pixels; one clamped
// bilinear sample below a footprint of 1.05, else the mean of nx × ny
// samples spread over the footprint.
const char* const kResampleOracle = R"(
f = np.float32
rx, ry = float(f(rx)), float(f(ry))
H, W = image.shape[0], image.shape[1]
nw, nh = int(nw), int(nh)
def clamp(i, m):
    return min(max(i, 0), m - 1)
def sample(X, Y):
    X, Y = X - 0.5, Y - 0.5
    ix, iy = int(np.floor(X)), int(np.floor(Y))
    wx, wy = X - ix, Y - iy
    t = lambda dx, dy: image[clamp(iy + dy, H), clamp(ix + dx, W)]
    return (t(0, 0) * (1 - wx) + t(1, 0) * wx) * (1 - wy) + (t(0, 1) * (1 - wx) + t(1, 1) * wx) * wy
out = np.zeros((nh, nw, 4))
for ty in range(nh):
    for tx in range(nw):
        qx, qy = (tx + 0.5) * rx, (ty + 0.5) * ry
        if abs(rx) < 1.05 and abs(ry) < 1.05:
            out[ty, tx] = sample(qx, qy)
            continue
        nx, ny = int(min(0.5 * abs(rx) + 1.5, 16)), int(min(0.5 * abs(ry) + 1.5, 16))
        total = np.zeros(4)
        for j in range(ny):
            for i in range(nx):
                total += sample(qx - rx / 2 + (i + 0.5) * rx / nx, qy - ry / 2 + (j + 0.5) * ry / ny)
        out[ty, tx] = total / (nx * ny)
)";

// ffmpeg's nearest-neighbour scaler on the picture as 8-bit RGBA.
const char* const kFfmpegNeighbourOracle = R"(
import subprocess
H, W = image.shape[0], image.shape[1]
data = np.rint(image * 255).astype(np.uint8).tobytes()
result = subprocess.run(['ffmpeg', '-nostdin', '-loglevel', 'error', '-f', 'rawvideo', '-pix_fmt', 'rgba',
                         '-s', '%dx%d' % (W, H), '-i', '-', '-vf', 'scale=iw*2:ih*2:flags=neighbor',
                         '-f', 'rawvideo', '-pix_fmt', 'rgba', '-'], input=data, capture_output=True, check=True)
out = np.frombuffer(result.stdout, dtype=np.uint8).astype(np.float64)
)";

// Whole texels, the rows above and below clamped to the picture.
const char* const kDeinterlaceOracle = R"(
t = int(kind)
H = image.shape[0]
out = np.zeros_like(image)
for y in range(H):
    above, here, below = image[max(y - 1, 0)], image[y], image[min(y + 1, H - 1)]
    if t == 2:
        out[y] = (above + 2 * here + below) / 4
    elif (y & 1) != t:
        out[y] = (above + below) / 2
    else:
        out[y] = here
)";

// Runs a filter by itself, outside any object or scene. A test sets the filter's fields, passes a
// Picture through filter(), then reads the result back and compares it with an independent
// calculation. Tests that must know whether the same buffer came back call filterVideo themselves,
// since filter() hides the uploaded image.
class ResizeDeinterlaceTest : public TestSupport::FilterTest {
protected:
    // Uploads the picture anew on each call, because filterVideo takes ownership of its image; one
    // Picture can therefore serve a whole table of cases. A null result means the filter drew
    // nothing.
    static std::unique_ptr<Media::ResourceBuffer> filter(Effect::EffectBase& effect, const Picture& input)
    {
        Render::RenderObject context;
        return effect.filterVideo(context, upload(input));
    }

    // The resample pass's inverseRatio, as the shared constant buffer holds
    // it after the pass.
    static std::pair<float, float> inverseRatio()
    {
        // The first two words hold the bits of two floats, so memcpy reinterprets them without
        // breaking the aliasing rules. Call this right after the filter: the buffer is shared, and
        // a later pass may overwrite it.
        const auto& words = Resource::ResourceService::Get().shaderList.constants.words;
        float x;
        float y;
        std::memcpy(&x, &words[0], sizeof x);
        std::memcpy(&y, &words[1], sizeof y);
        return {x, y};
    }
};

TEST_F(ResizeDeinterlaceTest, ResizeDefaultsReturnTheVeryPicture)
{
    auto resize = makeFilter<Effect::ResizeFilter>();
    auto image = upload(randomPicture(5, 3, 2));
    Media::ResourceBuffer* original = image.get();
    Render::RenderObject context;
    // Compares addresses, not pixels, so an identical copy would fail. The raw pointer is never
    // dereferenced, as ownership has moved into the filter.
    EXPECT_EQ(resize->filterVideo(context, std::move(image)).get(), original);
}

TEST_F(ResizeDeinterlaceTest, ResizeSizesRoundHalvesAwayAndDrawNothingBelowOnePixel)
{
    struct Case {
        double scale;
        double x;
        double y;
        bool pixels;
        std::uint32_t width;
        std::uint32_t height;
        std::uint32_t newWidth; // 0: nothing is drawn
        std::uint32_t newHeight;
    };
    // With percentages, 50 % of 101 × 51 is 50.5 × 25.5 and must give 51 × 26; rounding halves to
    // even would give 50 across. With pixels set, X and Y are the size whatever the input, and the
    // scale still applies: 640 × 360 at 50 % is 320 × 180. On 40 pixels, 1 % is 0.4 and rounds to
    // nothing, while 2 % is 0.8 and rounds to one pixel.
    const Case cases[] = {
        {50, 100, 100, false, 101, 51, 51, 26},    {100, 640, 360, true, 101, 51, 640, 360},
        {100, 640.4, 359.5, true, 7, 3, 640, 360}, {50, 640, 360, true, 33, 17, 320, 180},
        {100, 300, 50, false, 10, 10, 30, 5},      {0, 100, 100, false, 10, 10, 0, 0},
        {100, 0, 100, false, 10, 10, 0, 0},        {100, 100, 0, true, 10, 10, 0, 0},
        {1, 100, 100, false, 40, 40, 0, 0},        {2, 100, 100, false, 40, 40, 1, 1},
    };
    // One filter serves all cases, so each case must set all four fields or it would inherit the
    // previous one's values.
    auto resize = makeFilter<Effect::ResizeFilter>();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.scale << " % of " << c.width << " x " << c.height << ", X " << c.x
                                        << ", Y " << c.y << (c.pixels ? " pixels" : ""));
        set(resize->scale, c.scale);
        set(resize->x, c.x);
        set(resize->y, c.y);
        resize->pixels.value = c.pixels;
        auto output = filter(*resize, solid(c.width, c.height, {0.5f, 0.5f, 0.5f, 1}));
        // One side of zero is enough for no picture: the row with Y = 0 keeps a width of 10, yet
        // the table writes 0 for both sides. The continue keeps the null output from being
        // dereferenced below.
        if (c.newWidth == 0) {
            EXPECT_EQ(output, nullptr);
            continue;
        }
        ASSERT_TRUE(output);
        EXPECT_EQ(output->getWidth(), c.newWidth);
        EXPECT_EQ(output->getHeight(), c.newHeight);
    }
}

TEST_F(ResizeDeinterlaceTest, ResizeResamplesAsTheTranscriptionOnEveryFootprint)
{
    struct Case {
        double scale;
        double x;
        double y;
        std::uint32_t newWidth;
        std::uint32_t newHeight;
    };
    // 25 %: r = 4, 3 × 3 samples; 96 %: r ≈ 1.04, one sample; 10 × 40 %:
    // r = 10 across (6 samples) and 2.5 down (2 samples); 300 %: enlarged;
    // 150 × 50 %: one sample across and two down.
    const Case cases[] = {
        {25, 100, 100, 4, 3},    {96, 100, 100, 15, 12}, {100, 10, 40, 2, 5},
        {300, 100, 100, 48, 36}, {100, 150, 50, 24, 6},
    };
    // Sides of 16 and 12 leave fractions in some cases: 96 % gives 15.36 × 11.52, drawn as 15 ×
    // 12, and 10 × 40 % gives 1.6 × 4.8, drawn as 2 × 5.
    const Picture input = randomPicture(16, 12, 41);
    auto resize = makeFilter<Effect::ResizeFilter>();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.scale << " %, X " << c.x << ", Y " << c.y);
        set(resize->scale, c.scale);
        set(resize->x, c.x);
        set(resize->y, c.y);
        auto output = filter(*resize, input);
        ASSERT_TRUE(output);
        ASSERT_EQ(output->getWidth(), c.newWidth);
        ASSERT_EQ(output->getHeight(), c.newHeight);
        // The transcription gets the ratio the pass really used, so the comparison below judges
        // only the sampling. A wrong ratio would go into both sides unnoticed, which is why the 25
        // % case also pins it: 16 / 4 = 12 / 3 = 4, exact in float.
        const auto [rx, ry] = inverseRatio();
        if (c.scale == 25) {
            EXPECT_EQ(rx, 4.0f);
            EXPECT_EQ(ry, 4.0f);
        }
        const std::vector<float> expected =
            oracle(kResampleOracle, input, {{"rx", rx}, {"ry", ry}, {"nw", c.newWidth}, {"nh", c.newHeight}});
        const std::vector<float> actual = readBack(*output).rgba;
        // The loop indexes both lists by one counter, so a difference in length has to stop the
        // test first.
        ASSERT_EQ(actual.size(), expected.size());
        for (std::size_t i = 0; i < actual.size(); ++i)
            ASSERT_NEAR(actual[i], expected[i], 2e-3f + 2 * TestSupport::halfStep(expected[i])) << "at " << i;
    }
}

TEST_F(ResizeDeinterlaceTest, ResizeWithoutInterpolationRepeatsPixelsAsFfmpegsNearestNeighbour)
{
    Picture input{3, 3, {}};
    // Every channel is a whole number over 255 (red 0 to 224, green 255 down to 151, blue wrapped
    // at 256), so the oracle's conversion to bytes loses nothing. Red differs by at least 28
    // between any two pixels, so a wrongly chosen neighbour can't pass.
    for (int i = 0; i < 9; ++i)
        input.rgba.insert(input.rgba.end(),
                          {static_cast<float>(i * 28) / 255.0f, static_cast<float>(255 - i * 13) / 255.0f,
                           static_cast<float>((i * 97) % 256) / 255.0f, 1.0f});
    auto resize = makeFilter<Effect::ResizeFilter>();
    set(resize->scale, 200);
    // At 200 % the output centres fall at 0.25, 0.75, 1.25 and so on in source pixels, never on a
    // border between two. There is no tie for the two scalers to break differently, and each
    // source pixel becomes a 2 × 2 block.
    resize->nearest.value = true;
    auto output = filter(*resize, input);
    ASSERT_TRUE(output);
    ASSERT_EQ(output->getWidth(), 6u);
    ASSERT_EQ(output->getHeight(), 6u);
    const std::vector<float> expected = oracle(kFfmpegNeighbourOracle, input);
    const std::vector<float> actual = readBack(*output).rgba;
    ASSERT_EQ(actual.size(), expected.size());
    // The read-back is in 0 to 1 and ffmpeg's bytes are in 0 to 255, so only the former is scaled
    // before both are compared as integers.
    for (std::size_t i = 0; i < actual.size(); ++i)
        EXPECT_EQ(std::lround(actual[i] * 255.0f), std::lround(expected[i])) << "at " << i;
}

TEST_F(ResizeDeinterlaceTest, DeinterlaceAlwaysDrawsANewImageAndEqualsTheTranscription)
{
    const Picture input = randomPicture(7, 9, 8);
    auto deinterlace = makeFilter<Effect::DeinterlaceFilter>();
    // 0 keeps the even rows and rebuilds the odd ones, 1 does the reverse, and 2 blends every row
    // with its neighbours at weights 1, 2, 1.
    for (const std::int32_t method : {0, 1, 2}) {
        SCOPED_TRACE(method);
        deinterlace->method.value = method;
        auto image = upload(input);
        Media::ResourceBuffer* original = image.get();
        Render::RenderObject context;
        auto output = deinterlace->filterVideo(context, std::move(image));
        ASSERT_TRUE(output);
        // Unlike the resize at its defaults, no method may hand the input buffer back.
        EXPECT_NE(output.get(), original);
        const Picture result = readBack(*output);
        ASSERT_EQ(result.width, 7u);
        ASSERT_EQ(result.height, 9u);
        TestSupport::expectHalfNear(result.rgba, oracle(kDeinterlaceOracle, input, {{"kind", method}}), 2);
        if (method == 0) {
            // Row 0 kept, row 1 rebuilt from rows 0 and 2; the last row (8)
            // is kept too.
            for (std::uint32_t x = 0; x < 7; ++x)
                for (int channel = 0; channel < 4; ++channel) {
                    // A kept row has to come through exactly, with no tolerance; only the rebuilt
                    // row below gets one for rounding.
                    EXPECT_EQ(result.at(x, 0, channel), input.at(x, 0, channel));
                    const float mean = (input.at(x, 0, channel) + input.at(x, 2, channel)) / 2;
                    EXPECT_NEAR(result.at(x, 1, channel), mean, TestSupport::halfStep(mean));
                }
        }
    }
}

TEST_F(ResizeDeinterlaceTest, DeinterlaceRebuildsTheLastRowFromItself)
{
    // 奇数 on 8 rows rebuilds row 7 from row 6 and itself; 偶数 on 7 rows
    // rebuilds row 6 likewise.
    const Picture tall = randomPicture(4, 8, 30);
    const Picture odd = randomPicture(4, 7, 31);
    auto deinterlace = makeFilter<Effect::DeinterlaceFilter>();
    // The method is chosen so that the last row is one to rebuild: row 7 is odd under method 0,
    // row 6 is even under method 1. The pairs hold copies of the pictures, which live as long as
    // the loop.
    for (const auto& [method, input] : {std::pair{0, tall}, std::pair{1, odd}}) {
        SCOPED_TRACE(method);
        deinterlace->method.value = method;
        const Picture result = readBack(*filter(*deinterlace, input));
        const std::uint32_t last = input.height - 1;
        for (std::uint32_t x = 0; x < 4; ++x)
            for (int channel = 0; channel < 4; ++channel) {
                // The row below the last is clamped to the last row itself, so the mean is half
                // the row above and half the row's own old value.
                const float mean = (input.at(x, last - 1, channel) + input.at(x, last, channel)) / 2;
                EXPECT_NEAR(result.at(x, last, channel), mean, TestSupport::halfStep(mean));
            }
    }
}

TEST_F(ResizeDeinterlaceTest, DoublingAlternatingRowsGivesAQuarterHalfAndThreeQuarters)
{
    // Opaque rows alternating black and white, row 0 black, the last (9)
    // white.
    Picture input{5, 10, {}};
    for (std::uint32_t y = 0; y < 10; ++y)
        for (std::uint32_t x = 0; x < 5; ++x) {
            const float v = static_cast<float>(y & 1);
            input.rgba.insert(input.rgba.end(), {v, v, v, 1.0f});
        }
    auto deinterlace = makeFilter<Effect::DeinterlaceFilter>();
    deinterlace->method.value = 2;
    const Picture result = readBack(*filter(*deinterlace, input));
    for (std::uint32_t y = 0; y < 10; ++y) {
        // Row 0 is (0 + 2 × 0 + 0 + 1) / 4 = 0.25, its missing upper neighbour being itself; row 9
        // is (0 + 2 × 1 + 1) / 4 = 0.75. In between, black gives (1 + 0 + 1) / 4 and white (0 + 2
        // + 0) / 4, both 0.5. These are exact in binary, hence EXPECT_EQ.
        const float expected = y == 0 ? 0.25f : y == 9 ? 0.75f : 0.5f;
        for (std::uint32_t x = 0; x < 5; ++x) {
            EXPECT_EQ(result.at(x, y, 0), expected) << x << ", " << y;
            EXPECT_EQ(result.at(x, y, 3), 1.0f) << x << ", " << y;
        }
    }
}

} // namespace
