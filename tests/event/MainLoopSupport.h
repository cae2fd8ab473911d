#pragma once

// Test support for code that runs on the main thread's loop: the one
// application object of a test process, a main loop with a time limit, and a
// recorder of message boxes.

#include "platform/Application.h"
#include "platform/MainDispatcher.h"
#include "platform/MessageBox.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace MainLoopTest {

// Answers a box nobody expected with a failure, so that a real (invisible,
// headless) box can never block the run.
inline void installUnexpectedBoxSink()
{
    Platform::MessageBox::setSink([](const Platform::MessageBox::Request& request) {
        ADD_FAILURE() << "unexpected message box: " << request.title << " / " << request.text;
        return Platform::MessageBox::kFailed;
    });
}

// The process's one application object, made before the first test (headless
// unless the run chose a window system) and ended after the last.
class ApplicationEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
        application_ = std::make_unique<Platform::Application>(std::vector<std::string>{"vomira2-test"});
        installUnexpectedBoxSink();
    }
    void TearDown() override
    {
        application_.reset();
        Platform::MessageBox::setSink(nullptr);
    }

    // The application object while the tests run.
    static Platform::Application& application() { return *application_; }

private:
    static inline std::unique_ptr<Platform::Application> application_;
};

inline ::testing::Environment* const applicationEnvironment =
    ::testing::AddGlobalTestEnvironment(new ApplicationEnvironment);

// runMainLoop's result when the limit passed before anything asked to quit.
inline constexpr int kTimedOut = -9999;

// Runs the main loop until something posts quit (its code comes back) or the
// limit passes (kTimedOut). What a callback throws is rethrown, as the loop
// does.
inline int runMainLoop(std::chrono::milliseconds limit)
{
    std::mutex mutex;
    std::condition_variable finishedChanged;
    bool finished = false;
    bool quitPosted = false;
    std::thread watchdog([&] {
        std::unique_lock lock(mutex);
        if (!finishedChanged.wait_for(lock, limit, [&] { return finished; })) {
            quitPosted = true;
            Platform::MainDispatcher::postQuit(kTimedOut);
        }
    });
    auto stopWatchdog = [&] {
        {
            std::lock_guard lock(mutex);
            finished = true;
        }
        finishedChanged.notify_all();
        watchdog.join();
    };
    int exitCode = 0;
    try {
        exitCode = Platform::MainDispatcher::runLoop();
    } catch (...) {
        stopWatchdog();
        throw;
    }
    stopWatchdog();
    // A quit the watchdog posted after the loop had ended must not end the
    // next loop: it is taken now, while no loop runs.
    if (quitPosted && exitCode != kTimedOut)
        Platform::MainDispatcher::processEvents();
    return exitCode;
}

// Handles events until condition holds or the limit passes; returns the
// condition.
inline bool processEventsUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        Platform::MainDispatcher::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Records every message box while it exists and answers with a fixed answer.
class MessageBoxRecorder {
public:
    explicit MessageBoxRecorder(int answer = Platform::MessageBox::kAnswerOk)
    {
        Platform::MessageBox::setSink([this, answer](const Platform::MessageBox::Request& request) {
            std::lock_guard lock(mutex_);
            requests_.push_back(request);
            return answer;
        });
    }
    ~MessageBoxRecorder() { installUnexpectedBoxSink(); }
    MessageBoxRecorder(const MessageBoxRecorder&) = delete;
    MessageBoxRecorder& operator=(const MessageBoxRecorder&) = delete;

    std::vector<Platform::MessageBox::Request> requests() const
    {
        std::lock_guard lock(mutex_);
        return requests_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<Platform::MessageBox::Request> requests_;
};

} // namespace MainLoopTest
