#pragma once

// Xlib for the gui tests, kept apart: X11's type "Window" would clash with
// the namespace of the window framework.

namespace X11Keys {

// Whether an X display can be opened.
bool hasDisplay();
// An Escape press and release sent to the X window, as a keyboard would
// deliver them.
void sendEscape(unsigned long window);

} // namespace X11Keys
