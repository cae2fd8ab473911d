#pragma once

namespace System {

// A moment of the local clock, as file names and log lines show it.
struct LocalTime {
    int year = 0;
    int month = 0; // 1..12
    int day = 0;   // 1..31
    int hour = 0;
    int minute = 0;
    int second = 0;
    int millisecond = 0;
};

LocalTime getLocalTime();

} // namespace System
