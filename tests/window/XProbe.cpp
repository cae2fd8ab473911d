/*
 * Looks up windows on the X server and clicks on the screen over one connection, opened at first
 * use and shared by the calls. available, findViewableAt and clickAt each start from display() and
 * return false when it is null.
 */
#include "XProbe.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace XProbe {

namespace {

// Xlib's default handler ends the process on a protocol error. A window may vanish between being
// listed and being queried, and with this handler the query just returns 0 and the loop moves on.
int ignoreErrors(Display*, XErrorEvent*)
{
    return 0;
}

// One connection for the whole run.
Display* display()
{
    // The initialiser runs once, so a failed open is remembered too and not tried again.
    static Display* opened = [] {
        Display* d = XOpenDisplay(nullptr);
        if (d != nullptr)
            XSetErrorHandler(&ignoreErrors);
        return d;
    }();
    return opened;
}

} // namespace

bool available()
{
    return display() != nullptr;
}

// Takes the first match among the root's direct children and leaves mapped untouched when there is
// none.
bool findViewableAt(int x, int y, Mapped& mapped)
{
    Display* d = display();
    if (d == nullptr)
        return false;
    const ::Window root = DefaultRootWindow(d);
    ::Window rootReturn = 0;
    ::Window parent = 0;
    ::Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(d, root, &rootReturn, &parent, &children, &count) == 0)
        return false;
    bool found = false;
    for (unsigned int i = 0; i < count && !found; ++i) {
        XWindowAttributes attributes;
        if (XGetWindowAttributes(d, children[i], &attributes) == 0 || attributes.map_state != IsViewable)
            continue;
        int rootX = 0;
        int rootY = 0;
        ::Window child = 0;
        // Translates the window's own origin, inside any border, to root coordinates; attributes.x
        // and attributes.y would give the border's outer corner.
        XTranslateCoordinates(d, children[i], root, 0, 0, &rootX, &rootY, &child);
        if (rootX == x && rootY == y) {
            mapped = Mapped{rootX, rootY, attributes.width, attributes.height};
            found = true;
        }
    }
    if (children != nullptr)
        XFree(children);
    return found;
}

bool clickAt(int x, int y)
{
    Display* d = display();
    if (d == nullptr)
        return false;
    int eventBase = 0;
    int errorBase = 0;
    int major = 0;
    int minor = 0;
    if (!XTestQueryExtension(d, &eventBase, &errorBase, &major, &minor))
        return false;
    // Screen -1 means the one the pointer is on. The move goes first because the button events
    // carry no position.
    XTestFakeMotionEvent(d, -1, x, y, CurrentTime);
    XTestFakeButtonEvent(d, 1, True, CurrentTime);
    XTestFakeButtonEvent(d, 1, False, CurrentTime);
    XFlush(d);
    return true;
}

} // namespace XProbe
