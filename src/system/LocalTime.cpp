/*
 * Reads the real-time clock once, so the milliseconds belong to the same instant as the local
 * calendar fields.
 */
#include "system/LocalTime.h"

#include <ctime>

namespace System {

LocalTime getLocalTime()
{
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    std::tm parts{};
    ::localtime_r(&now.tv_sec, &parts);
    LocalTime time;
    // tm_year counts from 1900: 124 gives 2024.
    time.year = parts.tm_year + 1900;
    time.month = parts.tm_mon + 1;
    time.day = parts.tm_mday;
    time.hour = parts.tm_hour;
    time.minute = parts.tm_min;
    time.second = parts.tm_sec;
    // Division truncates: 999999999 ns gives 999, never 1000.
    time.millisecond = static_cast<int>(now.tv_nsec / 1000000);
    return time;
}

} // namespace System
