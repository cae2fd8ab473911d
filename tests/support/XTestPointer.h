#pragma once

// The X server's pointer and keyboard, driven through XTest and read back
// with Xlib, for the real-window tests: the window tests and the tests of the
// whole program. Kept apart from the window code: Xlib's names (Window, None,
// Status) collide with ours. Screen coordinates.

#include <cstdint>
#include <memory>

namespace TestSupport {

class XTestPointer {
public:
    XTestPointer();
    ~XTestPointer();
    XTestPointer(const XTestPointer&) = delete;
    XTestPointer& operator=(const XTestPointer&) = delete;

    // False without a display or without the XTest extension.
    bool usable() const;
    void moveTo(std::int32_t x, std::int32_t y);
    void button(int number, bool down);
    // A left click at (x, y), synced. The pointer first moves next to the
    // point and then onto it: the first move makes the control under it the
    // hover target, the second reaches that control's own move handler.
    void click(std::int32_t x, std::int32_t y);
    // A press or release of the key that gives the keysym of that name
    // ("Escape", "Return"), to whichever window has the keyboard.
    void key(const char* keysymName, bool down);
    // Returns once the server has handled every request sent so far.
    void sync();
    // Where the server has the pointer now.
    bool query(std::int32_t& x, std::int32_t& y);
    // A plain window of one colour (0xRRGGBB) at (x, y), mapped and drawn
    // once this returns true.
    bool showColourWindow(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height, std::uint32_t rgb);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace TestSupport
