// The main window under a window manager (openbox, started by the test in
// the virtual X server): the frame the manager puts around the window lies
// whole on the screen, title bar included, on a first start without a
// stored placement and when the stored placement (the window's inside)
// reaches past the screen's right and bottom edges; the stored size is kept.
// Read through Xlib from the manager's client list and the frame window the
// manager made around the editor's window.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "support/TempFolder.h"

// Last: Xlib's macros.
#include "main/EditorProcess.h"
#include "main/GuiSteps.h"

namespace {

using EditorTest::EditorProcess;
using EditorTest::X11Session;

constexpr const char* kWindowManager = "/usr/bin/openbox";

// The window manager as a child process, ended with the test.
class WindowManager {
public:
    explicit WindowManager(const std::filesystem::path& folder)
    {
        pid_ = ::fork();
        if (pid_ != 0)
            return;
        // Its own settings folder, so nothing of the user's is read.
        ::setenv("XDG_CONFIG_HOME", (folder / "config").c_str(), 1);
        const int quiet = ::open((folder / "openbox.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (quiet >= 0) {
            ::dup2(quiet, STDOUT_FILENO);
            ::dup2(quiet, STDERR_FILENO);
        }
        ::execl(kWindowManager, kWindowManager, static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ~WindowManager()
    {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    WindowManager(const WindowManager&) = delete;
    WindowManager& operator=(const WindowManager&) = delete;

    bool started() const { return pid_ > 0; }

private:
    pid_t pid_ = -1;
};

// The windows of a list property of the root window (_NET_CLIENT_LIST,
// _NET_SUPPORTING_WM_CHECK).
std::vector<Window> rootWindows(const X11Session& x11, const char* property)
{
    std::vector<Window> result;
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(x11.get(), DefaultRootWindow(x11.get()), XInternAtom(x11.get(), property, False), 0, 1024,
                           False, XA_WINDOW, &type, &format, &count, &remaining, &data) == Success &&
        data != nullptr) {
        const auto* windows = reinterpret_cast<const unsigned long*>(data);
        result.assign(windows, windows + count);
        XFree(data);
    }
    return result;
}

// The top-level window that holds window (the manager's frame once it has
// reparented the window; the window itself before).
Window topLevelOf(const X11Session& x11, Window window)
{
    for (;;) {
        Window root = 0, parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(x11.get(), window, &root, &parent, &children, &count))
            return 0;
        if (children != nullptr)
            XFree(children);
        if (parent == root || parent == 0)
            return window;
        window = parent;
    }
}

struct Rect {
    int x = 0, y = 0, width = 0, height = 0;
};

std::ostream& operator<<(std::ostream& out, const Rect& rect)
{
    return out << rect.width << "x" << rect.height << " at (" << rect.x << ", " << rect.y << ")";
}

Rect geometryOf(const X11Session& x11, Window window)
{
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(x11.get(), window, &attributes))
        return {};
    const auto [x, y] = x11.screenOrigin(window);
    return {x, y, attributes.width + 2 * attributes.border_width, attributes.height + 2 * attributes.border_width};
}

class WindowFrameWithManager : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(x11.get(), nullptr) << "no X display; run under xvfb-run";
        ASSERT_TRUE(std::filesystem::exists(kWindowManager)) << "no window manager; run scripts/setup";
        manager.emplace(data.path());
        ASSERT_TRUE(manager->started());
        // The manager is up once it names its check window on the root.
        bool up = false;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!up && std::chrono::steady_clock::now() < deadline) {
            up = !rootWindows(x11, "_NET_SUPPORTING_WM_CHECK").empty();
            if (!up)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        ASSERT_TRUE(up) << "the window manager did not start";
        screen = {0, 0, DisplayWidth(x11.get(), DefaultScreen(x11.get())),
                  DisplayHeight(x11.get(), DefaultScreen(x11.get()))};
    }
    void TearDown() override { manager.reset(); }

    // Starts the editor with this main ini (none when empty) and waits until
    // the manager has framed its main window and the frame lies whole on
    // the screen; what was seen last: the frame and the window's inside.
    void startAndLook(const std::string& mainIni, Rect& frame, Rect& inside, bool& onScreen, std::string& said)
    {
        const std::filesystem::path user = data.path() / "user";
        std::filesystem::remove_all(user);
        if (!mainIni.empty()) {
            std::filesystem::create_directories(user / "vomira2");
            std::ofstream(user / "vomira2" / "vomira2.ini", std::ios::binary) << mainIni;
        }
        EditorProcess editor(data.path(), {{"XDG_DATA_HOME", user.string()}});
        ASSERT_TRUE(editor.started());
        Window client = 0;
        onScreen = editor.waitUntil(EditorTest::kStartLimit, [&] {
            client = 0;
            for (Window window : rootWindows(x11, "_NET_CLIENT_LIST"))
                if (x11.title(window) == EditorTest::kMainTitle && !x11.isDialog(window) && x11.isViewable(window))
                    client = window;
            if (client == 0)
                return false;
            const Window top = topLevelOf(x11, client);
            if (top == client || top == 0)
                return false;
            frame = geometryOf(x11, top);
            inside = geometryOf(x11, client);
            return frame.x >= screen.x && frame.y >= screen.y && frame.x + frame.width <= screen.width &&
                   frame.y + frame.height <= screen.height;
        });
        said = editor.standardError();
        if (client != 0) {
            x11.requestClose(client);
            EXPECT_TRUE(editor.waitForExit(std::chrono::seconds(60)))
                << "the editor did not end after its window was closed";
        }
    }

    X11Session x11;
    TestSupport::TempFolder data;
    std::optional<WindowManager> manager;
    Rect screen;
};

TEST_F(WindowFrameWithManager, TheWholeFrameLiesOnTheScreenOnAFirstStartAndWhenRestored)
{
    struct Case {
        const char* name;
        std::string mainIni;
        int width; // of the inside, 0: not looked at
        int height;
    };
    const Case cases[] = {
        {"first start", "", 0, 0},
        {"stored at the top left", "[Window]\r\nx=0\r\ny=0\r\nw=900\r\nh=500\r\n", 900, 500},
        {"stored past the right and bottom", "[Window]\r\nx=1200\r\ny=700\r\nw=800\r\nh=600\r\n", 800, 600},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rect frame;
        Rect inside;
        bool onScreen = false;
        std::string said;
        startAndLook(c.mainIni, frame, inside, onScreen, said);
        EXPECT_TRUE(onScreen) << "frame " << frame << ", inside " << inside << " on a screen of " << screen
                              << "; editor said:\n"
                              << said;
        // The manager's title bar lies above the inside.
        EXPECT_GT(inside.y, frame.y) << "frame " << frame << ", inside " << inside;
        if (c.width != 0) {
            EXPECT_EQ(inside.width, c.width);
            EXPECT_EQ(inside.height, c.height);
        }
    }
}

} // namespace
