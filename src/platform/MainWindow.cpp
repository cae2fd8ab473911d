#include "platform/MainWindow.h"

#include "platform/Draw2D.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QMainWindow>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>
#include <QStatusBar>
#include <QThread>

#include <algorithm>

#include <stdexcept>

namespace Platform {

namespace {

// The window's first size when nothing else decides it: a 16:9 window that
// leaves room around it on the primary screen.
constexpr int kDefaultWidth = 1280;
constexpr int kDefaultHeight = 720;

class TopLevelWindow : public QMainWindow {
public:
    std::function<void()> closeHandler;

protected:
    // A close request never destroys the window here: its owner decides.
    void closeEvent(QCloseEvent* event) override
    {
        event->ignore();
        if (closeHandler)
            closeHandler();
    }
};

// The client area: shows the back buffer, which the program draws into.
class BackBufferView : public QWidget {
public:
    BackBufferView() : backBuffer(1, 1, ImageFormat::Rgba8Premultiplied)
    {
        setAttribute(Qt::WA_OpaquePaintEvent);
        backBuffer.setEndHandler([this](const RectI& dirty) {
            // Device pixels to the widget's logical pixels, rounded outwards.
            const qreal ratio = devicePixelRatioF();
            const QRectF area(dirty.left / ratio, dirty.top / ratio, (dirty.right - dirty.left) / ratio,
                              (dirty.bottom - dirty.top) / ratio);
            update(area.toAlignedRect());
        });
    }

    ImageDrawTarget backBuffer;

protected:
    void resizeEvent(QResizeEvent*) override
    {
        const qreal ratio = devicePixelRatioF();
        const auto width = static_cast<std::uint32_t>(std::max(1, qRound(this->width() * ratio)));
        const auto height = static_cast<std::uint32_t>(std::max(1, qRound(this->height() * ratio)));
        if (width != backBuffer.width() || height != backBuffer.height())
            backBuffer.resize(width, height);
    }
    void paintEvent(QPaintEvent* event) override
    {
        QImage view(backBuffer.bits(), static_cast<int>(backBuffer.width()), static_cast<int>(backBuffer.height()),
                    static_cast<qsizetype>(backBuffer.stride()), QImage::Format_RGBA8888_Premultiplied);
        view.setDevicePixelRatio(devicePixelRatioF());
        QPainter painter(this);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.setClipRegion(event->region());
        painter.drawImage(QPointF(0, 0), view);
    }
};

} // namespace

struct MainWindow::Impl {
    TopLevelWindow window;
    BackBufferView* view = nullptr; // owned by the window
    bool busy = false;
};

MainWindow::MainWindow(const std::string& title)
{
    if (QApplication::instance() == nullptr)
        throw std::runtime_error("Platform::MainWindow::MainWindow: no application object");
    if (QThread::currentThread() != QApplication::instance()->thread())
        throw std::runtime_error("Platform::MainWindow::MainWindow: not on the main thread");

    // The main loop is left by the program's own quit request only; closing
    // the last window must not end it behind the program's back.
    QGuiApplication::setQuitOnLastWindowClosed(false);

    impl_ = std::make_unique<Impl>();
    impl_->window.setWindowTitle(QString::fromStdString(title));
    impl_->window.statusBar()->setSizeGripEnabled(true);
    int width = kDefaultWidth;
    int height = kDefaultHeight;
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect available = screen->availableGeometry();
        width = std::min(width, available.width());
        height = std::min(height, available.height());
    }
    impl_->view = new BackBufferView;
    impl_->window.setCentralWidget(impl_->view);
    impl_->window.resize(width, height);
    impl_->window.show();
}

MainWindow::~MainWindow()
{
    if (impl_ && impl_->busy)
        QApplication::restoreOverrideCursor();
}

void MainWindow::setTitle(const std::string& title)
{
    impl_->window.setWindowTitle(QString::fromStdString(title));
}

std::string MainWindow::getTitle() const
{
    return impl_->window.windowTitle().toStdString();
}

void MainWindow::setStatusText(const std::string& text)
{
    if (text.empty())
        impl_->window.statusBar()->clearMessage();
    else
        impl_->window.statusBar()->showMessage(QString::fromStdString(text));
}

std::string MainWindow::getStatusText() const
{
    return impl_->window.statusBar()->currentMessage().toStdString();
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

void MainWindow::setCloseHandler(std::function<void()> handler)
{
    impl_->window.closeHandler = std::move(handler);
}

void MainWindow::requestClose()
{
    impl_->window.close();
}

void MainWindow::update()
{
    impl_->window.update();
}

ImageDrawTarget& MainWindow::getBackBuffer()
{
    return impl_->view->backBuffer;
}

bool MainWindow::isVisible() const
{
    return impl_->window.isVisible();
}

std::uintptr_t MainWindow::getNativeId() const
{
    return static_cast<std::uintptr_t>(impl_->window.winId());
}

} // namespace Platform
