// Figures: the built-in outlines drawn filled or as outlines inside their
// texture, and the figure list with its names and SVG files.
#include "resource/DrawingResource.h"

#include "media/Direct2DService.h"
#include "media/ResourceBuffer.h"
#include "system/FileName.h"

#include "support/GpuServices.h"
#include "support/PythonOracle.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <string>
#include <vector>

namespace {

// The end points of an outline's commands, in its own units.
std::vector<std::pair<float, float>> endPoints(const Resource::PathData& path)
{
    // Only moves and straight lines give a point; curves and other commands are skipped. The
    // closing edge adds no point, so a closed polygon with n corners yields n entries.
    std::vector<std::pair<float, float>> points;
    for (const auto& command : path.commands) {
        if (const auto* move = dynamic_cast<const Resource::PathCommandMoveTo*>(command.get()))
            points.emplace_back(move->x, move->y);
        else if (const auto* line = dynamic_cast<const Resource::PathCommandLineTo*>(command.get()))
            points.emplace_back(line->x, line->y);
    }
    return points;
}

TEST(FigurePathListTest, OutlinesHaveTheirBoxesRatiosAndVertices)
{
    const Resource::FigurePathList paths;
    using P = Resource::FigurePathList;
    struct Case {
        P::Index index;
        float left, width, innerRatio;
        std::size_t corners; // vertices on the unit circle (0: not a polygon)
    };
    // For a regular polygon the inner ratio is inradius over circumradius, cos(180° / n): 0.5 for
    // the triangle, 0.809017 for the pentagon and 0.866025 for the hexagon. These three use the
    // box -1 to 1 of the unit circle, the others here the box 0 to 1.
    for (const Case& c : {Case{P::Circle, 0, 1, 1.0f, 0}, Case{P::Square, 0, 1, 1.0f, 0},
                          Case{P::Triangle, -1, 2, 0.5f, 3}, Case{P::Pentagon, -1, 2, 0.809017f, 5},
                          Case{P::Hexagon, -1, 2, 0.866025f, 6}, Case{P::Diamond, 0, 1, 1.0f, 0}}) {
        const Resource::PathData& path = paths[c.index];
        EXPECT_EQ(path.left, c.left) << c.index;
        EXPECT_EQ(path.width, c.width) << c.index;
        EXPECT_NEAR(path.innerRatio, c.innerRatio, 1e-6) << c.index;
        if (c.corners == 0)
            continue;
        const auto points = endPoints(path);
        ASSERT_EQ(points.size(), c.corners) << c.index;
        for (std::size_t i = 0; i < points.size(); ++i) {
            // Clockwise from straight up: angle 360 i / n.
            const double angle = 2 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(c.corners);
            // y grows downwards, hence the minus before the cosine. Vertex 1 of the triangle is at
            // 120°, which gives (0.866, 0.5), the lower right corner.
            EXPECT_NEAR(points[i].first, std::sin(angle), 1e-6) << c.index << " vertex " << i;
            EXPECT_NEAR(points[i].second, -std::cos(angle), 1e-6) << c.index << " vertex " << i;
        }
    }

    // The star alternates radius 1 and cos 72° / cos 36°; the heart's ratio is
    // the float 0.6666 (bits 0x3f2aa64c), not 2/3.
    const auto star = endPoints(paths[P::Star]);
    ASSERT_EQ(star.size(), 10u);
    // Even entries are the tips and odd ones the notches: 0.309017 / 0.809017 = 0.381966. The
    // inner ratio below is a different measure, cos 72° = 0.309017.
    for (std::size_t i = 0; i < star.size(); ++i)
        EXPECT_NEAR(std::hypot(star[i].first, star[i].second), i % 2 ? 0.381966 : 1.0, 1e-6) << i;
    EXPECT_NEAR(paths[P::Star].innerRatio, 0.309017f, 1e-6);
    const float heart = paths[P::Heart].innerRatio;
    std::uint32_t bits = 0;
    // Copying the bytes reads the bits without breaking the aliasing rules. As a float, 2/3 would
    // be 0x3f2aaaab.
    std::memcpy(&bits, &heart, sizeof bits);
    EXPECT_EQ(bits, 0x3f2aa64cu);
    EXPECT_EQ(paths[P::Heart].left, 0.09f);
    EXPECT_EQ(paths[P::Heart].width, 0.82f);
}

// Figures draw their outlines with the 2-D service's geometries.
class FigureListTest : public TestSupport::GpuTest {
protected:
    // This hides the base function of the same name, so the base has to be called by hand. The GPU
    // services come first and the 2-D service is deleted before they are torn down. A plain
    // pointer lets that happen here and not at program exit.
    static void SetUpTestSuite()
    {
        GpuTest::SetUpTestSuite();
        direct2D_ = new Media::Direct2DService;
    }
    static void TearDownTestSuite()
    {
        delete direct2D_;
        direct2D_ = nullptr;
        GpuTest::TearDownTestSuite();
    }
    static inline Media::Direct2DService* direct2D_ = nullptr;

    // These are indexes into the figure list, whose built-in entries come first in a fixed order;
    // figures from files follow them.
    enum Figure { Background = 0, Circle = 1, Square = 2, Triangle = 3 };

    // The alpha of every texel of the figure drawn in opaque red.
    std::vector<float> alphas(std::int32_t figure, std::uint32_t width, std::uint32_t height, float lineWidth,
                              bool roundCorners = false)
    {
        std::unique_ptr<Media::ResourceBuffer> image;
        resources().figureList.createImage(image, figure, nullptr, width, height, {1, 0, 0, 1}, lineWidth,
                                           roundCorners);
        EXPECT_TRUE(image);
        if (!image)
            return {};
        EXPECT_EQ(image->getWidth(), width);
        EXPECT_EQ(image->getHeight(), height);
        // Four floats for each texel, row after row, so i / 4 is the texel number and alpha is the
        // fourth value.
        const std::vector<float> texels = image->texture->readFloat();
        std::vector<float> alpha;
        for (std::size_t i = 0; i < texels.size(); i += 4) {
            // Opaque red at coverage a is stored as red a and alpha a. With straight alpha the red
            // would stay 1 on the half-covered edges and differ from the alpha.
            EXPECT_NEAR(texels[i], texels[i + 3], 1e-3) << "red is premultiplied alpha at " << i / 4;
            alpha.push_back(texels[i + 3]);
        }
        return alpha;
    }
};

TEST_F(FigureListTest, SquareWhoseLineReachesHalfTheHeightIsFilledElseAnOutline)
{
    // Lines of 25 from top and bottom meet in the middle of 50 rows, so no hole is left. This is
    // the smallest width that fills the square.
    const std::vector<float> filled = alphas(Square, 100, 50, 25);
    for (float a : filled)
        ASSERT_EQ(a, 1.0f);

    // A 24-pixel line inside the box: rows 0..23 and 26..49, columns 0..23
    // and 76..99 are covered; the middle rows 24 and 25 only at the sides.
    const std::vector<float> outline = alphas(Square, 100, 50, 24);
    const auto at = [&](int x, int y) { return outline[static_cast<std::size_t>(y) * 100 + x]; };
    for (int y = 0; y < 50; ++y) {
        for (int x = 0; x < 100; ++x) {
            // The hole is what the line leaves free: 100 - 2 × 24 = 52 columns by 50 - 2 × 24 = 2
            // rows. One unit less line width than above is enough to open it.
            const bool covered = x < 24 || x >= 76 || y < 24 || y >= 26;
            ASSERT_NEAR(at(x, y), covered ? 1.0f : 0.0f, 0.01f) << x << ", " << y;
        }
    }
}

TEST_F(FigureListTest, CircleWithAHugeLineIsADiscCentredInTheTexture)
{
    const std::vector<float> alpha = alphas(Circle, 101, 101, 1000);
    double sum = 0, sumX = 0, sumY = 0;
    for (int y = 0; y < 101; ++y) {
        for (int x = 0; x < 101; ++x) {
            const float a = alpha[static_cast<std::size_t>(y) * 101 + x];
            // Measured from texel centre to texture centre. The disc has radius 50; between 49 and
            // 51 lies its antialiased rim, where single texels are not checked.
            const double distance = std::hypot(x + 0.5 - 50.5, y + 0.5 - 50.5);
            if (distance < 49.0) {
                ASSERT_GT(a, 0.99f) << x << ", " << y;
            }
            if (distance > 51.0) {
                ASSERT_LT(a, 0.01f) << x << ", " << y;
            }
            // The alphas add up to the covered area, and the weighted sums divided by it give the
            // centre of gravity. A ring would miss the area, and a disc off by a fraction of a
            // pixel would miss the centre.
            sum += a;
            sumX += a * (x + 0.5);
            sumY += a * (y + 0.5);
        }
    }
    // A filled disc of diameter 100 around (50.5, 50.5), not a ring.
    EXPECT_NEAR(sum, std::numbers::pi * 50 * 50, 0.005 * std::numbers::pi * 50 * 50);
    EXPECT_NEAR(sumX / sum, 50.5, 0.02);
    EXPECT_NEAR(sumY / sum, 50.5, 0.02);
}

// The coverage of the band between two upward triangles around (100, 100)
// with the given inradii (apex up, base below), 8 × 8 samples per pixel.
std::vector<float> triangleBand(double outerInradius, double innerInradius)
{
    // Samples a 1600 × 1600 grid and averages each 8 × 8 block to one of 200 × 200 pixels. A
    // triangle is the set of points within r of the centre towards all three sides; the band is
    // the outer triangle without the inner one.
    const std::string script = R"(
import sys
import numpy as np
outer, inner = (float(v) for v in sys.stdin.read().split())
n = 8
s = (np.arange(200 * n) + 0.5) / n
x, y = np.meshgrid(s, s)
def inside(r):
    # Edges of an upward equilateral triangle centred at (100, 100): the
    # base y = 100 + r and the two slanted sides, each at distance r.
    dx, dy = x - 100.0, y - 100.0
    c, h = np.sqrt(3.0) / 2.0, 0.5
    return (dy <= r) & (c * dx - h * dy <= r) & (-c * dx - h * dy <= r)
band = inside(outer) & ~inside(inner)
cov = band.reshape(200, n, 200, n).mean(axis=(1, 3))
print(" ".join(repr(float(v)) for v in cov.reshape(-1)))
)";
    // The script prints the coverage row by row, the same order as the alphas, so both can be
    // compared index by index.
    return TestSupport::parseFloats(TestSupport::runPython(script, fmt::format("{} {}", outerInradius, innerInradius)));
}

TEST_F(FigureListTest, TriangleIsStrokedInsideItsRectangle)
{
    // Line 30 on 200 × 200: the outline is shrunk to the rectangle (30, 30)
    // 140 × 140 and stroked 30 wide, so the stroke's outer edge lies on the
    // full-size triangle (inradius 50) and its inner edge at inradius 20.
    const std::vector<float> ours = alphas(Triangle, 200, 200, 30);
    // The shrunk outline has circumradius 70 and so inradius 35. A stroke 30 wide reaches 15 to
    // either side: 35 + 15 = 50 and 35 - 15 = 20.
    const std::vector<float> expected = triangleBand(50.0, 20.0);
    ASSERT_EQ(ours.size(), expected.size());
    double sum = 0;
    for (std::size_t i = 0; i < ours.size(); ++i) {
        // A single edge texel may differ a good deal between two ways of antialiasing. The mean is
        // the stricter check: 0.01 over 40000 texels allows 400 in total, while a band one texel
        // too wide along its outer edge, about 520 long, would exceed that.
        ASSERT_NEAR(ours[i], expected[i], 0.35) << "texel " << i % 200 << ", " << i / 200;
        sum += std::fabs(ours[i] - expected[i]);
    }
    EXPECT_LT(sum / static_cast<double>(ours.size()), 0.01);
}

// The coverage of a round-joined stroke: every point within halfWidth of the
// outline of the upward triangle around (100, 100) with the given
// circumradius, 8 × 8 samples per pixel.
std::vector<float> roundStroke(double circumradius, double halfWidth)
{
    // Finds each sample's distance to the nearest of the three sides. Clamping t to 0..1 makes the
    // distance beyond an end the distance to the corner itself, and that is what rounds the joins.
    const std::string script = R"(
import sys
import numpy as np
R, w = (float(v) for v in sys.stdin.read().split())
n = 8
s = (np.arange(200 * n) + 0.5) / n
x, y = np.meshgrid(s, s)
corners = [(100.0 + R * np.sin(np.radians(a)), 100.0 - R * np.cos(np.radians(a))) for a in (0, 120, 240)]
d = np.full(x.shape, np.inf)
for (ax, ay), (bx, by) in zip(corners, corners[1:] + corners[:1]):
    ex, ey = bx - ax, by - ay
    t = np.clip(((x - ax) * ex + (y - ay) * ey) / (ex * ex + ey * ey), 0.0, 1.0)
    d = np.minimum(d, np.hypot(x - ax - t * ex, y - ay - t * ey))
cov = (d <= w).reshape(200, n, 200, n).mean(axis=(1, 3))
print(" ".join(repr(float(v)) for v in cov.reshape(-1)))
)";
    return TestSupport::parseFloats(TestSupport::runPython(script, fmt::format("{} {}", circumradius, halfWidth)));
}

TEST_F(FigureListTest, RoundCornersStrokeTheOutlineInsideItsRectangleWithRoundJoins)
{
    // Line 40, round corners: the outline shrunk to (40, 40) 120 × 120
    // (circumradius 60) stroked 40 wide with round joins.
    const std::vector<float> round = alphas(Triangle, 200, 200, 40, true);
    // Half of 120 is the circumradius 60, and half of the line width 40 is the reach of 20 on
    // either side.
    const std::vector<float> expected = roundStroke(60.0, 20.0);
    ASSERT_EQ(round.size(), expected.size());
    double sum = 0;
    // Edge texels only: the platform flattens round joins into short curves.
    for (std::size_t i = 0; i < round.size(); ++i) {
        ASSERT_NEAR(round[i], expected[i], 0.5) << "texel " << i % 200 << ", " << i / 200;
        sum += std::fabs(round[i] - expected[i]);
    }
    EXPECT_LT(sum / static_cast<double>(round.size()), 0.01);
    // The apex of the full triangle lies at (100, 0): rounded, it is empty;
    // a sharp (miter) join covers it.
    EXPECT_LT(round[1 * 200 + 100], 0.05f);
    // Row 1, column 100. The rounded tip ends at y = 100 - 60 - 20 = 20, far below this texel. A
    // miter at a 60° corner reaches 20 / sin 30° = 40 beyond the vertex, up to y = 0, and covers
    // part of it.
    EXPECT_GT(alphas(Triangle, 200, 200, 40, false)[1 * 200 + 100], 0.2f);
}

TEST_F(FigureListTest, OutOfRangeNumbersAndZeroSizesGiveNothing)
{
    const Resource::FigureList& list = resources().figureList;
    // The second case is the first number past the end. It is taken from the list because figures
    // from files can make the list longer than the built-in ones.
    for (const auto& [number, width, height] : std::vector<std::tuple<std::int32_t, std::uint32_t, std::uint32_t>>{
             {-1, 8, 8}, {static_cast<std::int32_t>(list.size()), 8, 8}, {Square, 0, 8}, {Circle, 8, 0}}) {
        // The pointer starts out filled, so the call must clear it: returning early with the old
        // image in place would fail. It is filled again for the mask, since the first call has
        // just emptied it.
        std::unique_ptr<Media::ResourceBuffer> image = std::make_unique<Media::ResourceBuffer>(1, 1);
        list.createImage(image, number, nullptr, width, height, {1, 1, 1, 1}, 1, false);
        EXPECT_FALSE(image) << number << " " << width << "x" << height;
        image = std::make_unique<Media::ResourceBuffer>(1, 1);
        list.createMaskImage(image, number, nullptr, width, height);
        EXPECT_FALSE(image) << number << " " << width << "x" << height;
    }
}

TEST_F(FigureListTest, MaskIsTheFilledFigureInTheMaskFormat)
{
    std::unique_ptr<Media::ResourceBuffer> mask;
    resources().figureList.createMaskImage(mask, Square, nullptr, 8, 4);
    ASSERT_TRUE(mask);
    // Compared with the format the Direct3D service holds, not with a fixed one, so the test
    // follows whatever that service has chosen.
    EXPECT_EQ(mask->getFormat(), direct3D().maskFormat);
    resources().figureList.createMaskImage(mask, Circle, nullptr, 9, 9);
    ASSERT_TRUE(mask);
    EXPECT_EQ(mask->getFormat(), direct3D().maskFormat);
}

TEST_F(FigureListTest, NamesAreTheBuiltInOnesThenTheSvgFilesInFileOrder)
{
    TestSupport::TempFolder install;
    const std::wstring figures = install.wstr() + L"/data/Figure";
    // The rectangle covers the left half of a 2 × 2 view and names no fill, which in SVG means
    // black. Any other colour in the image must come from the request.
    const std::string svg =
        R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 2 2"><rect width="1" height="2"/></svg>)";
    // The files are written in the reverse of the expected order, so the result cannot simply
    // follow their creation. The text file must be left out.
    install.write("data/Figure/円.svg", svg);
    install.write("data/Figure/b.svg", svg);
    install.write("data/Figure/A.svg", svg);
    install.write("data/Figure/notes.txt", "not a figure");
    // The list finds its folder through these variables, so they are set before the fill. They are
    // static and are cleared right after it; drawing still works later because each entry keeps
    // its full path.
    System::FileName::initializeVariableList(install.wstr());

    Resource::FigureList list;
    list.fill(resources());
    System::FileName::clearVariableList();

    const std::vector<std::wstring> expected = {L"背景", L"円",     L"四角形", L"三角形", L"五角形", L"六角形",
                                                L"星型", L"ハート", L"A",      L"b",      L"円"};
    ASSERT_EQ(list.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(list.at(i).name, expected[i]) << i;
        EXPECT_EQ(std::wstring(list.names.getName(static_cast<std::int32_t>(i))), expected[i]) << i;
    }
    EXPECT_EQ(list.at(10).file, figures + L"/円.svg");
    EXPECT_EQ(list.at(10).path, nullptr);
    // 円 stands in the list twice, as 1 and as 10. Looking up the name gives the first, the
    // built-in circle; the file can still be reached by its number.
    EXPECT_EQ(list.names.getValue(L"円"), 1);
    EXPECT_EQ(list.names.getValue(L"b"), 9);

    // A file figure is drawn from its SVG in the colour asked for.
    std::unique_ptr<Media::ResourceBuffer> image;
    // The square view is stretched over 4 × 2 texels, so the rectangle fills columns 0 and 1. With
    // the aspect kept and the drawing centred it would start at column 1 and leave texel 0 empty.
    // Texel 3, floats 12 to 15, lies outside it.
    list.createImage(image, 10, nullptr, 4, 2, {0, 0, 1, 1}, 1, false);
    ASSERT_TRUE(image);
    const std::vector<float> texels = image->texture->readFloat();
    TestSupport::expectHalfNear({texels.begin(), texels.begin() + 4}, {0, 0, 1, 1});
    TestSupport::expectHalfNear({texels.begin() + 12, texels.begin() + 16}, {0, 0, 0, 0});
}

TEST_F(FigureListTest, SvgFileBearingTheCircleNameIsFigure8ButTheNameSelectsTheCircle)
{
    TestSupport::TempFolder install;
    install.write("data/Figure/円.svg", R"(<svg xmlns="http://www.w3.org/2000/svg"/>)");
    System::FileName::initializeVariableList(install.wstr());
    Resource::FigureList list;
    list.fill(resources());
    System::FileName::clearVariableList();

    // Eight built-in figures and one file. A file with no shapes in it is listed as well.
    ASSERT_EQ(list.size(), 9u);
    EXPECT_EQ(list.at(8).name, L"円");
    EXPECT_EQ(list.at(8).kind, Resource::FigureDefine::Plain);
    // Number and name do not map back to each other here: 8 gives 円, but 円 gives 1. Code that
    // keeps a figure by its name gets the circle back, not the file.
    EXPECT_EQ(std::wstring(list.names.getName(8)), L"円");
    EXPECT_EQ(list.names.getValue(L"円"), 1);
    EXPECT_EQ(list.at(1).kind, Resource::FigureDefine::Circle);
}

TEST_F(FigureListTest, ServiceListHasTheBuiltInFiguresAndIsTheInstalledFigureSet)
{
    // A lower bound, because files in the figure folder may add entries after the eight built-in
    // ones.
    EXPECT_GE(resources().figureList.size(), 8u);
    // The lists the tests above fill for themselves must not take the place of the service's list
    // as the current set.
    EXPECT_EQ(Effect::FigureSet::current(), &resources().figureList);
    EXPECT_EQ(std::wstring(Effect::FigureSet::names().getName(7)), L"ハート");
}

} // namespace
