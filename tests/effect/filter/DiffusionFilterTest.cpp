// 拡散光: range 0, the canvas under a transparent light, and the light laid
// over the picture against a numpy transcription of the shader.

#include "effect/filter/DiffusionFilter.h"

#include "effect/control/BlurStandIns.h"
#include "support/FilterTest.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using TestSupport::Picture;

// The canvas (the picture in the middle of the blurred image's size) with
// the shader's light drawn over it (premultiplied over). `image` holds the
// blurred light (bh rows) above the picture (ph × pw).
const char* const kDiffusionOracle = R"(
f = np.float32
bh, ph, pw = int(bh), int(ph), int(pw)
blurred = image[:bh]
picture = image[bh:bh + ph, :pw]
bw = blurred.shape[1]
ox, oy = int((pw - bw) / 2), int((ph - bh) / 2)
out = np.zeros((bh, bw, 4))
for y in range(bh):
    for x in range(bw):
        px, py = int(np.trunc(f(x) + f(0.5) + f(ox))), int(np.trunc(f(y) + f(0.5) + f(oy)))
        p = picture[py, px] if 0 <= px < pw and 0 <= py < ph else np.zeros(4)
        b = blurred[y, x]
        light = f(level) * np.concatenate([np.maximum(b[:3], p[:3] * b[3]), [b[3]]])
        # The canvas holds the picture at whole offsets; the shader's read
        # truncates −0.5 to 0, so the column and row just outside the
        # picture see its edge.
        cx, cy = x + ox, y + oy
        canvas = picture[cy, cx] if 0 <= cx < pw and 0 <= cy < ph else np.zeros(4)
        out[y, x] = light + canvas * (1 - light[3])
)";

// Stands in for the registry's blur: hands back a prepared picture.
class PreparedBlur : public Effect::BokashiFilter {
public:
    explicit PreparedBlur(std::function<std::unique_ptr<Media::ResourceBuffer>()> make) : make_(std::move(make)) {}
    std::unique_ptr<Media::ResourceBuffer> drawBlur(std::unique_ptr<Media::ResourceBuffer>, std::int32_t, float,
                                                    std::int32_t) override
    {
        return make_();
    }

private:
    std::function<std::unique_ptr<Media::ResourceBuffer>()> make_;
};

// Flash rows first, then the picture's rows padded to the first's width.
Picture stack(const Picture& top, const Picture& bottom)
{
    Picture stacked{top.width, top.height + bottom.height, top.rgba};
    for (std::uint32_t y = 0; y < bottom.height; ++y)
        for (std::uint32_t x = 0; x < top.width; ++x)
            for (int c = 0; c < 4; ++c)
                stacked.rgba.push_back(x < bottom.width ? bottom.at(x, y, c) : 0.0f);
    return stacked;
}

class DiffusionFilterTest : public TestSupport::FilterTest {};

TEST_F(DiffusionFilterTest, RangeZeroKeepsOpaquePixelsWhateverTheStrength)
{
    Picture input = randomPicture(7, 5, 3);
    for (std::size_t i = 3; i < input.rgba.size(); i += 4) {
        const float alpha = input.rgba[i];
        for (std::size_t c = i - 3; c < i; ++c)
            input.rgba[c] = alpha > 0 ? input.rgba[c] / alpha : 0.0f;
        input.rgba[i] = 1.0f;
    }
    for (double strength : {0.0, 37.0, 100.0}) {
        SCOPED_TRACE(strength);
        auto filter = makeFilter<Effect::DiffusionFilter>();
        set(filter->spread, 0);
        set(filter->strength, strength);
        const Picture output = run(*filter, input);
        EXPECT_EQ(output.width, 7u);
        EXPECT_EQ(output.height, 5u);
        TestSupport::expectHalfNear(output.rgba, input.rgba, 2);
    }
}

TEST_F(DiffusionFilterTest, WhereTheLightIsTransparentThePictureStaysAsItWas)
{
    // A light of the picture's size, opaque grey in its left half and
    // transparent in its right half.
    const Picture input = randomPicture(8, 4, 11);
    Picture light = solid(8, 4, {0.5f, 0.5f, 0.5f, 1.0f});
    for (std::uint32_t y = 0; y < 4; ++y)
        for (std::uint32_t x = 4; x < 8; ++x)
            for (int c = 0; c < 4; ++c)
                light.rgba[(y * 8 + x) * 4 + c] = 0.0f;
    auto standIn = std::make_shared<PreparedBlur>([&] { return upload(light); });
    ControlTest::PrototypeSwap swap(effects(), Effect::BokashiFilter::kName, standIn);
    auto filter = makeFilter<Effect::DiffusionFilter>();
    set(filter->strength, 80);
    const Picture output = run(*filter, input);
    ASSERT_EQ(output.width, 8u);
    for (std::uint32_t y = 0; y < 4; ++y)
        for (std::uint32_t x = 0; x < 8; ++x)
            for (int c = 0; c < 4; ++c) {
                if (x >= 4) {
                    EXPECT_EQ(output.at(x, y, c), input.at(x, y, c)) << x << ", " << y;
                } else if (c == 3) {
                    // The light's alpha 0.8 laid over.
                    EXPECT_NEAR(output.at(x, y, c), 0.8f + input.at(x, y, 3) * 0.2f, 2e-3f) << x << ", " << y;
                }
            }
}

TEST_F(DiffusionFilterTest, LightOverThePictureEqualsTheTranscription)
{
    const Picture input = randomPicture(16, 16, 5);
    for (bool fixedSize : {false, true}) {
        SCOPED_TRACE(fixedSize);
        auto* blur = Effect::EffectService::getDefaultEffect<Effect::BokashiFilter>();
        const Picture blurred = readBack(*blur->drawBlur(upload(input), 3, 0.0f, fixedSize ? 1 : 0));
        auto filter = makeFilter<Effect::DiffusionFilter>();
        set(filter->spread, 3);
        set(filter->strength, 70);
        filter->fixedSize.value = fixedSize;
        const Picture output = run(*filter, input);
        ASSERT_EQ(output.width, blurred.width);
        ASSERT_EQ(output.height, blurred.height);
        const std::vector<float> expected = oracle(kDiffusionOracle, stack(blurred, input),
                                                   {{"bh", blurred.height}, {"ph", 16}, {"pw", 16}, {"level", 0.7}});
        TestSupport::expectHalfNear(output.rgba, expected, 3);
    }
}

} // namespace
