#pragma once

// Xlib for the gui tests, kept apart: X11's type "Window" would clash with
// the namespace of the window framework.

namespace X11Keys {

// Whether an X display can be opened.
bool hasDisplay();
// An Escape press and release sent to the X window, as a keyboard would
// deliver them.
void sendEscape(unsigned long window);
// A press and release of the key of the keysym named ("Down", "Return") sent
// to the X window the same way.
void sendKey(unsigned long window, const char* keysymName);

} // namespace X11Keys
