/*
 * Draws the logger's lines from the bottom upward and polls for new ones. procMove derives the
 * number of rows and switches the timer; a tick that finds a changed counter moves the pane's
 * scroll state to the newest lines and repaints the pane. Painting copies the needed lines under
 * the logger's mutex first and lays them out from the copy, so the mutex is not held while
 * drawing.
 */
#include "component/LogViewControl.h"

#include "component/LogComponent.h"
#include "control/ControlPaint.h"
#include "event/EventService.h"
#include "resource/DrawingResource.h"
#include "window/StyleBrushList.h"
#include "window/WindowService.h"

#include <algorithm>
#include <mutex>

namespace Component {

namespace {

// A line is laid out without a width limit.
constexpr float kLogUnlimitedWidth = 65536.0f;

// The colour is packed as 0xRRGGBB: 0xFF8000 gives red 1.0, green about 0.5 and blue 0. Higher
// bits are ignored and alpha is 1.
Platform::ColorF logLevelColor(std::uint32_t colour)
{
    return Platform::ColorF{static_cast<float>((colour >> 16) & 255) / 255.0f,
                            static_cast<float>((colour >> 8) & 255) / 255.0f, static_cast<float>(colour & 255) / 255.0f,
                            1.0f};
}

} // namespace

LogViewControl::LogViewControl(LogComponent& owner, Window::ControlArea& area, std::int32_t x, std::int32_t y,
                               std::int32_t width, std::int32_t height)
    : WindowControlRenderTarget(area, x, y, width, height), pane(&owner)
{
    if (Event::EventService* hub = Event::EventService::current()) {
        // The listener holds a weak pointer instead of this: once the view is gone the lock fails
        // and the call does nothing.
        std::weak_ptr<bool> weak = playing_;
        hub->add<Event::EventService::PlaybackChanged>([weak](bool playing) {
            if (const std::shared_ptr<bool> flag = weak.lock())
                *flag = playing;
        });
    }
}

// The registered callback captures this, so the handle has to leave the main loop before the
// members are destroyed.
LogViewControl::~LogViewControl()
{
    try {
        setRunning(false);
    } catch (const std::exception&) {
        // Logged by the exception's builder; a destructor lets nothing out.
    }
}

void LogViewControl::setRunning(bool running)
{
    // procMove calls this at every layout change; without the early return each one would register
    // the handle again.
    if (running == running_)
        return;
    running_ = running;
    Window::WindowService* window = Window::WindowService::current();
    if (running) {
        timer_.setInterval(kIntervalMs);
        if (window != nullptr)
            window->addWaitHandle(timer_.handle(), [this] { onTimer(); });
    } else {
        timer_.clear();
        if (window != nullptr)
            window->removeWaitHandle(timer_.handle());
    }
}

void LogViewControl::procMove()
{
    LogComponent::ScrollState& scroll = pane->scroll;
    // The extra row covers a partly visible line at the top: a height of 200 with L = 16 gives 12
    // + 1 = 13.
    scroll.visible = unclippedRect.height / scroll.lineHeight + 1;
    setRunning(visible && unclippedRect.width > 0 && unclippedRect.height > 0);
}

void LogViewControl::refreshLines()
{
    windowCopy_.clear();
    Main::Logger* logger = Main::Logger::current();
    LogComponent::ScrollState& scroll = pane->scroll;
    if (logger == nullptr) {
        scroll.total = 0;
        return;
    }
    std::lock_guard lock(logger->getMutex());
    const auto count = static_cast<std::int64_t>(logger->getViewLineCount());
    scroll.total = static_cast<std::int32_t>(count);
    const std::int64_t first = std::max<std::int64_t>(0, count - scroll.top - scroll.visible);
    for (std::int64_t index = first; index < count && index - first < scroll.visible; ++index)
        windowCopy_.push_back(logger->getViewLine(static_cast<std::size_t>(index)));
}

void LogViewControl::onTimer()
{
    // Consumed ahead of the returns, so a tick skipped during playback does not leave its
    // expiration unread.
    timer_.consume();
    if (*playing_)
        return;
    Main::Logger* logger = Main::Logger::current();
    if (logger == nullptr)
        return;
    const std::uint32_t counter = logger->getChangeCounter();
    if (counter == lastCounter_)
        return;
    // Stored only past the playback check, so a change made during playback is still found after
    // the stop. Reading the counter before the lines means a later change shows up at the next
    // tick.
    lastCounter_ = counter;
    {
        std::lock_guard lock(logger->getMutex());
        pane->scroll.total = static_cast<std::int32_t>(logger->getViewLineCount());
        pane->scroll.top = pane->scroll.total;
    }
    // Brings T down to N − V: new lines always show the newest.
    pane->updateScroll();
    pane->procPaint();
}

void LogViewControl::procPaint()
{
    if (!Control::canPaint(*this))
        return;
    Control::PaintPass pass(*this);
    fillArea(Control::styleBrush(*this, Window::StyleBrushList::Background));
    refreshLines();
    if (textFormatList == nullptr)
        return;
    Platform::TextFormat* format = (*textFormatList)[LogComponent::kLogTextFormat].get();
    if (format == nullptr)
        return;
    const std::int32_t lineHeight = pane->scroll.lineHeight;
    const std::int32_t height = unclippedRect.height;
    for (std::size_t i = 0; i < windowCopy_.size(); ++i) {
        const Main::Logger::ViewLine& line = windowCopy_[i];
        const Platform::TextLayout layout(*format, LogComponent::cleanLogLine(line.text), kLogUnlimitedWidth,
                                          kLogUnlimitedWidth);
        const float textHeight = layout.getMetrics().height;
        const float y = static_cast<float>(height - static_cast<std::int32_t>(i) * lineHeight) - textHeight;
        const Platform::SolidColorBrush brush(logLevelColor(line.type != nullptr ? line.type->colour : 0xFFFFFF));
        target->drawTextLayout(layout, Platform::PointF{static_cast<float>(originX), static_cast<float>(originY) + y},
                               brush, true);
    }
}

} // namespace Component
