/*
 * Opens its own X connection for each call, copies a rectangle of the root window pixel by pixel,
 * and releases the image and the connection before returning.
 */
#include "ScreenGrab.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace ScreenGrab {

std::vector<std::uint32_t> grab(int x, int y, int width, int height)
{
    std::vector<std::uint32_t> pixels;
    Display* display = XOpenDisplay(nullptr);
    // Sizes are checked before the casts below, where a negative one would turn into a huge
    // unsigned value.
    if (display == nullptr || width <= 0 || height <= 0) {
        if (display != nullptr)
            XCloseDisplay(display);
        return pixels;
    }
    XImage* image = XGetImage(display, DefaultRootWindow(display), x, y, static_cast<unsigned>(width),
                              static_cast<unsigned>(height), AllPlanes, ZPixmap);
    if (image != nullptr) {
        pixels.reserve(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
        // Row by row from the top; the mask keeps the low 24 bits.
        for (int row = 0; row < height; ++row)
            for (int column = 0; column < width; ++column)
                pixels.push_back(static_cast<std::uint32_t>(XGetPixel(image, column, row)) & 0xFFFFFF);
        XDestroyImage(image);
    }
    XCloseDisplay(display);
    return pixels;
}

} // namespace ScreenGrab
