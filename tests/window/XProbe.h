#pragma once

// What the X server shows, read and driven through Xlib and XTest, apart
// from the window framework's headers (Xlib's global Window type clashes
// with the framework's namespace).

namespace XProbe {

struct Mapped {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// Whether an X display can be opened.
bool available();
// A viewable top-level window whose top-left corner is at the root point
// (x, y); its size in mapped.
bool findViewableAt(int x, int y, Mapped& mapped);
// A left click (press and release) at the root point, through XTest.
bool clickAt(int x, int y);

} // namespace XProbe
