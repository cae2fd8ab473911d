#pragma once

// Drags files onto a window through the X drag-and-drop protocol (XDND, as a
// file manager does): a window of the test's own owns the drag's selection
// and offers the files as "text/uri-list"; the target is told of the drag's
// entry, of the pointer's place and of the drop, and answers with its status
// and its finish. The drop is sent only when the target took the drag at
// that place; otherwise the drag leaves.
//
// Include it after every other header (Xlib's macros), like
// main/EditorProcess.h.

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace EditorTest {

class XdndSource {
public:
    explicit XdndSource(Display* display) : display_(display)
    {
        const Window root = DefaultRootWindow(display_);
        source_ = XCreateSimpleWindow(display_, root, -10, -10, 1, 1, 0, 0, 0);
        XSelectInput(display_, source_, PropertyChangeMask);
    }
    ~XdndSource()
    {
        XDestroyWindow(display_, source_);
        XFlush(display_);
    }
    XdndSource(const XdndSource&) = delete;
    XdndSource& operator=(const XdndSource&) = delete;

    // What the target said.
    struct Outcome {
        bool answered = false; // a status came for the place
        bool accepted = false; // the status took the drag
        bool finished = false; // the drop's finish came
        bool dropped = false;  // the finish reported the drop as done
    };

    // Drags the files over target (a top-level window) to the screen point
    // (x, y) and drops them there when the target takes them; limit bounds
    // each wait for an answer.
    Outcome drag(Window target, int x, int y, const std::vector<std::filesystem::path>& files,
                 std::chrono::seconds limit)
    {
        uriList_.clear();
        for (const std::filesystem::path& file : files)
            uriList_ += "file://" + file.string() + "\r\n";
        XSetSelectionOwner(display_, atom("XdndSelection"), source_, CurrentTime);

        Outcome outcome;
        send(target, "XdndEnter",
             {static_cast<long>(source_), 5L << 24, static_cast<long>(atom("text/uri-list")), 0, 0});
        send(target, "XdndPosition",
             {static_cast<long>(source_), 0, (static_cast<long>(x) << 16) | (y & 0xFFFF), CurrentTime,
              static_cast<long>(atom("XdndActionCopy"))});
        XEvent answer{};
        if (!waitFor("XdndStatus", answer, limit)) {
            send(target, "XdndLeave", {static_cast<long>(source_), 0, 0, 0, 0});
            return outcome;
        }
        outcome.answered = true;
        outcome.accepted = (answer.xclient.data.l[1] & 1) != 0;
        if (!outcome.accepted) {
            send(target, "XdndLeave", {static_cast<long>(source_), 0, 0, 0, 0});
            return outcome;
        }
        send(target, "XdndDrop", {static_cast<long>(source_), 0, CurrentTime, 0, 0});
        if (waitFor("XdndFinished", answer, limit)) {
            outcome.finished = true;
            outcome.dropped = (answer.xclient.data.l[1] & 1) != 0;
        }
        return outcome;
    }

private:
    Atom atom(const char* name) const { return XInternAtom(display_, name, False); }

    void send(Window target, const char* message, const std::vector<long>& data)
    {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.display = display_;
        event.xclient.window = target;
        event.xclient.message_type = atom(message);
        event.xclient.format = 32;
        for (std::size_t index = 0; index < data.size() && index < 5; ++index)
            event.xclient.data.l[index] = data[index];
        XSendEvent(display_, target, False, NoEventMask, &event);
        XFlush(display_);
    }

    // Serves requests for the drag's data until the client message named
    // wanted reaches the source window or the time is up.
    bool waitFor(const char* wanted, XEvent& answer, std::chrono::seconds limit)
    {
        const Atom wantedAtom = atom(wanted);
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline) {
            while (XPending(display_) > 0) {
                XEvent event{};
                XNextEvent(display_, &event);
                if (event.type == SelectionRequest) {
                    serve(event.xselectionrequest);
                } else if (event.type == ClientMessage && event.xclient.window == source_ &&
                           event.xclient.message_type == wantedAtom) {
                    answer = event;
                    return true;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

    void serve(const XSelectionRequestEvent& request)
    {
        XEvent reply{};
        reply.xselection.type = SelectionNotify;
        reply.xselection.display = display_;
        reply.xselection.requestor = request.requestor;
        reply.xselection.selection = request.selection;
        reply.xselection.target = request.target;
        reply.xselection.time = request.time;
        reply.xselection.property = None;
        const Atom property = request.property != None ? request.property : request.target;
        if (request.target == atom("text/uri-list")) {
            XChangeProperty(display_, request.requestor, property, request.target, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(uriList_.data()), static_cast<int>(uriList_.size()));
            reply.xselection.property = property;
        } else if (request.target == atom("TARGETS")) {
            const Atom targets[] = {atom("TARGETS"), atom("text/uri-list")};
            XChangeProperty(display_, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(targets), 2);
            reply.xselection.property = property;
        }
        XSendEvent(display_, request.requestor, False, NoEventMask, &reply);
        XFlush(display_);
    }

    Display* display_;
    Window source_ = 0;
    std::string uriList_;
};

} // namespace EditorTest
