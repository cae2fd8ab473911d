// 縁取り, 枠線 and ドロップシャドウ: their sizes and placement, the border's
// two paths, patterns through the GPU-memory cache, and the passes against
// numpy transcriptions.

#include "cache/CacheService.h"
#include "effect/filter/BorderFilter.h"
#include "effect/filter/DropShadowFilter.h"
#include "effect/filter/FrameLineFilter.h"
#include "effect/filter/MaskFilter.h"
#include "media/Direct2DService.h"
#include "media/ImageService.h"
#include "media/RenderBuffer.h"
#include "platform/GpuDevice.h"

#include "support/FilterTest.h"
#include "support/TempFolder.h"
#include "system/StringHelper.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>

namespace {

using TestSupport::Picture;

class DecorationFiltersTest : public TestSupport::FilterTest {
protected:
    // The services are created once for the whole suite, after the base fixture's setup, and
    // deleted in reverse order before its teardown. These static functions hide the base's
    // functions of the same name, so each has to call the base version itself.
    static void SetUpTestSuite()
    {
        FilterTest::SetUpTestSuite();
        direct2D_ = new Media::Direct2DService;
        images_ = new Media::ImageService;
        caches_ = new Cache::CacheService;
    }
    static void TearDownTestSuite()
    {
        delete caches_;
        delete images_;
        delete direct2D_;
        FilterTest::TearDownTestSuite();
    }

    // The picture inside a grown image, from (left, top), input-sized.
    static Picture inner(const Picture& grown, std::uint32_t left, std::uint32_t top, std::uint32_t width,
                         std::uint32_t height)
    {
        // left + width and top + height must stay within grown. Pushing by row, column and channel
        // gives the same layout as an input picture, so the two can be compared directly.
        Picture part{width, height, {}};
        for (std::uint32_t y = 0; y < height; ++y)
            for (std::uint32_t x = 0; x < width; ++x)
                for (int c = 0; c < 4; ++c)
                    part.rgba.push_back(grown.at(left + x, top + y, c));
        return part;
    }

    // An opaque side × side square of colour centred in a transparent
    // picture with margin pixels around it.
    static Picture square(std::uint32_t side, std::uint32_t margin, std::vector<float> colour)
    {
        // With margin 0 the picture is opaque throughout. colour needs four entries and is stored
        // as given, so it must already be premultiplied.
        const std::uint32_t all = side + 2 * margin;
        Picture picture = solid(all, all, {0, 0, 0, 0});
        for (std::uint32_t y = margin; y < margin + side; ++y)
            for (std::uint32_t x = margin; x < margin + side; ++x)
                for (int c = 0; c < 4; ++c)
                    picture.rgba[(y * all + x) * 4 + c] = colour[c];
        return picture;
    }

    static inline Media::Direct2DService* direct2D_ = nullptr;
    static inline Media::ImageService* images_ = nullptr;
    static inline Cache::CacheService* caches_ = nullptr;
};

// ---------------------------------------------------------------- 縁取り

// The direct border: the disc-weighted alpha sum around each pixel, over
// limit, smoothed, in the colour; the picture over it.
const char* const kOutlineOracle = R"(
s = int(size)
h, w = image.shape[0], image.shape[1]
limit = (1 + s * blur / 100) ** 2
alpha = np.pad(image[..., 3], s + s)
out = np.zeros((h + 2 * s, w + 2 * s, 4))
for y in range(h + 2 * s):
    for x in range(w + 2 * s):
        total = 0.0
        for j in range(-s, s + 1):
            for i in range(-s, s + 1):
                if i * i + j * j <= s * s:
                    total += alpha[y + s + j, x + s + i] * (1 - min(np.hypot(i, j) / s, 1))
        t = min(max(total / limit, 0), 1)
        out[y, x] = np.array(colour) * t * t * (3 - 2 * t)
picture = np.pad(image, ((s, s), (s, s), (0, 0)))
out = picture + out * (1 - picture[..., 3:])
)";

TEST_F(DecorationFiltersTest, BorderGrowsBySizeWithThePictureInsideAndMatchesTheTranscription)
{
    auto border = makeFilter<Effect::BorderFilter>();
    border->color.red = 255;
    border->color.green = 64;
    border->color.blue = 0;
    set(border->size, 0);
    {
        Render::RenderObject context;
        auto image = upload(solid(4, 4, {1, 1, 1, 1}));
        Media::ResourceBuffer* original = image.get();
        EXPECT_EQ(border->filterVideo(context, std::move(image)).get(), original);
    }
    const Picture input = randomPicture(7, 6, 924);
    set(border->size, 5);
    const Picture grown = run(*border, input);
    ASSERT_EQ(grown.width, 17u);
    ASSERT_EQ(grown.height, 16u);
    // Where the picture is opaque it covers the border.
    const Picture middle = inner(grown, 5, 5, 7, 6);
    // i walks over the alphas, and i − 3 + c addresses the four channels of the same texel. Under
    // alpha 1 the border's share is 1 − 1 = 0, which allows an exact comparison.
    for (std::size_t i = 3; i < input.rgba.size(); i += 4)
        if (input.rgba[i] == 1.0f) {
            for (std::size_t c = 0; c < 4; ++c)
                EXPECT_EQ(middle.rgba[i - 3 + c], input.rgba[i - 3 + c]) << i / 4;
        }

    const Picture shape = square(9, 0, {0.5f, 0.5f, 0.5f, 1});
    // The limit is (1 + size · blur / 100)², here 1.6² = 2.56, then 1, then 5² = 25. The larger it
    // is, the more alpha the disc must collect before the border is full.
    for (const auto& [size, blur] : {std::pair{3.0, 20.0}, std::pair{2.0, 0.0}, std::pair{4.0, 100.0}}) {
        SCOPED_TRACE(testing::Message() << size << " " << blur);
        set(border->size, size);
        set(border->blur, blur);
        const Picture output = run(*border, shape);
        // The colour repeats the 255, 64, 0 set at the top and has to change with it. The
        // transcription pads alpha by twice the size: once for the growth, once for the disc
        // reaching past the grown edge.
        const std::vector<float> expected = oracle(std::string("colour = [1.0, 64 / 255, 0.0, 1.0]\n") + kOutlineOracle,
                                                   shape, {{"size", size}, {"blur", blur}});
        TestSupport::expectHalfNear(output.rgba, expected, 3);
        if (blur == 0) {
            EXPECT_EQ(border->getCommonResource()->constants.limit, 1.0f);
        }
    }
}

TEST_F(DecorationFiltersTest, BorderBeyondFortyIsSampledFromAReducedCopy)
{
    auto border = makeFilter<Effect::BorderFilter>();
    // The reference is taken once and read after each run, so each group of checks must come
    // before the next run overwrites the constants.
    const auto& constants = border->getCommonResource()->constants;
    const Picture shape = square(20, 0, {1, 1, 1, 1});
    set(border->blur, 0);
    set(border->size, 40);
    const Picture direct = run(*border, shape);
    EXPECT_EQ(direct.width, 100u);
    EXPECT_EQ(constants.range, 40);
    EXPECT_EQ(constants.ratio[0], 0.0f);
    set(border->size, 41);
    const Picture sampled = run(*border, shape);
    EXPECT_EQ(sampled.width, 102u);
    // k = 2, r = 21.
    EXPECT_EQ(constants.range, 21);
    EXPECT_FLOAT_EQ(constants.inverseRange, 1.0f / 21);
    EXPECT_FLOAT_EQ(constants.ratio[0], 1.0f / 20);
    // These are fractions of the 20-pixel side. The disc reaches 43 pixels in 21 steps, about 2.05
    // pixels each. The offset goes back 41 pixels from the picture's edge to the grown one, then
    // another 43 to the first sample.
    EXPECT_FLOAT_EQ(constants.step[0], 43.0f / 20 / 21);
    EXPECT_FLOAT_EQ(constants.offset[0], -41.0f / 20 - 43.0f / 20);
    // Both paths cover the square's surroundings alike: white next to it,
    // clear in the far corners.
    for (const Picture* picture : {&direct, &sampled}) {
        // Just left of the square, at its middle row.
        EXPECT_NEAR(picture->at(picture->width / 2 - 11, picture->height / 2, 3), 1.0f, 1e-3f);
        // The corner is at least 40 columns and 40 rows from the square, over 56 pixels
        // diagonally, and so outside a disc of radius 40 or 41.
        EXPECT_EQ(picture->at(0, 0, 3), 0.0f);
    }
    // The reduction: means of k × k blocks, the sides rounded up.
    Picture ramp{5, 3, {}};
    for (std::uint32_t i = 0; i < 15; ++i)
        ramp.rgba.insert(ramp.rgba.end(), {static_cast<float>(i) / 16, 0, 0, 1});
    // Sides 5 and 3 become 3 and 2. The first block holds values 0 and 1 of row 0 and 5 and 6 of
    // row 1, with a mean of 3 / 16 = 0.1875.
    const Picture reduced = readBack(*Effect::BorderFilter::reduceImage(*upload(ramp), 2));
    EXPECT_EQ(reduced.width, 3u);
    EXPECT_EQ(reduced.height, 2u);
    EXPECT_FLOAT_EQ(reduced.at(0, 0, 0), (0 + 1 + 5 + 6) / 4.0f / 16);
}

TEST_F(DecorationFiltersTest, BorderPatternRepeatsFromTheTopLeftAndAMissingOneDrawsPlain)
{
    TestSupport::TempFolder folder;
    const std::string path = (folder.path() / "pattern.png").string();
    TestSupport::runPython(
        "from PIL import Image\n"
        "image = Image.new('RGBA', (2, 2))\n"
        "image.putdata([(255, 0, 0, 255), (0, 255, 0, 255), (0, 0, 255, 255), (255, 255, 0, 255)])\n"
        "image.save('" +
            path + "')\n",
        "");
    auto border = makeFilter<Effect::BorderFilter>();
    set(border->size, 3);
    set(border->blur, 0);
    // An opaque black 2 × 2 picture: the border is full next to it.
    const Picture centre = solid(2, 2, {0, 0, 0, 1});
    border->pattern.setFilePath(System::toWideString(path));
    const Picture patterned = run(*border, centre);
    ASSERT_EQ(patterned.width, 8u);
    // Around the picture the border is full: the pattern's texel at the
    // target position modulo 2.
    const float expected[4][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 0}};
    for (std::uint32_t y = 1; y < 7; ++y)
        for (std::uint32_t x = 1; x < 7; ++x) {
            if (x >= 3 && x < 5 && y >= 3 && y < 5)
                continue; // the picture itself
            // Where the border is not full, its colour is scaled down and cannot equal a plain
            // pattern texel. At (1, 3), two pixels left of the picture, the disc collects only 1/3
            // + 0.25 ≈ 0.59 of the limit 1, so the comparison takes effect on the ring next to the
            // picture.
            if (patterned.at(x, y, 3) < 1.0f)
                continue;
            const float* texel = expected[(y % 2) * 2 + x % 2];
            for (int c = 0; c < 3; ++c)
                EXPECT_FLOAT_EQ(patterned.at(x, y, c), texel[c]) << x << "," << y;
        }
    // A pattern the cache cannot give: as without one.
    border->pattern.setFilePath(System::toWideString((folder.path() / "missing.png").string()));
    const Picture missing = run(*border, centre);
    border->pattern.setFilePath(L"");
    EXPECT_EQ(missing.rgba, run(*border, centre).rgba);
    // Guards against the first pattern still being drawn after the path has changed.
    EXPECT_NE(missing.rgba, patterned.rgba);
}

// ---------------------------------------------------------------- 枠線

const char* const kFrameOracle = R"(
f = np.float32
h, w = image.shape[0], image.shape[1]
s, mx, my = int(size), int(x) + int(size), int(y) + int(size)
W, H = w + 2 * mx, h + 2 * my
radius = min(int(roundness), W // 2, H // 2)
colour = np.array([1.0, 0.5019608, 0.0, 1.0])
cx, cy = W * 0.5, H * 0.5
dist = ((w + 1) * 0.5 + mx, (h + 1) * 0.5 + my)
out = np.zeros((H, W, 4))
for py in range(H):
    for px in range(W):
        p = (px + 0.5, py + 0.5)
        e = (dist[0] - abs(p[0] - cx), dist[1] - abs(p[1] - cy))
        m = min(e)
        if e[0] - radius < 0 and e[1] - radius < 0:
            m = min(m, radius - np.hypot(e[0] - radius, e[1] - radius))
        if m < 0:
            continue
        if m < s:
            out[py, px] = colour * min(m, 1)
            continue
        sx, sy = px - mx, py - my
        src = image[sy, sx] if 0 <= sx < w and 0 <= sy < h else np.zeros(4)
        inner = min(m - s, 1)
        out[py, px] = src * inner + colour * min(s, 1) * (1 - inner)
)";

TEST_F(DecorationFiltersTest, FrameLineSizesCornersAndTheTranscription)
{
    auto frame = makeFilter<Effect::FrameLineFilter>();
    // kFrameOracle has this colour written in as 1, 0.5019608 (128 / 255) and 0, so the two must
    // change together.
    frame->color.red = 255;
    frame->color.green = 128;
    frame->color.blue = 0;
    const Picture input = randomPicture(24, 16, 925);
    struct Size {
        double x, size;
        std::uint32_t width;
    };
    // The margin per side is x + size and counts twice: 24 + 2 · (−20 + 10) = 4, 24 + 2 · (−10 +
    // 0) = 4 and 24 + 2 · (3 + 2) = 34.
    for (const Size& c : {Size{-20, 10, 4}, Size{-10, 0, 4}, Size{3, 2, 34}}) {
        set(frame->x, c.x);
        set(frame->size, c.size);
        EXPECT_EQ(run(*frame, input).width, c.width) << c.x << " " << c.size;
    }
    // The new width would be 24 − 24 = 0 and 24 − 40 = −16. With nothing left to draw, filterVideo
    // returns an empty pointer, which callers have to expect.
    for (const double x : {-12.0, -20.0}) {
        set(frame->x, x);
        set(frame->size, 0);
        Render::RenderObject context;
        EXPECT_FALSE(frame->filterVideo(context, upload(input))) << x;
    }
    // 丸み beyond half the new size stops there.
    set(frame->x, 0);
    set(frame->size, 2);
    set(frame->roundness, 500);
    // The new size is 28 × 20, so the radius stops at 20 / 2 = 10, half the shorter side.
    run(*frame, input);
    EXPECT_EQ(frame->getCommonResource()->constants.radius, 10.0f);

    struct Case {
        double x, y, size, roundness;
    };
    // The third case has a line of 4 but a margin of −3 + 4 = 1 along x, so the line covers 3
    // picture columns on each side. The last has no line, just rounded corners around a margin of
    // 1.
    for (const Case& c : {Case{0, 0, 3, 4}, Case{2, -1, 1, 0}, Case{-3, 2, 4, 9}, Case{1, 1, 0, 2}}) {
        SCOPED_TRACE(testing::Message() << c.x << " " << c.y << " " << c.size << " " << c.roundness);
        set(frame->x, c.x);
        set(frame->y, c.y);
        set(frame->size, c.size);
        set(frame->roundness, c.roundness);
        const Picture output = run(*frame, input);
        // The transcription adds half a pixel to the half size, so the outermost pixel centres
        // measure 1 from the edge and take the full colour. Partial coverage arises at rounded
        // corners.
        const std::vector<float> expected =
            oracle(kFrameOracle, input, {{"x", c.x}, {"y", c.y}, {"size", c.size}, {"roundness", c.roundness}});
        TestSupport::expectHalfNear(output.rgba, expected, 3);
    }
}

// ---------------------------------------------------------------- file masks

// A file mask comes from the GPU-memory cache: uploaded for the first
// frame, copied on the GPU for every later one.
TEST_F(DecorationFiltersTest, FileMaskIsUploadedOnceAndReadBackNever)
{
    TestSupport::TempFolder folder;
    const std::string path = (folder.path() / "mask.png").string();
    // White on the left half, black on the right.
    TestSupport::runPython(
        "from PIL import Image\n"
        "image = Image.new('RGBA', (8, 8), (0, 0, 0, 255))\n"
        "image.paste((255, 255, 255, 255), (0, 0, 4, 8))\n"
        "image.save('" +
            path + "')\n",
        "");
    auto mask = makeFilter<Effect::MaskFilter>();
    mask->mask.setFilePath(System::toWideString(path));
    mask->fitPicture.value = true;
    const Picture input = solid(16, 16, {1, 1, 1, 1});
    for (int frame = 0; frame < 3; ++frame) {
        SCOPED_TRACE(frame);
        auto image = upload(input);
        Render::RenderObject context;
        // The counters are reset after the test's own upload and read before its readBack, so they
        // hold just what filterVideo caused. Moving either line would count the test's transfers
        // too.
        Platform::GpuDevice::resetCounters();
        auto output = mask->filterVideo(context, std::move(image));
        const Platform::GpuCounters counters = Platform::GpuDevice::getCounters();
        if (frame > 0) {
            EXPECT_EQ(counters.uploads, 0u);
        }
        EXPECT_EQ(counters.readBacks, 0u);
        const Picture result = readBack(*output);
        // The 8 × 8 mask is fitted to 16 × 16, which puts its edge at column 8; columns 2 and 13
        // lie well away from any blending there.
        EXPECT_EQ(result.at(2, 8, 3), 1.0f);
        EXPECT_EQ(result.at(13, 8, 3), 0.0f);
    }
}

// ---------------------------------------------------------------- ドロップシャドウ

TEST_F(DecorationFiltersTest, DropShadowAtItsDefaultsGrowsAndPlacesPictureAndShadow)
{
    auto shadow = makeFilter<Effect::DropShadowFilter>();
    const Picture input = square(6, 0, {0.5f, 0.25f, 1, 1});
    Render::RenderObject context;
    context.centerX = 1;
    context.centerY = 1;
    const Picture output = run(*shadow, input, &context);
    // The shadow lies 40 to the left and 24 down, with 10 of blur on every side: 6 + 40 + 20 = 66
    // and 6 + 24 + 20 = 50. The picture starts at (40 + 10, 10).
    ASSERT_EQ(output.width, 66u);
    ASSERT_EQ(output.height, 50u);
    EXPECT_EQ(inner(output, 50, 10, 6, 6).rgba, input.rgba);
    // The picture's middle is at (53, 13), the grown image's at (33, 25). The difference (20, −12)
    // is added to the 1 already there; a filter that overwrote the centre would fail.
    EXPECT_FLOAT_EQ(context.centerX, 21.0f);
    EXPECT_FLOAT_EQ(context.centerY, -11.0f);
    // The shadow's picture: black at 40 %, blurred by 10 around (10, 34).
    EXPECT_EQ(output.at(13, 37, 0), 0.0f);
    // (13, 37) is the middle of the shadow's 6 × 6 square, where the blur has spread the alpha to
    // below the full 40 %.
    EXPECT_GT(output.at(13, 37, 3), 0.0f);
    EXPECT_LT(output.at(13, 37, 3), 0.4f);
    EXPECT_EQ(output.at(0, 0, 3), 0.0f);
    EXPECT_EQ(output.at(65, 49, 3), 0.0f);

    // Without spread: the shadow as the transcription has it.
    set(shadow->spread, 0);
    shadow->color.red = 255;
    const Picture sharp = run(*shadow, input);
    const std::vector<float> expected = oracle(
        "out = np.zeros((6 + 24, 6 + 40, 4))\n"
        "out[24:30, 0:6] = image[..., 3:] * np.array([1.0, 0, 0, 1.0]) * 0.4\n"
        "out[0:6, 40:46] = image + out[0:6, 40:46] * (1 - image[..., 3:])",
        input);
    TestSupport::expectHalfNear(sharp.rgba, expected, 2);
    // 濃さ 0: the shadow is fully transparent.
    set(shadow->density, 0);
    const Picture none = run(*shadow, input);
    // i / 4 is the texel, its remainder by 46 the column and its quotient the row. This leaves out
    // the picture's own square, columns 40 to 45 of rows 0 to 5.
    for (std::size_t i = 0; i < none.rgba.size(); i += 4)
        if (i / 4 % 46 < 40 || i / 4 / 46 >= 6) {
            EXPECT_EQ(none.rgba[i + 3], 0.0f) << i / 4;
        }
}

TEST_F(DecorationFiltersTest, ShadowAsASeparateObjectIsDrawnOnceAndLeavesThePositionBitForBit)
{
    auto shadow = makeFilter<Effect::DropShadowFilter>();
    shadow->separate.value = true;
    Media::RenderBuffer frame;
    Render::RenderObject context;
    context.frameBuffer = &frame;
    context.positionX = 0.1f;
    context.positionY = -7.3f;
    std::vector<std::pair<float, float>> drawn;
    std::vector<std::uint32_t> sizes;
    // The position must be recorded inside the callback, since the filter moves it for this call
    // and has restored it by the time filterVideo returns. An absent image is noted as width 0;
    // the expected 26 is 6 + 2 · 10.
    context.outputVideo = [&](Render::RenderObject& object, Media::RenderBuffer&, Media::ResourceBuffer* image) {
        drawn.emplace_back(object.positionX, object.positionY);
        sizes.push_back(image ? image->getWidth() : 0u);
    };
    auto image = upload(square(6, 0, {1, 1, 1, 1}));
    Media::ResourceBuffer* original = image.get();
    EXPECT_EQ(shadow->filterVideo(context, std::move(image)).get(), original);
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_FLOAT_EQ(drawn[0].first, 0.1f - 40);
    EXPECT_FLOAT_EQ(drawn[0].second, -7.3f + 24);
    EXPECT_EQ(sizes[0], 26u);
    // 0.1 + (−40) + 40 is 0.099998 in float: the position comes back exact.
    const float x = 0.1f;
    const float y = -7.3f;
    // Adding the shift and taking it off again would miss by rounding, so the filter must put
    // saved values back. Comparing the bytes leaves no tolerance.
    EXPECT_EQ(std::memcmp(&context.positionX, &x, sizeof x), 0);
    EXPECT_EQ(std::memcmp(&context.positionY, &y, sizeof y), 0);
}

} // namespace
