// The drop-down list: its height and place under (or above) the control,
// picking by mouse, Ctrl, wheel and setSelection, closing by Escape, focus
// loss and a press in the main window, and a callback that opens another
// list while it runs. The list is a recording double except where the real
// popup is measured.
#include "window/ListBox.h"

#include "edit/EditService.h"
#include "media/ImageService.h"
#include "platform/MainDispatcher.h"
#include "platform/MainWindow.h"
#include "platform/PopupList.h"
#include "setting/SettingService.h"
#include "system/Log.h"
#include "window/WindowService.h"

#include "event/MainLoopSupport.h"
#include "setting/SettingTestEnvironment.h"
#include "support/TestWidgets.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Entries of 16 pixels; the virtual screen is 1920 × 1080. itemAt reads the
// placed rectangle (2-pixel border) and the top index.
struct ListRecord {
    // An entry's position here is its row number, the value addItem returns.
    std::vector<std::wstring> items;
    int currentRow = -1;
    int topIndex = 0;
    bool shown = false;
    int placeX = 0;
    int placeY = 0;
    int placeWidth = 0;
    int placeHeight = 0;
    std::int32_t screenBottom = 1080;
    // Called by setShown when a shown list closes. The tests otherwise bypass it and call
    // ListBox::windowProc through send.
    Platform::PopupList::Procedure procedure;
};

// Keeps its state in a ListRecord held by the fixture, so a test can still read and overwrite it
// after the list box has taken ownership of the list. The record must outlive the list, which
// holds only a reference.
class RecordingList final : public Platform::PopupList {
public:
    explicit RecordingList(ListRecord& record) : r_(record) {}
    void setProcedure(Procedure procedure) override { r_.procedure = std::move(procedure); }
    void setFont(const std::wstring&, std::int32_t) override {}
    int addItem(const std::wstring& text) override
    {
        r_.items.push_back(text);
        return static_cast<int>(r_.items.size()) - 1;
    }
    void clear() override
    {
        r_.items.clear();
        r_.currentRow = -1;
        r_.topIndex = 0;
    }
    int count() const override { return static_cast<int>(r_.items.size()); }
    std::int32_t itemHeight() const override { return 16; }
    int currentRow() const override { return r_.currentRow; }
    // A row past the end deselects, leaving -1; a negative row is stored as given.
    void setCurrentRow(int row) override { r_.currentRow = row < count() ? row : -1; }
    int topIndex() const override { return r_.topIndex; }
    void setTopIndex(int row) override
    {
        // On an empty list the upper bound would be -1, below the lower bound 0, which std::clamp
        // does not allow; the top index then stays as it was.
        if (count() > 0)
            r_.topIndex = std::clamp(row, 0, count() - 1);
    }
    int itemAt(std::int32_t x, std::int32_t y) const override
    {
        // The right and bottom edges are exclusive. The 2-pixel border misses only at the top and
        // bottom; on the left and right it still counts as part of a row.
        if (x < r_.placeX || x >= r_.placeX + r_.placeWidth || y < r_.placeY + 2 || y >= r_.placeY + r_.placeHeight - 2)
            return -1;
        // With the list placed at y 30 and top index 0, y 69 gives (69 - 30 - 2) / 16 = 2.
        // Scrolling adds the top index.
        const int row = r_.topIndex + (y - r_.placeY - 2) / 16;
        // A list with few entries can have space below the last one; a point there hits no row.
        return row < count() ? row : -1;
    }
    void place(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height) override
    {
        r_.placeX = x;
        r_.placeY = y;
        r_.placeWidth = width;
        r_.placeHeight = height;
    }
    void setShown(bool shown) override
    {
        // Taken before shown is overwritten. Since shown is already false when the procedure runs,
        // a nested setShown(false) finds nothing to close and the calls do not recurse.
        const bool closing = r_.shown && !shown;
        r_.shown = shown;
        // As the platform list does: however it closes, the owner hears it.
        if (closing && r_.procedure)
            r_.procedure(kKillFocus, 0, 0);
    }
    bool isShown() const override { return r_.shown; }
    Rect virtualScreen() const override { return Rect{0, 0, 1920, r_.screenBottom}; }

private:
    ListRecord& r_;
};

// Packs a point as mouse messages carry it: x in the low 16 bits, y in the high 16. (50, 69)
// becomes 0x00450032. The masks keep a negative x from spilling into y.
std::intptr_t listPoint(std::int32_t x, std::int32_t y)
{
    return static_cast<std::intptr_t>((static_cast<std::uint32_t>(x) & 0xFFFF) |
                                      ((static_cast<std::uint32_t>(y) & 0xFFFF) << 16));
}

// Puts the wheel delta in the high 16 bits and leaves the low ones 0, meaning no keys held. -120
// becomes 0xFF880000.
std::uintptr_t wheel(int delta)
{
    return static_cast<std::uintptr_t>((static_cast<std::uint32_t>(delta) & 0xFFFF) << 16);
}

// The list box is reached through static functions, so the installed list outlasts a single call
// and must be swapped out after each test. The destructor body does that while record still
// exists, because members are destroyed only after it.
class ListBoxTest : public ::testing::Test {
protected:
    ListBoxTest() { Window::ListBox::setList(std::make_unique<RecordingList>(record)); }
    ~ListBoxTest() override { Window::ListBox::setList(nullptr); }

    // initialize, then n entries "0", "1", ... whose callbacks append their
    // index to picks.
    void fill(int n)
    {
        // Starts every fill from an empty list, so tests can fill repeatedly and the row numbers
        // match the callback indices again.
        Window::ListBox::initialize();
        for (int i = 0; i < n; ++i)
            Window::ListBox::addString(std::to_wstring(i), [this, i] { picks.push_back(i); });
    }
    static bool send(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam)
    {
        return Window::ListBox::windowProc(message, wParam, lParam);
    }

    ListRecord record;
    std::vector<int> picks;
    // Only the addresses of these two matter: they identify the control a list belongs to. The
    // equal values make no difference.
    const int owner = 0;
    const int other = 0;
};

// ---------------------------------------------------------------- placing

TEST_F(ListBoxTest, HeightShowsEveryEntryUpTo256PixelsThenScrolls)
{
    // Height is 16 per entry plus 4 for the borders: 3 entries give 52 and 16 give 260. 17 entries
    // would need 276 but are held to 256 + 4, and an empty list is just its borders.
    struct Case {
        int entries;
        std::int32_t height;
    };
    // Without a main window its quarter is 0: the 256-pixel floor holds.
    for (const Case& c : {Case{3, 52}, Case{16, 260}, Case{17, 260}, Case{100, 260}, Case{0, 4}}) {
        // The list from the previous round is still open here. Unless initialize ended it, the
        // next show would leave the old placement standing.
        fill(c.entries);
        Window::ListBox::show(40, 100, 120, 20, &owner);
        EXPECT_EQ(record.placeHeight, c.height) << c.entries;
        EXPECT_EQ(record.placeWidth, 120);
        EXPECT_EQ(record.placeX, 40);
        EXPECT_EQ(record.placeY, 120);
        EXPECT_TRUE(record.shown);
    }
}

// The choice turns on a single pixel: at y 1009 the list would end at 1009 + 20 + 52 = 1081, past
// 1080, so its bottom edge goes to the control's top, 1009 - 52 = 957.
TEST_F(ListBoxTest, NearTheScreenBottomItOpensAboveTheControl)
{
    struct Case {
        std::int32_t y;
        std::int32_t top;
    };
    // 3 entries: 52 pixels; a control 20 high. 1008 + 52 + 20 = 1080 still
    // fits below.
    for (const Case& c : {Case{1008, 1028}, Case{1009, 1009 - 52}, Case{1060, 1008}}) {
        fill(3);
        Window::ListBox::show(0, c.y, 50, 20, &owner);
        EXPECT_EQ(record.placeY, c.top) << c.y;
    }
}

TEST_F(ListBoxTest, OpensWithTheSelectionIndexAndAnOpenListIsNotPlacedAgain)
{
    fill(30);
    // Set before show, which applies the index both as the selected row and as the top row.
    Window::ListBox::setSelectionIndex(20);
    Window::ListBox::show(0, 0, 50, 20, &owner);
    EXPECT_EQ(record.currentRow, 20);
    EXPECT_EQ(record.topIndex, 20);
    // A second show while the list is open changes neither the position nor the owner, even when
    // another control asks.
    Window::ListBox::show(300, 300, 80, 20, &other);
    EXPECT_EQ(record.placeX, 0);
    EXPECT_TRUE(Window::ListBox::isOpenFor(&owner));
    EXPECT_FALSE(Window::ListBox::isOpenFor(&other));
}

// ---------------------------------------------------------------- picking

TEST_F(ListBoxTest, MovingSelectsAndAPressPicksAndCloses)
{
    fill(5);
    Window::ListBox::show(10, 10, 100, 20, &owner);
    // The list starts at y 30; entry 2 spans 32 + 32 .. 32 + 48.
    EXPECT_FALSE(send(Platform::PopupList::kMouseMove, 0, listPoint(50, 32 + 2 * 16 + 5)));
    // The move selects through itemAt: y 69 gives (69 - 30 - 2) / 16 = 2.
    EXPECT_EQ(record.currentRow, 2);
    EXPECT_TRUE(send(Platform::PopupList::kLButtonDown, 0x01, listPoint(50, 32 + 2 * 16 + 5)));
    EXPECT_EQ(picks, std::vector<int>{2});
    EXPECT_FALSE(Window::ListBox::isShown());
    EXPECT_FALSE(Window::ListBox::isOpenFor(&owner));
    EXPECT_FALSE(record.shown);
    // Closing also empties the list, so it has to be filled again before the next show.
    EXPECT_TRUE(record.items.empty());
}

TEST_F(ListBoxTest, CtrlPressPicksAndStaysOpen)
{
    fill(5);
    Window::ListBox::show(10, 10, 100, 20, &owner);
    send(Platform::PopupList::kMouseMove, 0, listPoint(50, 32 + 5));
    // The point (0, 0) lies outside the list, yet entry 0 is picked: the press uses the row
    // selected by the last move, not its own position. The result is false here, while the press
    // that closes returns true.
    EXPECT_FALSE(send(Platform::PopupList::kLButtonDown, 0x01 | Platform::PopupList::kFlagControl, 0));
    send(Platform::PopupList::kMouseMove, 0, listPoint(50, 32 + 16 + 5));
    send(Platform::PopupList::kLButtonDown, 0x01 | Platform::PopupList::kFlagControl, 0);
    EXPECT_EQ(picks, (std::vector<int>{0, 1}));
    EXPECT_TRUE(Window::ListBox::isOpenFor(&owner));
}

TEST_F(ListBoxTest, APressWithNothingSelectedOrNoCallbackRunsNothing)
{
    fill(2);
    Window::ListBox::addString(L"bare", nullptr);
    Window::ListBox::show(10, 10, 100, 20, &owner);
    // No row is selected yet. Ctrl keeps the list open for the second press below.
    send(Platform::PopupList::kLButtonDown, 0x01 | Platform::PopupList::kFlagControl, 0);
    // Row 2 is the entry without a callback; selecting it directly needs no mouse move. The press
    // must skip the empty callback and still close the list.
    record.currentRow = 2;
    send(Platform::PopupList::kLButtonDown, 0x01, 0);
    EXPECT_TRUE(picks.empty());
    EXPECT_FALSE(Window::ListBox::isShown());
}

TEST_F(ListBoxTest, SetSelectionStepsFromNoneToTheFirstAndStopsAtTheEnds)
{
    fill(3);
    Window::ListBox::show(0, 0, 50, 20, &owner);
    // The rows go from none to 0, 1, 2, 2 and 1. At the end the selection stays put, but its
    // callback runs again, hence the second 2.
    Window::ListBox::setSelection(+1);
    Window::ListBox::setSelection(+1);
    Window::ListBox::setSelection(+1);
    Window::ListBox::setSelection(+1);
    Window::ListBox::setSelection(-1);
    EXPECT_EQ(picks, (std::vector<int>{0, 1, 2, 2, 1}));
    EXPECT_TRUE(Window::ListBox::isShown());

    picks.clear();
    fill(3);
    Window::ListBox::show(0, 0, 50, 20, &owner);
    // From no selection, a step back also lands on the first entry.
    Window::ListBox::setSelection(-1);
    EXPECT_EQ(picks, std::vector<int>{0});
}

TEST_F(ListBoxTest, WheelMovesTheTopIndexByTwoPerNotch)
{
    fill(40);
    Window::ListBox::setSelectionIndex(10);
    Window::ListBox::show(0, 0, 50, 20, &owner);
    EXPECT_TRUE(send(Platform::PopupList::kMouseWheel, wheel(120), 0));
    EXPECT_EQ(record.topIndex, 8);
    EXPECT_TRUE(send(Platform::PopupList::kMouseWheel, wheel(-120), 0));
    EXPECT_TRUE(send(Platform::PopupList::kMouseWheel, wheel(-120), 0));
    EXPECT_EQ(record.topIndex, 12);
    // One notch up from row 1 would give -1; the top index stops at 0.
    record.topIndex = 1;
    send(Platform::PopupList::kMouseWheel, wheel(120), 0);
    EXPECT_EQ(record.topIndex, 0);
    // Scrolling runs no callback, unlike setSelection.
    EXPECT_TRUE(picks.empty());
}

TEST_F(ListBoxTest, EscapeAndFocusLossCloseEnterPicksNothing)
{
    fill(3);
    Window::ListBox::setSelectionIndex(1);
    Window::ListBox::show(0, 0, 50, 20, &owner);
    EXPECT_FALSE(send(Platform::PopupList::kKeyDown, Platform::PopupList::kKeyReturn, 0));
    EXPECT_TRUE(Window::ListBox::isShown());
    // Escape closes the list yet returns false, whereas the focus loss below returns true.
    EXPECT_FALSE(send(Platform::PopupList::kKeyDown, Platform::PopupList::kKeyEscape, 0));
    EXPECT_FALSE(Window::ListBox::isShown());

    // Escape dropped the entries, so the list is rebuilt for the second way of closing.
    fill(3);
    Window::ListBox::show(0, 0, 50, 20, &owner);
    EXPECT_TRUE(send(Platform::PopupList::kKillFocus, 0, 0));
    EXPECT_FALSE(Window::ListBox::isShown());
    EXPECT_TRUE(picks.empty());
}

TEST_F(ListBoxTest, ClosingDropsEveryCallbackAndWhatItCaptured)
{
    auto captured = std::make_shared<int>(0);
    Window::ListBox::initialize();
    Window::ListBox::addString(L"a", [captured] {});
    Window::ListBox::show(0, 0, 50, 20, &owner);
    // One reference is the local one, the other belongs to the stored callback. Any further copy
    // left behind would show up here or after hide.
    EXPECT_EQ(captured.use_count(), 2);
    Window::ListBox::hide();
    EXPECT_EQ(captured.use_count(), 1);
}

// The callback's own object would be destroyed by the initialize it calls
// unless it runs on a copy (AddressSanitizer sees the use after free).
TEST_F(ListBoxTest, ACallbackThatOpensAnotherListRunsToItsEnd)
{
    std::vector<std::string> trace;
    Window::ListBox::initialize();
    auto big = std::make_shared<std::string>(200, 'x');
    // The callback replaces the very list it was picked from: initialize drops its own entry, and
    // show opens a list for a different owner.
    Window::ListBox::addString(L"reopen", [this, big, &trace] {
        Window::ListBox::initialize();
        for (int i = 0; i < 4; ++i)
            Window::ListBox::addString(L"new", [] {});
        Window::ListBox::show(0, 0, 50, 20, &other);
        // Reads what the callback captured after its entry was dropped.
        trace.push_back(*big + "end");
    });
    // Leaves the callback holding the only reference, so the string lives exactly as long as the
    // callback object does.
    big.reset();
    Window::ListBox::setSelectionIndex(0);
    Window::ListBox::show(0, 0, 50, 20, &owner);
    // With Ctrl the press does not close the list afterwards, so the one opened inside the
    // callback is still there to check.
    send(Platform::PopupList::kLButtonDown, 0x01 | Platform::PopupList::kFlagControl, 0);
    ASSERT_EQ(trace.size(), 1u);
    EXPECT_EQ(trace[0], std::string(200, 'x') + "end");
    EXPECT_TRUE(Window::ListBox::isOpenFor(&other));
    EXPECT_EQ(record.items.size(), 4u);
}

// ---------------------------------------------------------------- with the window

// Counts what reaches the window service's own handler.
class CountingWindowService final : public Window::WindowService {
public:
    std::intptr_t procMessage(Window::WindowHandle hwnd, std::uint32_t message, std::uintptr_t wParam,
                              std::intptr_t lParam) override
    {
        // Both bounds are inclusive. Messages outside them are forwarded to the base class all the
        // same, just not recorded.
        if (message >= 0x200 && message <= 0x20E)
            mouseMessages.push_back(message);
        return WindowService::procMessage(hwnd, message, wParam, lParam);
    }
    std::vector<std::uint32_t> mouseMessages;
};

// Adds a real window service and its settings to the recording list, which the base constructor
// has already installed.
class ListBoxWindowTest : public ListBoxTest {
protected:
    ListBoxWindowTest()
    {
        System::Log::setHandler([](const System::Log::Type&, const char*, const char*) {});
        // Written before the settings service is created. The height of 1200 makes a quarter of
        // the window at least 300, above the 256-pixel floor.
        SettingTest::SettingEnvironment::writeFile(environment.mainIniPath(),
                                                   "[Window]\r\nx=30\r\ny=40\r\nw=700\r\nh=1200\r\nzoom=0\r\n");
        settings = std::make_unique<Setting::SettingService>(metrics);
        service = std::make_unique<CountingWindowService>();
    }
    ~ListBoxWindowTest() override
    {
        // Teardown runs in reverse: the window service goes first, pending events are processed
        // next, and the settings go last.
        service.reset();
        try {
            // An exception leaving a destructor would end the test program, so standard exceptions
            // are swallowed here.
            Platform::MainDispatcher::processEvents();
        } catch (const std::exception&) {
        }
        settings.reset();
        System::Log::setHandler(nullptr);
    }

    // Calls the window procedure directly instead of queueing, so the effects are visible as soon
    // as it returns.
    std::intptr_t post(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam)
    {
        Platform::MainWindow* main = &service->getMainWindow();
        return Window::WindowService::windowProc(main, message, wParam, lParam);
    }

    SettingTest::SettingEnvironment environment;
    SettingTest::FakeMetrics metrics;
    std::unique_ptr<Setting::SettingService> settings;
    Media::ImageService images;
    std::unique_ptr<CountingWindowService> service;
};

TEST_F(ListBoxWindowTest, PlacedInScreenPixelsWithAQuarterOfTheMainWindow)
{
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;
    service->getMainWindow().getWindowRect(left, top, right, bottom);
    const std::int32_t windowHeight = bottom - top;
    // Makes sure the quarter exceeds the 256-pixel floor; otherwise the height check below could
    // not tell the two limits apart.
    ASSERT_GE(windowHeight, 1200);
    fill(100);
    Window::ListBox::show(10, 20, 90, 24, &owner);
    std::int32_t x = 10;
    std::int32_t y = 20;
    service->getMainWindow().clientToScreen(x, y);
    // The window stands at (30, 40) without a frame; its menu bar pushes
    // the client area down.
    EXPECT_EQ(x, 30 + 10);
    EXPECT_GT(y, 40 + 20);
    EXPECT_EQ(record.placeX, x);
    EXPECT_EQ(record.placeY, y + 24);
    // 100 entries would need 1600 pixels, so the quarter is the limit: a window 1200 high gives
    // 300 + 4 = 304.
    EXPECT_EQ(record.placeHeight, windowHeight / 4 + 4);
}

TEST_F(ListBoxWindowTest, APressInTheMainWindowClosesTheListAndReachesNothing)
{
    fill(3);
    Window::ListBox::show(0, 0, 50, 20, &owner);
    // Neither this right press nor the message after it closes the list; only the left press does.
    post(Platform::MainWindow::kRButtonDown, 0x02, listPoint(5, 5));
    post(0x007B, 0, listPoint(5, 5));
    EXPECT_TRUE(Window::ListBox::isShown());
    post(Platform::MainWindow::kLButtonDown, 0x01, listPoint(5, 5));
    EXPECT_FALSE(Window::ListBox::isShown());
    // Covers all the posts so far: the right press was withheld from the service's handler too,
    // though it left the list open. 0x007B lies outside the recorded range and could not appear
    // here.
    EXPECT_TRUE(service->mouseMessages.empty());
    EXPECT_TRUE(picks.empty());
    // Closed, the next press goes on as usual.
    post(Platform::MainWindow::kLButtonDown, 0x01, listPoint(5, 5));
    EXPECT_EQ(service->mouseMessages, std::vector<std::uint32_t>{Platform::MainWindow::kLButtonDown});
}

TEST(ListBoxPopupTest, TheRealListIsAPopupOfTheControlsWidth)
{
    // Without a recording list the list box uses the real popup, which is then looked up among the
    // top-level windows.
    Window::ListBox::setList(nullptr);
    std::vector<int> picks;
    Window::ListBox::initialize();
    for (int i = 0; i < 3; ++i)
        Window::ListBox::addString(L"entry " + std::to_wstring(i), [&picks, i] { picks.push_back(i); });
    // The address of picks serves as the owner here.
    Window::ListBox::show(100, 100, 140, 20, &picks);
    TestWidgets::Rect frame;
    bool visible = false;
    ASSERT_TRUE(TestWidgets::findTopLevel("vomira2DropDownList", frame, visible));
    EXPECT_TRUE(visible);
    EXPECT_TRUE(TestWidgets::isPopupWindow("vomira2DropDownList"));
    EXPECT_EQ(frame.right - frame.left, 140);
    EXPECT_EQ(frame.top, 120);
    EXPECT_EQ(frame.bottom - frame.top, Window::ListBox::getPlacement().height);
    // The real row height is not fixed at 16, so this only asks for more than 8 pixels per entry
    // on average, plus the borders.
    EXPECT_GT(Window::ListBox::getPlacement().height, 3 * 8 + 4);
    Window::ListBox::setSelection(+1);
    EXPECT_EQ(picks, std::vector<int>{0});
    // Drops the callbacks, which refer to the local picks, before it goes out of scope. The popup
    // window itself survives, hidden, and can still be found.
    Window::ListBox::hide();
    ASSERT_TRUE(TestWidgets::findTopLevel("vomira2DropDownList", frame, visible));
    EXPECT_FALSE(visible);
}

} // namespace
