#include "platform/PopupList.h"

#include "platform/Application.h"
#include "platform/MainDispatcher.h"

#include "platform/MainWindow.h"

#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QListWidget>
#include <QMouseEvent>
#include <QPointer>
#include <QScreen>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace Platform {

namespace {

// Screen pixels per logical pixel (the primary screen's).
qreal listScreenRatio()
{
    return qApp != nullptr ? qApp->devicePixelRatio() : 1.0;
}

std::int32_t listToScreen(qreal logical)
{
    return static_cast<std::int32_t>(std::lround(logical * listScreenRatio()));
}

int listToLogical(std::int32_t pixels)
{
    return static_cast<int>(std::lround(pixels / listScreenRatio()));
}

std::intptr_t listPoint(std::int32_t x, std::int32_t y)
{
    return static_cast<std::intptr_t>((static_cast<std::uint32_t>(x) & 0xFFFF) |
                                      ((static_cast<std::uint32_t>(y) & 0xFFFF) << 16));
}

// The popup itself: routes its events through the procedure before its own
// handling.
class ListWidget final : public QListWidget {
public:
    PopupList::Procedure procedure;

    // Called from Qt's loop: what the procedure throws is kept by the
    // dispatcher, and the event counts as taken.
    bool send(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam)
    {
        if (!procedure)
            return false;
        // A copy: the procedure may replace itself.
        const PopupList::Procedure run = procedure;
        return MainDispatcher::guarded([&] { return run(message, wParam, lParam); }, true);
    }

protected:
    bool viewportEvent(QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::MouseMove: {
            const QPointF at = static_cast<QMouseEvent*>(event)->globalPosition();
            if (send(PopupList::kMouseMove, 0, listPoint(listToScreen(at.x()), listToScreen(at.y()))))
                return true;
            break;
        }
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() != Qt::LeftButton)
                break;
            const QPointF at = mouse->globalPosition();
            const std::uintptr_t flags = mouse->modifiers().testFlag(Qt::ControlModifier) ? PopupList::kFlagControl : 0;
            if (send(PopupList::kLButtonDown, flags | 0x01, listPoint(listToScreen(at.x()), listToScreen(at.y()))))
                return true;
            break;
        }
        case QEvent::Wheel: {
            const int delta = static_cast<QWheelEvent*>(event)->angleDelta().y();
            const auto wParam = static_cast<std::uintptr_t>((static_cast<std::uint32_t>(delta) & 0xFFFF) << 16);
            if (send(PopupList::kMouseWheel, wParam, 0))
                return true;
            break;
        }
        default:
            break;
        }
        return QListWidget::viewportEvent(event);
    }

    void keyPressEvent(QKeyEvent* event) override
    {
        const std::uint32_t key = MainWindow::virtualKeyFromQtKey(event->key());
        if (key != 0 && send(PopupList::kKeyDown, key, 0))
            return;
        if (key == PopupList::kKeyEscape) {
            // The list's own answer to Escape: close.
            hide();
            return;
        }
        if (key == PopupList::kKeyReturn)
            return; // Enter picks nothing.
        QListWidget::keyPressEvent(event);
    }

    bool event(QEvent* event) override
    {
        // A press outside the popup (it holds the pointer while open) closes
        // it and goes nowhere else. The scroll area hands presses on itself
        // to no handler, so they are caught here.
        if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick) {
            const QPoint at = mapFromGlobal(static_cast<QMouseEvent*>(event)->globalPosition().toPoint());
            if (!rect().contains(at)) {
                close();
                return true;
            }
        }
        return QListWidget::event(event);
    }

    void focusInEvent(QFocusEvent* event) override
    {
        // The item view makes the first entry current when it gains the
        // focus with none; the list keeps none until the mouse or a key
        // selects one.
        const bool none = currentRow() < 0;
        QListWidget::focusInEvent(event);
        if (none)
            setCurrentRow(-1);
    }

    void hideEvent(QHideEvent* event) override
    {
        QListWidget::hideEvent(event);
        // However the popup closed (a click outside, Escape, lost focus),
        // the owner hears it; a hide it asked for itself is ignored there.
        send(PopupList::kKillFocus, 0, 0);
    }
};

class QtPopupList final : public PopupList {
public:
    ~QtPopupList() override { delete list_.data(); }

    void setProcedure(Procedure procedure) override { list()->procedure = std::move(procedure); }

    void setFont(const std::wstring& family, std::int32_t pixelHeight) override
    {
        QFont font = list()->font();
        if (!family.empty())
            font.setFamily(QString::fromStdWString(family));
        if (pixelHeight != 0)
            font.setPixelSize(std::max(1, listToLogical(std::abs(pixelHeight))));
        list()->setFont(font);
    }

    int addItem(const std::wstring& text) override
    {
        list()->addItem(QString::fromStdWString(text));
        return list()->count() - 1;
    }

    void clear() override
    {
        if (list_ != nullptr)
            list_->clear();
    }

    int count() const override { return list_ != nullptr ? list_->count() : 0; }

    std::int32_t itemHeight() const override
    {
        ListWidget* widget = const_cast<QtPopupList*>(this)->list();
        const int logical = widget->count() > 0 ? widget->sizeHintForRow(0) : widget->fontMetrics().height();
        return listToScreen(logical);
    }

    int currentRow() const override { return list_ != nullptr ? list_->currentRow() : -1; }

    void setCurrentRow(int row) override
    {
        if (row < 0)
            list()->setCurrentRow(-1);
        else
            list()->setCurrentRow(row);
    }

    int topIndex() const override
    {
        if (list_ == nullptr)
            return 0;
        const QModelIndex top = list_->indexAt(QPoint(1, 1));
        return top.isValid() ? top.row() : 0;
    }

    void setTopIndex(int row) override
    {
        ListWidget* widget = list();
        if (widget->count() == 0)
            return;
        // Rows scroll one at a time: the scroll bar counts rows (and keeps
        // the last page full).
        widget->verticalScrollBar()->setValue(std::clamp(row, 0, widget->count() - 1));
    }

    int itemAt(std::int32_t x, std::int32_t y) const override
    {
        if (list_ == nullptr)
            return -1;
        const QPoint local = list_->viewport()->mapFromGlobal(QPoint(listToLogical(x), listToLogical(y)));
        const QModelIndex index = list_->indexAt(local);
        return index.isValid() ? index.row() : -1;
    }

    void place(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height) override
    {
        ListWidget* widget = list();
        widget->setGeometry(listToLogical(x), listToLogical(y), std::max(1, listToLogical(width)),
                            std::max(1, listToLogical(height)));
    }

    void setShown(bool shown) override
    {
        if (shown) {
            ListWidget* widget = list();
            widget->show();
            widget->setFocus(Qt::PopupFocusReason);
        } else if (list_ != nullptr) {
            list_->hide();
        }
    }

    bool isShown() const override { return list_ != nullptr && list_->isVisible(); }

    Rect virtualScreen() const override
    {
        const QScreen* screen = QGuiApplication::primaryScreen();
        if (screen == nullptr)
            return Rect{};
        const QRect all = screen->virtualGeometry();
        return Rect{listToScreen(all.left()), listToScreen(all.top()), listToScreen(all.left() + all.width()),
                    listToScreen(all.top() + all.height())};
    }

private:
    // Made when first needed and deleted with the application object when
    // that goes first (a widget may not outlive it).
    ListWidget* list()
    {
        if (list_ != nullptr && application_ == QCoreApplication::instance())
            return list_.data();
        if (QCoreApplication::instance() == nullptr)
            throw std::runtime_error("Platform::PopupList: no application object");
        application_ = QCoreApplication::instance();
        auto* widget = new ListWidget;
        widget->setWindowFlags(Qt::Popup | Qt::FramelessWindowHint);
        // The click that closes the popup does nothing else.
        widget->setAttribute(Qt::WA_NoMouseReplay);
        widget->setObjectName(QStringLiteral("vomira2DropDownList"));
        widget->setMouseTracking(true);
        widget->setUniformItemSizes(true);
        widget->setSelectionMode(QAbstractItemView::SingleSelection);
        widget->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        widget->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        widget->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
        // A 2-pixel border all round: 4 pixels of the height.
        widget->setFrameStyle(QFrame::Box | QFrame::Plain);
        widget->setLineWidth(2);
        Application::deleteWithApplication(widget);
        list_ = widget;
        return widget;
    }

    QPointer<ListWidget> list_;
    QObject* application_ = nullptr;
};

} // namespace

std::unique_ptr<PopupList> PopupList::create()
{
    if (!Application::exists() || qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr)
        return nullptr;
    return std::make_unique<QtPopupList>();
}

} // namespace Platform
