/*
 * Turns the Qt events of a top-level window and its client widget into numbered messages with two
 * packed parameters, and shows what the program drew. A message goes from the widget through
 * Impl::send to the program's procedure, or to defaultProcedure when none is set; exceptions are
 * kept by MainDispatcher. Drawing runs the other way: kPaint asks the program to fill the back
 * buffer, the buffer's end handler schedules a repaint, and paintEvent copies the pixels out.
 * Input, capture, composition and drop state lives in the client widget, where the public methods
 * read and change it. An application object must exist before a window is made, on its thread, and
 * once the window is marked destroyed no message reaches the procedure.
 */
#include "platform/MainWindow.h"
#include "platform/MainWindowInternal.h"

#include "platform/Draw2D.h"
#include "platform/KeyState.h"
#include "platform/MainDispatcher.h"
#include "platform/NativeMenu.h"
#include "platform/QtInputInternal.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFocusEvent>
#include <QFont>
#include <QGuiApplication>
#include <QInputMethod>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMenuBar>
#include <QMetaObject>
#include <QMimeData>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <QWheelEvent>
#include <QWindow>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <exception>
#include <optional>
#include <set>
#include <stdexcept>
#include <unordered_map>

namespace Platform {

namespace {

// Client coordinates packed as the mouse messages carry them: two signed
// 16-bit halves.
std::intptr_t packPoint(std::int32_t x, std::int32_t y)
{
    // Going through 16 unsigned bits keeps a negative x from spreading its sign into y's half:
    // (-1, 2) packs to 0x0002FFFF. The receiver has to read both halves back as signed 16-bit
    // values; coordinates outside that range wrap.
    return static_cast<std::intptr_t>((static_cast<std::uint32_t>(static_cast<std::uint16_t>(x))) |
                                      (static_cast<std::uint32_t>(static_cast<std::uint16_t>(y)) << 16));
}

// Virtual-key codes by the evdev code of the physical key (US positions).
struct EvdevKey {
    std::uint16_t evdev;
    std::uint8_t virtualKey;
};
// Searched from the start for the first match, so a code should appear once. Several keys may
// share a virtual key: 42 and 54 both give 0x10, 28 and 96 both give 0x0D. A code left out, such
// as 84, yields 0 and sends the caller to the Qt key instead.
constexpr EvdevKey kEvdevKeys[] = {
    {1, 0x1B},   {2, '1'},    {3, '2'},    {4, '3'},    {5, '4'},    {6, '5'},    {7, '6'},    {8, '7'},    {9, '8'},
    {10, '9'},   {11, '0'},   {12, 0xBD},  {13, 0xBB},  {14, 0x08},  {15, 0x09},  {16, 'Q'},   {17, 'W'},   {18, 'E'},
    {19, 'R'},   {20, 'T'},   {21, 'Y'},   {22, 'U'},   {23, 'I'},   {24, 'O'},   {25, 'P'},   {26, 0xDB},  {27, 0xDD},
    {28, 0x0D},  {29, 0x11},  {30, 'A'},   {31, 'S'},   {32, 'D'},   {33, 'F'},   {34, 'G'},   {35, 'H'},   {36, 'J'},
    {37, 'K'},   {38, 'L'},   {39, 0xBA},  {40, 0xDE},  {41, 0xC0},  {42, 0x10},  {43, 0xDC},  {44, 'Z'},   {45, 'X'},
    {46, 'C'},   {47, 'V'},   {48, 'B'},   {49, 'N'},   {50, 'M'},   {51, 0xBC},  {52, 0xBE},  {53, 0xBF},  {54, 0x10},
    {55, 0x6A},  {56, 0x12},  {57, 0x20},  {58, 0x14},  {59, 0x70},  {60, 0x71},  {61, 0x72},  {62, 0x73},  {63, 0x74},
    {64, 0x75},  {65, 0x76},  {66, 0x77},  {67, 0x78},  {68, 0x79},  {69, 0x90},  {70, 0x91},  {71, 0x67},  {72, 0x68},
    {73, 0x69},  {74, 0x6D},  {75, 0x64},  {76, 0x65},  {77, 0x66},  {78, 0x6B},  {79, 0x61},  {80, 0x62},  {81, 0x63},
    {82, 0x60},  {83, 0x6E},  {85, 0xF3},  {86, 0xE2},  {87, 0x7A},  {88, 0x7B},  {89, 0xC1},  {92, 0x1C},  {93, 0xF2},
    {94, 0x1D},  {96, 0x0D},  {97, 0x11},  {98, 0x6F},  {99, 0x2C},  {100, 0x12}, {102, 0x24}, {103, 0x26}, {104, 0x21},
    {105, 0x25}, {106, 0x27}, {107, 0x23}, {108, 0x28}, {109, 0x22}, {110, 0x2D}, {111, 0x2E}, {119, 0x13}, {124, 0xDC},
    {125, 0x5B}, {126, 0x5C}, {127, 0x5D},
};

} // namespace

// Opening a popup such as a menu takes the keyboard focus for a while, which does not count as a
// loss. The reason alone is not enough: the second test also covers focus events with another
// reason that arrive while a popup is still open.
bool Internal::losesFocus(const QFocusEvent& event)
{
    return event.reason() != Qt::PopupFocusReason && QApplication::activePopupWidget() == nullptr;
}

// Builds the low word of wParam for mouse and wheel messages. The callers put an X button's number
// or the wheel distance into the bits from 16 up, so the flags must stay below that.
std::uintptr_t Internal::mouseFlags(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers)
{
    std::uintptr_t flags = 0;
    if (buttons & Qt::LeftButton)
        flags |= MainWindow::kFlagLButton;
    if (buttons & Qt::RightButton)
        flags |= MainWindow::kFlagRButton;
    if (buttons & Qt::MiddleButton)
        flags |= MainWindow::kFlagMButton;
    if (buttons & Qt::XButton1)
        flags |= MainWindow::kFlagXButton1;
    if (buttons & Qt::XButton2)
        flags |= MainWindow::kFlagXButton2;
    if (modifiers & Qt::ShiftModifier)
        flags |= MainWindow::kFlagShift;
    if (modifiers & Qt::ControlModifier)
        flags |= MainWindow::kFlagControl;
    return flags;
}

// The fallback for keys whose scan code is not in the evdev table. Letters, digits and function
// keys are consecutive in Qt's numbering, so an offset is enough: Key_F10 gives 0x70 + 9 = 0x79.
// An unknown key gives 0.
std::uint32_t MainWindow::virtualKeyFromQtKey(int key)
{
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return static_cast<std::uint32_t>('A' + (key - Qt::Key_A));
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        return static_cast<std::uint32_t>('0' + (key - Qt::Key_0));
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24)
        return static_cast<std::uint32_t>(0x70 + (key - Qt::Key_F1));
    switch (key) {
    case Qt::Key_Escape:
        return 0x1B;
    case Qt::Key_Tab:
    // Qt reports Shift+Tab as a key of its own; it is the same physical key and must give the same
    // code, with Shift told by the modifiers.
    case Qt::Key_Backtab:
        return 0x09;
    case Qt::Key_Backspace:
        return 0x08;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return 0x0D;
    case Qt::Key_Insert:
        return 0x2D;
    case Qt::Key_Delete:
        return 0x2E;
    case Qt::Key_Pause:
        return 0x13;
    case Qt::Key_Home:
        return 0x24;
    case Qt::Key_End:
        return 0x23;
    case Qt::Key_Left:
        return 0x25;
    case Qt::Key_Up:
        return 0x26;
    case Qt::Key_Right:
        return 0x27;
    case Qt::Key_Down:
        return 0x28;
    case Qt::Key_PageUp:
        return 0x21;
    case Qt::Key_PageDown:
        return 0x22;
    case Qt::Key_Shift:
        return 0x10;
    case Qt::Key_Control:
        return 0x11;
    case Qt::Key_Alt:
        return 0x12;
    case Qt::Key_Space:
        return 0x20;
    case Qt::Key_Minus:
        return 0xBD;
    case Qt::Key_Comma:
        return 0xBC;
    case Qt::Key_Period:
        return 0xBE;
    case Qt::Key_Slash:
        return 0xBF;
    default:
        return 0;
    }
}

// Works from the key's position, not from the layout's character. 0 means the code is unknown,
// which is no valid virtual key in the table.
std::uint32_t MainWindow::virtualKeyFromEvdev(std::uint32_t code)
{
    for (const EvdevKey& key : kEvdevKeys)
        if (key.evdev == code)
            return key.virtualKey;
    return 0;
}

// Decides which kChar messages follow a key press that the procedure left alone. The fixed keys
// are settled first, so for them text is ignored; after that Ctrl decides, and only then does the
// layout's text count. An empty result means no character follows.
std::u16string MainWindow::charactersForKey(std::uint32_t virtualKey, bool control, const std::u16string& text)
{
    // The keys whose character does not depend on the layout.
    switch (virtualKey) {
    // Backspace gives 8 alone and 127 with Ctrl, so a text field can tell deleting a word from
    // deleting a character.
    case 0x08:
        return std::u16string(1, control ? char16_t(127) : char16_t(8));
    case 0x09:
        return u"\t";
    case 0x0D:
        return u"\r";
    case 0x1B:
        return std::u16string(1, char16_t(27));
    default:
        break;
    }
    if (control) {
        // Ctrl+A ... Ctrl+Z are the control characters 1 ... 26; other keys
        // make none with Ctrl.
        if (virtualKey >= 'A' && virtualKey <= 'Z')
            return std::u16string(1, static_cast<char16_t>(virtualKey - 'A' + 1));
        return {};
    }
    // Control characters that Qt puts into the text, such as 0x7F for Delete, are dropped here.
    // The text is filtered by UTF-16 unit, so a character outside the basic plane stays as its two
    // surrogates, in order, and is sent as two messages.
    std::u16string characters;
    for (char16_t unit : text)
        if (unit >= 0x20 && unit != 0x7F)
            characters.push_back(unit);
    return characters;
}

namespace {

// Sends one record to the window's procedure, or to the default handling
// when there is none. Nothing thrown leaves: the dispatcher keeps it and
// leaves the main loop.
class MessageSink {
public:
    virtual ~MessageSink() = default;
    // The return value is the procedure's answer; press uses it to learn whether a click that
    // activates the window is to be swallowed.
    virtual std::intptr_t send(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) = 0;
};

// The outer window with title bar and menu. It reports moves, state changes, activation and close
// requests, while the input of the client area is handled by BackBufferView.
class TopLevelWindow : public QMainWindow {
public:
    // Not owned. Null until the constructor has placed the window and again from the destructor
    // on, so events that Qt delivers outside that span are not reported.
    MessageSink* sink = nullptr;
    // The window became active (true) or inactive.
    std::function<void(bool)> activationChanged;

    // The placement given is the window's inside; a window manager puts its
    // frame around that, so the title bar may end up above the screen's top
    // (a first start at 0, 0, or a place stored without a frame). Once the
    // shown window first comes on screen, its frame is known and the window
    // is moved so that the whole frame lies on a screen.
    void keepFrameOnScreenWhenShown()
    {
        // The handle does not exist before the native window has been created, which is why show
        // calls this after showing the window.
        if (QWindow* handle = windowHandle()) {
            handle->installEventFilter(this);
            framePending_ = true;
        }
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        QWindow* handle = windowHandle();
        if (framePending_ && watched == handle && event->type() == QEvent::Expose && handle->isExposed()) {
            // Disarmed before the window is moved, so a later expose event cannot start the
            // correction again and undo a place the user has chosen since.
            framePending_ = false;
            handle->removeEventFilter(this);
            keepFrameOnScreen(*handle);
        }
        return QMainWindow::eventFilter(watched, event);
    }
    // A close request never destroys the window here: the procedure decides.
    void closeEvent(QCloseEvent* event) override
    {
        // Ignoring the event keeps Qt from hiding the window. If the procedure passes kClose on,
        // defaultProcedure calls destroy, which hides it.
        event->ignore();
        if (sink)
            sink->send(MainWindow::kClose, 0, 0);
    }
    void moveEvent(QMoveEvent* event) override
    {
        QMainWindow::moveEvent(event);
        // The flag names the part that did not change, so a move is sent with kNoSize and a resize
        // with kNoMove.
        sendPosition(MainWindow::kNoSize);
    }
    void resizeEvent(QResizeEvent* event) override
    {
        QMainWindow::resizeEvent(event);
        sendPosition(MainWindow::kNoMove);
    }
    void changeEvent(QEvent* event) override
    {
        QMainWindow::changeEvent(event);
        // Both flags are set because minimizing, maximizing or restoring is reported here as such;
        // the new place and size come with their own events.
        if (event->type() == QEvent::WindowStateChange)
            sendPosition(MainWindow::kNoMove | MainWindow::kNoSize);
        if (event->type() == QEvent::ActivationChange && activationChanged)
            activationChanged(isActiveWindow());
    }

private:
    // Example: the area is 1920 x 1040 at (0, 0), the frame 800 x 630 at (0, -30), its inside at
    // (0, 0). The place becomes (0, 0), the inside lies 30 below the frame's top, and so the
    // window's geometry is set to (0, 30) with its size unchanged.
    void keepFrameOnScreen(QWindow& handle)
    {
        // In these states the window system decides the place; setting a geometry would work
        // against it.
        if (isMaximized() || isFullScreen() || isMinimized())
            return;
        // The window's own frame as the window system reports it now.
        const QRect frame = handle.frameGeometry();
        const QScreen* screen = QGuiApplication::screenAt(frame.center());
        if (screen == nullptr)
            screen = QGuiApplication::primaryScreen();
        if (screen == nullptr)
            return;
        // The available area leaves out panels and task bars, so the title bar does not end up
        // under one of them.
        const QRect area = screen->availableGeometry();
        if (area.contains(frame))
            return;
        // Pulled in from the right and the bottom, then from the left and
        // the top, so a frame larger than the screen keeps its title bar.
        QPoint place = frame.topLeft();
        // Computed from x plus width because QRect::right() is one less than the edge.
        place.setX(std::min(place.x(), area.x() + area.width() - frame.width()));
        place.setY(std::min(place.y(), area.y() + area.height() - frame.height()));
        // These lines must come after the two above. With an area 1000 wide and a frame 1200 wide
        // the first step gives -200 and this one brings it back to 0, so the left and top edges
        // win.
        place.setX(std::max(place.x(), area.x()));
        place.setY(std::max(place.y(), area.y()));
        // Reached with a frame too large for the area that already sits at its corner: nothing
        // better can be done.
        if (place == frame.topLeft())
            return;
        // setGeometry takes the inside of the window, not the frame, so the distance between the
        // two is added back to the new place.
        const QRect inside = handle.geometry();
        setGeometry(QRect(place + (inside.topLeft() - frame.topLeft()), inside.size()));
    }

    // True between showing the window and its first expose.
    bool framePending_ = false;

    // The record lives on this stack frame and lParam points at it, so a receiver must copy what
    // it wants to keep before it returns. The values are Qt's logical pixels and leave out the
    // frame, unlike kSize, which carries device pixels.
    void sendPosition(std::uint32_t flags)
    {
        if (!sink)
            return;
        const QRect client = geometry();
        MainWindow::WindowPos position{client.x(), client.y(), client.width(), client.height(), flags};
        sink->send(MainWindow::kWindowPosChanged, 0, reinterpret_cast<std::intptr_t>(&position));
    }
};

// Image shares the arrow's case because applyCursor takes the image cursor before it asks here.
// The default covers values outside the enumeration.
Qt::CursorShape qtCursorShape(MainWindow::CursorShape shape)
{
    using Shape = MainWindow::CursorShape;
    switch (shape) {
    case Shape::Hidden:
        return Qt::BlankCursor;
    case Shape::SizeWestEast:
        return Qt::SizeHorCursor;
    case Shape::SizeNorthSouth:
        return Qt::SizeVerCursor;
    case Shape::SizeAll:
        return Qt::SizeAllCursor;
    case Shape::Hand:
        return Qt::PointingHandCursor;
    case Shape::TextBeam:
        return Qt::IBeamCursor;
    case Shape::Forbidden:
        return Qt::ForbiddenCursor;
    case Shape::Busy:
        return Qt::WaitCursor;
    case Shape::WorkingInBackground:
        return Qt::BusyCursor;
    case Shape::SplitVertical:
        return Qt::SplitVCursor;
    case Shape::SplitHorizontal:
        return Qt::SplitHCursor;
    case Shape::Arrow:
    case Shape::Image:
    default:
        return Qt::ArrowCursor;
    }
}

// The right-hand key's code follows the left one: 0xA0 and 0xA1 for Shift, 0xA2 and 0xA3 for Ctrl,
// 0xA4 and 0xA5 for Alt.
bool isModifierKey(std::uint32_t key, std::uint32_t generic, std::uint32_t left)
{
    return key == generic || key == left || key == left + 1;
}

// The client area: turns input into messages and shows the back buffer.
class BackBufferView : public QWidget {
public:
    BackBufferView() : backBuffer(1, 1, ImageFormat::Rgba8Premultiplied)
    {
        // Qt then does not clear the background before painting, so paintEvent has to cover the
        // whole region itself.
        setAttribute(Qt::WA_OpaquePaintEvent);
        // Without tracking Qt reports moves only while a button is held, and neither hovering nor
        // plain moves would be seen.
        setMouseTracking(true);
        setFocusPolicy(Qt::StrongFocus);
        backBuffer.setEndHandler([this](const RectI& dirty) {
            // Device pixels to the widget's logical pixels, rounded outwards.
            const qreal ratio = devicePixelRatioF();
            // Example at ratio 1.5: dirty columns 10 to 20 become 6.67 to 13.33 and are widened to
            // 6 to 14. Rounding inwards would leave a stale edge on the screen.
            const QRectF area(dirty.left / ratio, dirty.top / ratio, (dirty.right - dirty.left) / ratio,
                              (dirty.bottom - dirty.top) / ratio);
            // Only schedules a paint; Qt joins several such requests into one paintEvent.
            update(area.toAlignedRect());
        });
        hoverTimer.setSingleShot(true);
        // Never early: a coarse timer may fire up to 5 % before its time.
        hoverTimer.setTimerType(Qt::PreciseTimer);
        hoverTimer.setInterval(MainWindow::kHoverTimeMs);
        QObject::connect(&hoverTimer, &QTimer::timeout, this, [this] { hoverElapsed(); });
    }

    ImageDrawTarget backBuffer;
    MessageSink* sink = nullptr;
    // Set by the first paint, which is the one that asks the program to draw everything.
    bool painted = false;
    // The client size last reported with kSize, device pixels.
    QSize reportedSize{-1, -1};

    // Capture and pointer grab.
    bool captured = false;
    // Whether Qt's pointer grab is in force, as set by grabPointer. It is separate from captured,
    // which is the program's own claim and makes no grab by itself.
    bool grabbing = false;
    // Hover and leave tracking: the point (client device pixels) where the
    // hover wait was armed, restarted while the pointer moves away from it.
    bool trackHover = false;
    bool trackLeave = false;
    QPoint hoverArmed;
    // The last position a move event brought. trackMouseEvent arms the hover wait at this point,
    // and hoverElapsed reports it.
    QPoint lastClient;
    QTimer hoverTimer;
    // The keys down as the window saw them (virtual keys), and the
    // modifiers of the input event being handled.
    std::set<std::uint32_t> heldKeys;
    // Meaningful only while inInputEvent is true; InputEventScope sets and restores the two
    // together.
    Qt::KeyboardModifiers eventModifiers;
    bool inInputEvent = false;
    // Set by the default handling: the message was not taken.
    bool reachedDefault = false;
    // Input method.
    bool composing = false;
    // Filled only while the kImeComposition message with kResultString is being handled, and
    // emptied right after it.
    std::u16string compositionResult;
    // The text being composed, kept between events so that a change can be recognized;
    // preeditCursor counts in its UTF-16 units.
    std::u16string preedit;
    std::int32_t preeditCursor = 0;
    QFont imeFont;
    // While false, Qt's default font answers the input method and getInputMethodAnswer leaves the
    // font fields at their defaults.
    bool imeFontSet = false;
    QRect caret; // client device pixels
    // Drops.
    MainWindow::DropHandler* dropHandler = nullptr;
    // True from an enter that brought local files until the leave or the drop. Moves and drops
    // outside that span are ignored.
    bool dragActive = false;
    // The pointer.
    MainWindow::CursorShape cursorShape = MainWindow::CursorShape::Arrow;
    QCursor imageCursor;
    // Counts the calls of applyCursor, including those that set the same shape again.
    std::int32_t cursorChanges = 0;

    QSize deviceSize() const
    {
        // The size in device pixels, rounded: 101 logical pixels at ratio 1.5 make 151.5 and count
        // as 152.
        const qreal ratio = devicePixelRatioF();
        return QSize(std::max(0, qRound(width() * ratio)), std::max(0, qRound(height() * ratio)));
    }

    // kSize when the client's device size changed (a resize, or a move to a
    // screen of another pixel ratio).
    void reportSize()
    {
        // reportedSize starts at -1, which no real size can equal, so the first report goes out
        // even for an empty client.
        const QSize size = deviceSize();
        if (!sink || size == reportedSize)
            return;
        // Stored before sending, so a handler that causes another report of the same size does not
        // get the message twice.
        reportedSize = size;
        std::uintptr_t kind = MainWindow::kSizeRestored;
        if (window()->isMinimized())
            kind = MainWindow::kSizeMinimized;
        else if (window()->isMaximized())
            kind = MainWindow::kSizeMaximized;
        // Width in the low word, height in the high one: 1920 x 1080 packs to 0x04380780.
        sink->send(MainWindow::kSize, kind,
                   static_cast<std::intptr_t>((static_cast<std::uint32_t>(size.width()) & 0xFFFF) |
                                              ((static_cast<std::uint32_t>(size.height()) & 0xFFFF) << 16)));
    }

    // Clears reachedDefault before the message, so the flag can tell whether that message got to
    // defaultProcedure. Callers must read it directly after their send, since the next one resets
    // it.
    std::intptr_t send(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam)
    {
        if (!sink)
            return 0;
        reachedDefault = false;
        return sink->send(message, wParam, lParam);
    }

    // Screen device pixels of a point in the widget's logical pixels.
    QPoint toScreen(const QPointF& local) const
    {
        // Qt maps in logical pixels, so the scaling comes after the mapping. Floor instead of a
        // plain cast keeps points left of or above the origin right: -0.5 becomes -1, not 0.
        const QPointF global = mapToGlobal(local) * devicePixelRatioF();
        return QPoint(static_cast<int>(std::floor(global.x())), static_cast<int>(std::floor(global.y())));
    }

    void applyCursor()
    {
        ++cursorChanges;
        if (cursorShape == MainWindow::CursorShape::Image)
            setCursor(imageCursor);
        else
            setCursor(QCursor(qtCursorShape(cursorShape)));
    }

    void releaseCapture()
    {
        // Without a capture no kCaptureChanged is sent, so callers may call this at any time.
        if (!captured)
            return;
        // Cleared before the message: a handler that asks hasCapture sees it gone, and one that
        // calls releaseCapture again does not start a second message.
        captured = false;
        send(MainWindow::kCaptureChanged, 0, 0);
    }

    void activationChanged(bool active)
    {
        // A deactivated window loses the capture; so does one that comes
        // back from a popup or dialog while no button is held.
        if (!active || QGuiApplication::mouseButtons() == Qt::NoButton)
            releaseCapture();
        // Comes after the capture change, so the program has already ended a drag when it learns
        // of the new activation.
        send(MainWindow::kActivate, active ? MainWindow::kActive : MainWindow::kInactive, 0);
    }

    // During an input event the modifiers are those of that event, otherwise the window system is
    // asked for the current ones. Left and right are not told apart: asking for 0xA1 is answered
    // true while the left Shift key is held. Other keys are looked up in heldKeys, which
    // focusOutEvent empties.
    bool isKeyDown(std::uint32_t key) const
    {
        const Qt::KeyboardModifiers modifiers =
            inInputEvent ? eventModifiers : QGuiApplication::queryKeyboardModifiers();
        if (isModifierKey(key, 0x10, 0xA0))
            return (modifiers & Qt::ShiftModifier) != 0;
        if (isModifierKey(key, 0x11, 0xA2))
            return (modifiers & Qt::ControlModifier) != 0;
        if (isModifierKey(key, 0x12, 0xA4))
            return (modifiers & Qt::AltModifier) != 0;
        return heldKeys.count(key) != 0;
    }

    // The modifiers of the input event being handled, for isKeyDown.
    class InputEventScope {
    public:
        // The previous values are saved because scopes can nest: a key handler may run a modal
        // loop in which a mouse event arrives. When the inner scope ends, the key's own modifiers
        // are in force again.
        InputEventScope(BackBufferView& view, Qt::KeyboardModifiers modifiers)
            : view_(view),
              outer_(view.inInputEvent),
              outerModifiers_(view.eventModifiers),
              keyState_((modifiers & Qt::ControlModifier) != 0, (modifiers & Qt::ShiftModifier) != 0,
                        (modifiers & Qt::AltModifier) != 0)
        {
            view_.inInputEvent = true;
            view_.eventModifiers = modifiers;
        }
        ~InputEventScope()
        {
            view_.inInputEvent = outer_;
            view_.eventModifiers = outerModifiers_;
        }
        // A copy would restore the outer values a second time, at the wrong moment.
        InputEventScope(const InputEventScope&) = delete;
        InputEventScope& operator=(const InputEventScope&) = delete;

    private:
        BackBufferView& view_;
        bool outer_;
        Qt::KeyboardModifiers outerModifiers_;
        // Handlers that read the modifiers through KeyState (shortcut keys)
        // see the same ones as isKeyDown.
        const KeyState::Override keyState_;
    };

protected:
    void resizeEvent(QResizeEvent*) override { reportSize(); }
    bool event(QEvent* event) override
    {
        // Moving to a screen of another pixel ratio can leave the logical size as it was, so no
        // resize event comes. At 800 logical pixels, going from ratio 1 to 1.5 changes the device
        // width from 800 to 1200.
        if (event->type() == QEvent::ScreenChangeInternal)
            reportSize();
        return QWidget::event(event);
    }
    void paintEvent(QPaintEvent* event) override
    {
        // The first expose draws the whole client into the buffer; later
        // paints only show what is there.
        if (!painted && sink) {
            // Set before the messages, so a paint that happens while they are handled does not
            // send them again.
            painted = true;
            // The size goes first, so the program knows how large the client is before it is asked
            // to draw.
            reportSize();
            sink->send(MainWindow::kPaint, 0, 0);
        }
        // Wraps the buffer's memory without copying it. It must be made after kPaint, because the
        // program may have resized the buffer there, and the pixel format has to match the one the
        // buffer was created with.
        QImage view(backBuffer.bits(), static_cast<int>(backBuffer.width()), static_cast<int>(backBuffer.height()),
                    static_cast<qsizetype>(backBuffer.stride()), QImage::Format_RGBA8888_Premultiplied);
        // With the widget's ratio set on the image, one buffer pixel covers one device pixel and
        // nothing is scaled.
        view.setDevicePixelRatio(devicePixelRatioF());
        QPainter painter(this);
        // Replaces the pixels instead of blending them with what is below.
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.setClipRegion(event->region());
        // A buffer smaller than the client (before its first kSize) leaves
        // the rest black rather than undefined.
        const QSize size = deviceSize();
        if (static_cast<int>(backBuffer.width()) < size.width() ||
            static_cast<int>(backBuffer.height()) < size.height())
            painter.fillRect(rect(), Qt::black);
        painter.drawImage(QPointF(0, 0), view);
    }

    void mousePressEvent(QMouseEvent* event) override { press(event); }
    // The window class takes no double clicks: the second click is a press.
    void mouseDoubleClickEvent(QMouseEvent* event) override { press(event); }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        const InputEventScope scope(*this, event->modifiers());
        // reachedDefault still belongs to the release message here, which is why the test follows
        // at once.
        const std::uint32_t message = sendButton(event, false);
        // A right release nobody took asks for the context menu, at the
        // pointer's screen point.
        if (message == MainWindow::kRButtonUp && reachedDefault) {
            // The context menu's point is in screen pixels, while the button messages carry client
            // pixels.
            const QPoint screen = toScreen(event->position());
            send(MainWindow::kContextMenu, 0, packPoint(screen.x(), screen.y()));
        }
    }
    void mouseMoveEvent(QMouseEvent* event) override
    {
        const InputEventScope scope(*this, event->modifiers());
        const QPointF at = event->position() * devicePixelRatioF();
        lastClient = QPoint(static_cast<int>(std::floor(at.x())), static_cast<int>(std::floor(at.y())));
        // The hover wait starts again while the pointer moves away from
        // where it was armed.
        if (trackHover && (std::abs(lastClient.x() - hoverArmed.x()) > MainWindow::kHoverRange ||
                           std::abs(lastClient.y() - hoverArmed.y()) > MainWindow::kHoverRange)) {
            hoverArmed = lastClient;
            // Starting a running timer sets it back to its full interval, so the hover is reported
            // only after the pointer has rested near one place for the whole time.
            hoverTimer.start();
        }
        // Sent after lastClient and the hover state are up to date, so a handler that calls
        // trackMouseEvent arms the wait at this new point.
        sendMouse(MainWindow::kMouseMove, event, 0);
    }
    void leaveEvent(QEvent* event) override
    {
        QWidget::leaveEvent(event);
        if (!trackLeave)
            return;
        // A leave is reported once per request. Both flags go down before the message, so the
        // handler can ask for tracking again and have the request survive.
        trackLeave = false;
        trackHover = false;
        hoverTimer.stop();
        send(MainWindow::kMouseLeave, 0, 0);
    }
    void focusOutEvent(QFocusEvent* event) override
    {
        QWidget::focusOutEvent(event);
        // Releases of keys pressed meanwhile never reach this window.
        heldKeys.clear();
        send(MainWindow::kKillFocus, 0, 0);
    }
    void wheelEvent(QWheelEvent* event) override
    {
        if (!sink)
            return;
        const InputEventScope scope(*this, event->modifiers());
        // Wheel messages carry the pointer in screen pixels, unlike the other mouse messages.
        const QPoint screen = toScreen(event->position());
        const std::intptr_t where = packPoint(screen.x(), screen.y());
        const std::uintptr_t flags = Internal::mouseFlags(event->buttons(), event->modifiers());
        const QPoint delta = event->angleDelta();
        // The signed distance goes into the high word as 16 bits: one notch down is -120, stored
        // as 0xFF88. The two axes are separate messages, and a slanted scroll sends both.
        if (delta.y() != 0)
            send(MainWindow::kMouseWheel,
                 flags | (static_cast<std::uintptr_t>(static_cast<std::uint16_t>(delta.y())) << 16), where);
        if (delta.x() != 0)
            send(MainWindow::kMouseHWheel,
                 flags | (static_cast<std::uintptr_t>(static_cast<std::uint16_t>(delta.x())) << 16), where);
        event->accept();
    }
    void keyPressEvent(QKeyEvent* event) override { key(event, true); }
    void keyReleaseEvent(QKeyEvent* event) override { key(event, false); }
    // Tab reaches the program like any key.
    bool focusNextPrevChild(bool) override { return false; }

    // Example: composing "ka" sends kImeStartComposition and then kCompositionString. The event
    // that commits it has an empty preedit and sends kResultString with the text, then
    // kCompositionString with nothing left. Text committed without composing, as some input
    // methods do for single characters, sends the result alone.
    void inputMethodEvent(QInputMethodEvent* event) override
    {
        if (!event->preeditString().isEmpty() && !composing) {
            composing = true;
            send(MainWindow::kImeStartComposition, 0, 0);
        }
        if (!event->commitString().isEmpty()) {
            compositionResult = event->commitString().toStdU16String();
            send(MainWindow::kImeComposition, 0, MainWindow::kResultString);
            compositionResult.clear();
        }
        // The text being composed, shown by the focused target: reported
        // whenever it changes, an empty one when the composition ends.
        const std::u16string nextPreedit = event->preeditString().toStdU16String();
        // Without a cursor attribute the cursor stands at the end of the text. A position given by
        // the input method is clamped to the text's length, so readers can use it as an index.
        std::int32_t nextCursor = static_cast<std::int32_t>(nextPreedit.size());
        for (const QInputMethodEvent::Attribute& attribute : event->attributes())
            if (attribute.type == QInputMethodEvent::Cursor)
                nextCursor = std::clamp(attribute.start, 0, static_cast<int>(nextPreedit.size()));
        // A moved cursor matters only while there is text; otherwise an empty composition would be
        // reported again.
        if (nextPreedit != preedit || (!nextPreedit.empty() && nextCursor != preeditCursor)) {
            // Stored before sending, because the handler fetches both through
            // getCompositionPreedit and getCompositionCursor.
            preedit = nextPreedit;
            preeditCursor = nextCursor;
            send(MainWindow::kImeComposition, 0, MainWindow::kCompositionString);
        }
        if (event->preeditString().isEmpty())
            composing = false;
        event->accept();
    }
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override
    {
        switch (query) {
        case Qt::ImEnabled:
            return testAttribute(Qt::WA_InputMethodEnabled);
        case Qt::ImFont:
            if (imeFontSet)
                return imeFont;
            return QWidget::inputMethodQuery(query);
        case Qt::ImCursorRectangle: {
            const qreal ratio = devicePixelRatioF();
            // The caret is kept in device pixels, while Qt expects logical ones.
            return QRectF(caret.x() / ratio, caret.y() / ratio, caret.width() / ratio, caret.height() / ratio);
        }
        default:
            return QWidget::inputMethodQuery(query);
        }
    }

    void dragEnterEvent(QDragEnterEvent* event) override
    {
        // A new enter starts afresh, whatever became of the drag before.
        dragActive = false;
        std::vector<std::string> paths;
        if (event->mimeData() != nullptr)
            for (const QUrl& url : event->mimeData()->urls())
                if (url.isLocalFile())
                    paths.push_back(url.toLocalFile().toStdString());
        // Only local files are taken; other data is ignored without a word.
        if (!dropHandler || paths.empty()) {
            event->ignore();
            return;
        }
        // Set before the handler is asked and kept even if it refuses, so that dragMoveEvent goes
        // on asking for each new point.
        dragActive = true;
        const QPoint screen = toScreen(event->position());
        const bool accepted = guarded([&] { return dropHandler->dragEnter(std::move(paths), screen.x(), screen.y()); });
        // The enter is taken whatever the answer, so that moves to a point
        // that accepts still arrive.
        event->setDropAction(accepted ? Qt::CopyAction : Qt::IgnoreAction);
        event->accept();
    }
    void dragMoveEvent(QDragMoveEvent* event) override
    {
        if (!dragActive || !dropHandler) {
            event->ignore();
            return;
        }
        const QPoint screen = toScreen(event->position());
        answerDrop(event, guarded([&] { return dropHandler->dragOver(screen.x(), screen.y()); }));
    }
    void dragLeaveEvent(QDragLeaveEvent*) override
    {
        if (!dragActive || !dropHandler)
            return;
        // Cleared before the handler runs, as in dropEvent: the drag is over even if the handler
        // throws.
        dragActive = false;
        guarded([&] {
            dropHandler->dragLeave();
            // The value is not used; guarded needs a step that returns a bool.
            return true;
        });
    }
    void dropEvent(QDropEvent* event) override
    {
        if (!dragActive || !dropHandler) {
            event->ignore();
            return;
        }
        dragActive = false;
        const QPoint screen = toScreen(event->position());
        answerDrop(event, guarded([&] { return dropHandler->drop(screen.x(), screen.y()); }));
    }

private:
    static void answerDrop(QDropEvent* event, bool accepted)
    {
        // Moves and drops share this answer, as Qt's move event is derived from its drop event. A
        // refused move ends nothing: the next one asks again.
        if (accepted) {
            event->setDropAction(Qt::CopyAction);
            event->accept();
        } else {
            event->ignore();
        }
    }
    // Runs a drop handler's step; what it throws is kept for the main loop
    // and the drop refused.
    template <typename Step>
    static bool guarded(Step step)
    {
        // False is what comes back when the step throws, and the callers treat it as a refusal.
        return MainDispatcher::guarded(step, false);
    }

    void press(QMouseEvent* event)
    {
        if (!sink)
            return;
        const InputEventScope scope(*this, event->modifiers());
        // A press on an inactive window may only activate it.
        if (!window()->isActiveWindow() && !grabbing) {
            // Asked before the activation, so the procedure still finds the window inactive.
            // Either answer activates it; kActivateAndEat holds back just the press, and the later
            // release is still sent.
            const std::intptr_t answer = send(MainWindow::kMouseActivate, 0, 0);
            window()->activateWindow();
            if (answer == MainWindow::kActivateAndEat)
                return;
        }
        sendButton(event, true);
    }
    // The button's press or release message; X buttons name which in the
    // high word of wParam. Other buttons send nothing. Returns the message
    // sent, or 0.
    std::uint32_t sendButton(QMouseEvent* event, bool down)
    {
        std::uint32_t message = 0;
        std::uintptr_t extra = 0;
        switch (event->button()) {
        case Qt::LeftButton:
            message = down ? MainWindow::kLButtonDown : MainWindow::kLButtonUp;
            break;
        case Qt::RightButton:
            message = down ? MainWindow::kRButtonDown : MainWindow::kRButtonUp;
            break;
        case Qt::MiddleButton:
            message = down ? MainWindow::kMButtonDown : MainWindow::kMButtonUp;
            break;
        case Qt::XButton1:
            message = down ? MainWindow::kXButtonDown : MainWindow::kXButtonUp, extra = 1;
            break;
        case Qt::XButton2:
            message = down ? MainWindow::kXButtonDown : MainWindow::kXButtonUp, extra = 2;
            break;
        default:
            // The caller compares the result with kRButtonUp, so 0 for an unknown button also
            // rules out a context menu.
            return 0;
        }
        sendMouse(message, event, extra);
        return message;
    }
    void sendMouse(std::uint32_t message, QMouseEvent* event, std::uintptr_t extra)
    {
        const QPointF at = event->position() * devicePixelRatioF();
        // extra lands in the high word: the second X button gives 0x00020000 plus the flags. It is
        // 0 for moves and the other buttons.
        send(message, Internal::mouseFlags(event->buttons(), event->modifiers()) | (extra << 16),
             packPoint(static_cast<std::int32_t>(std::floor(at.x())), static_cast<std::int32_t>(std::floor(at.y()))));
    }

    void hoverElapsed()
    {
        // Covers a timeout that arrives after the request was cancelled.
        if (!trackHover)
            return;
        // One report per arming.
        trackHover = false;
        // The flag is already down, so the handler may arm the next wait. The point sent is the
        // last one seen, which can differ from the armed one by up to kHoverRange on each axis.
        send(MainWindow::kMouseHover, 0, packPoint(lastClient.x(), lastClient.y()));
    }

    // One key event as the messages carry it.
    struct KeyRecord {
        // 0 for a key that has only characters and no virtual key.
        std::uint32_t virtualKey = 0;
        std::uint32_t bits = 0;
        // Chooses the kSys messages: set for keys pressed with Alt and for F10.
        bool system = false;
        bool down = false;
        std::u16string text;
        Qt::KeyboardModifiers modifiers;
    };
    // Holds at most one repeat, the newest; sendPendingRepeat empties it.
    std::optional<KeyRecord> pendingRepeat;

    void key(QKeyEvent* event, bool down)
    {
        // Accepted even when nothing is sent, so Qt does not offer the key to the parent window.
        event->accept();
        if (!sink)
            return;
        // X11 key codes are evdev codes plus 8.
        const std::uint32_t scan = event->nativeScanCode() > 8 ? event->nativeScanCode() - 8 : 0;
        // The physical position comes first: X11 code 24 is evdev 16 and gives 'Q' whatever the
        // layout prints on that key. The Qt key is asked only when the position is unknown.
        std::uint32_t virtualKey = scan != 0 ? MainWindow::virtualKeyFromEvdev(scan) : 0;
        if (virtualKey == 0)
            virtualKey = MainWindow::virtualKeyFromQtKey(event->key());
        // With neither a code nor a character there is nothing to tell the program.
        if (virtualKey == 0 && event->text().isEmpty())
            return;
        KeyRecord record;
        record.virtualKey = virtualKey;
        record.down = down;
        record.modifiers = event->modifiers();
        record.text = event->text().toStdU16String();
        const bool alt = (event->modifiers() & Qt::AltModifier) != 0;
        record.system = alt || virtualKey == 0x79; // F10
        // Repeat count 1 in the low word, scan code from bit 16, Alt in bit 29. Bit 30 says the
        // key was down before, bit 31 that it is being released. The A key, scan code 30, gives
        // 0x001E0001 pressed, 0x401E0001 repeated and 0xC01E0001 released.
        record.bits = 1u | ((scan & 0xFFu) << 16) | (alt ? (1u << 29) : 0u);
        if (!down)
            record.bits |= (1u << 30) | (1u << 31);
        else if (event->isAutoRepeat())
            record.bits |= 1u << 30;
        if (event->isAutoRepeat()) {
            // The window system repeats a held key as release and press
            // pairs: the releases are not real, and repeats that pile up
            // while the program is busy arrive as one, the newest.
            if (!down)
                return;
            // One queued call is enough while a repeat waits, since it sends whatever is stored
            // when it runs. The newer record simply takes the older one's place.
            const bool posted = pendingRepeat.has_value();
            pendingRepeat = std::move(record);
            if (!posted)
                QMetaObject::invokeMethod(
                    this, [this] { sendPendingRepeat(); }, Qt::QueuedConnection);
            return;
        }
        // A repeat still waiting goes before the next real key event.
        sendPendingRepeat();
        // Real presses and releases are sent at once, not queued, and so keep the order in which
        // they came.
        sendKey(record);
    }

    void sendPendingRepeat()
    {
        if (!pendingRepeat)
            return;
        // Taken out before sending: the handler may run a nested loop in which further repeats
        // arrive, and those must find the slot free. If a real key has already flushed the repeat,
        // the queued call finds nothing and returns.
        const KeyRecord record = std::move(*pendingRepeat);
        pendingRepeat.reset();
        sendKey(record);
    }

    void sendKey(const KeyRecord& record)
    {
        // Updated before the message, so isKeyDown already shows the pressed key as down, and the
        // released one as up, while the handler runs.
        if (record.down && record.virtualKey != 0)
            heldKeys.insert(record.virtualKey);
        else if (!record.down)
            heldKeys.erase(record.virtualKey);
        // Uses the modifiers stored with the record, because a queued repeat is sent later than
        // its event arrived.
        const InputEventScope scope(*this, record.modifiers);
        const std::uint32_t message = record.down ? (record.system ? MainWindow::kSysKeyDown : MainWindow::kKeyDown)
                                                  : (record.system ? MainWindow::kSysKeyUp : MainWindow::kKeyUp);
        // A key without a virtual key (a character only this layout has)
        // brings its characters alone.
        KeyState::beginKeyEvent();
        if (record.virtualKey != 0) {
            send(message, record.virtualKey, static_cast<std::intptr_t>(record.bits));
            // Not reaching defaultProcedure means the procedure used the key; characters sent as
            // well would make it act twice.
            if (!reachedDefault)
                return; // taken: no character follows
        }
        // A handler that ran a command for the key drops its characters
        // (Window::Shortcut::removeCharMessages) even when it let the key
        // pass.
        if (!record.down || KeyState::charactersDiscarded())
            return;
        if (record.system) {
            // With Alt the layout's text is sent without charactersForKey; only control characters
            // are left out.
            for (char16_t unit : record.text)
                if (unit >= 0x20)
                    send(MainWindow::kSysChar, unit, static_cast<std::intptr_t>(record.bits));
            return;
        }
        const bool control = (record.modifiers & Qt::ControlModifier) != 0;
        // Ctrl+C ends up here as the single character 3, a plain key as what the layout types.
        for (char16_t unit : MainWindow::charactersForKey(record.virtualKey, control, record.text))
            send(MainWindow::kChar, unit, static_cast<std::intptr_t>(record.bits));
    }
};

// The window systems of headless runs: no real pointer, no real screen.
bool isVirtualPlatform()
{
    // On these platforms setCursorPos refuses to move the pointer and readScreenPixel goes
    // straight to the back buffer.
    const QString name = QGuiApplication::platformName();
    return name == QLatin1String("offscreen") || name == QLatin1String("minimal");
}

MainWindow::ScreenPixelReader& screenPixelReader()
{
    // One reader shared by all windows of the process, made on first use. The reference lets
    // setScreenPixelReader replace it in place.
    static MainWindow::ScreenPixelReader reader;
    return reader;
}

} // namespace

namespace {

// The client widget of each window, for the platform's child widgets.
std::unordered_map<const MainWindow*, QWidget*>& clientWidgets()
{
    // The constructor adds an entry and the destructor removes it. The widgets are not owned here.
    static std::unordered_map<const MainWindow*, QWidget*> widgets;
    return widgets;
}

} // namespace

// The state behind MainWindow and the single point through which messages reach the program. Both
// widgets hold it as their sink. The window member is declared first and so destroyed last, when
// the procedure is already gone; the destructor therefore cuts the sinks before the members go.
struct MainWindow::Impl : public MessageSink {
    TopLevelWindow window;
    BackBufferView* view = nullptr; // owned by the window
    Procedure procedure;
    // Once true, send answers 0 without calling the procedure, and show does nothing.
    bool destroyed = false;
    // Remembers that setMenuBar installed the menu open listener, so the destructor knows to
    // remove it.
    bool ownsMenuNotices = false;
    void* userData = nullptr;
    MainWindow* owner = nullptr;

    std::intptr_t send(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) override
    {
        if (destroyed)
            return 0;
        // An exception is kept for the main loop and the sender gets 0, the same answer
        // defaultProcedure gives.
        return MainDispatcher::guarded(
            [&] {
                if (procedure) {
                    // A copy: the procedure may replace itself.
                    const Procedure run = procedure;
                    return run(message, wParam, lParam);
                }
                return owner->defaultProcedure(message, wParam, lParam);
            },
            std::intptr_t{0});
    }
};

MainWindow::MainWindow(const std::string& title, std::int32_t x, std::int32_t y, std::int32_t width,
                       std::int32_t height)
{
    // Checked before any widget is made, because Qt ends the process when a widget is created
    // without an application object.
    if (QApplication::instance() == nullptr)
        throw std::runtime_error("Platform::MainWindow::MainWindow: no application object");
    if (QThread::currentThread() != QApplication::instance()->thread())
        throw std::runtime_error("Platform::MainWindow::MainWindow: not on the main thread");

    // The main loop is left by the program's own quit request only; closing
    // the last window must not end it behind the program's back.
    QGuiApplication::setQuitOnLastWindowClosed(false);

    impl_ = std::make_unique<Impl>();
    impl_->owner = this;
    impl_->window.setWindowTitle(QString::fromStdString(title));
    impl_->view = new BackBufferView;
    // The window becomes the view's parent and deletes it; impl_->view is just a pointer to it
    // from here on.
    impl_->window.setCentralWidget(impl_->view);
    BackBufferView* view = impl_->view;
    impl_->window.activationChanged = [view](bool active) { view->activationChanged(active); };

    // A placement on no connected screen (a monitor unplugged since) moves
    // onto the primary screen. A frame a window manager adds around it is
    // kept on the screen once the window shows (keepFrameOnScreenWhenShown).
    QRect placement(x, y, std::max(width, 1), std::max(height, 1));
    bool onScreen = false;
    // A partial overlap with one screen is enough to keep the placement; the window may hang over
    // an edge on purpose.
    for (const QScreen* screen : QGuiApplication::screens())
        onScreen = onScreen || screen->geometry().intersects(placement);
    if (!onScreen) {
        if (const QScreen* primary = QGuiApplication::primaryScreen())
            placement.moveTopLeft(primary->availableGeometry().topLeft());
    }
    impl_->window.setGeometry(placement);
    // Messages flow once the window has its first placement.
    impl_->window.sink = impl_.get();
    impl_->view->sink = impl_.get();
    clientWidgets()[this] = impl_->view;
}

MainWindow::~MainWindow()
{
    clientWidgets().erase(this);
    if (!impl_)
        return;
    // Set first, so nothing that happens during the teardown reaches the procedure. The destructor
    // sends no kDestroy; that message belongs to destroy.
    impl_->destroyed = true;
    impl_->window.sink = nullptr;
    impl_->window.activationChanged = nullptr;
    impl_->view->sink = nullptr;
    impl_->view->dropHandler = nullptr;
    // Ends Qt's grab while the view still exists, so the pointer is not left tied to a widget
    // about to go.
    if (impl_->view->grabbing)
        impl_->view->releaseMouse();
    if (impl_->ownsMenuNotices)
        NativeMenu::setOpenListener(nullptr);
}

void MainWindow::setProcedure(Procedure procedure)
{
    // Installed first, so the size question below already goes to the new procedure.
    impl_->procedure = std::move(procedure);
    MinMaxInfo limits;
    // The limits are asked for once, here, and the procedure fills the record in place through
    // lParam. If it leaves them alone, the defaults of MinMaxInfo apply; negative limits count as
    // 0, which means no minimum.
    impl_->send(kGetMinMaxInfo, 0, reinterpret_cast<std::intptr_t>(&limits));
    impl_->window.setMinimumSize(std::max(limits.minTrackWidth, 0), std::max(limits.minTrackHeight, 0));
}

void MainWindow::setUserData(void* data)
{
    impl_->userData = data;
}

void* MainWindow::getUserData() const
{
    return impl_->userData;
}

std::intptr_t MainWindow::defaultProcedure(std::uint32_t message, std::uintptr_t, std::intptr_t)
{
    // The translation asks afterwards whether a key or right release was
    // left to the default handling (then its characters or the context menu
    // follow).
    impl_->view->reachedDefault = true;
    // This is what makes a close request close the window: a procedure that wants to keep it open
    // handles kClose itself and does not pass it on.
    if (message == kClose)
        destroy();
    return 0;
}

void MainWindow::show(bool maximized)
{
    if (impl_->destroyed)
        return;
    if (maximized) {
        // A maximized window is placed by the window system, so its frame needs no correction.
        impl_->window.showMaximized();
    } else {
        impl_->window.show();
        impl_->window.keepFrameOnScreenWhenShown();
    }
}

void MainWindow::destroy()
{
    if (impl_->destroyed)
        return;
    impl_->window.hide();
    // Sent while destroyed is still false, because Impl::send would drop it otherwise. The widgets
    // live on, hidden, until the MainWindow itself is deleted, so the getters keep working.
    impl_->send(kDestroy, 0, 0);
    impl_->destroyed = true;
}

bool MainWindow::isDestroyed() const
{
    return impl_->destroyed;
}

void MainWindow::setTitle(const std::string& title)
{
    impl_->window.setWindowTitle(QString::fromStdString(title));
}

std::string MainWindow::getTitle() const
{
    return impl_->window.windowTitle().toStdString();
}

bool MainWindow::setMenuBar(MenuObject* bar)
{
    // The handle is checked before the cast below, which would be undefined for a pointer that is
    // no menu widget.
    if (!NativeMenu::isMenu(bar))
        return false;
    auto* widget = qobject_cast<QMenuBar*>(reinterpret_cast<QWidget*>(bar));
    // A popup menu is a valid menu but no bar, and is refused here.
    if (widget == nullptr)
        return false;
    // QMainWindow takes over the bar and deletes the one it had before.
    impl_->window.setMenuBar(widget);
    // The listeners capture the Impl, whose send also answers quietly after destroy.
    Impl* impl = impl_.get();
    NativeMenu::setCommandListener(bar, [impl](std::uint32_t id) { impl->send(kCommand, id, 0); });
    NativeMenu::setOpenListener(
        [impl](MenuObject* menu) { impl->send(kInitMenuPopup, reinterpret_cast<std::uintptr_t>(menu), 0); });
    impl_->ownsMenuNotices = true;
    return true;
}

// ---------------------------------------------------------------- pointer

void MainWindow::setCursor(CursorShape shape)
{
    impl_->view->cursorShape = shape;
    impl_->view->applyCursor();
}

void MainWindow::setCursorImage(const std::uint8_t* png, std::size_t size, std::int32_t hotX, std::int32_t hotY)
{
    QPixmap image;
    // Thrown before anything is stored, so a bad image leaves the current cursor in place.
    if (png == nullptr || !image.loadFromData(png, static_cast<uint>(size), "PNG"))
        throw std::runtime_error("Platform::MainWindow::setCursorImage: not a PNG image");
    impl_->view->imageCursor = QCursor(image, hotX, hotY);
    setCursor(CursorShape::Image);
}

MainWindow::CursorShape MainWindow::getCursor() const
{
    return impl_->view->cursorShape;
}

std::int32_t MainWindow::getCursorChanges() const
{
    return impl_->view->cursorChanges;
}

void MainWindow::setCapture()
{
    // Just records the claim and sends nothing; a real grab of the pointer needs grabPointer.
    impl_->view->captured = true;
}

void MainWindow::releaseCapture()
{
    impl_->view->releaseCapture();
}

bool MainWindow::hasCapture() const
{
    return impl_->view->captured;
}

void MainWindow::endCaptureIfReleased()
{
    // For callers that may have missed the release, for example while another window had the
    // pointer. With a button still held the capture stays.
    if (QGuiApplication::mouseButtons() == Qt::NoButton)
        impl_->view->releaseCapture();
}

void MainWindow::grabPointer(bool grab)
{
    BackBufferView* view = impl_->view;
    // Repeated calls with the same value do nothing, so grabMouse and releaseMouse stay paired.
    if (grab == view->grabbing)
        return;
    view->grabbing = grab;
    if (grab)
        view->grabMouse();
    else
        view->releaseMouse();
}

void MainWindow::trackMouseEvent(std::uint32_t flags)
{
    BackBufferView* view = impl_->view;
    // Cancelling touches just the kinds named along with it: kTrackCancel with kTrackHover stops
    // the hover wait and leaves leave tracking on.
    if (flags & kTrackCancel) {
        if (flags & kTrackHover) {
            view->trackHover = false;
            view->hoverTimer.stop();
        }
        if (flags & kTrackLeave)
            view->trackLeave = false;
        return;
    }
    if (flags & kTrackHover) {
        view->trackHover = true;
        // The wait starts at the last known pointer position; small moves around it do not restart
        // the timer.
        view->hoverArmed = view->lastClient;
        view->hoverTimer.start();
    }
    if (flags & kTrackLeave)
        view->trackLeave = true;
}

bool MainWindow::isTrackingHover() const
{
    return impl_->view->trackHover;
}

bool MainWindow::isTrackingLeave() const
{
    return impl_->view->trackLeave;
}

void MainWindow::clientToScreen(std::int32_t& x, std::int32_t& y) const
{
    // Example at ratio 2 with the client at logical (100, 50): client point (10, 10) is logical
    // (5, 5), global (105, 55), and comes back as (210, 110).
    const qreal ratio = impl_->view->devicePixelRatioF();
    const QPoint screen = impl_->view->toScreen(QPointF(x / ratio, y / ratio));
    x = screen.x();
    y = screen.y();
}

void MainWindow::screenToClient(std::int32_t& x, std::int32_t& y) const
{
    const qreal ratio = impl_->view->devicePixelRatioF();
    // The reverse of clientToScreen: to logical pixels, mapped into the widget, back to device
    // pixels. Points outside the client give negative or too large values; they are not clamped.
    const QPointF local = impl_->view->mapFromGlobal(QPointF(x / ratio, y / ratio)) * ratio;
    x = static_cast<std::int32_t>(std::floor(local.x()));
    y = static_cast<std::int32_t>(std::floor(local.y()));
}

void MainWindow::getCursorPos(std::int32_t& x, std::int32_t& y) const
{
    const QPoint position = QCursor::pos();
    const qreal ratio = impl_->view->devicePixelRatioF();
    // Qt gives whole logical pixels, so at ratio 2 the results are even numbers.
    x = qRound(position.x() * ratio);
    y = qRound(position.y() * ratio);
}

bool MainWindow::setCursorPos(std::int32_t x, std::int32_t y)
{
    // Window systems without a real pointer keep a position nobody moves
    // by: no move report would follow.
    if (isVirtualPlatform())
        return false;
    const qreal ratio = impl_->view->devicePixelRatioF();
    const QPoint target(qRound(x / ratio), qRound(y / ratio));
    QCursor::setPos(target);
    // The pointer is read back because a window system may ignore the request; false tells the
    // caller that no move will follow.
    return QCursor::pos() == target;
}

bool MainWindow::readScreenPixel(std::int32_t x, std::int32_t y, std::uint8_t rgb[3]) const
{
    // Three sources are tried in turn: an installed reader, whose answer is final, then the real
    // screen, then this window's own back buffer.
    if (const ScreenPixelReader& reader = screenPixelReader())
        return reader(x, y, rgb);
    const qreal ratio = impl_->view->devicePixelRatioF();
    const QPoint logical(qRound(x / ratio), qRound(y / ratio));
    QScreen* screen = QGuiApplication::screenAt(logical);
    if (screen == nullptr)
        screen = QGuiApplication::primaryScreen();
    // Window systems without a real screen have nothing to read there.
    if (screen != nullptr && !isVirtualPlatform()) {
        // grabWindow counts from the screen's own corner when given window 0, while logical counts
        // across the whole desktop.
        const QPoint local = logical - screen->geometry().topLeft();
        const QImage image = screen->grabWindow(0, local.x(), local.y(), 1, 1).toImage();
        // Where the window system does not allow screen capture the image is empty, and the back
        // buffer below is tried.
        if (!image.isNull() && image.width() >= 1 && image.height() >= 1) {
            const QRgb pixel = image.pixel(0, 0);
            rgb[0] = static_cast<std::uint8_t>(qRed(pixel));
            rgb[1] = static_cast<std::uint8_t>(qGreen(pixel));
            rgb[2] = static_cast<std::uint8_t>(qBlue(pixel));
            return true;
        }
    }
    // The screen cannot be read: a point over this window reads what it
    // shows.
    std::int32_t cx = x;
    std::int32_t cy = y;
    // Changes its arguments, hence the copies. The point must lie inside both the buffer and the
    // client, since the two can differ until the program has resized the buffer; otherwise the
    // answer is false and rgb stays untouched.
    screenToClient(cx, cy);
    const ImageDrawTarget& buffer = impl_->view->backBuffer;
    if (cx < 0 || cy < 0 || cx >= static_cast<std::int32_t>(buffer.width()) ||
        cy >= static_cast<std::int32_t>(buffer.height()) || cx >= getClientWidth() || cy >= getClientHeight())
        return false;
    // Four bytes per pixel, in the order red, green, blue, alpha; rows are a stride apart.
    const std::uint8_t* pixel = buffer.bits() + static_cast<std::size_t>(cy) * buffer.stride() + cx * 4u;
    const std::uint32_t alpha = pixel[3];
    // Undoes the premultiplied alpha with rounding: channel 64 at alpha 128 gives (64 * 255 + 64)
    // / 128 = 128. Alpha 0 is answered with black, which also avoids dividing by zero, and the
    // limit of 255 catches a channel larger than its alpha.
    for (int channel = 0; channel < 3; ++channel)
        rgb[channel] =
            alpha == 0
                ? 0
                : static_cast<std::uint8_t>(std::min<std::uint32_t>(255, (pixel[channel] * 255u + alpha / 2) / alpha));
    return true;
}

void MainWindow::setScreenPixelReader(ScreenPixelReader reader)
{
    // Applies to all windows. An empty reader brings back the normal reading of the screen.
    screenPixelReader() = std::move(reader);
}

// ---------------------------------------------------------------- keyboard

void MainWindow::setFocus()
{
    impl_->view->setFocus(Qt::OtherFocusReason);
}

bool MainWindow::hasFocus() const
{
    return impl_->view->hasFocus();
}

void MainWindow::setForeground()
{
    impl_->window.raise();
    impl_->window.activateWindow();
}

bool MainWindow::isKeyDown(std::uint32_t virtualKey) const
{
    return impl_->view->isKeyDown(virtualKey);
}

void MainWindow::setInputMethodEnabled(bool enabled)
{
    BackBufferView* view = impl_->view;
    view->setAttribute(Qt::WA_InputMethodEnabled, enabled);
    if (!enabled) {
        // Off ends a composition without its result.
        QGuiApplication::inputMethod()->reset();
        view->composing = false;
        view->preedit.clear();
        view->preeditCursor = 0;
    }
    // Makes the input method ask inputMethodQuery again, which answers from the attribute set
    // above.
    QGuiApplication::inputMethod()->update(Qt::ImEnabled);
}

bool MainWindow::isInputMethodEnabled() const
{
    return impl_->view->testAttribute(Qt::WA_InputMethodEnabled);
}

const std::u16string& MainWindow::getCompositionResult() const
{
    // A reference to text that is emptied after the kImeComposition message; copy it while
    // handling that message.
    return impl_->view->compositionResult;
}

const std::u16string& MainWindow::getCompositionPreedit() const
{
    return impl_->view->preedit;
}

std::int32_t MainWindow::getCompositionCursor() const
{
    return impl_->view->preeditCursor;
}

void MainWindow::setInputMethodFont(const std::wstring& family, std::int32_t pixelSize)
{
    QFont font(QString::fromStdWString(family));
    // Qt accepts only pixel sizes above 0.
    font.setPixelSize(std::max(pixelSize, 1));
    impl_->view->imeFont = font;
    impl_->view->imeFontSet = true;
    // The input method talks to the focused object. Without the focus the font is just stored and
    // given when inputMethodQuery is next asked.
    if (impl_->view->hasFocus())
        QGuiApplication::inputMethod()->update(Qt::ImFont);
}

MainWindow::InputMethodAnswer MainWindow::getInputMethodAnswer() const
{
    const BackBufferView* view = impl_->view;
    InputMethodAnswer answer;
    answer.x = view->caret.x();
    answer.y = view->caret.y();
    answer.width = view->caret.width();
    answer.height = view->caret.height();
    // Without a font set by the program, family and pixelSize keep the defaults of
    // InputMethodAnswer.
    if (view->imeFontSet) {
        answer.family = view->imeFont.family().toStdWString();
        answer.pixelSize = view->imeFont.pixelSize();
    }
    return answer;
}

void MainWindow::setInputMethodCaret(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height)
{
    // Kept in client device pixels, as given; inputMethodQuery converts them.
    impl_->view->caret = QRect(x, y, width, height);
    if (impl_->view->hasFocus())
        QGuiApplication::inputMethod()->update(Qt::ImCursorRectangle);
}

// ---------------------------------------------------------------- drops

void MainWindow::registerDropHandler(DropHandler* handler)
{
    // Only the pointer is kept, so the handler must stay alive until it is replaced or null is
    // registered.
    impl_->view->dropHandler = handler;
    // A drag under way is forgotten, so a new handler gets no dragOver or drop for an enter it
    // never saw.
    impl_->view->dragActive = false;
    impl_->view->setAcceptDrops(handler != nullptr);
}

MainWindow::DropHandler* MainWindow::getDropHandler() const
{
    return impl_->view->dropHandler;
}

// ---------------------------------------------------------------- the rest

void MainWindow::requestClose()
{
    // Goes through closeEvent like the title bar's button, so the procedure receives kClose and
    // may refuse.
    impl_->window.close();
}

void MainWindow::invalidate()
{
    Impl* impl = impl_.get();
    // Queued, so the caller returns before any drawing happens and may call this while handling
    // another message. Calls are not merged: each one sends a kPaint. With the view as context, a
    // call still waiting is dropped when the view is deleted.
    QMetaObject::invokeMethod(
        impl->view, [impl] { impl->send(kPaint, 0, 0); }, Qt::QueuedConnection);
}

ImageDrawTarget& MainWindow::getBackBuffer()
{
    return impl_->view->backBuffer;
}

std::int32_t MainWindow::getClientWidth() const
{
    // In device pixels, as in kSize, and not in the logical pixels of kWindowPosChanged.
    return impl_->view->deviceSize().width();
}

std::int32_t MainWindow::getClientHeight() const
{
    return impl_->view->deviceSize().height();
}

bool MainWindow::isVisible() const
{
    return impl_->window.isVisible();
}

bool MainWindow::isMaximized() const
{
    return impl_->window.isMaximized();
}

bool MainWindow::isMinimized() const
{
    return impl_->window.isMinimized();
}

bool MainWindow::isActive() const
{
    return impl_->window.isActiveWindow();
}

std::uintptr_t MainWindow::getNativeId() const
{
    // Asking for the id makes Qt create the native window if there is none yet.
    return static_cast<std::uintptr_t>(impl_->window.winId());
}

// ---- screen places

void MainWindow::getWindowRect(std::int32_t& left, std::int32_t& top, std::int32_t& right, std::int32_t& bottom) const
{
    const qreal ratio = qApp->devicePixelRatio();
    const QRect frame = impl_->window.frameGeometry();
    left = static_cast<std::int32_t>(std::lround(frame.left() * ratio));
    top = static_cast<std::int32_t>(std::lround(frame.top() * ratio));
    // Computed from left plus width because QRect::right() is one less than the edge: left 10 and
    // width 100 at ratio 1.5 give 15 and 165.
    right = static_cast<std::int32_t>(std::lround((frame.left() + frame.width()) * ratio));
    bottom = static_cast<std::int32_t>(std::lround((frame.top() + frame.height()) * ratio));
}

QWidget* Internal::clientWidget(MainWindow& window)
{
    // Looked up with find, since operator[] would add an empty entry for an unknown window. Null
    // comes back for a window whose constructor has not finished or whose destructor has begun.
    const auto found = clientWidgets().find(&window);
    return found == clientWidgets().end() ? nullptr : found->second;
}

} // namespace Platform
