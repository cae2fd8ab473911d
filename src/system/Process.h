#pragma once

namespace System {

// Settings of the running process.
//
// SetThreadPriority reads the system configuration through the setting
// service and sets the priority through the platform layer, so a program that
// calls it links vomira_setting (which brings vomira_platform) as well.
class Process {
public:
    Process() = delete;

    // Sets the calling thread's priority from the integer under key in section
    // "Config" of "system.conf" ("MainThreadPriority", "WorkerThreadPriority").
    // An absent or empty value, 0, or no setting service leaves the priority
    // as it is. Levels: -15 idle, -2 lowest, -1 below normal, 1 above normal,
    // 2 highest, 15 time critical. A malformed value or a change the system
    // refuses is logged at ERROR by its exception builder and dropped: the
    // thread runs on at its old priority.
    static void SetThreadPriority(const char* key);
};

} // namespace System
