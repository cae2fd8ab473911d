/*
 * Sends made-up key events to an X window over a connection that each call opens and closes again,
 * so nothing is kept between calls. sendEscape is sendKey with a fixed key name, and sendKey
 * returns without sending when no display opens.
 */
#include "X11Keys.h"

#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace X11Keys {

bool hasDisplay()
{
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return false;
    XCloseDisplay(display);
    return true;
}

void sendEscape(unsigned long window)
{
    sendKey(window, "Escape");
}

void sendKey(unsigned long window, const char* keysymName)
{
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return;
    XKeyEvent key{};
    key.display = display;
    key.window = window;
    key.root = DefaultRootWindow(display);
    key.time = CurrentTime;
    key.same_screen = True;
    // The event carries a keycode, so the name becomes a keysym first and then the key that the
    // server's current mapping gives it.
    key.keycode = XKeysymToKeycode(display, XStringToKeysym(keysymName));
    key.type = KeyPress;
    XSendEvent(display, window, True, KeyPressMask, reinterpret_cast<XEvent*>(&key));
    key.type = KeyRelease;
    // The same struct is sent twice; only the type and the event mask differ.
    XSendEvent(display, window, True, KeyReleaseMask, reinterpret_cast<XEvent*>(&key));
    XFlush(display);
    XCloseDisplay(display);
}

} // namespace X11Keys
