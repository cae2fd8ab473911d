#include "platform/WidgetHook.h"

#include "platform/KeyState.h"
#include "platform/MainDispatcher.h"
#include "platform/MainWindow.h"
#include "platform/QtInputInternal.h"

#include <QEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QWheelEvent>
#include <QWidget>

#include <cmath>

namespace Platform {

namespace {

// The messages a hooked widget's events become, numbered as the main
// window's.
using Message = MainWindow::Message;

// The first message of a button: down; up is +1, double click +2.
std::uint32_t hookButtonBase(Qt::MouseButton button)
{
    switch (button) {
    case Qt::LeftButton:
        return 0x0201;
    case Qt::RightButton:
        return 0x0204;
    case Qt::MiddleButton:
        return 0x0207;
    default:
        return 0;
    }
}

class Filter final : public QObject {
public:
    Filter(QWidget* widget, WidgetHook::Procedure procedure) : widget_(widget), procedure_(std::move(procedure))
    {
        widget->installEventFilter(this);
        QObject::connect(widget, &QObject::destroyed, this, [this] {
            // The widget is going: the hook no longer touches it.
            widget_.clear();
            send(Message::kDestroy, 0, 0);
        });
    }

    void detach()
    {
        if (widget_ != nullptr) {
            widget_->removeEventFilter(this);
            QObject::disconnect(widget_.data(), nullptr, this, nullptr);
        }
        widget_.clear();
        procedure_ = nullptr;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != widget_.data() || !procedure_)
            return false;
        return !route(event);
    }

private:
    // True when the event goes on to the widget. Called from Qt's loop: what
    // the procedure throws is kept by the dispatcher, which leaves the loops
    // (the dialog's among them) and rethrows it to the code that ran them;
    // the event then goes no further.
    bool send(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam)
    {
        if (!procedure_)
            return true;
        // A copy: the procedure may unhook (and so drop) itself.
        const WidgetHook::Procedure run = procedure_;
        return MainDispatcher::guarded([&] { return run(message, wParam, lParam); }, false);
    }

    std::intptr_t point(const QPointF& at) const
    {
        const qreal ratio = widget_ != nullptr ? widget_->devicePixelRatioF() : 1.0;
        const auto x = static_cast<std::uint32_t>(std::lround(at.x() * ratio));
        const auto y = static_cast<std::uint32_t>(std::lround(at.y() * ratio));
        return static_cast<std::intptr_t>((x & 0xFFFF) | ((y & 0xFFFF) << 16));
    }

    // The virtual key by physical key, as the main window translates it
    // (X11 key codes are evdev codes plus 8); the Qt key where the event
    // carries no scan code (synthetic events).
    static std::uint32_t virtualKeyOf(const QKeyEvent& key)
    {
        const std::uint32_t scan = key.nativeScanCode() > 8 ? key.nativeScanCode() - 8 : 0;
        const std::uint32_t virtualKey = scan != 0 ? MainWindow::virtualKeyFromEvdev(scan) : 0;
        return virtualKey != 0 ? virtualKey : MainWindow::virtualKeyFromQtKey(key.key());
    }

    bool route(QEvent* event)
    {
        switch (event->type()) {
        case QEvent::KeyPress: {
            auto* key = static_cast<QKeyEvent*>(event);
            // The procedure reads Ctrl, Shift and Alt as this key came with them.
            const KeyState::Override held((key->modifiers() & Qt::ControlModifier) != 0,
                                          (key->modifiers() & Qt::ShiftModifier) != 0,
                                          (key->modifiers() & Qt::AltModifier) != 0);
            if (!send(Message::kKeyDown, virtualKeyOf(*key), 1))
                return false;
            for (const QChar unit : key->text()) {
                if (!send(Message::kChar, unit.unicode(), 1))
                    return false;
            }
            return true;
        }
        case QEvent::KeyRelease: {
            auto* key = static_cast<QKeyEvent*>(event);
            const KeyState::Override held((key->modifiers() & Qt::ControlModifier) != 0,
                                          (key->modifiers() & Qt::ShiftModifier) != 0,
                                          (key->modifiers() & Qt::AltModifier) != 0);
            return send(Message::kKeyUp, virtualKeyOf(*key), static_cast<std::intptr_t>(0xC0000001u));
        }
        case QEvent::FocusIn:
            return send(Message::kSetFocus, 0, 0);
        case QEvent::FocusOut:
            if (!Internal::losesFocus(*static_cast<QFocusEvent*>(event)))
                return true;
            return send(Message::kKillFocus, 0, 0);
        case QEvent::MouseMove: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            return send(Message::kMouseMove, Internal::mouseFlags(mouse->buttons(), mouse->modifiers()),
                        point(mouse->position()));
        }
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            const std::uint32_t base = hookButtonBase(mouse->button());
            if (base == 0)
                return true;
            const std::uint32_t offset = event->type() == QEvent::MouseButtonPress     ? 0
                                         : event->type() == QEvent::MouseButtonRelease ? 1
                                                                                       : 2;
            return send(base + offset, Internal::mouseFlags(mouse->buttons(), mouse->modifiers()),
                        point(mouse->position()));
        }
        case QEvent::Wheel: {
            auto* wheel = static_cast<QWheelEvent*>(event);
            const auto delta = static_cast<std::uint32_t>(wheel->angleDelta().y()) & 0xFFFF;
            return send(Message::kMouseWheel,
                        Internal::mouseFlags(wheel->buttons(), wheel->modifiers()) | (delta << 16),
                        point(wheel->position()));
        }
        default:
            return true;
        }
    }

    QPointer<QWidget> widget_;
    WidgetHook::Procedure procedure_;
};

class QtWidgetHook final : public WidgetHook {
public:
    QtWidgetHook(QWidget* widget, Procedure procedure) : filter_(new Filter(widget, std::move(procedure))) {}
    ~QtWidgetHook() override
    {
        if (filter_ != nullptr) {
            filter_->detach();
            // Not deleted at once: the hook may be dropped from inside one of
            // the filter's own calls.
            filter_->deleteLater();
        }
    }

private:
    QPointer<Filter> filter_;
};

} // namespace

std::unique_ptr<WidgetHook> WidgetHook::install(WidgetHandle widget, Procedure procedure)
{
    if (widget == nullptr)
        return nullptr;
    return std::make_unique<QtWidgetHook>(static_cast<QWidget*>(widget), std::move(procedure));
}

} // namespace Platform
