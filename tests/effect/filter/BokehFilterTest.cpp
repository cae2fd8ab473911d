// レンズブラー: the emphasis pair alone at range 0, the direct and reduced
// paths and their sizes, the figure's shape (mirrored) in the spread of one
// bright texel, and the kernels that draw nothing.

#include "effect/filter/BokehFilter.h"

#include "media/Direct2DService.h"
#include "resource/DrawingResource.h"
#include "support/FilterTest.h"
#include "support/TempFolder.h"
#include "system/FileName.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <set>

namespace {

using TestSupport::Picture;

// An opaque black picture with one white texel at (x, y).
Picture blackWithWhiteTexel(std::uint32_t width, std::uint32_t height, std::uint32_t x, std::uint32_t y)
{
    Picture picture{width, height, {}};
    for (std::uint32_t i = 0; i < width * height; ++i)
        picture.rgba.insert(picture.rgba.end(), {0, 0, 0, 1});
    for (int c = 0; c < 3; ++c)
        picture.rgba[(y * width + x) * 4 + c] = 1;
    return picture;
}

// The built-in figures draw through the 2-D service.
class BokehFilterTest : public TestSupport::FilterTest {
protected:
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

    // A figure list with the built-in figures and the SVG files written
    // into a figure folder of its own.
    struct Figures {
        Figures(const std::string& name, const std::string& text)
        {
            install.write("data/Figure/" + name, text);
            System::FileName::initializeVariableList(install.wstr());
            list.fill(resources());
            System::FileName::clearVariableList();
        }
        TestSupport::TempFolder install;
        Resource::FigureList list;
    };
};

TEST_F(BokehFilterTest, RangeZeroOnlyClampsTheColour)
{
    Picture input = randomPicture(5, 4, 3);
    input.rgba[0] = 1.5f;
    input.rgba[5] = -0.25f;
    auto filter = makeFilter<Effect::BokehFilter>();
    set(filter->range, 0);
    const Picture output = run(*filter, input);
    ASSERT_EQ(output.width, 5u);
    ASSERT_EQ(output.height, 4u);
    Picture clamped = input;
    for (std::size_t i = 0; i < clamped.rgba.size(); ++i)
        if (i % 4 != 3)
            clamped.rgba[i] = std::clamp(clamped.rgba[i], 0.0f, 1.0f);
    EXPECT_THAT(output.rgba, testing::Pointwise(testing::FloatNear(3e-3f), clamped.rgba));
}

TEST_F(BokehFilterTest, DiametersUpTo80AreDirectAndWiderOnesRunReduced)
{
    struct Case {
        double range;
        bool fixedSize;
        std::int32_t sampleNum;
        float step; // 0 where the direct path leaves it unwritten
        std::uint32_t width;
        std::uint32_t height;
    };
    const Case cases[] = {
        {5, false, 11, 0, 30, 20},
        {5, true, 11, 0, 20, 10},
        {39, false, 79, 0, 98, 88},
        {39, true, 79, 0, 20, 10},
        {40, false, 41, 2.0f / 20, 100, 90},
        {40, true, 41, 2.0f / 20, 20, 10},
        {100, false, 68, 3.0f / 20, 220, 210},
        {100, true, 68, 3.0f / 20, 20, 10},
    };
    const Picture input = solid(20, 10, {0.5f, 0.5f, 0.5f, 1});
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.range << (c.fixedSize ? ", fixed" : ""));
        auto filter = makeFilter<Effect::BokehFilter>();
        set(filter->range, c.range);
        filter->fixedSize.value = c.fixedSize;
        auto& constants = filter->getCommonResource()->constants;
        constants.step[0] = 0;
        const Picture output = run(*filter, input);
        EXPECT_EQ(output.width, c.width);
        EXPECT_EQ(output.height, c.height);
        EXPECT_EQ(constants.sampleNum, c.sampleNum);
        EXPECT_FLOAT_EQ(constants.step[0], c.step);
        // With the edge standing in beyond the picture, a uniform picture
        // stays uniform.
        if (!c.fixedSize)
            continue;
        EXPECT_NEAR(output.at(output.width / 2, output.height / 2, 0), 0.5f, 4e-3f);
        EXPECT_NEAR(output.at(output.width / 2, output.height / 2, 3), 1.0f, 4e-3f);
    }
}

TEST_F(BokehFilterTest, OneBrightTexelSpreadsIntoTheFigureMirroredLeftToRight)
{
    // An "L" on a 9 × 9 kernel (range 4): a bar down the three left columns
    // and a foot along the three bottom rows.
    const std::string shape =
        R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 9 9">)"
        R"(<rect x="0" y="0" width="3" height="9"/><rect x="0" y="6" width="9" height="3"/></svg>)";
    Figures figures("L.svg", shape);
    ASSERT_EQ(figures.list.size(), 9u);
    auto filter = makeFilter<Effect::BokehFilter>();
    filter->figureList = &figures.list;
    filter->shape.index = 8;
    set(filter->range, 4);
    set(filter->lightStrength, 0);
    // The white texel far enough from the edges that every window reaching
    // it lies on the picture (a window that takes in the transparent margin
    // darkens towards 0).
    const Picture output = run(*filter, blackWithWhiteTexel(25, 25, 12, 12));
    ASSERT_EQ(output.width, 33u);
    // The kernel as the figure list draws it (its outline may keep a margin).
    std::unique_ptr<Media::ResourceBuffer> mask;
    figures.list.createMaskImage(mask, 8, nullptr, 9, 9);
    ASSERT_TRUE(mask);
    const std::vector<float> cells = mask->texture->readFloat();
    const auto weight = [&](int i, int j) { return cells[static_cast<std::size_t>(j * 9 + i) * 4 + 3]; };
    // An "L": the bar's top left in, its top right out, the foot's right end in.
    ASSERT_GE(weight(1, 1), 0.5f);
    ASSERT_EQ(weight(7, 1), 0.0f);
    ASSERT_GE(weight(7, 7), 0.5f);
    // Kernel cell (i, j) reads the picture R − i to the left and R − j
    // below: the white texel shows at (R − i, j − R) from it, so the bar
    // stands on the right and the foot points left.
    for (int j = 0; j < 9; ++j)
        for (int i = 0; i < 9; ++i) {
            const float lit =
                output.at(static_cast<std::uint32_t>(16 + 4 - i), static_cast<std::uint32_t>(16 + j - 4), 0);
            if (weight(i, j) >= 0.5f) {
                EXPECT_GT(lit, 0.01f) << i << ", " << j;
            } else if (weight(i, j) == 0.0f) {
                EXPECT_EQ(lit, 0.0f) << i << ", " << j;
            }
        }
    // Nothing beyond the kernel's reach.
    for (std::uint32_t y = 0; y < output.height; ++y)
        for (std::uint32_t x = 0; x < output.width; ++x)
            if (x < 12 || x > 20 || y < 12 || y > 20) {
                EXPECT_EQ(output.at(x, y, 0), 0.0f) << x << ", " << y;
            }
}

TEST_F(BokehFilterTest, AShapeTheListCannotDrawFallsBackToTheCircle)
{
    const Picture input = blackWithWhiteTexel(12, 12, 5, 6);
    auto circle = makeFilter<Effect::BokehFilter>();
    circle->shape.index = 1;
    auto missing = makeFilter<Effect::BokehFilter>();
    missing->shape.index = 99;
    // The direct path growing, the reduced one at a fixed size.
    for (auto [range, fixedSize] : {std::pair{3.0, false}, std::pair{45.0, true}}) {
        SCOPED_TRACE(range);
        set(circle->range, range);
        set(missing->range, range);
        circle->fixedSize.value = fixedSize;
        missing->fixedSize.value = fixedSize;
        const Picture expected = run(*circle, input);
        EXPECT_EQ(run(*missing, input).rgba, expected.rgba);
        EXPECT_GT(*std::max_element(expected.rgba.begin(), expected.rgba.end()), 0.0f);
    }
}

TEST_F(BokehFilterTest, AFigureThatDrawsNothingGivesATransparentImage)
{
    Figures figures("empty.svg", R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 9 9"/>)");
    auto filter = makeFilter<Effect::BokehFilter>();
    filter->figureList = &figures.list;
    filter->shape.index = 8;
    for (double range : {4.0, 50.0}) {
        SCOPED_TRACE(range);
        set(filter->range, range);
        const Picture output = run(*filter, randomPicture(10, 10, 4));
        ASSERT_EQ(output.width, 10u + 2 * static_cast<std::uint32_t>(range));
        for (float value : output.rgba)
            ASSERT_EQ(value, 0.0f);
    }
}

TEST_F(BokehFilterTest, DefaultsWriteNoNegativeColourAndNoNaN)
{
    // Partly transparent texels at the rim, a transparent margin grown
    // around them: the restored colour never dips below 0.
    auto filter = makeFilter<Effect::BokehFilter>();
    for (bool fixedSize : {false, true}) {
        filter->fixedSize.value = fixedSize;
        const Picture output = run(*filter, randomPicture(16, 12, 9));
        for (float value : output.rgba) {
            ASSERT_FALSE(std::isnan(value));
            ASSERT_GE(value, 0.0f);
        }
    }
}

} // namespace
