// The level meter: its geometry from the size and the thresholds, its pixels
// zone by zone in a style of one colour per zone state, the scale labels
// with their outline, and the thresholds dialog of the preview menu.

#include "component/LevelMeterControl.h"

#include "edit/EditService.h"
#include "edit/Scene.h"
#include "event/EventService.h"
#include "platform/Draw2D.h"
#include "undo/UndoService.h"
#include "window/StyleBrushList.h"

#include "control/ControlTestSupport.h"
#include "edit/ModelTestEffects.h"
#include "effect/RecordingEffectHost.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>
#include <vector>

namespace LevelMeterControlTest {

using Component::LevelMeterControl;

// A colour per zone state, none equal to another.
constexpr std::uint32_t kBackground = 0x000000;
constexpr std::uint32_t kText = 0xffffff;
constexpr std::uint32_t kGreenLit = 0x00ff00;
constexpr std::uint32_t kGreenUnlit = 0x004000;
constexpr std::uint32_t kYellowLit = 0xffff00;
constexpr std::uint32_t kYellowUnlit = 0x404000;
constexpr std::uint32_t kRedLit = 0xff0000;
constexpr std::uint32_t kRedUnlit = 0x400000;

inline std::string meterStyle()
{
    return "[Font]\nControl=14,DejaVu Sans\nLevelMeter=10,DejaVu Sans\n[Color]\nBackground=000000\nText=ffffff\n"
           "LevelMeterGreen=00ff00,004000\nLevelMeterYellow=ffff00,404000\nLevelMeterRed=ff0000,400000\n";
}

struct Services : ControlTest::Services {
    Services() : ControlTest::Services(meterStyle()) {}
};

TEST(LevelMeterGeometry, FollowsSizeAndThresholds)
{
    struct Case {
        std::int32_t w, h, red, yellow;
        std::int32_t scale, bar, mark, yellowHeight, redHeight;
    };
    const Case cases[] = {
        {30, 300, -3, -20, 300, 12, 3, 200, 285},
        {30, 1, -3, -20, 1, 12, 3, 1, 1}, // H = 1 below a height of 2
        {30, 0, -3, -20, 1, 12, 3, 1, 1},
        {9, 300, -3, -20, 300, 1, 3, 200, 285}, // bars never narrower than 1
        {10, 300, -3, -20, 300, 2, 3, 200, 285},
        {11, 300, -3, -20, 300, 2, 3, 200, 285},
        {30, 1000, -3, -20, 1000, 12, 5, 667, 950},
        {30, 300, 5, -70, 300, 12, 3, 0, 300}, // +5 counts as 0, -70 as -60
        {30, 300, -60, 0, 300, 12, 3, 300, 0},
    };
    for (const Case& c : cases) {
        const auto g = LevelMeterControl::computeGeometry(c.w, c.h, c.red, c.yellow);
        EXPECT_EQ(g.scaleHeight, c.scale) << c.w << "x" << c.h;
        EXPECT_EQ(g.bottom, c.h) << c.w << "x" << c.h;
        EXPECT_EQ(g.barWidth, c.bar) << c.w << "x" << c.h;
        EXPECT_EQ(g.markHeight, c.mark) << c.w << "x" << c.h;
        EXPECT_EQ(g.yellowHeight, c.yellowHeight) << c.w << "x" << c.h << " " << c.yellow;
        EXPECT_EQ(g.redHeight, c.redHeight) << c.w << "x" << c.h << " " << c.red;
    }
}

TEST(LevelMeterGeometry, LevelHeightRoundsHalfAwayFromZero)
{
    // One row: -30 dB is exactly half of it and lights it, -31 dB does not.
    EXPECT_EQ(LevelMeterControl::levelHeight(1, -30.0f), 1);
    EXPECT_EQ(LevelMeterControl::levelHeight(1, -31.0f), 0);
    EXPECT_EQ(LevelMeterControl::levelHeight(300, -10.0f), 250);
    EXPECT_EQ(LevelMeterControl::levelHeight(300, 12.0f), 300); // above 0 dB: the top
    EXPECT_EQ(LevelMeterControl::levelHeight(300, -80.0f), 0);  // below -60: the bottom
    EXPECT_EQ(LevelMeterControl::levelHeight(3, -50.0f), 1);    // 0.5 → 1
}

class LevelMeterFixture : public ::testing::Test {
protected:
    static void SetUpTestSuite() { services_ = new Services; }
    static void TearDownTestSuite()
    {
        delete services_;
        services_ = nullptr;
    }

    LevelMeterFixture() : image(kWidth, kHeight, Platform::ImageFormat::Rgba8Premultiplied)
    {
        brushes.renderTarget = &root;
        bind(image);
        meter.player = &player;
        area.updateLayout();
    }
    void bind(Platform::DrawTarget& drawTarget)
    {
        root.target = &drawTarget;
        meter.target = &drawTarget;
        meter.root = &root;
        meter.styleBrushList = &brushes;
    }
    std::uint32_t at(int x, int y)
    {
        const std::uint8_t* p = image.bits() + static_cast<std::size_t>(y) * image.stride() + x * 4;
        return (std::uint32_t{p[0]} << 16) | (std::uint32_t{p[1]} << 8) | p[2];
    }
    // The colours of one pixel column, top to bottom.
    std::vector<std::uint32_t> column(int x)
    {
        std::vector<std::uint32_t> result;
        for (int y = 0; y < kHeight; ++y)
            result.push_back(at(x, y));
        return result;
    }
    void show(float peak, float rms, float held)
    {
        LevelMeterControl::LevelRecord record;
        record.left = {peak, rms, held, rms};
        record.right = {peak, rms, held, rms};
        meter.setRecord(record);
    }
    Edit::Scene& scene() { return *edit.getCurrentScene(); }

    static constexpr int kWidth = 30;
    static constexpr int kHeight = 300;

    ModelTest::QuietLog quiet;
    ModelTest::TestRegistry registry;
    EffectTest::RecordingEffectHost host;
    Event::EventService hub;
    Undo::UndoService undo;
    Edit::EditService edit;
    Render::MoviePlayer::Services playerServices;
    Render::MoviePlayer player{playerServices};
    Platform::ImageDrawTarget image;
    Media::RenderTargetWindow root;
    Window::StyleBrushList brushes;
    Window::WindowMouse::Rect pane{0, 0, kWidth, kHeight};
    Window::ControlArea area{&pane, &pane};
    LevelMeterControl meter{area, 0, 0, 0, 0};

private:
    static inline Services* services_ = nullptr;
};

// Expected column of a bar: the zones by heights [a, b] (rows 300 - b to
// 300 - a), then the ticks at -5 … -55 (rows 25, 50, … 275) in the
// background.
struct Band {
    int from, to; // heights above the bottom
    std::uint32_t colour;
};
std::vector<std::uint32_t> expectColumn(const std::vector<Band>& bands)
{
    std::vector<std::uint32_t> rows(300, 0x123456);
    for (const Band& band : bands)
        for (int h = band.from; h < band.to; ++h)
            rows[299 - h] = band.colour;
    for (int row = 25; row <= 275; row += 25)
        rows[row] = kBackground;
    return rows;
}

TEST_F(LevelMeterFixture, ZonesFollowThePeakInTheirLitAndUnlitColours)
{
    struct Case {
        float peak;
        std::vector<Band> bands;
    };
    const Case cases[] = {
        // Below yellow: green to p, the rest unlit.
        {-40.0f, {{0, 100, kGreenLit}, {100, 200, kGreenUnlit}, {200, 285, kYellowUnlit}, {285, 300, kRedUnlit}}},
        // Between: green lit, yellow lit to p = 250, yellow unlit to R, red unlit.
        {-10.0f, {{0, 200, kGreenLit}, {200, 250, kYellowLit}, {250, 285, kYellowUnlit}, {285, 300, kRedUnlit}}},
        // Exactly the yellow threshold: the middle case with an empty yellow band.
        {-20.0f, {{0, 200, kGreenLit}, {200, 285, kYellowUnlit}, {285, 300, kRedUnlit}}},
        // Into red.
        {-1.0f, {{0, 200, kGreenLit}, {200, 285, kYellowLit}, {285, 295, kRedLit}, {295, 300, kRedUnlit}}},
        // Above 0 dB: the whole bar lit.
        {6.0f, {{0, 200, kGreenLit}, {200, 285, kYellowLit}, {285, 300, kRedLit}}},
    };
    ASSERT_EQ(meter.geometry.barWidth, 12);
    for (const Case& c : cases) {
        show(c.peak, -60.0f, -60.0f);
        const auto expected = expectColumn(c.bands);
        const auto left = column(8);
        const auto right = column(22);
        for (int y = 0; y < kHeight; ++y) {
            EXPECT_EQ(left[y], expected[y]) << "peak " << c.peak << " row " << y;
            EXPECT_EQ(right[y], expected[y]) << "peak " << c.peak << " row " << y;
        }
    }
    // Bars span x 2..14 and 16..28: the gaps and the edges stay background.
    // (Row 151: row 150 holds the tick of -30 dB.)
    for (const int x : {0, 1, 14, 15, 28, 29})
        EXPECT_EQ(at(x, 151), kBackground) << x;
    EXPECT_EQ(at(2, 151), kGreenLit);
    EXPECT_EQ(at(13, 151), kGreenLit);
    EXPECT_EQ(at(16, 151), kGreenLit);
    EXPECT_EQ(at(27, 151), kGreenLit);
}

TEST_F(LevelMeterFixture, HeldPeakTakesItsZonesLitColourAndTheRmsNotchIsBackground)
{
    struct Case {
        float held;
        int top;              // height of the mark's top
        std::uint32_t colour; // the lit colour of its zone
    };
    const Case cases[] = {{-4.0f, 280, kYellowLit},
                          {-30.0f, 150, kGreenLit},
                          {-2.0f, 290, kRedLit},
                          {-20.0f, 200, kYellowLit},
                          {-3.0f, 285, kRedLit}};
    for (const Case& c : cases) {
        show(-10.0f, -40.0f, c.held);
        // The mark: three rows under its top.
        for (int h = c.top - 3; h < c.top; ++h)
            EXPECT_EQ(at(8, 299 - h), c.colour) << "held " << c.held << " height " << h;
        // The RMS notch at -40 dB: heights 97..99 in the background.
        for (int h = 97; h < 100; ++h)
            EXPECT_EQ(at(8, 299 - h), kBackground) << "rms height " << h;
        EXPECT_EQ(at(8, 299 - 96), kGreenLit);
    }
    // A held peak at the floor draws nothing below the bottom.
    show(-10.0f, -60.0f, -60.0f);
    EXPECT_EQ(at(8, 299), kGreenLit);
}

TEST_F(LevelMeterFixture, ResetBringsEveryLevelToTheFloor)
{
    show(-1.0f, -5.0f, -1.0f);
    meter.reset();
    for (const float* v : {&meter.record.left.peak, &meter.record.right.heldPeak, &meter.record.right.fourth})
        EXPECT_FLOAT_EQ(*v, -60.0f);
    EXPECT_EQ(at(8, 151), kGreenUnlit);
}

TEST_F(LevelMeterFixture, LabelsOnlyWhileHoveredAndPlayingWithTheOutlineFirst)
{
    ControlTest::Recorder recorder;
    bind(recorder);
    recorder.name(brushes.get(Window::StyleBrushList::Background), "Background");
    recorder.name(brushes.get(Window::StyleBrushList::Text), "Text");
    auto texts = [&] {
        recorder.calls.clear();
        meter.procPaint();
        std::vector<std::string> result;
        for (const std::string& call : recorder.drawing())
            if (call.rfind("text", 0) == 0 || call.rfind("layout", 0) == 0)
                result.push_back(call);
        return result;
    };
    struct State {
        bool hover, playing;
    };
    for (const State s : {State{false, false}, State{true, false}, State{false, true}}) {
        meter.hover = s.hover;
        scene().playing = s.playing ? 1 : 0;
        EXPECT_TRUE(texts().empty()) << s.hover << s.playing;
    }
    meter.hover = true;
    scene().playing = 1;
    const std::vector<std::string> calls = texts();
    scene().playing = 0;
    ASSERT_EQ(calls.size(), 12u * 5u);
    std::int32_t previousX = 1000;
    for (int i = 0; i < 12; ++i) {
        const int d = -5 * i;
        const int t = 300 - 5 * (60 + d);
        float x = 0;
        char label[16] = {};
        float top = 0;
        ASSERT_EQ(std::sscanf(calls[i * 5 + 4].c_str(), "text '%15[^']' %f %f", label, &x, &top), 3)
            << calls[i * 5 + 4];
        EXPECT_EQ(std::string(label), std::to_string(d));
        EXPECT_EQ(top, static_cast<float>(t)) << d;
        EXPECT_NE(calls[i * 5 + 4].find(" Text clip"), std::string::npos) << calls[i * 5 + 4];
        // Right-aligned: the wider the text, the further left.
        const int ix = static_cast<int>(x);
        EXPECT_LT(ix, kWidth - 1) << d;
        EXPECT_LE(ix, previousX) << d;
        previousX = ix;
        const std::array<std::array<int, 2>, 4> offsets{{{0, -1}, {-1, 0}, {1, 0}, {0, 1}}};
        for (int k = 0; k < 4; ++k) {
            const std::string expected = "text '" + std::to_string(d) + "' " + std::to_string(ix + offsets[k][0]) +
                                         " " + std::to_string(t + offsets[k][1]) + " ";
            EXPECT_EQ(calls[i * 5 + k].rfind(expected, 0), 0u) << calls[i * 5 + k] << " / " << expected;
            EXPECT_NE(calls[i * 5 + k].find(" Background clip"), std::string::npos) << calls[i * 5 + k];
        }
    }
    meter.hover = false;
}

} // namespace LevelMeterControlTest
