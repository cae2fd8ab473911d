#include "platform/Application.h"

#include <QApplication>
#include <QMetaObject>

#include <atomic>
#include <clocale>
#include <fmt/format.h>
#include <stdexcept>

namespace Platform {

namespace {

// The one place this file builds its failures, so the throw sites switch to the
// system's exception builders in one step.
[[noreturn]] void throwCallFailed(const char* call, const char* place, const std::string& detail)
{
    throw std::runtime_error(fmt::format("{}: {} failed: {}", place, call, detail));
}

std::atomic<bool> applicationExists{false};

} // namespace

struct Application::Impl {
    // QApplication keeps references to argc and argv for its whole life, so
    // both, and the strings argv points into, live here beside it. Qt may
    // shorten argc and reorder argv when it removes its own options.
    std::vector<std::string> storage;
    std::vector<char*> argv;
    int argc = 0;
    std::unique_ptr<QApplication> qt;
};

Application::Application(std::vector<std::string> arguments)
{
    bool expected = false;
    if (!applicationExists.compare_exchange_strong(expected, true)) {
        throwCallFailed("QApplication", "Platform::Application::Application",
                        "an application object already exists in this process");
    }
    if (QCoreApplication::instance() != nullptr) {
        applicationExists = false;
        throwCallFailed("QApplication", "Platform::Application::Application",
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

        impl_->qt = std::make_unique<QApplication>(impl_->argc, impl_->argv.data());
    } catch (...) {
        impl_.reset();
        applicationExists = false;
        throw;
    }

    // QCoreApplication calls setlocale(LC_ALL, "") on Unix; under a German
    // locale printf would then write "0,5" and strtod stop at the '.'.
    std::setlocale(LC_NUMERIC, "C");
}

Application::Application(int argc, const char* const* argv)
    : Application(std::vector<std::string>(argv, argv + argc))
{
}

Application::~Application()
{
    impl_.reset();
    applicationExists = false;
}

bool Application::exists()
{
    return applicationExists.load();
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
