#pragma once

// A counted holder of one process-wide service. The first holder of a type
// makes the service; each holder counts one reference; the last one to go
// destroys the service. Start-up keeps exactly one holder per service as
// local objects in the order of making, so their destruction, at the end or
// by unwinding after a failure, releases the services in exactly the reverse
// order and only those already made.
//
//     ServiceHolder<Event::EventService> hub(hooks, "Event::EventService");
//     hub->fire<Event::EventService::StartUp>();

#include "main/StartUp.h"

#include <cstdint>
#include <string>
#include <utility>

namespace Main {

template <typename T>
class ServiceHolder {
public:
    // Makes the service with args when none is held yet (hooks.beforeMake
    // runs first), then counts the holder.
    template <typename... Args>
    ServiceHolder(const StartUp::Hooks& hooks, const char* row, Args&&... args) : hooks_(hooks), row_(row)
    {
        if (service_ == nullptr) {
            if (hooks_.beforeMake)
                hooks_.beforeMake(row_);
            service_ = new T(std::forward<Args>(args)...);
            if (hooks_.trace)
                hooks_.trace("make " + row_);
        }
        ++count_;
    }

    ~ServiceHolder()
    {
        if (--count_ > 0)
            return;
        delete service_;
        service_ = nullptr;
        if (hooks_.trace)
            hooks_.trace("release " + row_);
    }

    ServiceHolder(const ServiceHolder&) = delete;
    ServiceHolder& operator=(const ServiceHolder&) = delete;

    // The held service; null while none is held.
    static T* get() { return service_; }
    static std::int32_t getCount() { return count_; }

    T* operator->() const { return service_; }
    T& operator*() const { return *service_; }

private:
    const StartUp::Hooks& hooks_;
    std::string row_;

    static inline T* service_ = nullptr;
    static inline std::int32_t count_ = 0;
};

} // namespace Main
