#pragma once

// The log pane's view: the newest lines of the logger's view buffer that fit,
// newest at the bottom, each in its level's colour. While it is visible with
// a size it polls the logger's change counter every 200 ms through a
// waitable timer registered with the main loop; a change scrolls the pane to
// the newest lines and repaints it, except while the movie plays (the lines
// then appear at the first tick after the stop).
//
// Main thread only.

#include "main/Logger.h"
#include "resource/FontResource.h"
#include "sync/Timer.h"
#include "window/WindowControlRenderTarget.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Component {

class LogComponent;

class LogViewControl : public Window::WindowControlRenderTarget, public Resource::FontResource {
public:
    // The poll period of the change counter.
    static constexpr std::uint32_t kIntervalMs = 200;

    LogViewControl(LogComponent& pane, Window::ControlArea& area, std::int32_t x, std::int32_t y, std::int32_t width,
                   std::int32_t height);
    // Cancels the timer and takes its handle from the main loop.
    ~LogViewControl() override;
    LogViewControl(const LogViewControl&) = delete;
    LogViewControl& operator=(const LogViewControl&) = delete;

    // "Background", then the copied lines from the bottom upward.
    void procPaint() override;
    // V from the height, then starts or stops the timer as the view became
    // visible with a size or stopped being so.
    void procMove() override;

    // Copies the lines of the window (at most V, the newest first) from the
    // logger under its mutex, and reads N there.
    void refreshLines();
    // The timer's tick: reads the expirations, then (not while playing)
    // follows a moved change counter to the newest lines and repaints.
    void onTimer();

    bool isRunning() const { return running_; }
    bool isPlaying() const { return *playing_; }
    int timerHandle() const { return timer_.handle(); }
    const std::vector<Main::Logger::ViewLine>& getWindowCopy() const { return windowCopy_; }

    LogComponent* pane;

private:
    void setRunning(bool running);

    std::uint32_t lastCounter_ = 0;
    bool running_ = false;
    // Follows the hub's playback list; shared with the listener, which
    // outlives the view (the hub has no removal).
    std::shared_ptr<bool> playing_ = std::make_shared<bool>(false);
    Sync::Timer timer_;
    std::vector<Main::Logger::ViewLine> windowCopy_;
};

} // namespace Component
