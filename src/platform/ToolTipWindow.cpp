/*
 * Shows one tool tip as a Qt label and converts between device pixels, which callers use, and Qt's
 * logical pixels. Setting text, moving and showing go through label(), which makes the widget on
 * first use, while windowRect() reads the existing label and never makes one. One ratio, taken
 * afresh in each call, serves both directions of the conversion. create() hands out a window only
 * under a QApplication, and widgetRect() measures other widgets in the same units.
 */
#include "platform/ToolTipWindow.h"

#include "platform/Application.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QPointer>
#include <QScreen>

#include <cmath>
#include <stdexcept>

namespace Platform {

namespace {

// The screen pixels per logical pixel of the desktop (the primary screen's).
qreal screenRatio()
{
    return qApp != nullptr ? qApp->devicePixelRatio() : 1.0;
}

std::int32_t toScreen(int logical, qreal ratio)
{
    return static_cast<std::int32_t>(std::lround(logical * ratio));
}

int toLogical(std::int32_t pixels, qreal ratio)
{
    // Rounding to the nearest whole pixel means a round trip can be off by one: at ratio 1.5, 100
    // device pixels become 67 logical ones, which convert back to 101.
    return static_cast<int>(std::lround(pixels / ratio));
}

// The label is made when first needed and deleted with the application
// object when that goes first: a widget may not outlive the object. The next
// use under a new application object makes a new one.
class QtToolTipWindow final : public ToolTipWindow {
public:
    // The pointer reads null once the label was deleted with the application object, so this then
    // deletes nothing.
    ~QtToolTipWindow() override { delete label_.data(); }

    void setText(const std::wstring& text) override
    {
        QLabel* tip = label();
        tip->setText(QString::fromStdWString(text));
        tip->resize(tip->sizeHint());
    }

    void moveTo(std::int32_t x, std::int32_t y) override
    {
        const qreal ratio = screenRatio();
        label()->move(toLogical(x, ratio), toLogical(y, ratio));
    }

    void setShown(bool shown) override
    {
        // Hiding a tip that was never made does nothing; going on to label() would create a widget
        // just to hide it, or throw without an application object.
        if (shown || label_ != nullptr)
            label()->setVisible(shown);
    }

    Rect windowRect() const override
    {
        if (label_ == nullptr)
            return Rect{};
        const qreal ratio = screenRatio();
        const QRect frame = label_->frameGeometry();
        // Right and bottom are exclusive, so they come from left plus width: a frame at 10 with
        // width 100 at ratio 1.5 gives 15 and 165, while QRect::right() is 109 and would give 164.
        return Rect{toScreen(frame.left(), ratio), toScreen(frame.top(), ratio),
                    toScreen(frame.left() + frame.width(), ratio), toScreen(frame.top() + frame.height(), ratio)};
    }

    Rect virtualScreen() const override
    {
        const QScreen* screen = QGuiApplication::primaryScreen();
        if (screen == nullptr)
            return Rect{};
        const qreal ratio = screenRatio();
        const QRect all = screen->virtualGeometry();
        return Rect{toScreen(all.left(), ratio), toScreen(all.top(), ratio), toScreen(all.left() + all.width(), ratio),
                    toScreen(all.top() + all.height(), ratio)};
    }

private:
    QLabel* label()
    {
        if (label_ != nullptr && application_ == QCoreApplication::instance())
            return label_.data();
        if (QCoreApplication::instance() == nullptr)
            throw std::runtime_error("Platform::ToolTipWindow: no application object");
        application_ = QCoreApplication::instance();
        auto* tip = new QLabel;
        tip->setWindowFlags(Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                            Qt::WindowDoesNotAcceptFocus);
        tip->setAttribute(Qt::WA_ShowWithoutActivating);
        tip->setFocusPolicy(Qt::NoFocus);
        tip->setTextFormat(Qt::PlainText);
        tip->setWordWrap(false);
        tip->setMargin(2);
        tip->setForegroundRole(QPalette::ToolTipText);
        tip->setBackgroundRole(QPalette::ToolTipBase);
        tip->setAutoFillBackground(true);
        tip->setFrameStyle(QFrame::Box | QFrame::Plain);
        tip->setObjectName(QStringLiteral("vomira2ToolTip"));
        Application::deleteWithApplication(tip);
        label_ = tip;
        return tip;
    }

    QPointer<QLabel> label_;
    QObject* application_ = nullptr;
};

} // namespace

std::unique_ptr<ToolTipWindow> ToolTipWindow::create()
{
    if (!Application::exists() || qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr)
        return nullptr;
    return std::make_unique<QtToolTipWindow>();
}

bool ToolTipWindow::widgetRect(WidgetHandle widget, Rect& rect)
{
    if (widget == nullptr)
        return false;
    const auto* qWidget = static_cast<const QWidget*>(widget);
    const qreal ratio = screenRatio();
    const QRect frame = qWidget->frameGeometry();
    // A top-level frame is already in desktop coordinates, but a child's frameGeometry() is
    // relative to its parent, so its corner is mapped to the desktop instead.
    const QPoint origin = qWidget->isWindow() ? frame.topLeft() : qWidget->mapToGlobal(QPoint(0, 0));
    rect = Rect{toScreen(origin.x(), ratio), toScreen(origin.y(), ratio), toScreen(origin.x() + frame.width(), ratio),
                toScreen(origin.y() + frame.height(), ratio)};
    return true;
}

} // namespace Platform
