#include "main/Logger.h"

#include "setting/SettingService.h"
#include "system/Exception.h"
#include "system/FileName.h"
#include "system/StringHelper.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <exception>

namespace Main {

namespace {

// Set at the end of the constructor and cleared by the destructor; read from
// any thread.
std::atomic<Logger*> currentLogger{nullptr};

uint32_t currentThreadId()
{
    return static_cast<uint32_t>(::syscall(SYS_gettid));
}

std::tm toTm(const System::LocalTime& time)
{
    std::tm result{};
    result.tm_year = time.year - 1900;
    result.tm_mon = time.month - 1;
    result.tm_mday = time.day;
    result.tm_hour = time.hour;
    result.tm_min = time.minute;
    result.tm_sec = time.second;
    return result;
}

// Marks the calling thread as inside write() for the scope.
class InsideScope {
public:
    InsideScope(std::atomic<uint32_t>& inside, uint32_t thread) : inside_(inside) { inside_.store(thread); }
    ~InsideScope() { inside_.store(0); }

private:
    std::atomic<uint32_t>& inside_;
};

} // namespace

Logger::Logger() : Logger(System::getLocalTime) {}

Logger::Logger(Clock clock)
    : clock_(clock ? std::move(clock) : Clock(System::getLocalTime)),
      binding_(config_, Setting::SettingService::getMainIni())
{
    currentLogger.store(this);
    System::Log::setHandler([](const System::Log::Type& type, const char* function, const char* message) {
        if (Logger* logger = Logger::current())
            logger->write(type, function, message);
    });
    // The setting service reports an unreadable main ini before any logger
    // exists, where the line is lost: say it again now that lines are kept.
    const System::IniFile* mainIni = Setting::SettingService::getMainIni();
    if (mainIni != nullptr && !mainIni->autoSave && !mainIni->getPath().empty()) {
        System::Log::error("Main::Logger::Logger", "main ini file cannot be read; it is not written at exit. file=%s",
                           System::toUtf8String(mainIni->getPath()).c_str());
    }
}

Logger::~Logger()
{
    System::Log::setHandler(nullptr);
    Logger* expected = this;
    currentLogger.compare_exchange_strong(expected, nullptr);
    // The file closes and the binding writes the group when the members go.
}

Logger* Logger::current()
{
    return currentLogger.load();
}

Logger::Settings Logger::getSettings() const
{
    std::lock_guard lock(mutex_);
    return settings_;
}

void Logger::setSettings(const Settings& settings)
{
    std::lock_guard lock(mutex_);
    settings_ = settings;
}

std::wstring Logger::getLogFilePath() const
{
    std::lock_guard lock(mutex_);
    return file_.isOpen() ? filePath_ : std::wstring();
}

void Logger::write(const System::Log::Type& type, const char* function, const char* message)
{
    const uint32_t thread = currentThreadId();
    // Checked before the lock: another thread's mark means wait, only the
    // thread that is itself inside is turned away.
    if (insideThread_.load() == thread)
        return;
    std::lock_guard lock(mutex_);
    InsideScope inside(insideThread_, thread);

    const std::string line = System::Log::formatLine(toTm(clock_()), type, function, message);

    if (settings_.debuggerLogLevel >= 1 && type.level >= settings_.debuggerLogLevel) {
        std::fwrite(line.data(), 1, line.size(), stderr);
    }

    // A failure in either step ends this line's handling; the exception
    // builders' own lines about it come back on this thread and are dropped.
    try {
        if (settings_.viewLogLevel >= 1 && type.level >= settings_.viewLogLevel)
            addViewLines(type, line);
        if (settings_.fileLogLevel >= 1 && type.level >= settings_.fileLogLevel)
            writeFileLine(line);
    } catch (const std::exception&) {
    }
}

void Logger::addViewLines(const System::Log::Type& type, const std::string& line)
{
    // Every piece between line breaks becomes its own view line, in text
    // order, each pushed to the front: the last piece ends up newest.
    std::size_t start = 0;
    while (start < line.size()) {
        std::size_t end = line.find_first_of("\r\n", start);
        if (end == std::string::npos)
            end = line.size();
        if (end > start) {
            view_.push_front({&type, line.substr(start, end - start)});
            changeCounter_.fetch_add(1, std::memory_order_relaxed);
        }
        start = end + 1;
    }
    // Sign-extended to unsigned, so a negative limit never trims.
    const auto limit = static_cast<std::size_t>(static_cast<int64_t>(settings_.maxViewLine));
    while (view_.size() > limit)
        view_.pop_back();
}

void Logger::writeFileLine(const std::string& line)
{
    if (!file_.isOpen())
        openLogFile();
    file_.write(line.data(), static_cast<uint32_t>(line.size()));
}

void Logger::openLogFile()
{
    const std::wstring path = System::FileName::makeTimeStampFileName(L"%Log%/", L"vomira2", L"log", clock_());
    file_.open(path, System::File::WriteShared);
    filePath_ = path;
    removeOldLogFiles();
}

void Logger::removeOldLogFiles()
{
    if (settings_.maxFileNum < 0)
        return;
    std::wstring pattern = L"%Log%/*.log";
    System::FileName::expandVariable(pattern);
    // Sorted by name, and the names carry the time stamp: counting from the
    // end keeps the newest. The file just opened is never deleted, even when
    // "MaxFileNum" is 0 or its name does not sort last.
    const std::vector<System::FileEntry> entries = System::File::findFiles(pattern, L"%Log%");
    const auto keep = static_cast<std::size_t>(settings_.maxFileNum);
    std::size_t position = 0;
    for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry, ++position) {
        if (position < keep || entry->path == filePath_)
            continue;
        // A file that cannot be deleted (still open elsewhere) is left.
        (void)::unlink(System::toUtf8String(entry->path).c_str());
    }
}

} // namespace Main
