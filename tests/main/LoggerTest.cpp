// The logger: its three destinations, the log files it keeps and its group
// in the main ini.
#include "main/Logger.h"

#include "setting/SettingService.h"
#include "system/Log.h"

#include "setting/SettingTestEnvironment.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <regex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using Main::Logger;
using SettingTest::FakeMetrics;
using SettingTest::SettingEnvironment;
using ::testing::HasSubstr;

namespace Log = System::Log;

// The arguments fill the fields in order. at(2026, 3, 5, 7, 8, 9, 10) appears as
// "2026-03-05_07-08-09-010" in a log file's name and as "03/05 07:08:09" in a line, so the
// milliseconds show only in the name.
System::LocalTime at(int year, int month, int day, int hour, int minute, int second, int millisecond)
{
    return {year, month, day, hour, minute, second, millisecond};
}

// The names of the files in a folder, sorted.
std::vector<std::string> fileNames(const std::filesystem::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename());
    // A directory iterator gives entries in no set order, so sorting is what lets the tests
    // compare whole lists. The stamps are zero-padded, so name order is also time order.
    std::sort(names.begin(), names.end());
    return names;
}

// The view as the log pane reads it: index 0 first (the newest).
std::vector<std::string> viewTexts(Logger& logger)
{
    // The lock covers the count and the reads together, so no logging thread can change the view
    // between them. The caller gets copies of the texts that stay valid after the lock is
    // released.
    std::lock_guard lock(logger.getMutex());
    std::vector<std::string> texts;
    for (std::size_t i = 0; i < logger.getViewLineCount(); ++i)
        texts.push_back(logger.getViewLine(i).text);
    return texts;
}

// The fixture builds no Logger itself: each test first prepares its ini or log files and then
// constructs one, because the ini values are taken at construction. The Log functions need no
// reference to it; they reach whichever Logger is alive. Fixture members outlive a test's locals,
// so the clock remains usable until the logger is gone.
class LoggerTest : public ::testing::Test {
protected:
    // A clock that a test sets.
    Logger::Clock clock()
    {
        // The lambda holds the fixture and not a copy of the time, so assigning to now changes the
        // stamp of the next line without a new Logger.
        return [this] { return now; };
    }

    SettingEnvironment environment;
    FakeMetrics metrics;
    System::LocalTime now = at(2026, 3, 5, 7, 8, 9, 10);
};

// ---- the log file -----------------------------------------------------------------------

TEST_F(LoggerTest, NoFileUntilTheFirstErrorThenOneStampedFile)
{
    // Constructed before the logger and therefore destroyed after it, so the logger has the
    // service for its whole life.
    Setting::SettingService service(metrics);
    Logger logger(clock());
    Log::verbose("F::v", "verbose");
    Log::info("F::i", "info");
    Log::warn("F::w", "warning");
    // The default file level is 4, which keeps verbose, info and warn lines out; without a line to
    // write, no file is created.
    EXPECT_TRUE(fileNames(environment.logFolder()).empty());

    Log::error("F::g", "msg %d", 42);
    ASSERT_EQ(fileNames(environment.logFolder()), std::vector<std::string>{"vomira2_2026-03-05_07-08-09-010.log"});
    const auto path = environment.logFolder() / "vomira2_2026-03-05_07-08-09-010.log";
    EXPECT_EQ(logger.getLogFilePath(), path.wstring());
    // Each line is in the file as soon as the call returns.
    const std::string content = SettingEnvironment::readFile(path);
    EXPECT_EQ(content, "[03/05 07:08:09] [ERROR] [F::g] msg 42\n");
    EXPECT_TRUE(std::regex_match(content, std::regex(R"(\[\d\d/\d\d \d\d:\d\d:\d\d\] \[ERROR\] \[F::g\] msg 42\n)")));

    // The later time stamps only the new line. The file keeps the name from its opening, so both
    // lines end up in the one file.
    now = at(2026, 3, 5, 7, 8, 10, 0);
    Log::error("F::g", "second");
    EXPECT_EQ(fileNames(environment.logFolder()).size(), 1u);
    EXPECT_EQ(SettingEnvironment::readFile(path),
              "[03/05 07:08:09] [ERROR] [F::g] msg 42\n[03/05 07:08:10] [ERROR] [F::g] second\n");
}

TEST_F(LoggerTest, OnlyTheNewestLogFilesRemain)
{
    const char* older[] = {"vomira2_2026-01-01_00-00-00-000.log", "vomira2_2026-01-02_00-00-00-000.log",
                           "vomira2_2026-01-03_00-00-00-000.log", "vomira2_2026-01-04_00-00-00-000.log",
                           "vomira2_2026-01-05_00-00-00-000.log", "vomira2_2026-01-06_00-00-00-000.log",
                           "vomira2_2026-01-07_00-00-00-000.log"};
    for (const char* name : older)
        SettingEnvironment::writeFile(environment.logFolder() / name, "old\n");
    SettingEnvironment::writeFile(environment.logFolder() / "notes.txt", "not a log\n");
    // No ini was written, so the limit is the default of 5.
    Setting::SettingService service(metrics);
    Logger logger(clock());
    ASSERT_EQ(logger.getSettings().maxFileNum, 5);
    Log::error("F", "first error");
    // Seven old logs and the new one make eight; with a limit of 5 the three oldest go, January 1
    // to 3. The new file counts towards the limit, while notes.txt is neither counted nor deleted.
    EXPECT_EQ(fileNames(environment.logFolder()),
              (std::vector<std::string>{"notes.txt", "vomira2_2026-01-04_00-00-00-000.log",
                                        "vomira2_2026-01-05_00-00-00-000.log", "vomira2_2026-01-06_00-00-00-000.log",
                                        "vomira2_2026-01-07_00-00-00-000.log", "vomira2_2026-03-05_07-08-09-010.log"}));
}

TEST_F(LoggerTest, TheOpenLogFileIsNeverDeleted)
{
    for (const char* name : {"vomira2_2027-01-01_00-00-00-000.log", "vomira2_2027-01-02_00-00-00-000.log",
                             "vomira2_2025-01-01_00-00-00-000.log"}) {
        SettingEnvironment::writeFile(environment.logFolder() / name, "old\n");
    }
    {
        // "MaxFileNum" 0 deletes every other log, never the new one.
        Logger logger(clock());
        auto settings = logger.getSettings();
        // The settings are an edited copy; they take effect only through setSettings.
        settings.maxFileNum = 0;
        logger.setSettings(settings);
        Log::error("F", "kept");
        EXPECT_EQ(fileNames(environment.logFolder()), std::vector<std::string>{"vomira2_2026-03-05_07-08-09-010.log"});
        // The text is read back by path afterwards, because on Linux a deleted file that is still
        // open would accept the write without complaint.
        Log::error("F", "still written");
        EXPECT_THAT(SettingEnvironment::readFile(environment.logFolder() / "vomira2_2026-03-05_07-08-09-010.log"),
                    HasSubstr("still written"));
    }
    // A new file whose name sorts before newer ones (the clock went back) stays too.
    for (const char* name : {"vomira2_2027-01-01_00-00-00-000.log", "vomira2_2027-01-02_00-00-00-000.log"}) {
        SettingEnvironment::writeFile(environment.logFolder() / name, "old\n");
    }
    // The folder now holds the March 2026 log from the block above and the two of 2027. The next
    // file's name, of January 2026, sorts before all three.
    now = at(2026, 1, 1, 0, 0, 0, 0);
    Logger logger(clock());
    auto settings = logger.getSettings();
    settings.maxFileNum = 1;
    logger.setSettings(settings);
    Log::error("F", "clock went back");
    // The limit is 1, yet two files remain: the newest name takes the one place, and the open file
    // is spared although it sorts oldest.
    EXPECT_EQ(fileNames(environment.logFolder()),
              (std::vector<std::string>{"vomira2_2026-01-01_00-00-00-000.log", "vomira2_2027-01-02_00-00-00-000.log"}));
}

TEST_F(LoggerTest, NegativeMaxFileNumDeletesNothing)
{
    for (const char* name : {"a.log", "b.log", "c.log"}) {
        SettingEnvironment::writeFile(environment.logFolder() / name, "old\n");
    }
    Logger logger(clock());
    auto settings = logger.getSettings();
    settings.maxFileNum = -1;
    logger.setSettings(settings);
    Log::error("F", "x");
    // Three old files and the new one: a limit of -1 means no limit, unlike 0, which removes all
    // but the open file.
    EXPECT_EQ(fileNames(environment.logFolder()).size(), 4u);
}

TEST_F(LoggerTest, FileLevelFromTheMainIniTurnsTheFileOff)
{
    // This must be on disk before the logger is constructed, since the values are expected right
    // after construction.
    SettingEnvironment::writeFile(environment.mainIniPath(), "[Logger]\nFileLogLevel=0\nMaxViewLine=3\n");
    Setting::SettingService service(metrics);
    Logger logger(clock());
    EXPECT_EQ(logger.getSettings().fileLogLevel, 0);
    EXPECT_EQ(logger.getSettings().maxViewLine, 3);
    // An error line would open a file at the default level; level 0 turns the destination off even
    // for errors.
    Log::error("F", "never in a file");
    EXPECT_TRUE(fileNames(environment.logFolder()).empty());
}

TEST_F(LoggerTest, AFailedLogFileDropsItsLineAndTheBuildersLinesAndIsRetried)
{
    Logger logger(clock());
    // A plain file where the log folder should be: every open fails.
    std::filesystem::remove_all(environment.logFolder());
    SettingEnvironment::writeFile(environment.logFolder(), "in the way");
    // Taken before the lost line, so that a rise of exactly one shows that no other line entered
    // the view.
    const uint32_t counter = logger.getChangeCounter();
    // Were the builders' lines not turned away, the logging thread would wait
    // on its own lock: the call runs on a thread that must finish in time.
    std::promise<void> finished;
    std::thread caller([&] {
        Log::error("F", "lost");
        finished.set_value();
    });
    // A blocked caller could never be joined, and destroying a joinable std::thread terminates the
    // process anyway. Printing the reason and aborting makes such a hang recognisable.
    if (finished.get_future().wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
        std::fprintf(stderr, "a log call re-entering on the logging thread blocked\n");
        std::abort();
    }
    // The future is ready before the thread has ended, so the join is still needed before the
    // locals it refers to go away.
    caller.join();
    // The line reached the view; the exception builders' ERROR lines about
    // the failed open came back on the logging thread and were dropped.
    EXPECT_EQ(viewTexts(logger), std::vector<std::string>{"[03/05 07:08:09] [ERROR] [F] lost"});
    EXPECT_EQ(logger.getChangeCounter(), counter + 1);
    EXPECT_EQ(logger.getLogFilePath(), L"");

    std::filesystem::remove(environment.logFolder());
    std::filesystem::create_directory(environment.logFolder());
    // The failed open is not remembered: the next error line tries again. The file is named after
    // the time of this retry, and the lost line is not added to it later.
    now = at(2026, 3, 5, 7, 8, 11, 0);
    Log::error("F", "written");
    EXPECT_EQ(fileNames(environment.logFolder()), std::vector<std::string>{"vomira2_2026-03-05_07-08-11-000.log"});
    EXPECT_EQ(SettingEnvironment::readFile(environment.logFolder() / "vomira2_2026-03-05_07-08-11-000.log"),
              "[03/05 07:08:11] [ERROR] [F] written\n");
}

// ---- the view ---------------------------------------------------------------------------

TEST_F(LoggerTest, MessageOfTwoLinesAddsTwoViewLines)
{
    Logger logger(clock());
    const uint32_t counter = logger.getChangeCounter();
    // The counter starts at 1 with an empty view, so a reader that begins at 0 sees a change at
    // once.
    EXPECT_EQ(counter, 1u);
    Log::info("F::i", "first\r\nsecond");
    // The text is split at the line break and only its first part gets the stamp, type and name.
    // Index 0 is the newest, so "second" comes first. The counter rises once for each view line,
    // here from 1 to 3.
    EXPECT_EQ(viewTexts(logger), (std::vector<std::string>{"second", "[03/05 07:08:09] [INFO] [F::i] first"}));
    EXPECT_EQ(logger.getChangeCounter(), counter + 2);
    std::lock_guard lock(logger.getMutex());
    // Types are compared by address; both parts of the split message carry the type of the call.
    EXPECT_EQ(logger.getViewLine(0).type, &Log::Type::info);
    EXPECT_EQ(logger.getViewLine(1).type, &Log::Type::info);
}

TEST_F(LoggerTest, ViewKeepsTheNewestMaxViewLineLines)
{
    Logger logger(clock());
    for (int i = 0; i < 201; ++i)
        Log::info("F", "line %d", i);
    const auto texts = viewTexts(logger);
    ASSERT_EQ(texts.size(), 200u);
    EXPECT_THAT(texts.front(), HasSubstr("line 200"));
    EXPECT_THAT(texts.back(), HasSubstr("line 1"));
    EXPECT_EQ(logger.getChangeCounter(), 202u);
}

TEST_F(LoggerTest, ViewLimitsAndLevels)
{
    Logger logger(clock());
    Log::verbose("F", "below the view level");
    EXPECT_TRUE(viewTexts(logger).empty());
    // The default view level of 2 drops verbose lines but lets script lines through. The name is
    // given as wide text and comes out as UTF-8.
    Log::script(L"\u30b9\u30af\u30ea\u30d7\u30c8", "from a script");
    ASSERT_EQ(viewTexts(logger).size(), 1u);
    EXPECT_EQ(viewTexts(logger)[0],
              "[03/05 07:08:09] [SCRIPT] [\xE3\x82\xB9\xE3\x82\xAF\xE3\x83\xAA\xE3\x83\x97"
              "\xE3\x83\x88] from a script");

    auto settings = logger.getSettings();
    settings.maxViewLine = -1; // never trims
    logger.setSettings(settings);
    for (int i = 0; i < 300; ++i)
        Log::info("F", "%d", i);
    // The script line and 300 new ones, well past the default limit of 200.
    EXPECT_EQ(viewTexts(logger).size(), 301u);

    settings.maxViewLine = 0;
    logger.setSettings(settings);
    // With a limit of 0 not only this line but also the 301 earlier ones are gone.
    Log::info("F", "dropped at once");
    EXPECT_TRUE(viewTexts(logger).empty());

    // There is room for lines again, so the view staying empty below is the work of the level and
    // not of the limit.
    settings.maxViewLine = 10;
    settings.viewLogLevel = 0; // off
    logger.setSettings(settings);
    Log::error("F", "not shown");
    EXPECT_TRUE(viewTexts(logger).empty());

    settings.viewLogLevel = 1;
    logger.setSettings(settings);
    Log::verbose("F", "shown now");
    EXPECT_EQ(viewTexts(logger).size(), 1u);

    std::lock_guard lock(logger.getMutex());
    // clearView and the count are used under the mutex. viewTexts takes the same mutex itself, so
    // it is not called here.
    logger.clearView();
    EXPECT_EQ(logger.getViewLineCount(), 0u);
}

// ---- the debugger output ------------------------------------------------------------------

TEST_F(LoggerTest, DebuggerOutputGoesToStandardError)
{
    Logger logger(clock());
    auto settings = logger.getSettings();
    settings.debuggerLogLevel = 1;
    logger.setSettings(settings);

    // Catch stderr in a file for the length of the calls.
    const auto capture = environment.root.path() / "stderr.txt";
    // Flushed before descriptor 2 is redirected, so that earlier buffered output does not land in
    // the capture. The duplicate kept in saved is what restores the real standard error later.
    std::fflush(stderr);
    const int saved = ::dup(2);
    FILE* file = std::fopen(capture.c_str(), "w");
    ::dup2(::fileno(file), 2);
    Log::verbose("F", "every");
    Log::error("F", "line");
    settings.debuggerLogLevel = 0;
    logger.setSettings(settings);
    Log::error("F", "not this one");
    // Flushed again before the restore; anything still buffered would otherwise go to the real
    // standard error and be absent from the file.
    std::fflush(stderr);
    ::dup2(saved, 2);
    ::close(saved);
    std::fclose(file);
    EXPECT_EQ(SettingEnvironment::readFile(capture),
              "[03/05 07:08:09] [VERBOSE] [F] every\n[03/05 07:08:09] [ERROR] [F] line\n");
}

// ---- life ----------------------------------------------------------------------------------

TEST_F(LoggerTest, GroupGoesBackIntoTheMainIniAndTheDefaultHandlerReturns)
{
    // "abc" is not a number, so MaxFileNum falls back to 5, while the valid ViewLogLevel beside it
    // is still used.
    SettingEnvironment::writeFile(environment.mainIniPath(), "[Logger]\nMaxFileNum=abc\nViewLogLevel=3\n");
    {
        Setting::SettingService service(metrics);
        {
            Logger logger(clock());
            EXPECT_EQ(Logger::current(), &logger);
            EXPECT_EQ(logger.getSettings().maxFileNum, 5);
            EXPECT_EQ(logger.getSettings().viewLogLevel, 3);
            auto settings = logger.getSettings();
            settings.debuggerLogLevel = 4;
            logger.setSettings(settings);
            // Only one Logger may exist at a time; constructing another while the first lives
            // throws.
            EXPECT_THROW(Logger second(clock()), std::runtime_error);
        }
        EXPECT_EQ(Logger::current(), nullptr);
        // Lines go to the default handler again and are lost.
        Log::error("F", "after the logger");
    }
    // Read only after both scopes have closed, when the logger and then the service have ended.
    const std::string saved = SettingEnvironment::readFile(environment.mainIniPath());
    // The whole group is written, including keys the ini lacked: the level changed at run time is
    // 4, and the unusable "abc" has become 5.
    EXPECT_THAT(saved, HasSubstr("[Logger]\r\nDebuggerLogLevel=4\r\nFileLogLevel=4\r\nMaxFileNum=5\r\n"
                                 "MaxViewLine=200\r\nViewLogLevel=3\r\n"));
}

TEST_F(LoggerTest, UnreadableMainIniIsReportedOnceTheLinesAreKept)
{
    // A folder in the ini's place makes reading it as a file fail, whatever rights the test runs
    // with.
    std::filesystem::create_directory(environment.mainIniPath());
    // The service meets the unreadable ini before any Logger exists, so the report has to come
    // from the Logger's constructor, as the name in the expected line shows.
    Setting::SettingService service(metrics);
    Logger logger(clock());
    EXPECT_EQ(viewTexts(logger),
              std::vector<std::string>{"[03/05 07:08:09] [ERROR] [Main::Logger::Logger] main ini file cannot be read; "
                                       "it is not written at exit. file=" +
                                       environment.mainIniPath().string()});
}

TEST_F(LoggerTest, WithoutASettingServiceTheDefaultsApply)
{
    Logger logger(clock());
    const auto settings = logger.getSettings();
    EXPECT_EQ(settings.maxViewLine, 200);
    EXPECT_EQ(settings.maxFileNum, 5);
    EXPECT_EQ(settings.viewLogLevel, 2);
    EXPECT_EQ(settings.fileLogLevel, 4);
    EXPECT_EQ(settings.debuggerLogLevel, 0);
}

TEST_F(LoggerTest, LinesFromManyThreadsAllArrive)
{
    Logger logger(clock());
    auto settings = logger.getSettings();
    // Both defaults would hide lines here: the view would keep only 200, and the file would take
    // no info lines.
    settings.maxViewLine = 10000;
    settings.fileLogLevel = 2;
    logger.setSettings(settings);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < 250; ++i)
                Log::info("F", "thread %d line %d", t, i);
        });
    }
    // All the threads must have finished before the lines are counted. They only read the
    // fixture's time, which stays fixed during the test.
    for (auto& thread : threads)
        thread.join();
    // 4 threads with 250 lines each give 1000, in the view and again as line ends in the single
    // file. The order between threads is not checked.
    EXPECT_EQ(viewTexts(logger).size(), 1000u);
    const std::string content =
        SettingEnvironment::readFile(environment.logFolder() / "vomira2_2026-03-05_07-08-09-010.log");
    EXPECT_EQ(std::count(content.begin(), content.end(), '\n'), 1000);
}

} // namespace
