// The program entry: makes the application object (the window system
// connection) and runs the editor with the command line that is left once
// the window system has taken its own options.

#include "main/StartUp.h"
#include "platform/Application.h"

#include <string>
#include <vector>

int main(int argc, char** argv)
{
    Platform::Application application(argc, argv);
    std::vector<std::string> arguments = application.arguments();
    if (!arguments.empty())
        arguments.erase(arguments.begin());
    return Main::StartUp::run(arguments);
}
