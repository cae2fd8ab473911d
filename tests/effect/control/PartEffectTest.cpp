// The partial filter on the headless device: a scene holds the partial
// filter object with an inverting test filter after it, so the filtered
// picture differs from the frame everywhere; masks, sizes, aspects and the
// masked draw's edge are compared with a numpy transcription of the draw
// (bilinear mask sample, luminance, blend 6 or 5).

#include "edit/Object.h"
#include "edit/Scene.h"
#include "effect/filter/BokashiFilter.h"
#include "effect/object/PartEffect.h"
#include "effect/object/SceneChange.h"
#include "render/ResourceCache.h"

#include "effect/control/BlurStandIns.h"
#include "effect/control/ControlFixture.h"
#include "support/ThrownText.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

using Effect::PartEffect;
using TestSupport::Picture;

// Inverts the premultiplied colour (a − rgb) and optionally grows the image
// by a transparent margin on every side.
class InvertFilter : public Effect::EffectBase {
public:
    explicit InvertFilter(std::uint32_t margin = 0)
        : EffectBase(L"反転テスト", Effect::EffectType::Filter, Effect::EffectMedia::Video), margin_(margin)
    {
    }
    // Reads the texture back as floats, inverts on the CPU and uploads into a new buffer, and the
    // input image is released on return. With margin 10 a 64 × 64 image becomes 84 × 84 and source
    // pixel (0, 0) lands at (10, 10).
    std::unique_ptr<Media::ResourceBuffer> filterVideo(Render::RenderObject&,
                                                       std::unique_ptr<Media::ResourceBuffer> image) override
    {
        const std::uint32_t w = image->getWidth();
        const std::uint32_t h = image->getHeight();
        const std::vector<float> in = image->texture->readFloat();
        const std::uint32_t ow = w + 2 * margin_;
        const std::uint32_t oh = h + 2 * margin_;
        // The zero fill is what makes the margin transparent, since the loop below writes only the
        // inner w × h area.
        std::vector<float> out(static_cast<std::size_t>(ow) * oh * 4, 0.0f);
        for (std::uint32_t y = 0; y < h; ++y)
            for (std::uint32_t x = 0; x < w; ++x) {
                const float* s = &in[(y * w + x) * 4];
                float* d = &out[((y + margin_) * ow + x + margin_) * 4];
                // Subtracting from alpha rather than from 1 keeps a premultiplied colour within 0
                // to alpha: at alpha 1, 0.25 becomes 0.75.
                d[0] = s[3] - s[0];
                d[1] = s[3] - s[1];
                d[2] = s[3] - s[2];
                d[3] = s[3];
            }
        auto buffer = std::make_unique<Media::ResourceBuffer>(ow, oh);
        buffer->texture->upload(out.data(), Platform::GpuPixelLayout::Float);
        return buffer;
    }
    // The margin is passed on so that an instance made from this one grows the image by the same
    // amount.
    std::shared_ptr<EffectBase> create() override { return std::make_shared<InvertFilter>(margin_); }

private:
    std::uint32_t margin_;
};

// A test sets the item values on part, calls draw() and compares the frame with gradient(),
// inverted() or the numpy result of expected(). Both pictures are computed on the CPU, so they
// don't depend on the draw being tested.
class PartEffectTest : public ControlTest::ControlFixture {
protected:
    static constexpr std::uint32_t kSide = 64;

    // Runs before each test and is called again inside tests that need a fresh start: it replaces
    // part, scene, object and frame, so item values and drawn pixels are reset. margin and cache
    // are left as they are.
    void SetUp() override
    {
        part = makeFilter<PartEffect>();
        scene = std::make_shared<Edit::Scene>(0);
        scene->setFrameSize(kSide, kSide);
        object = std::make_shared<Edit::Object>();
        object->start = 0;
        object->end = 10;
        object->layerIndex = 0;
        // margin is read here, so a test that changes it must call SetUp() again before drawing.
        object->effects = {part, std::make_shared<InvertFilter>(margin)};
        scene->addObject(object);
        frame = makeFrame(kSide, kSide, gradient().rgba);
    }

    // Red follows x and green follows y, so a shifted result shows up. Blue is 0.25 throughout and
    // inverts to 0.75, which makes filtered and original pixels differ at every position.
    static Picture gradient()
    {
        Picture picture{kSide, kSide, {}};
        for (std::uint32_t y = 0; y < kSide; ++y)
            for (std::uint32_t x = 0; x < kSide; ++x)
                picture.rgba.insert(picture.rgba.end(),
                                    {static_cast<float>(x) / 64.0f, static_cast<float>(y) / 64.0f, 0.25f, 1.0f});
        return picture;
    }
    static Picture inverted(const Picture& picture)
    {
        Picture out = picture;
        for (std::size_t i = 0; i < out.rgba.size(); i += 4)
            for (int c = 0; c < 3; ++c)
                out.rgba[i + c] = picture.rgba[i + 3] - picture.rgba[i + c];
        return out;
    }

    // The context borrows raw pointers to the scene, object, frame and cache owned by the fixture,
    // so one made before a further SetUp() must not be used after it. Frame 0 and layer 0 match
    // the object's start and layerIndex.
    Render::RenderObject context()
    {
        Render::RenderObject made = makeContext();
        made.scene = scene.get();
        made.layerIndex = 0;
        made.frame = 0;
        made.setCurrentObject(object.get());
        made.frameBuffer = frame.get();
        made.device = &direct3D();
        made.resourceCache = &cache;
        return made;
    }

    // controlVideo changes the frame in place, so a second draw() without SetUp() starts from the
    // picture the first one left.
    Picture draw()
    {
        Render::RenderObject made = context();
        part->controlVideo(made);
        return {frame->width, frame->height, frame->texture->readFloat()};
    }

    // The transcription of the masked draw with the mask read back.
    std::vector<float> expected(const Picture& maskPicture, double x, double y, double maskWidth, double maskHeight,
                                double degrees, bool invert)
    {
        const Picture before = gradient();
        // The oracle takes a single image, so the mask is stacked under the frame: a 32 × 32 mask
        // gives a 64 × 96 input. The script cuts the two apart again using S, MW and MH.
        Picture input = before;
        input.height += maskPicture.height;
        // The mask rows follow, padded to the frame's width.
        for (std::uint32_t row = 0; row < maskPicture.height; ++row)
            for (std::uint32_t column = 0; column < kSide; ++column)
                for (int c = 0; c < 4; ++c)
                    input.rgba.push_back(column < maskPicture.width ? maskPicture.at(column, row, c) : 0.0f);
        // Each frame pixel is mapped back into the mask: offset from the centre, rotated by the
        // opposite angle, divided by the drawn size. With a 32-wide mask drawn 32 wide at X = 0
        // and no rotation, px = 32 gives qx = 0.5, u = 0.515625 and tx = 16, exactly on a texel.
        // Texels outside the mask count as zero, so the edge fades over the bilinear step instead
        // of repeating the border.
        const std::string body =
            fmt::format("S = {}\nMW = {}\nMH = {}\n", kSide, maskPicture.width, maskPicture.height) +
            R"(
import math
frame = image[:S]
mask = image[S:S + MH, :MW]
filtered = frame.copy(); filtered[:, :, :3] = frame[:, :, 3:4] - frame[:, :, :3]
def texel(ix, iy):
    if 0 <= ix < MW and 0 <= iy < MH: return mask[iy, ix]
    return np.zeros(4)
s, c = math.sin(angle), math.cos(angle)
out = frame.copy()
for py in range(S):
    for px in range(S):
        qx, qy = px + 0.5 - S / 2 - X, py + 0.5 - S / 2 - Y
        u = (c * qx + s * qy) / w + 0.5
        v = (-s * qx + c * qy) / h + 0.5
        tx, ty = u * MW - 0.5, v * MH - 0.5
        x0, y0 = math.floor(tx), math.floor(ty)
        fx, fy = tx - x0, ty - y0
        sample = (texel(x0, y0) * (1 - fx) * (1 - fy) + texel(x0 + 1, y0) * fx * (1 - fy)
                  + texel(x0, y0 + 1) * (1 - fx) * fy + texel(x0 + 1, y0 + 1) * fx * fy)
        m = 0.299 * sample[0] + 0.587 * sample[1] + 0.114 * sample[2]
        if invert: m = 1 - m
        out[py, px] = filtered[py, px] * m + frame[py, px] * (1 - m)
)";
        return oracle(body, input,
                      {{"X", x},
                       {"Y", y},
                       {"w", maskWidth},
                       {"h", maskHeight},
                       {"angle", degrees * std::numbers::pi / 180},
                       {"invert", invert}});
    }

    // A size mismatch ends the helper at once, as the loop indexes both vectors together. wrong
    // grows only on a mismatch and stops the messages after five, so a wholly wrong picture
    // doesn't flood the log.
    static void expectNear(const std::vector<float>& actual, const std::vector<float>& wanted, float tolerance,
                           const std::string& what)
    {
        ASSERT_EQ(actual.size(), wanted.size()) << what;
        int wrong = 0;
        for (std::size_t i = 0; i < actual.size(); ++i)
            if (std::abs(actual[i] - wanted[i]) > tolerance && ++wrong <= 5)
                ADD_FAILURE() << what << ": value " << i << " (pixel " << i / 4 % kSide << ", " << i / 4 / kSide
                              << ") is " << actual[i] << ", expected " << wanted[i];
    }

    // The mask of the current item at side × side, read back.
    Picture maskAt(std::int32_t side)
    {
        // The mask depends on part's current items, so mask.index has to be set before this is
        // called.
        Render::RenderObject made = context();
        auto mask = part->mask.getMaskBuffer(made, side, side);
        EXPECT_TRUE(mask);
        // A null mask has already been recorded as a failure above; the empty picture just avoids
        // dereferencing it.
        return mask ? readBack(*mask) : Picture{};
    }

    std::uint32_t margin = 0;
    std::shared_ptr<PartEffect> part;
    std::shared_ptr<Edit::Scene> scene;
    std::shared_ptr<Edit::Object> object;
    std::unique_ptr<Media::RenderBuffer> frame;
    Render::ResourceCache cache;
    // Looser than the 1/1024 used where the whole frame is filtered or kept, because here the
    // result also depends on mask sampling and blending.
    static constexpr float kTolerance = 1.0f / 128.0f;
};

// Figure 0 covers the whole frame, while size 0 or an aspect of 100 or −100 shrinks the mask to
// nothing. invert swaps the outcome, so an empty mask with invert on filters everything.
TEST_F(PartEffectTest, BackgroundAndDegenerateMasksFilterAllOrNothing)
{
    const Picture original = gradient();
    const Picture whole = inverted(original);
    struct Case {
        std::int32_t figure;
        double size;
        double aspect;
        bool invert;
        bool filtered;
    };
    for (const Case& c : {Case{0, 100, 0, false, true}, Case{0, 100, 0, true, false}, Case{1, 0, 0, false, false},
                          Case{1, 0, 0, true, true}, Case{1, 100, 100, false, false}, Case{1, 100, -100, true, true},
                          Case{1, 100, 100, true, true}}) {
        // Needed for each case, since the previous draw() has already altered the frame.
        SetUp();
        part->mask.index = c.figure;
        set(part->size, c.size);
        set(part->aspect, c.aspect);
        part->invert.value = c.invert;
        const Picture result = draw();
        expectNear(result.rgba, (c.filtered ? whole : original).rgba, 1.0f / 1024,
                   fmt::format("figure {} size {} aspect {} invert {}", c.figure, c.size, c.aspect, c.invert));
    }
}

// Compares position, rotation, both aspect signs and inversion with the transcription over the
// full frame, then spot-checks single pixels whose side of the square is known by hand.
TEST_F(PartEffectTest, SquareMaskFiltersInsideAndItsEdgeFollowsTheTranscription)
{
    struct Case {
        double x, y, size, aspect, degrees;
        bool invert;
    };
    for (const Case& c : {Case{0, 0, 32, 0, 0, false}, Case{0, 0, 32, 0, 0, true}, Case{6, -7, 32, 0, 30, false},
                          Case{0, 0, 32, 50, 0, false}, Case{0, 0, 32, -50, 0, false}}) {
        SetUp();
        part->mask.index = 1;
        set(part->x, c.x);
        set(part->y, c.y);
        set(part->size, c.size);
        set(part->aspect, c.aspect);
        set(part->rotation, c.degrees);
        part->invert.value = c.invert;
        const Picture maskPicture = maskAt(static_cast<std::int32_t>(c.size));
        // k scales the mask so that its longer side equals size. Aspect then shortens one side
        // only: for a 32 × 32 mask, 50 gives w = 16 with h kept, and −50 gives h = 16 with w kept.
        const double k = c.size / std::max(maskPicture.width, maskPicture.height);
        double w = maskPicture.width * k;
        double h = maskPicture.height * k;
        if (c.aspect > 0)
            w *= 1 - c.aspect / 100;
        if (c.aspect < 0)
            h *= 1 + c.aspect / 100;
        const Picture result = draw();
        expectNear(result.rgba, expected(maskPicture, c.x, c.y, w, h, c.degrees, c.invert), kTolerance,
                   fmt::format("x {} y {} aspect {} angle {} invert {}", c.x, c.y, c.aspect, c.degrees, c.invert));
    }
    // Inside the centred square filtered, outside kept.
    SetUp();
    part->mask.index = 1;
    set(part->size, 32);
    const Picture result = draw();
    const Picture whole = inverted(gradient());
    EXPECT_NEAR(result.at(32, 32, 0), whole.at(32, 32, 0), kTolerance);
    // The centred 32-pixel square spans 16 to 48 on both axes, so (4, 4) is well clear of its
    // edge.
    EXPECT_NEAR(result.at(4, 4, 0), gradient().at(4, 4, 0), kTolerance);
    // Aspect 50 halves the width: x = 32 ± 12 now outside.
    SetUp();
    part->mask.index = 1;
    set(part->size, 32);
    set(part->aspect, 50);
    const Picture narrow = draw();
    // The narrowed square spans x from 24 to 40 and still y from 16 to 48, so (20, 32) has dropped
    // out while (32, 20) remains inside.
    EXPECT_NEAR(narrow.at(20, 32, 0), gradient().at(20, 32, 0), kTolerance);
    EXPECT_NEAR(narrow.at(32, 20, 0), whole.at(32, 20, 0), kTolerance);
}

// The block is copied to raw bytes and read by offset, so reordering or resizing a field fails
// here even if makeConstant computes the same values.
TEST_F(PartEffectTest, ConstantBlockLayout)
{
    const PartEffect::Constant constant = PartEffect::makeConstant(3, -4, 64, 48, 10, -6, 20, 40, std::numbers::pi / 6);
    std::uint8_t bytes[32];
    std::memcpy(bytes, &constant, 32);
    auto intAt = [&](int offset) {
        std::int32_t v;
        std::memcpy(&v, bytes + offset, 4);
        return v;
    };
    auto floatAt = [&](int offset) {
        float v;
        std::memcpy(&v, bytes + offset, 4);
        return v;
    };
    EXPECT_EQ(intAt(0), 3);
    EXPECT_EQ(intAt(4), -4);
    // Half the size plus the position, negated: −(64 / 2 + 10) = −42, and below −(48 / 2 − 6) =
    // −18.
    EXPECT_FLOAT_EQ(floatAt(8), -42.0f);
    EXPECT_FLOAT_EQ(floatAt(12), -18.0f);
    // The mask sizes 20 and 40 are stored as reciprocals.
    EXPECT_FLOAT_EQ(floatAt(16), 1.0f / 20);
    EXPECT_FLOAT_EQ(floatAt(20), 1.0f / 40);
    // Sine then cosine of the angle: for π/6 these are 0.5 and √3 / 2.
    EXPECT_FLOAT_EQ(floatAt(24), 0.5f);
    EXPECT_NEAR(floatAt(28), std::sqrt(3.0f) / 2, 1e-6);
}

TEST_F(PartEffectTest, GrownFilterResultIsDrawnBackCentred)
{
    // The automatic SetUp() has already built the filter with margin 0, so the fixture is rebuilt
    // after the change. The filter then returns 84 × 84 for a 64 × 64 frame, and the result
    // matches only if the 10-pixel margin falls outside the frame on each side.
    margin = 10;
    SetUp();
    part->mask.index = 0;
    const Picture result = draw();
    expectNear(result.rgba, inverted(gradient()).rgba, 1.0f / 1024, "grown by 10 on each side");
}

TEST_F(PartEffectTest, GreyImageMaskFiltersAboutHalf)
{
    // The picture is cached as "grey" and the mask names it "*grey" with index −1. Its luminance
    // is 0.5 × (0.299 + 0.587 + 0.114) = 0.5, an even mix of filtered and original.
    cache.insert("grey", makeBuffer(16, 16, filled(256, {0.5f, 0.5f, 0.5f, 1.0f})), 16 * 16 * 8);
    part->mask.index = -1;
    part->mask.path = L"*grey";
    set(part->size, 200);
    const Picture result = draw();
    const Picture original = gradient();
    const Picture whole = inverted(original);
    // Size 200 reaches past the 64-pixel frame, so even x = 5 and x = 60 lie away from the mask's
    // edge.
    for (std::uint32_t x : {5u, 32u, 60u})
        EXPECT_NEAR(result.at(x, 20, 0), (original.at(x, 20, 0) + whole.at(x, 20, 0)) / 2, kTolerance) << x;
}

// The recorder stands in for the registered prototype within its block, and the guard restores the
// saved one on leaving it, even when an ASSERT returns early.
TEST_F(PartEffectTest, MaskBlurAsksTheRegisteredBlur)
{
    part->mask.index = 1;
    set(part->size, 32);
    {
        auto blur = std::make_shared<ControlTest::RecordingBokashi>();
        ControlTest::PrototypeSwap swap(effects(), Effect::BokashiFilter::kName, blur);
        set(part->blur, 4);
        draw();
        set(part->blur, 0);
        draw();
        // Two draws but one call: blur 0 skips the filter. This has to be an ASSERT because
        // calls[0] is read next.
        ASSERT_EQ(blur->calls.size(), 1u);
        EXPECT_EQ(blur->calls[0].range, 4);
        EXPECT_EQ(blur->calls[0].aspect, 0.0f);
        EXPECT_EQ(blur->calls[0].mode, 0);
    }
    {
        // With an effect of another type registered under the blur's name, the draw is expected to
        // throw rather than go on with an unblurred mask.
        ControlTest::PrototypeSwap swap(effects(), Effect::BokashiFilter::kName, makeFilter<Effect::SceneChange>());
        set(part->blur, 4);
        EXPECT_THAT(TestSupport::thrownText([&] { draw(); }), testing::HasSubstr("default effect not found"));
    }
}

} // namespace
