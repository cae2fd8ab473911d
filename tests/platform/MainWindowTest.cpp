// The top-level window as its procedure sees it: the messages of opening,
// closing and painting, a placement off every screen brought back, what the
// procedure throws kept for the main loop, and the virtual keys of physical
// keys.
#include "platform/MainWindow.h"

#include "platform/Application.h"
#include "platform/Draw2D.h"
#include "platform/MainDispatcher.h"
#include "platform/SyntheticInput.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

using Platform::MainWindow;

namespace MainLoopWait {
// Handles events until the condition holds (or 20 s passed).
inline bool until(const std::function<bool()>& condition)
{
    // The steady clock keeps the 20 s limit independent of changes to the system time. The
    // condition is tested before the deadline, so one that already holds returns true without
    // handling any event.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        Platform::MainDispatcher::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}
} // namespace MainLoopWait
using ::testing::ElementsAre;

// One call of the procedure. For kWindowPosChanged, lParam is only an address, so the structure
// behind it is copied into position during the call; for other messages position stays zeroed.
struct Record {
    std::uint32_t message;
    std::uintptr_t wParam;
    std::intptr_t lParam;
    MainWindow::WindowPos position; // of kWindowPosChanged
};

// Drives a real window and logs what its procedure receives. A test calls open, triggers
// something, then reads the log through received, only or messages. These search everything since
// the last records.clear(), so a test that waits for a new message of a kind already seen must
// clear first.
class MainWindowTest : public ::testing::Test {
protected:
    MainWindowTest() : application({"test_platform"}) {}

    // Opens a window whose procedure records every message and then answers
    // with the default handling.
    MainWindow& open(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height)
    {
        window = std::make_unique<MainWindow>("Main", x, y, width, height);
        // The procedure is set after construction, so nothing sent from inside the constructor is
        // logged. The lambda reads window and the fixture's fields through this, so it works only
        // while the fixture lives.
        window->setProcedure([this](std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) {
            Record record{message, wParam, lParam, {}};
            if (message == MainWindow::kWindowPosChanged)
                record.position = *reinterpret_cast<const MainWindow::WindowPos*>(lParam);
            if (message == MainWindow::kGetMinMaxInfo) {
                // The limits are answered by writing through lParam. With a minimum of 256 by 256,
                // a window opened at 300 by 200 ends up 300 by 256.
                auto* limits = reinterpret_cast<MainWindow::MinMaxInfo*>(lParam);
                limits->minTrackWidth = 256;
                limits->minTrackHeight = 256;
            }
            // lParam is a set of flags, so one message may carry both a result and a composition
            // text, and both tests run. The text is read from the window while the message is
            // being handled; committed keeps only the latest result.
            if (message == MainWindow::kImeComposition && (lParam & MainWindow::kResultString) != 0)
                committed = window->getCompositionResult();
            // Empty texts are stored too, which is how the end of a composition shows up in the
            // list.
            if (message == MainWindow::kImeComposition && (lParam & MainWindow::kCompositionString) != 0)
                preedits.push_back(window->getCompositionPreedit());
            // Logged before the default handling runs, so a message sent from within that handling
            // is listed after the one that caused it. Messages in consumed are logged as well.
            records.push_back(record);
            // A taken message does not reach the default handling.
            if (consumed.count(message) != 0)
                return std::intptr_t{0};
            return window->defaultProcedure(message, wParam, lParam);
        });
        return *window;
    }
    bool received(std::uint32_t message) const
    {
        for (const Record& record : records)
            if (record.message == message)
                return true;
        return false;
    }
    // Handles events until the message has arrived (or 20 s passed).
    bool waitFor(std::uint32_t message)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        // A message that is already in the log ends the wait at once, without handling any event.
        while (!received(message)) {
            if (std::chrono::steady_clock::now() >= deadline)
                return false;
            Platform::MainDispatcher::processEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

    // The messages of one kind, in order.
    std::vector<Record> only(std::uint32_t message) const
    {
        // The records are returned as copies, so the result stays usable after records grows or is
        // cleared.
        std::vector<Record> found;
        for (const Record& record : records)
            if (record.message == message)
                found.push_back(record);
        return found;
    }
    // The key, character and input-method messages, in order.
    std::vector<std::uint32_t> messages() const
    {
        std::vector<std::uint32_t> found;
        // The range test relies on the numbering of the constants: key up, character, system key
        // and composition start messages must lie between kKeyDown and kImeComposition, as the
        // tests below expect them in this list.
        for (const Record& record : records)
            if ((record.message >= MainWindow::kKeyDown && record.message <= MainWindow::kImeComposition))
                found.push_back(record.message);
        return found;
    }

    // Declared before window, so it is constructed first and destroyed after it.
    Platform::Application application;
    std::unique_ptr<MainWindow> window;
    std::vector<Record> records;
    // Messages the procedure answers with 0 instead of passing them to the default handling. Tests
    // fill it to act as a program that has taken the message.
    std::set<std::uint32_t> consumed;
    std::u16string committed;
    std::vector<std::u16string> preedits; // each composition text reported
};

TEST_F(MainWindowTest, OpeningAsksTheMinimumSizeThenReportsPlacementAndClientSize)
{
    MainWindow& main = open(30, 40, 400, 300);
    // Checked before show, so the size limits must have been asked for while the window was still
    // hidden.
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(records.front().message, MainWindow::kGetMinMaxInfo);
    main.show(false);
    ASSERT_TRUE(waitFor(MainWindow::kSize));
    ASSERT_TRUE(waitFor(MainWindow::kPaint));
    bool placed = false;
    for (const Record& record : records) {
        if (record.message == MainWindow::kSize) {
            EXPECT_EQ(record.wParam, MainWindow::kSizeRestored);
            // The client size is packed with the width in the low 16 bits and the height above
            // them: 400 | (300 << 16) is 19661200.
            EXPECT_EQ(record.lParam, 400 | (300 << 16));
        }
        // With kNoMove set the message reports no move, so its coordinates are not compared. The
        // placed flag makes sure that at least one message did report the position.
        if (record.message == MainWindow::kWindowPosChanged && !(record.position.flags & MainWindow::kNoMove)) {
            EXPECT_EQ(record.position.x, 30);
            EXPECT_EQ(record.position.y, 40);
            placed = true;
        }
    }
    EXPECT_TRUE(placed);
    EXPECT_EQ(main.getClientWidth(), 400);
    EXPECT_EQ(main.getClientHeight(), 300);

    // Without this, waitFor would find the paint from opening and return before the invalidation
    // had any effect.
    records.clear();
    main.invalidate();
    EXPECT_TRUE(waitFor(MainWindow::kPaint));
}

TEST_F(MainWindowTest, TheProceduresMinimumSizeHolds)
{
    MainWindow& main = open(0, 0, 300, 200);
    main.show(false);
    ASSERT_TRUE(waitFor(MainWindow::kSize));
    EXPECT_EQ(main.getClientWidth(), 300);
    // The 200 asked for is raised to the minimum of 256, while the width of 300 is above the
    // minimum and stays.
    EXPECT_EQ(main.getClientHeight(), 256);
}

TEST_F(MainWindowTest, APlacementOnNoScreenMovesOntoThePrimaryScreen)
{
    MainWindow& main = open(100000, -100000, 300, 200);
    main.show(false);
    ASSERT_TRUE(waitFor(MainWindow::kWindowPosChanged));
    // The last report counts, since an earlier one may still carry the requested place. The
    // pointer into records stays valid because no event is handled after the loop.
    const Record* last = nullptr;
    for (const Record& record : records)
        if (record.message == MainWindow::kWindowPosChanged)
            last = &record;
    ASSERT_NE(last, nullptr);
    // The bounds are loose on purpose of not depending on the screen's size: the requested 100000
    // and -100000 fail them, while ordinary screen coordinates pass.
    EXPECT_LT(last->position.x, 10000);
    EXPECT_GT(last->position.y, -10000);
}

TEST_F(MainWindowTest, CloseReachesTheProcedureAndTheDefaultDestroysOnce)
{
    MainWindow& main = open(0, 0, 300, 200);
    main.show(false);
    // The list below is compared whole, so the messages of opening have to go first.
    records.clear();
    main.requestClose();
    ASSERT_TRUE(waitFor(MainWindow::kDestroy));
    std::vector<std::uint32_t> messages;
    for (const Record& record : records)
        messages.push_back(record.message);
    // The request reaches the procedure as kClose, and passing that on to the default handling
    // leads to kDestroy. This list is unfiltered: any other message in between, or a second
    // kDestroy, fails the test.
    EXPECT_THAT(messages, ElementsAre(MainWindow::kClose, MainWindow::kDestroy));
    EXPECT_TRUE(main.isDestroyed());
    EXPECT_FALSE(main.isVisible());
    // Nothing more reaches the procedure.
    records.clear();
    // Destroying again and invalidating a destroyed window must both be silent, also after the
    // loop has had a chance to deliver something queued.
    main.destroy();
    main.invalidate();
    Platform::MainDispatcher::processEvents();
    EXPECT_TRUE(records.empty());
}

TEST_F(MainWindowTest, WhatTheProcedureThrowsIsKeptForTheMainLoop)
{
    MainWindow& main = open(0, 0, 300, 200);
    // This replaces the recording procedure, so records no longer grows and waitFor cannot be
    // used; the test runs its own loop instead.
    main.setProcedure([](std::uint32_t message, std::uintptr_t, std::intptr_t) -> std::intptr_t {
        if (message == MainWindow::kPaint)
            throw std::runtime_error("paint failed");
        return 0;
    });
    main.show(false);
    main.invalidate();
    bool thrown = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!thrown && std::chrono::steady_clock::now() < deadline) {
        try {
            // The exception is expected to come out here, from the main loop's call, with its type
            // and text intact.
            Platform::MainDispatcher::processEvents();
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), "paint failed");
            thrown = true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(thrown);
    // Takes the throwing procedure away before the fixture is torn down, so that no later paint
    // can throw outside the try block.
    main.setProcedure(nullptr);
}

// Evdev codes number keys by position, not by letter, so 30 is 'A' and 44 is 'Z'. Letters and
// digits map to their ASCII codes, and a code without a mapping, such as 999, gives 0.
TEST(MainWindowKeys, PhysicalKeysMapToVirtualKeys)
{
    struct Case {
        std::uint32_t evdev;
        std::uint32_t virtualKey;
    };
    for (const Case& c : {Case{1, 0x1B}, Case{30, 'A'}, Case{44, 'Z'}, Case{11, '0'}, Case{59, 0x70}, Case{88, 0x7B},
                          Case{103, 0x26}, Case{111, 0x2E}, Case{29, 0x11}, Case{57, 0x20}, Case{999, 0}})
        EXPECT_EQ(MainWindow::virtualKeyFromEvdev(c.evdev), c.virtualKey) << c.evdev;
}

TEST(MainWindowKeys, CharactersFollowTheKeyAsTheOtherPlatformMakesThem)
{
    struct Case {
        std::uint32_t virtualKey;
        bool control;
        std::u16string text;
        std::u16string characters;
    };
    // Control with a letter gives the letter's low five bits even if the text is empty: 'Z' is
    // 0x5A, which leaves 0x1A. Control with a digit gives nothing although there is a text.
    // Without Control the text passes unchanged, including a surrogate pair and the text of key 0.
    const Case cases[] = {
        {'A', true, u"\x01", u"\x01"},
        {'Z', true, u"", u"\x1A"},
        {'A', false, u"a", u"a"},
        {0x08, false, u"\b", u"\b"},
        {0x08, true, u"", u"\x7F"},
        {0x09, false, u"\t", u"\t"},
        {0x0D, false, u"\r", u"\r"},
        {0x1B, false, u"\x1B", u"\x1B"},
        {'1', true, u"1", u""},
        {0, false, u"\u3042", u"\u3042"},
        {'E', false, u"\xE9\U0001F600", u"\xE9\U0001F600"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MainWindow::charactersForKey(c.virtualKey, c.control, c.text), c.characters) << c.virtualKey;
}

// ---------------------------------------------------------------- input translation

using Input = Platform::SyntheticInput;

TEST_F(MainWindowTest, ACharacterFollowsOnlyAKeyNobodyTook)
{
    MainWindow& main = open(0, 0, 300, 200);
    main.show(false);
    Input::key(main, true, 'A', u"\x01", Input::kControl);
    Input::key(main, false, 'A', u"\x01", Input::kControl);
    Input::key(main, true, 0x0D, u"\r");
    // The two are from the presses of Control+A (1) and Enter (13); the release in between adds
    // none.
    ASSERT_EQ(only(MainWindow::kChar).size(), 2u);
    EXPECT_EQ(only(MainWindow::kChar)[0].wParam, 1u);
    EXPECT_EQ(only(MainWindow::kChar)[1].wParam, 13u);
    records.clear();
    // From here the procedure takes each key press, so 'B' must produce no kChar after its
    // kKeyDown.
    consumed.insert(MainWindow::kKeyDown);
    Input::key(main, true, 'B', u"b");
    EXPECT_THAT(messages(), ElementsAre(MainWindow::kKeyDown));
    // Alt takes the system path.
    consumed.clear();
    records.clear();
    Input::key(main, true, 'F', u"f", Input::kAlt);
    EXPECT_THAT(messages(), ElementsAre(MainWindow::kSysKeyDown, MainWindow::kSysChar));
}

TEST_F(MainWindowTest, RepeatsThatPileUpArriveOnceAndNewest)
{
    MainWindow& main = open(0, 0, 300, 200);
    main.show(false);
    Input::key(main, true, 0x27, u"");
    for (int i = 0; i < 3; ++i)
        Input::key(main, true, 0x27, u"", 0, true);
    // Nothing of the repeats before the loop runs.
    EXPECT_EQ(only(MainWindow::kKeyDown).size(), 1u);
    // The three waiting repeats are merged and arrive as a single kKeyDown, making two with the
    // first press.
    Platform::MainDispatcher::processEvents();
    ASSERT_EQ(only(MainWindow::kKeyDown).size(), 2u);
    // Bit 30 of lParam tells that the key was already down before this message.
    EXPECT_NE(only(MainWindow::kKeyDown)[1].lParam & (1 << 30), 0); // a repeat
    // A release still pending behind a repeat keeps its order.
    Input::key(main, true, 0x27, u"", 0, true);
    // The release first delivers the repeat still waiting and then itself, without the loop
    // running. Otherwise the repeat would arrive after kKeyUp and the key would look pressed
    // again.
    Input::key(main, false, 0x27, u"");
    EXPECT_THAT(messages(),
                ElementsAre(MainWindow::kKeyDown, MainWindow::kKeyDown, MainWindow::kKeyDown, MainWindow::kKeyUp));
    EXPECT_FALSE(main.isKeyDown(0x27));
}

TEST_F(MainWindowTest, AWindowSystemDoubleClickIsASecondPress)
{
    MainWindow& main = open(0, 0, 300, 200);
    main.show(false);
    main.setForeground();
    // Activation is reported through the event loop, so events must be handled until it arrives.
    ASSERT_TRUE(MainLoopWait::until([&] { return main.isActive(); }));
    Input::mouse(main, Input::Mouse::Press, Input::Button::Left, 10, 20);
    Input::mouse(main, Input::Mouse::Release, Input::Button::Left, 10, 20);
    Input::mouse(main, Input::Mouse::DoubleClick, Input::Button::Left, 10, 20);
    Input::mouse(main, Input::Mouse::Release, Input::Button::Left, 10, 20);
    // The double click counts as an ordinary press, so the procedure sees two kLButtonDown and has
    // to detect double clicks by itself if it wants them.
    ASSERT_EQ(only(MainWindow::kLButtonDown).size(), 2u);
    EXPECT_EQ(only(MainWindow::kLButtonDown)[1].lParam, 10 | (20 << 16));
}

TEST_F(MainWindowTest, ARightReleaseNobodyTookAsksForTheContextMenu)
{
    MainWindow& main = open(0, 0, 300, 200);
    main.show(false);
    main.setForeground();
    ASSERT_TRUE(MainLoopWait::until([&] { return main.isActive(); }));
    Input::mouse(main, Input::Mouse::Press, Input::Button::Right, 30, 40);
    Input::mouse(main, Input::Mouse::Release, Input::Button::Right, 30, 40);
    ASSERT_EQ(only(MainWindow::kContextMenu).size(), 1u);
    std::int32_t x = 30;
    std::int32_t y = 40;
    // The press and release carry client coordinates but kContextMenu carries screen coordinates,
    // so the expected point is converted in place first.
    main.clientToScreen(x, y);
    EXPECT_EQ(only(MainWindow::kContextMenu)[0].lParam, x | (y << 16));
    records.clear();
    // Taking the release keeps it from the default handling, and with that no context menu is
    // asked for.
    consumed.insert(MainWindow::kRButtonUp);
    Input::mouse(main, Input::Mouse::Press, Input::Button::Right, 30, 40);
    Input::mouse(main, Input::Mouse::Release, Input::Button::Right, 30, 40);
    EXPECT_TRUE(only(MainWindow::kContextMenu).empty());
}

TEST_F(MainWindowTest, HoverWaitsForRestAndStartsAgainWhenThePointerMovesAway)
{
    MainWindow& main = open(0, 0, 300, 200);
    main.show(false);
    Input::mouse(main, Input::Mouse::Move, Input::Button::Left, 10, 10);
    main.trackMouseEvent(MainWindow::kTrackHover | MainWindow::kTrackLeave);
    // More than kHoverRange pixels away: the wait starts again from here.
    Input::mouse(main, Input::Mouse::Move, Input::Button::Left, 10 + MainWindow::kHoverRange + 1, 10);
    const auto moved = std::chrono::steady_clock::now();
    ASSERT_TRUE(waitFor(MainWindow::kMouseHover));
    // Had the wait not started again at the move, the hover could arrive earlier than this,
    // counted from the first position.
    EXPECT_GE(std::chrono::steady_clock::now() - moved, std::chrono::milliseconds(MainWindow::kHoverTimeMs));
    EXPECT_EQ(only(MainWindow::kMouseHover)[0].lParam, (10 + MainWindow::kHoverRange + 1) | (10 << 16));
    // A hover request is used up by its report; the leave request made with it stays in force, as
    // the next lines rely on.
    EXPECT_FALSE(main.isTrackingHover());
    // Leave is reported once, and only while asked for.
    Input::leave(main);
    Input::leave(main);
    EXPECT_EQ(only(MainWindow::kMouseLeave).size(), 1u);
}

TEST_F(MainWindowTest, ReleasingTheCaptureReportsItOnce)
{
    MainWindow& main = open(0, 0, 300, 200);
    // Releasing without holding the capture reports nothing, which is also why the second release
    // below adds no message.
    main.releaseCapture();
    EXPECT_TRUE(only(MainWindow::kCaptureChanged).empty());
    main.setCapture();
    main.releaseCapture();
    main.releaseCapture();
    EXPECT_EQ(only(MainWindow::kCaptureChanged).size(), 1u);
    EXPECT_FALSE(main.hasCapture());
}

TEST_F(MainWindowTest, TheInputMethodStartsOnceAndCommitsItsResult)
{
    MainWindow& main = open(0, 0, 300, 200);
    main.setInputMethodEnabled(true);
    Input::inputMethod(main, u"か", u"");
    Input::inputMethod(main, u"かん", u"");
    Input::inputMethod(main, u"かん", u"");
    Input::inputMethod(main, u"", u"漢");
    // Each change of the composition text is reported (the same text again
    // is not), the commit before the composition's end.
    EXPECT_THAT(messages(),
                ElementsAre(MainWindow::kImeStartComposition, MainWindow::kImeComposition, MainWindow::kImeComposition,
                            MainWindow::kImeComposition, MainWindow::kImeComposition));
    // Indices 0 and 1 are the two composing texts, 2 is the commit and 3 the cleared text.
    const auto compositions = only(MainWindow::kImeComposition);
    EXPECT_EQ(compositions[2].lParam, MainWindow::kResultString);
    EXPECT_EQ(compositions[3].lParam, MainWindow::kCompositionString);
    EXPECT_THAT(preedits, ElementsAre(u"か", u"かん", u""));
    EXPECT_EQ(main.getCompositionPreedit(), u"");
    EXPECT_EQ(committed, u"漢");
    // A commit without composing starts nothing.
    Input::inputMethod(main, u"", u"a");
    // Still the one start from the composition above.
    EXPECT_EQ(only(MainWindow::kImeStartComposition).size(), 1u);
    main.setInputMethodEnabled(false);
    EXPECT_FALSE(main.isInputMethodEnabled());
}

TEST_F(MainWindowTest, WithoutAReadableScreenAPointOverTheWindowReadsTheBackBuffer)
{
    MainWindow& main = open(0, 0, 64, 48);
    main.show(false);
    ASSERT_TRUE(waitFor(MainWindow::kPaint));
    Platform::ImageDrawTarget& buffer = main.getBackBuffer();
    // The buffer is painted by hand after the first paint has arrived, and no events are handled
    // from here on, so no later paint replaces the colour before it is read.
    buffer.resize(64, 48);
    const Platform::SolidColorBrush brush(Platform::ColorF{0.2f, 0.4f, 0.6f, 1.0f});
    buffer.beginDraw();
    buffer.fillRectangle(Platform::RectF{0, 0, 64, 48}, brush);
    buffer.endDraw();
    std::int32_t x = 10;
    std::int32_t y = 12;
    // readScreenPixel takes screen coordinates, while the point (10, 12) is meant inside the
    // filled 64 by 48 area of the client.
    main.clientToScreen(x, y);
    std::uint8_t rgb[3] = {};
    ASSERT_TRUE(main.readScreenPixel(x, y, rgb));
    // The brush's components scaled to bytes: 0.2 * 255 is 51, 0.4 * 255 is 102 and 0.6 * 255 is
    // 153. The tolerance of 1 allows for rounding.
    EXPECT_NEAR(rgb[0], 51, 1);
    EXPECT_NEAR(rgb[1], 102, 1);
    EXPECT_NEAR(rgb[2], 153, 1);
    // Offscreen the pointer cannot be moved.
    EXPECT_FALSE(main.setCursorPos(x, y));
}

} // namespace
