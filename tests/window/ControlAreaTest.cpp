// Control geometry: where a control lies relative to its area or its parent
// (negative positions from the far edge, sizes below 1 to the far edge), how
// it is clipped (a control scrolled out of its area and its children keep
// their true place but clip to nothing), the order in which an area lays its
// controls out again, and leaving the area's list on destruction. Expected
// rectangles are worked out by hand from the pane's numbers.
#include "window/ControlArea.h"
#include "window/WindowControl.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using ::testing::ElementsAre;
using Rect = Window::WindowMouse::Rect;

// A control that notes its layout steps in a shared journal.
class Probe : public Window::WindowControl {
public:
    Probe(Window::ControlArea& area, std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h,
          std::string name = "", std::vector<std::string>* journal = nullptr)
        : WindowControl(area, x, y, w, h), name_(std::move(name)), journal_(journal)
    {
    }
    Probe(Window::WindowControl& parent, std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h,
          std::string name = "", std::vector<std::string>* journal = nullptr)
        : WindowControl(parent, x, y, w, h), name_(std::move(name)), journal_(journal)
    {
    }
    void procPaint() override {}
    void procMove() override { note("move"); }
    void updatePosition() override
    {
        WindowControl::updatePosition();
        note("position " + std::to_string(unclippedRect.x) + "," + std::to_string(unclippedRect.y));
    }

private:
    void note(const std::string& what)
    {
        if (journal_ != nullptr)
            journal_->push_back(name_ + " " + what);
    }
    std::string name_;
    std::vector<std::string>* journal_;
};

std::string text(const Rect& r)
{
    return std::to_string(r.x) + " " + std::to_string(r.y) + " " + std::to_string(r.width) + " " +
           std::to_string(r.height);
}

TEST(ControlAreaTest, RelativeRectanglesCountFromTheFarEdgesAndNeverTurnNegative)
{
    // A 300 × 200 pane at (10, 20) of the window.
    Rect pane{10, 20, 300, 200};
    Window::ControlArea area(&pane, &pane);
    struct Case {
        const char* name;
        Rect relative;
        const char* unclipped;
        const char* clipped;
    };
    const Case cases[] = {
        {"plain", {5, 6, 40, 30}, "15 26 40 30", "15 26 40 30"},
        {"x -60 of the right edge, 50 wide: 250..300", {-60, 0, 50, 20}, "250 20 50 20", "250 20 50 20"},
        {"width 0 reaches the right edge", {20, 0, 0, 20}, "30 20 280 20", "30 20 280 20"},
        {"width -4 stops 4 short of it", {20, 0, -4, 20}, "30 20 276 20", "30 20 276 20"},
        {"right edge left of the left: width 0", {-10, 0, -40, 20}, "300 20 0 20", "300 20 0 20"},
        {"y -30 of the bottom", {0, -30, 40, 20}, "10 190 40 20", "10 190 40 20"},
        {"height 0 and -5", {0, 10, 40, -5}, "10 30 40 185", "10 30 40 185"},
        {"bottom above the top: height 0", {0, -10, 40, -50}, "10 210 40 0", "10 210 40 0"},
        {"past the right edge: clipped there", {290, 0, 50, 20}, "300 20 50 20", "300 20 10 20"},
        {"left of the pane: clipped at its left", {-320, 0, 30, 20}, "-10 20 30 20", "10 20 10 20"},
        {"wholly below the pane: nothing left", {0, 250, 40, 20}, "10 270 40 20", "10 220 40 0"},
    };
    for (const Case& c : cases) {
        const Probe control(area, c.relative.x, c.relative.y, c.relative.width, c.relative.height);
        EXPECT_EQ(text(control.unclippedRect), c.unclipped) << c.name;
        EXPECT_EQ(text(control.clippedRect), c.clipped) << c.name;
        EXPECT_EQ(control.hitRect, &control.clippedRect) << c.name;
    }
}

TEST(ControlAreaTest, AChildIsPlacedInItsParentAndClippedByWhatOfItIsVisible)
{
    Rect pane{0, 0, 300, 200};
    Window::ControlArea area(&pane, &pane);
    // A row hanging 20 px out of the pane's right edge.
    Probe row(area, 200, 10, 120, 40);
    EXPECT_EQ(text(row.clippedRect), "200 10 100 40");
    // Right-aligned in the row, full height less 4: outside the pane.
    Probe button(row, -30, 2, 25, -2);
    EXPECT_EQ(text(button.unclippedRect), "290 12 25 36");
    EXPECT_EQ(text(button.clippedRect), "290 12 10 36");
    EXPECT_EQ(button.controlArea, &area);
    EXPECT_EQ(row.depth, 201);
    EXPECT_EQ(button.depth, 202);
    // A scrolling control's own area sets the depth of what lies on it.
    Window::ControlArea own(&row.unclippedRect, &row.clippedRect, row.depth);
    Probe arrow(own, 0, 0, 16, 0);
    EXPECT_EQ(arrow.depth, 202);
    EXPECT_EQ(text(arrow.unclippedRect), "200 10 16 40");
}

TEST(ControlAreaTest, AControlScrolledAboveItsClipKeepsItsPlaceButClipsToNothingAndSoDoesItsChild)
{
    Rect pane{10, 0, 300, 200};
    Window::ControlArea area(&pane, &pane);
    Probe control(area, 0, 30, 100, 40);
    Probe child(control, 5, 5, 20, 10);
    EXPECT_EQ(text(control.clippedRect), "10 30 100 40");
    EXPECT_EQ(text(child.clippedRect), "15 35 20 10");

    area.originY = 100; // scrolled down by 100: the control is 70 above the pane
    area.updateLayout();
    EXPECT_EQ(text(area.rect), "10 -100 300 200");
    EXPECT_EQ(text(control.unclippedRect), "10 -70 100 40");
    EXPECT_EQ(control.clippedRect.height, 0);
    EXPECT_EQ(text(child.unclippedRect), "15 -65 20 10");
    EXPECT_EQ(child.clippedRect.height, 0);

    // Scrolled back, both are whole again.
    area.originY = 0;
    area.updateLayout();
    EXPECT_EQ(text(control.clippedRect), "10 30 100 40");
    EXPECT_EQ(text(child.clippedRect), "15 35 20 10");
}

TEST(ControlAreaTest, UpdateLayoutRefreshesTheAreaThenPlacesAndMovesEachControlParentsFirst)
{
    Rect pane{0, 0, 300, 200};
    Window::ControlArea area(&pane, &pane);
    std::vector<std::string> journal;
    Probe parent(area, 10, 10, 100, 50, "parent", &journal);
    Probe child(parent, 5, -20, 20, 10, "child", &journal);
    Probe next(area, -40, 0, 30, 30, "next", &journal);
    EXPECT_THAT(area.controls, ElementsAre(&parent, &child, &next));

    // The pane moves and grows: the child follows its parent's new place.
    pane = Rect{50, 60, 400, 300};
    journal.clear();
    area.updateLayout();
    EXPECT_THAT(journal, ElementsAre("parent position 60,70", "parent move", "child position 65,100", "child move",
                                     "next position 410,60", "next move"));
}

TEST(ControlAreaTest, TheAreaRectangleIsTheSourceLessTheOriginFromTheStart)
{
    Rect content{20, 30, 500, 800};
    Rect viewport{20, 30, 500, 100};
    Window::ControlArea area(&content, &viewport, 250);
    EXPECT_EQ(text(area.rect), "20 30 500 800");
    area.originX = 5;
    area.originY = 300;
    area.updateLayout();
    EXPECT_EQ(text(area.rect), "15 -270 500 800");
    // A line of the content placed right after: clipped to the viewport.
    Probe line(area, 0, 350, 0, 20);
    EXPECT_EQ(line.depth, 251);
    EXPECT_EQ(text(line.unclippedRect), "15 80 500 20");
    EXPECT_EQ(text(line.clippedRect), "20 80 495 20");
}

TEST(ControlAreaTest, ADestroyedControlLeavesTheListEveryTimeItStandsThere)
{
    Rect pane{0, 0, 300, 200};
    Window::ControlArea area(&pane, &pane);
    Probe first(area, 0, 0, 10, 10);
    auto doomed = std::make_unique<Probe>(area, 0, 0, 10, 10);
    Probe last(area, 0, 0, 10, 10);
    area.controls.push_back(doomed.get()); // listed twice
    doomed.reset();
    EXPECT_THAT(area.controls, ElementsAre(&first, &last));
    // Laying out again touches only the living.
    EXPECT_NO_THROW(area.updateLayout());
}

TEST(ControlAreaTest, AControlMadeOrDestroyedDuringTheLayoutIsNotLeftDangling)
{
    // A list that rebuilds its rows when it moves: the rows of the last
    // layout go, new ones come, while the area walks its list.
    Rect pane{0, 0, 300, 200};
    Window::ControlArea area(&pane, &pane);
    struct List : Probe {
        using Probe::Probe;
        void procMove() override
        {
            rows.clear();
            for (int i = 0; i < 3; ++i)
                rows.push_back(std::make_unique<Probe>(*this, 0, i * 20, 0, 20));
        }
        std::vector<std::unique_ptr<Probe>> rows;
    } list(area, 0, 0, 0, 0);
    area.updateLayout();
    area.updateLayout();
    ASSERT_EQ(list.rows.size(), 3u);
    EXPECT_THAT(area.controls, ElementsAre(&list, list.rows[0].get(), list.rows[1].get(), list.rows[2].get()));
    EXPECT_EQ(text(list.rows[2]->unclippedRect), "0 40 300 20");
}

TEST(ControlAreaTest, AControlDestroyedByAnEarlierOnesMoveIsSkippedAndTheOthersMoveOnce)
{
    Rect pane{0, 0, 300, 200};
    Window::ControlArea area(&pane, &pane);
    std::vector<std::string> journal;
    std::unique_ptr<Probe> closed;
    struct Closer : Probe {
        using Probe::Probe;
        void procMove() override
        {
            Probe::procMove();
            target->reset(); // a pane closes a panel when it moves
        }
        std::unique_ptr<Probe>* target = nullptr;
    } closer(area, 0, 0, 10, 10, "closer", &journal);
    closed = std::make_unique<Probe>(area, 0, 0, 10, 10, "closed", &journal);
    Probe last(area, 0, 0, 10, 10, "last", &journal);
    closer.target = &closed;
    journal.clear();
    area.updateLayout();
    EXPECT_THAT(journal, ElementsAre("closer position 0,0", "closer move", "last position 0,0", "last move"));
    EXPECT_THAT(area.controls, ElementsAre(&closer, &last));
}

} // namespace
