#include "system/Log.h"

#include "system/StringHelper.h"

#include <fmt/format.h>

#include <cstdarg>
#include <cstdio>
#include <memory>
#include <mutex>
#include <utility>

namespace System::Log {

namespace {

// The handler lives behind a shared pointer: a call copies the pointer under
// the lock and runs the handler outside it, so a handler may log itself and a
// swap never waits for a running call. The state is made on first use and
// never destroyed, so logging works from static constructors and destructors.
struct HandlerState {
    std::mutex mutex;
    std::shared_ptr<const Handler> handler;
};

HandlerState& handlerState()
{
    static HandlerState* state = new HandlerState;
    return *state;
}

void dispatch(const Type& type, const char* function, const char* message)
{
    HandlerState& state = handlerState();
    std::shared_ptr<const Handler> handler;
    {
        std::lock_guard lock(state.mutex);
        handler = state.handler;
    }
    if (handler) {
        (*handler)(type, function ? function : "", message);
    } else {
        defaultHandler(type, function ? function : "", message);
    }
}

// Formats on the stack into 1024 bytes and hands the buffer on; only a
// message longer than 1023 bytes is formatted again whole, to cut it at 1023
// characters without splitting a UTF-8 sequence.
void logNarrow(const Type& type, const char* function, const char* format, std::va_list args)
{
    std::va_list retry;
    va_copy(retry, args);
    char buffer[kMaxMessageChars + 1];
    buffer[0] = '\0';
    const int needed = format ? std::vsnprintf(buffer, sizeof buffer, format, args) : 0;
    if (needed < 0) {
        // An encoding error (a %ls argument the C library cannot convert):
        // the buffer is undefined, so the message is dropped, not the line.
        dispatch(type, function, "");
    } else if (static_cast<std::size_t>(needed) <= kMaxMessageChars) {
        dispatch(type, function, buffer);
    } else {
        std::string text(static_cast<std::size_t>(needed), '\0');
        std::vsnprintf(text.data(), text.size() + 1, format, retry);
        truncateUtf8(text, kMaxMessageChars);
        dispatch(type, function, text.c_str());
    }
    va_end(retry);
}

std::string formatWide(const wchar_t* format, std::va_list args)
{
    std::string text = toUtf8String(formatV(format, args));
    truncateUtf8(text, kMaxMessageChars);
    return text;
}

void logWide(const Type& type, const char* function, const wchar_t* format, std::va_list args)
{
    const std::string message = formatWide(format, args);
    dispatch(type, function, message.c_str());
}

} // namespace

void setHandler(Handler handler)
{
    auto next = handler ? std::make_shared<const Handler>(std::move(handler)) : nullptr;
    HandlerState& state = handlerState();
    {
        std::lock_guard lock(state.mutex);
        state.handler.swap(next);
    }
    // next now holds the previous handler; it is released here, outside the
    // lock, since its destruction may log.
}

void defaultHandler(const Type& type, const char* function, const char* message)
{
    const std::string line = formatLine(type, function, message);
    (void)line;
}

std::string formatLine(const std::tm& localTime, const Type& type, const char* function, const char* message)
{
    std::string line = fmt::format("[{:02d}/{:02d} {:02d}:{:02d}:{:02d}] [{}] [{}] {}\n", localTime.tm_mon + 1,
                                   localTime.tm_mday, localTime.tm_hour, localTime.tm_min, localTime.tm_sec,
                                   type.name ? type.name : "", function ? function : "", message ? message : "");
    truncateUtf8(line, kMaxMessageChars);
    return line;
}

std::string formatLine(const Type& type, const char* function, const char* message)
{
    const std::time_t now = std::time(nullptr);
    std::tm localTime{};
    localtime_r(&now, &localTime);
    return formatLine(localTime, type, function, message);
}

#define VOMIRA_LOG_NARROW(NAME, TYPE)                        \
    void NAME(const char* function, const char* format, ...) \
    {                                                        \
        std::va_list args;                                   \
        va_start(args, format);                              \
        logNarrow(TYPE, function, format, args);             \
        va_end(args);                                        \
    }

#define VOMIRA_LOG_WIDE(NAME, TYPE)                             \
    void NAME(const char* function, const wchar_t* format, ...) \
    {                                                           \
        std::va_list args;                                      \
        va_start(args, format);                                 \
        logWide(TYPE, function, format, args);                  \
        va_end(args);                                           \
    }

VOMIRA_LOG_NARROW(verbose, Type::verbose)
VOMIRA_LOG_WIDE(verboseW, Type::verbose)
VOMIRA_LOG_NARROW(info, Type::info)
VOMIRA_LOG_WIDE(infoW, Type::info)
VOMIRA_LOG_NARROW(warn, Type::warning)
VOMIRA_LOG_WIDE(warnW, Type::warning)
VOMIRA_LOG_NARROW(error, Type::error)
VOMIRA_LOG_WIDE(errorW, Type::error)

#undef VOMIRA_LOG_NARROW
#undef VOMIRA_LOG_WIDE

void script(const std::wstring& scriptName, const char* format, ...)
{
    const std::string function = toUtf8String(scriptName);
    std::va_list args;
    va_start(args, format);
    logNarrow(Type::script, function.c_str(), format, args);
    va_end(args);
}

void scriptW(const std::wstring& scriptName, const wchar_t* format, ...)
{
    const std::string function = toUtf8String(scriptName);
    std::va_list args;
    va_start(args, format);
    logWide(Type::script, function.c_str(), format, args);
    va_end(args);
}

} // namespace System::Log
