#pragma once

// Runs the real editor as a child process in a (virtual) X display and
// watches its top-level windows through Xlib, as a window manager would: the
// tests of the whole program use it under xvfb-run.
//
// Include it after every other header: Xlib's macros (None, Bool, Status...)
// would break headers that come later.

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace EditorTest {

// How many times longer every wait of these tests is than the limit it
// names: a sanitized editor starts and draws several times slower, so the
// waits grow with the suites' own time limits (set by the build; 1 without a
// sanitizer).
#ifndef VOMIRA_GUI_WAIT_SCALE
#define VOMIRA_GUI_WAIT_SCALE 1
#endif
inline constexpr int kWaitScale = VOMIRA_GUI_WAIT_SCALE;

// Titles of the main window and of the exception box.
inline constexpr const char* kMainTitle = "Vomira Skorva2";
inline constexpr const char* kExceptionTitle = "Vomira Skorva2 [2.0beta14] : Application Exception";

// Windows vanish while the test looks at them; such errors are expected.
inline int ignoreXErrors(Display*, XErrorEvent*)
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
        if (XGetWindowProperty(display_, window, windowType, 0, 16, False, XA_ATOM, &type, &format, &count, &remaining,
                               &data) == Success &&
            data != nullptr) {
            const Atom* atoms = reinterpret_cast<const Atom*>(data);
            for (unsigned long index = 0; index < count; ++index)
                result = result || atoms[index] == dialog;
            XFree(data);
        }
        return result;
    }

    // The mapped top-level windows titled wanted.
    std::vector<Window> findWindows(const std::string& wanted) const
    {
        std::vector<Window> result;
        for (const TopLevel& window : viewableTopLevels())
            if (title(window.id) == wanted)
                result.push_back(window.id);
        return result;
    }

    // The atoms of a window's list property (_NET_WM_STATE, for example), by
    // name.
    std::vector<std::string> atomNames(Window window, const char* property) const
    {
        std::vector<std::string> names;
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, remaining = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(display_, window, XInternAtom(display_, property, False), 0, 64, False, XA_ATOM, &type,
                               &format, &count, &remaining, &data) == Success &&
            data != nullptr) {
            const Atom* atoms = reinterpret_cast<const Atom*>(data);
            for (unsigned long index = 0; index < count; ++index) {
                char* name = XGetAtomName(display_, atoms[index]);
                if (name != nullptr) {
                    names.emplace_back(name);
                    XFree(name);
                }
            }
            XFree(data);
        }
        return names;
    }

    // The minimum size of WM_NORMAL_HINTS, or (0, 0) when it gives none.
    std::pair<int, int> minimumSize(Window window) const
    {
        XSizeHints hints{};
        long supplied = 0;
        if (!XGetWMNormalHints(display_, window, &hints, &supplied) || !(hints.flags & PMinSize))
            return {0, 0};
        return {hints.min_width, hints.min_height};
    }

    // The window's inside size.
    std::pair<int, int> size(Window window) const
    {
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(display_, window, &attributes))
            return {0, 0};
        return {attributes.width, attributes.height};
    }

    // The colours (0xRRGGBB) of the window's pixels at the points, as the X
    // server holds them; nothing when the window cannot be read.
    std::optional<std::vector<unsigned long>> pixels(Window window,
                                                     const std::vector<std::pair<int, int>>& points) const
    {
        const auto [width, height] = size(window);
        if (width <= 0 || height <= 0)
            return std::nullopt;
        XImage* image = XGetImage(display_, window, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height),
                                  AllPlanes, ZPixmap);
        if (image == nullptr)
            return std::nullopt;
        std::vector<unsigned long> result;
        for (const auto& [x, y] : points)
            result.push_back(x >= 0 && y >= 0 && x < width && y < height ? (XGetPixel(image, x, y) & 0xFFFFFF) : 0);
        XDestroyImage(image);
        return result;
    }

    // A copy of the window's pixels as the X server holds them: rows from
    // the top, each pixel 0xRRGGBB.
    struct Snapshot {
        int width = 0;
        int height = 0;
        std::vector<unsigned long> rgb;
        // 0 outside the window.
        unsigned long at(int x, int y) const
        {
            return x >= 0 && y >= 0 && x < width && y < height ? rgb[static_cast<std::size_t>(y) * width + x] : 0;
        }
    };
    std::optional<Snapshot> snapshot(Window window) const
    {
        const auto [width, height] = size(window);
        if (width <= 0 || height <= 0)
            return std::nullopt;
        XImage* image = XGetImage(display_, window, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height),
                                  AllPlanes, ZPixmap);
        if (image == nullptr)
            return std::nullopt;
        Snapshot result;
        result.width = width;
        result.height = height;
        result.rgb.reserve(static_cast<std::size_t>(width) * height);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                result.rgb.push_back(XGetPixel(image, x, y) & 0xFFFFFF);
        XDestroyImage(image);
        return result;
    }

    // Where the window's top-left pixel lies on the screen.
    std::pair<int, int> screenOrigin(Window window) const
    {
        int x = 0, y = 0;
        Window child = 0;
        XTranslateCoordinates(display_, window, DefaultRootWindow(display_), 0, 0, &x, &y, &child);
        return {x, y};
    }

    // A top-level window as the screen shows it.
    struct TopLevel {
        Window id = 0;
        int x = 0;
        int y = 0;
        int width = 0;
        int height = 0;
        bool overrideRedirect = false;
    };
    // The viewable top-level windows, titled or not (popups have no title).
    std::vector<TopLevel> viewableTopLevels() const
    {
        std::vector<TopLevel> result;
        Window root = 0, parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(display_, DefaultRootWindow(display_), &root, &parent, &children, &count))
            return result;
        for (unsigned int index = 0; index < count; ++index) {
            XWindowAttributes attributes;
            if (!XGetWindowAttributes(display_, children[index], &attributes) || attributes.map_state != IsViewable)
                continue;
            result.push_back({children[index], attributes.x, attributes.y, attributes.width, attributes.height,
                              attributes.override_redirect != 0});
        }
        if (children != nullptr)
            XFree(children);
        return result;
    }
    // Whether the window exists and is viewable.
    bool isViewable(Window window) const
    {
        XWindowAttributes attributes;
        return XGetWindowAttributes(display_, window, &attributes) && attributes.map_state == IsViewable;
    }

    // Whether the window has the keyboard focus (the window system's active
    // window).
    bool hasInputFocus(Window window) const
    {
        Window focus = 0;
        int revert = 0;
        XGetInputFocus(display_, &focus, &revert);
        return focus == window;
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

// The editor as a child process. Its standard error goes to a file, read by
// standardError().
class EditorProcess {
public:
    // environment: variables to set (a value) or to remove (no value), over
    // the test's own environment. The window system is X unless the
    // environment says otherwise.
    EditorProcess(const std::filesystem::path& folder,
                  const std::map<std::string, std::optional<std::string>>& environment,
                  const std::vector<std::string>& arguments = {})
        : errorFile_(folder / "stderr.txt")
    {
        pid_ = ::fork();
        if (pid_ != 0)
            return;
        ::setenv("QT_QPA_PLATFORM", "xcb", 1);
        for (const auto& [name, value] : environment) {
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
        const int error = ::open(errorFile_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (error >= 0)
            ::dup2(error, STDERR_FILENO);
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(VOMIRA_EDITOR_PATH));
        for (const std::string& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        ::execv(VOMIRA_EDITOR_PATH, argv.data());
        ::_exit(127);
    }
    ~EditorProcess()
    {
        if (pid_ > 0 && !status_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    EditorProcess(const EditorProcess&) = delete;
    EditorProcess& operator=(const EditorProcess&) = delete;

    bool started() const { return pid_ > 0; }
    // The process id (of the child; -1 when it could not be started).
    pid_t pid() const { return pid_; }

    // Calls tick every 100 ms until the process ends or the time is up
    // (limit times kWaitScale); returns its wait status, or nothing when it
    // still runs.
    std::optional<int> waitForExit(std::chrono::seconds limit, const std::function<void()>& tick = {})
    {
        const auto deadline = std::chrono::steady_clock::now() + limit * kWaitScale;
        while (!status_ && std::chrono::steady_clock::now() < deadline) {
            int waitStatus = 0;
            if (::waitpid(pid_, &waitStatus, WNOHANG) == pid_) {
                status_ = waitStatus;
                break;
            }
            if (tick)
                tick();
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return status_;
    }

    // Checks condition every 100 ms until it holds (true), the process ends
    // or the time is up (limit times kWaitScale: false).
    bool waitUntil(std::chrono::seconds limit, const std::function<bool()>& condition)
    {
        const auto deadline = std::chrono::steady_clock::now() + limit * kWaitScale;
        while (!status_ && std::chrono::steady_clock::now() < deadline) {
            if (condition())
                return true;
            int waitStatus = 0;
            if (::waitpid(pid_, &waitStatus, WNOHANG) == pid_) {
                status_ = waitStatus;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }

    std::string standardError() const
    {
        std::ifstream in(errorFile_, std::ios::binary);
        std::ostringstream out;
        out << in.rdbuf();
        return out.str();
    }

private:
    std::filesystem::path errorFile_;
    pid_t pid_ = -1;
    std::optional<int> status_;
};

} // namespace EditorTest
