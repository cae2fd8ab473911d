// The mouse-target service on the real (offscreen) main window: the hit test,
// presses, drags, double clicks, the wheel, keys, hover, cursors, colour
// picking and the dispatch lock. Messages go to dispatch as the window's
// translation sends them; a few cases go through synthetic window-system events to
// check the whole road from the window system. Ticks come from an injected
// clock, the drag distance (6) and double-click time (500) from the setting
// service.
#include "window/WindowMouseService.h"

#include "edit/EditService.h"
#include "event/EventService.h"
#include "media/ImageService.h"
#include "platform/MainDispatcher.h"
#include "platform/MainWindow.h"
#include "platform/SyntheticInput.h"
#include "setting/SettingService.h"
#include "system/Log.h"
#include "undo/UndoService.h"
#include "window/ControlArea.h"
#include "window/DropTarget.h"
#include "window/PopupMenu.h"
#include "window/Shortcut.h"
#include "window/WindowControl.h"
#include "window/WindowMouse.h"
#include "window/WindowService.h"

#include "event/MainLoopSupport.h"
#include "setting/SettingTestEnvironment.h"
#include "support/MenuChooser.h"
#include "window/WindowServiceFixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using ::testing::ElementsAre;
using Msg = Platform::MainWindow::Message;
using Service = Window::WindowMouseService;
using Shape = Platform::MainWindow::CursorShape;
using Input = Platform::SyntheticInput;

// Upper limit for each wait on real window-system events. The waits name the condition they need,
// so a test fails at the wait itself when the event does not come.
constexpr auto kEventWait = std::chrono::seconds(20);

using WindowTesting::point;

// A target that writes what reaches it into a shared journal, and reacts as
// told.
class Target : public Window::WindowMouse {
public:
    // The base gets the address of area_ before area_ itself is set, since bases are built before
    // members. The rectangle has its values only once this constructor's own list has run. The
    // journal is held by reference and must outlive the target.
    Target(std::string name, Rect area, std::int32_t depth, std::vector<std::string>& journal)
        : WindowMouse(&area_, depth), area_(area), name_(std::move(name)), journal_(journal)
    {
    }

    bool dragOnDown = false;
    Service::CursorIndex dragCursor = Service::CursorMove;
    Service::CursorIndex moveCursor = Service::CursorCount; // none
    bool keyDownAnswer = false;
    bool keyDragAnswer = false;
    bool wheelEnabled = true;
    bool acceptDrop = false;
    bool throwOnDown = false;
    std::function<void()> onDown;
    std::function<void()> onHover;
    // The last* fields keep what the handler saw at the time of the call. They are not reset
    // between presses, so a test reads them right after the input it asks about.
    bool lastCtrl = false;
    bool lastDoubleClick = false;
    std::size_t lastPathCount = 0;
    // Kept to tell null from non-null after the call. The colour itself is copied into lastPick
    // while the handler runs.
    const PickedColor* lastPickPointer = nullptr;
    PickedColor lastPick;
    bool picked = false;

    void procMouseMove(std::int32_t x, std::int32_t y) override
    {
        note("move", x, y);
        // The handler picks a cursor by writing the service's currentCursor, and CursorCount
        // leaves it alone. The window's own cursor is compared with the choice after the handler
        // has returned.
        if (moveCursor != Service::CursorCount)
            mouseService->currentCursor = mouseService->getCursor(moveCursor);
    }
    void procMouseDrag(std::int32_t dx, std::int32_t dy) override { note("drag", dx, dy); }
    bool procKeyDrag(std::int32_t key) override
    {
        note("keydrag", key);
        return keyDragAnswer;
    }
    void procKeyRelease() override { note("keyrelease"); }
    void procMouseDown(std::int32_t x, std::int32_t y) override
    {
        // The state is recorded and the entry written before anything that may throw, start a drag
        // or send more input. So even a failing or nested press shows up in the journal, ahead of
        // whatever it causes.
        lastCtrl = ctrlKey;
        lastDoubleClick = mouseService->doubleClick;
        note("down", x, y);
        if (throwOnDown)
            throw std::runtime_error("handler failed");
        // beginDrag takes the local point the handler was given, not window coordinates. With
        // dragOnDown unset, the press stays a plain click.
        if (dragOnDown)
            mouseService->beginDrag(x, y, dragCursor);
        // Runs last, so a nested message sent from here meets a press that is already noted and,
        // if asked for, already dragging.
        if (onDown)
            onDown();
    }
    void procMouseUp(std::int32_t x, std::int32_t y) override { note("up", x, y); }
    void procRButtonDown(std::int32_t x, std::int32_t y) override
    {
        lastCtrl = ctrlKey;
        note("rdown", x, y);
    }
    void procRButtonUp(std::int32_t x, std::int32_t y) override { note("rup", x, y); }
    void procMouseEnter() override { note("enter"); }
    void procMouseLeave() override { note("leave"); }
    void procMouseRelease() override { note("release"); }
    // The position is dropped and just the delta noted, so the wheel tests compare amounts and see
    // the target from the name.
    void procMouseWheel(std::int32_t, std::int32_t, std::int32_t delta) override { note("wheel", delta); }
    bool isWheelEnabled() override { return wheelEnabled; }
    bool procKeyDown(std::int32_t key) override
    {
        note("key", key);
        return keyDownAnswer;
    }
    // The character is written as its number: code 1 gives "char 1". The answer is always true, so
    // a character that reaches a focused target counts as handled.
    bool procChar(char16_t character) override
    {
        note("char", character);
        return true;
    }
    void procKillFocus(WindowMouse*) override { note("killfocus"); }
    void procContextMenu(std::int32_t x, std::int32_t y) override { note("menu", x, y); }
    bool procDragOver(std::int32_t, std::int32_t, Window::DropRecord& record) override
    {
        // The count is copied during the call because the record is emptied once the drag has
        // ended.
        lastPathCount = record.paths.size();
        note("dragover");
        return acceptDrop;
    }
    bool procDrop(std::int32_t, std::int32_t, Window::DropRecord& record) override
    {
        lastPathCount = record.paths.size();
        note("drop");
        return acceptDrop;
    }
    void procDragLeave() override { note("dragleave"); }
    void procPickColor(const PickedColor* color) override
    {
        // A null colour means the pick was cancelled. Both endings set picked, so the journal word
        // or lastPickPointer is needed to tell them apart.
        picked = true;
        lastPickPointer = color;
        if (color)
            lastPick = *color;
        note(color ? "pick" : "pickcancel");
    }
    void procMouseHover() override
    {
        note("hover");
        if (onHover)
            onHover();
    }

    // The base was given the address of this member, so it has to stay in place for as long as the
    // target lives.
    Rect area_;

private:
    // The three overloads fix the journal format: "b release", "b key 37", "b down 10,5". The
    // expectations compare these strings exactly, so a change of spacing here breaks nearly every
    // test.
    void note(const char* what) { journal_.push_back(name_ + " " + what); }
    void note(const char* what, std::int32_t a) { journal_.push_back(name_ + " " + what + " " + std::to_string(a)); }
    void note(const char* what, std::int32_t a, std::int32_t b)
    {
        journal_.push_back(name_ + " " + what + " " + std::to_string(a) + "," + std::to_string(b));
    }

    std::string name_;
    std::vector<std::string>& journal_;
};

class MouseTest : public WindowTesting::WindowServiceFixture {
protected:
    // The window is opened before any test body runs, so targets made there find the service
    // ready. The fixed size gives the literal coordinates in the tests a known window to lie in.
    MouseTest()
    {
        open();
        window->resize(640, 480);
    }

    // Returns dispatch's own answer, whether the message was handled, which many tests check next
    // to the journal.
    bool send(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam)
    {
        return mouse->dispatch(&hwnd(), message, wParam, lParam);
    }
    bool move(std::int32_t x, std::int32_t y, std::uintptr_t flags = 0)
    {
        return send(Msg::kMouseMove, flags, point(x, y));
    }
    // The left-button flag is added to whatever the caller passes, as a real press reports its own
    // button as held. The release below passes no flags, since the button is up by then.
    bool press(std::int32_t x, std::int32_t y, std::uintptr_t flags = 0)
    {
        return send(Msg::kLButtonDown, flags | Platform::MainWindow::kFlagLButton, point(x, y));
    }
    bool release(std::int32_t x, std::int32_t y) { return send(Msg::kLButtonUp, 0, point(x, y)); }
    bool wheel(std::int32_t x, std::int32_t y, std::int16_t delta)
    {
        // A wheel message carries screen coordinates, while the moves and presses above carry
        // client ones, so the point is converted first.
        hwnd().clientToScreen(x, y);
        // The delta sits in the upper 16 bits of wParam. Going through uint16 first stops a
        // negative delta from spreading its sign: -120 becomes 0xFF88 and then 0xFF880000, with
        // nothing set above bit 31.
        return send(Msg::kMouseWheel, static_cast<std::uintptr_t>(static_cast<std::uint16_t>(delta)) << 16,
                    point(x, y));
    }
    // The journal entries of one target, in order.
    std::vector<std::string> of(const std::string& name) const
    {
        // An entry belongs to the target when it starts with the name and a space, so "p" does not
        // pick up "pane". The prefix is cut off, which turns "b down 10,5" into "down 10,5". A
        // name that continues another after a space, as "hidden child" does "hidden", must be
        // asked for in full.
        std::vector<std::string> entries;
        for (const std::string& entry : journal)
            if (entry.rfind(name + " ", 0) == 0)
                entries.push_back(entry.substr(name.size() + 1));
        return entries;
    }

    // The last entry of one target, or "" when it got nothing.
    std::string last(const std::string& name) const
    {
        const std::vector<std::string> entries = of(name);
        return entries.empty() ? std::string() : entries.back();
    }

    std::vector<std::string> journal;
};

// ---------------------------------------------------------------- hit test

TEST_F(MouseTest, HitTestTakesDepthThenTheNearerCentreInIntegerHalves)
{
    // a's centre is x 1 (not 1.5), b's x 2 (not 2.5): at x 2 only integer
    // halves make b nearer.
    Target a("a", {0, 0, 3, 1}, 201, journal);
    Target b("b", {1, 0, 3, 1}, 201, journal);
    Target pane("pane", {0, 0, 100, 100}, 100, journal);
    Target deep("deep", {40, 40, 20, 20}, 300, journal);
    // Deeper than the target at the same place, so it would win at 40,40 if the hit test did not
    // look at visibility.
    Target hidden("hidden", {40, 40, 20, 20}, 400, journal);
    hidden.visible = false;
    struct Case {
        std::int32_t x, y;
        Window::WindowMouse* expected;
    };
    // x 0 lies in a alone and x 3 in b alone, because a ends before 3. x 2 lies in both, half a
    // pixel from each true centre, which would be a tie. With 3 / 2 = 1 the centres are 1 and 2,
    // and b is at distance 0. A point in no target falls back to the window itself.
    const Case cases[] = {
        {0, 0, &a},
        {2, 0, &b},
        {3, 0, &b},
        {5, 5, &pane},
        {40, 40, &deep}, // left, top inclusive
        {59, 59, &deep},
        {60, 50, &pane},
        {50, 60, &pane}, // right, bottom exclusive
        {100, 50, window.get()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
        EXPECT_EQ(mouse->hitTest(c.x, c.y), c.expected);
    }
}

TEST_F(MouseTest, ADisabledControlOverAPaneSwallowsThePress)
{
    Target pane("pane", {0, 0, 200, 200}, 100, journal);
    Target control("control", {10, 10, 50, 20}, 201, journal);
    control.enabled = false;
    // 20,15 lies inside the control (10..70 by 10..30). The disabled control is still what the
    // point hits, so the pane below gets not even an enter or a move.
    EXPECT_FALSE(press(20, 15));
    release(20, 15);
    EXPECT_TRUE(of("pane").empty());
    EXPECT_TRUE(of("control").empty());
    press(100, 100);
    // A press at a new point comes as three entries: the target is entered, moved to, then
    // pressed. Many expectations below begin with this same trio.
    EXPECT_THAT(of("pane"), ElementsAre("enter", "move 100,100", "down 100,100"));
}

// A control that writes the mouse messages reaching it into a journal.
struct JournalControl : Window::WindowControl {
    // This constructor places the control on an area, the next one inside another control.
    // Positions are relative to that owner, and the entries carry coordinates local to the control
    // itself.
    JournalControl(Window::ControlArea& area, std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h,
                   std::string name, std::vector<std::string>& journal)
        : WindowControl(area, x, y, w, h), name(std::move(name)), journal(journal)
    {
    }
    JournalControl(Window::WindowControl& parent, std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h,
                   std::string name, std::vector<std::string>& journal)
        : WindowControl(parent, x, y, w, h), name(std::move(name)), journal(journal)
    {
    }
    void procPaint() override {}
    void procMouseEnter() override { journal.push_back(name + " enter"); }
    void procMouseMove(std::int32_t x, std::int32_t y) override
    {
        journal.push_back(name + " move " + std::to_string(x) + "," + std::to_string(y));
    }
    void procMouseDown(std::int32_t x, std::int32_t y) override
    {
        journal.push_back(name + " down " + std::to_string(x) + "," + std::to_string(y));
    }
    std::string name;
    std::vector<std::string>& journal;
};

TEST_F(MouseTest, AControlScrolledOutOfItsPaneGetsNoMouseAndNeitherDoesItsChild)
{
    // A pane 100 px down the window with a control near its top and a child
    // inside the control.
    Window::WindowMouse::Rect paneRect{0, 100, 300, 200};
    Target pane("pane", paneRect, 100, journal);
    // The area is given pointers to paneRect, so the rectangle must live as long as the area does.
    Window::ControlArea area(&paneRect, &paneRect);
    JournalControl control(area, 0, 10, 100, 40, "control", journal);
    JournalControl child(control, 10, 5, 30, 20, "child", journal);
    // Before the scroll the control covers y 110..150 and the child x 10..40, y 115..135. The
    // first point is in both and goes to the child, the second misses the child and goes to the
    // control.
    EXPECT_EQ(mouse->hitTest(20, 120), &child);
    EXPECT_EQ(mouse->hitTest(50, 140), &control);

    // Scrolled by 60: both now lie above the pane (y 50..90), where the
    // window shows something else.
    area.originY = 60;
    // The new origin reaches the controls' rectangles through this call. The control ends up at
    // 100 + 10 - 60 = 50 and the child 5 below it at 55.
    area.updateLayout();
    EXPECT_EQ(control.unclippedRect.y, 50);
    EXPECT_EQ(child.unclippedRect.y, 55);
    // Both points lie inside the moved, unclipped rectangles, 20,60 in the child's and 50,80 in
    // the control's. They go to the window because the pane, which starts at y 100, clips the
    // controls away.
    EXPECT_EQ(mouse->hitTest(20, 60), window.get());
    EXPECT_EQ(mouse->hitTest(50, 80), window.get());
    move(20, 60);
    press(20, 60);
    release(20, 60);
    move(50, 85);
    EXPECT_TRUE(of("control").empty());
    EXPECT_TRUE(of("child").empty());
    now += 1000;
    // Before the scroll this point belonged to the control's first row. Now the pane gets it, at
    // 110 - 100 = 10 in its own coordinates.
    press(20, 110);
    EXPECT_EQ(last("pane"), "down 20,10");
}

TEST_F(MouseTest, AHiddenControlsPartsAreNeverHitNotEvenOverAShownControl)
{
    // Two controls at one place, the first made first (so it is met first
    // among equals): the first is hidden. Its child and the parts on its own
    // area stay visible themselves but must not take the mouse from the
    // second control's parts.
    Window::WindowMouse::Rect paneRect{0, 0, 300, 200};
    Target pane("pane", paneRect, 100, journal);
    Window::ControlArea area(&paneRect, &paneRect);
    JournalControl hidden(area, 10, 10, 100, 40, "hidden", journal);
    Window::ControlArea hiddenParts(hidden);
    // With zero width and height the part is expected to cover its owner's whole area, and the
    // child likewise covers the part. All of them therefore share one rectangle.
    JournalControl hiddenPart(hiddenParts, 0, 0, 0, 0, "hidden part", journal);
    JournalControl hiddenChild(hiddenPart, 0, 0, 0, 0, "hidden child", journal);
    JournalControl shown(area, 10, 10, 100, 40, "shown", journal);
    Window::ControlArea shownParts(shown);
    JournalControl shownPart(shownParts, 0, 0, 0, 0, "shown part", journal);
    JournalControl shownChild(shownPart, 0, 0, 0, 0, "shown child", journal);
    // Equal depth and equal rectangles leave only the order of creation to decide, and that
    // favours the hidden control's child. Without this check the hits below could come out right
    // merely because of depth.
    EXPECT_EQ(hiddenChild.depth, shownChild.depth);
    EXPECT_EQ(mouse->hitTest(50, 30), &hiddenChild);

    hidden.visible = false;
    // Hiding the owner does not touch the child's own flag. isVisibleAllTheWay finds out by going
    // up through the part and its area to the hidden control, so code that looks at visible alone
    // would miss it.
    EXPECT_TRUE(hiddenChild.visible);
    EXPECT_FALSE(hiddenChild.isVisibleAllTheWay());
    EXPECT_FALSE(hiddenPart.isVisibleAllTheWay());
    EXPECT_TRUE(shownChild.isVisibleAllTheWay());
    EXPECT_EQ(mouse->hitTest(50, 30), &shownChild);
    press(50, 30);
    release(50, 30);
    EXPECT_TRUE(of("hidden child").empty());
    // 50,30 less the control's corner at 10,10 gives 40,20: part and child start at that same
    // corner.
    EXPECT_THAT(of("shown child"), ::testing::Contains("down 40,20"));

    // Hiding the shown one's part uncovers the shown control itself, never
    // the hidden one's parts.
    shownPart.visible = false;
    EXPECT_EQ(mouse->hitTest(50, 30), &shown);
    shown.visible = false;
    EXPECT_EQ(mouse->hitTest(50, 30), &pane);
    // Setting the flag back is enough to bring the parts back, and they win again by being first.
    hidden.visible = true;
    EXPECT_EQ(mouse->hitTest(50, 30), &hiddenChild);
}

// ---------------------------------------------------------------- drags

TEST_F(MouseTest, ADragStartsPastTheDistanceOrTheDoubleClickTimeAndFollowsTheTargetOffIt)
{
    Target button("b", {100, 100, 50, 20}, 201, journal);
    button.dragOnDown = true;
    EXPECT_TRUE(press(110, 105));
    EXPECT_TRUE(mouse->isDragging(&button));
    move(113, 105); // 3 px, young press: no drag yet
    // The two moves so far, 3 and 4 px at under 500 ms, are held back: neither reaches the button
    // as a move or as a drag.
    now += 499;
    move(114, 105); // still younger than the double-click time
    EXPECT_FALSE(mouse->dragStarted);
    // 501 ms after the press. The next move is 5 px away, still short of the 6 px distance, so it
    // is the time that starts this drag.
    now += 2;
    move(115, 106);
    EXPECT_TRUE(mouse->dragStarted);
    move(400, 300); // off the button: still its drag
    const std::vector<std::string> seen = of("b");
    // Drag values are offsets from the press point, not from the move before: 115,106 less 110,105
    // is 5,1, and 400,300 gives 290,195. The press itself is local to the button, 110 - 100 = 10.
    EXPECT_THAT(seen, ElementsAre("enter", "move 10,5", "down 10,5", "drag 5,1", "drag 290,195"));
    journal.clear();
    // The release: up, then the capture's end releases the press.
    EXPECT_TRUE(release(400, 300));
    // Unlike the drag offsets, the up position is local to the target: 400 - 100 and 300 - 100. It
    // may lie far outside the target's area.
    EXPECT_THAT(of("b"), ElementsAre("up 300,200", "release"));
    EXPECT_EQ(mouse->getPress(), nullptr);
    EXPECT_FALSE(mouse->drag);
}

TEST_F(MouseTest, AReleaseAnswersTrueOnlyAfterTheDragStarted)
{
    Target button("b", {0, 0, 50, 50}, 201, journal);
    button.dragOnDown = true;
    press(10, 10);
    move(12, 10);
    // 2 px and no time passed, so no drag has begun and the answer is false. The target did call
    // beginDrag, however, and so still gets its up and its release.
    EXPECT_FALSE(release(12, 10));
    EXPECT_THAT(of("b"), ElementsAre("enter", "move 10,10", "down 10,10", "up 12,10", "release"));
    // A click that starts no drag still holds the moves until the release,
    // but gets no up or release.
    Target plain("p", {100, 0, 50, 50}, 201, journal);
    now += 1000;
    press(110, 10);
    EXPECT_EQ(mouse->getPress(), &plain);
    // The point is outside the plain target, yet the move goes to it, because the press keeps hold
    // of the mouse. It is reported locally as 300 - 100 = 200 by 300.
    move(300, 300);
    EXPECT_FALSE(release(300, 300));
    EXPECT_THAT(of("p"), ElementsAre("enter", "move 10,10", "down 10,10", "move 200,300"));
}

TEST_F(MouseTest, ATargetDestroyedMidDragGetsNothingMore)
{
    // Held by pointer so that the test can destroy it while its drag is running.
    auto doomed = std::make_unique<Target>("d", Window::WindowMouse::Rect{0, 0, 50, 50}, 201, journal);
    doomed->dragOnDown = true;
    press(10, 10);
    move(30, 30);
    ASSERT_TRUE(mouse->dragStarted);
    doomed.reset();
    // The size of the whole journal is compared, not the entries of "d" alone, so nothing may
    // reach any other target either.
    const std::size_t before = journal.size();
    move(40, 40);
    send(Msg::kKeyDown, 37, 0);
    release(40, 40);
    EXPECT_EQ(journal.size(), before);
    EXPECT_FALSE(mouse->drag);
    // The window goes on serving other targets.
    Target next("n", {0, 0, 50, 50}, 201, journal);
    now += 1000;
    // This target lies where the destroyed one was. Getting the full enter, move and down shows
    // that no hover or press was left over from the old drag.
    press(5, 5);
    EXPECT_THAT(of("n"), ElementsAre("enter", "move 5,5", "down 5,5"));
}

// ---------------------------------------------------------------- double click

TEST_F(MouseTest, TwoPressesAtTheSamePointWithinTheTimeAreADoubleClick)
{
    Target t("t", {0, 0, 100, 100}, 201, journal);
    struct Case {
        const char* name;
        std::int32_t secondX;
        std::uint64_t after;
        bool doubleClick;
    };
    // The time limit is exclusive: 499 ms still pairs the presses and 500 does not. A shift of one
    // pixel breaks the pair however quick the second press is.
    const Case cases[] = {
        {"same point, 499 ms", 10, 499, true},
        {"one pixel apart", 11, 100, false},
        {"same point, 500 ms", 10, 500, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Longer than any double-click time, so the first press of a case never pairs with the
        // last press of the case before.
        now += 10000;
        move(50, 50);
        press(10, 10);
        release(10, 10);
        // Only the second press is examined. What the first one wrote would otherwise hide whether
        // the second began with a move.
        journal.clear();
        now += c.after;
        press(c.secondX, 10);
        release(c.secondX, 10);
        EXPECT_EQ(t.lastDoubleClick, c.doubleClick);
        EXPECT_EQ(mouse->doubleClick, c.doubleClick);
        // A double click skips the synthetic move; a single press at a new
        // point moves there first.
        const std::vector<std::string> seen = of("t");
        const bool moved = !seen.empty() && seen.front().rfind("move", 0) == 0;
        // What counts is whether the pointer changed place. The 500 ms case is a single press too,
        // but at 10,10, where the pointer already is, and so it has no move either.
        EXPECT_EQ(moved, c.secondX != 10);
    }
}

// ---------------------------------------------------------------- wheel

TEST_F(MouseTest, TheWheelStaysWithItsTargetUntilAPause)
{
    Target list("list", {0, 0, 200, 200}, 201, journal);
    list.wheel = true;
    Target slider("slider", {0, 100, 200, 20}, 202, journal);
    slider.wheel = true;
    wheel(50, 50, 120);
    // The list scrolled: the slider is under the pointer now.
    now += 500;
    // The point is inside the slider, which lies deeper than the list, so a fresh search would
    // choose the slider. The list keeps the wheel because exactly 500 ms is not yet a pause.
    wheel(50, 110, -120);
    now += 500;
    wheel(50, 110, -120);
    // The last turn came 1000 ms after the first. Each turn restarts the time, so a steady scroll
    // stays with the list however long it lasts.
    EXPECT_THAT(of("list"), ElementsAre("wheel 120", "wheel -120", "wheel -120"));
    EXPECT_TRUE(of("slider").empty());
    // One millisecond over the limit: the wheel's target is looked up again and the slider is
    // found.
    now += 501;
    wheel(50, 110, 240);
    EXPECT_THAT(of("slider"), ElementsAre("wheel 240"));
    // A slider that does not take the wheel passes it on.
    slider.wheelEnabled = false;
    now += 501;
    wheel(50, 110, 120);
    EXPECT_EQ(last("list"), "wheel 120");
}

TEST_F(MouseTest, TheWheelOverAnotherTargetEndsTheFocus)
{
    Target edit("edit", {0, 300, 100, 20}, 201, journal);
    Target list("list", {0, 0, 200, 200}, 201, journal);
    list.wheel = true;
    // The second argument asks for the input method to be switched on with the focus. The checks
    // below expect it to be switched off again when the focus ends.
    mouse->takeFocus(&edit, true);
    wheel(50, 50, 120);
    EXPECT_THAT(of("edit"), ElementsAre("killfocus"));
    EXPECT_EQ(mouse->getFocus(), nullptr);
    EXPECT_FALSE(edit.focus);
    EXPECT_FALSE(mouse->inputContextAssociated);
    EXPECT_FALSE(hwnd().isInputMethodEnabled());
}

// ---------------------------------------------------------------- keys

TEST_F(MouseTest, KeysGoToTheFocusTargetThenToTheShortcuts)
{
    Target edit("edit", {0, 0, 100, 20}, 201, journal);
    // Without a focus target the shortcut table answers (nothing bound).
    EXPECT_FALSE(send(Msg::kKeyDown, 'A', 0));
    EXPECT_FALSE(send(Msg::kChar, 'a', 0));
    EXPECT_TRUE(journal.empty());
    mouse->takeFocus(&edit, true);
    EXPECT_TRUE(hwnd().isInputMethodEnabled());
    edit.keyDownAnswer = true;
    EXPECT_TRUE(send(Msg::kKeyDown, 0x25, 0));
    edit.keyDownAnswer = false;
    // The target sees the key but answers false, so it goes on to the shortcuts. None is bound to
    // it and the whole answer is false.
    EXPECT_FALSE(send(Msg::kKeyDown, 'A', 0));
    EXPECT_TRUE(send(Msg::kChar, 1, 0));
    EXPECT_THAT(of("edit"), ElementsAre("key 37", "key 65", "char 1"));
}

// A key that runs a command ends the press it came during, as a lost
// capture does; so does a popup menu that swallowed the button's release.
TEST_F(MouseTest, AShortcutKeyAbandonsThePressAndAPopupEndsAReleasedOne)
{
    Window::Shortcut keys;
    int ran = 0;
    keys.registerCommand(
        L"refresh", 0x74, [&] { ++ran; }, nullptr, 0);
    Target button("b", {0, 0, 50, 50}, 201, journal);
    button.dragOnDown = true;
    press(10, 10);
    // The press holds the mouse capture. Both halves of this test check that it is given back,
    // since a capture left behind would keep drawing in all mouse input.
    ASSERT_TRUE(hwnd().hasCapture());
    journal.clear();
    EXPECT_TRUE(send(Msg::kKeyDown, 0x74, 0)); // F5
    EXPECT_EQ(ran, 1);
    // The running drag is offered the key first (0x74 is 116) and declines it, so the shortcut
    // runs. The press then ends with a release but no up, because the button was never let go.
    EXPECT_THAT(of("b"), ElementsAre("keydrag 116", "release"));
    EXPECT_EQ(mouse->getPress(), nullptr);
    EXPECT_FALSE(mouse->drag);
    EXPECT_FALSE(hwnd().hasCapture());

    // The next press is at the same point, so the clock must pass the double-click time to make it
    // a new single press.
    now += 1000;
    press(10, 10);
    journal.clear();
    {
        // Answers the menu with 0, which means nothing was chosen, so the popup returns at once
        // without running a command.
        TestSupport::MenuChooser escape([](Platform::MenuHandle) { return 0u; });
        Window::PopupMenu popup;
        popup.show(nullptr); // no button is held when it returns
        EXPECT_EQ(escape.shown, 1);
    }
    // As with the shortcut, the target is released without an up: the button went up while the
    // menu had the input.
    EXPECT_THAT(of("b"), ElementsAre("release"));
    EXPECT_EQ(mouse->getPress(), nullptr);
    EXPECT_FALSE(hwnd().hasCapture());
}

TEST_F(MouseTest, AnArrowDuringADragStartsItAndGoesToTheDrag)
{
    Target button("b", {0, 0, 50, 50}, 201, journal);
    button.dragOnDown = true;
    // With this answer the drag keeps the key, and it does not go on to the shortcuts.
    button.keyDragAnswer = true;
    press(10, 10);
    EXPECT_FALSE(mouse->dragStarted);
    EXPECT_TRUE(send(Msg::kKeyDown, 39, 0));
    EXPECT_TRUE(mouse->dragStarted);
    // The mouse has not moved at all, but the key has already started the drag, and that is what
    // makes the release answer true.
    EXPECT_TRUE(release(10, 10));
    EXPECT_THAT(of("b"), ElementsAre("enter", "move 10,10", "down 10,10", "keydrag 39", "up 10,10", "release"));
}

TEST_F(MouseTest, ARightPressThatMovedTheFocusAsksForNoContextMenu)
{
    Target edit("edit", {0, 300, 100, 20}, 201, journal);
    Target pane("pane", {0, 0, 200, 200}, 100, journal);
    pane.rightButton = true;
    pane.contextMenu = true;
    mouse->takeFocus(&edit, false);
    send(Msg::kRButtonDown, Platform::MainWindow::kFlagRButton, point(20, 20));
    // The answer true marks the release as handled, which keeps the context menu from following.
    EXPECT_TRUE(send(Msg::kRButtonUp, 0, point(20, 20)));
    // Without a focus to take, the release is not handled and the menu
    // follows.
    now += 1000;
    send(Msg::kRButtonDown, Platform::MainWindow::kFlagRButton, point(30, 20));
    EXPECT_FALSE(send(Msg::kRButtonUp, 0, point(30, 20)));
    std::int32_t sx = 30;
    std::int32_t sy = 20;
    // Like the wheel, a context menu message has its point in screen coordinates. The pane gets it
    // back in its own, as 30,20.
    hwnd().clientToScreen(sx, sy);
    EXPECT_TRUE(send(Msg::kContextMenu, 0, point(sx, sy)));
    EXPECT_EQ(last("pane"), "menu 30,20");
}

TEST_F(MouseTest, CtrlInAPressHandlerIsThatOfThePress)
{
    Target t("t", {0, 0, 100, 100}, 201, journal);
    t.rightButton = true;
    // Ctrl is given in the message's flags alone; no key is pressed. The handler must therefore
    // see the state that came with the press.
    press(10, 10, Platform::MainWindow::kFlagControl);
    EXPECT_TRUE(t.lastCtrl);
    release(10, 10);
    now += 1000;
    press(20, 10);
    EXPECT_FALSE(t.lastCtrl);
    release(20, 10);
    now += 1000;
    send(Msg::kRButtonDown, Platform::MainWindow::kFlagRButton | Platform::MainWindow::kFlagControl, point(30, 10));
    EXPECT_TRUE(t.lastCtrl);
}

// Through the window system: a press with Ctrl held reports it, whatever
// the keyboard says afterwards, and with "AltLeftClickToRightClick" an
// Alt+left press is a right press.
TEST_F(MouseTest, AltLeftClickIsARightPressWhenTheOptionIsOn)
{
    Event::EventService hub;
    Undo::UndoService undo;
    Edit::EditService edit;
    Target t("t", {0, 0, 300, 300}, 201, journal);
    t.rightButton = true;
    // Each click ends with a step of the clock, so the next one cannot become a double click.
    auto click = [&](std::int32_t x, std::int32_t y, std::uint32_t modifiers) {
        Input::mouse(hwnd(), Input::Mouse::Press, Input::Button::Left, x, y, modifiers);
        Input::mouse(hwnd(), Input::Mouse::Release, Input::Button::Left, x, y, modifiers);
        now += 1000;
    };
    // The window has to be active first: a click on an inactive window would merely activate it
    // and never reach the target.
    hwnd().setForeground();
    ASSERT_TRUE(MainLoopTest::processEventsUntil([&] { return hwnd().isActive(); }, kEventWait));
    click(10, 10, Input::kAlt);
    // With the option off, Alt changes nothing and the press stays a left one. last() finds the
    // press because neither kind of release adds an entry in these clicks.
    EXPECT_EQ(last("t"), "down 10,10");
    edit.getOptions().altLeftClickToRightClick = 1;
    click(20, 10, Input::kAlt);
    EXPECT_EQ(last("t"), "rdown 20,10");
    // The option is still on here, so this also shows that Ctrl does not turn a left press into a
    // right one.
    click(30, 10, Input::kControl);
    EXPECT_EQ(last("t"), "down 30,10");
    EXPECT_TRUE(t.lastCtrl);
}

// Through the window system: while another window is active, a click on
// the window activates it and goes no further; the next click reaches its
// target. (A press right after the window opens, before the user or a
// window manager has activated it, is such a click.)
TEST_F(MouseTest, AClickOnTheInactiveWindowOnlyActivatesIt)
{
    Target t("t", {0, 0, 300, 300}, 201, journal);
    auto click = [&](std::int32_t x, std::int32_t y) {
        Input::mouse(hwnd(), Input::Mouse::Press, Input::Button::Left, x, y);
        Input::mouse(hwnd(), Input::Mouse::Release, Input::Button::Left, x, y);
        now += 1000;
    };
    hwnd().show(false);
    Platform::MainWindow other("Other", 700, 0, 200, 200);
    other.show(false);
    other.setForeground();
    // Waits for both conditions, as the click has to arrive while the other window is the active
    // one.
    ASSERT_TRUE(MainLoopTest::processEventsUntil([&] { return other.isActive() && !hwnd().isActive(); }, kEventWait));

    click(10, 10);
    // Only a down is ruled out. The click may still leave other entries, such as moves, and those
    // do not fail the test.
    for (const std::string& entry : of("t"))
        EXPECT_NE(entry.rfind("down", 0), 0u) << entry;
    // Activation comes through the event loop, so the second click has to wait for it or it might
    // be swallowed as well.
    ASSERT_TRUE(MainLoopTest::processEventsUntil([&] { return hwnd().isActive(); }, kEventWait));
    click(20, 10);
    EXPECT_THAT(of("t"), ::testing::Contains("down 20,10"));
    EXPECT_THAT(of("t"), ::testing::Not(::testing::Contains("down 10,10")));
}

// ---------------------------------------------------------------- hover and cursors

TEST_F(MouseTest, AChosenCursorShowsAfterTheStepAndIsNotAppliedAgain)
{
    Target link("link", {0, 0, 100, 100}, 201, journal);
    link.moveCursor = Service::CursorHand;
    move(10, 10);
    EXPECT_EQ(hwnd().getCursor(), Shape::Hand);
    // Counted after the hand is shown. The handler chooses the hand again on each of the next two
    // moves, but the count must stay the same, as an unchanged choice is not applied to the
    // window.
    const std::int32_t changes = hwnd().getCursorChanges();
    move(11, 10);
    move(12, 11);
    EXPECT_EQ(hwnd().getCursorChanges(), changes);
    // Off the link the default comes back.
    move(200, 200);
    EXPECT_EQ(hwnd().getCursor(), Shape::Arrow);
    EXPECT_EQ(hwnd().getCursorChanges(), changes + 1);
}

TEST_F(MouseTest, TheProgramsCursorsAreItsOwnImages)
{
    Target knob("knob", {0, 0, 100, 100}, 201, journal);
    for (Service::CursorIndex index : {Service::Cursor129, Service::Cursor130, Service::Cursor143}) {
        knob.moveCursor = index;
        // Leaves the knob first, so that each pass enters it anew and chooses its image from the
        // default cursor.
        move(200, 200);
        move(10, 10);
        EXPECT_EQ(hwnd().getCursor(), Shape::Image);
        EXPECT_TRUE(mouse->getCursor(index)->loaded);
    }
}

TEST_F(MouseTest, HoverComesOnceAfterRestUntilTrackingIsArmedAgainAndLeaveEndsIt)
{
    Window::WindowMouse::Rect pane{0, 0, 400, 400};
    Window::ControlArea area(&pane, &pane);
    // A real control is used here because the test arms the tracking through trackMouseLeave. Its
    // entries carry no name, since it is the one thing writing to the journal.
    struct Control : Window::WindowControl {
        Control(Window::ControlArea& area, std::vector<std::string>& journal)
            : WindowControl(area, 0, 0, 200, 200), journal(journal)
        {
        }
        void procPaint() override {}
        void procMouseHover() override { journal.push_back("hover"); }
        void procMouseLeave() override { journal.push_back("leave"); }
        std::vector<std::string>& journal;
    } control(area, journal);
    const auto moveTo = [&](std::int32_t x, std::int32_t y) {
        Input::mouse(hwnd(), Input::Mouse::Move, Input::Button::Left, x, y);
    };
    const auto hovers = [&] { return std::count(journal.begin(), journal.end(), "hover"); };
    // Hover runs on real time, not on the injected clock. The start is taken before the move, so
    // the measured span can only be longer than the rest itself.
    const auto start = std::chrono::steady_clock::now();
    moveTo(50, 50);
    ASSERT_EQ(mouse->getHover(), &control);
    // Entering the control has already armed the tracking; the test has not asked for it.
    EXPECT_TRUE(hwnd().isTrackingHover());
    ASSERT_TRUE(MainLoopTest::processEventsUntil([&] { return hovers() == 1; }, kEventWait));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(Platform::MainWindow::kHoverTimeMs));
    // One report per arming: nothing waits for a second one.
    EXPECT_FALSE(hwnd().isTrackingHover());
    // The pointer has not moved since the first report. Arming again is enough to get the second
    // one.
    control.trackMouseLeave();
    EXPECT_TRUE(hwnd().isTrackingHover());
    ASSERT_TRUE(MainLoopTest::processEventsUntil([&] { return hovers() == 2; }, kEventWait));
    Input::leave(hwnd());
    ASSERT_FALSE(journal.empty());
    EXPECT_EQ(journal.back(), "leave");
    EXPECT_EQ(mouse->getHover(), nullptr);
    EXPECT_FALSE(hwnd().isTrackingLeave());
    // A control that is not hovered arms nothing.
    control.trackMouseLeave();
    EXPECT_FALSE(hwnd().isTrackingHover());
}

TEST_F(MouseTest, AHiddenCursorDragKeepsOnlyTheHorizontalMotion)
{
    Target slider("s", {0, 0, 300, 300}, 201, journal);
    slider.dragOnDown = true;
    slider.dragCursor = Service::CursorHidden;
    press(50, 50);
    EXPECT_EQ(hwnd().getCursor(), Shape::Hidden);
    move(60, 50); // past the distance: the drag starts
    move(60, 80);
    move(60, 20);
    move(61, 20);
    move(61, 90);
    // The pointer goes 30 px down and then up, but the second value stays 0. Moves with only
    // vertical motion are still delivered, with the horizontal offset unchanged: 60 - 50 = 10
    // three times, then 61 - 50 = 11 twice.
    EXPECT_THAT(of("s"), ElementsAre("enter", "move 50,50", "down 50,50", "drag 10,0", "drag 10,0", "drag 10,0",
                                     "drag 11,0", "drag 11,0"));
    release(61, 90);
    EXPECT_EQ(hwnd().getCursor(), Shape::Arrow);
}

// ---------------------------------------------------------------- colour pick

TEST_F(MouseTest, AColourPickEndsWithTheScreenPixelOrIsCancelledInsideItsTarget)
{
    Target picker("p", {0, 0, 100, 100}, 201, journal);
    Target other("o", {200, 0, 100, 100}, 201, journal);
    // Collects each read of a screen pixel, so that the test can tell a completed pick, which
    // reads one, from a cancelled one.
    std::vector<std::pair<std::int32_t, std::int32_t>> reads;
    Platform::MainWindow::setScreenPixelReader([&](std::int32_t x, std::int32_t y, std::uint8_t rgb[3]) {
        reads.emplace_back(x, y);
        rgb[0] = 0x12;
        rgb[1] = 0x34;
        rgb[2] = 0x56;
        return true;
    });
    mouse->beginPickColor(&picker, mouse->getCursor(Service::CursorHand));
    EXPECT_EQ(hwnd().getCursor(), Shape::Hand);
    move(250, 50);
    // The click ends the pick and reaches no target.
    EXPECT_FALSE(press(250, 50));
    ASSERT_TRUE(picker.picked);
    ASSERT_NE(picker.lastPickPointer, nullptr);
    EXPECT_EQ(picker.lastPick.red, 0x12);
    EXPECT_EQ(picker.lastPick.green, 0x34);
    EXPECT_EQ(picker.lastPick.blue, 0x56);
    EXPECT_EQ(reads.size(), 1u);
    EXPECT_TRUE(of("o").empty());
    EXPECT_EQ(mouse->pickColorTarget, nullptr);
    EXPECT_EQ(hwnd().getCursor(), Shape::Arrow);
    release(250, 50);

    // Inside its own target the pick is cancelled; so does a key.
    journal.clear();
    mouse->beginPickColor(&picker, mouse->getCursor(Service::CursorHand));
    move(20, 20);
    now += 1000;
    press(20, 20);
    // The picker's own area is where the press fell, so it is told null instead of a colour.
    EXPECT_EQ(picker.lastPickPointer, nullptr);
    release(20, 20);
    mouse->beginPickColor(&picker, mouse->getCursor(Service::CursorHand));
    send(Msg::kKeyDown, 'A', 0);
    EXPECT_EQ(last("p"), "pickcancel");
    // Deactivation ends a pick like a click.
    mouse->beginPickColor(&picker, mouse->getCursor(Service::CursorHand));
    // Moves out of the picker first, because an end inside it would cancel the pick instead of
    // taking a colour.
    move(250, 60);
    send(Msg::kActivate, Platform::MainWindow::kInactive, 0);
    EXPECT_EQ(last("p"), "pick");
    // One read for the click and one for the deactivation; the two cancelled picks between them
    // read nothing.
    EXPECT_EQ(reads.size(), 2u);
    // The reader belongs to the class, not to one window, and refers to the local list of reads.
    // It has to be taken out before that list goes.
    Platform::MainWindow::setScreenPixelReader(nullptr);
}

// ---------------------------------------------------------------- drops

TEST_F(MouseTest, OnlyFileDragsReachTheTargetsAndEachDropEndsWithALeave)
{
    Target box("box", {0, 0, 200, 200}, 201, journal);
    box.drop = true;
    box.acceptDrop = true;
    Target plain("plain", {300, 0, 100, 100}, 201, journal);
    // Text only: ignored, no message.
    EXPECT_FALSE(Input::drag(hwnd(), Input::Drag::Enter, 50, 50, {}, "words"));
    EXPECT_TRUE(journal.empty());
    // Three files, then a second drag of one.
    bool copy = false;
    EXPECT_TRUE(Input::drag(hwnd(), Input::Drag::Enter, 50, 50, {"/tmp/a.png", "/tmp/b.wav", "/tmp/c.avi"}, "", &copy));
    EXPECT_TRUE(copy);
    EXPECT_EQ(box.lastPathCount, 3u);
    Input::drag(hwnd(), Input::Drag::Leave, 0, 0, {}, "");
    EXPECT_TRUE(Input::drag(hwnd(), Input::Drag::Enter, 60, 60, {"/tmp/d.png"}, ""));
    // 1 and not 4: a new drag starts with a fresh list of paths.
    EXPECT_EQ(box.lastPathCount, 1u);
    const Window::DropTarget* target = Window::DropTarget::find(&hwnd());
    ASSERT_NE(target, nullptr);
    ASSERT_EQ(target->getRecord().paths.size(), 1u);
    EXPECT_EQ(target->getRecord().paths[0], L"/tmp/d.png");
    // Accepted while dragged, refused at the drop point: the drop still
    // reaches it, and the leave follows.
    box.acceptDrop = false;
    EXPECT_FALSE(Input::drag(hwnd(), Input::Drag::Drop, 70, 70, {"/tmp/d.png"}, ""));
    // Covers both drags, as the journal was not cleared. The first ends in its leave; the second
    // has one dragover, then the refused drop and the leave that follows it.
    EXPECT_THAT(of("box"), ElementsAre("dragover", "dragleave", "dragover", "drop", "dragleave"));
    EXPECT_TRUE(target->getRecord().paths.empty());
    // Moving onto a target that takes no drops leaves the old one.
    journal.clear();
    box.acceptDrop = true;
    Input::drag(hwnd(), Input::Drag::Enter, 50, 50, {"/tmp/e.png"}, "");
    // The point is over a target whose drop flag was never set, so the box is left and nobody
    // takes its place.
    EXPECT_FALSE(Input::drag(hwnd(), Input::Drag::Move, 350, 50, {"/tmp/e.png"}, ""));
    EXPECT_THAT(of("box"), ElementsAre("dragover", "dragleave"));
    EXPECT_TRUE(of("plain").empty());
    Input::drag(hwnd(), Input::Drag::Leave, 0, 0, {}, "");
}

TEST_F(MouseTest, TheDropTargetIsRegisteredOncePerWindow)
{
    EXPECT_NE(Window::DropTarget::find(&hwnd()), nullptr);
    EXPECT_THROW(Window::DropTarget::Register(&hwnd()), std::runtime_error);
    Window::DropTarget::Revoke(&hwnd());
    EXPECT_EQ(hwnd().getDropHandler(), nullptr);
    EXPECT_THROW(Window::DropTarget::Revoke(&hwnd()), std::runtime_error);
    // Puts back the registration the test found. Revoking a window without one throws, as just
    // shown, so it must not be left revoked.
    Window::DropTarget::Register(&hwnd());
}

// ---------------------------------------------------------------- the lock

TEST_F(MouseTest, AHandlerThatThrowsLeavesLaterInputItsTargets)
{
    Target faulty("f", {0, 0, 100, 100}, 201, journal);
    Target next("n", {200, 0, 100, 100}, 201, journal);
    faulty.throwOnDown = true;
    // The exception passes out through dispatch. The lock has to be dropped on that way too, or
    // the presses below would find no target, as a message does while a handler is running.
    EXPECT_THROW(press(10, 10), std::runtime_error);
    release(10, 10);
    now += 1000;
    press(210, 10);
    EXPECT_EQ(last("n"), "down 10,10");
}

TEST_F(MouseTest, AMessageThatArrivesWhileAHandlerRunsFindsNoTarget)
{
    Target outer("outer", {0, 0, 100, 100}, 201, journal);
    Target inner("inner", {200, 0, 100, 100}, 201, journal);
    // A handler that runs a nested loop, in which a move arrives.
    outer.onDown = [&] { move(250, 50); };
    press(10, 10);
    EXPECT_TRUE(of("inner").empty());
    release(10, 10);
    move(251, 50);
    // The enter comes only now, so the nested move did not even change the hover.
    EXPECT_THAT(of("inner"), ElementsAre("enter", "move 51,50"));
}

TEST_F(MouseTest, ARemovedTargetLeavesNoReference)
{
    auto t = std::make_unique<Target>("t", Window::WindowMouse::Rect{0, 0, 100, 100}, 201, journal);
    // Made after t, so t is not the last entry of the target list when it is removed.
    Target a("a", {200, 0, 10, 10}, 201, journal);
    Target b("b", {300, 0, 10, 10}, 201, journal);
    move(10, 10);
    mouse->takeFocus(t.get(), false);
    mouse->keyHoldTarget = t.get();
    mouse->keyHoldKey = 17;
    // By now hover, focus, key hold and colour pick all refer to t. The checks below go through
    // them one by one, as each left behind would point at a destroyed object.
    mouse->beginPickColor(t.get(), mouse->getCursor(Service::CursorHand));
    // Kept for comparison alone. The object is gone after the reset, so the pointer must not be
    // followed.
    Window::WindowMouse* raw = t.get();
    t.reset();
    EXPECT_EQ(mouse->getHover(), nullptr);
    EXPECT_EQ(mouse->getFocus(), nullptr);
    EXPECT_EQ(mouse->keyHoldTarget, nullptr);
    EXPECT_EQ(mouse->pickColorTarget, nullptr);
    // The last entry took its place.
    const auto& targets = mouse->getTargets();
    EXPECT_EQ(std::count(targets.begin(), targets.end(), raw), 0);
}

TEST_F(MouseTest, AKeyHoldEndsAtItsKeyUpOrWhenTheFocusGoes)
{
    Target timeline("t", {0, 0, 100, 100}, 201, journal);
    Target edit("e", {200, 0, 100, 100}, 201, journal);
    mouse->keyHoldTarget = &timeline;
    mouse->keyHoldKey = 17;
    // Key 16 is not the held key 17, so the hold goes on and nothing is sent.
    EXPECT_FALSE(send(Msg::kKeyUp, 16, 0));
    EXPECT_TRUE(of("t").empty());
    send(Msg::kKeyUp, 17, 0);
    EXPECT_THAT(of("t"), ElementsAre("keyrelease"));
    // A hold until the focus changes.
    mouse->takeFocus(&edit, false);
    mouse->keyHoldTarget = &timeline;
    // Takes the place of a key number: no key-up ends this hold, but the loss of the focus does.
    mouse->keyHoldKey = Service::kKeyHoldFocus;
    send(Msg::kKillFocus, 0, 0);
    EXPECT_THAT(of("t"), ElementsAre("keyrelease", "keyrelease"));
    // On activation a hold whose key is up ends.
    mouse->keyHoldTarget = &timeline;
    mouse->keyHoldKey = 17;
    // No key is down in the test, so 17 counts as released. This covers a key let go while another
    // window was active, whose key-up never came here.
    send(Msg::kActivate, Platform::MainWindow::kActive, 0);
    EXPECT_EQ(mouse->keyHoldTarget, nullptr);
}

} // namespace
