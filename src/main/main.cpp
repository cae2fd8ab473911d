// The program entry: makes the application object (the window system
// connection) and runs the editor with the command line that is left once
// the window system has taken its own options. Without any display to open
// the window on, it says so in one line and ends with status 1.

#include "main/StartUp.h"
#include "platform/Application.h"
#include "platform/HeapThresholds.h"

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

int main(int argc, char** argv)
{
    Platform::setFrameHeapThresholds();
    std::vector<std::string> commandLine(argv, argv + argc);
    const std::string missingDisplay = Platform::Application::findMissingDisplay(commandLine);
    if (!missingDisplay.empty()) {
        std::fprintf(stderr, "vomira2: %s\n", missingDisplay.c_str());
        return 1;
    }

    Platform::Application application(std::move(commandLine));
    std::vector<std::string> arguments = application.arguments();
    if (!arguments.empty())
        arguments.erase(arguments.begin());
    return Main::StartUp::run(arguments);
}
