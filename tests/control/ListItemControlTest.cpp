// The list item control: stacking the item controls, the scroll bar that
// shows only while the content is taller than the list (its range, step and
// width), scrolling by the bar, by a right-button drag and by the wheel
// through the real dispatcher, the empty list, and reordering entries.
#include "control/ListItemControl.h"

#include "control/ControlPaint.h"
#include "setting/SettingValue.h"
#include "window/ControlArea.h"
#include "window/StyleBrushList.h"

#include "control/ControlTestSupport.h"
#include "control/ScrollTestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

using Control::ListItemControl;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using Rect = Window::WindowMouse::Rect;

std::string stripRect(const Rect& r)
{
    return fmt::format("{} {} {} {}", r.x, r.y, r.width, r.height);
}

// The control of one entry: a full-width strip of its height, filled with
// "ButtonBody".
class StripControl : public Window::WindowControlRenderTarget {
public:
    StripControl(Window::ControlArea& area, std::int32_t height) : WindowControlRenderTarget(area, 0, 0, 0, height) {}
    void procPaint() override
    {
        if (!Control::canPaint(*this))
            return;
        Control::PaintPass pass(*this);
        fillArea(Control::styleBrush(*this, Window::StyleBrushList::ButtonBody));
    }
};

// An entry as the panes make them: it owns its control, and has an order
// key when movable.
class Entry : public Control::ListItemBase {
public:
    Entry(ListItemControl& list, std::int32_t height, int order, bool movable)
        : ListItemBase(list), strip(list.itemsArea, height), order_(order), movable_(movable)
    {
        control = &strip;
    }
    int getOrder() const override { return movable_ ? order_ : ListItemBase::getOrder(); }
    void setOrder(int order) override { order_ = order; }
    bool isMovable() const override { return movable_; }

    StripControl strip;

private:
    int order_;
    bool movable_;
};

// A list 200 wide from y 40 to the pane's bottom at 100: 60 high.
class ListTest : public ControlTest::WindowFixture {
protected:
    ListTest()
    {
        recorder.name(window->styleBrushList.get(Window::StyleBrushList::Background), "Background");
        size = Setting::ScrollBarSize.get();
    }

    Entry& add(std::int32_t height, int order = 0, bool movable = false)
    {
        list.items.push_back(std::make_unique<Entry>(list, height, order, movable));
        return static_cast<Entry&>(*list.items.back());
    }
    // What the owner pane does after changing the entries.
    void restack()
    {
        list.resetItems();
        list.procMove();
    }
    std::vector<std::string> strips() const
    {
        std::vector<std::string> rects;
        for (const auto& item : list.items)
            rects.push_back(stripRect(item->control->unclippedRect));
        return rects;
    }
    // Records the list's drawing (its own, the bar's and the entries').
    void record()
    {
        list.target = &recorder;
        list.root = &root;
        for (const auto& item : list.items) {
            static_cast<Entry&>(*item).strip.target = &recorder;
            static_cast<Entry&>(*item).strip.root = &root;
        }
        recorder.calls.clear();
    }

    Rect pane{0, 0, 200, 100};
    Window::ControlArea paneArea{&pane, &pane};
    ListItemControl list{paneArea, 40};
    std::int32_t size = 0;
};

TEST_F(ListTest, ContentTallerThanTheListShowsTheScrollBarWithTwiceTheAverageItemAsStep)
{
    ASSERT_GT(size, 0);
    ASSERT_EQ(stripRect(list.clippedRect), "0 40 200 60");
    EXPECT_TRUE(list.rightButton);
    EXPECT_TRUE(list.wheel);
    EXPECT_FALSE(list.isScrollBarShown());
    EXPECT_EQ(stripRect(list.scrollBar.clippedRect), "199 99 0 0");

    add(20);
    add(30);
    add(50);
    restack();
    EXPECT_EQ(list.contentHeight, 100);
    ASSERT_TRUE(list.isScrollBarShown());
    EXPECT_EQ(list.scrollBar.step, 66); // 2 × 100 / 3
    EXPECT_EQ(list.scrollBar.min, 0);
    EXPECT_EQ(list.scrollBar.max, 100);
    EXPECT_TRUE(list.scrollBar.vertical);
    EXPECT_EQ(stripRect(list.scrollBar.clippedRect), fmt::format("{} 40 {} 60", 200 - size, size));
    // Stacked in order, each ending ScrollBarSize before the right edge.
    EXPECT_THAT(strips(), ElementsAre(fmt::format("0 40 {} 20", 200 - size), fmt::format("0 60 {} 30", 200 - size),
                                      fmt::format("0 90 {} 50", 200 - size)));

    // The furthest scroll shows the last 60 pixels: 40.
    list.setScroll(1000);
    list.itemsArea.updateLayout();
    EXPECT_EQ(list.scrollBar.start, 40);
    EXPECT_EQ(list.scrollBar.end, 100);
    EXPECT_EQ(list.itemsArea.originY, 40);
    EXPECT_THAT(strips(), ElementsAre(fmt::format("0 0 {} 20", 200 - size), fmt::format("0 20 {} 30", 200 - size),
                                      fmt::format("0 50 {} 50", 200 - size)));
    // Scrolled above the list, the first entry can no longer be hit.
    EXPECT_EQ(list.items[0]->control->clippedRect.height, 0);
    list.setScroll(-5);
    EXPECT_EQ(list.scrollBar.start, 0);

    // The step stays what it was when the bar appeared.
    add(200);
    restack();
    EXPECT_EQ(list.scrollBar.step, 66);
}

TEST_F(ListTest, RemovingEntriesUntilTheContentFitsHidesTheBarAndWidensTheEntriesAtTheNextLayout)
{
    add(20);
    add(30);
    add(50);
    restack();
    list.setScroll(30);
    list.procMove();
    ASSERT_TRUE(list.isScrollBarShown());

    list.items.pop_back();
    list.resetItems();
    EXPECT_EQ(list.contentHeight, 50);
    list.procMove();
    EXPECT_FALSE(list.isScrollBarShown());
    EXPECT_EQ(stripRect(list.scrollBar.relativeRect), "-1 -1 -1 -1");
    EXPECT_EQ(list.scrollBar.clippedRect.width, 0);
    EXPECT_EQ(list.scrollBar.start, 0);
    EXPECT_THAT(strips(), ElementsAre("0 40 200 20", "0 60 200 30"));
    // The removed entry's control left the items area with it.
    EXPECT_EQ(list.itemsArea.controls.size(), 2u);

    // Taller again: the bar comes back with a step for the entries now.
    add(40);
    add(50);
    restack();
    EXPECT_TRUE(list.isScrollBarShown());
    EXPECT_EQ(list.scrollBar.step, 2 * 140 / 4);
}

TEST_F(ListTest, EmptyListPaintsOnlyBackgroundAndKnowsNoEntry)
{
    list.procMove();
    record();
    list.procPaint();
    EXPECT_THAT(recorder.drawing(), ElementsAre("fill 0 40 200 100 Background"));
    EXPECT_EQ(list.indexOf(nullptr), -1);
    ListItemControl other{paneArea, 0};
    Entry stranger(other, 10, 0, false);
    EXPECT_EQ(list.indexOf(&stranger), -1);

    // Short content: "Background" below it, then the entries over it.
    Entry& first = add(20);
    Entry& second = add(25);
    restack();
    EXPECT_EQ(list.indexOf(&second), 1);
    EXPECT_EQ(list.indexOf(&first), 0);
    record();
    list.procPaint();
    EXPECT_THAT(recorder.drawing(), ElementsAre("fill 0 85 200 100 Background", "fill 0 40 200 60 ButtonBody",
                                                "fill 0 60 200 85 ButtonBody"));

    list.clear();
    EXPECT_THAT(list.items, IsEmpty());
    EXPECT_THAT(list.itemsArea.controls, IsEmpty());
}

TEST_F(ListTest, SwapOrderMovesOnlyMovableEntriesAndRestacksAndRedraws)
{
    Entry& fixed = add(10, 0, false);
    Entry& a = add(20, 1, true);
    Entry& b = add(30, 2, true);
    restack();
    record();

    fixed.swapOrder(a);
    a.swapOrder(fixed);
    EXPECT_EQ(a.getOrder(), 1);
    EXPECT_EQ(list.indexOf(&a), 1);
    EXPECT_THAT(recorder.calls, IsEmpty());

    a.swapOrder(b);
    EXPECT_EQ(a.getOrder(), 2);
    EXPECT_EQ(b.getOrder(), 1);
    EXPECT_EQ(list.indexOf(&fixed), 0);
    EXPECT_EQ(list.indexOf(&b), 1);
    EXPECT_EQ(list.indexOf(&a), 2);
    EXPECT_THAT(strips(), ElementsAre("0 40 200 10", "0 50 200 30", "0 80 200 20"));
    EXPECT_GE(std::count(recorder.calls.begin(), recorder.calls.end(), "begin"), 1);
}

// ---------------------------------------------------------------- through the dispatcher

TEST_F(ListTest, RightButtonDragScrollsWithTheMouseUpToTheLastPage)
{
    add(20);
    add(30);
    add(50);
    restack();
    list.setScroll(10);
    list.procMove();

    // Over an entry: the entries take no right button, the list does.
    rightPress(50, 70);
    EXPECT_EQ(mouse.getPress(), &list);
    EXPECT_EQ(list.scrollAtPress, 10);
    EXPECT_TRUE(mouse.isCursor(mouse.currentCursor, Window::WindowMouseService::CursorMove));
    rightDragTo(50, 67); // within the drag distance
    EXPECT_EQ(list.scrollBar.start, 10);
    rightDragTo(50, 45); // 25 up: the content follows
    EXPECT_EQ(list.scrollBar.start, 35);
    EXPECT_EQ(list.itemsArea.originY, 35);
    EXPECT_EQ(list.items[1]->control->unclippedRect.y, 40 + 20 - 35);
    rightDragTo(50, 20); // 50 up: the last page
    EXPECT_EQ(list.scrollBar.start, 40);
    rightDragTo(50, 200); // far down: the top
    EXPECT_EQ(list.scrollBar.start, 0);
    rightRelease(50, 200);
    EXPECT_EQ(mouse.getPress(), nullptr);
}

TEST_F(ListTest, WheelOverAnEntryMovesTheContentByTheScrollBarsStep)
{
    for (int i = 0; i < 10; ++i)
        add(20);
    restack();
    ASSERT_EQ(list.scrollBar.step, 40);

    move(50, 70);
    wheel(50, 70, -120);
    EXPECT_EQ(list.scrollBar.start, 40);
    EXPECT_EQ(list.items[2]->control->unclippedRect.y, 40 + 40 - 40);
    wheel(50, 70, -120);
    wheel(50, 70, -120);
    wheel(50, 70, -120); // 160 clamps to the last page, 140
    EXPECT_EQ(list.scrollBar.start, 140);
    wheel(50, 70, 120);
    EXPECT_EQ(list.scrollBar.start, 100);
    // Straight over the shown scroll bar it scrolls the same way.
    now += 1000;
    wheel(195, 70, 120);
    EXPECT_EQ(list.scrollBar.start, 60);
}

} // namespace
