// Transition wipes: the list of wipes, the clip and line wipes' masks, the
// image wipe's window, and the registry prototypes they draw through. Masks
// are read back from the GPU; the soft edges and the image wipe are checked
// against numpy transcriptions of the formulas, the PNG fixtures made by PIL.

#include "cache/CacheService.h"
#include "effect/filter/AngleClipFilter.h"
#include "effect/filter/BokashiFilter.h"
#include "effect/filter/LineClipFilter.h"
#include "effect/registry/EffectService.h"
#include "media/Direct2DService.h"
#include "media/ImageService.h"
#include "media/ResourceBuffer.h"
#include "resource/DrawingResource.h"

#include "support/GpuServices.h"
#include "support/PythonOracle.h"
#include "support/TempFolder.h"
#include "support/ThrownText.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

using testing::HasSubstr;

// Positions in the transition list, in the order checked by the list test below. The other
// built-in wipes are used by bare number: 1 is the square, 5 the star and 6 the heart.
constexpr std::size_t kCircleWipe = 0;
constexpr std::size_t kClockWipe = 2;
constexpr std::size_t kHorizontalWipe = 3;
constexpr std::size_t kVerticalWipe = 4;

// The alpha channel of every texel, row 0 first.
std::vector<float> alphaOf(const Media::ResourceBuffer& buffer)
{
    const std::vector<float> rgba = buffer.texture->readFloat();
    std::vector<float> alpha;
    // A texel reads back as four floats with alpha last, so the alphas sit at 3, 7, 11 and so on.
    for (std::size_t i = 3; i < rgba.size(); i += 4)
        alpha.push_back(rgba[i]);
    return alpha;
}

// The constants are kept as raw words, so the bits are copied into a float instead of being
// converted as a number. The index counts words, not bytes.
float constantFloat(const Shader::SharedConstants& constants, std::size_t index)
{
    float value = 0;
    std::memcpy(&value, &constants.words[index], sizeof value);
    return value;
}

// Writes a width × height 8-bit grey PNG with the given levels (row 0 first).
void writeGreyPng(const std::filesystem::path& path, int width, int height, const std::vector<int>& levels)
{
    // The script splits its input on white space, so the path must contain none, and levels must
    // hold width × height entries.
    std::string input = fmt::format("{} {} {}\n", path.string(), width, height);
    for (int level : levels)
        input += fmt::format("{} ", level);
    // Each level goes into red, green and blue alike, so the picture is grey although it is saved
    // as RGB.
    TestSupport::runPython(R"(
import sys
from PIL import Image
words = sys.stdin.read().split()
path, width, height = words[0], int(words[1]), int(words[2])
image = Image.new('RGB', (width, height))
image.putdata([(int(v), int(v), int(v)) for v in words[3:]])
image.save(path)
)",
                           input);
}

// The services are made once for the whole suite and shared by its tests through the static
// pointers, so a test sees whatever state the earlier draws left in them.
class TransitionTest : public TestSupport::GpuTest {
protected:
    static void SetUpTestSuite()
    {
        // The base class sets up its GPU services first; the services of this suite are added on
        // top of them.
        TestSupport::GpuTest::SetUpTestSuite();
        direct2D_ = new Media::Direct2DService;
        effects_ = new Effect::EffectService;
        images_ = new Media::ImageService;
        caches_ = new Cache::CacheService;
    }
    static void TearDownTestSuite()
    {
        // Torn down in the reverse order of creation, with the base's GPU services last.
        delete caches_;
        delete images_;
        delete effects_;
        delete direct2D_;
        TestSupport::GpuTest::TearDownTestSuite();
    }

    static const Resource::TransitionDefine& wipe(std::size_t number) { return resources().transitionList[number]; }

    // Draws one wipe and returns its alpha channel, row 0 first. If createImage leaves no buffer
    // the result is an empty vector, which is why tests that index into the result check its size
    // first.
    static std::vector<float> mask(const Resource::TransitionDefine& define, std::uint32_t width, std::uint32_t height,
                                   float progress, std::int32_t softEdge = 0, bool keepAspect = false)
    {
        std::unique_ptr<Media::ResourceBuffer> out;
        define.createImage(out, width, height, progress, softEdge, keepAspect);
        if (!out)
            return {};
        // The mask must have the frame's size, because callers index it as y * width + x.
        EXPECT_EQ(out->getWidth(), width);
        EXPECT_EQ(out->getHeight(), height);
        return alphaOf(*out);
    }

    // Owned by the fixture: null until SetUpTestSuite and deleted in TearDownTestSuite.
    static inline Effect::EffectService* effects_ = nullptr;
    static inline Media::Direct2DService* direct2D_ = nullptr;
    static inline Media::ImageService* images_ = nullptr;
    static inline Cache::CacheService* caches_ = nullptr;
};

// ---------------------------------------------------------------- the list

TEST(TransitionListTest, BuiltInWipesComeFirstInTheirOrderWithTheirOutlinesScalesAndKinds)
{
    // Declared before the list because the entries point into it: path holds the address of an
    // element, so the outlines must outlive the list.
    Resource::FigurePathList outlines;
    TestSupport::TempFolder folder;
    Resource::TransitionList list;
    // The folder is empty, so the pattern matches nothing and only the built-in wipes remain.
    list.fill(outlines, folder.wstr() + L"/*.png");

    // One expected list entry. The outline is an index into the figure paths. Kind 0 is a shape
    // that grows from the centre, 1 the clock, 2 the horizontal line and 3 the vertical line.
    struct Expected {
        const wchar_t* name;
        std::size_t outline;
        float scale;
        std::int32_t kind;
    };
    // The scale is how large a shape's box gets, relative to the frame, at progress 1. The clock
    // and line wipes carry outline 1 and scale 1.
    const Expected expected[] = {
        {L"ワイプ(円)", 0, std::sqrt(2.0f), 0},
        {L"ワイプ(四角)", 7, 2.0f, 0},
        {L"ワイプ(時計)", 1, 1.0f, 1},
        {L"ワイプ(横)", 1, 1.0f, 2},
        {L"ワイプ(縦)", 1, 1.0f, 3},
        {L"ワイプ(星型)", 5, 3.0f, 0},
        {L"ワイプ(ハート)", 6, 2.2f, 0},
    };
    ASSERT_EQ(list.size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(list[i].name, expected[i].name);
        // Compares addresses: the entry must refer to the shared outline itself, not to an equal
        // copy.
        EXPECT_EQ(list[i].path, &outlines[expected[i].outline]);
        EXPECT_EQ(list[i].scale, expected[i].scale);
        EXPECT_EQ(list[i].kind, expected[i].kind);
        EXPECT_TRUE(list[i].file.empty());
        // The selection has to work both ways, from name to number and from number to name.
        EXPECT_EQ(list.getSelection().getValue(expected[i].name), static_cast<std::int32_t>(i));
        EXPECT_STREQ(list.getSelection().getName(static_cast<std::int32_t>(i)), expected[i].name);
    }
}

TEST(TransitionListTest, PngFilesFollowInOrdinalOrderAndARepeatedNameSelectsTheLowestNumber)
{
    Resource::FigurePathList outlines;
    TestSupport::TempFolder folder;
    // The names cover an extension in capitals, a file that is no PNG, and a name already taken by
    // a built-in wipe. The files are empty, so filling the list must not depend on the pictures
    // being readable.
    for (const char* name : {"night.png", "B.PNG", "dawn.png", "ワイプ(円).png", "notes.txt"})
        folder.write(name, "");
    Resource::TransitionList list;
    list.fill(outlines, folder.wstr() + L"/*.png");

    // Ordinal order compares character codes, so the capital B comes before d and n, and the
    // katakana name comes last. notes.txt is left out.
    const std::vector<std::wstring> names = {L"B", L"dawn", L"night", L"ワイプ(円)"};
    ASSERT_EQ(list.size(), 7 + names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        // The seven built-in wipes take numbers 0 to 6, so file i gets number 7 + i.
        const Resource::TransitionDefine& define = list[7 + i];
        SCOPED_TRACE(i);
        EXPECT_EQ(define.name, names[i]);
        // An image wipe has a file and no outline, the reverse of a built-in wipe.
        EXPECT_EQ(define.path, nullptr);
        EXPECT_EQ(define.scale, 1.0f);
        EXPECT_EQ(define.kind, 0);
        EXPECT_EQ(define.file.substr(0, define.file.rfind(L'/')), folder.wstr());
        EXPECT_STREQ(list.getSelection().getName(static_cast<std::int32_t>(7 + i)), names[i].c_str());
    }
    // night is the third file name, so its number is 7 + 2 = 9.
    EXPECT_EQ(list.getSelection().getValue(L"night"), 9);
    // The PNG named like the circle wipe keeps its number, but the name
    // selects the built-in wipe.
    EXPECT_EQ(list.getSelection().getValue(L"ワイプ(円)"), 0);
}

TEST(TransitionListTest, WipeNameIsTheFileNameWithoutFolderAndLastExtension)
{
    // Both kinds of slash end the folder part. Only the last dot of the file name cuts, so a.b.png
    // gives a.b, and the dot in my.folder must not cut anything.
    const std::pair<std::wstring, std::wstring> cases[] = {
        {L"/data/Transition/night.png", L"night"}, {L"/data/Transition/night", L"night"},
        {L"/data/Transition/a.b.png", L"a.b"},     {L"/data/my.folder/plain", L"plain"},
        {L"C:\\Transition\\win.png", L"win"},
    };
    for (const auto& [path, name] : cases)
        EXPECT_EQ(Resource::transitionNameFromPath(path), name)
            << fmt::format("{}", std::string(path.begin(), path.end()));
}

// ---------------------------------------------------------------- line wipes

TEST_F(TransitionTest, HorizontalWipeOnAFullHdFrameIsOpaqueLeftOfTheProgressLine)
{
    const std::uint32_t width = 1920, height = 1080;
    // The edge is progress × 1920, so 0.25 gives column 480. Progress 0 leaves no opaque column
    // and progress 1 leaves no clear one.
    for (const auto& [progress, edge] :
         {std::pair{0.5f, 960u}, std::pair{0.25f, 480u}, std::pair{0.0f, 0u}, std::pair{1.0f, 1920u}}) {
        SCOPED_TRACE(progress);
        const std::vector<float> alpha = mask(wipe(kHorizontalWipe), width, height, progress);
        ASSERT_EQ(alpha.size(), std::size_t{width} * height);
        // Wrong pixels are counted rather than reported one by one, as the frame has 2073600 of
        // them.
        std::size_t wrong = 0;
        for (std::uint32_t y = 0; y < height; ++y)
            for (std::uint32_t x = 0; x < width; ++x)
                wrong += alpha[y * width + x] != (x < edge ? 1.0f : 0.0f);
        EXPECT_EQ(wrong, 0u);
    }
}

TEST_F(TransitionTest, VerticalWipeIsOpaqueAboveTheProgressLine)
{
    // 3/4 of 40 rows: opaque down to row 30 (810 of 1080 alike).
    const std::uint32_t width = 6, height = 40;
    // Rows count from the top, so the opaque part is rows 0 to 29.
    const std::vector<float> alpha = mask(wipe(kVerticalWipe), width, height, 0.75f);
    ASSERT_EQ(alpha.size(), std::size_t{width} * height);
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x)
            EXPECT_EQ(alpha[y * width + x], y < 30 ? 1.0f : 0.0f) << x << "," << y;
}

TEST_F(TransitionTest, LineWipeSoftEdgeFadesOverEdgePlusOnePixelsCentredOnTheLine)
{
    // Line at x = 32 and at x = 32.5; the oracle is the smooth step of
    // (d + L/2) / L with d the distance left of the line, L = e + 1.
    const std::uint32_t width = 64, height = 2;
    // Distances are taken from pixel centres. With the line at 32 and soft edge 9, L is 10; pixel
    // 31 has d = 0.5, so t = 5.5 / 10 = 0.55 and its alpha is 0.55² × (3 - 1.1) ≈ 0.575.
    const std::string oracle = R"(
import sys
import numpy as np
for line in sys.stdin.read().strip().split('\n'):
    position, soft = map(float, line.split())
    d = position - (np.arange(64) + 0.5)
    t = np.clip((d + (soft + 1) / 2) / (soft + 1), 0, 1)
    print(' '.join(repr(float(v)) for v in t * t * (3 - 2 * t)))
)";
    // With soft edge 0, L is 1. A line at 32 runs between two pixels and gives a hard step, while
    // a line at 32.5 runs through the centre of pixel 32 and gives it 0.5.
    const std::pair<float, std::int32_t> cases[] = {{32.0f, 9}, {32.0f, 0}, {32.5f, 0}, {32.5f, 4}};
    std::string input;
    for (const auto& [position, soft] : cases)
        input += fmt::format("{} {}\n", position, soft);
    const std::vector<float> expected = TestSupport::parseFloats(TestSupport::runPython(oracle, input));
    ASSERT_EQ(expected.size(), std::size(cases) * width);

    for (std::size_t c = 0; c < std::size(cases); ++c) {
        const auto [position, soft] = cases[c];
        SCOPED_TRACE(fmt::format("line {} soft edge {}", position, soft));
        // Progress is the line's position over the width. The width is a power of two, so 32.5 /
        // 64 = 0.5078125 is exact and the line lands where the oracle puts it.
        const std::vector<float> alpha = mask(wipe(kHorizontalWipe), width, height, position / width, soft);
        const std::vector<float> row(expected.begin() + c * width, expected.begin() + (c + 1) * width);
        // The wipe does not depend on y, so both rows are held against the same expected row.
        for (std::uint32_t y = 0; y < height; ++y)
            TestSupport::expectHalfNear(std::vector<float>(alpha.begin() + y * width, alpha.begin() + (y + 1) * width),
                                        row, 2);
        std::size_t fading = 0;
        for (std::uint32_t x = 0; x < width; ++x)
            fading += alpha[x] > 0.0f && alpha[x] < 1.0f;
        // For a line at 32 with soft edge 9, the centres from 27.5 to 36.5 lie inside the fade,
        // which makes 10 pixels. With soft edge 0 the nearest centres, 0.5 to either side, fall
        // exactly on the ends of the fade, so none is partial.
        if (position == 32.0f) {
            EXPECT_EQ(fading, soft == 0 ? 0u : static_cast<std::size_t>(soft + 1));
        }
    }
}

// ---------------------------------------------------------------- clock wipe

TEST_F(TransitionTest, ClockWipeOpensClockwiseFromTwelve)
{
    const std::uint32_t side = 64;
    // The two ends must be exact: a leftover line from the centre to twelve o'clock would show as
    // a single wrong pixel here.
    const std::vector<float> none = mask(wipe(kClockWipe), side, side, 0.0f);
    const std::vector<float> all = mask(wipe(kClockWipe), side, side, 1.0f);
    ASSERT_EQ(none.size(), side * side);
    ASSERT_EQ(all.size(), side * side);
    EXPECT_THAT(none, testing::Each(0.0f));
    EXPECT_THAT(all, testing::Each(1.0f));

    // Half: from twelve to six o'clock, the right half.
    const std::vector<float> half = mask(wipe(kClockWipe), side, side, 0.5f);
    // The side is even, so the vertical edge runs between columns 31 and 32 and no pixel is cut by
    // it.
    std::size_t wrong = 0;
    for (std::uint32_t y = 0; y < side; ++y)
        for (std::uint32_t x = 0; x < side; ++x)
            wrong += half[y * side + x] != (x >= side / 2 ? 1.0f : 0.0f);
    EXPECT_EQ(wrong, 0u);

    // A quarter: twelve to three o'clock, the top right quadrant; away from
    // the edges everything else is clear.
    const std::vector<float> quarter = mask(wipe(kClockWipe), side, side, 0.25f);
    // The two rows and two columns next to the centre lines are skipped, as the fan's edges run
    // along them. Row 0 is the top, so the open quadrant has large x and small y.
    for (std::uint32_t y = 0; y < side; ++y)
        for (std::uint32_t x = 0; x < side; ++x) {
            if (x == 31 || x == 32 || y == 31 || y == 32)
                continue;
            EXPECT_EQ(quarter[y * side + x], x > 32 && y < 31 ? 1.0f : 0.0f) << x << "," << y;
        }
}

TEST_F(TransitionTest, ClockWipeSoftEdgeMatchesTheFanTranscription)
{
    // The clock keeps the fan from twelve clockwise over 360 × p: the fan
    // pass removes base 90 over −360 × (1 − p), turned to a positive sweep.
    // Near the centre the apex term fades the picture apart from its two
    // straight edges.
    const std::uint32_t side = 64;
    // Progress 0.25 gives a sweep of 0.75 × -360 = -270, which becomes base -180 and sweep 270. A
    // sweep below 180 is cut out as a narrow wedge; from 180 on, the part that stays is the narrow
    // side, so the other formula applies. At progress 0.5 with soft edge 9, rng is 5 and the apex
    // limit is (2 + 1 + 0.5) × 5 = 17.5 pixels.
    const std::string oracle = R"(
import sys
import numpy as np
f = np.float32
def smooth(t):
    t = np.clip(t, 0, 1)
    return t * t * (3 - 2 * t)
for line in sys.stdin.read().strip().split('\n'):
    p, soft = map(float, line.split())
    base, sweep = f(90), (f(1) - f(p)) * f(-360)
    base, sweep = base + sweep, -sweep
    k = f(0.017453292)
    normal = lambda t: (-np.sin(f(t) * k), np.cos(f(t) * k))
    ds, de, dl = normal(base), normal(base + sweep + f(180)), normal(base + sweep * f(0.5) - f(90))
    rng = f(soft + 1) * f(0.5)
    limit = (f(max(0.0, 90 - abs(float(sweep) - 180))) / f(45) + f(1) + f(0.5) * np.sin(sweep * f(0.5) * k)) * rng
    ys, xs = np.mgrid[0:64, 0:64]
    px = xs.astype(f) + f(0.5) - f(32)
    py = ys.astype(f) + f(0.5) - f(32)
    s, e, l = (px * d[0] + py * d[1] for d in (ds, de, dl))
    if sweep < 180:
        out = 1 - smooth((rng - np.maximum(s, e)) / (2 * rng)) * smooth((limit - l) / limit)
    else:
        out = smooth((np.minimum(s, e) + rng) / (2 * rng)) * smooth((l + limit) / limit)
    print(' '.join(repr(float(v)) for v in out.ravel()))
)";
    // The removed sweeps are 180, 270, 72 and 144 degrees, so both branches of the formula are
    // used, along with the switch point at 180.
    const std::pair<float, std::int32_t> cases[] = {{0.5f, 9}, {0.25f, 9}, {0.8f, 4}, {0.6f, 0}};
    std::string input;
    for (const auto& [progress, soft] : cases)
        input += fmt::format("{} {}\n", progress, soft);
    const std::vector<float> expected = TestSupport::parseFloats(TestSupport::runPython(oracle, input));
    ASSERT_EQ(expected.size(), std::size(cases) * side * side);
    for (std::size_t c = 0; c < std::size(cases); ++c) {
        const auto [progress, soft] = cases[c];
        SCOPED_TRACE(fmt::format("progress {} soft edge {}", progress, soft));
        const std::vector<float> alpha = mask(wipe(kClockWipe), side, side, progress, soft);
        // Each case prints 64 × 64 values, so case c starts at c × 4096.
        const std::vector<float> one(expected.begin() + c * side * side, expected.begin() + (c + 1) * side * side);
        TestSupport::expectHalfNear(alpha, one, 2);
    }
}

TEST_F(TransitionTest, ClockAndLineWipesAreOpaqueBlack)
{
    // Drawn directly rather than through mask(), which would drop the colour channels checked
    // here.
    std::unique_ptr<Media::ResourceBuffer> out;
    wipe(kClockWipe).createImage(out, 4, 4, 0.5f, 0, false);
    ASSERT_TRUE(out);
    EXPECT_EQ(out->getFormat(), direct3D().pixelFormat);
    const std::vector<float> rgba = out->texture->readFloat();
    // Only colour is checked, and in clear texels as well as opaque ones: half of the clock is
    // open at this progress.
    for (std::size_t i = 0; i < rgba.size(); i += 4) {
        EXPECT_EQ(rgba[i], 0.0f);
        EXPECT_EQ(rgba[i + 1], 0.0f);
        EXPECT_EQ(rgba[i + 2], 0.0f);
    }
}

TEST_F(TransitionTest, ZeroWidthOrHeightGivesNoMask)
{
    // One wipe of each kind, so each way of drawing a built-in wipe meets the empty frame.
    for (std::size_t number : {kCircleWipe, kClockWipe, kHorizontalWipe, kVerticalWipe})
        for (const auto& [width, height] : {std::pair{0u, 10u}, std::pair{10u, 0u}}) {
            // The pointer starts out holding a buffer, so the test fails if createImage merely
            // returns early and leaves the old mask in place.
            std::unique_ptr<Media::ResourceBuffer> out = std::make_unique<Media::ResourceBuffer>(2, 2);
            wipe(number).createImage(out, width, height, 0.5f, 0, false);
            EXPECT_FALSE(out) << number;
        }
}

// ---------------------------------------------------------------- shape wipes

TEST_F(TransitionTest, ShapeWipesStartEmpty)
{
    // These are the four wipes of kind 0. Their box scales with progress, so at 0 it has no size
    // and nothing may be drawn, whether or not the aspect is kept.
    for (std::size_t number : {std::size_t{0}, std::size_t{1}, std::size_t{5}, std::size_t{6}}) {
        SCOPED_TRACE(number);
        EXPECT_THAT(mask(wipe(number), 16, 8, 0.0f), testing::Each(0.0f));
        EXPECT_THAT(mask(wipe(number), 16, 8, 0.0f, 0, true), testing::Each(0.0f));
    }
}

// With the aspect kept, a corner of the 200 × 100 frame is about 111.8 from the centre, well
// inside the circle's radius of 141.42. That case can therefore demand exactly 1 everywhere, while
// the square frame has to allow for its antialiased corners.
TEST_F(TransitionTest, CircleWipeCoversTheWholeFrameAtTheEnd)
{
    // Its box is √2 × the frame: the frame's corners lie on the circle.
    std::unique_ptr<Media::ResourceBuffer> out;
    wipe(kCircleWipe).createImage(out, 100, 100, 1.0f, 0, false);
    ASSERT_TRUE(out);
    const std::vector<float> rgba = out->texture->readFloat();
    // Goes through the colour channels too, since a shape wipe draws white where the clock draws
    // black.
    for (std::size_t i = 0; i < rgba.size(); ++i)
        ASSERT_GE(rgba[i], 0.97f) << i; // white, premultiplied; the corners antialiased
    // Keeping the aspect on 200 × 100 makes the box 282.84 square.
    EXPECT_THAT(mask(wipe(kCircleWipe), 200, 100, 1.0f, 0, true), testing::Each(1.0f));
    // Without it the ellipse's box is 282.84 × 141.42: the corners are just on it.
    const std::vector<float> stretched = mask(wipe(kCircleWipe), 200, 100, 1.0f);
    // Only the centre texel, x = 100 and y = 50, is checked, because the corners lie on the
    // ellipse itself.
    EXPECT_EQ(stretched[50 * 200 + 100], 1.0f);
}

TEST_F(TransitionTest, ShapeWipesGrowFromTheCentre)
{
    const std::uint32_t side = 100;
    // Looks up one pixel by column and row; y grows downwards.
    auto at = [&](const std::vector<float>& alpha, std::uint32_t x, std::uint32_t y) { return alpha[y * side + x]; };
    // Square wipe (the diamond, scale 2) at p = 0.5: its box is the frame.
    const std::vector<float> diamond = mask(wipe(1), side, side, 0.5f);
    // The box is 2 × 0.5 × 100 = 100 wide, so a point is inside while its horizontal and vertical
    // distances from the centre add up to less than 50. Pixel (50, 3) gives 0.5 + 46.5 = 47 and is
    // inside; (10, 10) gives 39.5 + 39.5 = 79 and is outside.
    EXPECT_EQ(at(diamond, 50, 50), 1.0f);
    EXPECT_EQ(at(diamond, 50, 3), 1.0f);
    EXPECT_EQ(at(diamond, 3, 50), 1.0f);
    EXPECT_EQ(at(diamond, 10, 10), 0.0f);
    EXPECT_EQ(at(diamond, 90, 90), 0.0f);
    // Star (scale 3) at p = 0.5: a box of 150 × 150 centred; its top point
    // reaches past the top edge, the corners lie between its points.
    const std::vector<float> star = mask(wipe(5), side, side, 0.5f);
    // The box runs from -25 to 125, so row 2 is well below the tip of the top point.
    EXPECT_EQ(at(star, 50, 50), 1.0f);
    EXPECT_EQ(at(star, 50, 2), 1.0f);
    EXPECT_EQ(at(star, 1, 1), 0.0f);
    EXPECT_EQ(at(star, 98, 1), 0.0f);
    // Circle at p = 0.25: radius 0.25 × 100 × √2 / 2 ≈ 17.7 around the centre.
    const std::vector<float> circle = mask(wipe(kCircleWipe), side, side, 0.25f);
    // Pixel centres add half a pixel: column 66 is 16.5 from the centre and inside, column 69 is
    // 19.5 away and outside. Row 31 is 18.5 above the centre, also outside and clear of the
    // antialiased rim.
    EXPECT_EQ(at(circle, 50, 50), 1.0f);
    EXPECT_EQ(at(circle, 50 + 16, 50), 1.0f);
    EXPECT_EQ(at(circle, 50 + 19, 50), 0.0f);
    EXPECT_EQ(at(circle, 50, 50 - 19), 0.0f);
}

TEST_F(TransitionTest, ShapeWipeSoftEdgeBlursTheOutline)
{
    const std::uint32_t side = 64;
    // The radius is 0.4 × 64 × √2 / 2 ≈ 18.1, which leaves room inside and outside the circle for
    // the blur to fade out.
    const std::vector<float> hard = mask(wipe(kCircleWipe), side, side, 0.4f);
    const std::vector<float> soft = mask(wipe(kCircleWipe), side, side, 0.4f, 6);
    // Counts the partly covered pixels along row 32, which crosses the outline twice. The margins
    // of 0.01 leave out values that are almost clear or almost opaque.
    auto partial = [&](const std::vector<float>& alpha) {
        std::size_t count = 0;
        for (std::uint32_t x = 0; x < side; ++x)
            count += alpha[32 * side + x] > 0.01f && alpha[32 * side + x] < 0.99f;
        return count;
    };
    // The blur must stay near the outline: the centre remains fully opaque and the corner fully
    // clear.
    EXPECT_EQ(soft[32 * side + 32], 1.0f);
    EXPECT_EQ(soft[0], 0.0f);
    // Eight more partial pixels amount to about four for each of the two crossings.
    EXPECT_GE(partial(soft), partial(hard) + 8);
}

// ---------------------------------------------------------------- image wipes

TEST_F(TransitionTest, ImageWipeWindowRunsFromAboveOneToBelowZero)
{
    TestSupport::TempFolder folder;
    const auto path = folder.path() / "steps.png";
    // Eight nearly even steps from black to white, k × 255 / 7 rounded, one for each pixel of the
    // mask.
    const std::vector<int> levels = {0, 36, 73, 109, 146, 182, 219, 255};
    writeGreyPng(path, 8, 1, levels);
    Resource::TransitionDefine define;
    define.name = L"steps";
    define.file = path.wstring();

    // A reference to the shared constants, which hold the values of the latest draw. Each check
    // below must therefore follow its own mask() call before the next one overwrites them.
    const Shader::SharedConstants& constants = resources().shaderList.constants;
    // Half the width of the window for soft edge 0; in general it is (e + 16) / 384.
    const float g = 16.0f / 384.0f;
    // p = 0: nothing shown; p = 1: everything shown.
    EXPECT_THAT(mask(define, 8, 1, 0.0f), testing::Each(0.0f));
    // Words 0 and 1 are the lower and upper end of the window, words 2 and 3 the x and y scale of
    // the picture. At progress 0 the window starts at 1, the highest value that 1 - level can
    // reach, so even black stays hidden.
    EXPECT_FLOAT_EQ(constantFloat(constants, 0), 1.0f);
    EXPECT_FLOAT_EQ(constantFloat(constants, 1), 1.0f + 2 * g);
    EXPECT_EQ(constantFloat(constants, 2), 1.0f);
    EXPECT_EQ(constantFloat(constants, 3), 1.0f);
    EXPECT_THAT(mask(define, 8, 1, 1.0f), testing::Each(1.0f));
    // The window has moved down by 1 + 2g and now ends at 0, so white is shown too. The float32
    // terms need not cancel exactly near zero, hence an absolute tolerance.
    EXPECT_NEAR(constantFloat(constants, 0), -2 * g, 1e-6);
    EXPECT_NEAR(constantFloat(constants, 1), 0.0f, 1e-6);
    // The soft edge widens the window by 1/384 per pixel.
    mask(define, 8, 1, 0.0f, 8);
    // With soft edge 8, g is 24 / 384, so the whole window is 0.125 wide instead of about 0.083.
    EXPECT_FLOAT_EQ(constantFloat(constants, 1) - constantFloat(constants, 0), 2 * 24.0f / 384.0f);

    // In between, dark levels are revealed first; the oracle transcribes the
    // mask formula for the 8-bit levels.
    const std::string oracle = R"(
import sys
import numpy as np
words = sys.stdin.read().split()
p, e = float(words[0]), float(words[1])
levels = np.array([float(v) for v in words[2:]]) / 255
g = np.float32((e + 16) / 384)
t = np.float32(1) - (np.float32(2) * g + np.float32(1)) * np.float32(p) + g
s = np.clip((1 - levels - (t - g)) / (2 * g), 0, 1)
print(' '.join(repr(float(v)) for v in s * s * (3 - 2 * s)))
)";
    // For progress 0.5 and soft edge 0, g ≈ 0.0417 and t = 0.5, so the window is about 0.458 to
    // 0.542. Level 109 gives 1 - 109 / 255 ≈ 0.573, above the window, and is fully shown; level
    // 146 gives about 0.427, below it, and stays hidden. The larger soft edges put several levels
    // inside the window.
    for (const auto& [progress, soft] : {std::pair{0.5f, 0}, std::pair{0.3f, 40}, std::pair{0.8f, 100}}) {
        SCOPED_TRACE(fmt::format("p {} e {}", progress, soft));
        std::string input = fmt::format("{} {} ", progress, soft);
        for (int level : levels)
            input += fmt::format("{} ", level);
        const std::vector<float> expected = TestSupport::parseFloats(TestSupport::runPython(oracle, input));
        const std::vector<float> alpha = mask(define, 8, 1, progress, soft);
        ASSERT_EQ(alpha.size(), expected.size());
        // The tolerance is about one step of an 8-bit level, 1 / 255 ≈ 0.0039.
        for (std::size_t i = 0; i < alpha.size(); ++i)
            EXPECT_NEAR(alpha[i], expected[i], 4e-3) << i;
    }
}

TEST_F(TransitionTest, ImageWipeKeepAspectCropsThePictureToCoverTheFrame)
{
    TestSupport::TempFolder folder;
    const auto path = folder.path() / "wide.png";
    // 400 × 100: left quarter black, middle half grey 128, right quarter white.
    std::vector<int> levels;
    // The levels go in row by row, the order in which the PNG writer reads them.
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 400; ++x)
            levels.push_back(x < 100 ? 0 : x < 300 ? 128 : 255);
    writeGreyPng(path, 400, 100, levels);
    Resource::TransitionDefine define;
    define.file = path.wstring();

    const Shader::SharedConstants& constants = resources().shaderList.constants;
    // r = (200 × 400) / (200 × 100) = 4: the x scale becomes 1/4.
    const std::vector<float> cropped = mask(define, 200, 200, 0.5f, 0, true);
    // To cover a 200 × 200 frame the picture is enlarged to 800 × 200, of which a quarter of the
    // width fits. That is columns 150 to 250 of the picture, inside the grey band from 100 to 300.
    EXPECT_EQ(constantFloat(constants, 2), 0.25f);
    EXPECT_EQ(constantFloat(constants, 3), 1.0f);
    // Only the grey middle is used: every pixel has the grey's alpha.
    ASSERT_EQ(cropped.size(), 200u * 200u);
    const float grey = cropped[100 * 200 + 100];
    // The grey has to be partly shown for the next check to mean anything: 1 - 128 / 255 ≈ 0.498
    // lies inside the window of 0.458 to 0.542. A black or white texel would then stand out as 1
    // or 0.
    EXPECT_GT(grey, 0.0f);
    EXPECT_LT(grey, 1.0f);
    for (float alpha : cropped)
        ASSERT_NEAR(alpha, grey, 2e-3);

    // A tall frame: r = (400 × 400) / (100 × 100) = 16 → x scale 1/16; a
    // wide one: r = (100 × 400) / (800 × 100) = 0.5 → y scale 0.5.
    mask(define, 100, 400, 0.5f, 0, true);
    EXPECT_EQ(constantFloat(constants, 2), 1.0f / 16.0f);
    mask(define, 800, 100, 0.5f, 0, true);
    // A ratio above 1 shrinks x by 1 / r and leaves y at 1. A ratio below 1 shrinks y by r and
    // leaves x at 1, so neither scale goes above 1.
    EXPECT_EQ(constantFloat(constants, 2), 1.0f);
    EXPECT_EQ(constantFloat(constants, 3), 0.5f);
    // Stretched: both scales 1, so all three bands show.
    const std::vector<float> stretched = mask(define, 8, 1, 0.5f, 0, false);
    EXPECT_EQ(constantFloat(constants, 2), 1.0f);
    // Each of the 8 pixels spans 50 columns of the picture: pixel 0 lies in the black band, pixel
    // 4 in the grey and pixel 7 in the white. Dark is revealed first, so alpha falls from left to
    // right.
    EXPECT_GT(stretched[0], stretched[4]);
    EXPECT_GT(stretched[4], stretched[7]);
}

TEST_F(TransitionTest, ImageWipeWithoutAReadableFileGivesNoMask)
{
    TestSupport::TempFolder folder;
    Resource::TransitionDefine define;
    define.file = (folder.path() / "missing.png").wstring();
    // Starts out non-null to show that a failed load clears the old mask.
    std::unique_ptr<Media::ResourceBuffer> out = std::make_unique<Media::ResourceBuffer>(2, 2);
    define.createImage(out, 8, 8, 0.5f, 0, false);
    EXPECT_FALSE(out);
    // This file exists but cannot be decoded. Like the missing one, it must end in an empty result
    // and not in an exception.
    define.file = folder.write("broken.png", "not a picture").wstring();
    define.createImage(out, 8, 8, 0.5f, 0, false);
    EXPECT_FALSE(out);
}

// ---------------------------------------------------------------- the prototypes

TEST_F(TransitionTest, RegistryHandsOutTheFilterPrototypesByName)
{
    // The result is a plain pointer to an object the registry keeps, so callers use it and must
    // not delete it.
    auto* fan = Effect::EffectService::getDefaultEffect<Effect::AngleClipFilter>();
    auto* line = Effect::EffectService::getDefaultEffect<Effect::LineClipFilter>();
    auto* blur = Effect::EffectService::getDefaultEffect<Effect::BokashiFilter>();
    EXPECT_STREQ(fan->name, L"扇クリッピング");
    EXPECT_STREQ(line->name, L"斜めクリッピング");
    EXPECT_STREQ(blur->name, L"ぼかし");
    // A second request returns the same object, not a copy, so a setting changed on a prototype
    // would be seen by every later user.
    EXPECT_EQ(fan, Effect::EffectService::getDefaultEffect<Effect::AngleClipFilter>());
}

// A class whose name is registered for another class.
class NotTheBlur : public Effect::EffectBase {
public:
    // The same name as the registered blur filter, so the lookup by name succeeds and only the
    // check of the class can refuse it.
    static constexpr const wchar_t* kName = L"ぼかし";
    NotTheBlur() : EffectBase(kName, Effect::EffectType::Filter, Effect::EffectMedia::Video) {}
    std::shared_ptr<EffectBase> create() override { return std::make_shared<NotTheBlur>(); }
};
// Hides the inherited kName with a name that is not in the registry. The lookup reads the static
// name of the requested class, so no object of it has to be made.
class Unregistered : public NotTheBlur {
public:
    static constexpr const wchar_t* kName = L"未登録";
};

TEST_F(TransitionTest, RegistryRefusesAnUnknownNameOrAnotherClass)
{
    // An unknown name and a wrong class are refused with the same words, so the class name in the
    // message is what tells a maintainer which request failed.
    const std::string wrongClass =
        TestSupport::thrownText([] { Effect::EffectService::getDefaultEffect<NotTheBlur>(); });
    EXPECT_THAT(wrongClass, HasSubstr("default effect not found"));
    EXPECT_THAT(wrongClass, HasSubstr("NotTheBlur"));
    EXPECT_THAT(TestSupport::thrownText([] { Effect::EffectService::getDefaultEffect<Unregistered>(); }),
                HasSubstr("default effect not found"));
}

// ---------------------------------------------------------------- clip and blur passes

TEST_F(TransitionTest, LineClipStripeKeepsTheBandAroundTheLine)
{
    // Angle 0: the direction points up; a band of 10 around row 16 + 4. The
    // rows whose centres lie half a pixel inside the band's edges keep half.
    auto image = std::make_unique<Media::ResourceBuffer>(4, 32);
    // Powers of two, so the halved values of the edge rows are exact as well and can be compared
    // without a tolerance.
    image->texture->clear(0.5f, 0.25f, 1.0f, 1.0f);
    Effect::EffectService::getDefaultEffect<Effect::LineClipFilter>()->drawClip(image, 0.0f, 10, 0.0f, 4.0f, 0);
    const std::vector<float> rgba = image->texture->readFloat();
    // The band runs from 15 to 25. Rows 15 and 24 have their centres at 15.5 and 24.5, half a
    // pixel inside, and so keep half; rows 16 to 23 keep everything.
    for (std::uint32_t y = 0; y < 32; ++y) {
        const float kept = (y >= 16 && y < 24) ? 1.0f : (y == 15 || y == 24) ? 0.5f : 0.0f;
        // The image is 4 texels wide with four floats each. Column 1 stands for the whole row, as
        // a horizontal band does not change along x.
        const float* texel = &rgba[(y * 4 + 1) * 4];
        EXPECT_EQ(texel[3], kept) << y;
        // Colour is multiplied alike (premultiplied stays premultiplied).
        EXPECT_EQ(texel[0], 0.5f * kept) << y;
    }
}

TEST_F(TransitionTest, AngleClipCentredTurnsTheFanAboutItsMiddle)
{
    // Centred, base 180 (right), sweep 180: the fan from 90 to 270, the
    // right half, is removed. Sweep 0 changes nothing.
    auto* fan = Effect::EffectService::getDefaultEffect<Effect::AngleClipFilter>();
    auto image = std::make_unique<Media::ResourceBuffer>(8, 8);
    image->texture->clear(0, 0, 0, 1);
    fan->drawClip(image, 180.0f, 0.0f, 0.0f, 0.0f, 0, 1);
    EXPECT_THAT(alphaOf(*image), testing::Each(1.0f));
    // Uses the same image again, which works because the pass with sweep 0 left it fully opaque.
    // The fan reaches 90 degrees to each side of its base, so columns 4 to 7 are cleared.
    fan->drawClip(image, 180.0f, 180.0f, 0.0f, 0.0f, 0, 1);
    const std::vector<float> alpha = alphaOf(*image);
    for (std::uint32_t y = 0; y < 8; ++y)
        for (std::uint32_t x = 0; x < 8; ++x)
            EXPECT_EQ(alpha[y * 8 + x], x < 4 ? 1.0f : 0.0f) << x << "," << y;
}

TEST_F(TransitionTest, BlurAveragesOverTheRangeAndRangeZeroHandsTheInputBack)
{
    auto* blur = Effect::EffectService::getDefaultEffect<Effect::BokashiFilter>();
    // A single lit texel in the middle of a clear 5 × 5 image, so the blurred result shows
    // directly which neighbours were averaged.
    std::vector<float> texels(5 * 5 * 4, 0.0f);
    for (int c = 0; c < 4; ++c)
        texels[(2 * 5 + 2) * 4 + c] = 0.875f;
    auto input = makeBuffer(5, 5, texels);
    // The address is noted before the buffer is moved away, so that it can be compared with what
    // comes back.
    Media::ResourceBuffer* original = input.get();
    // With range 0 there is nothing to average, and the very same buffer must be returned rather
    // than a copy.
    std::unique_ptr<Media::ResourceBuffer> output = blur->drawBlur(std::move(input), 0, 0.0f, 2);
    EXPECT_EQ(output.get(), original);

    std::unique_ptr<Media::ResourceBuffer> blurred = blur->drawBlur(std::move(output), 1, 0.0f, 2);
    ASSERT_TRUE(blurred);
    const std::vector<float> alpha = alphaOf(*blurred);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 5; ++x) {
            // Range 1 averages 3 × 3 texels. The nine pixels around the centre each see the lit
            // texel once and get 0.875 / 9 ≈ 0.097; the outer ring sees none of it.
            const bool near = std::abs(x - 2) <= 1 && std::abs(y - 2) <= 1;
            EXPECT_NEAR(alpha[y * 5 + x], near ? 0.875f / 9 : 0.0f, 2 * TestSupport::halfStep(0.875f / 9))
                << x << "," << y;
        }
}

} // namespace
