// "ワイプ" on the headless device: the picture multiplied by the alpha of the
// transition list's own mask at the progress (entry 8), or by one minus it
// at 1 − progress with the ramp's 反転 check (entry 9); the first frame at
// progress 0 or 1; a wipe number past the list or no ramp leaves the
// picture as it is.

#include "edit/Object.h"
#include "edit/Scene.h"
#include "effect/filter/WipeFilter.h"
#include "media/Direct2DService.h"
#include "media/ResourceBuffer.h"
#include "resource/DrawingResource.h"
#include "resource/ResourceService.h"

#include "support/FilterTest.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using TestSupport::Picture;

constexpr std::uint32_t kWidth = 48;
constexpr std::uint32_t kHeight = 27;

class WipeFilterTest : public TestSupport::FilterTest {
protected:
    // The built-in wipes draw their outlines with the Direct2D service.
    static void SetUpTestSuite()
    {
        FilterTest::SetUpTestSuite();
        direct2D_ = new Media::Direct2DService;
    }
    static void TearDownTestSuite()
    {
        delete direct2D_;
        direct2D_ = nullptr;
        FilterTest::TearDownTestSuite();
    }
    static inline Media::Direct2DService* direct2D_ = nullptr;

    WipeFilterTest()
    {
        scene.setVideoRate(30, 1);
        object.start = 0;
        object.end = 99;
    }

    // The context at a frame position of the object (frames 0 to 99).
    Render::RenderObject at(double time)
    {
        Render::RenderObject context = makeContext();
        context.scene = &scene;
        context.object = &object;
        context.frame = static_cast<std::int32_t>(time);
        context.setTime(time);
        return context;
    }

    // The alphas of wipe index's mask for the test picture, as the
    // transition list draws it.
    static std::vector<float> maskAlpha(std::int32_t index, float progress, std::int32_t blur, bool keepAspect)
    {
        std::unique_ptr<Media::ResourceBuffer> mask;
        Resource::ResourceService::Get().transitionList[static_cast<std::size_t>(index)].createImage(
            mask, kWidth, kHeight, progress, blur, keepAspect);
        EXPECT_TRUE(mask);
        if (!mask)
            return {};
        const Picture picture = readBack(*mask);
        std::vector<float> alpha;
        for (std::size_t i = 3; i < picture.rgba.size(); i += 4)
            alpha.push_back(picture.rgba[i]);
        return alpha;
    }
    // The picture with every value multiplied by its texel's factor.
    static std::vector<float> scaled(const Picture& picture, const std::vector<float>& factor)
    {
        std::vector<float> out = picture.rgba;
        for (std::size_t i = 0; i < out.size(); ++i)
            out[i] *= factor[i / 4];
        return out;
    }

    Edit::Scene scene{0};
    Edit::Object object;
};

TEST_F(WipeFilterTest, TheMaskAlphaKeepsOrRemovesThePictureByEntryEightOrNine)
{
    const Picture input = randomPicture(kWidth, kHeight, 119);
    // {time, 反転(イン), 反転(アウト), mask progress, inverted}: イン and
    // アウト 0.5 s on frames 0 … 99 at 30 fps; the check of the ramp in force
    // inverts, and the mask is then drawn at 1 − g.
    const struct {
        double time;
        bool invertIn;
        bool invertOut;
        float progress;
        bool inverted;
    } cases[] = {
        {0, false, false, 0.0f, false}, // first frame: g = 0
        {0, true, false, 1.0f, true},   // first frame inverted: the mask at 1
        {0, false, true, 0.0f, false},  // 反転(アウト) leaves the fade-in alone
        {3.75, false, false, 0.25f, false}, {3.75, true, false, 0.75f, true},
        {96, false, true, 0.8f, true},   // g = 0.2 at the end, inverted
        {96, true, false, 0.2f, false},  // 反転(イン) leaves the fade-out alone
        {99, false, false, 0.0f, false}, // last frame: g = 0
    };
    for (const std::int32_t index : {0, 2}) { // ワイプ(円), ワイプ(時計)
        for (const auto& c : cases) {
            SCOPED_TRACE(::testing::Message()
                         << "wipe " << index << " at " << c.time << " in " << c.invertIn << " out " << c.invertOut);
            auto wipe = makeFilter<Effect::WipeFilter>();
            wipe->wipe.value = index;
            wipe->invertIn.value = c.invertIn;
            wipe->invertOut.value = c.invertOut;
            Render::RenderObject context = at(c.time);
            const Picture output = run(*wipe, input, &context);
            std::vector<float> factor = maskAlpha(index, c.progress, 2, true);
            ASSERT_EQ(factor.size(), static_cast<std::size_t>(kWidth * kHeight));
            if (c.inverted)
                for (float& f : factor)
                    f = 1.0f - f;
            TestSupport::expectHalfNear(output.rgba, scaled(input, factor), 2);
        }
    }
    // The soft edge gives partial alphas, so more than 0 and 1 is checked.
    const std::vector<float> edge = maskAlpha(0, 0.5f, 2, true);
    EXPECT_TRUE(std::any_of(edge.begin(), edge.end(), [](float a) { return a > 0.1f && a < 0.9f; }));
}

TEST_F(WipeFilterTest, NoRampOrNoWipeLeavesThePictureAsItIs)
{
    const Picture input = randomPicture(kWidth, kHeight, 7);
    const std::size_t wipes = Resource::ResourceService::Get().transitionList.size();
    // {wipe number, time, イン, アウト}.
    const struct {
        std::int32_t index;
        double time;
        double in;
        double out;
    } cases[] = {
        {0, 0, 0, 0},                                  // neither ramp
        {0, 50, 0.5, 0.5},                             // between the ramps: g = 1
        {static_cast<std::int32_t>(wipes), 0, 0.5, 0}, // past the list
        {-1, 0, 0.5, 0},                               //
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.index << " at " << c.time);
        auto wipe = makeFilter<Effect::WipeFilter>();
        wipe->wipe.value = c.index;
        wipe->fadeIn.setValue(c.in, 0);
        wipe->fadeOut.setValue(c.out, 0);
        Render::RenderObject context = at(c.time);
        auto image = upload(input);
        const Media::ResourceBuffer* before = image.get();
        auto output = wipe->filterVideo(context, std::move(image));
        ASSERT_EQ(output.get(), before);
        EXPECT_EQ(readBack(*output).rgba, input.rgba);
    }
}

} // namespace
