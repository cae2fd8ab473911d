// The vector icons: each of the 21 records drawn into a small image and
// compared with the coverage numpy computes from the icon table on its own
// (supersampled triangles, rectangles and round-capped lines), the stroke
// widths that follow the box height only, the round dots of the list icon,
// and which primitives each kind of record draws.
#include "control/VectorIcon.h"

#include "support/PythonOracle.h"
#include "support/TempFolder.h"

#include "control/ControlTestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace {

using ::testing::Each;
using ::testing::ElementsAre;
using ::testing::StartsWith;

// The icon table as numpy draws it: triangle points, rectangle, lines
// (x1, y1, x2, y2, width as a fraction of the height).
const char* const kOracle = R"(
import sys
import numpy as np

T = 'tri'; R = 'rect'; L = 'lines'
ICONS = {
 'IconClose': {L: [(0.3, 0.3, 0.7, 0.7, 0.15), (0.3, 0.7, 0.7, 0.3, 0.15)]},
 'IconList': {L: [(0.4, 0.2, 0.8, 0.2, 0.1), (0.4, 0.5, 0.8, 0.5, 0.1), (0.4, 0.8, 0.8, 0.8, 0.1),
                  (0.2, 0.2, 0.2, 0.2, 0.175), (0.2, 0.5, 0.2, 0.5, 0.175), (0.2, 0.8, 0.2, 0.8, 0.175)]},
 'IconTriangleDown': {T: [(0.2, 0.3), (0.8, 0.3), (0.5, 0.75)]},
 'IconPlusRight': {L: [(0.6, 0.32, 0.6, 0.68, 0.15), (0.28, 0.5, 0.92, 0.5, 0.15)]},
 'IconMinusLeft': {L: [(0.15, 0.5, 0.7, 0.5, 0.15)]},
 'IconPause': {L: [(0.35, 0.28, 0.35, 0.72, 0.1), (0.65, 0.28, 0.65, 0.72, 0.1)]},
 'IconTriangleUp': {T: [(0.2, 0.7), (0.8, 0.7), (0.5, 0.25)]},
 'IconTriangleLeft': {T: [(0.7, 0.2), (0.7, 0.8), (0.25, 0.5)]},
 'IconArrowUp': {L: [(0.5, 0.25, 0.5, 0.75, 0.1), (0.5, 0.25, 0.3, 0.45, 0.1), (0.5, 0.25, 0.7, 0.45, 0.1)]},
 'IconFolder': {L: [(0.18, 0.28, 0.4, 0.3, 0.1), (0.4, 0.28, 0.5, 0.38, 0.1), (0.5, 0.38, 0.82, 0.38, 0.1),
                    (0.82, 0.38, 0.82, 0.72, 0.1), (0.18, 0.72, 0.82, 0.72, 0.1), (0.18, 0.28, 0.18, 0.72, 0.1)]},
 'IconArrowLeft': {L: [(0.25, 0.5, 0.75, 0.5, 0.1), (0.25, 0.5, 0.45, 0.3, 0.1), (0.25, 0.5, 0.45, 0.7, 0.1)]},
 'IconArrowRight': {L: [(0.25, 0.5, 0.75, 0.5, 0.1), (0.75, 0.5, 0.55, 0.3, 0.1), (0.75, 0.5, 0.55, 0.7, 0.1)]},
 'IconTriangleRight': {T: [(0.3, 0.2), (0.3, 0.8), (0.75, 0.5)]},
 'IconSquare': {R: (0.25, 0.25, 0.75, 0.75)},
 'IconStepBack': {T: [(0.6, 0.2), (0.6, 0.8), (0.2, 0.5)], R: (0.7, 0.2, 0.8, 0.8)},
 'IconStepForward': {T: [(0.4, 0.2), (0.4, 0.8), (0.8, 0.5)], R: (0.2, 0.2, 0.3, 0.8)},
 'IconDoubleLeft': {L: [(0.5, 0.25, 0.25, 0.5, 0.1), (0.25, 0.5, 0.5, 0.75, 0.1), (0.75, 0.25, 0.5, 0.5, 0.1),
                        (0.5, 0.5, 0.75, 0.75, 0.1)]},
 'IconDoubleRight': {L: [(0.25, 0.25, 0.5, 0.5, 0.1), (0.5, 0.5, 0.25, 0.75, 0.1), (0.5, 0.25, 0.75, 0.5, 0.1),
                         (0.75, 0.5, 0.5, 0.75, 0.1)]},
 'IconSkipStart': {T: [(0.25, 0.5), (0.55, 0.2), (0.55, 0.8)],
                   L: [(0.5, 0.5, 0.82, 0.5, 0.1), (0.22, 0.22, 0.22, 0.78, 0.1)]},
 'IconSkipEnd': {T: [(0.75, 0.5), (0.45, 0.2), (0.45, 0.8)],
                 L: [(0.18, 0.5, 0.5, 0.5, 0.1), (0.78, 0.22, 0.78, 0.78, 0.1)]},
 'IconPlus': {L: [(0.5, 0.28, 0.5, 0.72, 0.1), (0.28, 0.5, 0.72, 0.5, 0.1)]},
}

def coverage(icon, w, h, ss=16):
    xs = (np.arange(w * ss) + 0.5) / ss
    ys = (np.arange(h * ss) + 0.5) / ss
    X, Y = np.meshgrid(xs, ys)
    inside = np.zeros(X.shape, bool)
    if T in icon:
        p = [(x * w, y * h) for x, y in icon[T]]
        def edge(a, b):
            return (b[0] - a[0]) * (Y - a[1]) - (b[1] - a[1]) * (X - a[0])
        e = [edge(p[0], p[1]), edge(p[1], p[2]), edge(p[2], p[0])]
        inside |= ((e[0] >= 0) & (e[1] >= 0) & (e[2] >= 0)) | ((e[0] <= 0) & (e[1] <= 0) & (e[2] <= 0))
    if R in icon:
        l, t, r, b = icon[R]
        inside |= (X >= l * w) & (X < r * w) & (Y >= t * h) & (Y < b * h)
    for x1, y1, x2, y2, width in icon.get(L, []):
        ax, ay, bx, by = x1 * w, y1 * h, x2 * w, y2 * h
        dx, dy = bx - ax, by - ay
        length2 = dx * dx + dy * dy
        t = np.zeros(X.shape) if length2 == 0 else np.clip(((X - ax) * dx + (Y - ay) * dy) / length2, 0, 1)
        inside |= np.hypot(X - (ax + t * dx), Y - (ay + t * dy)) <= width * h / 2
    return inside.reshape(h, ss, w, ss).mean(axis=(1, 3))

lines = sys.stdin.read().split('\n')
data = np.fromfile(lines[0].strip(), dtype=np.uint8)
at = 0
for request in lines[1:]:
    if not request.strip():
        continue
    name, w, h = request.split()
    w, h = int(w), int(h)
    actual = data[at:at + w * h].reshape(h, w) / 255.0
    at += w * h
    expected = coverage(ICONS[name], w, h)
    print(np.abs(actual - expected).max(), actual.sum(), expected.sum())
)";

const std::vector<std::pair<const char*, const Control::VectorIcon*>> kIcons = {
    {"IconClose", &Control::IconClose},
    {"IconList", &Control::IconList},
    {"IconTriangleDown", &Control::IconTriangleDown},
    {"IconPlusRight", &Control::IconPlusRight},
    {"IconMinusLeft", &Control::IconMinusLeft},
    {"IconPause", &Control::IconPause},
    {"IconTriangleUp", &Control::IconTriangleUp},
    {"IconTriangleLeft", &Control::IconTriangleLeft},
    {"IconArrowUp", &Control::IconArrowUp},
    {"IconFolder", &Control::IconFolder},
    {"IconArrowLeft", &Control::IconArrowLeft},
    {"IconArrowRight", &Control::IconArrowRight},
    {"IconTriangleRight", &Control::IconTriangleRight},
    {"IconSquare", &Control::IconSquare},
    {"IconStepBack", &Control::IconStepBack},
    {"IconStepForward", &Control::IconStepForward},
    {"IconDoubleLeft", &Control::IconDoubleLeft},
    {"IconDoubleRight", &Control::IconDoubleRight},
    {"IconSkipStart", &Control::IconSkipStart},
    {"IconSkipEnd", &Control::IconSkipEnd},
    {"IconPlus", &Control::IconPlus},
};

class VectorIconTest : public ControlTest::ControlTest {
protected:
    // The icon drawn in white into a w × h image: its alpha, row by row.
    std::vector<std::uint8_t> draw(const Control::VectorIcon& icon, std::uint32_t w, std::uint32_t h)
    {
        Platform::ImageDrawTarget image(w, h, Platform::ImageFormat::Rgba8Premultiplied);
        Media::RenderTargetWindow window;
        window.target = &image;
        {
            auto scope = window.beginDraw(0, 0, static_cast<std::int32_t>(w), static_cast<std::int32_t>(h), true);
            window.drawIcon(icon, 0.0f, 0.0f, static_cast<float>(w), static_cast<float>(h), &white);
        }
        std::vector<std::uint8_t> alpha;
        for (std::uint32_t y = 0; y < h; ++y)
            for (std::uint32_t x = 0; x < w; ++x)
                alpha.push_back(image.bits()[y * image.stride() + 4 * x + 3]);
        return alpha;
    }

    struct Comparison {
        float maxDifference; // of one pixel's coverage, 0..1
        float drawn;         // sum of the coverage drawn
        float expected;      // sum of numpy's coverage
    };
    // Each request: an icon name and the image size.
    std::vector<Comparison> compare(const std::vector<std::tuple<std::string, std::uint32_t, std::uint32_t>>& requests)
    {
        const auto path = folder.path() / "alpha.bin";
        std::string input = path.string() + "\n";
        {
            std::ofstream out(path, std::ios::binary);
            for (const auto& [name, w, h] : requests) {
                const Control::VectorIcon* icon = nullptr;
                for (const auto& [iconName, record] : kIcons)
                    if (name == iconName)
                        icon = record;
                const std::vector<std::uint8_t> alpha = draw(*icon, w, h);
                out.write(reinterpret_cast<const char*>(alpha.data()), static_cast<std::streamsize>(alpha.size()));
                input += fmt::format("{} {} {}\n", name, w, h);
            }
        }
        const std::vector<float> values = TestSupport::parseFloats(TestSupport::runPython(kOracle, input));
        std::vector<Comparison> result;
        for (std::size_t i = 0; i + 2 < values.size(); i += 3)
            result.push_back({values[i], values[i + 1], values[i + 2]});
        return result;
    }

    Platform::SolidColorBrush white{Platform::ColorF{1, 1, 1, 1}};
    TestSupport::TempFolder folder;
};

TEST_F(VectorIconTest, EveryIconCoversWhatItsTableDescribes)
{
    std::vector<std::tuple<std::string, std::uint32_t, std::uint32_t>> requests;
    for (const auto& [name, icon] : kIcons)
        requests.emplace_back(name, 20, 20);
    const std::vector<Comparison> result = compare(requests);
    ASSERT_EQ(result.size(), kIcons.size());
    for (std::size_t i = 0; i < kIcons.size(); ++i) {
        // Antialiased edges differ from the supersampled shape by a fraction
        // of a pixel; a wrong point or width moves whole pixels.
        EXPECT_LE(result[i].maxDifference, 0.3f) << kIcons[i].first;
        EXPECT_NEAR(result[i].drawn, result[i].expected, 0.04f * result[i].expected) << kIcons[i].first;
    }
}

TEST_F(VectorIconTest, CloseStrokesAreThreePixelsInASquareAndInAWideBox)
{
    // 20 × 20: strokes from (6, 6) to (14, 14) and from (6, 14) to (14, 6),
    // 0.15 × 20 = 3 wide; 40 × 20: stretched sideways, still 3 wide.
    const std::vector<Comparison> result = compare({{"IconClose", 20, 20}, {"IconClose", 40, 20}});
    ASSERT_EQ(result.size(), 2u);
    for (const Comparison& c : result) {
        EXPECT_LE(c.maxDifference, 0.3f);
        EXPECT_NEAR(c.drawn, c.expected, 0.04f * c.expected);
    }
    const std::vector<std::uint8_t> square = draw(Control::IconClose, 20, 20);
    auto alpha = [&](int x, int y) { return square[static_cast<std::size_t>(y * 20 + x)] / 255.0f; };
    // Centres on the strokes are covered; beyond the round cap (more than
    // 1.5 from the end point) nothing is.
    EXPECT_GT(alpha(10, 10), 0.95f);
    EXPECT_GT(alpha(7, 7), 0.95f);
    EXPECT_GT(alpha(13, 6), 0.95f);
    EXPECT_LT(alpha(4, 4), 0.05f);
    EXPECT_LT(alpha(15, 3), 0.05f);
    // Across a stroke at 45°: a 3-wide stroke covers 3 × √2 ≈ 4.24 pixels
    // of a column (the column through x = 7.5 meets the first stroke
    // between y = 5.4 and 9.6, the second one below 10).
    float column = 0;
    for (int y = 0; y < 10; ++y)
        column += alpha(7, y);
    EXPECT_NEAR(column, 3.0f * std::sqrt(2.0f), 0.3f);
    // 40 × 20: a column between the ends crosses both strokes, each
    // 3 × √1.25 ≈ 3.35 high at slope 1/2.
    const std::vector<std::uint8_t> wide = draw(Control::IconClose, 40, 20);
    float wideColumn = 0;
    for (int y = 0; y < 20; ++y)
        wideColumn += wide[static_cast<std::size_t>(y * 40 + 15)] / 255.0f;
    EXPECT_NEAR(wideColumn, 2.0f * 3.0f * std::sqrt(1.25f), 0.4f);
}

TEST_F(VectorIconTest, ListDotsAreRoundAndThreeAndAHalfPixelsAcross)
{
    // The dot at (4, 4) of a 20 × 20 box, 0.175 × 20 = 3.5 across: a round
    // dot covers π × 1.75² ≈ 9.6 pixels, a square one 12.25.
    const std::vector<std::uint8_t> alpha = draw(Control::IconList, 20, 20);
    float area = 0;
    float rowThroughCentre = 0;
    float columnThroughCentre = 0;
    for (int y = 1; y < 7; ++y)
        for (int x = 1; x < 7; ++x) {
            const float a = alpha[static_cast<std::size_t>(y * 20 + x)] / 255.0f;
            area += a;
            if (y == 4)
                rowThroughCentre += a;
            if (x == 4)
                columnThroughCentre += a;
        }
    EXPECT_NEAR(2.0f * std::sqrt(area / 3.14159265f), 3.5f, 0.2f);
    EXPECT_NEAR(rowThroughCentre, columnThroughCentre, 0.15f);
    // The bar beside it starts at x = 8 - 1 (its round cap): the dot stands
    // alone.
    for (int y = 1; y < 7; ++y)
        EXPECT_LT(alpha[static_cast<std::size_t>(y * 20 + 6)], 13) << "row " << y;
}

TEST_F(VectorIconTest, EachRecordDrawsOnlyThePartsItHas)
{
    Media::RenderTargetWindow window;
    window.target = &recorder;
    recorder.name(&white, "white");
    auto drawn = [&](const Control::VectorIcon& icon) {
        recorder.calls.clear();
        window.drawIcon(icon, 0.0f, 0.0f, 40.0f, 20.0f, &white);
        return recorder.calls;
    };
    // A triangle alone: one filled path, no line.
    EXPECT_THAT(drawn(Control::IconTriangleDown), ElementsAre("path 8 6, 32 6, 20 15 white"));
    // Lines alone: no fill; every line round-capped, as wide as 0.1 of the
    // height, not of the width.
    const std::vector<std::string> arrow = drawn(Control::IconArrowLeft);
    EXPECT_THAT(arrow, ElementsAre("line 10 10 30 10 w2 white styled", "line 10 10 18 6 w2 white styled",
                                   "line 10 10 18 14 w2 white styled"));
    // Triangle and rectangle: both filled, no line.
    EXPECT_THAT(drawn(Control::IconStepBack), ElementsAre("path 24 4, 24 16, 8 10 white", "fill 28 4 32 16 white"));
    EXPECT_THAT(drawn(Control::IconSkipEnd),
                ElementsAre(StartsWith("path "), StartsWith("line "), StartsWith("line ")));
    EXPECT_THAT(drawn(Control::IconList), Each(StartsWith("line ")));
}

} // namespace
