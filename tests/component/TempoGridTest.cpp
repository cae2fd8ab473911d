// The tempo grid: grid frames, the density rule, the colour of each line,
// the nearest grid frame, the guard against tempos that would divide by
// zero, and the dialog storing the tempo in the scene and the defaults.

#include "component/TempoGrid.h"

#include "component/TimelineFixture.h"
#include "dialog/GridTempDialog.h"

#include <gmock/gmock.h>

#include <limits>

namespace TimelineTest {
namespace {

using Component::TempoGrid;
using Component::TimelineAxis;

TEST(TempoGrid, BeatsAtZoom4000WithEveryFourthABorder)
{
    // A beat lasts 30 × 60 / 120 = 15 frames, and a bar of four beats lasts 60.
    const TempoGrid grid(30, 1, 120.0f, 4, 0.0f);
    const TimelineAxis axis{0, 4000, 0, 26};
    EXPECT_EQ(grid.getMode(axis), TempoGrid::Mode::Beats);
    // 15 frames × 4000 / 10000 = 6 pixels between beats, still wide enough to show each one.
    EXPECT_EQ(axis.x(15) - axis.x(0), 6);
    const auto lines = grid.getLines(axis, 0, 120);
    // Both ends count: frames 0, 15, ... 120 make nine lines, with borders at 0, 60 and 120.
    ASSERT_EQ(lines.size(), 9u);
    for (std::size_t k = 0; k < lines.size(); ++k) {
        EXPECT_EQ(lines[k].frame, static_cast<std::int32_t>(15 * k));
        EXPECT_EQ(lines[k].x, axis.x(15 * k));
        EXPECT_EQ(lines[k].border, k % 4 == 0) << k;
    }
    // Without beats per bar every line is a guide line.
    for (const auto& line : TempoGrid(30, 1, 120.0f, 0, 0.0f).getLines(axis, 0, 120))
        EXPECT_FALSE(line.border);
    // The argument is a frame, not a pixel. The midpoint between 15 and 30 is 22.5, so 22 goes
    // down and 23 goes up.
    EXPECT_EQ(grid.findFrame(axis, 22), 15);
    EXPECT_EQ(grid.findFrame(axis, 23), 30);
}

TEST(TempoGrid, BarsAtZoom3000OnlyWithTwoOrMoreBeatsPerBar)
{
    const TimelineAxis axis{0, 3000, 0, 26};
    const TempoGrid bars(30, 1, 120.0f, 4, 0.0f);
    // At this zoom a beat is only 4.5 pixels wide, so the grid falls back to bars of 60 × 3000 /
    // 10000 = 18 pixels.
    EXPECT_EQ(bars.getMode(axis), TempoGrid::Mode::Bars);
    const auto lines = bars.getLines(axis, 0, 240);
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[1].frame, 60);
    EXPECT_EQ(lines[1].x - lines[0].x, 18);
    for (const auto& line : lines)
        EXPECT_TRUE(line.border);
    // Only bars are candidates here: 100 is 40 frames from 60 but 20 from 120.
    EXPECT_EQ(bars.findFrame(axis, 100), 120);
    // With one beat per bar a bar is no wider than a beat, so there is nothing coarser to fall
    // back to. The search then answers -1 for no grid.
    const TempoGrid single(30, 1, 120.0f, 1, 0.0f);
    EXPECT_EQ(single.getMode(axis), TempoGrid::Mode::None);
    EXPECT_TRUE(single.getLines(axis, 0, 240).empty());
    EXPECT_EQ(single.findFrame(axis, 100), -1);
}

TEST(TempoGrid, OffsetAndRateShiftTheOriginAndLinesStartInTheView)
{
    // 0.5 s at 30000/1001: origin 14.985, beats of 14.985 frames.
    const TempoGrid grid(30000, 1001, 120.0f, 4, 0.5f);
    const TimelineAxis axis{1000, 10000, 0, 26};
    const auto lines = grid.getLines(axis, 1000, 1100);
    ASSERT_FALSE(lines.empty());
    // The first line may lie up to one beat before the view: 66 × 14.985 is about 989, and the
    // next beat is already past 1000.
    EXPECT_LE(lines.front().frame, 1000);
    EXPECT_GT(lines.front().frame, 1000 - 15);
    for (const auto& line : lines)
        EXPECT_EQ(line.x, axis.x(line.frame));
}

TEST(TempoGrid, TemposThatWouldDivideByZeroShowNoGrid)
{
    const TimelineAxis axis{0, 100000, 0, 26};
    // NaN needs its own case because every ordered comparison with it is false, so a plain check
    // for tempo <= 0 would let it through.
    for (const float tempo : {0.0f, -120.0f, std::numeric_limits<float>::quiet_NaN()}) {
        const TempoGrid grid(30, 1, tempo, 4, 0.0f);
        EXPECT_FALSE(grid.valid()) << tempo;
        EXPECT_TRUE(grid.getLines(axis, 0, 1000).empty());
        EXPECT_EQ(grid.findFrame(axis, 10), -1);
    }
    EXPECT_FALSE(TempoGrid(0, 1, 120.0f, 4, 0.0f).valid());
    EXPECT_FALSE(TempoGrid(30, 0, 120.0f, 4, 0.0f).valid());
}

class TempoDialog : public TimelineFixture {};

TEST_F(TempoDialog, OkStoresTheSceneAndTheDefaultsCancelChangesNothing)
{
    std::vector<int> objectsChanged;
    hub.add<Event::EventService::ObjectsChanged>(
        [&](const std::shared_ptr<Edit::Object>&) { objectsChanged.push_back(1); });
    // The handler answers in place of a user: returning false cancels the dialog, returning true
    // confirms it. The tempo is changed before cancelling to show that the edit is dropped.
    Dialog::GridTempDialog::setHandler([](Dialog::GridTempDialog& dialog) {
        EXPECT_EQ(dialog.tempo, 120.0f);
        dialog.tempo = 5000.0f;
        return false;
    });
    timeline().showTempoGridDialog();
    EXPECT_EQ(scene().tempoBeatPerMinute, 120.0f);
    EXPECT_TRUE(objectsChanged.empty());

    Dialog::GridTempDialog::setHandler([](Dialog::GridTempDialog& dialog) {
        dialog.tempo = 90.0f;
        dialog.beat = 3;
        dialog.offset = 1.5f;
        return true;
    });
    timeline().showTempoGridDialog();
    // The handler is set on the class, so it is removed before other code opens the dialog.
    Dialog::GridTempDialog::setHandler({});
    EXPECT_EQ(scene().tempoBeatPerMinute, 90.0f);
    EXPECT_EQ(scene().tempoBeatTime, 3);
    EXPECT_EQ(scene().tempoOffsetTime, 1.5f);
    EXPECT_EQ(services().settings->tempoBeatPerMinute, 90.0f);
    EXPECT_EQ(services().settings->tempoBeatTime, 3);
    EXPECT_EQ(services().settings->tempoOffsetTime, 1.5f);
    // One confirmation changes three values but notifies once.
    EXPECT_EQ(objectsChanged.size(), 1u);
    // The confirmed values also went into the settings, so the defaults are put back by hand.
    services().settings->tempoBeatPerMinute = 120.0f;
    services().settings->tempoBeatTime = 4;
    services().settings->tempoOffsetTime = 0.0f;
}

} // namespace
} // namespace TimelineTest
