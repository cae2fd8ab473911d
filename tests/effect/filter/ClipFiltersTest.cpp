// The clipping filters: クリッピング's crop and centre offset, and the line
// and fan coverages of 斜めクリッピング and 扇クリッピング against numpy
// transcriptions of their constants and shaders.

#include "effect/filter/AngleClipFilter.h"
#include "effect/filter/ClipFilter.h"
#include "effect/filter/LineClipFilter.h"

#include "support/FilterTest.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <tuple>

namespace {

using TestSupport::Picture;

// The line and fan tests measure a pass through coverage(): it draws on opaque white, so the alpha
// read back is the factor applied at that texel. The default side of 32 puts the centre at 16,
// between two pixels whose own centres lie 0.5 to either side.
class ClipFiltersTest : public TestSupport::FilterTest {
protected:
    // The alpha of an opaque white side × side picture after the pass.
    static std::vector<float> coverage(const std::function<void(std::unique_ptr<Media::ResourceBuffer>&)>& pass,
                                       std::uint32_t side = 32)
    {
        auto image = upload(solid(side, side, {1, 1, 1, 1}));
        // The pass gets the owning pointer by reference, so it may draw in place or put another
        // image there, but must not leave it null.
        pass(image);
        const Picture picture = readBack(*image);
        std::vector<float> alpha;
        for (std::size_t i = 3; i < picture.rgba.size(); i += 4) {
            // Colour and alpha are multiplied alike.
            EXPECT_EQ(picture.rgba[i - 1], picture.rgba[i]);
            alpha.push_back(picture.rgba[i]);
        }
        return alpha;
    }
    // Input for the line and fan transcriptions, which read only its size; that has to match the
    // side coverage() draws on.
    static Picture white(std::uint32_t side = 32) { return solid(side, side, {1, 1, 1, 1}); }
};

TEST_F(ClipFiltersTest, ClipCropsTheMarginsAndMovesTheCentreOffsetByHalfTheirDifference)
{
    auto clip = makeFilter<Effect::ClipFilter>();
    const Picture input = randomPicture(9, 7, 93);
    {
        Render::RenderObject context;
        auto image = upload(input);
        // Before any margin is set, the filter returns the very buffer it was given. The raw
        // pointer is taken first because the move empties image.
        Media::ResourceBuffer* original = image.get();
        EXPECT_EQ(clip->filterVideo(context, std::move(image)).get(), original);
    }
    struct Case {
        double top, bottom, left, right;
        bool keepCentre;
        float centerX, centerY;
    };
    // The expected offset is half of right less left and half of bottom less top, after rounding:
    // margins of 2.5 and 3.5 become 3 and 4 and give 1.5 and 2, while 6.4 at the top becomes 6 and
    // gives −3.
    const Case cases[] = {
        {0, 0, 4, 0, false, -2, 0},       {1, 2, 3, 4, false, 0.5f, 0.5f}, {1, 2, 3, 4, true, 0, 0},
        {0, 3.5, 0, 2.5, false, 1.5f, 2}, {6.4, 0, 0, 0, false, 0, -3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.top << " " << c.bottom << " " << c.left << " " << c.right);
        set(clip->top, c.top);
        set(clip->bottom, c.bottom);
        set(clip->left, c.left);
        set(clip->right, c.right);
        // With moveCentre on, the same margins are expected to leave both offsets at 0.
        clip->moveCentre.value = c.keepCentre;
        Render::RenderObject context;
        const Picture output = run(*clip, input, &context);
        // Halves round up through floor(v + 0.5), as Python's own round() would turn 2.5 into 2.
        // The right margin is called rr since r is the rounding function.
        const std::vector<float> expected = oracle(
            "import math\nr = lambda v: int(math.floor(v + 0.5))\n"
            "out = image[r(t):image.shape[0] - r(b), r(l):image.shape[1] - r(rr)]",
            input, {{"t", c.top}, {"b", c.bottom}, {"l", c.left}, {"rr", c.right}});
        EXPECT_EQ(output.rgba, expected);
        EXPECT_EQ(context.centerX, c.centerX);
        EXPECT_EQ(context.centerY, c.centerY);
    }
    // Nothing left: an empty image ends the chain.
    for (const auto& [left, right, top] : {std::tuple{5, 4, 0}, std::tuple{9, 0, 0}, std::tuple{0, 0, 7}}) {
        set(clip->left, left);
        set(clip->right, right);
        set(clip->top, top);
        set(clip->bottom, 0);
        Render::RenderObject context;
        // Margins of 5 + 4 and of 9 use up the width of 9, and 7 uses up the height; each time the
        // filter returns a null pointer.
        EXPECT_FALSE(clip->filterVideo(context, upload(input))) << left << " " << right << " " << top;
    }
}

// 斜めクリッピング's constants and shaders.
const char* const kLineOracle = R"(
f = np.float32
h, w = image.shape[0], image.shape[1]
a = f(angle) * f(0.017453292)
direction = (np.sin(a), -np.cos(a))
offset = (-(f(w) * f(0.5) + f(cx)), -(f(h) * f(0.5) + f(cy)))
length = f(blur + 1)
rng = f(width) * f(0.5)
ys, xs = np.mgrid[0:h, 0:w]
px = xs.astype(f) + f(0.5) + offset[0]
py = ys.astype(f) + f(0.5) + offset[1]
d = px * direction[0] + py * direction[1]
def smooth(t):
    t = np.clip(t, 0, 1)
    return t * t * (3 - 2 * t)
if width != 0:
    out = smooth((rng - np.sign(rng) * np.abs(d)) / length)
else:
    out = smooth((d + length / 2) / length)
)";

TEST_F(ClipFiltersTest, LineCoverageMatchesTheTranscription)
{
    auto line = makeFilter<Effect::LineClipFilter>();
    struct Case {
        double angle, width, cx, cy, blur;
    };
    // At angle 0 the distance d grows upwards from the centre, which cx and cy shift. Width 0
    // keeps the side where d is positive, a positive width keeps the band within width / 2 of the
    // line, and a negative one keeps what lies outside that band.
    const Case cases[] = {
        {0, 0, 0, 0, 0},    {30, 0, 3.5, -2, 4}, {-120, 0, 0, 0, 9}, {200.5, 10, 2, 1, 3},
        {45, -10, 0, 0, 2}, {0, -10, 0, 0, 0},   {90, 7, -4, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.angle << " " << c.width << " " << c.cx << " " << c.cy << " " << c.blur);
        set(line->angle, c.angle);
        set(line->width, c.width);
        set(line->centerX, c.cx);
        set(line->centerY, c.cy);
        set(line->blur, c.blur);
        const std::vector<float> alpha = coverage([&](auto& image) {
            Render::RenderObject context;
            // Ownership goes into the filter and comes back; the address must not change, as the
            // filter is expected to work on the image it was given.
            Media::ResourceBuffer* original = image.get();
            image = line->filterVideo(context, std::move(image));
            EXPECT_EQ(image.get(), original);
        });
        const std::vector<float> expected =
            oracle(kLineOracle, white(),
                   {{"angle", c.angle}, {"width", c.width}, {"cx", c.cx}, {"cy", c.cy}, {"blur", c.blur}});
        TestSupport::expectHalfNear(alpha, expected, 2);
    }
}

TEST_F(ClipFiltersTest, LineEdgeKeepsTheUpperSideAndANegativeWidthRemovesOnlyTheBand)
{
    auto line = makeFilter<Effect::LineClipFilter>();
    set(line->blur, 0);
    // Draws with the given width and returns column 5 from top to bottom. The line is level here,
    // so one column stands for them all.
    const auto rows = [&](double width) {
        set(line->width, width);
        const std::vector<float> alpha = coverage([&](auto& image) {
            Render::RenderObject context;
            image = line->filterVideo(context, std::move(image));
        });
        std::vector<float> column;
        for (std::uint32_t y = 0; y < 32; ++y)
            column.push_back(alpha[y * 32 + 5]);
        return column;
    };
    // ぼかし 0: a one-pixel edge.
    const std::vector<float> edge = rows(0);
    // The ramp is blur + 1 long, so a blur of 0 still leaves a divisor of 1. Row 15 lies 0.5 above
    // the centre and (0.5 + 0.5) / 1 keeps it whole; row 16 at −0.5 gives 0.
    EXPECT_EQ(line->getCommonResource()->constants.length, 1.0f);
    for (std::uint32_t y = 0; y < 32; ++y)
        EXPECT_EQ(edge[y], y < 16 ? 1.0f : 0.0f) << y;
    // 幅 −10: rows 11 to 20 go, the rest stays; the edge spreads outwards
    // (rows 10 and 21 keep half).
    const std::vector<float> band = rows(-10);
    // Half the width is −5, which makes the factor smooth(|d| − 5): row 10 has |d| = 5.5 and keeps
    // 0.5, row 11 has 4.5 and keeps nothing, row 9 has 6.5 and keeps all.
    for (std::uint32_t y = 0; y < 32; ++y)
        EXPECT_EQ(band[y], (y >= 11 && y < 21) ? 0.0f : (y == 10 || y == 21) ? 0.5f : 1.0f) << y;
}

// 扇クリッピング's angle steps, constants and shaders.
const char* const kFanOracle = R"(
import math
f = np.float32
h, w = image.shape[0], image.shape[1]
base, sweep = f(base), f(sweep)
if centred:
    if sweep < 0:
        base = base + f(180)
    base = base - sweep / f(2)
if sweep < 0:
    base, sweep = base + sweep, -sweep
ys, xs = np.mgrid[0:h, 0:w]
if sweep == 0:
    out = np.ones((h, w))
elif sweep >= 360:
    out = np.zeros((h, w))
else:
    k = f(0.017453292)
    normal = lambda t: (-np.sin(f(t) * k), np.cos(f(t) * k))
    offset = (-(f(w) * f(0.5) + f(cx)), -(f(h) * f(0.5) + f(cy)))
    ds, de = normal(base), normal(base + sweep + f(180))
    dl = normal(base + sweep * f(0.5) - f(90))
    rng = f(blur + 1) * f(0.5)
    limit = (f(max(0.0, 90 - abs(float(sweep) - 180))) / f(45) + f(1) + f(0.5) * np.sin(sweep * f(0.5) * k)) * rng
    px = xs.astype(f) + f(0.5) + offset[0]
    py = ys.astype(f) + f(0.5) + offset[1]
    s = px * ds[0] + py * ds[1]
    e = px * de[0] + py * de[1]
    l = px * dl[0] + py * dl[1]
    def smooth(t):
        t = np.clip(t, 0, 1)
        return t * t * (3 - 2 * t)
    if sweep < 180:
        out = 1 - smooth((rng - np.maximum(s, e)) / (2 * rng)) * smooth((limit - l) / limit)
    else:
        out = smooth((np.minimum(s, e) + rng) / (2 * rng)) * smooth((l + limit) / limit)
)";

TEST_F(ClipFiltersTest, FanCoverageMatchesTheTranscription)
{
    auto fan = makeFilter<Effect::AngleClipFilter>();
    struct Case {
        double base, sweep, cx, cy, blur;
        bool centred;
    };
    // A negative sweep becomes a positive one from an earlier base, and a centred one first turns
    // the base by 180. So 120 with −60, centred, goes to 300, then 330, and ends as 270 with a
    // sweep of 60. Sweeps under 180 remove the overlap of two half planes, while those from 180 on
    // keep the overlap of two; 170, 180 and 270 test both sides of that switch.
    const Case cases[] = {
        {0, 90, 0, 0, 0, false},   {30, 45, 2.5, -3, 6, false}, {-200, 170, 0, 0, 3, false},
        {10, 180, 1, 1, 2, false}, {0, 270, 0, 0, 8, false},    {45, -300, -4, 2, 1, true},
        {120, -60, 0, 0, 4, true}, {0, 90, 0, 0, 20, true},     {90, 359.5, 0, 0, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.base << " " << c.sweep << " " << c.cx << " " << c.cy << " " << c.blur
                                        << " " << c.centred);
        set(fan->baseAngle, c.base);
        set(fan->sweepAngle, c.sweep);
        set(fan->centerX, c.cx);
        set(fan->centerY, c.cy);
        set(fan->blur, c.blur);
        fan->centred.value = c.centred;
        const std::vector<float> alpha = coverage([&](auto& image) {
            Render::RenderObject context;
            Media::ResourceBuffer* original = image.get();
            image = fan->filterVideo(context, std::move(image));
            EXPECT_EQ(image.get(), original);
        });
        const std::vector<float> expected = oracle(kFanOracle, white(),
                                                   {{"base", c.base},
                                                    {"sweep", c.sweep},
                                                    {"cx", c.cx},
                                                    {"cy", c.cy},
                                                    {"blur", c.blur},
                                                    {"centred", c.centred ? 1 : 0}});
        TestSupport::expectHalfNear(alpha, expected, 2);
    }
}

TEST_F(ClipFiltersTest, FanSweepsByTheirEffect)
{
    auto* fan = Effect::EffectService::getDefaultEffect<Effect::AngleClipFilter>();
    const auto draw = [&](float base, float sweep, std::int32_t blur, bool centred) {
        return coverage([&](auto& image) { fan->drawClip(image, base, sweep, 0, 0, blur, centred); });
    };
    // 0 keeps everything; −360 clears colour and alpha.
    EXPECT_THAT(draw(30, 0, 1, false), testing::Each(1.0f));
    {
        // Three different colour values show that colour is cleared along with alpha. The sweep of
        // −360 is turned into a full 360 from a base of −360.
        auto image = upload(solid(4, 4, {0.5f, 0.25f, 1, 1}));
        fan->drawClip(image, 0, -360, 0, 0, 1, false);
        EXPECT_THAT(readBack(*image).rgba, testing::Each(0.0f));
    }
    // Base 0, sweep 90, no blur: exactly the upper-left quadrant goes.
    const std::vector<float> quadrant = draw(0, 90, 0, false);
    for (std::uint32_t y = 0; y < 32; ++y)
        for (std::uint32_t x = 0; x < 32; ++x)
            EXPECT_EQ(quadrant[y * 32 + x], x < 16 && y < 16 ? 0.0f : 1.0f) << x << "," << y;
    // Centred on 90 (up) over 90: from 45 to 135 degrees, the upper wedge
    // between the diagonals.
    const std::vector<float> wedge = draw(90, 90, 0, true);
    for (std::uint32_t y = 0; y < 32; ++y)
        for (std::uint32_t x = 0; x < 32; ++x) {
            const float px = static_cast<float>(x) + 0.5f - 16, py = static_cast<float>(y) + 0.5f - 16;
            // Pixel centres lie at halves, so these differences are whole numbers: 0 and 1 are
            // skipped, and from 2 on a pixel is at least 1.41 from the diagonal, well past the
            // ramp's 0.5.
            if (std::abs(std::abs(px) - std::abs(py)) < 1.5f)
                continue; // the diagonals' edge pixels
            EXPECT_EQ(wedge[y * 32 + x], py < 0 && std::abs(px) < -py ? 0.0f : 1.0f) << x << "," << y;
        }
    // A negative sweep starts that much earlier.
    EXPECT_EQ(draw(0, -90, 2, false), draw(-90, 90, 2, false));
}

} // namespace
