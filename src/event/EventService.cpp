#include "event/EventService.h"

#include "dialog/ErrorDialog.h"
#include "platform/MainDispatcher.h"
#include "system/Exception.h"
#include "system/Log.h"

#include <atomic>
#include <stdexcept>
#include <string>

namespace Event {

namespace {

// Set by the constructor and cleared by the destructor; read from any thread.
std::atomic<EventService*> currentHub{nullptr};

// Main thread only.
ClipboardImageHandler& clipboardImageHandler()
{
    static auto* handler = new ClipboardImageHandler;
    return *handler;
}
OutputFileEndHandler& outputFileEndHandler()
{
    static auto* handler = new OutputFileEndHandler;
    return *handler;
}

using ImagePayload = std::shared_ptr<Media::ImageBuffer>;

// The render request kind of the preview, which commands 0 and 1 stand for.
constexpr auto kPreviewTaskType = static_cast<Render::RenderTaskType>(1);

bool ownsPayload(std::int32_t type)
{
    return type == static_cast<std::int32_t>(EventCommandType::RethrowException) ||
           type == static_cast<std::int32_t>(EventCommandType::ShowException) ||
           type == static_cast<std::int32_t>(EventCommandType::ShowError) ||
           type == static_cast<std::int32_t>(EventCommandType::ClipboardImage);
}

void freePayload(std::int32_t type, std::intptr_t payload)
{
    if (payload == 0 || !ownsPayload(type))
        return;
    if (type == static_cast<std::int32_t>(EventCommandType::ShowError))
        delete reinterpret_cast<std::wstring*>(payload);
    else if (type == static_cast<std::int32_t>(EventCommandType::ClipboardImage))
        delete reinterpret_cast<ImagePayload*>(payload);
    else
        delete reinterpret_cast<std::exception*>(payload);
}

// Holds a queued command's payload until the command takes it, and frees a
// payload the command owns when the command is dropped unrun (no main
// thread, or the application ended first).
class PayloadHolder {
public:
    PayloadHolder(std::int32_t type, std::intptr_t payload) : type_(type), payload_(payload) {}
    ~PayloadHolder() { freePayload(type_, payload_); }
    PayloadHolder(const PayloadHolder&) = delete;
    PayloadHolder& operator=(const PayloadHolder&) = delete;

    std::intptr_t take() { return std::exchange(payload_, 0); }

private:
    std::int32_t type_;
    std::intptr_t payload_;
};

Platform::MainDispatcher::Command makeCommand(EventCommandType type, std::intptr_t payload)
{
    const auto commandType = static_cast<std::int32_t>(type);
    auto holder = std::make_shared<PayloadHolder>(commandType, payload);
    return [commandType, holder] {
        EventService::processEventCommandMessage(EventService::current(), commandType, holder->take());
    };
}

// The carried exception's text; the heap object is freed on the way.
std::runtime_error takeException(std::intptr_t payload)
{
    std::unique_ptr<std::exception> carried(reinterpret_cast<std::exception*>(payload));
    return std::runtime_error(carried ? carried->what() : "");
}

} // namespace

EventService::EventService()
{
    EventService* expected = nullptr;
    if (!currentHub.compare_exchange_strong(expected, this))
        throw System::makeException("Event::EventService::EventService", "event service already exists", nullptr);
}

EventService::~EventService()
{
    EventService* expected = this;
    currentHub.compare_exchange_strong(expected, nullptr);
}

EventService* EventService::current()
{
    return currentHub.load();
}

void EventService::processEventCommandMessage(EventService* hub, std::int32_t type, std::intptr_t payload)
{
    switch (static_cast<std::uint32_t>(type)) {
    case 0:
        if (hub)
            hub->fire<VideoFrameReady>(kPreviewTaskType, static_cast<std::int32_t>(payload));
        break;
    case 1:
        if (hub)
            hub->fire<AudioBlockReady>(kPreviewTaskType, static_cast<std::int32_t>(payload));
        break;
    case 2:
        if (hub)
            hub->fire<WaveformReady>();
        break;
    case 3:
        // Leaves the main loop, which rethrows it to start-up's loop handler.
        throw takeException(payload);
    case 4:
        Dialog::showException(takeException(payload));
        break;
    case 5: {
        std::unique_ptr<std::wstring> text(reinterpret_cast<std::wstring*>(payload));
        // Shown as it stands: a percent sign in it is not a format directive.
        Dialog::showError(L"%ls", text ? text->c_str() : L"");
        break;
    }
    case 6: {
        // The image goes with the command once the handler has copied it.
        std::unique_ptr<ImagePayload> image(reinterpret_cast<ImagePayload*>(payload));
        if (image && *image && clipboardImageHandler())
            clipboardImageHandler()(**image);
        break;
    }
    case 7:
        if (outputFileEndHandler())
            outputFileEndHandler()();
        break;
    default:
        System::Log::warn("Event::EventService::processEventCommandMessage", "unknown EventCommandType.");
        break;
    }
}

bool EventService::postEventCommand(EventCommandType type, std::intptr_t payload)
{
    return Platform::MainDispatcher::post(makeCommand(type, payload));
}

bool EventService::sendEventCommand(EventCommandType type, std::intptr_t payload)
{
    return Platform::MainDispatcher::send(makeCommand(type, payload));
}

bool EventService::postException(EventCommandType type, const std::exception& exception)
{
    if (type != EventCommandType::RethrowException && type != EventCommandType::ShowException)
        return false;
    auto* copy = new std::runtime_error(exception.what());
    return postEventCommand(type, reinterpret_cast<std::intptr_t>(static_cast<std::exception*>(copy)));
}

bool EventService::postClipboardImage(std::shared_ptr<Media::ImageBuffer> image)
{
    if (!image)
        return false;
    auto* payload = new ImagePayload(std::move(image));
    return postEventCommand(EventCommandType::ClipboardImage, reinterpret_cast<std::intptr_t>(payload));
}

void EventService::setClipboardImageHandler(ClipboardImageHandler handler)
{
    clipboardImageHandler() = std::move(handler);
}

void EventService::setOutputFileEndHandler(OutputFileEndHandler handler)
{
    outputFileEndHandler() = std::move(handler);
}

} // namespace Event
