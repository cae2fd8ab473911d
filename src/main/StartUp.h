#pragma once

// The program's start-up and shutdown: makes every service and pane in one
// fixed order, each behind its counted holder, builds the five main menus,
// lays the panes out, runs the event hub's start-up callbacks and enters the
// main loop. When the loop ends it stops the background work, runs the exit
// callbacks and releases everything in exactly the reverse order of making,
// the services last. The main ini is written just before the setting
// service goes, when every other service has put its values into it. It is
// the only place where services are made and released.
//
// Once the exit callbacks have run, every setting the release would write
// is written at once (the main ini with the groups of every owner, the
// explorer's bookmarks, the recent-file lists). The end, from the end of the
// main loop, then takes kShutdownBound at most (or as long as writing the
// settings takes): work nobody wants any more (a long GPU pass of an
// abandoned frame, a Lua state of gigabytes being closed) no longer holds the
// process, which ends with the status the run would have had.
//
// Two handlers surround it. The loop handler takes what leaves the main loop
// to the edit service's application exception (exception box, backup) and
// then shuts down normally. The outer handler takes what leaves start-up or
// shutdown: everything made so far is released in reverse by unwinding, then
// the exception's text goes to standard error and the exception box shows
// it, and the run ends with status 1.
//
// The platform initialisations of the row order (COM, OLE, DPI awareness)
// have no counterpart here and succeed as no-ops; the hooks can make them
// fail so that their failures stay testable.

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace Main {

class StartUp {
public:
    // Points where a test watches or steers the run; every member may be
    // empty.
    struct Hooks {
        // One line per step, in order: "make <row>" once a row's object is
        // made and "release <row>" once it is released (a row is the class
        // name, "Component::ExplorerComponent:<index>" for an explorer
        // pane), and the other steps by name ("progress Initializing...",
        // "startup callbacks", "loop", "exit callbacks", "stop <thread>",
        // "write main ini", ...).
        std::function<void(const std::string& line)> trace;
        // Runs just before a row's object is made, with the row; what it
        // throws counts as thrown by that object's constructor.
        std::function<void(const std::string& row)> beforeMake;
        // The result code of a platform initialisation ("CoInitializeEx",
        // "OleInitialize", "SetProcessDpiAwarenessContext"); negative fails.
        // Empty: every one succeeds, as they do here.
        std::function<std::int32_t(const char* call)> platformResult;
        // Runs after the start-up callbacks, right before the main loop.
        std::function<void()> beforeLoop;
        // Runs on the shutdown watchdog's thread, with the run's status,
        // instead of ending the process when the end of the run outlasts
        // the watchdog's bound; the run then goes on. Empty: the process ends.
        std::function<void(int status)> endProcess;
    };

    // How long the end of the run may take from the end of the main loop
    // once the settings are written: long enough for any ordinary end, short
    // enough that Exit still ends the program within a few seconds.
    static constexpr std::chrono::milliseconds kShutdownBound{2000};

    StartUp() = delete;

    // Runs the program on the main thread of the application object
    // (Platform::Application), with the command line after the program name
    // (UTF-8). Returns the process's exit status: 0 after a normal end, also
    // after the loop handler has run; 1 when the outer handler has run.
    static int run(const std::vector<std::string>& arguments, const Hooks& hooks = {});
};

} // namespace Main
