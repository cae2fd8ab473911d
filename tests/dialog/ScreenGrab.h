#pragma once

// The pixels the X server shows on the screen, read through Xlib apart from
// the program's headers (Xlib's names collide with the window code's).

#include <cstdint>
#include <vector>

namespace ScreenGrab {

// The screen's pixels (0xRRGGBB, rows from the top) of the rectangle;
// empty when no display can be opened or the area cannot be read.
std::vector<std::uint32_t> grab(int x, int y, int width, int height);

} // namespace ScreenGrab
