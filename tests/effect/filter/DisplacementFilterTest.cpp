// ディスプレイスメントマップ: the pass-through cases, the map's drawn size,
// the per-method constants and item visibility, and maps that leave the
// picture in place or move it, given through the frame's temporary images.

#include "effect/filter/DisplacementFilter.h"
#include "effect/filter/MaskFilter.h"
#include "media/Direct2DService.h"
#include "media/ImageService.h"
#include "media/ResourceBuffer.h"
#include "render/ResourceCache.h"
#include "system/StringHelper.h"

#include "support/FilterTest.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using TestSupport::Picture;

// The fixture keeps one render context for its tests: useMap puts a one-colour image into cache_
// and points the filter and context_ at it, and apply then runs the filter on an uploaded picture
// with that context and reads the result back. A filter whose map is a temporary image therefore
// needs useMap before apply. Tests that use a figure as the map, or no map, build a local context
// instead.
class DisplacementFilterTest : public TestSupport::FigureFilterTest {
protected:
    // A map of colour, w × h, offered as the frame's temporary image "map".
    void useMap(Effect::DisplacementFilter& filter, std::uint32_t w, std::uint32_t h, std::vector<float> rgba)
    {
        // The image is stored as "map" while the path says "*map": the leading star marks a
        // temporary image. Index -1 keeps the item from choosing a figure instead.
        cache_.insert("map", upload(solid(w, h, std::move(rgba))), 0);
        filter.map.index = -1;
        filter.map.path = L"*map";
        context_.resourceCache = &cache_;
    }

    Picture apply(Effect::DisplacementFilter& filter, const Picture& input)
    {
        auto output = filter.filterVideo(context_, upload(input));
        EXPECT_TRUE(output);
        // The failed expectation above does not end the function, so a null result becomes an
        // empty Picture here instead of being dereferenced.
        return output ? readBack(*output) : Picture{};
    }

    // Columns of rising grey, opaque.
    static Picture columns(std::uint32_t w, std::uint32_t h)
    {
        Picture picture{w, h, {}};
        for (std::uint32_t y = 0; y < h; ++y)
            for (std::uint32_t x = 0; x < w; ++x) {
                // Each column has its own value, so a shifted pixel tells which column it came
                // from. Steps of 1/64 are exact in binary: column 10 is 0.15625, with green
                // 0.84375.
                const float v = static_cast<float>(x) / 64.0f;
                picture.rgba.insert(picture.rgba.end(), {v, 1 - v, 0.25f, 1});
            }
        return picture;
    }

    // Declared before context_, which holds its address, so it is destroyed after it.
    Render::ResourceCache cache_;
    Render::RenderObject context_;
};

TEST_F(DisplacementFilterTest, NoSizeNoMapOrNoAreaReturnsTheVeryPicture)
{
    auto filter = makeFilter<Effect::DisplacementFilter>();
    // The map item refers to fitSceneLength by address. It has to be the member of this very
    // filter, since a pointer to another instance would follow that one's setting.
    EXPECT_EQ(filter->map.fitSceneLength, &filter->fitSceneLength);
    struct Case {
        const char* what;
        double size;
        double aspect;
        bool noMap;
    };
    // An aspect of 100 takes the whole width away and -100 the whole height, so both leave a map
    // without area although the size is 100.
    for (const Case& c : {Case{"size 0", 0, 0, false}, Case{"no map", 100, 0, true},
                          Case{"aspect 100", 100, 100, false}, Case{"aspect -100", 100, -100, false}}) {
        SCOPED_TRACE(c.what);
        set(filter->size, c.size);
        set(filter->aspect, c.aspect);
        // Index 1 picks a figure; -1 with the scene and path left alone means no source.
        filter->map.index = c.noMap ? -1 : 1;
        auto image = upload(solid(8, 8, {1, 1, 1, 1}));
        // The address is noted before the move empties image. Comparing it shows that the same
        // buffer came back, not an equal copy.
        Media::ResourceBuffer* original = image.get();
        Render::RenderObject context;
        EXPECT_EQ(filter->filterVideo(context, std::move(image)).get(), original);
    }
}

// The blur adds its range on both sides after scaling: 200 + 2 × 5 = 210. A positive aspect
// shortens the width, 100 × (1 - 0.5) = 50, and a negative one the height, 100 × (1 - 0.25) = 75.
// With the fit on, the map is 40 × 30 like the picture, whatever size, blur and aspect say.
TEST_F(DisplacementFilterTest, MapSizeTakesItsScaleBeforeTheBlurAndFitIgnoresTheAspect)
{
    auto filter = makeFilter<Effect::DisplacementFilter>();
    // A reference into the filter's shared resource, so it shows the values of the latest draw
    // without being fetched again.
    const auto& c = filter->getCommonResource()->constants;
    struct Case {
        double size;
        double blur;
        double aspect;
        bool fit;
        float mw;
        float mh;
    };
    // A circle figure of サイズ 200 blurred by 5 grows by 5 on each side.
    for (const Case& k :
         {Case{200, 5, 0, false, 210, 210}, Case{100, 0, 0, false, 100, 100}, Case{100, 0, 50, false, 50, 100},
          Case{100, 0, -25, false, 100, 75}, Case{100, 5, 50, true, 40, 30}}) {
        SCOPED_TRACE(testing::Message() << k.size << " " << k.blur << " " << k.aspect << " " << k.fit);
        set(filter->size, k.size);
        set(filter->blur, k.blur);
        set(filter->aspect, k.aspect);
        filter->fitPicture.value = k.fit;
        filter->map.index = 1;
        Render::RenderObject context;
        auto output = filter->filterVideo(context, upload(solid(40, 30, {1, 1, 1, 1})));
        ASSERT_TRUE(output);
        EXPECT_EQ(output->getWidth(), 40u);
        // The constant holds the reciprocal of the drawn size, so it is inverted again; the two
        // divisions may round, hence the comparison with a float tolerance.
        EXPECT_FLOAT_EQ(1.0f / c.inverseMaskSize[0], k.mw);
        EXPECT_FLOAT_EQ(1.0f / c.inverseMaskSize[1], k.mh);
    }
}

TEST_F(DisplacementFilterTest, MethodsWriteTheirLengthsAndShowTheirItems)
{
    auto filter = makeFilter<Effect::DisplacementFilter>();
    const auto& c = filter->getCommonResource()->constants;
    // The map's content does not matter for the constants, but without a map the filter would
    // return early.
    useMap(*filter, 4, 4, {0.5f, 0.5f, 0.5f, 1});
    set(filter->moveX, 10);
    set(filter->moveY, -3);
    set(filter->zoom, 100);
    set(filter->turn, 100);
    struct Case {
        std::int32_t method;
        bool move;
        bool zoom;
        bool turn;
    };
    // The amounts of all three methods stay set through the loop, so the method alone decides
    // which of them reaches len.
    for (const Case& k : {Case{0, true, false, false}, Case{1, false, true, false}, Case{2, false, false, true}}) {
        SCOPED_TRACE(k.method);
        filter->method.value = k.method;
        filter->updateItemVisibility();
        EXPECT_EQ(filter->moveX.shown, k.move);
        EXPECT_EQ(filter->moveY.shown, k.move);
        EXPECT_EQ(filter->zoom.shown, k.zoom);
        EXPECT_EQ(filter->zoomAspect.shown, k.zoom);
        EXPECT_EQ(filter->turn.shown, k.turn);
        // The constants are written while drawing; the picture itself is not looked at.
        apply(*filter, solid(8, 8, {1, 1, 1, 1}));
        EXPECT_EQ(c.type, k.method);
        if (k.method == 0) {
            // The amounts are doubled, 10 to 20 and -3 to -6, because a map value is at most 0.5
            // away from mid-grey: 0.5 × 20 gives back the full 10.
            EXPECT_EQ(c.len[0], 20.0f);
            EXPECT_EQ(c.len[1], -6.0f);
        } else if (k.method == 1) {
            EXPECT_EQ(c.len[0], -1.0f);
            EXPECT_EQ(c.len[1], -1.0f);
        } else {
            // The expected value is -4π, narrowed to float so that it can be compared exactly.
            EXPECT_EQ(c.len[0], static_cast<float>(-12.566370614359172));
        }
    }
    // 拡大縦横 narrows one axis: 50 % keeps half of 拡大変形 across.
    filter->method.value = 1;
    set(filter->zoomAspect, 50);
    apply(*filter, solid(8, 8, {1, 1, 1, 1}));
    // For a positive zoom z the length is 2 / (1 + z) - 2. At 100 % that is -1, and across, where
    // 50 % is left, it is 2 / 1.5 - 2, about -0.667.
    EXPECT_FLOAT_EQ(c.len[0], 2.0f / 1.5f - 2.0f);
    EXPECT_EQ(c.len[1], -1.0f);
    set(filter->zoom, -50);
    apply(*filter, solid(8, 8, {1, 1, 1, 1}));
    // A negative zoom follows a straight line instead, -2 × z: -50 % gives 1 down, and the halved
    // -25 % gives 0.5 across.
    EXPECT_FLOAT_EQ(c.len[0], 0.5f);
    EXPECT_FLOAT_EQ(c.len[1], 1.0f);
}

// Mid-grey has no distance from the neutral value. The transparent map is black, which would mean
// a full shift the other way, so this also shows that the map's alpha weighs the displacement.
TEST_F(DisplacementFilterTest, MidGreyAndTransparentMapsLeaveThePictureInEveryMethod)
{
    const Picture input = randomPicture(24, 16, 3);
    auto filter = makeFilter<Effect::DisplacementFilter>();
    set(filter->moveX, 40);
    set(filter->moveY, -25);
    set(filter->zoom, 300);
    set(filter->turn, 250);
    set(filter->blur, 0);
    // Stretches the 6 × 6 map over the whole 24 × 16 picture, so that no pixel lies outside it.
    filter->fitPicture.value = true;
    for (const auto& map : {std::vector<float>{0.5f, 0.5f, 0.5f, 1}, std::vector<float>{0, 0, 0, 0}})
        for (const std::int32_t method : {0, 1, 2}) {
            SCOPED_TRACE(testing::Message() << "map alpha " << map[3] << ", method " << method);
            useMap(*filter, 6, 6, map);
            filter->method.value = method;
            TestSupport::expectHalfNear(apply(*filter, input).rgba, input.rgba);
        }
}

TEST_F(DisplacementFilterTest, FullRedAndGreenMoveTheSamplePointByTheAmounts)
{
    // Red and green 1 give 0.5 × 2 × 変形X: each pixel shows the one 10
    // columns to its right. The map covers the picture texel for texel; its
    // last column and row see the transparent border beside it.
    const Picture input = columns(32, 8);
    auto filter = makeFilter<Effect::DisplacementFilter>();
    set(filter->moveX, 10);
    set(filter->blur, 0);
    filter->fitPicture.value = true;
    useMap(*filter, 32, 8, {1, 1, 0, 1});
    const Picture output = apply(*filter, input);
    // Column 21 looks at column 31, the last of the picture; from 22 on there is nothing to
    // compare with. The last row is left out because of the map's border.
    for (std::uint32_t y = 0; y < 7; ++y)
        for (std::uint32_t x = 0; x < 22; ++x)
            for (int channel = 0; channel < 4; ++channel)
                EXPECT_NEAR(output.at(x, y, channel), input.at(x + 10, y, channel),
                            TestSupport::halfStep(input.at(x + 10, y, channel)))
                    << x << ", " << y;
    // Beyond the picture the sample reads the transparent border.
    EXPECT_EQ(output.at(25, 3, 3), 0.0f);
}

// The mask filter picks its source with the same item and keeps its finished
// image under the same rule.
TEST_F(DisplacementFilterTest, OnlyFigureAndFileSourcesDescribeTheFinishedImage)
{
    auto displacement = makeFilter<Effect::DisplacementFilter>();
    auto mask = makeFilter<Effect::MaskFilter>();
    // Plain pointers, owned by the two filters above. The pairs let the same cases run on both
    // through their common base.
    const std::pair<Effect::EffectBase*, Effect::EffectItemMaskSelect*> filters[] = {
        {displacement.get(), &displacement->map}, {mask.get(), &mask->mask}};
    struct Case {
        const char* what;
        std::int32_t index;
        std::int32_t scene;
        const wchar_t* path;
        bool described;
    };
    for (const auto& [filter, source] : filters) {
        SCOPED_TRACE(System::toUtf8String(filter->name));
        for (const Case& c : {Case{"figure", 1, -1, L"", true}, Case{"file", -1, -1, L"C:\\map.png", true},
                              Case{"scene", -1, 2, L"", false}, Case{"temporary image", -1, -1, L"*map", false},
                              Case{"nothing", -1, -1, L"", false}}) {
            SCOPED_TRACE(c.what);
            // All three fields are written for each case, because the filters are reused and a
            // scene or path left from the case before would change the source.
            source->index = c.index;
            source->scene = c.scene;
            source->path = c.path;
            std::wstring key;
            Render::RenderObject context;
            // The result says whether the image can be described; the text written to key is not
            // compared.
            EXPECT_EQ(filter->describeVideo(context, key), c.described);
        }
    }
}

} // namespace
