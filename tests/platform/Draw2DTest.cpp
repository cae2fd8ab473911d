// 2-D drawing in the platform layer: arcs as Bézier segments, pixels
// painted into image targets of each format, and text trimmed with a sign.
#include "platform/Draw2D.h"

#include "platform/Application.h"
#include "platform/SystemMemory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <new>
#include <string>
#include <vector>

namespace {

// A text with its line feeds shown, for failure messages.
std::string ControlText(const std::wstring& text)
{
    std::string out;
    for (wchar_t c : text)
        out += c == L'\n' ? std::string("\\n") : c < 0x80 ? std::string(1, static_cast<char>(c)) : std::string("?");
    return out;
}

Platform::PointF bezierAt(Platform::PointF p0, Platform::PointF p1, Platform::PointF p2, Platform::PointF p3, float t)
{
    const float u = 1 - t;
    return {u * u * u * p0.x + 3 * u * u * t * p1.x + 3 * u * t * t * p2.x + t * t * t * p3.x,
            u * u * u * p0.y + 3 * u * u * t * p1.y + 3 * u * t * t * p2.y + t * t * t * p3.y};
}

// Samples of the Bézier chain from start, with each sample's distance from
// the centre scaled to the unit circle.
std::vector<float> unitRadii(Platform::PointF start, const std::vector<Platform::PointF>& points, float cx, float cy,
                             float rx, float ry)
{
    std::vector<float> radii;
    Platform::PointF from = start;
    for (std::size_t i = 0; i + 2 < points.size(); i += 3) {
        for (float t : {0.0f, 0.25f, 0.5f, 0.75f, 1.0f}) {
            const Platform::PointF p = bezierAt(from, points[i], points[i + 1], points[i + 2], t);
            radii.push_back(std::hypot((p.x - cx) / rx, (p.y - cy) / ry));
        }
        from = points[i + 2];
    }
    return radii;
}

TEST(ArcTest, ArcsBecomeBeziersOnTheEllipse)
{
    struct Case {
        const char* name;
        Platform::PointF start;
        Platform::ArcSegment arc;
        float cx, cy, rx, ry; // the ellipse the arc lies on
        std::size_t segments;
        float probeY; // y of the chain's middle sample: which side it bulges to
    };
    const std::vector<Case> cases = {
        // From (0,0) to (20,0) clockwise (y down): over the top, through (10,-10).
        {"half circle clockwise", {0, 0}, {{20, 0}, 10, 10, 0, true, false}, 10, 0, 10, 10, 2, -10},
        {"half circle counter-clockwise", {0, 0}, {{20, 0}, 10, 10, 0, false, false}, 10, 0, 10, 10, 2, 10},
        // Radius 1 cannot reach: enlarged to 10.
        {"radius too small", {0, 0}, {{20, 0}, 1, 1, 0, true, false}, 10, 0, 10, 10, 2, -10},
        // Quarter of an ellipse 20 × 10 round (0, 0): from (20,0) to (0,10).
        {"small quarter", {20, 0}, {{0, 10}, 20, 10, 0, true, false}, 0, 0, 20, 10, 1, 7.07f},
        {"large three quarters", {20, 0}, {{0, 10}, 20, 10, 0, false, true}, 0, 0, 20, 10, 3, 0},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        const std::vector<Platform::PointF> points = Platform::arcToBeziers(test.start, test.arc);
        ASSERT_EQ(points.size(), 3 * test.segments);
        EXPECT_FLOAT_EQ(points.back().x, test.arc.point.x);
        EXPECT_FLOAT_EQ(points.back().y, test.arc.point.y);
        for (float radius : unitRadii(test.start, points, test.cx, test.cy, test.rx, test.ry))
            EXPECT_NEAR(radius, 1.0f, 0.001f);
        if (test.segments != 3) {
            const std::size_t middle = test.segments == 2 ? 2 : 0;
            const Platform::PointF at =
                test.segments == 2 ? points[middle] : bezierAt(test.start, points[0], points[1], points[2], 0.5f);
            EXPECT_NEAR(at.y, test.probeY, 0.01f);
        }
    }
}

TEST(ArcTest, DegenerateArcsAreALineOrNothing)
{
    const auto line = Platform::arcToBeziers({0, 0}, {{9, 3}, 0, 5, 0, true, false});
    ASSERT_EQ(line.size(), 3u);
    EXPECT_FLOAT_EQ(line[0].x, 3);
    EXPECT_FLOAT_EQ(line[0].y, 1);
    EXPECT_FLOAT_EQ(line[2].x, 9);
    EXPECT_TRUE(Platform::arcToBeziers({4, 4}, {{4, 4}, 5, 5, 0, true, false}).empty());
}

TEST(ImageDrawTargetTest, FillsClipsAndReportsTheDirtyArea)
{
    struct Case {
        Platform::ImageFormat format;
        Platform::ColorF inside; // premultiplied
    };
    for (const Case& test : {Case{Platform::ImageFormat::Rgba8Premultiplied, {0.0f, 1.0f, 0.0f, 1.0f}},
                             Case{Platform::ImageFormat::RgbaHalfPremultiplied, {0.0f, 1.0f, 0.0f, 1.0f}},
                             Case{Platform::ImageFormat::Alpha8, {0.0f, 0.0f, 0.0f, 1.0f}}}) {
        Platform::ImageDrawTarget target(16, 8, test.format);
        Platform::RectI dirty{};
        int ends = 0;
        target.setEndHandler([&](const Platform::RectI& rect) {
            dirty = rect;
            ++ends;
        });
        Platform::SolidColorBrush green(Platform::ColorF{0, 1, 0, 1});
        target.beginDraw();
        target.pushAxisAlignedClip({2, 1, 6, 5});
        target.fillRectangle({0, 0, 16, 8}, green);
        target.popAxisAlignedClip();
        target.beginDraw(); // nested: the painter stays open
        EXPECT_EQ(target.endDraw(), 0);
        EXPECT_EQ(ends, 0);
        EXPECT_EQ(target.endDraw(), 0);
        EXPECT_EQ(ends, 1);
        EXPECT_EQ(dirty.left, 2);
        EXPECT_EQ(dirty.top, 1);
        EXPECT_EQ(dirty.right, 6);
        EXPECT_EQ(dirty.bottom, 5);
        const Platform::ColorF in = target.pixel(3, 2);
        EXPECT_FLOAT_EQ(in.g, test.inside.g);
        EXPECT_FLOAT_EQ(in.a, test.inside.a);
        EXPECT_FLOAT_EQ(target.pixel(6, 2).a, 0.0f);
        EXPECT_FLOAT_EQ(target.pixel(1, 2).a, 0.0f);
    }
}

TEST(ImageDrawTargetTest, FillsOnWholePixelsCoverThemExactlyAndFractionalEdgesStillBlend)
{
    // Half-transparent red over opaque black: 0.5 red in a covered pixel.
    Platform::ImageDrawTarget target(10, 12, Platform::ImageFormat::Rgba8Premultiplied);
    target.clear(Platform::ColorF{0, 0, 0, 1});
    Platform::SolidColorBrush red(Platform::ColorF{1, 0, 0, 0.5f});
    target.beginDraw();
    // A tall one-pixel column, and a column whose left edge halves a pixel.
    target.fillRectangle({2, 1, 3, 11}, red);
    target.fillRectangle({5.5f, 1, 7, 11}, red);
    target.endDraw();
    for (std::uint32_t y = 0; y < 12; ++y) {
        const bool inside = y >= 1 && y < 11;
        EXPECT_NEAR(target.pixel(2, y).r, inside ? 0.5f : 0.0f, 1.0f / 255) << y;
        EXPECT_FLOAT_EQ(target.pixel(1, y).r, 0.0f) << y;
        EXPECT_FLOAT_EQ(target.pixel(3, y).r, 0.0f) << y;
        EXPECT_NEAR(target.pixel(6, y).r, inside ? 0.5f : 0.0f, 1.0f / 255) << y;
        // Half covered: a quarter of the red.
        EXPECT_NEAR(target.pixel(5, y).r, inside ? 0.25f : 0.0f, 2.0f / 255) << y;
        EXPECT_FLOAT_EQ(target.pixel(2, y).a, 1.0f) << y;
    }
}

TEST(ImageDrawTargetTest, AReducedBitmapShowsPixelsCopiedIntoItSinceItsLastDraw)
{
    // A 4 × 4 bitmap drawn area-averaged into 2 × 2, then overwritten from
    // a green target and drawn again at the same size: green, not the red
    // reduction made at the first draw.
    Platform::ImageDrawTarget red(4, 4, Platform::ImageFormat::Rgba8Premultiplied);
    red.clear(Platform::ColorF{1, 0, 0, 1});
    Platform::ImageDrawTarget green(4, 4, Platform::ImageFormat::Rgba8Premultiplied);
    green.clear(Platform::ColorF{0, 1, 0, 1});
    Platform::Bitmap bitmap(4, 4);
    red.copyToBitmap(bitmap, 0, 0, {0, 0, 4, 4});
    Platform::ImageDrawTarget target(2, 2, Platform::ImageFormat::Rgba8Premultiplied);
    const auto draw = [&] {
        target.beginDraw();
        target.drawBitmap(bitmap, {0, 0, 2, 2}, 1.0f, Platform::Interpolation::AreaAverage);
        target.endDraw();
    };
    draw();
    EXPECT_NEAR(target.pixel(1, 1).r, 1.0f, 1.0f / 255);
    green.copyToBitmap(bitmap, 0, 0, {0, 0, 4, 4});
    draw();
    EXPECT_NEAR(target.pixel(1, 1).r, 0.0f, 1.0f / 255);
    EXPECT_NEAR(target.pixel(1, 1).g, 1.0f, 1.0f / 255);
}

// A bitmap the system has no memory for is refused as out of memory, empty
// or copied from rows alike, before any row is written.
TEST(BitmapTest, ABitmapTheSystemCannotHoldIsRefusedAsOutOfMemory)
{
    Platform::overrideAvailableMemory(600ull << 20); // 88 MiB beside the reserve
    const std::uint8_t row[4] = {1, 2, 3, 4};
    EXPECT_THROW(Platform::Bitmap(8192, 4096), std::bad_alloc); // 128 MiB
    EXPECT_THROW(Platform::Bitmap(8192, 4096, row, 0, Platform::BitmapFormat::Rgba8Ignore), std::bad_alloc);
    EXPECT_THROW(Platform::Bitmap(8192, 4096, row, 0, Platform::BitmapFormat::Rgba8Premultiplied), std::bad_alloc);
    Platform::overrideAvailableMemory(std::nullopt);
    const Platform::Bitmap fitting(1, 1, row, 4, Platform::BitmapFormat::Rgba8Ignore);
    EXPECT_EQ(fitting.pixel(0, 0), 0xFF030201u);
}

TEST(ImageDrawTargetTest, OnePixelStrokeOnPixelCentresCoversWholePixels)
{
    Platform::ImageDrawTarget target(12, 6, Platform::ImageFormat::Rgba8Premultiplied);
    Platform::SolidColorBrush white(Platform::ColorF{1, 1, 1, 1});
    target.beginDraw();
    target.drawLine({0.5f, 3.5f}, {10.5f, 3.5f}, white, 1.0f, nullptr);
    target.endDraw();
    EXPECT_FLOAT_EQ(target.pixel(5, 3).a, 1.0f);
    EXPECT_FLOAT_EQ(target.pixel(5, 2).a, 0.0f);
    EXPECT_FLOAT_EQ(target.pixel(5, 4).a, 0.0f);
}

} // namespace

namespace {

TEST(ImageDrawTargetTest, ZeroLengthLineIsADotShapedByItsCap)
{
    // A line whose ends meet draws its caps alone: a round cap a disc as
    // wide as the stroke (the dots of vector icons), a square cap a square,
    // a flat cap nothing.
    Platform::SolidColorBrush white(Platform::ColorF{1, 1, 1, 1});
    struct Case {
        Platform::CapStyle cap;
        float area; // pixels covered by a 6-wide dot
    };
    for (const Case& c : {Case{Platform::CapStyle::Round, 3.14159265f * 9.0f}, Case{Platform::CapStyle::Square, 36.0f},
                          Case{Platform::CapStyle::Flat, 0.0f}}) {
        Platform::StrokeStyleProperties properties;
        properties.startCap = properties.endCap = c.cap;
        const Platform::StrokeStyle style(properties, {});
        Platform::ImageDrawTarget target(16, 16, Platform::ImageFormat::Rgba8Premultiplied);
        target.beginDraw();
        target.drawLine({8.0f, 8.0f}, {8.0f, 8.0f}, white, 6.0f, &style);
        target.endDraw();
        float area = 0.0f;
        for (std::uint32_t y = 0; y < 16; ++y)
            for (std::uint32_t x = 0; x < 16; ++x)
                area += target.pixel(x, y).a;
        EXPECT_NEAR(area, c.area, 1.0f) << static_cast<int>(c.cap);
        EXPECT_FLOAT_EQ(target.pixel(8, 8).a, c.cap == Platform::CapStyle::Flat ? 0.0f : 1.0f);
        // The corner pixel of the square lies outside the disc.
        EXPECT_EQ(target.pixel(5, 5).a > 0.9f, c.cap == Platform::CapStyle::Square);
    }
}

TEST(ImageDrawTargetTest, GradientInterpolatesTheStoredValuesAndClampsBeyondItsEnds)
{
    Platform::ImageDrawTarget target(20, 1, Platform::ImageFormat::RgbaHalfPremultiplied);
    Platform::LinearGradientBrush gradient({{0.0f, {1, 0, 0, 1}}, {1.0f, {0, 0, 1, 1}}}, 2.2f);
    gradient.setStartPoint({5, 0.5f});
    gradient.setEndPoint({15, 0.5f});
    target.beginDraw();
    target.fillRectangle({0, 0, 20, 1}, gradient);
    target.endDraw();
    // Halfway the stored values mix half and half (no linear-light detour).
    EXPECT_NEAR(target.pixel(10, 0).r, 0.5f, 0.06f);
    EXPECT_NEAR(target.pixel(10, 0).b, 0.5f, 0.06f);
    EXPECT_NEAR(gradient.colorAt(0.5f).r, 0.5f, 1e-6f);
    // Before the start and after the end the end colours hold.
    EXPECT_FLOAT_EQ(target.pixel(1, 0).r, 1.0f);
    EXPECT_FLOAT_EQ(target.pixel(18, 0).b, 1.0f);
    EXPECT_FLOAT_EQ(target.pixel(18, 0).r, 0.0f);
}

// The width of a text as a layout without trimming measures it.
float textWidth(const Platform::TextFormat& format, const std::wstring& text)
{
    return Platform::TextLayout(format, text, 65536.0f, 65536.0f).getMetrics().width;
}

TEST(TextLayoutTest, TrimmingCutsOnlyBetweenWholeCharacters)
{
    Platform::Application application({"test_platform"});
    const Platform::TextFormat format(L"DejaVu Sans", 14.0f, 400, Platform::FontStyle::Normal, 5, L"");
    const Platform::TrimmingSign sign(format);
    const std::wstring ellipsis = L"\u2026";
    const std::wstring emoji = L"\U0001F600"; // two UTF-16 units
    const std::wstring text = L"ab" + emoji + L"cdefgh";
    const float roomForAb = textWidth(format, L"ab" + ellipsis);
    const float roomForEmoji = textWidth(format, L"ab" + emoji + ellipsis);
    const float roomForAll = textWidth(format, text);
    ASSERT_GT(roomForEmoji, roomForAb + 2.0f);

    auto shownAt = [&](float width) {
        Platform::TextLayout layout(format, text, width, 100.0f);
        layout.setTrimming(&sign);
        return layout.displayText();
    };
    EXPECT_EQ(shownAt(roomForAb + 0.5f), L"ab" + ellipsis);
    EXPECT_EQ(shownAt(roomForEmoji - 0.5f), L"ab" + ellipsis);
    EXPECT_EQ(shownAt(roomForEmoji + 0.5f), L"ab" + emoji + ellipsis);
    EXPECT_EQ(shownAt(roomForAll), text);

    // Every width in between, in small steps (half of the emoji's pair is
    // narrower than the whole emoji by a fraction of a pixel): the text
    // shown is the text itself or a prefix of whole characters and the sign,
    // never a replacement character, and it fits.
    for (float width = roomForAb; width < roomForAll; width += 0.05f) {
        const std::wstring shown = shownAt(width);
        ASSERT_GE(shown.size(), 1u);
        ASSERT_EQ(shown.back(), ellipsis[0]) << "width " << width;
        const std::wstring kept = shown.substr(0, shown.size() - 1);
        EXPECT_EQ(text.compare(0, kept.size(), kept), 0) << "width " << width;
        EXPECT_LE(textWidth(format, shown), width) << "width " << width;
    }
}

// The hit tests against the layout's own measurements: a character's box
// is the width of the text before it to the width with it, lines are
// stacked by the height of one line, and "\n" breaks a line without adding
// width, the positions after it counting on.
class TextHitTest : public ::testing::Test {
protected:
    Platform::Application application{{"test_platform"}};
    const Platform::TextFormat format{L"DejaVu Sans", 14.0f, 400, Platform::FontStyle::Normal, 5, L""};

    float width(const std::wstring& text) const
    {
        return Platform::TextLayout(format, text, 65536.0f, 65536.0f).getMetrics().widthIncludingTrailingWhitespace;
    }
    float lineHeight() const { return Platform::TextLayout(format, L"x", 65536.0f, 65536.0f).getMetrics().height; }
};

TEST_F(TextHitTest, MetricsBreakLinesAtLineFeedsWithoutWrapping)
{
    const float line = lineHeight();
    ASSERT_GT(line, 10.0f);
    struct Case {
        std::wstring text;
        std::uint32_t lines;
        std::wstring widest;
    };
    const std::vector<Case> cases = {
        {L"", 1, L""},         {L"abc", 1, L"abc"}, {L"abc\ndefgh\ni", 3, L"defgh"},
        {L"abc\n", 2, L"abc"}, {L"\n\n", 3, L""},   {L"a\U0001F600b", 1, L"a\U0001F600b"},
    };
    for (const Case& c : cases) {
        const Platform::TextMetrics metrics = Platform::TextLayout(format, c.text, 100.0f, 100.0f).getMetrics();
        EXPECT_EQ(metrics.lineCount, c.lines) << ControlText(c.text);
        EXPECT_NEAR(metrics.height, line * static_cast<float>(c.lines), 0.01f) << ControlText(c.text);
        EXPECT_NEAR(metrics.width, width(c.widest), 0.01f) << ControlText(c.text);
    }
    // A long line in a narrow box does not wrap.
    const std::wstring longLine(200, L'w');
    EXPECT_EQ(Platform::TextLayout(format, longLine, 50.0f, 50.0f).getMetrics().lineCount, 1u);
}

TEST_F(TextHitTest, PointFindsTheCharacterAndItsSide)
{
    const std::wstring emoji = L"\U0001F600";
    const std::wstring text = L"ab" + emoji + L"c\nxyz";
    const Platform::TextLayout layout(format, text, 65536.0f, 65536.0f);
    const float line = lineHeight();
    const float emojiLeft = width(L"ab");
    const float emojiRight = width(L"ab" + emoji);
    ASSERT_GT(emojiRight - emojiLeft, 4.0f);
    struct Case {
        float x, y;
        std::uint32_t position;
        bool trailing;
    };
    const std::vector<Case> cases = {
        {0.5f, 2.0f, 0, false},
        {emojiLeft + 1.0f, 2.0f, 2, false},           // left half of the emoji
        {emojiRight - 1.0f, 2.0f, 2, true},           // right half: the same character, trailing
        {emojiRight + 0.5f, 2.0f, 3, false},          // "c" after the pair is position 3
        {500.0f, 2.0f, 4, false},                     // past the first line: its break
        {width(L"xy") + 0.5f, line + 2.0f, 7, false}, // "z" on the second line
        {500.0f, line * 5, 8, false},                 // below the last line: its end
        {-20.0f, -20.0f, 0, false},                   // above the first line
    };
    for (const Case& c : cases) {
        bool trailing = true;
        bool inside = false;
        const Platform::HitTestMetrics hit = layout.hitTestPoint(c.x, c.y, trailing, inside);
        EXPECT_EQ(hit.textPosition, c.position) << c.x << "," << c.y;
        EXPECT_EQ(trailing, c.trailing) << c.x << "," << c.y;
    }
}

TEST_F(TextHitTest, PositionGivesTheCaretBoxOnItsLine)
{
    const std::wstring text = L"ab\U0001F600c\nxyz\n";
    const Platform::TextLayout layout(format, text, 65536.0f, 65536.0f);
    const float line = lineHeight();
    struct Case {
        std::uint32_t position;
        float x;
        float top;
    };
    const std::vector<Case> cases = {
        {0, 0.0f, 0.0f},
        {3, width(L"ab\U0001F600"), 0.0f},
        {4, width(L"ab\U0001F600c"), 0.0f}, // the break: the first line's end
        {5, 0.0f, line},
        {7, width(L"xy"), line},
        {9, 0.0f, 2 * line},  // after the last break: the empty third line
        {99, 0.0f, 2 * line}, // clamped to the length
    };
    for (const Case& c : cases) {
        float x = -1.0f;
        float y = -1.0f;
        const Platform::HitTestMetrics box = layout.hitTestTextPosition(c.position, false, x, y);
        EXPECT_NEAR(x, c.x, 0.01f) << c.position;
        EXPECT_NEAR(y, c.top, 0.01f) << c.position;
        EXPECT_NEAR(box.height, line, 0.01f) << c.position;
    }
    float x = 0.0f;
    float y = 0.0f;
    layout.hitTestTextPosition(2, true, x, y);
    EXPECT_NEAR(x, width(L"ab\U0001F600"), 0.01f) << "trailing side of the emoji";
}

TEST_F(TextHitTest, RangeGivesOneBoxPerLine)
{
    const std::wstring text = L"abc\nxy\nlong line";
    const Platform::TextLayout layout(format, text, 65536.0f, 65536.0f);
    const float line = lineHeight();
    const float space = width(L" ");
    // From "b" to "long": three boxes, the first two reaching past their
    // line's end by a space for the selected break.
    const std::vector<Platform::HitTestMetrics> boxes = layout.hitTestTextRange(1, 10, 10.0f, 20.0f);
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_NEAR(boxes[0].left, 10.0f + width(L"a"), 0.01f);
    EXPECT_NEAR(boxes[0].width, width(L"abc") - width(L"a") + space, 0.01f);
    EXPECT_NEAR(boxes[0].top, 20.0f, 0.01f);
    EXPECT_NEAR(boxes[1].left, 10.0f, 0.01f);
    EXPECT_NEAR(boxes[1].width, width(L"xy") + space, 0.01f);
    EXPECT_NEAR(boxes[1].top, 20.0f + line, 0.01f);
    EXPECT_NEAR(boxes[2].width, width(L"long"), 0.01f);
    EXPECT_NEAR(boxes[2].top, 20.0f + 2 * line, 0.01f);
    EXPECT_TRUE(layout.hitTestTextRange(5, 0, 0.0f, 0.0f).empty());
}

TEST_F(TextHitTest, DrawnLinesLieWhereTheMetricsPutThem)
{
    const std::wstring text = L"WWW\n\nWWW";
    const Platform::TextLayout layout(format, text, 65536.0f, 65536.0f);
    const float line = lineHeight();
    Platform::ImageDrawTarget target(80, 80, Platform::ImageFormat::Rgba8Premultiplied);
    target.clear({0, 0, 0, 1});
    target.beginDraw();
    target.drawTextLayout(layout, {5.0f, 5.0f}, Platform::SolidColorBrush({1, 1, 1, 1}), true);
    target.endDraw();
    // Ink per row band: the first and third line have glyphs, the empty
    // second does not, and nothing lies right of the text's width.
    auto inkIn = [&](int x0, int x1, int y0, int y1) {
        float ink = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                ink += target.pixel(x, y).r;
        return ink;
    };
    const int l = static_cast<int>(line);
    const int w = static_cast<int>(std::ceil(width(L"WWW")));
    EXPECT_GT(inkIn(5, 5 + w, 5, 5 + l), 5.0f);
    EXPECT_EQ(inkIn(0, 80, 5 + l + 1, 5 + 2 * l - 1), 0.0f);
    EXPECT_GT(inkIn(5, 5 + w, 5 + 2 * l, 5 + 3 * l), 5.0f);
    EXPECT_EQ(inkIn(5 + w + 2, 80, 0, 80), 0.0f);
}

} // namespace
