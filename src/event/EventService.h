#pragma once

// The event hub: the process-wide meeting point of the user interface.
// Sixteen lists of callbacks, one per kind of event; registrants append their
// callbacks once, when they are made, and whoever causes an event fires its
// list, calling every callback in registration order. The hub is used on the
// main thread only and has no lock.
//
// Worker threads reach the main thread through eight commands
// (EventCommandType): postEventCommand queues one for the main thread,
// sendEventCommand also waits until it has run, and processEventCommandMessage
// runs it there. Commands 6 and 7 call handlers that their owners install,
// each on its own, so installing one never removes the other.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <tuple>
#include <utility>

namespace Edit {
class Object;
}
namespace Media {
class ImageBuffer;
}
namespace Render {
// The kind of a render request; the render service defines its values
// (1 is the preview's request).
enum class RenderTaskType : std::int32_t;
} // namespace Render

namespace Event {

// The commands that worker threads send to the main thread.
enum class EventCommandType : std::int32_t {
    VideoFrame = 0,       // payload: frame number; fires list 6 with (1, frame)
    AudioBlock = 1,       // payload: integer; fires list 7 with (1, integer)
    WaveformLoaded = 2,   // payload: 0; fires list 8
    RethrowException = 3, // payload: heap std::exception, owned by the command; rethrown
    ShowException = 4,    // payload: heap std::exception, owned by the command; exception box
    ShowError = 5,        // payload: heap std::wstring, owned by the command; error box
    ClipboardImage = 6,   // payload: heap std::shared_ptr<Media::ImageBuffer>, owned by the command; clipboard
    OutputFileEnd = 7,    // payload: 0; ends an export
};

// What command 6 calls: start-up installs System::Clipboard::setImage.
using ClipboardImageHandler = std::function<void(const Media::ImageBuffer& image)>;
// What command 7 calls: the output service's outputFileEnd.
using OutputFileEndHandler = std::function<void()>;

class EventService {
public:
    // The lists by number; other parts of the program refer to these numbers.
    enum List : std::size_t {
        CursorFrame = 0,       // (frame)
        ViewRange = 1,         // (first frame, number of frames)
        SelectRange = 2,       // (first frame, last frame or -1)
        FocusObject = 3,       // (object, may be empty)
        SelectSection = 4,     // (section index)
        CurrentScene = 5,      // (scene id)
        VideoFrameReady = 6,   // (task type, frame)
        AudioBlockReady = 7,   // (task type, integer)
        WaveformReady = 8,     // ()
        ObjectsChanged = 9,    // (object, may be empty)
        LayersChanged = 10,    // ()
        SelectionChanged = 11, // ()
        BookmarksChanged = 12, // ()
        PlaybackChanged = 13,  // (playing)
        StartUp = 14,          // ()
        Exit = 15,             // ()
        ListCount = 16
    };

    using Signatures = std::tuple<void(std::int32_t frame), void(std::int32_t firstFrame, std::int32_t frameCount),
                                  void(std::int32_t firstFrame, std::int32_t lastFrame),
                                  void(const std::shared_ptr<Edit::Object>& object), void(std::int32_t sectionIndex),
                                  void(std::int32_t sceneId), void(Render::RenderTaskType type, std::int32_t frame),
                                  void(Render::RenderTaskType type, std::int32_t value), void(),
                                  void(const std::shared_ptr<Edit::Object>& object), void(), void(), void(),
                                  void(bool playing), void(), void()>;
    static_assert(std::tuple_size_v<Signatures> == ListCount);

    template <std::size_t N>
    using Callback = std::function<std::tuple_element_t<N, Signatures>>;

    template <std::size_t N>
    struct Entry {
        std::int32_t id; // always 0; nothing reads it
        Callback<N> callback;
    };

    // Sixteen empty lists. One hub exists at a time; a second throws the
    // program's exception.
    EventService();
    ~EventService();
    EventService(const EventService&) = delete;
    EventService& operator=(const EventService&) = delete;

    // The hub that exists now, or null.
    static EventService* current();

    // Appends {0, callback} to list N. There is no removal.
    template <std::size_t N>
    void add(Callback<N> callback)
    {
        std::get<N>(lists_).push_back(Entry<N>{0, std::move(callback)});
    }

    // Calls every callback of list N in registration order. A callback that
    // throws stops the firing and the exception goes to the caller; an empty
    // callback throws std::bad_function_call. Callbacks appended while the
    // list fires are not called by that firing.
    template <std::size_t N, typename... Args>
    void fire(const Args&... args)
    {
        auto& list = std::get<N>(lists_);
        const std::size_t count = list.size();
        for (std::size_t index = 0; index < count; ++index)
            list[index].callback(args...);
    }

    template <std::size_t N>
    std::size_t size() const
    {
        return std::get<N>(lists_).size();
    }

    // Runs one command on the main thread (see EventCommandType). A type
    // outside 0..7 logs WARN "unknown EventCommandType." and leaves the
    // payload alone. The lists are those of hub; with no hub, commands 0 to 2
    // fire nothing. Command 3 throws the carried exception (a
    // std::runtime_error with its text) to the caller, which lets it leave
    // the main loop.
    static void processEventCommandMessage(EventService* hub, std::int32_t type, std::intptr_t payload);

    // Queues a command for the main thread, where processEventCommandMessage
    // runs it with the hub that exists then; returns at once. The payload of
    // commands 3 to 6 belongs to the command from here on and is freed
    // even when the command never runs. False when there is no main thread
    // to run it.
    static bool postEventCommand(EventCommandType type, std::intptr_t payload);
    // As postEventCommand, but waits until the main thread has run the
    // command. The main thread must not wait for the sender meanwhile, so
    // no render worker sends: the main thread waits for their queues. True
    // when the command ran.
    static bool sendEventCommand(EventCommandType type, std::intptr_t payload);
    // Posts command 6 with the image; the command keeps it until the
    // clipboard handler has taken it (or the command is dropped unrun).
    // Never waits for the main thread. An empty image posts nothing (false).
    static bool postClipboardImage(std::shared_ptr<Media::ImageBuffer> image);

    // Hands a copy of the exception (its text) to the main thread with
    // command 3 or 4 (any other type posts nothing and gives false).
    static bool postException(EventCommandType type, const std::exception& exception);

    // Install what command 6 or command 7 calls (main thread); an empty
    // function makes the command do nothing. Each setter touches only its
    // own command.
    static void setClipboardImageHandler(ClipboardImageHandler handler);
    static void setOutputFileEndHandler(OutputFileEndHandler handler);

private:
    template <std::size_t... N>
    static auto makeLists(std::index_sequence<N...>) -> std::tuple<std::deque<Entry<N>>...>;

    // Deques, so that appending while a list fires moves no entry.
    decltype(makeLists(std::make_index_sequence<ListCount>())) lists_;
};

} // namespace Event
