// The log pane: lambda names cleaned, copy and clear through the offscreen
// clipboard, the scroll state against the Part's numbers (N = 50, V = 10),
// right-button drags and the wheel, the 200-ms poll's timer on the main
// loop's wait handles, no repaint while the movie plays, level colours, and
// the menu with the log settings dialog.

#include "component/LogComponent.h"

#include "dialog/LogSettingDialog.h"
#include "event/EventService.h"
#include "main/Logger.h"
#include "system/Clipboard.h"
#include "system/Log.h"
#include "window/PopupMenu.h"
#include "window/WindowService.h"

#include "control/ControlTestSupport.h"
#include "event/MainLoopSupport.h"
#include "support/MenuChooser.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <string>
#include <vector>

namespace LogComponentTest {
namespace {

using Component::LogComponent;
using ::testing::ElementsAre;
using ::testing::EndsWith;

// Builds the style ini that the suite runs on. The colour rows come from
// ControlTest::kStyleColors, and the section is put last because it grows by one line per colour.
std::string logStyle()
{
    std::string color = "[Color]\n";
    for (const auto& [key, value] : ControlTest::kStyleColors)
        color += key + "=" + value + "\n";
    // ScrollBarSize and TitleHeaderHeight are repeated as plain numbers in layout() and
    // titleHeight(), so a change here must be made there too, or the view is no longer a whole
    // number of lines high.
    return "[Font]\nControl=14,DejaVu Sans\nLog=12,DejaVu Sans\n"
           "[Layout]\nScrollBarSize=16\nTitleHeaderHeight=22\n" +
           color;
}

struct Services : ControlTest::Services {
    Services() : ControlTest::Services(logStyle()) {}
};

// The pane over a logger of its own, drawing into a recorder; the view is
// 9 line heights high, so V = 10.
class LogPane : public ::testing::Test {
protected:
    // One set of services serves the whole suite. It is a raw pointer, so the matching delete has
    // to stay in TearDownTestSuite.
    static void SetUpTestSuite() { services_ = new Services; }
    static void TearDownTestSuite()
    {
        delete services_;
        services_ = nullptr;
    }

    // Chains the drawing objects: the brushes draw through root and root draws into the recorder.
    // No pane exists yet; a test calls makePane() when its own surroundings are ready.
    LogPane()
    {
        root.target = &recorder;
        brushes.renderTarget = &root;
    }

    // Kept out of the constructor so that a test can first create what the pane needs around it,
    // as the timer test does with its WindowService and the menu test with its MenuApplication.
    void makePane()
    {
        pane = std::make_unique<LogComponent>();
        // The pane starts hidden by its default layout record.
        pane->layout.hide = 0;
        // The targets must be in place before layout(), since the calls recorded up to the end of
        // makePane() are thrown away and a test then sees just its own drawing.
        bind(*pane);
        layout(9);
        recorder.calls.clear();
    }
    // The pane holds plain pointers to recorder, root and brushes, so it goes first, while they
    // still exist.
    ~LogPane() override { pane.reset(); }

    // Hands the recorder, root and brushes to the pane and to those of its child controls that
    // draw; the dynamic_cast passes over the others.
    void bind(LogComponent& target)
    {
        target.target = &recorder;
        target.root = &root;
        target.styleBrushList = &brushes;
        for (Window::WindowControl* control : target.controlArea.controls)
            if (auto* drawing = dynamic_cast<Window::WindowControlRenderTarget*>(control)) {
                drawing->target = &recorder;
                drawing->root = &root;
                drawing->styleBrushList = &brushes;
            }
        // The scroll bar keeps its parts in a control area of its own, which the loop over the
        // pane's controls does not reach.
        for (Window::WindowControl* control : target.scrollBar.ownArea.controls)
            if (auto* drawing = dynamic_cast<Window::WindowControlRenderTarget*>(control)) {
                drawing->target = &recorder;
                drawing->root = &root;
                drawing->styleBrushList = &brushes;
            }
    }

    // The view `lines` line heights high, 400 wide.
    void layout(std::int32_t lines)
    {
        // The extra 16 pixels are the scroll bar's width from the style, which leaves 400 for the
        // text. With lines = 9 the height is 24 + 9 * L().
        pane->rect = {0, 0, 400 + 16, titleHeight() + lines * L()};
        pane->procMove();
    }
    // The 22 is the TitleHeaderHeight given in logStyle().
    static std::int32_t titleHeight() { return 22 + 2; }
    // Read from the pane's own scroll state, so the tests follow whatever height the font gives.
    // It needs a pane made by makePane().
    std::int32_t L() const { return pane->scroll.lineHeight; }

    // Logs prefix0, prefix1 and so on, so the newest line carries count - 1: after logLines(50) it
    // is "line49". A prefix must hold no space, because the tail helpers cut at the last one.
    static void logLines(std::int32_t count, const char* prefix = "line")
    {
        for (std::int32_t i = 0; i < count; ++i)
            System::Log::info("Test::logLines", "%s%d", prefix, i);
    }
    // The copied lines' texts, newest first, cut to what follows the stamp.
    std::vector<std::string> copiedTails() const
    {
        // Reads the view's own copy of the lines, which changes when the view refreshes and not
        // when a line is logged. Without a space in a text, rfind gives npos, npos + 1 wraps to 0
        // and the whole text is kept.
        std::vector<std::string> tails;
        for (const Main::Logger::ViewLine& line : pane->view.getWindowCopy())
            tails.push_back(line.text.substr(line.text.rfind(' ') + 1));
        return tails;
    }
    // The logger's index of a text logged by logLines (0 = newest).
    std::vector<std::string> tailsAt(std::size_t from, std::size_t count) const
    {
        std::vector<std::string> tails;
        // The lock is held for the whole loop because text refers into the logger's own storage.
        std::lock_guard lock(logger.getMutex());
        for (std::size_t index = from; index < from + count; ++index) {
            const std::string& text = logger.getViewLine(index).text;
            tails.push_back(text.substr(text.rfind(' ') + 1));
        }
        return tails;
    }
    // The recorded text layouts: (text, y).
    std::vector<std::pair<std::string, float>> drawnLines() const
    {
        // Picks the calls of the form "layout 'TEXT' x y" out of the record. The opening "layout
        // '" is 8 characters long, so the text starts at index 8 and ends before the next "' ";
        // the numbers begin two characters after that.
        std::vector<std::pair<std::string, float>> lines;
        for (const std::string& call : recorder.calls)
            if (call.rfind("layout '", 0) == 0) {
                const std::size_t end = call.find("' ", 8);
                float x = 0.0f;
                float y = 0.0f;
                std::sscanf(call.c_str() + end + 2, "%f %f", &x, &y);
                lines.emplace_back(call.substr(8, end - 8), y);
            }
        return lines;
    }

    static Services& services() { return *services_; }

    // Members are destroyed in reverse order, so the hub and the logger are there before the pane
    // and outlive it.
    Event::EventService hub;
    Main::Logger logger;
    ControlTest::Recorder recorder;
    Media::RenderTargetWindow root;
    Window::StyleBrushList brushes;
    std::unique_ptr<LogComponent> pane;

private:
    static inline Services* services_ = nullptr;
};

TEST(LogLineCleaning, LambdaNamesShortenOtherLinesStay)
{
    // Narrow input against the wide text shown. A name is shortened when "<lambda_" is followed by
    // ">::operator ()", so the row without " ()" and the row without an underscore come back
    // unchanged. The Japanese row checks the conversion to wide text.
    const std::pair<std::string, std::wstring> cases[] = {
        {"Foo::<lambda_1a2b>::operator ()", L"Foo::<lambda>"},
        {"A::<lambda_1>::operator () and B::<lambda_2>::operator ()", L"A::<lambda> and B::<lambda>"},
        // The nearest ">::operator ()" ends the name.
        {"<lambda_1>::f <lambda_2>::operator () x", L"<lambda> x"},
        {"Foo::<lambda_1a2b>::operator", L"Foo::<lambda_1a2b>::operator"},
        {"<lambda>::operator ()", L"<lambda>::operator ()"},
        {"plain text", L"plain text"},
        {"エラー: 読み込めません", L"エラー: 読み込めません"},
        {"", L""},
    };
    for (const auto& [line, shown] : cases)
        EXPECT_EQ(LogComponent::cleanLogLine(line), shown) << line;
}

TEST_F(LogPane, CopyPutsTheLinesOldestFirstEachEndingInCrLf)
{
    makePane();
    // Old text is put on the clipboard first, so that copying an empty log is seen to replace it
    // and not merely to do nothing.
    ASSERT_TRUE(System::Clipboard::setText(L"old"));
    pane->clearLog();
    pane->copyLog();
    std::wstring text;
    // Either outcome is accepted, no text at all or an empty text; a leftover "old" would fail.
    EXPECT_FALSE(System::Clipboard::getText(text) && !text.empty()) << "right after clearing the copy is empty";
    EXPECT_EQ(LogComponent::getLogText(), L"");

    System::Log::info("Test", "1");
    System::Log::info("Test", "2");
    System::Log::info("Test", "3");
    pane->copyLog();
    ASSERT_TRUE(System::Clipboard::getText(text));
    ASSERT_EQ(text, LogComponent::getLogText());
    std::vector<std::wstring> lines;
    std::size_t start = 0;
    // Cuts the text at each CR LF and moves start past it. What follows the last CR LF is not
    // added to lines, so start equals the text's size just when nothing follows.
    for (std::size_t end; (end = text.find(L"\r\n", start)) != std::wstring::npos; start = end + 2)
        lines.push_back(text.substr(start, end - start));
    EXPECT_EQ(start, text.size()) << "the text ends in CR LF";
    ASSERT_EQ(lines.size(), 3u);
    // Just the ends are compared, because a stamp stands before each logged text.
    EXPECT_THAT(lines[0], EndsWith(L"1"));
    EXPECT_THAT(lines[1], EndsWith(L"2"));
    EXPECT_THAT(lines[2], EndsWith(L"3"));
}

TEST_F(LogPane, ClearEmptiesTheViewAndKeepsTheScrollStateUntilTheNextLine)
{
    makePane();
    logLines(50);
    // The tests call the poll directly, so they need neither a main loop nor a wait of 200 ms.
    pane->view.onTimer();
    // A copy, not a reference, so it keeps the values from before the clearing.
    const LogComponent::ScrollState before = pane->scroll;
    pane->clearLog();
    EXPECT_EQ(pane->scroll.top, before.top);
    EXPECT_TRUE(pane->view.getWindowCopy().empty()) << "the repaint copied nothing";
    pane->view.onTimer();
    EXPECT_EQ(pane->scroll.top, before.top) << "the counter did not move";
    logLines(1);
    pane->view.onTimer();
    EXPECT_EQ(pane->scroll.total, 1);
    // One line in a view of ten gives T = 1 - 10 = -9: nine empty rows stand above it.
    EXPECT_EQ(pane->scroll.top, 1 - pane->scroll.visible);
}

TEST_F(LogPane, NewLinesShowTheNewestAndTheTopLineCopiesTheOldest)
{
    makePane();
    ASSERT_EQ(pane->scroll.visible, 10);
    logLines(50);
    pane->view.onTimer();
    EXPECT_EQ(pane->scroll.total, 50);
    EXPECT_EQ(pane->scroll.top, 40);
    EXPECT_EQ(pane->scrollBar.min, 0);
    EXPECT_EQ(pane->scrollBar.max, 49);
    EXPECT_EQ(pane->scrollBar.start, 40);
    EXPECT_EQ(pane->scrollBar.end, 49);
    // Takes the copy again at once for the current T. The copy runs newest first, so at T = 40 it
    // holds the logger's indexes 0 to 9.
    pane->view.refreshLines();
    EXPECT_EQ(copiedTails(), tailsAt(0, 10));
    EXPECT_EQ(copiedTails().front(), "line49");

    // The scroll bar's callback sets T; T = 0 shows the oldest ten.
    pane->scrollBar.setValue(0);
    EXPECT_EQ(pane->scroll.top, 0);
    pane->view.refreshLines();
    // The logger counts from the newest line, so T = 0 starts at N - V - T = 50 - 10 - 0 = 40 and
    // ends at 49, the oldest.
    EXPECT_EQ(copiedTails(), tailsAt(40, 10));
    EXPECT_EQ(copiedTails().back(), "line0");

    // A new line while scrolled back brings the view to the end.
    logLines(1, "late");
    pane->view.onTimer();
    // N is now 51, so the end is 51 - 10 = 41. The position the user had scrolled to is given up.
    EXPECT_EQ(pane->scroll.top, 41);
}

TEST_F(LogPane, RightDragScrollsByLineHeightsWithoutALowerBound)
{
    makePane();
    logLines(50);
    pane->view.onTimer();
    ASSERT_EQ(pane->scroll.top, 40);
    // The press stores T in savedTop, and the drags that follow are measured from there: 2 * L()
    // downward gives 40 - 2 = 38.
    pane->procRButtonDown(10, 50);
    pane->procMouseDrag(0, 2 * L());
    EXPECT_EQ(pane->scroll.top, 38) << "two older lines";
    // The offset counts from the press and not from the last drag. One pixel short of three lines
    // still divides down to 2, so T stays at 38.
    pane->procMouseDrag(0, 2 * L() + L() - 1);
    EXPECT_EQ(pane->scroll.top, 38) << "truncated toward zero";
    // Five lines upward would give 45, past the newest line, so T is held at N - V = 40.
    pane->procMouseDrag(0, -5 * L());
    EXPECT_EQ(pane->scroll.top, 40) << "upward the newest line stops it";

    pane->scrollBar.setValue(0);
    pane->procRButtonDown(10, 50);
    EXPECT_EQ(pane->scroll.savedTop, 0);
    pane->procMouseDrag(0, 2 * L());
    // Downward there is no such stop: 0 - 2 = -2. Just the bar's start is held at 0.
    EXPECT_EQ(pane->scroll.top, -2);
    EXPECT_EQ(pane->scrollBar.start, 0) << "the bar stays at its first position";
    pane->view.refreshLines();
    // The ten rows run from -2 to 7, and the two negative ones have no line, which leaves line0 to
    // line7.
    EXPECT_EQ(copiedTails().size(), 8u) << "two empty rows above the oldest line";
    EXPECT_EQ(copiedTails().back(), "line0");
}

TEST_F(LogPane, AWheelNotchMovesThreeLines)
{
    makePane();
    logLines(50);
    pane->view.onTimer();
    pane->procMouseWheel(100, 100, 120);
    EXPECT_EQ(pane->scroll.top, 37) << "up: older lines";
    pane->procMouseWheel(100, 100, 120);
    EXPECT_EQ(pane->scroll.top, 34);
    pane->procMouseWheel(100, 100, -120);
    pane->procMouseWheel(100, 100, -120);
    pane->procMouseWheel(100, 100, -120);
    // Three notches down from 34 give 37, 40 and then 43, which is held at 40.
    EXPECT_EQ(pane->scroll.top, 40) << "clamped at the newest";
}

TEST_F(LogPane, FewLinesStandAtTheBottomNewestLowest)
{
    makePane();
    logLines(3);
    pane->view.onTimer();
    EXPECT_EQ(pane->scroll.top, 3 - 10);
    EXPECT_EQ(pane->scrollBar.min, 0);
    EXPECT_EQ(pane->scrollBar.max, 2);
    // makePane() emptied the record, so these are the layouts of the single paint made by the tick
    // above.
    const auto lines = drawnLines();
    ASSERT_EQ(lines.size(), 3u);
    const float bottom = static_cast<float>(pane->view.unclippedRect.y + pane->view.unclippedRect.height);
    EXPECT_THAT(lines[0].first, EndsWith("line2"));
    EXPECT_THAT(lines[2].first, EndsWith("line0"));
    // Each line's top is the bottom less i line heights less its height.
    const float textHeight = bottom - lines[0].second;
    EXPECT_GT(textHeight, 0.0f);
    EXPECT_LE(textHeight, static_cast<float>(L()));
    EXPECT_FLOAT_EQ(lines[1].second, lines[0].second - static_cast<float>(L()));
    EXPECT_FLOAT_EQ(lines[2].second, lines[0].second - 2.0f * static_cast<float>(L()));
}

TEST_F(LogPane, LinesTakeTheirLevelsColours)
{
    makePane();
    System::Log::info("Test", "info line");
    System::Log::warn("Test", "warn line");
    System::Log::error("Test", "error line");
    pane->view.onTimer();
    std::vector<std::string> colours;
    // A layout call ends in a colour and " clip", which is 5 characters, so size() - 6 is the
    // colour's last digit. Searching back from there finds the space before the "#". A channel of
    // 0.5 shows as 7f, since 0.5 * 255 = 127.5 is cut to 127.
    for (const std::string& call : recorder.calls)
        if (call.rfind("layout '", 0) == 0)
            colours.push_back(call.substr(call.rfind(' ', call.size() - 6) + 1));
    // Newest first: ERROR (1, 0.5, 0.5), WARN (1, 1, 127/255), INFO white.
    EXPECT_THAT(colours, ElementsAre("#ff7f7f clip", "#ffff7f clip", "#ffffff clip"));
}

TEST_F(LogPane, NoRepaintWhilePlayingTheLinesComeAtTheFirstTickAfter)
{
    makePane();
    // This tick paints what the setup left over. After it an empty record can be put down to the
    // playing state alone.
    pane->view.onTimer();
    recorder.calls.clear();
    hub.fire<Event::EventService::PlaybackChanged>(true);
    logLines(5);
    pane->view.onTimer();
    EXPECT_TRUE(recorder.calls.empty());
    // The tick skipped the count as well as the drawing, so the five lines are still new to the
    // view when playback ends.
    EXPECT_NE(pane->scroll.total, 5);
    hub.fire<Event::EventService::PlaybackChanged>(false);
    pane->view.onTimer();
    EXPECT_EQ(pane->scroll.total, 5);
    EXPECT_EQ(drawnLines().size(), 5u);
}

TEST_F(LogPane, TheTimerRunsOnlyWhileTheViewIsVisibleWithASize)
{
    // Created before the pane, because the view's timer is looked up among this service's wait
    // handles. It also outlives the pane, so the last check can still ask it.
    Window::WindowService window;
    makePane();
    // Kept in a variable because it is asked for again after the view is gone.
    const int handle = pane->view.timerHandle();
    EXPECT_TRUE(pane->view.isRunning());
    EXPECT_TRUE(window.hasWaitHandle(handle));

    // A line reaches the view through the main loop's wait handle.
    logLines(1, "ticked");
    // No onTimer() call here: the tick has to come from the loop itself. The limit of 20 seconds
    // is far above the 200-ms poll, so a slow machine does not fail the test.
    ASSERT_TRUE(MainLoopTest::processEventsUntil(
        [&] {
            for (const auto& [text, y] : drawnLines())
                if (text.find("ticked0") != std::string::npos)
                    return true;
            return false;
        },
        std::chrono::seconds(20)));

    layout(0);
    // layout(0) leaves a view without height but a pane that still has a width; the empty rect
    // takes away both.
    pane->rect = {0, 0, 0, 0};
    pane->procMove();
    EXPECT_FALSE(pane->view.isRunning());
    EXPECT_FALSE(window.hasWaitHandle(handle));
    // Giving the view a size again brings back the same handle, not a new one.
    layout(9);
    EXPECT_TRUE(window.hasWaitHandle(handle));
    pane.reset();
    EXPECT_FALSE(window.hasWaitHandle(handle)) << "destroying the view removes it";
}

TEST_F(LogPane, TheMenuOffersCopyClearAndTheSettingsDialog)
{
    TestSupport::MenuApplication application;
    makePane();
    Window::PopupMenu menu;
    pane->createMenu(menu);
    const auto items = menu.getItems();
    ASSERT_GE(items.size(), 5u);
    EXPECT_EQ(items[0].text, L"ログをコピー");
    EXPECT_EQ(items[1].text, L"ログをクリア");
    EXPECT_TRUE(items[2].separator);
    EXPECT_EQ(items[3].text, L"オプション");
    ASSERT_NE(items[3].subMenu, nullptr);
    EXPECT_EQ(TestSupport::findMenuItem(items[3].subMenu, L"ログの設定").text, L"ログの設定");

    Main::Logger::Settings shown;
    // The handler takes the user's place: it notes what the dialog opened with, enters new values
    // and returns true to accept them.
    Dialog::LogSettingDialog::setHandler([&](Dialog::LogSettingDialog& dialog) {
        shown.viewLogLevel = dialog.viewLogLevel;
        shown.maxViewLine = dialog.maxViewLine;
        dialog.viewLogLevel = 3;
        dialog.fileLogLevel = 9; // out of range: clamped to ERROR
        dialog.maxViewLine = 40;
        return true;
    });
    ASSERT_TRUE(menu.runCommand(TestSupport::findMenuId(menu.getHandle(), L"ログの設定")));
    // The handler refers to the local shown, so it is taken out again before the test ends.
    Dialog::LogSettingDialog::setHandler({});
    // The dialog opened with the logger's current settings, here still the defaults.
    EXPECT_EQ(shown.viewLogLevel, 2);
    EXPECT_EQ(shown.maxViewLine, 200);
    const Main::Logger::Settings now = logger.getSettings();
    EXPECT_EQ(now.viewLogLevel, 3);
    EXPECT_EQ(now.fileLogLevel, 4);
    EXPECT_EQ(now.maxViewLine, 40);
    // Lines logged earlier would still be in the view, so they are removed before checking that an
    // INFO line stays out at level 3.
    pane->clearLog();
    System::Log::info("Test", "below WARN");
    EXPECT_EQ(LogComponent::getLogText(), L"") << "INFO no longer reaches the view";
}

} // namespace
} // namespace LogComponentTest
