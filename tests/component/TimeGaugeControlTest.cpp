// The time ruler: tick spacing for every zoom and DPI factor (the loop
// always ends), labels against a Python transcription of the label rule,
// label and tick positions from measured metrics, the selection band, the
// cursor line or band, and the menu that clears the frame range.

#include "component/TimeGaugeControl.h"

#include "component/TimelineFixture.h"
#include "resource/DrawingResource.h"
#include "window/PopupMenu.h"
#include "window/WindowMouseService.h"

#include "support/MenuChooser.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace TimelineTest {
namespace {

using Component::TimeGaugeControl;
using ::testing::Contains;
using ::testing::HasSubstr;

TEST(TimeGaugeTicks, FramesPerTickStayAtLeastOne)
{
    // Unlabelled ticks aim at 10 pixels: at zoom 10000 a frame is 1 pixel wide, so 10 frames; at
    // 100000 it is 10 pixels, so 1; at 20 it takes 5000 frames.
    EXPECT_EQ(TimeGaugeControl::getTickFrames(10000, 1.0f), 10);
    EXPECT_EQ(TimeGaugeControl::getTickFrames(100000, 1.0f), 1);
    EXPECT_EQ(TimeGaugeControl::getTickFrames(20, 1.0f), 5000);
    // High-DPI mode on a 72-dpi screen: m = 8 would give 0 at zoom 100000.
    EXPECT_EQ(TimeGaugeControl::getTickFrames(100000, 0.75f), 1);
    for (const std::int32_t zoom : System::frameZoomTable)
        for (const float dpi : {0.25f, 0.75f, 1.0f, 1.5f, 3.0f})
            EXPECT_GE(TimeGaugeControl::getTickFrames(zoom, dpi), 1) << zoom << " " << dpi;
}

TEST(TimeGaugeLabels, EqualAPythonTranscriptionOfTheRule)
{
    EXPECT_EQ(TimeGaugeControl::formatTime(0, 30, 1), L"00:00:00.00");
    // Hundredths are cut, not rounded: 200 / 30 = 6.666... reads 06.66, and 1000 × 1001 / 30000 =
    // 33.366... reads 33.36.
    EXPECT_EQ(TimeGaugeControl::formatTime(100, 30, 1), L"00:00:03.33");
    EXPECT_EQ(TimeGaugeControl::formatTime(200, 30, 1), L"00:00:06.66");
    EXPECT_EQ(TimeGaugeControl::formatTime(1000, 30000, 1001), L"00:00:33.36");
    const std::pair<int, int> rates[] = {{30, 1}, {30000, 1001}, {24000, 1001}, {25, 1}};
    for (const auto& [rate, scale] : rates) {
        // The script prints one label per line for frames 0 to 100000, so the line number alone
        // ties a label to its frame.
        const std::string command =
            "/usr/bin/python3 -c \"import sys,math\nr,s=int(sys.argv[1]),int(sys.argv[2])\n"
            "for t in range(0,100001):\n"
            "  sec=s*t/r; w=math.trunc(sec); h=w//3600; m=(w-h*3600)//60; x=w-(w//60)*60\n"
            "  print('%02d:%02d:%02d.%02d'%(h,m,x,math.trunc(sec*100)%100))\n\" " +
            std::to_string(rate) + " " + std::to_string(scale);
        std::FILE* pipe = ::popen(command.c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        char line[128];
        std::int64_t frame = 0;
        std::int32_t mismatches = 0;
        while (std::fgets(line, sizeof line, pipe) != nullptr) {
            std::string expected(line);
            // fgets() keeps the newline, which the formatted label does not have.
            expected.pop_back();
            const std::wstring got = TimeGaugeControl::formatTime(frame, rate, scale);
            // The labels are plain ASCII, so widening them character by character is enough. The
            // counter goes up only on a mismatch, and only the first four of each rate are
            // reported in detail.
            if (std::wstring(expected.begin(), expected.end()) != got && ++mismatches < 5)
                ADD_FAILURE() << rate << "/" << scale << " frame " << frame << ": " << expected;
            ++frame;
        }
        ::pclose(pipe);
        // popen() succeeds even when the shell cannot start Python; without this count, an empty
        // output would pass with no mismatches.
        EXPECT_EQ(frame, 100001) << rate << "/" << scale;
        EXPECT_EQ(mismatches, 0);
    }
}

class TimeGauge : public TimelineFixture {
protected:
    // Earlier calls are dropped first, so the result holds this one paint and its order can be
    // checked.
    std::vector<std::string> paintRuler()
    {
        recorder.calls.clear();
        timeline().timeGauge.procPaint();
        return recorder.drawing();
    }
    // Ruler-local x as the recorder sees it (window pixels).
    std::int32_t left() const { return pane->timeGauge.unclippedRect.x; }
    // Follows from the measured font height, so the tests do not depend on one font: the label
    // ends about a pixel below the middle of the 20-pixel ruler, where the labelled ticks begin.
    std::int32_t labelTop()
    {
        const float height = (*timeline().timeGauge.textFormatList)[5].getHeight();
        return static_cast<std::int32_t>(std::lround(20 * 0.5 - height) + 1);
    }
};

TEST_F(TimeGauge, LabelsAndTicksAtZoom10000)
{
    // The expected coordinates and labelTop() are built on this height, so the test stops if it
    // differs.
    ASSERT_EQ(timeline().timeGauge.unclippedRect.height, 20);
    const auto calls = paintRuler();
    // The trailing space ends the number, so that a y of 1 cannot match 10 or more.
    const std::string first = fmt::format("text '00:00:00.00' {} {} ", left(), labelTop());
    EXPECT_THAT(calls, Contains(HasSubstr(first)));
    // One pixel per frame at this zoom puts frame 100 at x = 100, and 100 / 30 s reads 03.33.
    EXPECT_THAT(calls, Contains(HasSubstr(fmt::format("text '00:00:03.33' {} {} ", left() + 100, labelTop()))));
    EXPECT_THAT(calls, Contains(HasSubstr(fmt::format("text '00:00:06.66' {} {} ", left() + 200, labelTop()))));
    // Labelled ticks from yL = 10, the others from yS = 15, 1 pixel wide.
    EXPECT_THAT(calls, Contains(fmt::format("line {}.5 10.5 {}.5 20.5 w1 Border", left() + 100, left() + 100)));
    EXPECT_THAT(calls, Contains(fmt::format("line {}.5 15.5 {}.5 20.5 w1 Border", left() + 110, left() + 110)));
    // The background has to be the first call, or it would cover the labels and ticks.
    EXPECT_EQ(calls.front(), fmt::format("fill {} 0 {} 20 Background", left(), left() + 1000));
}

TEST_F(TimeGauge, ACutLabelIsDrawnLeftOfTheRuler)
{
    extend(0, 5000);
    timeline().setScroll(0, 95, 0);
    const auto calls = paintRuler();
    // x(0) = (-95 × 10000 + 5000) / 10000 = -94, cut toward zero.
    ASSERT_EQ(timeline().frameToX(0), -94);
    // The label still reaches into the view, so it is drawn although its origin lies left of the
    // ruler. Because of the cut toward zero, it starts 99 pixels before frame 100 at x = 5, not
    // 100.
    EXPECT_THAT(calls, Contains(HasSubstr(fmt::format("text '00:00:00.00' {} ", left() - 94))));
    // The tick of the same frame is outside the ruler and is left out.
    EXPECT_THAT(calls, ::testing::Not(Contains(HasSubstr(fmt::format("line {}.5", left() - 94)))));
    // The first tick drawn is frame 100's labelled one at x = 5.
    EXPECT_THAT(calls, Contains(HasSubstr(fmt::format("line {}.5 10.5", left() + 5))));
}

TEST_F(TimeGauge, SelectionBandAndCursor)
{
    scene().frameRangeStart = 10;
    scene().frameRangeEnd = 20;
    scene().cursorFrame = 50;
    auto calls = paintRuler();
    // The outside colour fills the full width, and the selection has its own band.
    EXPECT_THAT(calls, Contains(fmt::format("fill {} 11 {} 20 FrameRangeOutside", left(), left() + 1000)));
    // The end frame belongs to the range, so the band runs to the left edge of frame 21.
    EXPECT_THAT(calls, Contains(fmt::format("fill {} 11 {} 20 FrameRangeSelect", left() + 10, left() + 21)));
    EXPECT_THAT(calls, Contains(fmt::format("line {}.5 0.5 {}.5 20.5 w1 FrameCursor", left() + 50, left() + 50)));

    Edit::FrameZoom zoom;
    // Ten pixels per frame now: the cursor on frame 50 becomes a band from 500 to 510 instead of a
    // line.
    zoom.set(100000);
    timeline().setZoom(zoom, 0);
    calls = paintRuler();
    EXPECT_THAT(calls, Contains(fmt::format("fill {} 0 {} 20 FrameCursorWide", left() + 500, left() + 510)));
    // A tick every frame, 10 pixels apart.
    EXPECT_THAT(calls, Contains(fmt::format("line {}.5 15.5 {}.5 20.5 w1 Border", left() + 10, left() + 10)));

    // High-DPI mode on a 72-dpi screen (factor 0.75, m = 8): still a tick
    // per frame, and the paint ends.
    services().settings->dpiScale = 0.75f;
    calls = paintRuler();
    // Restored straight after the paint, so the factor affects no other drawing.
    services().settings->dpiScale = 1.0f;
    const auto ticks =
        std::count_if(calls.begin(), calls.end(), [](const std::string& call) { return call.rfind("line", 0) == 0; });
    // 1000 pixels at 10 per frame show 100 frames. The cursor is a fill at this zoom, so the line
    // calls are the ticks alone.
    EXPECT_EQ(ticks, 100) << "frames 0 to 99";
    // Frame 10 lies at x = 100, and 10 / 30 s reads 00.33.
    EXPECT_THAT(calls, Contains(HasSubstr(fmt::format("text '00:00:00.33' {} ", left() + 100))));
}

TEST_F(TimeGauge, PressesPassToTheObjectAreaOnlyWhileTheRulerHoldsThem)
{
    Window::WindowMouseService service;
    Component::TimeGaugeControl& ruler = timeline().timeGauge;
    ruler.mouseService = &service;
    ruler.procMouseDown(5, 3);
    EXPECT_EQ(service.pressTarget, nullptr) << "not the pressed target: nothing";
    // Sets up by hand the state of a held press; the handover needs the ruler to be the service's
    // press target.
    service.pressTarget = &ruler;
    ruler.pressed = true;
    ruler.procMouseDown(5, 3);
    // The target and the pressed flag move together, so the object area continues the press as if
    // it had begun there.
    EXPECT_EQ(service.pressTarget, &timeline().layerObject);
    EXPECT_TRUE(timeline().layerObject.pressed);
    EXPECT_FALSE(ruler.pressed);
    // Both share the x axis; the ruler lies right above the object area.
    EXPECT_EQ(ruler.unclippedRect.x, timeline().layerObject.unclippedRect.x);
    EXPECT_EQ(ruler.unclippedRect.y + ruler.unclippedRect.height, timeline().layerObject.unclippedRect.y);
    // The service is local to this test, so the ruler must not keep a pointer to it after the test
    // returns.
    ruler.mouseService = nullptr;
}

TEST_F(TimeGauge, ClearingTheFrameRangeRepaintsAndTellsOnce)
{
    TestSupport::MenuApplication application;
    std::vector<std::pair<std::int32_t, std::int32_t>> told;
    hub.add<Event::EventService::SelectRange>([&](std::int32_t a, std::int32_t b) { told.emplace_back(a, b); });
    {
        // Returning 0 picks no entry; this first menu is opened only to inspect its items.
        TestSupport::MenuChooser chooser([](Platform::MenuHandle) { return 0u; });
        timeline().timeGauge.procContextMenu(0, 0);
        ASSERT_FALSE(chooser.lastItems.empty());
        EXPECT_EQ(chooser.lastItems[0].text, L"フレーム範囲選択を解除");
        // No range is set yet, so there is nothing to clear and the entry is disabled.
        EXPECT_FALSE(chooser.lastItems[0].enabled);
        EXPECT_TRUE(chooser.lastItems[1].separator);
        EXPECT_EQ(chooser.lastItems[2].text, L"グリッド(BPM)の表示");
    }
    scene().frameRangeStart = 10;
    scene().frameRangeEnd = 20;
    recorder.calls.clear();
    {
        // This chooser picks the entry by its text, which now has a range to clear.
        TestSupport::MenuChooser chooser(L"フレーム範囲選択を解除");
        timeline().timeGauge.procContextMenu(0, 0);
    }
    // -1 at both ends stands for no range, and listeners receive the same pair.
    EXPECT_EQ(scene().frameRangeStart, -1);
    EXPECT_EQ(scene().frameRangeEnd, -1);
    EXPECT_EQ(repaints()["ruler"], 1);
    EXPECT_EQ(told, (std::vector<std::pair<std::int32_t, std::int32_t>>{{-1, -1}}));
    // A second clear finds no range and does not notify again, so the count stays at one.
    timeline().timeGauge.clearFrameRange();
    EXPECT_EQ(told.size(), 1u) << "nothing at (-1, -1)";
}

} // namespace
} // namespace TimelineTest
