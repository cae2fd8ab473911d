/*
 * Fakes pointer and keyboard input through an X connection of its own and reads the pointer
 * position back. The constructor reports a missing display or extension only through usable(), so
 * callers check that first: the other methods use the display without a test. Moves, buttons and
 * keys are flushed to the server at once, but only sync() waits until it has handled them.
 */
#include "support/XTestPointer.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <chrono>
#include <thread>

namespace TestSupport {

// The display is null when no server could be reached, and colourWindow is 0 until
// showColourWindow() has created one. The destructor relies on both.
struct XTestPointer::Impl {
    Display* display = nullptr;
    bool xtest = false;
    ::Window colourWindow = 0;
};

XTestPointer::XTestPointer() : impl_(std::make_unique<Impl>())
{
    // A null name takes the display from the DISPLAY environment variable.
    impl_->display = XOpenDisplay(nullptr);
    if (impl_->display == nullptr)
        return;
    int event = 0, error = 0, major = 0, minor = 0;
    impl_->xtest = XTestQueryExtension(impl_->display, &event, &error, &major, &minor) != 0;
}

XTestPointer::~XTestPointer()
{
    if (impl_->display == nullptr)
        return;
    if (impl_->colourWindow != 0)
        XDestroyWindow(impl_->display, impl_->colourWindow);
    XCloseDisplay(impl_->display);
}

bool XTestPointer::usable() const
{
    return impl_->display != nullptr && impl_->xtest;
}

void XTestPointer::moveTo(std::int32_t x, std::int32_t y)
{
    // Screen -1 means the one the pointer is on now. CurrentTime in the last argument, a delay,
    // means at once.
    XTestFakeMotionEvent(impl_->display, -1, x, y, CurrentTime);
    XFlush(impl_->display);
}

void XTestPointer::button(int number, bool down)
{
    // X counts buttons from 1: left, middle, right.
    XTestFakeButtonEvent(impl_->display, static_cast<unsigned>(number), down ? True : False, CurrentTime);
    XFlush(impl_->display);
}

void XTestPointer::click(std::int32_t x, std::int32_t y)
{
    moveTo(x - 2, y);
    // This shows that the server has handled the move, not that the program under test has reacted
    // to it.
    sync();
    moveTo(x, y);
    sync();
    button(1, true);
    button(1, false);
    sync();
}

void XTestPointer::key(const char* keysymName, bool down)
{
    // No modifier is pressed along with the key: "A" and "a" lead to the same key and both type
    // the unshifted letter.
    const KeyCode code = XKeysymToKeycode(impl_->display, XStringToKeysym(keysymName));
    XTestFakeKeyEvent(impl_->display, code, down ? True : False, CurrentTime);
    XFlush(impl_->display);
}

void XTestPointer::sync()
{
    // False keeps the events that have arrived in the queue instead of dropping them.
    XSync(impl_->display, False);
}

bool XTestPointer::query(std::int32_t& x, std::int32_t& y)
{
    ::Window root = 0, child = 0;
    int rootX = 0, rootY = 0, windowX = 0, windowY = 0;
    unsigned int mask = 0;
    // Fails when the pointer is on another screen than the default one; x and y then stay as they
    // were.
    if (!XQueryPointer(impl_->display, DefaultRootWindow(impl_->display), &root, &child, &rootX, &rootY, &windowX,
                       &windowY, &mask))
        return false;
    x = rootX;
    y = rootY;
    return true;
}

bool XTestPointer::showColourWindow(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height,
                                    std::uint32_t rgb)
{
    Display* display = impl_->display;
    const int screen = DefaultScreen(display);
    XColor colour{};
    // X colours have 16 bits a channel. Times 257 repeats the byte in both halves, so 0x80 becomes
    // 0x8080 and 0xFF the full 0xFFFF.
    colour.red = static_cast<unsigned short>(((rgb >> 16) & 0xFF) * 257);
    colour.green = static_cast<unsigned short>(((rgb >> 8) & 0xFF) * 257);
    colour.blue = static_cast<unsigned short>((rgb & 0xFF) * 257);
    colour.flags = DoRed | DoGreen | DoBlue;
    if (!XAllocColor(display, DefaultColormap(display, screen), &colour))
        return false;
    XSetWindowAttributes attributes{};
    attributes.background_pixel = colour.pixel;
    attributes.override_redirect = True; // placed where asked, with no frame
    impl_->colourWindow = XCreateWindow(display, DefaultRootWindow(display), x, y, static_cast<unsigned>(width),
                                        static_cast<unsigned>(height), 0, CopyFromParent, InputOutput, CopyFromParent,
                                        CWBackPixel | CWOverrideRedirect, &attributes);
    // Selected before the window is mapped, or the first exposure could pass unreported and the
    // wait below would run out.
    XSelectInput(display, impl_->colourWindow, ExposureMask);
    XMapRaised(display, impl_->colourWindow);
    XFlush(display);
    // The server paints the background before it reports the exposure.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    XEvent event;
    while (std::chrono::steady_clock::now() < deadline) {
        // This check returns at once when there is no event, which lets the loop keep its
        // deadline; XWindowEvent() would block.
        if (XCheckWindowEvent(display, impl_->colourWindow, ExposureMask, &event))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
}

} // namespace TestSupport
