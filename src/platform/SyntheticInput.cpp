/*
 * Builds Qt mouse, key, input-method and drag events from plain values and sends them to the
 * central widget of a window. sendEvent delivers directly, so the handlers have run when a call
 * returns, and events and drag data can live on the stack. Nothing is remembered between calls:
 * the caller must send presses, releases and drag steps in a believable order.
 */
#include "platform/SyntheticInput.h"

#include "platform/MainWindow.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMimeData>
#include <QMouseEvent>
#include <QUrl>
#include <QWidget>

#include <stdexcept>

namespace Platform {

namespace {

// The client area of the window: the central widget of its top-level
// window, found by the window system's id.
QWidget* clientOf(MainWindow& window)
{
    // Top-level widgets that aren't a QMainWindow are passed over. If no id matches, the function
    // throws, so callers needn't handle a missing window.
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* main = qobject_cast<QMainWindow*>(widget))
            if (static_cast<std::uintptr_t>(main->winId()) == window.getNativeId())
                return main->centralWidget();
    throw std::runtime_error("Platform::SyntheticInput: the window has no client area");
}

// Translates bit by bit, so modifiers combine freely; bits other than these three are ignored.
Qt::KeyboardModifiers qtModifiers(std::uint32_t modifiers)
{
    Qt::KeyboardModifiers result;
    if (modifiers & SyntheticInput::kShift)
        result |= Qt::ShiftModifier;
    if (modifiers & SyntheticInput::kControl)
        result |= Qt::ControlModifier;
    if (modifiers & SyntheticInput::kAlt)
        result |= Qt::AltModifier;
    return result;
}

// Callers pass device pixels, while Qt events use logical ones. At a ratio of 1.5, x = 300 becomes
// 200.
QPointF logical(QWidget* client, std::int32_t x, std::int32_t y)
{
    const qreal ratio = client->devicePixelRatioF();
    return QPointF(x / ratio, y / ratio);
}

// The ranges rely on Qt numbering its letter, digit and function keys consecutively: 'C' is Key_A
// + 2, and 0x74 is Key_F1 + 4, or F5. Letters must come as upper-case codes, since 'a' (0x61)
// matches nothing and throws.
int qtKey(std::uint32_t virtualKey)
{
    if (virtualKey >= 'A' && virtualKey <= 'Z')
        return Qt::Key_A + static_cast<int>(virtualKey - 'A');
    if (virtualKey >= '0' && virtualKey <= '9')
        return Qt::Key_0 + static_cast<int>(virtualKey - '0');
    if (virtualKey >= 0x70 && virtualKey <= 0x7B)
        return Qt::Key_F1 + static_cast<int>(virtualKey - 0x70);
    switch (virtualKey) {
    case 0x08:
        return Qt::Key_Backspace;
    case 0x09:
        return Qt::Key_Tab;
    case 0x0D:
        return Qt::Key_Return;
    case 0x10:
        return Qt::Key_Shift;
    case 0x11:
        return Qt::Key_Control;
    case 0x1B:
        return Qt::Key_Escape;
    case 0x20:
        return Qt::Key_Space;
    case 0x25:
        return Qt::Key_Left;
    case 0x26:
        return Qt::Key_Up;
    case 0x27:
        return Qt::Key_Right;
    case 0x28:
        return Qt::Key_Down;
    default:
        throw std::runtime_error("Platform::SyntheticInput::key: no such key");
    }
}

} // namespace

void SyntheticInput::mouse(MainWindow& window, Mouse kind, Button button, std::int32_t x, std::int32_t y,
                           std::uint32_t modifiers)
{
    QWidget* client = clientOf(window);
    const QPointF at = logical(client, x, y);
    const Qt::MouseButton qtButton = button == Button::Left    ? Qt::LeftButton
                                     : button == Button::Right ? Qt::RightButton
                                                               : Qt::MiddleButton;
    // These defaults describe a move, which is sent without any button, so the `button` argument
    // has no effect there.
    QEvent::Type type = QEvent::MouseMove;
    Qt::MouseButton changed = Qt::NoButton;
    Qt::MouseButtons held = Qt::NoButton;
    switch (kind) {
    case Mouse::Press:
        type = QEvent::MouseButtonPress;
        changed = qtButton;
        held = qtButton;
        break;
    case Mouse::DoubleClick:
        type = QEvent::MouseButtonDblClick;
        changed = qtButton;
        held = qtButton;
        break;
    // Qt's held buttons describe the state after the event, so the released button is reported as
    // changed but no longer as held.
    case Mouse::Release:
        type = QEvent::MouseButtonRelease;
        changed = qtButton;
        break;
    case Mouse::Move:
        break;
    }
    QMouseEvent event(type, at, client->mapToGlobal(at), changed, held, qtModifiers(modifiers));
    QCoreApplication::sendEvent(client, &event);
}

void SyntheticInput::leave(MainWindow& window)
{
    QEvent event(QEvent::Leave);
    QCoreApplication::sendEvent(clientOf(window), &event);
}

// The text is passed on as given and not derived from the key. An unsupported key throws before
// anything is sent, even when there is text.
void SyntheticInput::key(MainWindow& window, bool down, std::uint32_t virtualKey, const std::u16string& text,
                         std::uint32_t modifiers, bool autoRepeat)
{
    QKeyEvent event(down ? QEvent::KeyPress : QEvent::KeyRelease, qtKey(virtualKey), qtModifiers(modifiers),
                    QString::fromStdU16String(text), autoRepeat);
    QCoreApplication::sendEvent(clientOf(window), &event);
}

void SyntheticInput::inputMethod(MainWindow& window, const std::u16string& preedit, const std::u16string& commit)
{
    // The preedit text carries no formatting attributes. Qt applies the commit string first and
    // then shows the preedit, so two empty strings end a composition without entering text.
    QInputMethodEvent event(QString::fromStdU16String(preedit), {});
    event.setCommitString(QString::fromStdU16String(commit));
    QCoreApplication::sendEvent(clientOf(window), &event);
}

bool SyntheticInput::drag(MainWindow& window, Drag kind, std::int32_t x, std::int32_t y,
                          const std::vector<std::string>& paths, const std::string& text, bool* copy)
{
    QWidget* client = clientOf(window);
    // Leaving carries neither position nor data and can't be refused, so it reports true and
    // leaves `copy` untouched.
    if (kind == Drag::Leave) {
        QDragLeaveEvent event;
        QCoreApplication::sendEvent(client, &event);
        return true;
    }
    QMimeData data;
    QList<QUrl> urls;
    for (const std::string& path : paths)
        urls.push_back(QUrl::fromLocalFile(QString::fromStdString(path)));
    // Formats are set only when there is something to offer, so that a text drag doesn't look like
    // a file drag, or the reverse.
    if (!urls.isEmpty())
        data.setUrls(urls);
    if (!text.empty())
        data.setText(QString::fromStdString(text));
    const QPointF at = logical(client, x, y);
    const Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
    bool accepted = false;
    Qt::DropAction action = Qt::IgnoreAction;
    if (kind == Drag::Enter) {
        QDragEnterEvent event(at.toPoint(), actions, &data, Qt::LeftButton, Qt::NoModifier);
        // Cleared before sending, here and in the other two cases, so that acceptance has to come
        // from a handler.
        event.ignore();
        QCoreApplication::sendEvent(client, &event);
        accepted = event.isAccepted();
        action = event.dropAction();
    } else if (kind == Drag::Move) {
        QDragMoveEvent event(at.toPoint(), actions, &data, Qt::LeftButton, Qt::NoModifier);
        event.ignore();
        QCoreApplication::sendEvent(client, &event);
        accepted = event.isAccepted();
        action = event.dropAction();
    } else {
        // A drop takes the fractional position, while enter and move round it: 301 at ratio 2 is
        // 150.5 here but 151 there.
        QDropEvent event(at, actions, &data, Qt::LeftButton, Qt::NoModifier);
        event.ignore();
        QCoreApplication::sendEvent(client, &event);
        accepted = event.isAccepted();
        action = event.dropAction();
    }
    // `copy` may be null. It receives true only for an accepted copy; an accepted move or link
    // gives false while the function still returns true.
    if (copy)
        *copy = accepted && action == Qt::CopyAction;
    return accepted;
}

} // namespace Platform
