#include "platform/MainWindow.h"

#include "platform/Draw2D.h"
#include "platform/MainDispatcher.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMetaObject>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>
#include <QThread>
#include <QWheelEvent>
#include <QWindow>

#include <algorithm>
#include <array>
#include <cmath>
#include <exception>
#include <stdexcept>

namespace Platform {

namespace {

// Client coordinates packed as the mouse messages carry them: two signed
// 16-bit halves.
std::intptr_t packPoint(std::int32_t x, std::int32_t y)
{
    return static_cast<std::intptr_t>((static_cast<std::uint32_t>(static_cast<std::uint16_t>(x))) |
                                      (static_cast<std::uint32_t>(static_cast<std::uint16_t>(y)) << 16));
}

std::uintptr_t mouseFlags(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers)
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

// Virtual-key codes by the evdev code of the physical key (US positions).
struct EvdevKey {
    std::uint16_t evdev;
    std::uint8_t virtualKey;
};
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

// Where the window system gives no scan code (the offscreen platform of the
// tests), the key's meaning stands in for its position.
std::uint32_t virtualKeyFromQtKey(int key)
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

} // namespace

std::uint32_t MainWindow::virtualKeyFromEvdev(std::uint32_t code)
{
    for (const EvdevKey& key : kEvdevKeys)
        if (key.evdev == code)
            return key.virtualKey;
    return 0;
}

namespace {

// Sends one record to the window's procedure, or to the default handling
// when there is none. Nothing thrown leaves: the dispatcher keeps it and
// leaves the main loop.
class MessageSink {
public:
    virtual ~MessageSink() = default;
    virtual std::intptr_t send(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) = 0;
};

class TopLevelWindow : public QMainWindow {
public:
    MessageSink* sink = nullptr;

protected:
    // A close request never destroys the window here: the procedure decides.
    void closeEvent(QCloseEvent* event) override
    {
        event->ignore();
        if (sink)
            sink->send(MainWindow::kClose, 0, 0);
    }
    void moveEvent(QMoveEvent* event) override
    {
        QMainWindow::moveEvent(event);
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
        if (event->type() == QEvent::WindowStateChange)
            sendPosition(MainWindow::kNoMove | MainWindow::kNoSize);
    }

private:
    void sendPosition(std::uint32_t flags)
    {
        if (!sink)
            return;
        const QRect client = geometry();
        MainWindow::WindowPos position{client.x(), client.y(), client.width(), client.height(), flags};
        sink->send(MainWindow::kWindowPosChanged, 0, reinterpret_cast<std::intptr_t>(&position));
    }
};

// The client area: turns input into messages and shows the back buffer.
class BackBufferView : public QWidget {
public:
    BackBufferView() : backBuffer(1, 1, ImageFormat::Rgba8Premultiplied)
    {
        setAttribute(Qt::WA_OpaquePaintEvent);
        setMouseTracking(true);
        setFocusPolicy(Qt::StrongFocus);
        backBuffer.setEndHandler([this](const RectI& dirty) {
            // Device pixels to the widget's logical pixels, rounded outwards.
            const qreal ratio = devicePixelRatioF();
            const QRectF area(dirty.left / ratio, dirty.top / ratio, (dirty.right - dirty.left) / ratio,
                              (dirty.bottom - dirty.top) / ratio);
            update(area.toAlignedRect());
        });
    }

    ImageDrawTarget backBuffer;
    MessageSink* sink = nullptr;
    bool painted = false;
    // The client size last reported with kSize, device pixels.
    QSize reportedSize{-1, -1};

    QSize deviceSize() const
    {
        const qreal ratio = devicePixelRatioF();
        return QSize(std::max(0, qRound(width() * ratio)), std::max(0, qRound(height() * ratio)));
    }

    // kSize when the client's device size changed (a resize, or a move to a
    // screen of another pixel ratio).
    void reportSize()
    {
        const QSize size = deviceSize();
        if (!sink || size == reportedSize)
            return;
        reportedSize = size;
        std::uintptr_t kind = MainWindow::kSizeRestored;
        if (window()->isMinimized())
            kind = MainWindow::kSizeMinimized;
        else if (window()->isMaximized())
            kind = MainWindow::kSizeMaximized;
        sink->send(MainWindow::kSize, kind,
                   static_cast<std::intptr_t>((static_cast<std::uint32_t>(size.width()) & 0xFFFF) |
                                              ((static_cast<std::uint32_t>(size.height()) & 0xFFFF) << 16)));
    }

protected:
    void resizeEvent(QResizeEvent*) override { reportSize(); }
    bool event(QEvent* event) override
    {
        if (event->type() == QEvent::ScreenChangeInternal)
            reportSize();
        return QWidget::event(event);
    }
    void paintEvent(QPaintEvent* event) override
    {
        // The first expose draws the whole client into the buffer; later
        // paints only show what is there.
        if (!painted && sink) {
            painted = true;
            reportSize();
            sink->send(MainWindow::kPaint, 0, 0);
        }
        QImage view(backBuffer.bits(), static_cast<int>(backBuffer.width()), static_cast<int>(backBuffer.height()),
                    static_cast<qsizetype>(backBuffer.stride()), QImage::Format_RGBA8888_Premultiplied);
        view.setDevicePixelRatio(devicePixelRatioF());
        QPainter painter(this);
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
    void mouseReleaseEvent(QMouseEvent* event) override { sendButton(event, false); }
    void mouseMoveEvent(QMouseEvent* event) override { sendMouse(MainWindow::kMouseMove, event, 0); }
    void wheelEvent(QWheelEvent* event) override
    {
        if (!sink)
            return;
        const qreal ratio = devicePixelRatioF();
        const QPointF global = event->globalPosition() * ratio;
        const std::intptr_t where = packPoint(qRound(global.x()), qRound(global.y()));
        const std::uintptr_t flags = mouseFlags(event->buttons(), event->modifiers());
        const QPoint delta = event->angleDelta();
        if (delta.y() != 0)
            sink->send(MainWindow::kMouseWheel,
                       flags | (static_cast<std::uintptr_t>(static_cast<std::uint16_t>(delta.y())) << 16), where);
        if (delta.x() != 0)
            sink->send(MainWindow::kMouseHWheel,
                       flags | (static_cast<std::uintptr_t>(static_cast<std::uint16_t>(delta.x())) << 16), where);
        event->accept();
    }
    void keyPressEvent(QKeyEvent* event) override { sendKey(event, true); }
    void keyReleaseEvent(QKeyEvent* event) override { sendKey(event, false); }
    // Tab reaches the program like any key.
    bool focusNextPrevChild(bool) override { return false; }

private:
    void press(QMouseEvent* event)
    {
        if (!sink)
            return;
        // A press on an inactive window may only activate it.
        if (!window()->isActiveWindow()) {
            const std::intptr_t answer = sink->send(MainWindow::kMouseActivate, 0, 0);
            window()->activateWindow();
            if (answer == MainWindow::kActivateAndEat)
                return;
        }
        sendButton(event, true);
    }
    // The button's press or release message; X buttons name which in the
    // high word of wParam. Other buttons send nothing.
    void sendButton(QMouseEvent* event, bool down)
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
            return;
        }
        sendMouse(message, event, extra);
    }
    void sendMouse(std::uint32_t message, QMouseEvent* event, std::uintptr_t extra)
    {
        if (!sink)
            return;
        const QPointF at = event->position() * devicePixelRatioF();
        sink->send(
            message, mouseFlags(event->buttons(), event->modifiers()) | (extra << 16),
            packPoint(static_cast<std::int32_t>(std::floor(at.x())), static_cast<std::int32_t>(std::floor(at.y()))));
    }
    void sendKey(QKeyEvent* event, bool down)
    {
        if (!sink)
            return;
        // X11 key codes are evdev codes plus 8.
        const std::uint32_t scan = event->nativeScanCode() > 8 ? event->nativeScanCode() - 8 : 0;
        std::uint32_t key = scan != 0 ? MainWindow::virtualKeyFromEvdev(scan) : 0;
        if (key == 0)
            key = virtualKeyFromQtKey(event->key());
        if (key == 0 && event->text().isEmpty())
            return;
        const bool alt = (event->modifiers() & Qt::AltModifier) != 0;
        const bool system = alt || key == 0x79; // F10
        std::uint32_t bits = 1u | ((scan & 0xFFu) << 16) | (alt ? (1u << 29) : 0u);
        if (!down)
            bits |= (1u << 30) | (1u << 31);
        else if (event->isAutoRepeat())
            bits |= 1u << 30;
        const std::uint32_t message = down ? (system ? MainWindow::kSysKeyDown : MainWindow::kKeyDown)
                                           : (system ? MainWindow::kSysKeyUp : MainWindow::kKeyUp);
        if (key != 0)
            sink->send(message, key, static_cast<std::intptr_t>(bits));
        // Characters follow their key press, one UTF-16 unit each.
        if (down && !system) {
            for (const QChar unit : event->text())
                if (unit.unicode() >= 0x20 || unit.unicode() == 0x08 || unit.unicode() == 0x0D ||
                    unit.unicode() == 0x09 || unit.unicode() == 0x1B)
                    sink->send(MainWindow::kChar, unit.unicode(), static_cast<std::intptr_t>(bits));
        }
        event->accept();
    }
};

} // namespace

struct MainWindow::Impl : public MessageSink {
    TopLevelWindow window;
    BackBufferView* view = nullptr; // owned by the window
    Procedure procedure;
    bool busy = false;
    bool destroyed = false;
    void* userData = nullptr;
    MainWindow* owner = nullptr;

    std::intptr_t send(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) override
    {
        if (destroyed)
            return 0;
        try {
            if (procedure) {
                // A copy: the procedure may replace itself.
                const Procedure run = procedure;
                return run(message, wParam, lParam);
            }
            return owner->defaultProcedure(message, wParam, lParam);
        } catch (...) {
            MainDispatcher::keepException(std::current_exception());
            return 0;
        }
    }
};

MainWindow::MainWindow(const std::string& title, std::int32_t x, std::int32_t y, std::int32_t width,
                       std::int32_t height)
{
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
    impl_->window.setCentralWidget(impl_->view);

    // A placement on no connected screen (a monitor unplugged since) moves
    // onto the primary screen.
    QRect placement(x, y, std::max(width, 1), std::max(height, 1));
    bool onScreen = false;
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
}

MainWindow::~MainWindow()
{
    if (!impl_)
        return;
    impl_->destroyed = true;
    impl_->window.sink = nullptr;
    impl_->view->sink = nullptr;
    if (impl_->busy)
        QApplication::restoreOverrideCursor();
}

void MainWindow::setProcedure(Procedure procedure)
{
    impl_->procedure = std::move(procedure);
    MinMaxInfo limits;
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
    if (message == kClose)
        destroy();
    return 0;
}

void MainWindow::show(bool maximized)
{
    if (impl_->destroyed)
        return;
    if (maximized)
        impl_->window.showMaximized();
    else
        impl_->window.show();
}

void MainWindow::destroy()
{
    if (impl_->destroyed)
        return;
    impl_->window.hide();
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

void MainWindow::setBusyCursor(bool busy)
{
    if (busy == impl_->busy)
        return;
    impl_->busy = busy;
    if (busy)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}

bool MainWindow::isBusyCursor() const
{
    return impl_->busy;
}

void MainWindow::requestClose()
{
    impl_->window.close();
}

void MainWindow::invalidate()
{
    Impl* impl = impl_.get();
    QMetaObject::invokeMethod(
        impl->view, [impl] { impl->send(kPaint, 0, 0); }, Qt::QueuedConnection);
}

ImageDrawTarget& MainWindow::getBackBuffer()
{
    return impl_->view->backBuffer;
}

std::int32_t MainWindow::getClientWidth() const
{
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
    return static_cast<std::uintptr_t>(impl_->window.winId());
}

// ---- screen places

void MainWindow::clientToScreen(std::int32_t& x, std::int32_t& y) const
{
    const qreal ratio = impl_->view->devicePixelRatioF();
    const qreal screenRatio = qApp->devicePixelRatio();
    const QPointF global = impl_->view->mapToGlobal(QPointF(x / ratio, y / ratio));
    x = static_cast<std::int32_t>(std::lround(global.x() * screenRatio));
    y = static_cast<std::int32_t>(std::lround(global.y() * screenRatio));
}

void MainWindow::getWindowRect(std::int32_t& left, std::int32_t& top, std::int32_t& right, std::int32_t& bottom) const
{
    const qreal ratio = qApp->devicePixelRatio();
    const QRect frame = impl_->window.frameGeometry();
    left = static_cast<std::int32_t>(std::lround(frame.left() * ratio));
    top = static_cast<std::int32_t>(std::lround(frame.top() * ratio));
    right = static_cast<std::int32_t>(std::lround((frame.left() + frame.width()) * ratio));
    bottom = static_cast<std::int32_t>(std::lround((frame.top() + frame.height()) * ratio));
}

} // namespace Platform
