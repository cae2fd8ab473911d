#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Platform {

class ImageDrawTarget;
struct MenuObject;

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
        kActivate = 0x0006,         // wParam kInactive (0) or kActive (1)
        kSetFocus = 0x0007,         // a child widget took the keyboard focus
        kKillFocus = 0x0008,        // the client area lost the keyboard focus
        kSize = 0x0005,             // wParam kSizeRestored.., lParam width | height << 16 (client, device pixels)
        kPaint = 0x000F,            // the client area is to be drawn whole
        kClose = 0x0010,            // the user (or the window system) asks to close
        kMouseActivate = 0x0021,    // a press on the inactive window; answer kActivateAndEat to drop the press
        kGetMinMaxInfo = 0x0024,    // lParam: MinMaxInfo*
        kWindowPosChanged = 0x0047, // lParam: WindowPos*
        kContextMenu = 0x007B,      // lParam screen x | y << 16, after a right release nobody handled
        kNcMouseMove = 0x00A0,
        kKeyDown = 0x0100,    // wParam virtual key, lParam repeat | scan code << 16 | previous << 30
        kKeyUp = 0x0101,      // as kKeyDown, with bit 31 set
        kChar = 0x0102,       // wParam one UTF-16 unit
        kSysKeyDown = 0x0104, // a key with Alt held, or F10
        kSysKeyUp = 0x0105,
        kSysChar = 0x0106,
        kImeStartComposition = 0x010D, // the first preedit text of a composition
        kImeComposition = 0x010F,      // lParam kResultString: getCompositionResult holds the committed text
        kCommand = 0x0111,             // wParam the chosen menu-bar item's command id
        kInitMenuPopup = 0x0117,       // wParam the opening menu's handle (Platform::MenuHandle)
        kMouseMove = 0x0200,           // wParam button and key flags, lParam x | y << 16 (client, signed 16-bit)
        kLButtonDown = 0x0201,         // the window class takes no double clicks: a second press is a press
        kLButtonUp = 0x0202,
        kRButtonDown = 0x0204,
        kRButtonUp = 0x0205,
        kMButtonDown = 0x0207,
        kMButtonUp = 0x0208,
        kMouseWheel = 0x020A,  // wParam flags | delta << 16 (120 per notch), lParam screen x | y << 16
        kXButtonDown = 0x020B, // wParam flags | button (1, 2) << 16
        kXButtonUp = 0x020C,
        kMouseHWheel = 0x020E,
        kCaptureChanged = 0x0215, // the capture ended (releaseCapture, a popup or dialog, deactivation)
        kImeChar = 0x0286,
        kMouseHover = 0x02A1, // lParam client x | y << 16; the pointer rested (trackMouseEvent kTrackHover)
        kMouseLeave = 0x02A3, // the pointer left the client area (trackMouseEvent kTrackLeave)
    };
    // wParam of kActivate.
    static constexpr std::uintptr_t kInactive = 0;
    static constexpr std::uintptr_t kActive = 1;
    // lParam bit of kImeComposition when a result string is there.
    static constexpr std::intptr_t kResultString = 0x800;
    // lParam bit of kImeComposition when the text being composed changed:
    // getCompositionPreedit holds it (empty: the composition is gone).
    static constexpr std::intptr_t kCompositionString = 0x8;
    // trackMouseEvent flags.
    enum TrackFlags : std::uint32_t { kTrackHover = 0x1, kTrackLeave = 0x2, kTrackCancel = 0x80000000u };
    // The pointer must rest this long, within this many pixels of where the
    // tracking was armed, for kMouseHover.
    static constexpr std::int32_t kHoverTimeMs = 400;
    static constexpr std::int32_t kHoverRange = 4;
    // The shapes the client area's pointer can take.
    enum class CursorShape : std::uint8_t {
        Hidden,
        Arrow,
        SizeWestEast,
        SizeNorthSouth,
        SizeAll,
        Hand,
        TextBeam,
        Forbidden,
        Busy,
        WorkingInBackground,
        SplitVertical,   // a separator that moves up and down
        SplitHorizontal, // a separator that moves left and right
        Image,           // the image given to setCursorImage
    };
    // Receives the file drags over the client area (registerDropHandler).
    // Points are screen coordinates in device pixels.
    class DropHandler {
    public:
        virtual ~DropHandler() = default;
        // A drag carrying local files entered; paths are UTF-8, in the order
        // the drag lists them. True: dropping here would be taken.
        virtual bool dragEnter(std::vector<std::string> paths, std::int32_t x, std::int32_t y) = 0;
        virtual bool dragOver(std::int32_t x, std::int32_t y) = 0;
        virtual void dragLeave() = 0;
        // The files were dropped; true when taken. dragLeave follows.
        virtual bool drop(std::int32_t x, std::int32_t y) = 0;
    };
    // Reads one screen pixel (screen device pixels) into red, green, blue;
    // false when the screen cannot be read there.
    using ScreenPixelReader = std::function<bool(std::int32_t x, std::int32_t y, std::uint8_t rgb[3])>;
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

    // ---- the pointer

    // The client area's pointer; an Image shape shows the last image given
    // to setCursorImage. Applied at once.
    void setCursor(CursorShape shape);
    // A PNG image (32 x 32) with its hot spot; the shape becomes Image.
    void setCursorImage(const std::uint8_t* png, std::size_t size, std::int32_t hotX, std::int32_t hotY);
    CursorShape getCursor() const;
    // How many times the client's pointer was set (tests).
    std::int32_t getCursorChanges() const;

    // Capture: the window keeps the mouse while a button is held (the window
    // system's implicit grab). releaseCapture sends kCaptureChanged when the
    // capture was held; so does deactivation and a popup or dialog that
    // returns while no button is held.
    void setCapture();
    void releaseCapture();
    bool hasCapture() const;
    // After a popup or dialog that swallowed a button's release: the
    // capture ends (kCaptureChanged) when no mouse button is held now.
    void endCaptureIfReleased();
    // While set, presses and moves anywhere on the screen reach the window
    // (screen colour picking); client points may then lie outside.
    void grabPointer(bool grab);

    // Hover and leave reports for the client area (kTrackHover,
    // kTrackLeave, with kTrackCancel: stop them). Hover is reported once,
    // after the pointer rested kHoverTimeMs within kHoverRange pixels;
    // leave once, when it leaves the client area.
    void trackMouseEvent(std::uint32_t flags);
    bool isTrackingHover() const;
    bool isTrackingLeave() const;

    // Screen points in device pixels.
    void clientToScreen(std::int32_t& x, std::int32_t& y) const;
    void screenToClient(std::int32_t& x, std::int32_t& y) const;
    void getCursorPos(std::int32_t& x, std::int32_t& y) const;
    // Moves the pointer; true when it took and a move report at that point
    // follows (false on window systems that cannot move it).
    bool setCursorPos(std::int32_t x, std::int32_t y);
    // One screen pixel: the reader set for tests, else the screen; where
    // the screen cannot be read a point over this window reads the back
    // buffer, any other point fails.
    bool readScreenPixel(std::int32_t x, std::int32_t y, std::uint8_t rgb[3]) const;
    static void setScreenPixelReader(ScreenPixelReader reader);

    // ---- keyboard and input method

    // Gives the client area the keyboard focus and raises the window.
    void setFocus();
    bool hasFocus() const;
    void setForeground();
    // Whether a key is down: modifiers as the event being handled had them
    // (the keyboard now between events), other keys as the window saw them
    // pressed and released.
    bool isKeyDown(std::uint32_t virtualKey) const;
    // Input method on or off for the client area; off ends a composition.
    void setInputMethodEnabled(bool enabled);
    bool isInputMethodEnabled() const;
    // The committed text of the kImeComposition being handled (UTF-16).
    const std::u16string& getCompositionResult() const;
    // The text being composed and the cursor in it (UTF-16 units), as the
    // last kImeComposition with kCompositionString reported them.
    const std::u16string& getCompositionPreedit() const;
    std::int32_t getCompositionCursor() const;
    // The font the input method composes in: family and pixel size.
    void setInputMethodFont(const std::wstring& family, std::int32_t pixelSize);
    // Where the input method shows its window: the caret's rectangle in
    // client device pixels.
    void setInputMethodCaret(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height);
    // What the input method's queries answer now (tests): the caret's
    // rectangle and the font's family and pixel size (0 before one is set).
    struct InputMethodAnswer {
        std::int32_t x = 0;
        std::int32_t y = 0;
        std::int32_t width = 0;
        std::int32_t height = 0;
        std::wstring family;
        std::int32_t pixelSize = 0;
    };
    InputMethodAnswer getInputMethodAnswer() const;

    // ---- drops

    // The handler of file drags over the client area; null: drops are not
    // taken. Not owned.
    void registerDropHandler(DropHandler* handler);
    DropHandler* getDropHandler() const;

    // Shows the menu bar (a NativeMenu bar) at the top of the window, which
    // owns it from now on. Its chosen items arrive as kCommand; the opening
    // of any menu (the bar's, sub-menus, tracked popups) as kInitMenuPopup.
    // False for a handle naming no bar.
    bool setMenuBar(MenuObject* bar);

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
    // The virtual-key code of a Qt key by its meaning, or 0 for a key
    // without one: where the window system gives no scan code (the
    // offscreen platform of the tests) and for the keys of child widgets.
    static std::uint32_t virtualKeyFromQtKey(int key);
    // The characters a key press makes (kChar units), given its virtual key,
    // whether Ctrl was held and the text the window system gave it. Public
    // for tests.
    static std::u16string charactersForKey(std::uint32_t virtualKey, bool control, const std::u16string& text);

    // ---- screen places (for the tool tip and the drop-down list)

    // The whole window with the window system's frame, screen pixels.
    void getWindowRect(std::int32_t& left, std::int32_t& top, std::int32_t& right, std::int32_t& bottom) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace Platform
