/*
 * Checks the event hub by two routes: callback lists are fired directly on the fixture's hub, and
 * numbered commands reach those lists, a dialog or a handler. Some tests call
 * processEventCommandMessage with a raw number and payload, so the effect is there on return.
 * Others post from a worker, join it, and then let the main thread handle events, since a posted
 * command runs only there. The clipboard, export and dialog hooks are static and outlive the hub,
 * so the fixture clears them after each test.
 */
#include "event/EventService.h"

#include "dialog/ErrorDialog.h"
#include "event/EventInstance.h"
#include "event/MainLoopSupport.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace Render {
// The render service's request kinds; only the preview's (1) matters here.
enum class RenderTaskType : std::int32_t { Preview = 1 };
} // namespace Render

namespace Media {
// Stands for the image the clipboard command carries; the hub never looks
// into it.
class ImageBuffer {
public:
    int marker = 0;
};
} // namespace Media

namespace {

using namespace std::chrono_literals;
using Event::EventCommandType;
using Event::EventService;
using MainLoopTest::MessageBoxRecorder;
using MainLoopTest::processEventsUntil;
using MainLoopTest::runMainLoop;
using TestSupport::LogCapture;

// Each test gets a new fixture, so its hub starts with empty lists. GoogleTest destroys one
// fixture before it builds the next, which the hub needs: a second one alive at the same time
// throws.
class EventServiceTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        // The handlers capture locals of the test body by reference. Those are gone once the body
        // returns, so a handler left installed would write to dead stack memory when a later test
        // runs its command.
        EventService::setClipboardImageHandler({});
        EventService::setOutputFileEndHandler({});
        Dialog::setErrorDialogHooks({});
    }

    EventService hub;
};

// Gives a test public access to the hub that an EventInstance finds for itself, without being
// handed one.
class Registrant : public Event::EventInstance {
public:
    EventService* hub() const { return getEventService(); }
};

TEST_F(EventServiceTest, OneHubAtATimeIsReachedByItsInstances)
{
    EXPECT_EQ(EventService::current(), &hub);
    EXPECT_EQ(Registrant().hub(), &hub);
    LogCapture log;
    // The failed constructor must not disturb the registration: the line after this one still
    // finds the fixture's hub as the current one.
    EXPECT_THROW(EventService second, std::runtime_error);
    EXPECT_EQ(EventService::current(), &hub);
}

TEST_F(EventServiceTest, ListFiresEveryCallbackInRegistrationOrder)
{
    std::vector<std::string> calls;
    hub.add<EventService::PlaybackChanged>([&](bool playing) { calls.push_back(playing ? "a:on" : "a:off"); });
    hub.add<EventService::PlaybackChanged>([&](bool playing) { calls.push_back(playing ? "b:on" : "b:off"); });
    hub.add<EventService::CurrentScene>([&](std::int32_t scene) { calls.push_back("scene " + std::to_string(scene)); });

    // One firing goes through the whole list before the next starts, so true gives "a:on", "b:on"
    // and only then false gives "a:off", "b:off". The scene callback sits in a list of its own and
    // sees only the 4.
    hub.fire<EventService::PlaybackChanged>(true);
    hub.fire<EventService::PlaybackChanged>(false);
    hub.fire<EventService::CurrentScene>(4);
    hub.fire<EventService::Exit>(); // an empty list

    EXPECT_EQ(calls, (std::vector<std::string>{"a:on", "b:on", "a:off", "b:off", "scene 4"}));
    EXPECT_EQ(hub.size<EventService::PlaybackChanged>(), 2u);
    EXPECT_EQ(hub.size<EventService::Exit>(), 0u);
}

TEST_F(EventServiceTest, ThrowingCallbackStopsTheFiringAndReachesTheFirer)
{
    std::vector<int> calls;
    hub.add<EventService::LayersChanged>([&] { calls.push_back(1); });
    // The hub does not catch this for the firer: the exception leaves fire at the second callback,
    // the third is not reached, and calls holds just 1.
    hub.add<EventService::LayersChanged>([] { throw std::runtime_error("layer"); });
    hub.add<EventService::LayersChanged>([&] { calls.push_back(3); });

    EXPECT_THROW(hub.fire<EventService::LayersChanged>(), std::runtime_error);
    EXPECT_EQ(calls, (std::vector<int>{1}));
}

TEST_F(EventServiceTest, EmptyCallbackThrowsBadFunctionCall)
{
    // nullptr becomes an empty std::function. Registering it is accepted; the error shows up only
    // when the list is fired.
    hub.add<EventService::StartUp>(nullptr);
    EXPECT_THROW(hub.fire<EventService::StartUp>(), std::bad_function_call);
}

TEST_F(EventServiceTest, CallbackAddedWhileItsListFiresWaitsForTheNextFiring)
{
    int late = 0;
    // The callback grows the very list that is being fired. The first firing runs one entry and
    // adds a second, so late stays 0. The second firing runs both, so late becomes 1, and a third
    // entry is added for later.
    hub.add<EventService::Exit>([&] { hub.add<EventService::Exit>([&] { ++late; }); });
    hub.fire<EventService::Exit>();
    EXPECT_EQ(late, 0);
    hub.fire<EventService::Exit>();
    EXPECT_EQ(late, 1);
}

TEST_F(EventServiceTest, UnknownCommandTypeLogsAWarningAndLeavesThePayloadAlone)
{
    int fired = 0;
    hub.add<EventService::VideoFrameReady>([&](Render::RenderTaskType, std::int32_t) { ++fired; });
    // A payload that must not be freed: freeing it would crash the run.
    int notOnTheHeap = 0;
    // 8 comes right after 7, the highest command number used in these tests; -1 and the largest
    // 32-bit value cover both far ends of the range.
    for (std::int32_t type : {8, -1, 0x7FFFFFFF}) {
        // A new capture for each round, so the count of one line below belongs to this type alone.
        LogCapture log;
        EventService::processEventCommandMessage(&hub, type, reinterpret_cast<std::intptr_t>(&notOnTheHeap));
        const auto lines = log.lines();
        ASSERT_EQ(lines.size(), 1u) << type;
        EXPECT_EQ(lines[0].type, &System::Log::Type::warning);
        EXPECT_EQ(lines[0].function, "Event::EventService::processEventCommandMessage");
        EXPECT_EQ(lines[0].message, "unknown EventCommandType.");
    }
    EXPECT_EQ(fired, 0);
}

TEST_F(EventServiceTest, CommandsZeroToTwoFireTheirListsWithThePreviewKind)
{
    // The digit before the colon only labels which list fired. Command 0 with payload 42 gives
    // "6:1,42": the first list, the preview kind as 1, then the payload as the frame.
    std::vector<std::string> calls;
    hub.add<EventService::VideoFrameReady>([&](Render::RenderTaskType type, std::int32_t frame) {
        calls.push_back("6:" + std::to_string(static_cast<int>(type)) + "," + std::to_string(frame));
    });
    hub.add<EventService::AudioBlockReady>([&](Render::RenderTaskType type, std::int32_t value) {
        calls.push_back("7:" + std::to_string(static_cast<int>(type)) + "," + std::to_string(value));
    });
    hub.add<EventService::WaveformReady>([&] { calls.push_back("8"); });

    struct Case {
        std::int32_t type;
        std::intptr_t payload;
        std::string expected;
    };
    // The -3 checks that a negative payload keeps its sign on the way from intptr_t to int32_t.
    // Command 2 has no argument to pass on, so its payload does not show up.
    const Case cases[] = {{0, 42, "6:1,42"}, {1, 7, "7:1,7"}, {2, 0, "8"}, {0, -3, "6:1,-3"}};
    for (const Case& command : cases) {
        // Emptied before each command, so the comparison also proves that no second list fired.
        calls.clear();
        EventService::processEventCommandMessage(&hub, command.type, command.payload);
        EXPECT_EQ(calls, (std::vector<std::string>{command.expected})) << command.type;
    }
}

TEST_F(EventServiceTest, PostedCommandRunsOnTheMainThreadWithTheCurrentHub)
{
    std::vector<std::int32_t> frames;
    bool onMainThread = false;
    // The callback runs while this thread handles events, and the worker has been joined by then,
    // so frames and onMainThread need no lock.
    hub.add<EventService::VideoFrameReady>([&](Render::RenderTaskType, std::int32_t frame) {
        onMainThread = Platform::MainDispatcher::isMainThread();
        frames.push_back(frame);
    });
    // The poster names no hub; the command has to find the current one when it runs.
    std::thread renderer([] { EXPECT_TRUE(EventService::postEventCommand(EventCommandType::VideoFrame, 42)); });
    renderer.join();
    ASSERT_TRUE(processEventsUntil([&] { return !frames.empty(); }, 30s));
    EXPECT_EQ(frames, (std::vector<std::int32_t>{42}));
    EXPECT_TRUE(onMainThread);
}

TEST_F(EventServiceTest, CommandThreeFromAWorkerEndsTheMainLoopWithItsException)
{
    std::thread worker(
        [] { EXPECT_TRUE(EventService::postException(EventCommandType::RethrowException, std::runtime_error("x"))); });
    worker.join();
    // The exception was made on the worker, yet it must arrive here with its own type and text: a
    // copy cut down to std::exception would miss this catch.
    try {
        runMainLoop(30s);
        FAIL() << "the main loop ended without the worker's exception";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "x");
    }
}

TEST_F(EventServiceTest, CommandFourShowsTheExceptionBoxAndTheLoopGoesOn)
{
    struct Case {
        bool mainWindow;
        std::uint32_t style;
        int stops;
    };
    // With a main window the style is 0x10 and the stop hook runs once. Without one the style is
    // 0x2010, which is 0x10 plus the bit 0x2000, the box has no owner and the stop hook is not
    // called.
    for (const Case& example : {Case{true, 0x10, 1}, Case{false, 0x2010, 0}}) {
        int stops = 0;
        Dialog::setErrorDialogHooks({[&] { return example.mainWindow; }, [&] { ++stops; }, nullptr});
        // Must exist before the loop runs: without a recorder, the default sink turns any box into
        // a test failure. It lives for one round, so each round counts its own boxes.
        MessageBoxRecorder boxes;
        LogCapture log;

        std::thread worker([] {
            EventService::postException(EventCommandType::ShowException, std::runtime_error("boom"));
            // Commands of one thread run in the order they were posted, so the box is handled
            // before this quit. Getting 0 back shows that the shown exception did not end the
            // loop.
            Platform::MainDispatcher::postQuit(0);
        });
        worker.join();
        EXPECT_EQ(runMainLoop(30s), 0);

        const auto shown = boxes.requests();
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].title, "Vomira Skorva2 [2.0beta14] : Application Exception");
        EXPECT_EQ(shown[0].text, "boom");
        EXPECT_EQ(shown[0].style, example.style);
        EXPECT_EQ(shown[0].ownedByMainWindow, example.mainWindow);
        EXPECT_EQ(stops, example.stops);

        const auto lines = log.lines();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].type, &System::Log::Type::error);
        EXPECT_EQ(lines[0].function, "Dialog::showException");
        EXPECT_EQ(lines[0].message, "show exception dialog.\nboom");
    }
}

TEST_F(EventServiceTest, CommandFiveShowsTheTextAsItStandsWhileThePosterGoesOn)
{
    MessageBoxRecorder boxes;
    LogCapture log;
    std::atomic<bool> posterDone{false};
    std::thread poster([&] {
        // The text travels as a heap pointer inside the payload and belongs to the command from
        // here on. The "%s" in it would be altered if the text were ever used as a format string.
        EXPECT_TRUE(EventService::postEventCommand(EventCommandType::ShowError,
                                                   reinterpret_cast<std::intptr_t>(new std::wstring(L"abc 100%s"))));
        posterDone = true;
    });
    poster.join();
    // The poster finished before the main thread handled anything.
    EXPECT_TRUE(posterDone.load());
    // Joining the poster has already shown that posting does not wait. No box exists yet because
    // this thread has handled no events.
    EXPECT_TRUE(boxes.requests().empty());

    ASSERT_TRUE(processEventsUntil([&] { return !boxes.requests().empty(); }, 30s));
    const auto shown = boxes.requests();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].title, "Vomira Skorva2");
    EXPECT_EQ(shown[0].text, "abc 100%s");
    EXPECT_EQ(shown[0].style, 0x2010u);
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0].function, "Dialog::showError");
    EXPECT_EQ(log.lines()[0].message, "show error dialog.\nabc 100%s");
}

TEST_F(EventServiceTest, TwoErrorsPostedInQuickSuccessionAreShownOnceEachInOrder)
{
    MessageBoxRecorder boxes;
    LogCapture log;
    std::thread poster([] {
        EventService::postEventCommand(EventCommandType::ShowError,
                                       reinterpret_cast<std::intptr_t>(new std::wstring(L"first")));
        EventService::postEventCommand(EventCommandType::ShowError,
                                       reinterpret_cast<std::intptr_t>(new std::wstring(L"second")));
        // Posted last by the same thread, so both errors are handled before the loop ends.
        Platform::MainDispatcher::postQuit(0);
    });
    poster.join();
    EXPECT_EQ(runMainLoop(30s), 0);
    const auto shown = boxes.requests();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].text, "first");
    EXPECT_EQ(shown[1].text, "second");
}

// The image command is posted, never sent: a worker that hands an image to
// the clipboard goes on at once, even while the main thread waits for that
// worker (as the player's stop waits for the video worker's queue); the
// command owns the image until the handler has taken it.
TEST_F(EventServiceTest, CommandSixIsPostedAndOwnsItsImageUntilTheHandlerTookIt)
{
    auto image = std::make_shared<Media::ImageBuffer>();
    image->marker = 42;
    // Observes the image without keeping it alive, so the checks below can tell when the last
    // owner lets go.
    std::weak_ptr<Media::ImageBuffer> watch = image;
    int receivedMarker = 0;
    bool onMainThread = false;
    bool aliveInHandler = false;
    EventService::setClipboardImageHandler([&](const Media::ImageBuffer& sent) {
        onMainThread = Platform::MainDispatcher::isMainThread();
        receivedMarker = sent.marker;
        aliveInHandler = !watch.expired();
    });

    std::mutex queueMutex;
    std::condition_variable queueDone;
    bool workerDone = false;
    // The image is moved through the worker into the command, so no reference stays behind in this
    // test. The lambda must be mutable, since a captured value could not be moved out otherwise.
    std::thread renderer([&, image = std::move(image)]() mutable {
        EXPECT_TRUE(EventService::postClipboardImage(std::move(image)));
        std::lock_guard lock(queueMutex);
        workerDone = true;
        queueDone.notify_all();
    });
    // The main thread waits for the worker before it runs any command: with
    // a waiting send this never ends.
    {
        std::unique_lock lock(queueMutex);
        // The predicate covers a worker that finished, and notified, before this wait began.
        ASSERT_TRUE(queueDone.wait_for(lock, 30s, [&] { return workerDone; }));
    }
    renderer.join();
    EXPECT_FALSE(watch.expired()) << "the command must keep the image until it runs";
    // The marker changes from 0 to 42 only in the handler, so a nonzero value tells that the
    // command ran.
    EXPECT_TRUE(processEventsUntil([&] { return receivedMarker != 0; }, 30s));
    EXPECT_EQ(receivedMarker, 42);
    EXPECT_TRUE(onMainThread);
    EXPECT_TRUE(aliveInHandler);
    EXPECT_TRUE(watch.expired()) << "the command frees the image after the clipboard took it";
    // A null image is refused when it is posted, and no command is queued for it.
    EXPECT_FALSE(EventService::postClipboardImage(nullptr));
}

TEST_F(EventServiceTest, CommandSixWithoutHandlerStillFreesItsImage)
{
    auto image = std::make_shared<Media::ImageBuffer>();
    std::weak_ptr<Media::ImageBuffer> watch = image;
    // The payload is a pointer to a heap shared_ptr, not to the image. Processing must delete that
    // shared_ptr even with no handler set; it holds the last reference, so watch expires.
    auto* payload = new std::shared_ptr<Media::ImageBuffer>(std::move(image));
    EXPECT_NO_THROW(EventService::processEventCommandMessage(&hub, 6, reinterpret_cast<std::intptr_t>(payload)));
    EXPECT_TRUE(watch.expired());
    // A payload of 0 carries no image and must be ignored rather than dereferenced.
    EXPECT_NO_THROW(EventService::processEventCommandMessage(&hub, 6, 0));
}

// Each command has its own setter: the output service installing and
// removing its end handler leaves the clipboard handler in place.
TEST_F(EventServiceTest, CommandSevenEndsTheExportAndItsHandlerLeavesCommandSixAlone)
{
    int images = 0;
    EventService::setClipboardImageHandler([&](const Media::ImageBuffer&) { ++images; });
    int ends = 0;
    EventService::setOutputFileEndHandler([&] { ++ends; });
    EventService::processEventCommandMessage(&hub, 7, 0);
    EXPECT_EQ(ends, 1);
    EventService::setOutputFileEndHandler({});
    // With its handler removed, command 7 still counts as known and does nothing, so ends stays at
    // 1.
    EXPECT_NO_THROW(EventService::processEventCommandMessage(&hub, 7, 0));
    EXPECT_EQ(ends, 1);
    auto* payload = new std::shared_ptr<Media::ImageBuffer>(std::make_shared<Media::ImageBuffer>());
    EventService::processEventCommandMessage(&hub, 6, reinterpret_cast<std::intptr_t>(payload));
    EXPECT_EQ(images, 1);
}

TEST_F(EventServiceTest, PostExceptionTakesOnlyTheExceptionCommands)
{
    // ShowError carries a text as its payload, so an exception object under that number would be
    // misread. postException refuses it and returns false.
    EXPECT_FALSE(EventService::postException(EventCommandType::ShowError, std::runtime_error("not a text")));
    // The condition stays false, so events are handled for the full 20 ms. Had the refused command
    // been queued after all, it would run here.
    EXPECT_NO_THROW(MainLoopTest::processEventsUntil([] { return false; }, 20ms));
}

} // namespace
