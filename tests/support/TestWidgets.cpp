/*
 * Creates real Qt widgets for tests and hands them out as void pointers, so that callers need no
 * Qt types. A handle leaves as a QWidget* and is cast back to QWidget* before anything else, and
 * it stays the caller's until destroyWidget(). The other functions look up widgets that already
 * exist, by object name among the top-level ones or as the first tree view, and read their state
 * without taking ownership.
 */
#include "support/TestWidgets.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTreeView>

namespace TestWidgets {

namespace {

// Hidden top-level widgets are found too, while child widgets are not in the list. With two
// widgets of the same name the first one listed wins.
QWidget* findWidget(const std::string& objectName)
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->objectName() == QString::fromStdString(objectName))
            return widget;
    }
    return nullptr;
}

// Counts presses of every button. The second press of a double click counts as well, because
// QWidget's default double-click handler calls mousePressEvent().
class ClickTarget final : public QWidget {
public:
    int presses = 0;

protected:
    void mousePressEvent(QMouseEvent*) override { ++presses; }
};

} // namespace

void* makeClickTarget(int x, int y, int width, int height)
{
    auto* target = new ClickTarget;
    target->setGeometry(x, y, width, height);
    target->show();
    // The void pointer must hold the QWidget address, since that is the type the other functions
    // cast it back to.
    return static_cast<QWidget*>(target);
}

int pressCount(void* target)
{
    // The casts are unchecked, so the handle must come from makeClickTarget().
    return static_cast<ClickTarget*>(static_cast<QWidget*>(target))->presses;
}

void* makeLineEdit(int x, int y, int width, int height)
{
    auto* field = new QLineEdit;
    field->setGeometry(x, y, width, height);
    field->show();
    return static_cast<QWidget*>(field);
}

void destroyWidget(void* widget)
{
    delete static_cast<QWidget*>(widget);
}

Rect widgetFrame(void* widget)
{
    const QRect area = static_cast<QWidget*>(widget)->frameGeometry();
    // QRect::right() is left + width - 1, so the far edges are computed instead: left 10 and width
    // 100 give right 110, one past the last pixel.
    return Rect{area.left(), area.top(), area.left() + area.width(), area.top() + area.height()};
}

std::string lineEditText(void* widget)
{
    return qobject_cast<QLineEdit*>(static_cast<QWidget*>(widget))->text().toStdString();
}

void sendKeyPress(void* widget, int qtKey, const std::string& text)
{
    QKeyEvent press(QEvent::KeyPress, qtKey, Qt::NoModifier, QString::fromStdString(text));
    // sendEvent() calls the widget directly, whatever has the focus, and returns after it has
    // handled the event. That is why the event can live on the stack.
    QCoreApplication::sendEvent(static_cast<QWidget*>(widget), &press);
}

void sendKeyRelease(void* widget, int qtKey, const std::string& text)
{
    QKeyEvent release(QEvent::KeyRelease, qtKey, Qt::NoModifier, QString::fromStdString(text));
    QCoreApplication::sendEvent(static_cast<QWidget*>(widget), &release);
}

int keyReturn()
{
    return Qt::Key_Return;
}

bool findTopLevel(const std::string& objectName, Rect& frame, bool& visible)
{
    const QWidget* widget = findWidget(objectName);
    // The caller's frame and visible keep their old values in this case.
    if (widget == nullptr)
        return false;
    const QRect area = widget->frameGeometry();
    frame = Rect{area.left(), area.top(), area.left() + area.width(), area.top() + area.height()};
    visible = widget->isVisible();
    return true;
}

bool isToolTipWindow(const std::string& objectName)
{
    const QWidget* widget = findWidget(objectName);
    // Window types share bits, and Qt::ToolTip contains all those of Qt::Popup. The masked type is
    // therefore compared whole; testing for the popup bits alone would take a tooltip for a popup.
    return widget != nullptr && (widget->windowFlags() & Qt::WindowType_Mask) == Qt::ToolTip;
}

bool isPopupWindow(const std::string& objectName)
{
    const QWidget* widget = findWidget(objectName);
    return widget != nullptr && (widget->windowFlags() & Qt::WindowType_Mask) == Qt::Popup;
}

namespace {

QTreeView* firstTreeView()
{
    // allWidgets() includes child widgets, so a tree view inside a dialog is found. Its order is
    // not defined, so a test should have just one tree view alive.
    for (QWidget* widget : QApplication::allWidgets())
        if (auto* tree = qobject_cast<QTreeView*>(widget))
            return tree;
    return nullptr;
}

} // namespace

std::vector<std::string> treeViewColumnTitles()
{
    std::vector<std::string> titles;
    const QTreeView* tree = firstTreeView();
    if (tree == nullptr || tree->model() == nullptr)
        return titles;
    const QAbstractItemModel* model = tree->model();
    for (int column = 0; column < model->columnCount(tree->rootIndex()); ++column)
        titles.push_back(model->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString().toStdString());
    return titles;
}

std::vector<std::string> treeViewRowTexts(int column, double waitSeconds)
{
    std::vector<std::string> texts;
    const QTreeView* tree = firstTreeView();
    if (tree == nullptr || tree->model() == nullptr)
        return texts;
    const QAbstractItemModel* model = tree->model();
    // The wait stops at the first rows that appear. With waitSeconds 0 no events are handled and
    // the rows present now are read.
    QElapsedTimer elapsed;
    elapsed.start();
    // The file model lists a folder on a thread of its own and announces
    // the rows through queued events.
    while (model->rowCount(tree->rootIndex()) == 0 && elapsed.elapsed() < static_cast<qint64>(waitSeconds * 1000.0))
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    for (int row = 0; row < model->rowCount(tree->rootIndex()); ++row)
        texts.push_back(model->index(row, column, tree->rootIndex()).data(Qt::DisplayRole).toString().toStdString());
    return texts;
}

std::shared_ptr<const bool> watchDeletion(const std::string& objectName)
{
    QWidget* widget = findWidget(objectName);
    if (widget == nullptr)
        return nullptr;
    // The caller and the connection share the flag, so it outlives whichever of them goes first.
    auto deleted = std::make_shared<bool>(false);
    QObject::connect(widget, &QObject::destroyed, [deleted] { *deleted = true; });
    return deleted;
}

} // namespace TestWidgets
