#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace Platform {

class ImageDrawTarget;

// The program's single top-level window: a native window with a title whose
// whole inside is the client area, drawn by the program into a back buffer.
//
// The window speaks in window messages: every event of the window system
// becomes a record (message number, wParam, lParam, with the numbers and
// layouts of the table below) handed to the window's procedure on the main
// thread. What the procedure throws is kept by the main dispatcher and leaves
// the main loop (MainDispatcher::keepException); it never crosses the window
// system's loop. Messages the procedure does not handle go to
// defaultProcedure, the window's own default handling.
//
// Client coordinates and sizes are device pixels (the back buffer's pixels);
// the placement of the window on the screen (pos, size) is in the window
// system's logical pixels.
//
// Main thread only, and only while the application object exists.
class MainWindow {
public:
    // The messages, with what wParam and lParam carry.
    enum Message : std::uint32_t {
        kDestroy = 0x0002,          // the window is gone
        kSize = 0x0005,             // wParam kSizeRestored.., lParam width | height << 16 (client, device pixels)
        kPaint = 0x000F,            // the client area is to be drawn whole
        kClose = 0x0010,            // the user (or the window system) asks to close
        kMouseActivate = 0x0021,    // a press on the inactive window; answer kActivateAndEat to drop the press
        kGetMinMaxInfo = 0x0024,    // lParam: MinMaxInfo*
        kWindowPosChanged = 0x0047, // lParam: WindowPos*
        kKeyDown = 0x0100,          // wParam virtual key, lParam repeat | scan code << 16 | previous << 30
        kKeyUp = 0x0101,            // as kKeyDown, with bit 31 set
        kChar = 0x0102,             // wParam one UTF-16 unit
        kSysKeyDown = 0x0104,       // a key with Alt held, or F10
        kSysKeyUp = 0x0105,
        kMouseMove = 0x0200,   // wParam button and key flags, lParam x | y << 16 (client, signed 16-bit)
        kLButtonDown = 0x0201, // the window class takes no double clicks: a second press is a press
        kLButtonUp = 0x0202,
        kRButtonDown = 0x0204,
        kRButtonUp = 0x0205,
        kMButtonDown = 0x0207,
        kMButtonUp = 0x0208,
        kMouseWheel = 0x020A,  // wParam flags | delta << 16 (120 per notch), lParam screen x | y << 16
        kXButtonDown = 0x020B, // wParam flags | button (1, 2) << 16
        kXButtonUp = 0x020C,
        kMouseHWheel = 0x020E,
    };
    // wParam of kSize.
    enum SizeKind : std::uintptr_t { kSizeRestored = 0, kSizeMinimized = 1, kSizeMaximized = 2 };
    // Button and key flags of the mouse messages.
    enum MouseFlags : std::uintptr_t {
        kFlagLButton = 0x01,
        kFlagRButton = 0x02,
        kFlagShift = 0x04,
        kFlagControl = 0x08,
        kFlagMButton = 0x10,
        kFlagXButton1 = 0x20,
        kFlagXButton2 = 0x40,
    };
    // Answers to kMouseActivate.
    static constexpr std::intptr_t kActivateAndEat = 2;
    // WindowPos flags.
    static constexpr std::uint32_t kNoSize = 0x0001;
    static constexpr std::uint32_t kNoMove = 0x0002;

    struct MinMaxInfo {
        std::int32_t minTrackWidth = 0; // logical pixels of the whole window
        std::int32_t minTrackHeight = 0;
    };
    // The window's placement after a move or resize: the top-left corner and
    // size of the window's inside (without the window system's frame, whose
    // size is not known before the window is shown), logical pixels.
    struct WindowPos {
        std::int32_t x = 0;
        std::int32_t y = 0;
        std::int32_t cx = 0;
        std::int32_t cy = 0;
        std::uint32_t flags = 0; // kNoSize, kNoMove
    };

    // Returns the message's result.
    using Procedure = std::function<std::intptr_t(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam)>;

    // Makes the window, not yet shown, with its inside at (x, y) and of
    // width × height (logical pixels, as WindowPos reports them, so a stored
    // placement comes back where it was). A rectangle that lies on no
    // connected screen is moved onto the primary screen. The title is UTF-8.
    // Throws std::runtime_error without an application object or off the main
    // thread.
    MainWindow(const std::string& title, std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height);
    // Destroys the window without sending kDestroy.
    ~MainWindow();
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    // The procedure that receives every message from now on; empty: the
    // default handling alone. The minimum size is asked for (kGetMinMaxInfo)
    // when it is set.
    void setProcedure(Procedure procedure);
    // A pointer the owner keeps with the window (null until set), as window
    // systems keep a window's user data.
    void setUserData(void* data);
    void* getUserData() const;

    // The default handling: kClose destroys the window; everything else is
    // answered 0.
    std::intptr_t defaultProcedure(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam);

    // Shows the window, maximised or at its placement.
    void show(bool maximized);
    // Hides the window for good and sends kDestroy; nothing more reaches the
    // procedure afterwards. A destroyed window is not destroyed again.
    void destroy();
    bool isDestroyed() const;

    void setTitle(const std::string& title);
    std::string getTitle() const;

    // Shows the busy cursor over the window while set.
    void setBusyCursor(bool busy);
    bool isBusyCursor() const;

    // Asks the window to close, as the window system's close button does:
    // kClose reaches the procedure.
    void requestClose();
    // Schedules a kPaint (the whole client area is drawn again).
    void invalidate();

    // The back buffer the program draws the client area into: an 8-bit
    // premultiplied image in device pixels. When the outermost drawing on it
    // ends, the window shows the part drawn. Its owner resizes it (kSize
    // brings the client's size); a buffer of another size than the client is
    // shown from the top-left corner.
    ImageDrawTarget& getBackBuffer();
    // The client area in device pixels.
    std::int32_t getClientWidth() const;
    std::int32_t getClientHeight() const;

    bool isVisible() const;
    bool isMaximized() const;
    bool isMinimized() const;
    bool isActive() const;
    // The window system's identifier of the window (an X11 window id, for
    // example); 0 on window systems without one.
    std::uintptr_t getNativeId() const;

    // The virtual-key code of a key of the physical keyboard (the position on
    // a US layout) given by its evdev code, or 0 for an unknown one. Public
    // for tests.
    static std::uint32_t virtualKeyFromEvdev(std::uint32_t code);

    // ---- screen places (for the tool tip and the drop-down list)

    // Turns a client point (device pixels) into a screen point (screen
    // pixels, the desktop's device pixels).
    void clientToScreen(std::int32_t& x, std::int32_t& y) const;
    // The whole window with the window system's frame, screen pixels.
    void getWindowRect(std::int32_t& left, std::int32_t& top, std::int32_t& right, std::int32_t& bottom) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace Platform
