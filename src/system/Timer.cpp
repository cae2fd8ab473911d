#include "system/Timer.h"

#include "platform/MainDispatcher.h"
#include "system/Exception.h"
#include "system/LastError.h"

#include <exception>
#include <memory>
#include <unordered_map>
#include <utility>

namespace System {

namespace {

// One entry per set timer. Callbacks are held by shared pointers so that a
// callback that clears or re-sets its own timer is not destroyed while it
// runs.
using TimerTable = std::unordered_map<std::uintptr_t, std::shared_ptr<const Timer::Callback>>;

TimerTable& timerTable()
{
    static TimerTable* table = new TimerTable;
    return *table;
}

void installTimerProcedure()
{
    static const bool installed = [] {
        Platform::MainDispatcher::setTimerProcedure(&Timer::timerProc);
        return true;
    }();
    (void)installed;
}

} // namespace

Timer::~Timer()
{
    try {
        clear();
    } catch (const std::exception&) {
        // Already logged where the exception was built.
    }
}

Timer::Timer(Timer&& other) noexcept : id_(std::exchange(other.id_, 0)) {}

Timer& Timer::operator=(Timer&& other)
{
    if (this != &other) {
        clear();
        id_ = std::exchange(other.id_, 0);
    }
    return *this;
}

void Timer::set(std::uint32_t intervalMs, Callback callback)
{
    installTimerProcedure();
    const std::uintptr_t id = Platform::MainDispatcher::setTimer(id_, intervalMs);
    if (id == 0) {
        setLastErrorFromErrno();
        throw makeLastErrorException("SetTimer", "System::Timer::set");
    }
    auto entry = std::make_shared<const Callback>(std::move(callback));
    if (id_ != 0 && id != id_) {
        // The platform no longer knew the old id (its application object was
        // made anew) and gave a new one: the old entry is stale.
        timerTable().erase(id_);
    }
    id_ = id;
    timerTable()[id].swap(entry);
    // entry now holds the replaced callback, destroyed after the table is
    // consistent again.
}

void Timer::clear()
{
    if (id_ == 0)
        return;
    if (!Platform::MainDispatcher::killTimer(id_)) {
        setLastErrorFromErrno();
        throw makeLastErrorException("KillTimer", "System::Timer::clear");
    }
    // Taken out first and destroyed after the id is cleared: a callback's
    // destruction may touch its owner's timer.
    std::shared_ptr<const Callback> callback;
    auto found = timerTable().find(id_);
    if (found != timerTable().end()) {
        callback = std::move(found->second);
        timerTable().erase(found);
    }
    id_ = 0;
}

void Timer::timerProc(std::uintptr_t id)
{
    auto found = timerTable().find(id);
    if (found == timerTable().end())
        return;
    std::shared_ptr<const Callback> callback = found->second;
    (*callback)();
}

std::size_t Timer::getTableSize()
{
    return timerTable().size();
}

bool Timer::hasTableEntry(std::uintptr_t id)
{
    return timerTable().count(id) != 0;
}

} // namespace System
