#pragma once

#include "system/Exception.h"

#include <atomic>

namespace System {

// Refuses a second object of Service while one exists. A service holds one as
// its first member, so a refused construction throws before anything else of
// the service is made or read.
template <class Service>
class SingleInstance {
public:
    // place and message are the texts of the exception a second one raises.
    SingleInstance(const char* place, const char* message)
    {
        bool expected = false;
        if (!exists().compare_exchange_strong(expected, true))
            throw makeException(place, message, nullptr);
    }
    ~SingleInstance() { exists().store(false); }
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

private:
    static std::atomic<bool>& exists()
    {
        static std::atomic<bool> flag{false};
        return flag;
    }
};

} // namespace System
