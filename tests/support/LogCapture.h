#pragma once

#include "system/Log.h"

#include <mutex>
#include <string>
#include <vector>

namespace TestSupport {

// Records every log line while it exists; the default handler is back after.
class LogCapture {
public:
    struct Line {
        const System::Log::Type* type;
        std::string function;
        std::string message;
    };

    LogCapture()
    {
        System::Log::setHandler([this](const System::Log::Type& type, const char* function, const char* message) {
            std::lock_guard lock(mutex_);
            lines_.push_back({&type, function, message});
        });
    }
    ~LogCapture() { System::Log::setHandler(nullptr); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<Line> lines() const
    {
        std::lock_guard lock(mutex_);
        return lines_;
    }
    // The messages of the lines logged with the function name, in order.
    std::vector<std::string> messagesBy(const std::string& function) const
    {
        std::lock_guard lock(mutex_);
        std::vector<std::string> messages;
        for (const Line& line : lines_)
            if (line.function == function)
                messages.push_back(line.message);
        return messages;
    }
    void clear()
    {
        std::lock_guard lock(mutex_);
        lines_.clear();
    }

private:
    mutable std::mutex mutex_;
    std::vector<Line> lines_;
};

} // namespace TestSupport
