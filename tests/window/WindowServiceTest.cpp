// The window service: its single top-level window and the placement it keeps
// in section "Window", the main loop's wait handles, the close question, the
// painting of the empty window (background, frame, footer) read back with
// PIL, the style brushes and bitmaps, and the footer's texts and progress.
#include "window/WindowService.h"

#include "edit/EditService.h"
#include "edit/Scene.h"
#include "edit/UpdateSection.h"
#include "event/EventService.h"
#include "media/Direct2DService.h"
#include "media/ImageService.h"
#include "platform/Draw2D.h"
#include "platform/MainDispatcher.h"
#include "resource/DrawingResource.h"
#include "setting/SettingService.h"
#include "system/Log.h"
#include "undo/UndoService.h"
#include "window/WindowClient.h"
#include "window/WindowMouseService.h"

#include "event/MainLoopSupport.h"
#include "media/RecordingDrawTarget.h"
#include "setting/SettingTestEnvironment.h"
#include "support/PythonOracle.h"
#include "support/TempFolder.h"
#include "support/ThrownText.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <stdexcept>

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// The limit passed to each main-loop run and event wait in these tests; the direct poll on the
// timer further down has its own limit of 5000 ms.
constexpr auto kLimit = std::chrono::seconds(20);

// The style, the image service and the window: what every test here needs.
class WindowTest : public ::testing::Test {
protected:
    // The members are built before this body runs, so the environment, metrics and image service
    // come up under whatever log handler was set before; the empty handler covers what follows,
    // until the destructor sets it back to null.
    WindowTest()
    {
        System::Log::setHandler([](const System::Log::Type&, const char*, const char*) {});
    }
    // Reverse member order would destroy the window first anyway. The explicit resets make room
    // for one step in between: messages still pending run after the window is gone but while the
    // settings and the image service still stand.
    ~WindowTest() override
    {
        window.reset();
        // A message handler's failure kept while no loop ran ends here.
        try {
            // An exception that leaves a destructor ends the process, so a kept failure is caught
            // here instead of taking the whole test run down.
            Platform::MainDispatcher::processEvents();
        } catch (const std::exception&) {
        }
        settings.reset();
        System::Log::setHandler(nullptr);
    }

    void makeSettings() { settings = std::make_unique<Setting::SettingService>(metrics); }
    // Makes the settings only when none exist, which lets CloseTest make them earlier, ahead of
    // its other services. Tests that need their own ini or style text write it through the
    // environment before this call. Call it once per window: make_unique builds the new service
    // before the old one is released, and a second live service throws.
    Window::WindowService& open()
    {
        if (!settings)
            makeSettings();
        window = std::make_unique<Window::WindowService>();
        return *window;
    }

    // Declaration order is construction order: the folders and metrics precede the settings that
    // are made from them, and the image service stands before a window can be opened.
    SettingTest::SettingEnvironment environment;
    SettingTest::FakeMetrics metrics;
    std::unique_ptr<Setting::SettingService> settings;
    Media::ImageService images;
    std::unique_ptr<Window::WindowService> window;
};

// ---------------------------------------------------------------- the window

TEST_F(WindowTest, OpensOneTitledWindowAndRefusesASecondService)
{
    Window::WindowService& service = open();
    EXPECT_EQ(Window::WindowService::current(), &service);
    EXPECT_TRUE(service.getMainWindow().isVisible());
    EXPECT_EQ(service.getMainWindow().getTitle(), "Vomira Skorva2");
    EXPECT_EQ(service.title, L"Vomira Skorva2");
    EXPECT_THROW(Window::WindowService second, std::runtime_error);
    // The constructor that threw must not have replaced or cleared the registered service; only
    // the reset below does that.
    EXPECT_EQ(Window::WindowService::current(), &service);
    window.reset();
    EXPECT_EQ(Window::WindowService::current(), nullptr);
}

TEST_F(WindowTest, IsADepthZeroMouseTargetOverTheWholeClient)
{
    // The hit rectangle has to follow the client size, so the test resizes first and then expects
    // 640 by 480 rather than the size at opening.
    Window::WindowService& service = open();
    service.resize(640, 480);
    ASSERT_NE(service.hitRect, nullptr);
    EXPECT_EQ(service.depth, 0);
    EXPECT_EQ(service.hitRect->width, 640);
    EXPECT_EQ(service.hitRect->height, 480);
}

// Section "Window" as Python's configparser reads the written main ini.
std::string windowSection(const std::filesystem::path& ini)
{
    // The path travels through standard input, so it needs no quoting inside the script. The keys
    // are printed in a fixed order whatever their order in the file, and print adds the newline
    // that the expected strings end with.
    return TestSupport::runPython(
        "import configparser, sys\n"
        "c = configparser.ConfigParser()\n"
        "c.read(sys.stdin.read().strip(), encoding='utf-8')\n"
        "w = c['Window']\n"
        "print(' '.join(k + '=' + w[k] for k in ('x', 'y', 'w', 'h', 'zoom')))\n",
        ini.string());
}

TEST_F(WindowTest, WithoutAWindowSectionTheDefaultPlacementIsUsedAndWrittenBack)
{
    Window::WindowService& service = open();
    const Window::WindowService::Placement& placement = service.getPlacement();
    EXPECT_EQ(placement.x, 0);
    EXPECT_EQ(placement.y, 0);
    EXPECT_EQ(placement.w, 1280);
    EXPECT_EQ(placement.h, 720);
    EXPECT_EQ(placement.zoom, 0);
    // The order matters: the service goes first, then the settings, which outlive it, write the
    // ini file, and only then does Python read it.
    window.reset();
    settings->saveMainIni();
    EXPECT_EQ(windowSection(environment.mainIniPath()), "x=0 y=0 w=1280 h=720 zoom=0\n");
}

TEST_F(WindowTest, AMaximisedWindowClosedKeepsZoomAndTheRestoredPlacement)
{
    // The values differ from the defaults 0, 0, 1280 and 720, so a width of 700 below shows that
    // the section was really read.
    SettingTest::SettingEnvironment::writeFile(environment.mainIniPath(),
                                               "[Window]\r\nx=40\r\ny=30\r\nw=700\r\nh=500\r\nzoom=0\r\n");
    Window::WindowService& service = open();
    Platform::MainWindow& main = service.getMainWindow();
    EXPECT_EQ(service.getPlacement().w, 700);
    main.show(true);
    // The new zoom state is waited for by running events, and the test stops here if it never
    // comes, since the close below must find the window maximised.
    ASSERT_TRUE(MainLoopTest::processEventsUntil([&] { return service.getPlacement().zoom == 1; }, kLimit));
    // Closing asks nothing without a project to lose and ends the loop.
    Platform::MainDispatcher::post([&] { main.requestClose(); });
    EXPECT_EQ(MainLoopTest::runMainLoop(kLimit), 0);
    EXPECT_TRUE(main.isDestroyed());
    window.reset();
    settings->saveMainIni();
    // Only zoom differs from the section written at the start: the maximised size must not
    // overwrite x, y, w and h, which keep the restored placement.
    EXPECT_EQ(windowSection(environment.mainIniPath()), "x=40 y=30 w=700 h=500 zoom=1\n");
}

TEST_F(WindowTest, TheMinimumTrackingSizeIs256)
{
    Window::WindowService& service = open();
    Platform::MainWindow::MinMaxInfo limits;
    // The address of the structure travels as lParam and the handler fills it in place; the answer
    // 0 says that the message was handled.
    EXPECT_EQ(service.procMessage(&service.getMainWindow(), Platform::MainWindow::kGetMinMaxInfo, 0,
                                  reinterpret_cast<std::intptr_t>(&limits)),
              0);
    EXPECT_EQ(limits.minTrackWidth, 256);
    EXPECT_EQ(limits.minTrackHeight, 256);
}

// ---------------------------------------------------------------- close

class CloseTest : public WindowTest {
protected:
    // The base constructor has run by now, but no window exists yet. The settings come first, then
    // the event, undo and edit services, and the window last, so that it opens with all of them in
    // place; open() finds the settings and keeps them.
    CloseTest()
    {
        makeSettings();
        hub = std::make_unique<Event::EventService>();
        undo = std::make_unique<Undo::UndoService>();
        edit = std::make_unique<Edit::EditService>();
        open();
    }
    // Runs before the base destructor: the window goes first, then the services in reverse order
    // of their making. The base then finds the window already null and processes the pending
    // messages with only the settings and the image service left.
    ~CloseTest() override
    {
        window.reset();
        edit.reset();
        undo.reset();
        hub.reset();
    }
    // Creates one object and records it as an undo step, after which isModified() holds. The undo
    // step is begun before the push, and updateLayer is set while the section is still open,
    // because the section ends with this function.
    void makeUnsavedChange()
    {
        Edit::UpdateSection scope(*edit);
        scope.beginUndo();
        undo->pushObjectCreate(edit->getCurrentScene()->createObject(0, 0, 9));
        scope.updateLayer = true;
    }
    // Hands kClose straight to the window procedure and returns its answer, without the detour
    // over requestClose() that the next test takes. The question is therefore asked and answered
    // before this returns.
    std::intptr_t close()
    {
        return Window::WindowService::windowProc(&window->getMainWindow(), Platform::MainWindow::kClose, 0, 0);
    }

    std::unique_ptr<Event::EventService> hub;
    std::unique_ptr<Undo::UndoService> undo;
    std::unique_ptr<Edit::EditService> edit;
};

TEST_F(CloseTest, UnsavedWorkAndCancelKeepTheWindowAndTheLoop)
{
    makeUnsavedChange();
    ASSERT_TRUE(undo->isModified());
    {
        // The inner block ends this recorder, and with it the Cancel answer, before the recorder
        // that answers OK is made below.
        MainLoopTest::MessageBoxRecorder boxes(Platform::MessageBox::kAnswerCancel);
        EXPECT_EQ(close(), 0);
        ASSERT_EQ(boxes.requests().size(), 1u);
        EXPECT_EQ(boxes.requests()[0].text, "現在の編集データは破棄されますがよろしいですか？");
    }
    EXPECT_FALSE(window->getMainWindow().isDestroyed());
    // The loop goes on: the next command runs and ends it.
    Platform::MainDispatcher::post([] { Platform::MainDispatcher::postQuit(7); });
    // A close ends the loop with 0, so the 7 proves that the posted command ended it and that no
    // quit was left over from the cancelled close.
    EXPECT_EQ(MainLoopTest::runMainLoop(kLimit), 7);

    // OK destroys the window, and the loop ends.
    MainLoopTest::MessageBoxRecorder boxes(Platform::MessageBox::kAnswerOk);
    // Posted so that the close happens inside the running loop, which then has to end by itself
    // with 0.
    Platform::MainDispatcher::post([this] { close(); });
    EXPECT_EQ(MainLoopTest::runMainLoop(kLimit), 0);
    EXPECT_TRUE(window->getMainWindow().isDestroyed());
    // This recorder is new, so the count covers the second close alone: one question, not a repeat
    // while the window is being destroyed.
    EXPECT_EQ(boxes.requests().size(), 1u);
}

TEST_F(CloseTest, TheWindowSystemsCloseButtonAsksToo)
{
    makeUnsavedChange();
    MainLoopTest::MessageBoxRecorder boxes(Platform::MessageBox::kAnswerOk);
    // Takes the route of the window's own close request instead of calling the procedure; the
    // question must still appear exactly once.
    Platform::MainDispatcher::post([this] { window->getMainWindow().requestClose(); });
    EXPECT_EQ(MainLoopTest::runMainLoop(kLimit), 0);
    EXPECT_EQ(boxes.requests().size(), 1u);
    EXPECT_TRUE(window->getMainWindow().isDestroyed());
}

TEST_F(WindowTest, AnExceptionInAMessageHandlerLeavesTheLoopNotQt)
{
    Window::WindowService& service = open();
    // A handler that throws inside Qt's loop: the paint of a style that lost
    // its background colour.
    settings->styleIni.getValueRef("Color", "Background").text = "nonsense";
    // A brush is kept once it is made, so the changed text alone would go unnoticed. Dropping the
    // kept resource makes the next paint read the key again and fail on it.
    service.styleBrushList.entries[Window::StyleBrushList::Background].resource.reset();
    // Only asks for a paint; the failure then arises while the loop below is running, and must
    // come out of runMainLoop with its message intact.
    service.getMainWindow().invalidate();
    EXPECT_THAT(TestSupport::thrownText([] { MainLoopTest::runMainLoop(kLimit); }),
                HasSubstr("ini file parameter invalid format(RGB) or undefined."));
}

// ---------------------------------------------------------------- wait handles

class EventFd {
public:
    // The counter starts at 0, which means not ready. Each write adds to it, and one read returns
    // the whole sum and sets it back to 0. Being non-blocking, a read at 0 fails at once instead
    // of hanging the loop.
    EventFd() : fd_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}
    ~EventFd() { ::close(fd_); }
    int fd() const { return fd_; }
    // An eventfd takes exactly eight bytes per write, the size of the 64-bit count, hence the
    // expected result 8.
    void signal(std::uint64_t count = 1) const { EXPECT_EQ(::write(fd_, &count, sizeof count), 8); }
    bool ready() const
    {
        // A timeout of 0 makes this a mere look: it neither waits nor takes anything from the
        // counter, so asking does not change the answer.
        pollfd entry{fd_, POLLIN, 0};
        return ::poll(&entry, 1, 0) == 1;
    }

private:
    int fd_;
};

TEST_F(WindowTest, ASecondRegistrationKeepsTheFirstCallback)
{
    Window::WindowService& service = open();
    EventFd handle;
    std::vector<std::string> runs;
    service.addWaitHandle(handle.fd(), [&] {
        runs.push_back("first");
        Platform::MainDispatcher::postQuit(0);
    });
    // Same descriptor, other callback: the call is accepted without an error but has no effect, so
    // the list of runs below holds "first" alone.
    service.addWaitHandle(handle.fd(), [&] { runs.push_back("second"); });
    handle.signal();
    EXPECT_EQ(MainLoopTest::runMainLoop(kLimit), 0);
    EXPECT_THAT(runs, ElementsAre("first"));
    // The service lives until the fixture's destructor, while the descriptor is closed at the end
    // of this test. Removing it first keeps the service from watching a number that is closed or
    // already reused.
    service.removeWaitHandle(handle.fd());
}

TEST_F(WindowTest, AHandleCountingSeveralSignalsRunsOnceAndIsReset)
{
    Window::WindowService& service = open();
    EventFd counter;
    int runs = 0;
    service.addWaitHandle(counter.fd(), [&] {
        ++runs;
        // The quit is posted rather than called, so the loop takes at least one more step; a
        // handle still ready could then run again and raise the count to 2.
        Platform::MainDispatcher::post([] { Platform::MainDispatcher::postQuit(0); });
    });
    // One write of 5 leaves the counter at 5. That makes the handle ready once, not five times, so
    // a callback must not take its runs for the number of signals.
    counter.signal(5);
    EXPECT_EQ(MainLoopTest::runMainLoop(kLimit), 0);
    EXPECT_EQ(runs, 1);
    // The callback never reads the descriptor, so the service itself must have emptied the
    // counter.
    EXPECT_FALSE(counter.ready());
    service.removeWaitHandle(counter.fd());
}

TEST_F(WindowTest, AReadyTimerRunsItsCallbackOnceAndIsReset)
{
    Window::WindowService& service = open();
    const int timer = ::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    ASSERT_GE(timer, 0);
    // Armed and expired (several times, likely) before the loop looks.
    itimerspec period{};
    // 1000000 ns is 1 ms, for the first expiry and for the period after it.
    period.it_value.tv_nsec = 1000000;
    period.it_interval.tv_nsec = 1000000;
    ASSERT_EQ(::timerfd_settime(timer, 0, &period, nullptr), 0);
    pollfd entry{timer, POLLIN, 0};
    // Waits until the timer has expired at least once, so the handle is already ready when it is
    // registered.
    ASSERT_EQ(::poll(&entry, 1, 5000), 1);
    int runs = 0;
    service.addWaitHandle(timer, [&] {
        ++runs;
        // An all-zero value disarms the timer. Left running, its 1 ms period would soon make it
        // readable again and spoil the check after the loop.
        itimerspec off{};
        ::timerfd_settime(timer, 0, &off, nullptr);
        Platform::MainDispatcher::postQuit(0);
    });
    EXPECT_EQ(MainLoopTest::runMainLoop(kLimit), 0);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(::poll(&entry, 1, 0), 0);
    service.removeWaitHandle(timer);
    ::close(timer);
}

TEST_F(WindowTest, HandlesAddedOrRemovedInsideACallback)
{
    Window::WindowService& service = open();
    EventFd first, added, sentinel;
    std::vector<std::string> runs;
    service.addWaitHandle(first.fd(), [&] {
        runs.push_back("first begins");
        // Removes itself and adds another, both while it runs on its copy.
        service.removeWaitHandle(first.fd());
        service.addWaitHandle(added.fd(), [&] {
            runs.push_back("added");
            first.signal();
            sentinel.signal();
        });
        // Signalled while the first callback is still running, yet "added" must come after "first
        // ends": callbacks run one after another, never nested.
        added.signal();
        runs.push_back("first ends");
    });
    // Ends the loop. It is signalled only from the added callback, together with the removed
    // handle, so the loop goes on once more with that handle ready and must still pass it over.
    service.addWaitHandle(sentinel.fd(), [&] {
        runs.push_back("sentinel");
        Platform::MainDispatcher::postQuit(0);
    });
    first.signal();
    EXPECT_EQ(MainLoopTest::runMainLoop(kLimit), 0);
    // The removed handle, signalled again, never ran again.
    EXPECT_THAT(runs, ElementsAre("first begins", "first ends", "added", "sentinel"));
    // Still ready, because after the removal nobody reads its counter.
    EXPECT_TRUE(first.ready());
    EXPECT_FALSE(service.hasWaitHandle(first.fd()));
    // An unknown handle is ignored.
    service.removeWaitHandle(first.fd());
    // A number that was never a descriptor must be passed over just like one that was already
    // removed.
    service.removeWaitHandle(-5);
    service.removeWaitHandle(added.fd());
    service.removeWaitHandle(sentinel.fd());
}

TEST_F(WindowTest, AnEmptyCallbackThrowsOutOfTheLoop)
{
    Window::WindowService& service = open();
    EventFd handle;
    // The empty function is accepted at registration; calling it is what throws bad_function_call,
    // so the error shows only when the handle is signalled and the loop runs.
    service.addWaitHandle(handle.fd(), {});
    handle.signal();
    EXPECT_THROW(MainLoopTest::runMainLoop(kLimit), std::bad_function_call);
    service.removeWaitHandle(handle.fd());
}

// ---------------------------------------------------------------- painting

// The back buffer as PIL sees it: the colours (RRGGBB) of the named points
// and, for each row asked for, the length of the run of one colour from x 0.
std::string readBuffer(const Platform::ImageDrawTarget& buffer, const std::string& query)
{
    // Lives until the return expression is done, so the file is still there while Python reads it.
    TestSupport::TempFolder folder;
    const auto raw = folder.path() / "buffer.rgba";
    {
        // The inner block closes the stream, so all bytes are on disk before Python opens the
        // file.
        std::ofstream out(raw, std::ios::binary);
        // Written row by row because the stride may be larger than the pixels need, and PIL
        // expects no padding. At 1280 by 720 each row gives 5120 bytes, 3686400 in all.
        for (std::uint32_t y = 0; y < buffer.height(); ++y)
            out.write(reinterpret_cast<const char*>(buffer.bits() + y * buffer.stride()), buffer.width() * 4);
    }
    // Each query word is kind,x,y. Kind p gives the colour without its alpha; any other kind
    // counts equal pixels from the given x to the right, so "r,640,710" starts at 640. The script
    // is a format string: a literal brace added to it would have to be doubled.
    return TestSupport::runPython(fmt::format("import sys\n"
                                              "from PIL import Image\n"
                                              "im = Image.frombytes('RGBA', ({}, {}), open('{}', 'rb').read())\n"
                                              "out = []\n"
                                              "for word in sys.stdin.read().split():\n"
                                              "    kind, x, y = word.split(',')\n"
                                              "    x, y = int(x), int(y)\n"
                                              "    if kind == 'p':\n"
                                              "        out.append('%02x%02x%02x' % im.getpixel((x, y))[:3])\n"
                                              "    else:\n"
                                              "        first = im.getpixel((x, y))\n"
                                              "        n = 0\n"
                                              "        while x + n < im.width and im.getpixel((x + n, y)) == first:\n"
                                              "            n += 1\n"
                                              "        out.append(str(n))\n"
                                              "print(' '.join(out))\n",
                                              buffer.width(), buffer.height(), raw.string()),
                                  query);
}

TEST_F(WindowTest, AnEmptyWindowShowsTheFramedBackgroundAndTheFooter)
{
    Window::WindowService& service = open();
    service.resize(1280, 720);
    // Both sizes follow from the client: 1280 + 3 = 1283 and 720 - 19 = 701. The empty client at
    // the end gives 0 + 3 = 3 and 0 - 19 = -19 in the same way.
    EXPECT_EQ(service.layoutWidth, 1283);
    EXPECT_EQ(service.layoutHeight, 701);
    // The footer takes the lowest 24 rows: 720 - 24 = 696.
    EXPECT_EQ(service.getFooter().getTop(), 696);
    EXPECT_EQ(service.nestingCount, 0u);
    const Platform::ImageDrawTarget& buffer = service.getMainWindow().getBackBuffer();
    ASSERT_EQ(buffer.width(), 1280u);
    ASSERT_EQ(buffer.height(), 720u);
    // "Background" 202020 over (1, 0)-(1279, 696), framed in "WindowBorder"
    // 3c3c3c; the footer 1a1a1a from y 696 to the bottom.
    EXPECT_EQ(readBuffer(buffer, "p,1,0 p,640,300 p,1278,695 p,0,300 p,1279,300 p,640,696 p,640,719 p,0,719"),
              "202020 202020 202020 3c3c3c 3c3c3c 1a1a1a 1a1a1a 1a1a1a\n");

    // A progress of one half: the bar is 640 pixels of the second colour.
    service.setProgress(L"Saving...", nullptr, 0.5f);
    // 0.5 of 1280 is 640, so the first run covers x 0 to 639 and the second x 640 to 1279, again
    // 640 pixels. Row 710 lies inside the footer, and the last point shows the background
    // untouched. The buffer is read with no loop step between, so setProgress has painted by the
    // time it returns.
    EXPECT_EQ(readBuffer(buffer, "p,0,710 r,0,710 p,640,710 r,640,710 p,640,300"), "5aa0f0 640 3a78c0 640 202020\n");
    service.setProgress(L"", nullptr, 0.0f);
    // With no text and no progress the bar is gone, and one footer colour fills the full row of
    // 1280.
    EXPECT_EQ(readBuffer(buffer, "p,0,710 r,0,710"), "1a1a1a 1280\n");

    // A zero-sized client lays out in negative extents without failing.
    EXPECT_NO_THROW(service.resize(0, 0));
    EXPECT_EQ(service.layoutWidth, 3);
    EXPECT_EQ(service.layoutHeight, -19);
    EXPECT_EQ(service.nestingCount, 0u);
}

TEST_F(WindowTest, APaintIsOneOutermostDrawPass)
{
    Window::WindowService& service = open();
    service.resize(320, 200);
    TestSupport::RecordingDrawTarget recorder;
    service.target = &recorder;
    service.paintAll();
    // The recorder is a local and the window outlives it, so the target is put back before the
    // test ends.
    service.target = &service.getMainWindow().getBackBuffer();
    EXPECT_EQ(std::count(recorder.calls.begin(), recorder.calls.end(), "beginDraw"), 1);
    EXPECT_EQ(std::count(recorder.calls.begin(), recorder.calls.end(), "endDraw"), 1);
    EXPECT_EQ(recorder.calls.front(), "beginDraw");
    EXPECT_EQ(recorder.calls.back(), "endDraw");
}

// ---------------------------------------------------------------- brushes

TEST_F(WindowTest, TheBrushTableHas78EntriesOver71KeysAndMakesNothingBeforeUse)
{
    // A set drops repeated keys: 78 entries over 71 keys means that some entries share a key and
    // differ in what they take from it, as entries 11 and 12 do with their progress colour.
    std::set<std::string> keys;
    for (const auto& entry : Window::StyleBrushList::table)
        keys.insert(entry.key);
    EXPECT_EQ(Window::StyleBrushList::table.size(), 78u);
    EXPECT_EQ(keys.size(), 71u);
    EXPECT_STREQ(Window::StyleBrushList::table[9].key, "Border");
    EXPECT_STREQ(Window::StyleBrushList::table[44].key, "ObjectAudio");

    // A list made on its own, without a window, to show that building it creates no brush.
    Window::StyleBrushList list;
    for (const auto& entry : list.entries)
        EXPECT_EQ(entry.resource, nullptr);

    // A painted empty window made only what it drew.
    Window::WindowService& service = open();
    service.resize(200, 100);
    std::vector<std::size_t> made;
    // Walks the indices upwards, so the expected names stand in table order, not in the order of
    // drawing.
    for (std::size_t index = 0; index < Window::StyleBrushList::count; ++index)
        if (service.styleBrushList.entries[index].resource)
            made.push_back(index);
    EXPECT_THAT(made, ElementsAre(Window::StyleBrushList::Background, Window::StyleBrushList::WindowBorder,
                                  Window::StyleBrushList::Footer));
}

// Gives the colour of a solid entry. For a missing brush or one of another type it records a
// failure with the index and returns a default colour, so the calling test goes on.
Platform::ColorF solidColour(Window::StyleBrushList& list, std::size_t index)
{
    const auto* brush = dynamic_cast<const Platform::SolidColorBrush*>(list.get(index));
    EXPECT_NE(brush, nullptr) << index;
    return brush ? brush->color : Platform::ColorF{};
}

TEST_F(WindowTest, EntriesReadTheirItemsGradientsAndFades)
{
    // Written before open(), so the window starts with these colours. Two keys hold the same
    // three-colour list, which lets entries 50 and 34 show different uses of such a list.
    environment.writeUser("style.conf",
                          "[Color]\r\n"
                          "ObjectWaveform=ff0000,00ff00,0000ff\r\n"
                          "ObjectVideo=ff0000,00ff00,0000ff\r\n"
                          "FooterProgress=336699\r\n"
                          "ObjectAudio=00ff00,0000ff80\r\n"
                          "Border=00000080\r\n");
    Window::WindowService& service = open();
    Window::StyleBrushList& list = service.styleBrushList;

    // Entry 50 yields pure green, the middle one of the three colours.
    const Platform::ColorF second = solidColour(list, 50);
    EXPECT_EQ(second.r, 0.0f);
    EXPECT_EQ(second.g, 1.0f);
    EXPECT_EQ(second.b, 0.0f);
    const Platform::LinearGradientBrush* gradient = list.getGradient(34);
    ASSERT_NE(gradient, nullptr);
    ASSERT_EQ(gradient->stops.size(), 2u);
    // The two stops match the first and the last colour of the list, red and blue; three colours
    // do not make three stops.
    EXPECT_EQ(gradient->stops[0].color.r, 1.0f);
    EXPECT_EQ(gradient->stops[1].color.b, 1.0f);
    EXPECT_EQ(gradient->stops[1].color.r, 0.0f);
    EXPECT_EQ(gradient->start.x, 0.0f);
    // Start and end share x 0, so the gradient does not run sideways.
    EXPECT_EQ(gradient->end.x, 0.0f);

    // One colour serves both progress items.
    const Platform::ColorF item0 = solidColour(list, 11);
    const Platform::ColorF item1 = solidColour(list, 12);
    EXPECT_EQ(item0.r, item1.r);
    EXPECT_EQ(item0.b, item1.b);
    // The one colour 336699 has green 0x66, which is 102, and 102 / 255 = 0.4.
    EXPECT_FLOAT_EQ(item1.g, 0x66 / 255.0f);

    // The fade runs from transparent to the last colour's own alpha.
    const Platform::LinearGradientBrush* fade = list.getGradient(44);
    ASSERT_NE(fade, nullptr);
    // Entry 44 reads ObjectAudio, here 00ff00,0000ff80. Both ends concern the last colour: the
    // first stop is already blue but with alpha 0, and the second has alpha 0x80, which is 128 /
    // 255, about 0.502.
    EXPECT_EQ(fade->stops[0].color.a, 0.0f);
    EXPECT_EQ(fade->stops[0].color.b, 1.0f);
    EXPECT_FLOAT_EQ(fade->stops[1].color.a, 128.0f / 255.0f);

    // The half border.
    EXPECT_FLOAT_EQ(solidColour(list, 9).a, 0.5f * 128.0f / 255.0f);
    // Border is 00000080 here: this entry keeps the alpha of about 0.502, while entry 9 above
    // takes half of it, about 0.251.
    EXPECT_FLOAT_EQ(solidColour(list, 6).a, 128.0f / 255.0f);
}

TEST_F(WindowTest, AMissingBackgroundFailsThePaintUntilTheKeyIsSet)
{
    // Neither the user's style nor the shipped one has the key.
    std::string style = SettingTest::SettingEnvironment::readFile(environment.install / "style.conf");
    const auto line = style.find("Background=202020");
    ASSERT_NE(line, std::string::npos);
    // The + 1 takes the line's newline along, so no empty line stays behind. The assertion above
    // guarantees a valid start.
    style.erase(line, style.find('\n', line) - line + 1);
    environment.writeShipped("style.conf", style);
    Window::WindowService& service = open();
    // The window's own first paint failed already; that failure waits for
    // the loop and is taken here.
    try {
        Platform::MainDispatcher::processEvents();
    } catch (const std::exception&) {
    }
    EXPECT_THAT(TestSupport::thrownText([&] { service.paintAll(); }),
                HasSubstr("ini file parameter invalid format(RGB) or undefined."));
    // The paint was left by an exception, yet the nesting count must be back at 0, or the next
    // paint would not count as the outermost one.
    EXPECT_EQ(service.nestingCount, 0u);
    // A failed brush stays null instead of being kept as a failure, which is why the key set below
    // works without any reset of the entry.
    EXPECT_EQ(service.styleBrushList.entries[0].resource, nullptr);

    settings->styleIni.getValueRef("Color", "Background").text = "102030";
    service.resize(64, 64);
    EXPECT_NO_THROW(service.paintAll());
    EXPECT_EQ(readBuffer(service.getMainWindow().getBackBuffer(), "p,10,10"), "102030\n");
}

// ---------------------------------------------------------------- bitmaps

TEST_F(WindowTest, TheBitmapsAreTheProgramsPicturesInTableOrder)
{
    Window::WindowService& service = open();
    EXPECT_THAT(std::vector<std::uint32_t>(Window::StyleBitmapList::resourceIds.begin(),
                                           Window::StyleBitmapList::resourceIds.begin() + 5),
                ElementsAre(136u, 138u, 137u, 133u, 134u));
    for (const auto& entry : service.styleBitmapList.entries)
        EXPECT_EQ(entry.resource, nullptr);
    // Entries are loaded on first use, so each one is fetched here. The 32 by 32 size checked in
    // this loop is also what the pixel comparison below relies on.
    for (std::size_t index = 0; index < Window::StyleBitmapList::count; ++index) {
        const Platform::Bitmap* bitmap = service.styleBitmapList.get(index);
        ASSERT_NE(bitmap, nullptr) << index;
        EXPECT_EQ(bitmap->width(), 32u) << index;
        EXPECT_EQ(bitmap->height(), 32u) << index;
    }
    // The three camera pictures (green, white, grey) are three pictures.
    auto samePixels = [&](std::size_t a, std::size_t b) {
        for (std::uint32_t y = 0; y < 32; ++y)
            for (std::uint32_t x = 0; x < 32; ++x)
                if (service.styleBitmapList.get(a)->pixel(x, y) != service.styleBitmapList.get(b)->pixel(x, y))
                    return false;
        return true;
    };
    // All three pairs are needed: from the first two differences alone, pictures 0 and 2 could
    // still be the same.
    EXPECT_FALSE(samePixels(0, 1));
    EXPECT_FALSE(samePixels(1, 2));
    EXPECT_FALSE(samePixels(0, 2));
}

// ---------------------------------------------------------------- footer

TEST_F(WindowTest, TheSameProgressTwiceRepaintsOnceAndTheCursorFollowsTheText)
{
    // The other tests in this file do without a mouse-target service; this one reads its cursor
    // and makes it before the window.
    Window::WindowMouseService mouse;
    Window::WindowService& service = open();
    using Shape = Platform::MainWindow::CursorShape;
    service.resize(320, 200);
    TestSupport::RecordingDrawTarget recorder;
    service.target = &recorder;
    service.setProgress(L"Saving...", nullptr, 0.5f);
    // The number of recorded drawing calls stands for the paints: an equal count means no repaint,
    // a larger one means that something was drawn.
    const std::size_t firstPaint = recorder.calls.size();
    EXPECT_GT(firstPaint, 0u);
    // Applied at once: no dispatch step runs during a long operation.
    EXPECT_TRUE(mouse.isCursor(mouse.currentCursor, Window::WindowMouseService::CursorBusy));
    EXPECT_EQ(service.getMainWindow().getCursor(), Shape::Busy);
    service.setProgress(L"Saving...", nullptr, 0.5f);
    EXPECT_EQ(recorder.calls.size(), firstPaint);
    service.setProgress(L"Saving...", L"film.vop2", 0.5f);
    EXPECT_GT(recorder.calls.size(), firstPaint);
    // The second text is joined to the first with one space; the call below passes null for it and
    // leaves no space behind.
    EXPECT_EQ(service.getFooter().progressText, L"Saving... film.vop2");
    service.setProgress(L"", nullptr, 0.0f);
    EXPECT_EQ(service.getMainWindow().getCursor(), Shape::Arrow);
    EXPECT_EQ(service.getFooter().progressText, L"");
    service.target = &service.getMainWindow().getBackBuffer();
}

TEST_F(WindowTest, TitlesKeepTheRightTextAndAWideRightTextLeavesTheLeftNoRoom)
{
    Media::Direct2DService direct2D;
    Window::WindowService& service = open();
    Resource::TextFormat format;
    // The generator fills the slot with a fixed font and size, so the text widths measured here do
    // not depend on the style's own font.
    format.format.generator = [](std::shared_ptr<Platform::TextFormat>* slot) {
        *slot = Resource::TextFormat::create(L"DejaVu Sans", 12.0f);
    };
    // The footer keeps only a pointer to this local, set before the resize and cleared on the last
    // line, because the window outlives the format.
    service.getFooter().format = &format;
    service.resize(320, 200);

    service.setTitle(L"left", L"right");
    // A null right text means "leave it as it is", so only the left text changes.
    service.setTitle(L"other", nullptr);
    EXPECT_EQ(service.getFooter().leftText, L"other");
    EXPECT_EQ(service.getFooter().rightText, L"right");
    // margin 24 / 3 = 8; a short right text leaves the left text its room.
    EXPECT_GT(service.getFooter().leftClipWidth, 200);
    EXPECT_EQ(service.getFooter().leftClipWidth, service.getFooter().rightTextX - 8);

    // Two hundred wide letters far exceed the 320 pixels of the client, so the right text starts
    // left of 0. Its position less the margin of 8 would be negative, and the left text's width
    // stops at 0 instead.
    service.setTitle(L"left", std::wstring(200, L'W').c_str());
    EXPECT_LT(service.getFooter().rightTextX, 0);
    EXPECT_EQ(service.getFooter().leftClipWidth, 0);
    service.getFooter().format = nullptr;
}

// ---------------------------------------------------------------- panes

TEST_F(WindowTest, PanesStandInTheListWhileTheyExist)
{
    Window::WindowService& service = open();
    // The smallest pane that can be built: only the paint has to be supplied, and it draws
    // nothing.
    struct Pane final : Window::WindowClient {
        explicit Pane(const char* section)
            : WindowClient(L"", section, Window::defaultLayouts[Window::Layout::FirstExplorer])
        {
        }
        void procPaint() override {}
    };
    auto first = std::make_unique<Pane>("Window.a");
    auto second = std::make_unique<Pane>("Window.b");
    EXPECT_EQ(first->depth, 100);
    // Compares addresses, not values: the pane's hit area is its own rectangle, so it follows when
    // the rectangle changes.
    EXPECT_EQ(first->hitRect, &first->getRect());
    EXPECT_THAT(service.getPanes(), ElementsAre(first.get(), second.get()));
    // Destroying a pane takes it off the service's list without a separate call, and the order of
    // the rest stays. The second pane is a local too, so it goes before the fixture's window.
    first.reset();
    EXPECT_THAT(service.getPanes(), ElementsAre(second.get()));
}

} // namespace
