#pragma once

#include <string>

namespace Platform {

// Sets the calling thread's scheduling priority from the editor's priority
// levels, mapped to nice values of the calling thread only:
//   -15 idle -> 19, -2 lowest -> 10, -1 below normal -> 5, 0 normal -> 0,
//   1 above normal -> -5, 2 highest -> -10, 15 time critical -> -20.
// A level below normal never raises the thread above the priority it has:
// a thread already at or above the level's nice value keeps its own.
// Returns 0 on success, else an errno value: EINVAL for any other level, and
// EACCES or EPERM when raising the priority needs a privilege the process
// lacks (then the thread keeps its priority).
int setCurrentThreadPriority(int level);

// The nice value setCurrentThreadPriority uses for a level; false for a level
// that is not one of the seven.
bool niceValueForPriority(int level, int& nice);

// Names the calling thread for the system's tools (top, perf, a debugger);
// names longer than 15 bytes are cut. A refused name changes nothing.
void setCurrentThreadName(const std::string& name);

// The processors the process may run on (its affinity mask, so a process
// pinned to two CPUs counts two); at least 1.
int usableProcessorCount();

} // namespace Platform
