#pragma once

#include <memory>
#include <string>
#include <vector>

class QObject;

namespace Platform {

// The process's Qt application object. It keeps its own copy of the command
// line alive for as long as Qt may read it, leaves the choice of the window
// system to the environment (QT_QPA_PLATFORM=offscreen runs it headless), and
// puts LC_NUMERIC back to "C" right after Qt has set the C locale from the
// environment, so numbers never follow the user's locale.
//
// A window system that cannot be started while the object is made (a display
// that cannot be reached, an unknown platform) ends the process with status 1
// after one line on standard error, where Qt itself would abort.
//
// At most one exists per process; making a second throws std::runtime_error.
class Application {
public:
    // arguments[0] is the program name. Qt takes away the options it knows
    // ("-platform ...", "-style ..."); arguments() returns what is left.
    explicit Application(std::vector<std::string> arguments);
    Application(int argc, const char* const* argv);
    ~Application();

    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    // Whether an application object exists in this process now.
    static bool exists();

    // Deletes object right before the application object goes, unless it is
    // deleted first. A widget may not outlive the application object, and
    // Qt only closes the windows it finds then: one of the platform layer's
    // own (a tool tip, a drop-down list) that nothing else deletes would be
    // left behind. Does nothing without an application object. Main thread
    // only.
    static void deleteWithApplication(QObject* object);

    // Why no window system can be started from this environment, as one
    // sentence, or empty when one may be. A window needs a display (DISPLAY
    // or WAYLAND_DISPLAY) unless a platform is chosen explicitly
    // (QT_QPA_PLATFORM, or "-platform <name>" among the arguments, for
    // example offscreen). Asked before making the application object, which
    // would otherwise abort the process.
    static std::string findMissingDisplay(const std::vector<std::string>& arguments);

    // The command line after Qt has removed its own options.
    std::vector<std::string> arguments() const;

    // Runs the event loop until quit is asked; returns the exit code given.
    int exec();
    // Handles the events that are waiting, then returns.
    void processEvents();
    // Asks the event loop to return exitCode. The request is queued and taken
    // when events are next handled, so it may be made from inside an event
    // handler or before exec (a processEvents in between would consume it).
    void postQuit(int exitCode);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace Platform
