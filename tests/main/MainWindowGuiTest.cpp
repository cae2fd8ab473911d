// The real program in a (virtual) window system: it starts, opens its main
// window, and closing that window ends it cleanly with exit code 0. Run under
// xvfb-run; the window is found and closed through Xlib, as a window manager
// would close it (WM_DELETE_WINDOW).
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/TempFolder.h"

// Xlib last: its macros (None, Bool, Status...) would break the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

constexpr const char* kTitle = "Vomira Skorva2";

// Windows vanish while the test looks at them; such errors are expected.
int ignoreXErrors(Display*, XErrorEvent*)
{
    return 0;
}

class X11Session {
public:
    X11Session() : display_(XOpenDisplay(nullptr))
    {
        if (display_ != nullptr)
            XSetErrorHandler(&ignoreXErrors);
    }
    ~X11Session()
    {
        if (display_ != nullptr)
            XCloseDisplay(display_);
    }
    X11Session(const X11Session&) = delete;
    X11Session& operator=(const X11Session&) = delete;

    Display* get() const { return display_; }

    // The window's UTF-8 title (_NET_WM_NAME, else WM_NAME).
    std::string title(Window window) const
    {
        std::string result;
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, remaining = 0;
        unsigned char* data = nullptr;
        const Atom netName = XInternAtom(display_, "_NET_WM_NAME", False);
        const Atom utf8 = XInternAtom(display_, "UTF8_STRING", False);
        if (XGetWindowProperty(display_, window, netName, 0, 1024, False, utf8, &type, &format, &count, &remaining,
                               &data) == Success &&
            data != nullptr) {
            result.assign(reinterpret_cast<const char*>(data), count);
            XFree(data);
            return result;
        }
        char* name = nullptr;
        if (XFetchName(display_, window, &name) && name != nullptr) {
            result = name;
            XFree(name);
        }
        return result;
    }

    // Whether the window is a dialog (a message box) rather than a normal
    // top-level window.
    bool isDialog(Window window) const
    {
        const Atom windowType = XInternAtom(display_, "_NET_WM_WINDOW_TYPE", False);
        const Atom dialog = XInternAtom(display_, "_NET_WM_WINDOW_TYPE_DIALOG", False);
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, remaining = 0;
        unsigned char* data = nullptr;
        bool result = false;
        if (XGetWindowProperty(display_, window, windowType, 0, 16, False, XA_ATOM, &type, &format, &count,
                               &remaining, &data) == Success &&
            data != nullptr) {
            const Atom* atoms = reinterpret_cast<const Atom*>(data);
            for (unsigned long index = 0; index < count; ++index)
                result = result || atoms[index] == dialog;
            XFree(data);
        }
        return result;
    }

    // The mapped top-level windows titled title.
    std::vector<Window> findWindows(const std::string& wanted) const
    {
        std::vector<Window> result;
        Window root = 0, parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(display_, DefaultRootWindow(display_), &root, &parent, &children, &count))
            return result;
        for (unsigned int index = 0; index < count; ++index) {
            XWindowAttributes attributes;
            if (!XGetWindowAttributes(display_, children[index], &attributes) ||
                attributes.map_state != IsViewable)
                continue;
            if (title(children[index]) == wanted)
                result.push_back(children[index]);
        }
        if (children != nullptr)
            XFree(children);
        return result;
    }

    // What the close button of a window manager sends.
    void requestClose(Window window) const
    {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent(display_, window, False, NoEventMask, &event);
        XFlush(display_);
    }

private:
    Display* display_;
};

pid_t startEditor(const std::filesystem::path& dataHome)
{
    const pid_t child = ::fork();
    if (child == 0) {
        ::setenv("XDG_DATA_HOME", dataHome.c_str(), 1);
        ::setenv("QT_QPA_PLATFORM", "xcb", 1);
        ::execl(VOMIRA_EDITOR_PATH, VOMIRA_EDITOR_PATH, static_cast<char*>(nullptr));
        ::_exit(127);
    }
    return child;
}

TEST(MainWindow, OpensTitledAndClosingItExitsCleanly)
{
    X11Session x11;
    ASSERT_NE(x11.get(), nullptr) << "no X display; run under xvfb-run";
    TestSupport::TempFolder data;

    const pid_t editor = startEditor(data.path());
    ASSERT_GT(editor, 0);

    // Message boxes that come before the main window (start-up warnings)
    // are closed too, as a user would dismiss them.
    bool mainWindowSeen = false;
    std::optional<int> status;
    std::set<Window> closed;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
    while (std::chrono::steady_clock::now() < deadline) {
        int waitStatus = 0;
        if (::waitpid(editor, &waitStatus, WNOHANG) == editor) {
            status = waitStatus;
            break;
        }
        for (Window window : x11.findWindows(kTitle)) {
            if (!x11.isDialog(window))
                mainWindowSeen = true;
            if (closed.insert(window).second)
                x11.requestClose(window);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (!status) {
        ::kill(editor, SIGKILL);
        ::waitpid(editor, nullptr, 0);
        FAIL() << "the editor did not end after its window was closed";
    }
    EXPECT_TRUE(mainWindowSeen);
    ASSERT_TRUE(WIFEXITED(*status));
    EXPECT_EQ(WEXITSTATUS(*status), 0);
    // A clean end writes the main ini.
    EXPECT_TRUE(std::filesystem::exists(data.path() / "vomira2" / "vomira2.ini"));
}

} // namespace
