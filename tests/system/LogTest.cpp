/*
 * Exercises the System::Log functions from the caller's side: what a handler receives, what
 * happens when handlers are swapped, and how formatLine builds a line. Tests on the fixture log
 * first and then read back what its capture recorded, while the LogHandler tests install lambdas
 * of their own through setHandler. The installed handler is shared by the whole process, so those
 * tests end their use of it with setHandler(nullptr), before the locals captured by reference go
 * out of scope.
 */
#include "system/Log.h"

#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace Log = System::Log;

// Records every log line of the test; the default handler is back after it.
class LoggedLines : public ::testing::Test {
protected:
    // Returns a copy, so a test sees a snapshot and has to call it again after logging more.
    std::vector<TestSupport::LogCapture::Line> lines() const { return capture_.lines(); }

private:
    // googletest builds a new fixture object per test, so no recorded line carries over into the
    // next one.
    TestSupport::LogCapture capture_;
};

TEST(LogType, LevelsNamesAndColoursAreFixed)
{
    struct Row {
        // A reference, so the checks read the library's own record. Info and script share level 2
        // and differ only in name and colour.
        const Log::Type& type;
        const char* name;
        int level;
        unsigned colour;
    };
    const Row rows[] = {
        {Log::Type::verbose, "VERBOSE", 1, 0xCCCCCC}, {Log::Type::info, "INFO", 2, 0xFFFFFF},
        {Log::Type::script, "SCRIPT", 2, 0x7FFF7F},   {Log::Type::warning, "WARN", 3, 0xFFFF7F},
        {Log::Type::error, "ERROR", 4, 0xFF7F7F},
    };
    for (const auto& row : rows) {
        EXPECT_STREQ(row.type.name, row.name);
        EXPECT_EQ(row.type.level, row.level);
        EXPECT_EQ(row.type.colour, row.colour);
    }
}

TEST_F(LoggedLines, EachEntryFunctionUsesItsLevelRecord)
{
    Log::verbose("F::v", "%d", 1);
    Log::verboseW("F::vw", L"%d", 2);
    Log::info("F::i", "%s", "three");
    Log::infoW("F::iw", L"%ls", L"four");
    Log::warn("F::w", "five");
    Log::warnW("F::ww", L"six");
    Log::error("F::e", "seven");
    Log::errorW("F::ew", L"eight");
    // Stops the test on a wrong count, since the loop below would otherwise index past the eight
    // expected entries.
    ASSERT_EQ(lines().size(), 8u);
    // Compared by address: a handler may identify a type by its pointer, so an equal copy of the
    // record would fail.
    const Log::Type* expected[] = {&Log::Type::verbose, &Log::Type::verbose, &Log::Type::info,  &Log::Type::info,
                                   &Log::Type::warning, &Log::Type::warning, &Log::Type::error, &Log::Type::error};
    const char* functions[] = {"F::v", "F::vw", "F::i", "F::iw", "F::w", "F::ww", "F::e", "F::ew"};
    const char* messages[] = {"1", "2", "three", "four", "five", "six", "seven", "eight"};
    for (std::size_t i = 0; i < lines().size(); ++i) {
        EXPECT_EQ(lines()[i].type, expected[i]) << i;
        EXPECT_EQ(lines()[i].function, functions[i]);
        EXPECT_EQ(lines()[i].message, messages[i]);
    }
}

TEST_F(LoggedLines, WideMessagesAndScriptNamesArriveAsUtf8)
{
    // Where wchar_t has 16 bits, U+1F600 is a surrogate pair. It must come out as one four-byte
    // sequence, not as two three-byte halves.
    Log::infoW("F", L"%ls %d", L"\u3042\U0001F600", 7);
    Log::script(L"\u30B9\u30AF\u30EA\u30D7\u30C8", "line %d", 3);
    Log::scriptW(L"s\u00E9", L"%ls", L"\u00FC");
    ASSERT_EQ(lines().size(), 3u);
    EXPECT_EQ(lines()[0].message, "\xE3\x81\x82\xF0\x9F\x98\x80 7");
    EXPECT_EQ(lines()[1].type, &Log::Type::script);
    EXPECT_EQ(lines()[1].function, "\xE3\x82\xB9\xE3\x82\xAF\xE3\x83\xAA\xE3\x83\x97\xE3\x83\x88");
    EXPECT_EQ(lines()[1].message, "line 3");
    EXPECT_EQ(lines()[2].type, &Log::Type::script);
    EXPECT_EQ(lines()[2].function, "s\xC3\xA9");
    EXPECT_EQ(lines()[2].message, "\xC3\xBC");
}

TEST_F(LoggedLines, MessagesAreCutAt1023Characters)
{
    const std::string longText(2000, 'x');
    Log::info("F", "%s", longText.c_str());
    const std::wstring longWide(2000, L'y');
    Log::infoW("F", L"%ls", longWide.c_str());
    // Characters, not bytes: 1023 two-byte characters stay whole, and a
    // message of 1000 of them is not cut at all.
    std::string accents;
    for (int i = 0; i < 1100; ++i)
        accents += "\xC3\xA9";
    Log::info("F", "%s", accents.c_str());
    // The substr counts bytes: 2000 bytes are 1000 characters, above 1023 in bytes but below it in
    // characters.
    Log::info("F", "%s", accents.substr(0, 2000).c_str());
    const std::wstring wideAccents(1100, L'\u00E9');
    Log::infoW("F", L"%ls", wideAccents.c_str());
    ASSERT_EQ(lines().size(), 5u);
    EXPECT_EQ(lines()[0].message, std::string(1023, 'x'));
    EXPECT_EQ(lines()[1].message, std::string(1023, 'y'));
    // 1023 characters of two bytes each give 2046 bytes, so the cut never splits a character.
    EXPECT_EQ(lines()[2].message, accents.substr(0, 2046));
    EXPECT_EQ(lines()[3].message, accents.substr(0, 2000));
    EXPECT_EQ(lines()[4].message, accents.substr(0, 2046));
}

TEST_F(LoggedLines, HandlerMayLogAndBeReplacedFromInsideACall)
{
    int inner = 0;
    // The nested lambda's reference leads to the local counter itself, not into the outer closure,
    // so it stays valid once the outer handler has been replaced.
    Log::setHandler([&](const Log::Type&, const char* function, const char*) {
        if (std::string(function) == "outer") {
            // Neither logging nor swapping the handler from inside a call may
            // deadlock.
            Log::setHandler([&](const Log::Type&, const char*, const char*) { ++inner; });
            Log::info("inner", "x");
        }
    });
    Log::info("outer", "x");
    EXPECT_EQ(inner, 1);
}

TEST(LogHandler, EmptyHandlerRestoresTheDefault)
{
    int calls = 0;
    Log::setHandler([&](const Log::Type&, const char*, const char*) { ++calls; });
    Log::info("F", "one");
    Log::setHandler(nullptr);
    Log::info("F", "dropped by the default handler");
    EXPECT_EQ(calls, 1);
}

TEST(LogHandler, ReleasingThePreviousHandlerMayLog)
{
    // The previous handler is destroyed outside the handler lock, so a
    // destructor that logs reaches the new handler instead of deadlocking.
    struct LogsWhenDestroyed {
        ~LogsWhenDestroyed() { Log::warn("LogsWhenDestroyed", "released"); }
    };
    // Copies of the handler share one object, so its destructor logs once, when the last copy
    // goes.
    auto guard = std::make_shared<LogsWhenDestroyed>();
    Log::setHandler([guard](const Log::Type&, const char*, const char*) {});
    // From here only the installed handler keeps the object alive, so the next setHandler call
    // releases it.
    guard.reset();
    std::vector<std::string> seen;
    Log::setHandler([&](const Log::Type&, const char*, const char* message) { seen.emplace_back(message); });
    EXPECT_EQ(seen, std::vector<std::string>{"released"});
    Log::setHandler(nullptr);
}

TEST(LogHandler, SwappingWhileOtherThreadsLogLosesNoLine)
{
    // Every line goes to exactly one of the two counting handlers, whichever
    // is installed at the moment of the call.
    std::atomic<int> handled{0};
    // Workers can run the handler at the same time, hence the atomic counter. Old and new handler
    // add to the same one, so the total does not depend on which of them got a line.
    const auto counting = [&](const Log::Type&, const char*, const char*) { ++handled; };
    Log::setHandler(counting);
    constexpr int kThreads = 4;
    constexpr int kLinesPerThread = 2000;
    std::atomic<bool> done{false};
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([] {
            for (int n = 0; n < kLinesPerThread; ++n)
                Log::verbose("worker", "line %d", n);
        });
    }
    std::thread swapper([&] {
        while (!done.load())
            Log::setHandler(counting);
    });
    for (auto& thread : threads)
        thread.join();
    // Set only after the workers have been joined, so swapping goes on for as long as they log.
    done = true;
    swapper.join();
    Log::setHandler(nullptr);
    EXPECT_EQ(handled.load(), kThreads * kLinesPerThread);
}

TEST(LogFormatLine, UsesTheFixedLayout)
{
    std::tm time{};
    // tm_mon counts from 0, so 2 is printed as 03.
    time.tm_mon = 2; // March
    time.tm_mday = 7;
    time.tm_hour = 9;
    time.tm_min = 5;
    time.tm_sec = 3;
    EXPECT_EQ(Log::formatLine(time, Log::Type::warning, "Edit::EditCommand::splitObject", "bad frame"),
              "[03/07 09:05:03] [WARN] [Edit::EditCommand::splitObject] bad frame\n");
}

TEST(LogFormatLine, LongLineLosesItsLineFeedAt1023Characters)
{
    std::tm time{};
    const std::string message(1100, 'm');
    const std::string line = Log::formatLine(time, Log::Type::info, "F", message.c_str());
    // The prefix takes 28 characters, so 995 of the 1100 message characters fit and the line feed
    // is lost.
    ASSERT_EQ(line.size(), 1023u);
    EXPECT_EQ(line.substr(0, 25), "[01/00 00:00:00] [INFO] [");
    EXPECT_EQ(line.back(), 'm');
    // Counted in characters: a line of 600 three-byte characters is kept whole.
    std::string japanese;
    for (int i = 0; i < 600; ++i)
        japanese += "\xE3\x81\x82";
    const std::string whole = Log::formatLine(time, Log::Type::info, "F", japanese.c_str());
    // 28 + 600 + 1 is 629 characters, within the limit although they take 1829 bytes.
    EXPECT_EQ(whole, "[01/00 00:00:00] [INFO] [F] " + japanese + "\n");
}

TEST(LogFormatLine, CurrentTimeFormIsWellShaped)
{
    const std::string line = Log::formatLine(Log::Type::error, "F", "text");
    ASSERT_EQ(line.size(), std::string("[MM/DD hh:mm:ss] [ERROR] [F] text\n").size());
    EXPECT_EQ(line[0], '[');
    EXPECT_EQ(line[3], '/');
    // This overload takes no time, so the digits are unknown in advance. Index 15 is the bracket
    // that closes the timestamp, and from there on the text is fixed.
    EXPECT_EQ(line.substr(15), "] [ERROR] [F] text\n");
}

} // namespace
