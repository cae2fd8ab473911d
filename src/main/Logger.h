#pragma once

// The logger: installs itself as the process-wide log handler and sends each
// line to up to three destinations, each with its own lowest level:
// - the debugger output (stderr here),
// - the view buffer of recent lines that the log pane shows,
// - a log file in "%Log%", opened by the first line that reaches it; older
//   log files are deleted so that only "MaxFileNum" remain.
// Its settings are the group "Logger" of the main ini, read on every line
// (the log settings dialog changes them while the program runs) and written
// back when the logger goes.
//
// One logger exists at a time; while it does, current() reaches it. Any
// thread may log; lines are handled one at a time under the logger's mutex.

#include "system/Config.h"
#include "system/File.h"
#include "system/LocalTime.h"
#include "system/Log.h"
#include "system/SingleInstance.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace Main {

class Logger {
public:
    // The five values of the group "Logger". A level of 0 or less turns its
    // destination off.
    struct Settings {
        int32_t maxViewLine = 200;    // lines kept for the log pane; negative keeps all
        int32_t maxFileNum = 5;       // log files kept in "%Log%", the open one included; negative keeps all
        int32_t viewLogLevel = 2;     // lowest level sent to the log pane
        int32_t fileLogLevel = 4;     // lowest level written to the log file
        int32_t debuggerLogLevel = 0; // lowest level sent to stderr
    };

    // One line of the log pane, without line breaks.
    struct ViewLine {
        const System::Log::Type* type;
        std::string text;
    };

    // The local time used for line stamps and the log file's name.
    using Clock = std::function<System::LocalTime()>;

    // Loads the group from the main ini (defaults when no setting service
    // exists) and installs the handler. Throws when a logger exists already.
    Logger();
    explicit Logger(Clock clock);
    // Puts the default handler back first, closes the log file and writes the
    // group into the main ini.
    ~Logger();
    Logger(const Logger&) = delete;
    Logger& operator=(const Logger&) = delete;

    // The logger that exists now, or null.
    static Logger* current();

    // The handler's work for one line. A line logged by the thread that is
    // writing a line right now (the exception builders while the log file
    // fails to open) is dropped.
    void write(const System::Log::Type& type, const char* function, const char* message);

    Settings getSettings() const;
    void setSettings(const Settings& settings);

    // The log pane reads the view under this mutex: the count, then lines by
    // index (0 is the newest); it may clear the view under it too.
    std::mutex& getMutex() const { return mutex_; }
    std::size_t getViewLineCount() const { return view_.size(); }
    const ViewLine& getViewLine(std::size_t index) const { return view_[index]; }
    void clearView() { view_.clear(); }
    // Starts at 1 and rises by one per view line added; read without the lock.
    uint32_t getChangeCounter() const { return changeCounter_.load(std::memory_order_relaxed); }

    // The path of the open log file; empty while none is open.
    std::wstring getLogFilePath() const;

private:
    void addViewLines(const System::Log::Type& type, const std::string& line);
    void writeFileLine(const std::string& line);
    void openLogFile();
    void removeOldLogFiles();

    // Refuses a second one before anything else of it is made or read.
    ::System::SingleInstance<Logger> singleInstance_{"Main::Logger::Logger", "logger already exists"};
    Clock clock_;
    Settings settings_;
    System::Config config_{"Logger"};
    System::Config::Int maxViewLineParameter_{config_, "MaxViewLine", &settings_.maxViewLine, 200};
    System::Config::Int maxFileNumParameter_{config_, "MaxFileNum", &settings_.maxFileNum, 5};
    System::Config::Int viewLogLevelParameter_{config_, "ViewLogLevel", &settings_.viewLogLevel, 2};
    System::Config::Int fileLogLevelParameter_{config_, "FileLogLevel", &settings_.fileLogLevel, 4};
    System::Config::Int debuggerLogLevelParameter_{config_, "DebuggerLogLevel", &settings_.debuggerLogLevel, 0};
    // Declared after the parameters: saves them when the logger goes.
    System::Config::Binding binding_;

    mutable std::mutex mutex_;
    System::File file_;
    std::wstring filePath_;
    std::deque<ViewLine> view_; // newest first
    std::atomic<uint32_t> changeCounter_{1};
    std::atomic<uint32_t> insideThread_{0}; // thread writing a line now, 0 for none
};

} // namespace Main
