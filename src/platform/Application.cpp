#include "platform/Application.h"

#include <QApplication>
#include <QMetaObject>

#include <fmt/format.h>
#include <atomic>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace Platform {

namespace {

// The one place this file builds its failures, so the throw sites switch to the
// system's exception builders in one step.
[[noreturn]] void throwQtCallFailed(const char* call, const char* place, const std::string& detail)
{
    throw std::runtime_error(fmt::format("{}: {} failed: {}", place, call, detail));
}

std::atomic<bool> applicationExists{false};

// Set only while the QApplication is being made (main thread).
QtMessageHandler previousMessageHandler = nullptr;
const char* constructingProgram = "";

bool isSet(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr && value[0] != '\0';
}

std::string describeVariable(const char* name)
{
    const char* value = std::getenv(name);
    if (value == nullptr || value[0] == '\0')
        return fmt::format("{} not set", name);
    return fmt::format("{}={}", name, value);
}

// Qt reports a window system it cannot start as a fatal message and then
// aborts. While the application object is made, such a message ends the
// process with one line and status 1 instead; every other message goes on to
// the handler that was there before.
void constructionMessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtFatalMsg) {
        std::fprintf(stderr, "%s: the window system could not be started (%s, %s, %s)\n", constructingProgram,
                     describeVariable("DISPLAY").c_str(), describeVariable("WAYLAND_DISPLAY").c_str(),
                     describeVariable("QT_QPA_PLATFORM").c_str());
        std::fflush(stderr);
        std::_Exit(1);
    }
    if (previousMessageHandler != nullptr) {
        previousMessageHandler(type, context, message);
    } else {
        std::fprintf(stderr, "%s\n", qFormatLogMessage(type, context, message).toLocal8Bit().constData());
    }
}

// Installs the handler above for the making of the application object and
// puts the previous one back afterwards, also when the making throws.
class ConstructionGuard {
public:
    explicit ConstructionGuard(const std::string& program)
    {
        constructingProgram = program.c_str();
        previousMessageHandler = qInstallMessageHandler(&constructionMessageHandler);
    }
    ~ConstructionGuard()
    {
        qInstallMessageHandler(previousMessageHandler);
        previousMessageHandler = nullptr;
        constructingProgram = "";
    }
    ConstructionGuard(const ConstructionGuard&) = delete;
    ConstructionGuard& operator=(const ConstructionGuard&) = delete;
};

} // namespace

std::string Application::findMissingDisplay(const std::vector<std::string>& arguments)
{
    if (isSet("QT_QPA_PLATFORM") || isSet("DISPLAY") || isSet("WAYLAND_DISPLAY"))
        return {};
    // Qt reads "--platform" as "-platform"; the name follows as its own argument.
    for (std::size_t index = 1; index + 1 < arguments.size(); ++index) {
        if (arguments[index] == "-platform" || arguments[index] == "--platform")
            return {};
    }
    return "no display to open the window on: DISPLAY and WAYLAND_DISPLAY are not set (start it inside a desktop "
           "session, or set QT_QPA_PLATFORM=offscreen to run it without a window)";
}

struct Application::Impl {
    // QApplication keeps references to argc and argv for its whole life, so
    // both, and the strings argv points into, live here beside it. Qt may
    // shorten argc and reorder argv when it removes its own options.
    std::vector<std::string> storage;
    std::vector<char*> argv;
    int argc = 0;
    std::unique_ptr<QApplication> qt;
    // Goes first when the application object ends: its destroyed signal
    // deletes what deleteWithApplication was given.
    std::unique_ptr<QObject> ending;
};

namespace {

// The ending object of the application object that exists (main thread only).
QObject* currentEnding = nullptr;

} // namespace

Application::Application(std::vector<std::string> arguments)
{
    bool expected = false;
    if (!applicationExists.compare_exchange_strong(expected, true)) {
        throwQtCallFailed("QApplication", "Platform::Application::Application",
                          "an application object already exists in this process");
    }
    if (QCoreApplication::instance() != nullptr) {
        applicationExists = false;
        throwQtCallFailed("QApplication", "Platform::Application::Application",
                          "a Qt application object was made elsewhere");
    }

    try {
        impl_ = std::make_unique<Impl>();
        impl_->storage = std::move(arguments);
        if (impl_->storage.empty())
            impl_->storage.emplace_back("vomira2");
        for (std::string& argument : impl_->storage)
            impl_->argv.push_back(argument.data());
        impl_->argc = static_cast<int>(impl_->storage.size());
        impl_->argv.push_back(nullptr); // argv[argc] is null, as C programs expect

        const std::string program = impl_->storage[0].substr(impl_->storage[0].rfind('/') + 1);
        ConstructionGuard guard(program);
        impl_->qt = std::make_unique<QApplication>(impl_->argc, impl_->argv.data());
        impl_->ending = std::make_unique<QObject>();
    } catch (...) {
        impl_.reset();
        applicationExists = false;
        throw;
    }

    // QCoreApplication calls setlocale(LC_ALL, "") on Unix; under a German
    // locale printf would then write "0,5" and strtod stop at the '.'.
    std::setlocale(LC_NUMERIC, "C");
    currentEnding = impl_->ending.get();
}

Application::Application(int argc, const char* const* argv) : Application(std::vector<std::string>(argv, argv + argc))
{
}

Application::~Application()
{
    currentEnding = nullptr;
    impl_->ending.reset();
    impl_.reset();
    applicationExists = false;
}

bool Application::exists()
{
    return applicationExists.load();
}

void Application::deleteWithApplication(QObject* object)
{
    if (currentEnding == nullptr || object == nullptr)
        return;
    QObject::connect(currentEnding, &QObject::destroyed, object, [object] { delete object; });
}

std::vector<std::string> Application::arguments() const
{
    std::vector<std::string> result;
    for (int index = 0; index < impl_->argc; ++index)
        result.emplace_back(impl_->argv[static_cast<std::size_t>(index)]);
    return result;
}

int Application::exec()
{
    return QApplication::exec();
}

void Application::processEvents()
{
    QCoreApplication::processEvents();
}

void Application::postQuit(int exitCode)
{
    QMetaObject::invokeMethod(
        impl_->qt.get(), [exitCode] { QCoreApplication::exit(exitCode); }, Qt::QueuedConnection);
}

} // namespace Platform
