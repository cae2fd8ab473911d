/*
 * Checks the error, exception and confirm boxes without showing any: a recorder or sink stands in
 * for the message box and keeps each request, and most tests also capture the log. The hooks
 * decide three things: whether a main window owns the box, how playback is stopped, and how text
 * is translated. The show functions produce their request before they return, while the post
 * functions queue it until the main loop runs, so those tests have to process events before they
 * look at the result.
 */
#include "dialog/ErrorDialog.h"

#include "event/MainLoopSupport.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using MainLoopTest::MessageBoxRecorder;
using TestSupport::LogCapture;

class ErrorDialogTest : public ::testing::Test {
protected:
    // The hooks are shared by the whole process and many of them refer to locals of a test, so
    // they must be gone before the next test starts.
    void TearDown() override { Dialog::setErrorDialogHooks({}); }
};

// Without a main window the style gains 0x2000, the box has no owner, and playback is not stopped.
// The logged message is the box text behind a fixed first line.
TEST_F(ErrorDialogTest, ExceptionBoxIsOwnedByTheMainWindowOnlyWhileItExists)
{
    struct Case {
        bool mainWindow;
        std::uint32_t style;
        int stops;
    };
    for (const Case& example : {Case{true, 0x10, 1}, Case{false, 0x2010, 0}}) {
        int stops = 0;
        Dialog::setErrorDialogHooks({[&] { return example.mainWindow; }, [&] { ++stops; }, nullptr});
        MessageBoxRecorder boxes;
        LogCapture log;
        Dialog::showException(std::runtime_error("failed\n\n[Place]\nA::b()"));

        const auto shown = boxes.requests();
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].title, "Vomira Skorva2 [2.0beta14] : Application Exception");
        EXPECT_EQ(shown[0].text, "failed\n\n[Place]\nA::b()");
        EXPECT_EQ(shown[0].style, example.style);
        EXPECT_EQ(shown[0].ownedByMainWindow, example.mainWindow);
        EXPECT_EQ(stops, example.stops);
        ASSERT_EQ(log.lines().size(), 1u);
        EXPECT_EQ(log.lines()[0].type, &System::Log::Type::error);
        EXPECT_EQ(log.lines()[0].function, "Dialog::showException");
        EXPECT_EQ(log.lines()[0].message, "show exception dialog.\nfailed\n\n[Place]\nA::b()");
    }
}

// The wide and the narrow overload must give the same kind of box and log entry. No hooks are set
// here, so the style is the one used without a main window.
TEST_F(ErrorDialogTest, ErrorBoxFormatsLogsAndShowsTheText)
{
    MessageBoxRecorder boxes;
    LogCapture log;
    Dialog::showError(L"failed %d: %ls", 3, L"ファイル");
    Dialog::showError("failed %d: %s", 4, "ファイル");

    const auto shown = boxes.requests();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].title, "Vomira Skorva2");
    EXPECT_EQ(shown[0].text, "failed 3: ファイル");
    EXPECT_EQ(shown[0].style, 0x2010u); // before the main window exists
    EXPECT_EQ(shown[1].text, "failed 4: ファイル");
    const auto lines = log.lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].function, "Dialog::showError");
    EXPECT_EQ(lines[0].message, "show error dialog.\nfailed 3: ファイル");
    EXPECT_EQ(lines[1].message, "show error dialog.\nfailed 4: ファイル");
}

// The cut is made after formatting and does not split a character, whichever overload is used.
TEST_F(ErrorDialogTest, LongErrorTextIsCutAt1023Characters)
{
    MessageBoxRecorder boxes;
    LogCapture log;
    const std::wstring wide(2000, L'ア');
    const std::string narrow(2000, 'a');
    // 1022 characters and two two-byte ones: the limit counts characters, so
    // the first of them still fits.
    const std::string boundary = std::string(1022, 'b') + "éé";
    Dialog::showError(L"%ls", wide.c_str());
    Dialog::showError("%s", narrow.c_str());
    Dialog::showError("%s", boundary.c_str());

    const auto shown = boxes.requests();
    ASSERT_EQ(shown.size(), 3u);
    // Built by appending, because the character takes several bytes in a narrow string and the
    // fill constructor repeats only a single char.
    std::string expectedWide;
    for (int character = 0; character < 1023; ++character)
        expectedWide += "ア";
    EXPECT_EQ(shown[0].text, expectedWide);
    EXPECT_EQ(shown[1].text, std::string(1023, 'a'));
    EXPECT_EQ(shown[2].text, std::string(1022, 'b') + "é");
}

TEST_F(ErrorDialogTest, OnlyTheWideErrorBoxIsTranslated)
{
    // The translator would change the text for every caller, so an unchanged "abc" shows that the
    // function did not ask it.
    Dialog::setErrorDialogHooks(
        {nullptr, nullptr, [](const std::wstring& text) { return text == L"abc" ? L"エービーシー" : text; }});
    MessageBoxRecorder boxes;
    LogCapture log;
    Dialog::showError(L"abc");
    Dialog::showError("abc");
    Dialog::showException(std::runtime_error("abc"));

    const auto shown = boxes.requests();
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[0].text, "エービーシー");
    EXPECT_EQ(shown[1].text, "abc");
    EXPECT_EQ(shown[2].text, "abc");
    // The log keeps the text as given.
    EXPECT_EQ(log.lines()[0].message, "show error dialog.\nabc");
}

// Only kAnswerOk confirms. kFailed counts as a refusal just like Cancel, so a box that gave no
// answer never lets the action go on.
TEST_F(ErrorDialogTest, ConfirmBoxAsksOkOrCancelWithTheWarningIconAndTranslatedText)
{
    struct Case {
        bool mainWindow;
        int answer;
        bool confirmed;
        std::uint32_t style;
    };
    for (const Case& example : {Case{true, Platform::MessageBox::kAnswerOk, true, 0x31},
                                Case{false, Platform::MessageBox::kAnswerCancel, false, 0x2031},
                                Case{false, Platform::MessageBox::kFailed, false, 0x2031}}) {
        int stops = 0;
        Dialog::setErrorDialogHooks(
            {[&] { return example.mainWindow; }, [&] { ++stops; },
             [](const std::wstring& text) { return text == L"続けますか" ? L"Go on?" : text; }});
        MessageBoxRecorder boxes(example.answer);
        EXPECT_EQ(Dialog::showConfirm(L"続けますか"), example.confirmed);
        const auto shown = boxes.requests();
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].title, "Vomira Skorva2");
        EXPECT_EQ(shown[0].text, "Go on?");
        EXPECT_EQ(shown[0].style, example.style);
        EXPECT_EQ(shown[0].ownedByMainWindow, example.mainWindow);
        EXPECT_EQ(stops, example.mainWindow ? 1 : 0);
    }
}

TEST_F(ErrorDialogTest, APostedErrorIsShownLaterByTheMainLoop)
{
    using namespace std::chrono_literals;
    MessageBoxRecorder boxes;
    LogCapture log;
    // The text is formatted with its arguments: %d%% with 5 becomes "5%".
    Dialog::postError(L"%ls %d%%", L"失敗", 5);
    EXPECT_TRUE(boxes.requests().empty()) << "nothing is shown before the loop runs";
    ASSERT_TRUE(MainLoopTest::processEventsUntil([&] { return !boxes.requests().empty(); }, 30s));
    const auto shown = boxes.requests();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, "失敗 5%");
    ASSERT_EQ(log.lines().size(), 1u);
    // The entry names showError, so a posted error takes the same path as a direct one once the
    // loop handles it.
    EXPECT_EQ(log.lines()[0].function, "Dialog::showError");
}

TEST_F(ErrorDialogTest, ErrorsAndExceptionsPostedFromAWorkerShowOnceInOrderOnTheMainThread)
{
    using namespace std::chrono_literals;
    struct Shown {
        Platform::MessageBox::Request request;
        bool onMainThread;
    };
    std::mutex mutex;
    std::vector<Shown> shown;
    // The sink refers to the locals above, which is why it is replaced before the test ends. The
    // lock keeps the list sound even if a box were wrongly requested on the worker thread.
    Platform::MessageBox::setSink([&](const Platform::MessageBox::Request& request) {
        std::lock_guard lock(mutex);
        shown.push_back({request, Platform::MainDispatcher::isMainThread()});
        return Platform::MessageBox::kAnswerOk;
    });
    std::thread worker([] {
        // The percent sign of the text is shown, not read as a directive.
        Dialog::postError(L"%ls", L"50%");
        Dialog::postError(L"%ls", L"second");
        Dialog::postException(std::runtime_error("x"));
    });
    // Joining first means all three posts are made before the loop runs, so the order seen is the
    // order of posting.
    worker.join();
    auto count = [&] {
        std::lock_guard lock(mutex);
        return shown.size();
    };
    ASSERT_TRUE(MainLoopTest::processEventsUntil([&] { return count() >= 3; }, 30s));
    // One more round gives a duplicate the chance to appear; only then does a count of three mean
    // that each was shown once.
    Platform::MainDispatcher::processEvents();
    MainLoopTest::installUnexpectedBoxSink();

    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[0].request.text, "50%");
    EXPECT_EQ(shown[1].request.text, "second");
    EXPECT_EQ(shown[0].request.title, "Vomira Skorva2");
    EXPECT_EQ(shown[2].request.text, "x");
    EXPECT_EQ(shown[2].request.title, "Vomira Skorva2 [2.0beta14] : Application Exception");
    for (const Shown& box : shown)
        EXPECT_TRUE(box.onMainThread);
}

} // namespace
