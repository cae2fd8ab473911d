// The scene change on the headless device: the type list and the shown
// items, the progress, the failures of the control step, and each built-in
// transition and the wipe read back and compared with numpy transcriptions
// (the before picture stacked above the after picture, and the wipe mask
// below them, in one input).

#include "edit/EditService.h"
#include "edit/Object.h"
#include "edit/Scene.h"
#include "edit/UpdateSection.h"
#include "effect/filter/BlurFilter.h"
#include "effect/filter/BokashiFilter.h"
#include "effect/object/SceneChange.h"
#include "effect/object/SceneChangeScript.h"
#include "plugin/script/ScriptPlugin.h"
#include "plugin/script/ScriptService.h"
#include "render/RenderVideoWorker.h"
#include "resource/ResourceService.h"
#include "setting/SettingService.h"
#include "setting/SettingTestEnvironment.h"

#include "effect/control/BlurStandIns.h"
#include "effect/control/ControlFixture.h"
#include "support/LogCapture.h"
#include "support/ThrownText.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>

namespace {

using Effect::SceneChange;
using TestSupport::Picture;

// A previous frame of another kind than the video worker's.
struct ForeignBuffer : Render::PreInputBuffer {};

// Pixel tests run a transition directly through runTransition and compare the frame read back with
// a numpy oracle fed the same pictures; only the control step tests go through controlVideo. The
// before and after pictures differ in every channel but alpha, so a pixel taken from the wrong
// picture or the wrong place changes the result.
class SceneChangeTest : public ControlTest::ControlFixture {
protected:
    // A frame of W × H: horizontal and vertical gradients in the channels,
    // distinct for before and after, every value exact in half precision.
    static Picture gradient(std::uint32_t width, std::uint32_t height, int seed)
    {
        // Neighbouring pixels differ by at least 1/64 in red along x and in green along y, sixteen
        // times kHalfStep, so sampling one pixel off fails. Seed 1 shifts red by one column and
        // green by two rows and turns blue from 0.25 to 0.75. The pattern repeats every 64 pixels,
        // so rows 64 apart in a taller picture look the same.
        Picture picture{width, height, {}};
        for (std::uint32_t y = 0; y < height; ++y)
            for (std::uint32_t x = 0; x < width; ++x) {
                picture.rgba.push_back(static_cast<float>((x + seed) % 64) / 64.0f);
                picture.rgba.push_back(static_cast<float>((y + 2 * seed) % 64) / 64.0f);
                picture.rgba.push_back(seed ? 0.75f : 0.25f);
                picture.rgba.push_back(1.0f);
            }
        return picture;
    }
    static Picture stack(const std::vector<const Picture*>& pictures)
    {
        // The list must not be empty, and every picture must have the width of the first, because
        // the rows are simply appended. Two pictures of 64 × 48 become one of 64 × 96, which
        // split() cuts apart again in the script.
        Picture stacked{pictures[0]->width, 0, {}};
        for (const Picture* picture : pictures) {
            stacked.height += picture->height;
            stacked.rgba.insert(stacked.rgba.end(), picture->rgba.begin(), picture->rgba.end());
        }
        return stacked;
    }

    // The defaults count in the tests: a Run that sets only its type runs at the middle of the
    // transition, with blur 2 and fixedAspect on.
    struct Run {
        std::int32_t type = 0;
        float progress = 0.5f;
        std::int32_t angle = 0;
        std::int32_t divide = 5;
        std::int32_t blur = 2;
        bool vertical = false;
        bool reverse = false;
        bool fixedAspect = true;
    };

    // Runs one transition from before to after and reads the frame back.
    Picture transition(const Run& run, const Picture& before, const Picture& after)
    {
        auto effect = makeFilter<SceneChange>();
        // The frame starts out holding the after picture and is also the target, so a transition
        // that does nothing returns after unchanged. The wipe test relies on this for a type past
        // the end of the list.
        auto frame = makeFrame(after.width, after.height, after.rgba);
        // The params below hold raw pointers, so this buffer, the frame and the effect must stay
        // alive until runTransition has returned.
        auto beforeBuffer = upload(before);
        SceneChange::SceneChangeParams params;
        params.effect = effect.get();
        params.resource = effect->getCommonResource().get();
        params.before = beforeBuffer.get();
        params.frameBuffer = frame.get();
        params.progress = run.progress;
        params.angle = run.angle;
        params.divide = run.divide;
        params.blur = run.blur;
        params.vertical = run.vertical;
        params.reverse = run.reverse;
        params.fixedAspect = run.fixedAspect;
        effect->runTransition(params, run.type);
        // The size comes from the frame and not from after, so it describes the buffer as the
        // transition left it.
        return {frame->width, frame->height, frame->texture->readFloat()};
    }

    static void expectNear(const std::vector<float>& actual, const std::vector<float>& expected, float tolerance,
                           const std::string& what)
    {
        // A size mismatch ends only this helper, not the calling test. It has to stop here because
        // the loop indexes both vectors by the size of actual.
        ASSERT_EQ(actual.size(), expected.size()) << what;
        int wrong = 0;
        for (std::size_t i = 0; i < actual.size(); ++i)
            if (std::abs(actual[i] - expected[i]) > tolerance && ++wrong <= 5)
                ADD_FAILURE() << what << ": value " << i << " (pixel " << i / 4 << ") is " << actual[i] << ", expected "
                              << expected[i];
    }

    // Half precision values between 0.5 and 1 lie 1/2048 apart, so this allows two such steps of
    // rounding and stays far below the 1/64 step of the gradients.
    static constexpr float kHalfStep = 1.0f / 1024.0f;

    // The numpy preamble: before, after (and mask) from the stacked input.
    static std::string split(int count, std::uint32_t height)
    {
        // The script finds the pictures by rows, so height is that of one picture and not of the
        // stack. With 64, before is rows 0 to 63, after 64 to 127 and the mask 128 to 191. The
        // order must match the order given to stack().
        std::string body = fmt::format("H = {}\nbefore = image[:H]\nafter = image[H:2 * H]\n", height);
        if (count == 3)
            body += "mask = image[2 * H:3 * H]\n";
        body += "W = before.shape[1]\n";
        return body;
    }
};

TEST_F(SceneChangeTest, TypeListHoldsTheTableThenTheWipes)
{
    const auto& list = SceneChange::getTypeList();
    const std::vector<std::wstring> names = {
        L"クロスフェード", L"暗転",     L"ホワイトアウト", L"スライス",     L"ランダムライン", L"スライド", L"押し出し",
        L"スワップ",       L"縮小回転", L"回転",           L"キューブ回転", L"放射ブラー",     L"ぼかし"};
    for (std::size_t i = 0; i < names.size(); ++i)
        EXPECT_EQ(list->getName(static_cast<std::int32_t>(i)), names[i]);
    const Resource::TransitionList& wipes = resources().transitionList;
    // Without a wipe the loop below would pass without checking anything, and the wipe test needs
    // entry 0 of this list.
    ASSERT_GT(wipes.size(), 0u);
    for (std::size_t i = 0; i < wipes.size(); ++i)
        EXPECT_EQ(list->getName(SceneChange::kWipeStart + static_cast<std::int32_t>(i)), wipes[i].name);
    // The total catches an additional entry that neither loop above would look up: 13 fixed names
    // plus one for each wipe.
    EXPECT_EQ(list->names.size(), 13 + wipes.size());
    auto effect = makeFilter<SceneChange>();
    EXPECT_EQ(effect->items.front()->name, L"種類");
    EXPECT_EQ(effect->objectClass, 5);
}

TEST_F(SceneChangeTest, ProgressRunsFromOneStepToOne)
{
    // Progress is (frame - start + 1) / (end - start + 1), limited to 0 to 1. For 100 to 109 the
    // first frame gives 1/10, frame 104 gives 5/10 and the last gives 10/10, so the last frame
    // shows after in full and the first has already moved one step. Frame 120 would give 2.1 and
    // frame 90 would give -0.9, and both are clamped.
    EXPECT_FLOAT_EQ(SceneChange::getProgress(100, 100, 109), 0.1f);
    EXPECT_FLOAT_EQ(SceneChange::getProgress(104, 100, 109), 0.5f);
    EXPECT_FLOAT_EQ(SceneChange::getProgress(109, 100, 109), 1.0f);
    EXPECT_FLOAT_EQ(SceneChange::getProgress(120, 100, 109), 1.0f);
    EXPECT_FLOAT_EQ(SceneChange::getProgress(90, 100, 109), 0.0f);
}

TEST_F(SceneChangeTest, ShownItemsFollowTheTypeAndAChangeAsksForARebuild)
{
    auto effect = makeFilter<SceneChange>();
    struct Case {
        std::int32_t type;
        bool angle, divide, blur, vertical, reverse, fixedAspect;
    };
    // The flags follow the order of the struct: angle, divide, blur, vertical, reverse,
    // fixedAspect. The cross fade shows none of them. The slices and the random lines share divide
    // and vertical, but only the slices can be reversed. Types 13 and 20 both expect the wipe
    // items, reverse and fixedAspect.
    for (const Case& c :
         {Case{0, false, false, false, false, false, false}, Case{3, false, true, false, true, true, false},
          Case{4, false, true, false, true, false, false}, Case{5, true, false, false, false, true, false},
          Case{8, false, false, false, false, true, false}, Case{13, false, false, false, false, true, true},
          Case{20, false, false, false, false, true, true}}) {
        // The value is written directly, without an item event, so the shown flags have to be
        // derived by the explicit call that follows.
        effect->type.value = c.type;
        effect->updateItemVisibility();
        EXPECT_EQ(effect->angle.shown, c.angle) << c.type;
        EXPECT_EQ(effect->divide.shown, c.divide) << c.type;
        EXPECT_EQ(effect->blur.shown, c.blur) << c.type;
        EXPECT_EQ(effect->vertical.shown, c.vertical) << c.type;
        EXPECT_EQ(effect->reverse.shown, c.reverse) << c.type;
        EXPECT_EQ(effect->fixedAspect.shown, c.fixedAspect) << c.type;
    }
    // The return value asks for the rebuild: event type 1 does, type 2 does not. No scope is set
    // on the event here; the flags raised through a scope are checked in
    // ItemChangeRaisesTheRebuildFlags.
    Effect::ItemEvent event;
    event.type = 1;
    EXPECT_TRUE(effect->itemEvent(event));
    event.type = 2;
    EXPECT_FALSE(effect->itemEvent(event));
}

TEST_F(SceneChangeTest, MissingOrForeignBeforeFrameWarnsAndLeavesTheFrame)
{
    auto effect = makeFilter<SceneChange>();
    const Picture after = solid(4, 4, {0, 0, 1, 1});
    auto frame = makeFrame(4, 4, after.rgba);
    Render::RenderObject object = makeContext();
    object.frameBuffer = frame.get();
    struct Case {
        // Held as the base type, so that a null pointer and a buffer of a foreign kind can both
        // stand in for the worker's frame. The two cases must give different messages.
        std::shared_ptr<Render::PreInputBuffer> previous;
        const char* message;
    };
    for (const Case& c : {Case{nullptr, "no before frame buffer"},
                          Case{std::make_shared<ForeignBuffer>(), "invalid before frame buffer"}}) {
        // A fresh capture per case keeps the count of one line from including the warning of the
        // case before.
        TestSupport::LogCapture log;
        object.previousFrame = c.previous;
        effect->controlVideo(object);
        const auto lines = log.lines();
        ASSERT_EQ(lines.size(), 1u) << c.message;
        EXPECT_EQ(lines[0].type, &System::Log::Type::warning);
        EXPECT_EQ(lines[0].function, "Effect::SceneChange::controlVideo");
        EXPECT_EQ(lines[0].message, c.message);
        // Compared exactly and without a tolerance, because the step must return before it draws
        // anything into the frame.
        EXPECT_EQ(frame->texture->readFloat(), after.rgba) << c.message;
    }
}

TEST_F(SceneChangeTest, ControlStepBlendsTheWorkersBeforeFrameAtTheObjectsProgress)
{
    auto effect = makeFilter<SceneChange>();
    auto object = std::make_shared<Edit::Object>();
    object->start = 100;
    object->end = 109;
    // This is the buffer kind the control step accepts as a previous frame, in contrast to
    // ForeignBuffer. The texture has to be created before the 16 pixels are uploaded into it.
    auto previous = std::make_shared<Render::RenderVideoWorker::RenderingBuffer>();
    previous->createTexture2D(4, 4);
    previous->texture->upload(filled(16, {1, 0, 0, 1}).data(), Platform::GpuPixelLayout::Float);
    auto frame = makeFrame(4, 4, filled(16, {0, 0, 1, 1}));
    Render::RenderObject context = makeContext();
    context.object = object.get();
    // Progress comes from the object's range here and not from a parameter: (102 - 100 + 1) / 10.
    // Red before then keeps 0.7 and blue after gets 0.3.
    context.frame = 102; // p = 0.3
    context.frameBuffer = frame.get();
    context.previousFrame = previous;
    effect->controlVideo(context);
    expectNear(frame->texture->readFloat(), filled(16, {0.7f, 0, 0.3f, 1}), kHalfStep, "cross fade");
}

TEST_F(SceneChangeTest, FadesBlendBeforeAfterAndTheColour)
{
    const Picture before = solid(16, 16, {1, 0, 0, 1});
    const Picture after = solid(16, 16, {0, 0, 1, 1});
    struct Case {
        std::int32_t type;
        float progress;
        std::vector<float> expected;
    };
    // Type 0 mixes the two pictures directly. Types 1 and 2 go through black or white in two
    // halves: at 0.25 type 1 is halfway from red to black, (0.5, 0, 0), and at 0.75 type 2 is
    // halfway from white to blue, (0.5, 0.5, 1). At 1.0 each of the three types must give the
    // after picture.
    for (const Case& c :
         {Case{0, 0.3f, {0.7f, 0, 0.3f, 1}}, Case{0, 1.0f, {0, 0, 1, 1}}, Case{1, 0.5f, {0, 0, 0, 1}},
          Case{2, 0.5f, {1, 1, 1, 1}}, Case{1, 0.25f, {0.5f, 0, 0, 1}}, Case{2, 0.75f, {0.5f, 0.5f, 1, 1}},
          Case{1, 1.0f, {0, 0, 1, 1}}, Case{2, 1.0f, {0, 0, 1, 1}}}) {
        Run run;
        run.type = c.type;
        run.progress = c.progress;
        const Picture result = transition(run, before, after);
        expectNear(result.rgba, filled(256, c.expected), kHalfStep, fmt::format("type {} at {}", c.type, c.progress));
    }
    // The middle of a fade through black is black exactly.
    Run middle;
    // Progress stays at its default of 0.5, the turning point, where neither picture may leave a
    // trace; hence the exact comparison.
    middle.type = 1;
    EXPECT_EQ(transition(middle, before, after).rgba, filled(256, {0, 0, 0, 1}));
}

TEST_F(SceneChangeTest, SlicesMatchTheTranscription)
{
    const Picture before = gradient(64, 64, 0);
    const Picture after = gradient(64, 64, 1);
    // Even bands move right or down and odd bands the other way, uncovering the picture under
    // them. With p = 0.3 and W = 64 the offset is int(19.2) = 19, and 5 bands put rows 0 to 12 in
    // band 0. Reversed, after is the moving picture and closes in with q = 0.7, an offset of 44.
    // The offset is truncated, not rounded as in the slide.
    const std::string body = split(2, 64) + R"(
q = 1 - p if reverse else p
n = divide if divide <= H // 2 else H // 2
off = int(W * q)
ox, oy = (0, off) if vertical else (off, 0)
source, under = (after, before) if reverse else (before, after)
out = under.copy()
for py in range(H):
    for px in range(W):
        j = py * n // H
        sx = px + ox * (-1 if j % 2 == 0 else 1)
        i = int(np.floor(sx * n / W))
        sy = py + oy * (-1 if i % 2 == 0 else 1)
        if 0 <= sx < W and 0 <= sy < H:
            out[py, px] = source[sy, px + (sx - px)]
)";
    const Picture input = stack({&before, &after});
    for (bool vertical : {false, true})
        for (bool reverse : {false, true}) {
            Run run;
            run.type = 3;
            run.progress = 0.3f;
            run.divide = 5;
            run.vertical = vertical;
            run.reverse = reverse;
            // The long number is the float 0.3 widened to double, so the script and the effect
            // calculate from the same progress.
            const auto expected = oracle(
                body, input, {{"p", 0.30000001192092896}, {"divide", 5}, {"vertical", vertical}, {"reverse", reverse}});
            expectNear(transition(run, before, after).rgba, expected, kHalfStep,
                       fmt::format("slice vertical {} reverse {}", vertical, reverse));
        }
}

TEST_F(SceneChangeTest, ThousandSlicesOnATwoHundredPixelFrameAreAHundred)
{
    const Picture before = gradient(8, 200, 0);
    const Picture after = gradient(8, 200, 1);
    // The number of bands is limited to half the height so that a band keeps at least two rows:
    // 1000 is cut to 200 / 2 = 100. Asking for 100 directly must therefore give an identical
    // picture.
    Run many;
    many.type = 3;
    many.progress = 0.25f; // off = 2
    many.divide = 1000;
    Run hundred = many;
    hundred.divide = 100;
    const Picture result = transition(many, before, after);
    EXPECT_EQ(result.rgba, transition(hundred, before, after).rgba);
    // Band 0 (rows 0, 1) moves right, band 1 (rows 2, 3) left.
    EXPECT_FLOAT_EQ(result.at(4, 0, 0), before.at(2, 0, 0));
    // At column 4 with an offset of 2, band 0 reads before at column 2 and band 1 at column 6.
    // Rows 2 and 3 are both checked to show that the band is two rows high.
    EXPECT_FLOAT_EQ(result.at(4, 2, 0), before.at(6, 2, 0));
    EXPECT_FLOAT_EQ(result.at(4, 3, 0), before.at(6, 3, 0));
}

TEST_F(SceneChangeTest, RandomLinesFollowThePermutationTexture)
{
    const Picture before = gradient(64, 64, 0);
    const Picture after = gradient(64, 64, 1);
    const std::vector<float> permutation = resources().permutationTexture.get()->texture->readFloat();
    // The texture has 65536 texels, so the division gives the floats per texel. Stepping by that
    // count below takes the first channel of texel k, whatever the number of channels.
    const std::size_t channels = permutation.size() / 65536;
    ASSERT_GE(channels, 1u);
    std::string values = "r = [";
    // For a height of 64 the script limits the bands to 32, so 32 values cover every index k it
    // can form. A taller picture with a larger divide would need more.
    for (std::size_t k = 0; k < 32; ++k)
        values += fmt::format("{}, ", static_cast<double>(permutation[k * channels]));
    values += "]\n";
    // A line switches to after once its value in the texture is below p. The comparison is strict,
    // so a value equal to p still shows before, and both sides are brought to float32 because a
    // double could fall on the other side of the limit.
    const std::string body = split(2, 64) + values + R"(
n = divide if divide <= H // 2 else H // 2
dx, dy = (n, 0) if vertical else (0, n)
out = after.copy()
for py in range(H):
    for px in range(W):
        k = px * dx // W + py * dy // H
        if not (np.float32(r[k]) < np.float32(p)):
            out[py, px] = before[py, px]
)";
    const Picture input = stack({&before, &after});
    for (bool vertical : {false, true})
        for (float p : {0.2f, 0.5f, 0.8f}) {
            Run run;
            run.type = 4;
            run.progress = p;
            run.divide = 7;
            run.vertical = vertical;
            const auto expected =
                oracle(body, input, {{"p", static_cast<double>(p)}, {"divide", 7}, {"vertical", vertical}});
            expectNear(transition(run, before, after).rgba, expected, kHalfStep,
                       fmt::format("random lines vertical {} at {}", vertical, p));
        }
}

TEST_F(SceneChangeTest, SlideAndPushMatchTheTranscription)
{
    // Width and height differ, so that mixing them up in the direction or the offset shows.
    const Picture before = gradient(64, 48, 0);
    const Picture after = gradient(64, 48, 1);
    // The travel ends where the ray at the given angle leaves the frame, with the longer component
    // set to the full width or height. At 30 degrees 48 cos = 41.6 exceeds 64 sin = 32, so vx = 64
    // and vy = 36.95; times 0.375 that rounds to an offset of (24, 14). Angle 90 takes the other
    // branch and gives (0, 18). Reversed, after slides in over before with q = 1 - p.
    const std::string slideBody = split(2, 48) + R"(
import math
q = 1 - p if reverse else p
a = angle * math.pi / 180
if abs(H * math.cos(a)) > abs(W * math.sin(a)):
    vy = W * math.sin(a) / abs(math.cos(a)); vx = W
    if math.cos(a) <= 0: vx = -vx
else:
    vx = H * math.cos(a) / abs(math.sin(a)); vy = H
    if math.sin(a) <= 0: vy = -vy
def lround(v): return int(math.floor(abs(v) + 0.5)) * (1 if v >= 0 else -1)
ox, oy = lround(vx * q), lround(vy * q)
source, under = (after, before) if reverse else (before, after)
out = under.copy()
for py in range(H):
    for px in range(W):
        sx, sy = px + ox, py + oy
        if 0 <= sx < W and 0 <= sy < H:
            out[py, px] = source[sy, sx]
)";
    const Picture input = stack({&before, &after});
    for (int angle : {0, 90, 30})
        for (bool reverse : {false, true}) {
            Run run;
            run.type = 5;
            // 0.375 is exact in binary, so the script can take the plain literal, unlike the 0.3
            // of the slices.
            run.progress = 0.375f;
            run.angle = angle;
            run.reverse = reverse;
            const auto expected = oracle(slideBody, input, {{"p", 0.375}, {"angle", angle}, {"reverse", reverse}});
            expectNear(transition(run, before, after).rgba, expected, kHalfStep,
                       fmt::format("slide {} reverse {}", angle, reverse));
        }
    // Both pictures move together, one frame length apart, and must meet without a gap.
    // Horizontally before reads from px + 24 and fills columns 0 to 39, while after reads from px
    // - 40 and fills the rest. Vertically the sign is turned: before moves down by 18 rows and
    // after fills rows 0 to 17 above it.
    const std::string pushBody = split(2, 48) + R"(
import math
dx, dy = (0, -H) if vertical else (W, 0)
if reverse: dx, dy = -dx, -dy
def lround(v): return int(math.floor(abs(v) + 0.5)) * (1 if v >= 0 else -1)
out = np.zeros_like(after)
for source, (ox, oy) in ((before, (lround(dx * p), lround(dy * p))), (after, (lround(dx * (p - 1)), lround(dy * (p - 1))))):
    for py in range(H):
        for px in range(W):
            sx, sy = px + ox, py + oy
            if 0 <= sx < W and 0 <= sy < H:
                out[py, px] = source[sy, sx]
)";
    for (bool vertical : {false, true})
        for (bool reverse : {false, true}) {
            Run run;
            run.type = 6;
            run.progress = 0.375f;
            run.vertical = vertical;
            run.reverse = reverse;
            const auto expected = oracle(pushBody, input, {{"p", 0.375}, {"vertical", vertical}, {"reverse", reverse}});
            expectNear(transition(run, before, after).rgba, expected, kHalfStep,
                       fmt::format("push vertical {} reverse {}", vertical, reverse));
        }
}

TEST_F(SceneChangeTest, SwapDrawsAfterSmallBehindBeforeThenChangesTheOrder)
{
    // Plain red and blue let a single channel tell which picture is on top at a pixel.
    const Picture before = solid(64, 64, {1, 0, 0, 1});
    const Picture after = solid(64, 64, {0, 0, 1, 1});
    Run early;
    early.type = 7;
    early.progress = 0.1f;
    const Picture first = transition(early, before, after);
    // Before nearly full size covers the centre, after (about half size)
    // shows left of it; the corners are cleared.
    EXPECT_NEAR(first.at(32, 32, 0), 1.0f, kHalfStep);
    // This reads alpha. The frame began as the opaque after picture, so 0 proves that the old
    // content was cleared and not just drawn over.
    EXPECT_NEAR(first.at(0, 0, 3), 0.0f, kHalfStep);
    Run late = early;
    late.progress = 0.9f;
    const Picture second = transition(late, before, after);
    // Late in the swap the order is turned: the centre is pure blue, so after now lies in front of
    // before.
    EXPECT_NEAR(second.at(32, 32, 2), 1.0f, kHalfStep);
    EXPECT_NEAR(second.at(32, 32, 0), 0.0f, kHalfStep);
}

TEST_F(SceneChangeTest, WipeBlendsBeforeByTheTransitionMask)
{
    const Picture before = gradient(64, 64, 0);
    const Picture after = gradient(64, 64, 1);
    // The mask's alpha is the weight of after. With reverse the roles are exchanged and alpha
    // weights before.
    const std::string body = split(3, 64) + R"(
m = mask[:, :, 3:4]
out = before * (1 - m) + after * m if not reverse else before * m + after * (1 - m)
)";
    for (bool reverse : {false, true}) {
        // For reverse the mask is made at 1 - progress, 0.6 instead of 0.4. Together with the
        // exchanged weights the transition still runs from before to after, with the wipe's shape
        // played backwards.
        const float q = reverse ? 0.6f : 0.4f;
        std::unique_ptr<Media::ResourceBuffer> mask;
        // The mask comes from the same transition list the effect uses, so the test checks the
        // blend and not the shape. The arguments 2 and true equal the blur and fixedAspect
        // defaults of Run and must change along with them.
        resources().transitionList[0].createImage(mask, 64, 64, q, 2, true);
        ASSERT_TRUE(mask);
        const Picture maskPicture = readBack(*mask);
        Run run;
        run.type = SceneChange::kWipeStart;
        run.progress = 0.4f;
        run.reverse = reverse;
        const auto expected = oracle(body, stack({&before, &after, &maskPicture}), {{"reverse", reverse}});
        // Twice the usual tolerance is 1/512, still well below the gradient step of 1/64.
        expectNear(transition(run, before, after).rgba, expected, 2 * kHalfStep,
                   fmt::format("wipe reverse {}", reverse));
    }
    TestSupport::LogCapture log;
    Run past;
    // Valid wipes end at kWipeStart + size - 1, so this is the first index without a mask. The
    // effect must warn once and leave after in the frame.
    past.type = SceneChange::kWipeStart + static_cast<std::int32_t>(resources().transitionList.size());
    EXPECT_EQ(transition(past, before, after).rgba, after.rgba);
    const auto lines = log.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].function, "Effect::SceneChange::wipe");
    EXPECT_EQ(lines[0].message, "no scene change mask");
}

TEST_F(SceneChangeTest, BlurTransitionsAskTheRegisteredBlurs)
{
    const Picture before = solid(8, 8, {1, 0, 0, 1});
    const Picture after = solid(8, 8, {0, 0, 1, 1});
    {
        // The recording blur replaces the registered prototype, so the test sees what the
        // transition asks for instead of checking blurred pixels. The block limits how long the
        // swap object lives.
        auto radial = std::make_shared<ControlTest::RecordingRadialBlur>();
        ControlTest::PrototypeSwap swap(effects(), Effect::BlurFilter::kName, radial);
        Run run;
        run.type = 11;
        run.progress = 0.25f;
        transition(run, before, after);
        run.progress = 0.75f;
        transition(run, before, after);
        // The first half blurs before and the second half after. Progress 0.25 and 0.75 lie
        // equally far from the middle, so both ask for the same range of 40.
        ASSERT_EQ(radial->calls.size(), 2u);
        EXPECT_FLOAT_EQ(radial->calls[0].range, 40.0f);
        EXPECT_EQ(radial->calls[0].source, before.rgba);
        EXPECT_FLOAT_EQ(radial->calls[1].range, 40.0f);
        EXPECT_EQ(radial->calls[1].source, after.rgba);
        EXPECT_TRUE(radial->calls[0].fixedSize);
        EXPECT_EQ(radial->calls[0].x, 0.0f);
    }
    {
        auto blur = std::make_shared<ControlTest::RecordingBokashi>();
        ControlTest::PrototypeSwap swap(effects(), Effect::BokashiFilter::kName, blur);
        Run run;
        run.type = 12;
        run.progress = 0.25f;
        const Picture result = transition(run, before, after);
        ASSERT_EQ(blur->calls.size(), 1u);
        EXPECT_EQ(blur->calls[0].range, 200);
        EXPECT_EQ(blur->calls[0].aspect, 0.0f);
        EXPECT_EQ(blur->calls[0].mode, 2);
        // At 0.25 the transition is still in its first half, and the recording blur leaves the
        // pixels as they are, so before comes out unchanged.
        EXPECT_EQ(result.rgba, before.rgba);
    }
    {
        // Another effect under the name: no blur prototype.
        ControlTest::PrototypeSwap swap(effects(), Effect::BokashiFilter::kName, makeFilter<SceneChange>());
        Run run;
        run.type = 12;
        // A registered effect of the wrong kind is treated like a missing one. Unlike a missing
        // wipe mask, which is only logged, this throws out of runTransition.
        EXPECT_THAT(TestSupport::thrownText([&] { transition(run, before, after); }),
                    testing::HasSubstr("default effect not found"));
    }
}

} // namespace

namespace {

// Records what each run was given: the object image read back and the
// progress; the script "fail" throws.
class RecordingEngine : public Plugin::ScriptPlugin {
public:
    RecordingEngine()
    {
        // The script test passes a null engine name and expects its runs to arrive at this engine.
        name = "luaJIT";
        displayName = L"Recording";
    }
    struct Run {
        std::vector<float> image;
        float progress;
    };
    class Instance : public Plugin::ScriptPluginInstance {
    public:
        Instance(RecordingEngine& engine, Effect::EffectBase& effect, Render::RenderObject* object)
            : ScriptPluginInstance(&effect, object), engine_(engine)
        {
        }
        void executeEffect(const std::string& script) override
        {
            engine_.runs.push_back(
                {objectImage ? objectImage->texture->readFloat() : std::vector<float>{}, sceneChangeProgress});
            if (script == "fail")
                throw std::runtime_error("boom");
        }

    private:
        // Only a reference is kept, so the engine must outlive each instance it creates.
        RecordingEngine& engine_;
    };
    std::unique_ptr<Plugin::ScriptPluginInstance> createMovementInstance(const Effect::ScriptMovement&,
                                                                         const Effect::EffectItemNumber&,
                                                                         const Effect::SectionPosition&,
                                                                         const Render::RenderObjectBase&) override
    {
        // The scene change scripts run through createEffectInstance, so these tests need no
        // movement instance.
        return nullptr;
    }
    std::unique_ptr<Plugin::ScriptPluginInstance> createEffectInstance(Effect::EffectBase& effect,
                                                                       Render::RenderObject* object) override
    {
        return std::make_unique<Instance>(*this, effect, object);
    }
    std::vector<Run> runs;
};

TEST_F(SceneChangeTest, ScriptVariantRunsWithTheBeforeCopyAndTheProgress)
{
    Plugin::ScriptService service;
    auto engine = std::make_shared<RecordingEngine>();
    service.registerPlugin(engine);
    Effect::SceneChangeScript effect(L"テスト");
    effect.createResource();
    effect.setScriptText({L"テスト", "transition"}, {}, nullptr, nullptr);
    EXPECT_EQ(effect.type, 4);
    EXPECT_EQ(effect.objectClass, 5);
    EXPECT_STREQ(effect.category, L"シーンチェンジ");

    auto object = std::make_shared<Edit::Object>();
    object->start = 10;
    // Frame 11 of 10 to 13 is the second of four, which gives the progress of 2/4 = 0.5 expected
    // below.
    object->end = 13;
    auto previous = std::make_shared<Render::RenderVideoWorker::RenderingBuffer>();
    previous->createTexture2D(2, 2);
    const std::vector<float> red = filled(4, {1, 0, 0, 1});
    previous->texture->upload(red.data(), Platform::GpuPixelLayout::Float);
    const std::vector<float> blue = filled(4, {0, 0, 1, 1});
    auto frame = makeFrame(2, 2, blue);
    Render::RenderObject context = makeContext();
    context.object = object.get();
    context.frame = 11;
    context.frameBuffer = frame.get();
    context.previousFrame = previous;
    effect.controlVideo(context);
    ASSERT_EQ(engine->runs.size(), 1u);
    // The script is handed the before picture as its object image, while the blue after picture
    // stays in the frame buffer.
    EXPECT_EQ(engine->runs[0].image, red);
    EXPECT_FLOAT_EQ(engine->runs[0].progress, 0.5f);

    TestSupport::LogCapture log;
    // Only the script text is replaced; the effect and the context are used again. The exception
    // must end as one log line, with the frame still blue.
    effect.setScriptText({L"テスト", "fail"}, {}, nullptr, nullptr);
    effect.controlVideo(context);
    EXPECT_EQ(frame->texture->readFloat(), blue);
    auto lines = log.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].function, "Effect::SceneChangeScript::controlVideo");
    EXPECT_EQ(lines[0].message, "script exception: boom");

    // The captured line of the failing script has to go first, or the count of one below would
    // include it.
    log.clear();
    context.previousFrame.reset();
    effect.controlVideo(context);
    lines = log.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].function, "Effect::SceneChangeScript::controlVideo");
    EXPECT_EQ(lines[0].message, "no before frame buffer");
    // The two runs are the working script and the failing one. Without a before frame the script
    // must not be started at all.
    EXPECT_EQ(engine->runs.size(), 2u);
}

TEST_F(SceneChangeTest, AFailingLuaScriptIsLoggedAndTheFrameStays)
{
    Plugin::ScriptService service;
    service.registerPlugin<Plugin::LuaScript>();
    service.registerPlugin<Plugin::LuaJitScript>();
    auto object = std::make_shared<Edit::Object>();
    object->start = 10;
    object->end = 13;
    auto previous = std::make_shared<Render::RenderVideoWorker::RenderingBuffer>();
    previous->createTexture2D(2, 2);
    const std::vector<float> red = filled(4, {1, 0, 0, 1});
    previous->texture->upload(red.data(), Platform::GpuPixelLayout::Float);
    const std::vector<float> blue = filled(4, {0, 0, 1, 1});
    auto frame = makeFrame(2, 2, blue);
    Render::RenderObject context = makeContext();
    context.object = object.get();
    context.frame = 11;
    context.frameBuffer = frame.get();
    context.previousFrame = previous;
    // Both engines must give the same text for the same error, so one expected list serves them
    // both.
    for (const char* engineName : {"lua", "luaJIT"}) {
        Effect::SceneChangeScript effect(L"テスト");
        effect.createResource();
        effect.setScriptText({L"テスト", "error('e')"}, {}, nullptr, engineName);
        TestSupport::LogCapture log;
        effect.controlVideo(context);
        EXPECT_EQ(frame->texture->readFloat(), blue) << engineName;
        std::vector<std::pair<std::string, std::string>> logged;
        // Lines of other types are skipped, so that only the script's report and the warning of
        // the control step are compared.
        for (const auto& line : log.lines())
            if (line.type == &System::Log::Type::script || line.type == &System::Log::Type::warning)
                logged.emplace_back(line.function, line.message);
        const std::vector<std::pair<std::string, std::string>> expected = {
            {"テスト", "e\r\n> error('e')"},
            {"Effect::SceneChangeScript::controlVideo", "script exception: [string \"error('e')\"]:1: e"},
        };
        EXPECT_EQ(logged, expected) << engineName;
    }
}

} // namespace

namespace {

// The before frame request and the refresh flags need the editing and
// setting services and a video worker whose section builder records the
// requests.
class SceneChangeWorkerTest : public ControlTest::ControlFixture {
protected:
    // The worker receives a raw pointer to the edit service, so the service must exist before it.
    // The scene is the current one of the project, fetched or created by its id.
    void SetUp() override
    {
        settings = std::make_unique<Setting::SettingService>(metrics);
        edit = std::make_unique<Edit::EditService>();
        scene = edit->getProject().getOrCreateScene(edit->getCurrentSceneId());
        scene->setFrameSize(8, 6);
        worker = std::make_unique<Render::RenderVideoWorker>(&direct3D(), edit.get());
    }
    // Taken down in the reverse order of SetUp: the worker must go first because it holds a
    // pointer to the edit service.
    void TearDown() override
    {
        worker.reset();
        edit.reset();
        settings.reset();
    }

    // Declared ahead of the metrics and the services, so it is constructed before them and
    // destroyed after them.
    SettingTest::SettingEnvironment environment;
    SettingTest::FakeMetrics metrics;
    std::unique_ptr<Setting::SettingService> settings;
    std::unique_ptr<Edit::EditService> edit;
    std::shared_ptr<Edit::Scene> scene;
    std::unique_ptr<Render::RenderVideoWorker> worker;
};

TEST_F(SceneChangeWorkerTest, BeforeFrameIsAskedAtTheFrameBeforeTheStart)
{
    std::vector<Render::RenderVideoWorker::SectionRequest> requests;
    // The builder only notes the request and renders nothing. It writes to a local vector by
    // reference, which is why the test waits for the worker's tasks before reading it.
    worker->setSectionBuilder(
        [&](Render::RenderVideoWorker&, const Render::RenderVideoWorker::SectionRequest& request) {
            requests.push_back(request);
        });
    auto effect = makeFilter<SceneChange>();
    auto object = std::make_shared<Edit::Object>();
    object->start = 100;
    object->end = 109;
    Render::RenderObject context = makeContext();
    context.scene = scene.get();
    context.object = object.get();
    context.layerIndex = 4;
    context.frame = 103;
    context.videoWorker = worker.get();
    effect->prepareVideo(context);
    // The request is handled as a task of the object thread. Without this wait requests could
    // still be empty, or be written while it is read.
    worker->getObjectThread().waitTasks();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].scene, scene.get());
    // The before picture is the frame just ahead of the start, 100 - 1. The offset of 4 is the
    // distance from there to the current frame, 103 - 99, and the last layer is the one directly
    // under the object's layer 4.
    EXPECT_EQ(requests[0].frame, 99);
    EXPECT_EQ(requests[0].frameOffset, 4);
    EXPECT_EQ(requests[0].lastLayer, 3);
    EXPECT_TRUE(requests[0].nested);
    ASSERT_TRUE(context.previousFrame);
    // The request and the context hold the buffer through different types, whose addresses may
    // differ for one object. Casting both to the common RenderBuffer base makes the comparison one
    // of identity: the worker must draw into the very buffer the control step reads later.
    EXPECT_EQ(static_cast<Media::RenderBuffer*>(requests[0].frameBuffer),
              dynamic_cast<Media::RenderBuffer*>(context.previousFrame.get()));
}

TEST_F(SceneChangeWorkerTest, ItemChangeRaisesTheRebuildFlags)
{
    auto effect = makeFilter<SceneChange>();
    Edit::UpdateSection scope(*edit);
    Effect::ItemEvent event;
    event.type = 1;
    event.scope = &scope;
    EXPECT_TRUE(effect->itemEvent(event));
    // Going through every flag also proves that no others are raised: exactly 1, 4, 5 and 6 are
    // set.
    for (std::size_t flag = 0; flag < Edit::UpdateSection::kFlagCount; ++flag)
        EXPECT_EQ(scope.getFlag(flag), flag == 1 || flag == 4 || flag == 5 || flag == 6) << flag;
}

} // namespace
