// 振動, 画像ループ, オブジェクト分割 and オフスクリーン描画: the shake against a
// Python transcription, the repeated picture read back, and the pieces the
// two multiplying filters hand to the filters after them and to the output.

#include "edit/Object.h"
#include "edit/Scene.h"
#include "effect/filter/ImageLoop.h"
#include "effect/filter/ObjectDivide.h"
#include "effect/filter/QuakeFilter.h"
#include "effect/filter/TempDraw.h"
#include "media/RenderBuffer.h"
#include "system/SeededHash.h"

#include "support/FilterTest.h"

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

namespace {

using ::testing::ElementsAre;
using TestSupport::Picture;

// A filter that records each call: the piece's size, the instance index and
// count it sees, and its position; it hands the picture on.
class RecordingFilter : public Effect::EffectBase {
public:
    struct Call {
        std::uint32_t width;
        std::uint32_t height;
        std::int32_t index;
        std::int32_t count;
        float x;
        float y;
    };

    // The recorder keeps a reference to the list it is given, so several recorders can write into
    // one list and that list must outlive them all.
    explicit RecordingFilter(std::vector<Call>& calls)
        : EffectBase(L"記録", Effect::EffectType::Filter, Effect::EffectMedia::Video), calls_(calls)
    {
    }
    // A filter made from this one reports into the same list, so calls stay in one order whichever
    // instance handles a piece.
    std::shared_ptr<EffectBase> create() override { return std::make_shared<RecordingFilter>(calls_); }
    std::unique_ptr<Media::ResourceBuffer> filterVideo(Render::RenderObject& object,
                                                       std::unique_ptr<Media::ResourceBuffer> image) override
    {
        // Size and placement are read here, before the image is moved out by the return.
        calls_.push_back({image->getWidth(), image->getHeight(), object.characterIndex, object.characterCount,
                          object.positionX, object.positionY});
        return image;
    }

private:
    std::vector<Call>& calls_;
};

// Gives the multiplying filters a one-object chain to run through. The following filters report to
// calls and the output callback to draws, so a test can match entry k of one list with entry k of
// the other.
class PlacementFiltersTest : public TestSupport::FilterTest {
protected:
    // A context over one object whose chain holds effects, drawing through
    // the recorder: each draw keeps the picture read back and the position.
    Render::RenderObject chainContext(std::vector<std::shared_ptr<Effect::EffectBase>> effects)
    {
        // The fixture keeps its own reference to the object, so it lives on while the returned
        // context is in use. A second call replaces it.
        object_ = std::make_shared<Edit::Object>();
        object_->effects = std::move(effects);
        Render::RenderObject context;
        context.objectChain = std::make_shared<Render::ObjectChain>(Render::ObjectChain{object_});
        context.frameBuffer = &frame_;
        // The callback captures the fixture itself, so the context must not be used once the test
        // has ended.
        context.outputVideo = [this](Render::RenderObject& drawn, Media::RenderBuffer&, Media::ResourceBuffer* image) {
            // The pixels are copied out during the call, so nothing here depends on the image
            // living on. A draw without an image is still recorded, with an empty picture, and so
            // still counts towards the number of draws.
            draws.push_back(
                {image ? readBack(*image) : Picture{}, drawn.positionX, drawn.positionY, drawn.characterIndex});
        };
        return context;
    }

    // A picture whose every pixel tells where it lay: red x / 16, green y / 16.
    static Picture numbered(std::uint32_t width, std::uint32_t height)
    {
        Picture picture{width, height, {}};
        // Rows are appended from y = 0 downwards and x runs fastest, so pixel (x, y) starts at (y
        // * width + x) * 4. Sixteenths are exact in a float, and sizes up to 16 keep both channels
        // below 1.
        for (std::uint32_t y = 0; y < height; ++y)
            for (std::uint32_t x = 0; x < width; ++x)
                picture.rgba.insert(picture.rgba.end(),
                                    {static_cast<float>(x) / 16.0f, static_cast<float>(y) / 16.0f, 0.0f, 1.0f});
        return picture;
    }

    struct Draw {
        Picture picture;
        float x;
        float y;
        std::int32_t index;
    };
    std::vector<Draw> draws;
    std::vector<RecordingFilter::Call> calls;
    // It has no texture until a test calls createTexture2D; the chain contexts pass it on by
    // pointer.
    Media::RenderBuffer frame_;
    std::shared_ptr<Edit::Object> object_;
};

// ---- 振動 ----------------------------------------------------------------------------

// The shake of one case, as written: 64-bit wrapping hash, float32 draws,
// doubles for time and phase. Reads "time start end index layer rate scale X
// Y Z P random complex" per line and prints x y z.
constexpr const char* kShakeOracle = R"(
import sys, math
import numpy as np
M = (1 << 64) - 1
C = [0x137bd137bd137bd1, 0x37bd137bd137bd13, 0x7bd137bd137bd137, 0xbd137bd137bd137b]
def s64(v):
    v &= 0xffffffff
    return (v - (1 << 32)) & M if v & 0x80000000 else v
def seed(n, s):
    n = s64(n); s = s64(s)
    a = (s * 135829 + n * 97553) & M
    b = ((((a << 17) & M) ^ a ^ C[0]) + s) & M
    c = (((b >> 19) ^ b ^ C[1]) + n) & M
    d = ((((c << 41) & M) ^ c ^ C[2]) + s) & M
    return (((d >> 47) ^ d ^ C[3]) + n) & M
def draw(e):
    e = (e * 97555 - (e // 135829) * 135829) & M
    e = ((e << 17) & M) ^ e ^ C[0]
    e = (e >> 19) ^ e ^ C[1]
    e = ((e << 41) & M) ^ e ^ C[2]
    e = (e >> 47) ^ e ^ C[3]
    return e, float(np.float32(e % 4294967297) * np.float32(2.3283064e-10))
def octave(t, start, end, index, layer, rate, scale, X, Y, Z, p, o, rnd):
    q = t / (p * scale / rate)
    n = int(math.trunc(q))
    f = q - math.trunc(q)
    s = ((end << 4) & 0xffffffff) ^ (index & 0xffffffff)
    s = ((s << 4) & 0xffffffff) ^ (start & 0xffffffff)
    s = ((s << 8) & 0xffffffff) ^ (o & 0xffffffff) ^ (layer & 0xffffffff)
    x = f * math.pi + (math.pi if n % 2 else 0.0)
    if rnd:
        w = math.cos(x) if p == 1 else math.sin(x)
        e = seed(n, s)
        out = []
        for S in (X, Y, Z):
            e, r = draw(e)
            out.append(r * (S * w))
        return out
    return [X * math.sin(x), Y * math.sin(x), Z * math.sin(x)]
for line in sys.stdin:
    w = line.split()
    time = float(w[0]); start, end, index, layer, rate, scale = (int(v) for v in w[1:7])
    X, Y, Z = (float(np.float32(float(v))) for v in w[7:10])
    P, rnd, cpx = int(w[10]), int(w[11]), int(w[12])
    t = (time - start) * scale / rate
    total = [0.0, 0.0, 0.0]
    if not cpx:
        total = octave(t, start, end, index, layer, rate, scale, X, Y, Z, P, 0, rnd)
    else:
        p, o, k = P, 0, 1.0
        while p >= 1:
            v = octave(t, start, end, index, layer, rate, scale, X, Y, Z, p, o, rnd)
            total = [a + b / k for a, b in zip(total, v)]
            o += 3571; k *= 2; p = (p * 2) >> 2
    print('%r %r %r' % tuple(total))
)";

// The fields stand in the order in which the oracle reads a line, and the cases fill them by
// position, so a field moved here must also move in every case list. Frames per second are rate /
// scale: 30000 and 1001 give about 29.97.
struct ShakeCase {
    // A frame number on the same count as start, so the shake depends on time - start. It may lie
    // between two frames, as 7.5 does.
    double time;
    std::int32_t start;
    std::int32_t end;
    std::int32_t index;
    std::int32_t layer;
    std::int32_t rate;
    std::int32_t scale;
    double x, y, z;
    // Length in frames of one half swing: the phase runs from 0 to pi over it, and the next half
    // swing has the opposite sign.
    std::int32_t period;
    bool random;
    bool complex;
};

// Runs the same ShakeCase through the filter and through the Python transcription, so that the two
// results can be compared axis by axis.
class QuakeTest : public PlacementFiltersTest {
protected:
    // Builds a new filter, object and context for each call, so no filter state passes from one
    // case to the next. The scene is shared, but its rate is set again each time.
    std::array<double, 3> offsetOf(const ShakeCase& c)
    {
        auto quake = makeFilter<Effect::QuakeFilter>();
        set(quake->x, c.x);
        set(quake->y, c.y);
        set(quake->z, c.z);
        set(quake->period, c.period);
        quake->randomStrength.value = c.random;
        quake->complex.value = c.complex;
        // The context gets a plain pointer to this object, so the local shared pointer has to last
        // until getOffset has returned.
        auto object = std::make_shared<Edit::Object>();
        object->start = c.start;
        object->end = c.end;
        scene_.setVideoRate(c.rate, c.scale);
        Render::RenderObject context;
        context.scene = &scene_;
        context.object = object.get();
        context.layerIndex = c.layer;
        context.characterIndex = c.index;
        context.setTime(c.time);
        return quake->getOffset(context);
    }

    // Sends all cases to a single Python run, one line per case, and returns the offsets in the
    // same order, so row i belongs to case i.
    static std::vector<std::array<double, 3>> oracleOf(const std::vector<ShakeCase>& cases)
    {
        std::string input;
        for (const ShakeCase& c : cases)
            input += fmt::format("{} {} {} {} {} {} {} {} {} {} {} {} {}\n", c.time, c.start, c.end, c.index, c.layer,
                                 c.rate, c.scale, c.x, c.y, c.z, c.period, c.random ? 1 : 0, c.complex ? 1 : 0);
        std::istringstream text(TestSupport::runPython(kShakeOracle, input));
        // The rows start as zeros. If the script prints too little, the remaining rows stay zero
        // and the comparison fails for each case whose shake is not close to zero.
        std::vector<std::array<double, 3>> out(cases.size());
        for (auto& row : out)
            text >> row[0] >> row[1] >> row[2];
        return out;
    }

    Edit::Scene scene_{0};
};

TEST(ShakeHash, ThreeDrawsOfTheTwoValueSeedingGiveTheKnownValues)
{
    struct Row {
        std::int32_t s, n;
        float r[3];
    };
    // The rows cover zero seeds, a change in n alone, and a negative s, which has to be
    // sign-extended to 64 bits before the wrapping arithmetic.
    const Row rows[] = {{0, 0, {0.1440107f, 0.5676467f, 0.6132827f}},
                        {0, 1, {0.2917951f, 0.4074417f, 0.7277482f}},
                        {12345, 7, {0.5256867f, 0.1038621f, 0.8456140f}},
                        {-5, 3, {0.2661557f, 0.5782569f, 0.1319208f}}};
    for (const Row& row : rows) {
        // The seeding takes n first and s second, the reverse of the order in Row. It treats the
        // two differently, so swapping them gives other draws.
        std::uint64_t h = System::SeededHash::seed(row.n, row.s);
        for (float expected : row.r) {
            // The state moves on before it is read, so the seed itself is never used as a draw.
            h = System::SeededHash::next(h);
            // The table holds seven decimals, which is off by up to 5e-8; the tolerance leaves ten
            // times that for float rounding.
            EXPECT_NEAR(System::SeededHash::u(h), expected, 5e-7f) << row.s << " " << row.n;
        }
    }
}

TEST_F(QuakeTest, OffsetsMatchTheTranscriptionAcrossSettingsAndFrames)
{
    // The loops give 7 * 4 * 2 * 2 = 112 cases. The periods differ in how far the complex shake
    // divides them: 1 stays a single octave, 3 gives 3 and 1, 5 gives 5, 2 and 1, and 16 gives 16,
    // 8, 4, 2 and 1.
    std::vector<ShakeCase> cases;
    for (double time : {0.0, 1.0, 7.0, 7.5, 29.0, 30.0, 123.0})
        for (std::int32_t period : {1, 3, 5, 16})
            for (bool random : {true, false})
                for (bool complex : {false, true})
                    cases.push_back({time, 0, 299, 0, 2, 30, 1, 10, -25, 4, period, random, complex});
    // Odd rates, a late start, instances, high layers and a far end frame
    // whose shifts wrap past 32 bits.
    cases.push_back({1001.0, 1000, 40000, 3, 99, 30000, 1001, 10, 10, 0, 1, true, false});
    // 1000 frames into the object with period 100 the quotient is 10, and the complex shake runs
    // through seven octaves: 100, 50, 25, 12, 6, 3 and 1. The end frame is shifted by 16 bits in
    // all, so its high bits are lost.
    cases.push_back({45000.0, 44000, 2000000, 7, 5, 24, 1, 500, -500, 500, 100, true, true});
    // 40000 shifted by 16 bits is 2621440000, which fits in 32 bits but sets the top one, so the
    // seed is negative when read as signed. This checks the sign extension.
    cases.push_back({12.0, 0, 40000, 0, 0, 30, 1, 10, 10, 10, 5, true, true});
    const auto expected = oracleOf(cases);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const auto got = offsetOf(cases[i]);
        for (int axis = 0; axis < 3; ++axis)
            EXPECT_NEAR(got[axis], expected[i][axis], 1e-9)
                << "case " << i << " time " << cases[i].time << " period " << cases[i].period << " axis " << axis;
    }
}

TEST_F(QuakeTest, PeriodOneSwingsEveryFrameWithRandomStrengthAndStaysStillWithout)
{
    // At one frame per second the quotient is whole on every frame.
    for (std::int32_t frame = 0; frame < 12; ++frame) {
        // Rate, scale and period are all 1, so the quotient equals the frame number and the
        // fraction is 0. The phase is then 0 on even frames and pi on odd ones, where the cosine
        // is 1 and -1.
        ShakeCase c{static_cast<double>(frame), 0, 100, 0, 0, 1, 1, 10, 10, 10, 1, true, false};
        const auto now = offsetOf(c);
        c.time += 1.0;
        const auto next = offsetOf(c);
        // The draws are not negative, so the sign comes from the cosine alone, and neighbouring
        // frames must have a negative product on each axis.
        for (int axis = 0; axis < 3; ++axis)
            EXPECT_LT(now[axis] * next[axis], 0.0) << frame << " axis " << axis;
        // Without random strength the sine is used even for period 1. At phases 0 and pi it is
        // zero up to rounding, hence a small bound and not an exact zero. The case has already
        // moved on to frame + 1 here.
        c.random = false;
        for (double value : offsetOf(c))
            EXPECT_LT(std::abs(value), 1e-5) << frame;
    }
}

TEST_F(QuakeTest, ComplexShakeSumsHalvedPeriodsWithHalvedWeightsAndTheirOwnSeeds)
{
    // 周期 5: periods 5, 2 and 1 weighted 1, 1/2, 1/4 with seed offsets 0,
    // 3571 and 7142; the same sum from the single octaves.
    const ShakeCase base{17.0, 3, 90, 1, 4, 30, 1, 10, 20, 30, 5, true, true};
    const double seconds = (base.time - base.start) / 30.0;
    std::array<double, 3> sum{};
    // Each period follows from the one before as (p * 2) >> 2: 5 gives 10 >> 2 = 2, 2 gives 1, and
    // 1 gives 0, which ends the sum.
    const std::array<std::pair<std::int32_t, double>, 3> octaves{{{5, 1.0}, {2, 0.5}, {1, 0.25}}};
    std::int32_t offset = 0;
    for (const auto& [p, weight] : octaves) {
        double whole = 0.0;
        // For period 5, the 14 frames since the start give 14 / 5 = 2.8: n is 2 and the fraction
        // 0.8, so the phase is 0.8 pi.
        const double fraction = std::modf(seconds / (p / 30.0), &whole);
        const auto n = static_cast<std::int32_t>(whole);
        // The fraction starts again at 0 in each period; the half turn added for odd n makes
        // successive half swings alternate in sign.
        const double phase = fraction * M_PI + (n % 2 ? M_PI : 0.0);
        // With period 1 whole frames give a fraction of 0, where the sine would hold the picture
        // still; the cosine is at its peak there.
        const double w = p == 1 ? std::cos(phase) : std::sin(phase);
        std::uint64_t h = System::SeededHash::seed(
            n, Effect::QuakeFilter::octaveSeed(base.end, base.index, base.start, offset, base.layer));
        // The hash state carries on from axis to axis, so x, y and z take the first, second and
        // third draw, and the order of the axes matters.
        for (int axis = 0; axis < 3; ++axis) {
            h = System::SeededHash::next(h);
            sum[axis] += System::SeededHash::u(h) * ((axis == 0 ? 10.0 : axis == 1 ? 20.0 : 30.0) * w) * weight;
        }
        // Added after use, so the first octave has offset 0 and therefore the same seed as the
        // plain shake.
        offset += Effect::QuakeFilter::kOctaveSeedStep;
    }
    const auto got = offsetOf(base);
    for (int axis = 0; axis < 3; ++axis)
        EXPECT_NEAR(got[axis], sum[axis], 1e-9) << axis;
}

TEST_F(QuakeTest, SameFrameShakesAlikeAndAnyDifferingFieldShakesDifferently)
{
    // 30 frames at period 4 give 7.5, the peak of the sine. The x offset is thus far from a zero
    // crossing, where different draws would look alike.
    const ShakeCase base{40.0, 10, 200, 0, 3, 30, 1, 10, 10, 10, 4, true, false};
    const auto reference = offsetOf(base);
    // The comparison is exact: the offset must follow from the case alone, even though each call
    // uses a new filter and object.
    EXPECT_EQ(offsetOf(base), reference);
    // Each row changes one field of the base. A different start also changes the elapsed time, 29
    // frames in place of 30, so there the phase changes along with the seed.
    const std::vector<std::pair<const char*, ShakeCase>> others = {
        {"layer", {40.0, 10, 200, 0, 4, 30, 1, 10, 10, 10, 4, true, false}},
        {"start", {40.0, 11, 200, 0, 3, 30, 1, 10, 10, 10, 4, true, false}},
        {"end", {40.0, 10, 201, 0, 3, 30, 1, 10, 10, 10, 4, true, false}},
        {"instance", {40.0, 10, 200, 1, 3, 30, 1, 10, 10, 10, 4, true, false}}};
    for (const auto& [what, other] : others)
        EXPECT_NE(offsetOf(other)[0], reference[0]) << what;
}

TEST_F(QuakeTest, FilterAddsTheOffsetToThePositionAndHandsThePictureOn)
{
    auto quake = makeFilter<Effect::QuakeFilter>();
    set(quake->z, 7);
    // Neither a scene nor an object is set, so this also relies on getOffset working with a
    // context that has only a time.
    Render::RenderObject context;
    context.setTime(3.0);
    context.positionX = 100.0f;
    context.positionZ = -1.0f;
    // Taken before filterVideo, so the expected positions come from a context that the filter has
    // not yet changed.
    const auto offset = quake->getOffset(context);
    auto image = upload(solid(2, 2, {1, 1, 1, 1}));
    // Kept only to compare addresses, since the unique pointer is moved into the filter.
    Media::ResourceBuffer* original = image.get();
    EXPECT_EQ(quake->filterVideo(context, std::move(image)).get(), original);
    EXPECT_FLOAT_EQ(context.positionX, 100.0f + static_cast<float>(offset[0]));
    EXPECT_FLOAT_EQ(context.positionY, static_cast<float>(offset[1]));
    EXPECT_FLOAT_EQ(context.positionZ, -1.0f + static_cast<float>(offset[2]));
    // Makes sure there was a shake to add; with a zero offset the checks above would pass for a
    // filter that did nothing.
    EXPECT_NE(offset[2], 0.0);
}

// ---- 画像ループ ------------------------------------------------------------------------

TEST_F(PlacementFiltersTest, ImageLoopOnceIsANewEqualImageAndTwiceRepeatsThePicture)
{
    // Width and height differ, so exchanged axes would show up in the size as well as in the
    // pixels.
    const Picture input = numbered(4, 3);
    auto loop = makeFilter<Effect::ImageLoop>();
    Render::RenderObject context;
    auto image = upload(input);
    Media::ResourceBuffer* original = image.get();
    auto once = loop->filterVideo(context, std::move(image));
    ASSERT_TRUE(once);
    EXPECT_NE(once.get(), original);
    const Picture same = readBack(*once);
    ASSERT_EQ(same.width, 4u);
    ASSERT_EQ(same.height, 3u);
    for (std::size_t i = 0; i < input.rgba.size(); ++i)
        EXPECT_NEAR(same.rgba[i], input.rgba[i], 1e-3) << i;

    set(loop->columns, 2);
    set(loop->rows, 2);
    // Every output pixel is compared with the input pixel at its coordinates modulo the picture
    // size: (5, 4) must show input (1, 1).
    const Picture twice = run(*loop, input);
    ASSERT_EQ(twice.width, 8u);
    ASSERT_EQ(twice.height, 6u);
    for (std::uint32_t y = 0; y < 6; ++y)
        for (std::uint32_t x = 0; x < 8; ++x)
            for (int c = 0; c < 4; ++c)
                EXPECT_NEAR(twice.at(x, y, c), input.at(x % 4, y % 3, c), 1e-3) << x << "," << y << " c" << c;
}

TEST_F(PlacementFiltersTest, ImageLoopKeepsTheTopRowOnTopAndOffsetsByPictureFractions)
{
    // A red top row over blue.
    Picture input = solid(4, 4, {0, 0, 1, 1});
    // The index has no row term, so it touches row 0 only: red is set and blue cleared.
    for (std::uint32_t x = 0; x < 4; ++x)
        input.rgba[x * 4 + 0] = 1, input.rgba[x * 4 + 2] = 0;
    auto loop = makeFilter<Effect::ImageLoop>();
    set(loop->rows, 2);
    const Picture tall = run(*loop, input);
    ASSERT_EQ(tall.height, 8u);
    EXPECT_NEAR(tall.at(1, 0, 0), 1.0f, 1e-3);
    // Row 4 is the first row of the second tile, so it must be red again, while row 1 checked
    // below must be blue. A flipped picture would fail in both places.
    EXPECT_NEAR(tall.at(1, 4, 0), 1.0f, 1e-3);
    EXPECT_NEAR(tall.at(1, 1, 2), 1.0f, 1e-3);

    // Half a picture across: column x shows the input's column x + 2.
    const Picture ramp = numbered(4, 2);
    auto shifted = makeFilter<Effect::ImageLoop>();
    set(shifted->offsetX, 0.5);
    const Picture out = run(*shifted, ramp);
    // The shift wraps around: the last column, x = 3, shows input column (3 + 2) % 4 = 1.
    for (std::uint32_t x = 0; x < 4; ++x)
        EXPECT_NEAR(out.at(x, 1, 0), ramp.at((x + 2) % 4, 1, 0), 1e-3) << x;
}

TEST_F(PlacementFiltersTest, ImageLoopAsSeparateObjectsDrawsEachTileThroughTheFollowingFilters)
{
    auto loop = makeFilter<Effect::ImageLoop>();
    set(loop->columns, 3);
    set(loop->rows, 2);
    loop->separate.value = true;
    auto recorder = std::make_shared<RecordingFilter>(calls);
    // The chain holds the loop as well as the recorder, so each tile has to continue with the
    // filter after the loop and not start the chain again.
    Render::RenderObject context = chainContext({loop, recorder});
    context.positionX = 5.0f;
    context.characterIndex = 1;
    context.characterCount = 2;
    const Picture input = numbered(4, 2);
    // The tiles have already gone to the output, so a null result leaves the caller with no
    // picture to draw a second time.
    EXPECT_EQ(loop->filterVideo(context, upload(input)), nullptr);

    ASSERT_EQ(draws.size(), 6u);
    ASSERT_EQ(calls.size(), 6u);
    // Tile centres around the object's own position: three columns of width 4 lie at -4, 0 and 4,
    // and two rows of height 2 at -1 and 1. Tiles come row by row, so k % 3 is the column and k /
    // 3 the row.
    const float xs[] = {-4, 0, 4};
    const float ys[] = {-1, 1};
    for (std::int32_t k = 0; k < 6; ++k) {
        SCOPED_TRACE(k);
        EXPECT_FLOAT_EQ(draws[k].x, 5.0f + xs[k % 3]);
        EXPECT_FLOAT_EQ(draws[k].y, ys[k / 3]);
        // The object was instance 1 of 2 and each instance becomes six tiles, so its tiles are
        // numbered 1 * 6 + k, from 6 to 11, out of 2 * 6 = 12.
        EXPECT_EQ(draws[k].index, 6 + k);
        EXPECT_EQ(calls[k].index, 6 + k);
        EXPECT_EQ(calls[k].count, 12);
        EXPECT_EQ(calls[k].width, 4u);
        for (std::size_t i = 0; i < input.rgba.size(); ++i)
            EXPECT_NEAR(draws[k].picture.rgba[i], input.rgba[i], 1e-3) << i;
    }
    EXPECT_EQ(context.characterCount, 12);
    // The caller's context ends one past the last tile's index, 11.
    EXPECT_EQ(context.characterIndex, 12);
    EXPECT_EQ(context.keepTransform, 1);
    // The piece contexts were copies: the position stays.
    EXPECT_FLOAT_EQ(context.positionX, 5.0f);
}

// ---- オブジェクト分割 ------------------------------------------------------------------

TEST_F(PlacementFiltersTest, ObjectDivideCutsByIntegerDivisionsAndPlacesEachPieceWhereItLay)
{
    auto divide = makeFilter<Effect::ObjectDivide>();
    set(divide->columns, 3);
    set(divide->rows, 3);
    auto recorder = std::make_shared<RecordingFilter>(calls);
    Render::RenderObject context = chainContext({divide, recorder});
    const Picture input = numbered(10, 10);
    EXPECT_EQ(divide->filterVideo(context, upload(input)), nullptr);

    ASSERT_EQ(draws.size(), 9u);
    ASSERT_EQ(calls.size(), 9u);
    // The cuts lie at i * 10 / 3 in integers: 0, 3, 6 and 10. The last piece takes the pixel left
    // over, so the sizes are 3, 3 and 4 and the whole picture is covered.
    const std::uint32_t starts[] = {0, 3, 6};
    const std::uint32_t sizes[] = {3, 3, 4};
    for (std::int32_t k = 0; k < 9; ++k) {
        SCOPED_TRACE(k);
        const int i = k % 3;
        const int j = k / 3;
        const Picture& piece = draws[k].picture;
        ASSERT_EQ(piece.width, sizes[i]);
        ASSERT_EQ(piece.height, sizes[j]);
        EXPECT_EQ(calls[k].width, sizes[i]);
        EXPECT_EQ(calls[k].index, k);
        EXPECT_EQ(calls[k].count, 9);
        // The distance from the picture's centre to the piece's centre. For the last column (4 -
        // 10) * 0.5 + 6 = 3: the piece is centred on 8 and the picture on 5.
        EXPECT_FLOAT_EQ(draws[k].x, (static_cast<float>(sizes[i]) - 10) * 0.5f + static_cast<float>(starts[i]));
        EXPECT_FLOAT_EQ(draws[k].y, (static_cast<float>(sizes[j]) - 10) * 0.5f + static_cast<float>(starts[j]));
        // The piece's first pixel is the input's pixel at its corner.
        EXPECT_NEAR(piece.at(0, 0, 0), static_cast<float>(starts[i]) / 16.0f, 1e-3);
        EXPECT_NEAR(piece.at(0, 0, 1), static_cast<float>(starts[j]) / 16.0f, 1e-3);
    }
    EXPECT_EQ(context.keepTransform, 1);
    EXPECT_EQ(context.characterCount, 9);
}

TEST_F(PlacementFiltersTest, ObjectDivideNeverCutsMorePiecesThanPixels)
{
    // 100 columns on a picture 10 pixels wide are cut down to 10, so no piece has zero width and
    // the instance count follows the pieces really made.
    auto divide = makeFilter<Effect::ObjectDivide>();
    set(divide->columns, 100);
    set(divide->rows, 1);
    // Nothing follows the divide in this chain, so the pieces go straight to the output.
    Render::RenderObject context = chainContext({divide});
    EXPECT_EQ(divide->filterVideo(context, upload(numbered(10, 2))), nullptr);
    ASSERT_EQ(draws.size(), 10u);
    for (const Draw& draw : draws) {
        EXPECT_EQ(draw.picture.width, 1u);
        EXPECT_EQ(draw.picture.height, 2u);
    }
    EXPECT_EQ(context.characterCount, 10);
}

// ---- オフスクリーン描画 ----------------------------------------------------------------

TEST_F(PlacementFiltersTest, TempDrawPlacesTheObjectOnAFrameSizedImageOnceAndResetsThePlacement)
{
    // The placed image takes its size from this texture, so it must exist before the filter runs.
    frame_.createTexture2D(64, 48);
    auto draw = makeFilter<Effect::TempDraw>();
    Render::RenderObject context;
    context.frameBuffer = &frame_;
    context.positionX = 10.0f;
    context.positionY = 5.0f;
    auto placed = draw->filterVideo(context, upload(solid(8, 8, {1, 1, 1, 1})));
    ASSERT_TRUE(placed);
    const Picture out = readBack(*placed);
    ASSERT_EQ(out.width, 64u);
    ASSERT_EQ(out.height, 48u);
    // The square's centre lies at the frame's centre moved by the position.
    for (std::uint32_t y = 0; y < 48; ++y)
        for (std::uint32_t x = 0; x < 64; ++x) {
            // The frame's centre is (32, 24); moved by (10, 5) it is (42, 29). Half of the 8 pixel
            // square on each side gives columns 38 to 45 and rows 25 to 32, with y growing
            // downwards.
            const bool inside = x >= 38 && x < 46 && y >= 25 && y < 33;
            ASSERT_NEAR(out.at(x, y, 3), inside ? 1.0f : 0.0f, 1e-3) << x << "," << y;
        }
    EXPECT_EQ(context.pixelAligned, 1);
    EXPECT_EQ(context.cameraSpace, 1);
    // The position is now part of the pixels, so it must be zero in the context, or a later draw
    // would move the picture again.
    EXPECT_EQ(context.positionX, 0.0f);
    EXPECT_EQ(context.positionY, 0.0f);

    // A second one hands its input on untouched.
    auto second = makeFilter<Effect::TempDraw>();
    Media::ResourceBuffer* same = placed.get();
    // This filter is new but the context is the one the first left behind, so its restraint cannot
    // come from state kept in the filter object.
    EXPECT_EQ(second->filterVideo(context, std::move(placed)).get(), same);
}

} // namespace
