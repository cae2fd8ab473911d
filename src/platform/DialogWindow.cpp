/*
 * Builds and runs application-modal Qt dialogs for owners that answer numbered messages in a
 * procedure. run creates the frame, lets initialize add the controls and then enters the modal
 * loop; end records the result and leaves it. Button clicks, edits, keys, focus losses and the
 * close box all become calls of DialogFrame::send, as a command or a notify record. Controls are
 * handed out as widget handles, which the control and list functions cast back, giving a neutral
 * result when the handle is null or of another kind. Window and cursor places are in device
 * pixels, control places in Qt's logical pixels.
 */
#include "platform/DialogWindow.h"

#include "platform/MainDispatcher.h"
#include "platform/MainWindow.h"
#include "platform/QtInputInternal.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QCursor>
#include <QDialog>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QThread>
#include <QTimer>
#include <QTreeWidget>

#include <cmath>
#include <cstdio>
#include <exception>
#include <mutex>
#include <utility>

namespace Platform {

namespace {

QString toQString(const std::wstring& text)
{
    return QString::fromStdWString(text);
}

std::wstring fromQString(const QString& text)
{
    return text.toStdWString();
}

// Device pixels per logical pixel for the whole application. Qt gives the highest ratio among the
// screens, so one factor serves all of them.
qreal screenRatio()
{
    return qApp != nullptr ? qApp->devicePixelRatio() : 1.0;
}

std::int32_t toDevice(int logical, qreal ratio)
{
    // lround rounds halves away from zero: 101 at ratio 1.5 is 151.5 and becomes 152, -101 becomes
    // -152.
    return static_cast<std::int32_t>(std::lround(logical * ratio));
}

// An empty family or a zero height keeps the fallback's. The weight has no such "unset" value:
// anything below 600, zero included, gives a normal font even when the fallback is bold.
QFont makeFont(const DialogWindow::Font& font, const QFont& fallback)
{
    QFont made = fallback;
    if (!font.family.empty())
        made.setFamily(toQString(font.family));
    if (font.height != 0)
        made.setPixelSize(std::abs(font.height));
    made.setWeight(font.weight >= 600 ? QFont::Bold : QFont::Normal);
    return made;
}

std::mutex& testHookMutex()
{
    static std::mutex mutex;
    return mutex;
}

DialogWindow::TestHook& testHook()
{
    static DialogWindow::TestHook hook;
    return hook;
}

// Qt's offscreen and minimal platforms show nothing to a user, so a modal loop there would wait
// for an answer nobody can give. run refuses them unless a test hook is installed.
bool isUserlessPlatform()
{
    const QString name = QGuiApplication::platformName();
    return name == QLatin1String("offscreen") || name == QLatin1String("minimal");
}

// The Qt key of a virtual-key code, for the keys tests type.
int qtKeyOf(std::uint32_t virtualKey)
{
    // Virtual-key codes of letters and digits equal their ASCII codes: 'C' is 'A' + 2 and gives
    // Key_A + 2, Key_C.
    if (virtualKey >= 'A' && virtualKey <= 'Z')
        return Qt::Key_A + static_cast<int>(virtualKey - 'A');
    if (virtualKey >= '0' && virtualKey <= '9')
        return Qt::Key_0 + static_cast<int>(virtualKey - '0');
    switch (virtualKey) {
    case 0x08:
        return Qt::Key_Backspace;
    case 0x09:
        return Qt::Key_Tab;
    case 0x0D:
        return Qt::Key_Return;
    case 0x1B:
        return Qt::Key_Escape;
    case 0x20:
        return Qt::Key_Space;
    // The keypad's minus and the one of the main block give the same Qt key; sendKey sets no
    // keypad modifier to tell them apart.
    case 0x6D:
    case 0xBD:
        return Qt::Key_Minus;
    case 0xBE:
        return Qt::Key_Period;
    case 0x10:
        return Qt::Key_Shift;
    case 0x11:
        return Qt::Key_Control;
    case 0x12:
        return Qt::Key_Alt;
    default:
        // F1 to F12 are consecutive in both numberings: 0x73 is 3 past 0x70 and gives Key_F4.
        if (virtualKey >= 0x70 && virtualKey <= 0x7B)
            return Qt::Key_F1 + static_cast<int>(virtualKey - 0x70);
        return Qt::Key_unknown;
    }
}

} // namespace

// The frame: keys and the close box become commands, and every call into the
// owner's procedure goes through the dispatcher's guard, so nothing thrown
// crosses the loop: what is kept ends the dialog, and run rethrows it.
class DialogFrame final : public QDialog {
public:
    DialogFrame(DialogWindow& owner, QWidget* parent)
        : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
          owner_(owner)
    {
    }

    DialogWindow::Procedure procedure;
    DialogWindow::Placement placement;
    // An exception was kept while the dialog ran: the procedure hears
    // nothing more.
    bool failed = false;
    // Set once, by finish. From then on the first result stands, and closeEvent lets the window
    // close.
    bool ended = false;
    std::intptr_t result = 0;

    // Hands one message to the procedure and returns its answer. Without a procedure, or after a
    // failure, the message is dropped and the answer is 0.
    std::intptr_t send(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam)
    {
        if (!procedure || failed)
            return 0;
        // Calling a copy keeps the callable alive for the whole call, even if the member is
        // replaced meanwhile.
        const DialogWindow::Procedure run = procedure;
        return MainDispatcher::guarded([&] { return run(owner_, message, wParam, lParam); }, std::intptr_t{0});
    }

    // Where an exception kept by the dispatcher ends the dialog.
    void fail()
    {
        // Set before finish: hiding the dialog can move the focus, and the command that causes
        // must no longer reach the procedure.
        failed = true;
        finish(0);
    }

    void finish(std::intptr_t code)
    {
        if (ended)
            return;
        // Set before done, which hides the window and can cause a focus-loss command. If the
        // procedure answers that by calling end again, the call returns above and the first result
        // stays.
        ended = true;
        result = code;
        // Leaves exec. The code given to Qt is just 0, since it is an int and the real result is
        // pointer-sized; run reads result instead.
        done(0);
    }

    // The window's size with its frame as known now.
    void place()
    {
        if (!placement)
            return;
        const qreal ratio = screenRatio();
        // Until the window system has reported the frame, this equals the inside geometry. That is
        // why placement is called both when it is set and on each show.
        const QRect outer = frameGeometry();
        const DialogWindow::Size size{toDevice(outer.width(), ratio), toDevice(outer.height(), ratio)};
        MainDispatcher::guarded([&] { placement(owner_, size); });
    }

    void command(std::uint32_t id, std::uint32_t notification, QWidget* control)
    {
        // Packed as in a Windows WM_COMMAND: id 5 with notification 0x300 gives 0x03000005. Bits
        // of the id above the low 16 are cut off. The control pointer is null for keys and the
        // close box.
        send(DialogWindow::kCommand, (id & 0xFFFFu) | (notification << 16), reinterpret_cast<std::intptr_t>(control));
    }

protected:
    // Receives the keys the focused control leaves unaccepted. Enter and Escape must not get to
    // QDialog: it would reject the dialog on Escape by itself, past the procedure and finish.
    void keyPressEvent(QKeyEvent* event) override
    {
        switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            event->accept();
            command(1, 0, nullptr);
            return;
        case Qt::Key_Escape:
            event->accept();
            command(2, 0, nullptr);
            return;
        default:
            QDialog::keyPressEvent(event);
        }
    }

    void showEvent(QShowEvent* event) override
    {
        QDialog::showEvent(event);
        // QDialog's own show handling may centre the window on its parent, so the placement comes
        // after it to have the last word.
        place();
    }

    // While the dialog has not ended, the close box is just a request: the window stays open
    // unless the procedure answers command 2 by calling end.
    void closeEvent(QCloseEvent* event) override
    {
        if (ended) {
            event->accept();
            return;
        }
        // The owner decides: command 2 ends the dialog cancelled.
        event->ignore();
        command(2, 0, nullptr);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // createControl installs this filter on line edits and combo boxes. The type is tested
        // first because the cast to QFocusEvent is valid for focus events alone.
        if (event->type() == QEvent::FocusOut && Internal::losesFocus(*static_cast<QFocusEvent*>(event))) {
            if (auto* edit = qobject_cast<QLineEdit*>(watched))
                command(static_cast<std::uint32_t>(edit->property("vomiraId").toLongLong()),
                        DialogWindow::kEditKillFocus, edit);
            else if (auto* combo = qobject_cast<QComboBox*>(watched))
                command(static_cast<std::uint32_t>(combo->property("vomiraId").toLongLong()),
                        DialogWindow::kComboKillFocus, combo);
        }
        // The event still goes on to the control, which handles its own focus loss after the
        // procedure has heard of it.
        return QDialog::eventFilter(watched, event);
    }

private:
    // The window outlives the frame, because the window's destructor is what deletes it.
    DialogWindow& owner_;
};

namespace {

// The report view: one line per row value, texts asked of the provider.
class ListViewControl final : public QTreeWidget {
public:
    explicit ListViewControl(QWidget* parent) : QTreeWidget(parent)
    {
        setRootIsDecorated(false);
        setItemsExpandable(false);
        // Lets Qt take one row's height for all instead of measuring each line.
        setUniformRowHeights(true);
        setSelectionMode(QAbstractItemView::SingleSelection);
        setSelectionBehavior(QAbstractItemView::SelectRows);
        setAllColumnsShowFocus(true);
        // Line numbers are how callers address rows, so rows must stay where listInsertLine put
        // them.
        setSortingEnabled(false);
        setEditTriggers(QAbstractItemView::NoEditTriggers);
        // Makes the scroll bar count pixels, the unit in which listScroll moves.
        setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        // A tree widget starts with one column; listInsertColumn expects to build them up from
        // none.
        setColumnCount(0);
        // Without this the header does not emit sectionClicked on a click, and no column click
        // would be reported.
        header()->setSectionsClickable(true);
        header()->setStretchLastSection(false);
        // Clicking a line leaves the focus where it is, so it causes no focus-loss command from an
        // edit.
        setFocusPolicy(Qt::NoFocus);
    }

    DialogWindow::ListTextProvider provider;
    bool checkBoxes = false;
    // A counter rather than a flag, so that a guarded change inside another one does not switch
    // reporting back on too early.
    int quiet = 0; // > 0 while the program itself changes lines

    // The caller's value for a line lives in the user role of column 0, next to that column's text
    // and check state.
    static std::intptr_t paramOf(const QTreeWidgetItem* item)
    {
        return static_cast<std::intptr_t>(item->data(0, Qt::UserRole).toLongLong());
    }

    void refreshLine(QTreeWidgetItem* item)
    {
        if (!provider || item == nullptr)
            return;
        // setText raises itemChanged, which for column 0 would reach the procedure as if the user
        // had changed the line.
        ++quiet;
        const std::intptr_t param = paramOf(item);
        // The provider is asked once per column with the line's param, not its line number, so the
        // texts follow the param wherever the line stands.
        for (int column = 0; column < columnCount(); ++column)
            item->setText(column, QString::fromStdWString(provider(param, column)));
        --quiet;
    }

    // The indicator plus a margin on both sides: 13 pixels with a focus margin of 2 make 13 + 2 *
    // 3 = 19. listCellRect and listHitTest share it, so the text cell begins where the check box
    // zone ends.
    int checkBoxWidth() const
    {
        return style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, this) +
               2 * (style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1);
    }
};

ListViewControl* listOf(WidgetHandle control)
{
    // ListViewControl has no Q_OBJECT macro, so qobject_cast cannot be used. Another widget or a
    // null handle gives null; the handle must otherwise point to a living widget.
    return dynamic_cast<ListViewControl*>(static_cast<QWidget*>(control));
}

} // namespace

struct DialogWindow::Impl {
    DialogFrame* frame = nullptr; // owned by the window while it runs
    QFont font;
    // Used by textExtent for measuring; setBold derives its font from the frame's font.
    QFont boldFont;
    struct Control {
        // Turns null by itself when the widget is destroyed; findControl and controls skip such
        // entries.
        QPointer<QWidget> widget;
        std::wstring className;
        std::intptr_t id = 0;
    };
    std::vector<Control> controls;
};

DialogWindow::DialogWindow() : impl_(std::make_unique<Impl>()) {}

DialogWindow::~DialogWindow()
{
    // Takes along the controls that are still its children. Before run has made a frame this
    // deletes a null pointer, which does nothing.
    delete impl_->frame;
}

std::intptr_t DialogWindow::run(const Request& request)
{
    // Gives null for a plain QCoreApplication as well, which cannot show widgets.
    auto* application = qobject_cast<QApplication*>(QCoreApplication::instance());
    TestHook hook;
    {
        std::lock_guard lock(testHookMutex());
        // Copied so that the lock is not held while the dialog runs: a hook may then call
        // setTestHook itself, and the change takes effect from the next run.
        hook = testHook();
    }
    // When the dialog cannot be shown, its title goes to stderr and the caller gets 0, the same
    // value as a dialog that failed. Neither initialize nor the procedure is called.
    if (application == nullptr || QThread::currentThread() != application->thread() ||
        (!hook && isUserlessPlatform())) {
        std::fprintf(stderr, "dialog not shown: %s\n", toQString(request.title).toUtf8().constData());
        return 0;
    }

    DialogWindow window;
    Impl& impl = *window.impl_;
    // The owner may be any widget; its top-level window becomes the parent.
    QWidget* parent = request.owner != nullptr ? static_cast<QWidget*>(request.owner)->window() : nullptr;
    impl.frame = new DialogFrame(window, parent);
    DialogFrame& frame = *impl.frame;
    frame.setWindowModality(Qt::ApplicationModal);
    impl.font = makeFont(request.font, QApplication::font());
    impl.boldFont = makeFont(request.boldFont, impl.font);
    // makeFont has set the weight from the request, where an unset one means normal. A bold font
    // given without family and height is therefore the normal font made bold, whatever its weight
    // field says.
    if (request.boldFont.family.empty() && request.boldFont.height == 0)
        impl.boldFont.setWeight(QFont::Bold);
    // Also the font that setBold starts from.
    frame.setFont(impl.font);
    frame.setWindowTitle(toQString(request.title));
    // Set before initialize runs, so commands raised while the controls are being built already
    // reach the procedure.
    frame.procedure = request.procedure;

    // What initialize throws goes to the caller; nothing was shown.
    MainDispatcher::runModal(
        [&] {
            if (request.initialize)
                request.initialize(window);
            if (hook) {
                // A zero timer fires once the loop is running, so the hook sees the dialog shown.
                // The frame as context drops the timer if the frame is gone. If the hook has
                // already ended the dialog, the finish after it changes nothing.
                QTimer::singleShot(0, &frame, [&frame, &window, hook] {
                    MainDispatcher::guarded([&] { hook(window); });
                    // Nobody is left to answer it.
                    frame.finish(0);
                });
            }
            // initialize may have called end. Entering the loop then would hang, because finish
            // ignores further calls and nothing else would leave it.
            if (!frame.ended)
                frame.exec();
        },
        [&frame] { frame.fail(); });
    // Still 0 if nothing passed another value to end.
    return frame.result;
}

// Works from initialize, the procedure or a test hook; calls after the first are ignored.
void DialogWindow::end(std::intptr_t result)
{
    impl_->frame->finish(result);
}

bool DialogWindow::isEnded() const
{
    return impl_->frame->ended;
}

// ---- layout

DialogWindow::Size DialogWindow::textExtent(const std::wstring& text, bool bold) const
{
    const QFontMetrics metrics(bold ? impl_->boldFont : impl_->font);
    const QSize size = metrics.size(0, toQString(text));
    // Line breaks in the text count, so several lines give their full height. An empty text gets
    // the height of one line, so that a layout still reserves room for it.
    return Size{size.width(), text.empty() ? metrics.height() : size.height()};
}

void DialogWindow::setClientSize(std::int32_t width, std::int32_t height)
{
    // Sets the inside, without title bar and borders, in logical pixels. The fixed size also keeps
    // the user from resizing the dialog.
    impl_->frame->setFixedSize(width, height);
}

DialogWindow::Size DialogWindow::getClientSize() const
{
    return Size{impl_->frame->width(), impl_->frame->height()};
}

void DialogWindow::setPlacement(Placement placement)
{
    impl_->frame->placement = std::move(placement);
    // Called at once with the size known so far, and again by showEvent.
    impl_->frame->place();
}

void DialogWindow::moveTo(std::int32_t x, std::int32_t y)
{
    // Placed by the inside: the frame's offset is added as far as the
    // window system has told it.
    DialogFrame& frame = *impl_->frame;
    const qreal ratio = screenRatio();
    const QPoint offset = frame.geometry().topLeft() - frame.frameGeometry().topLeft();
    // At ratio 1.5 with a frame offset of (8, 31), moving to (300, 150) gives the inside at (200 +
    // 8, 100 + 31) = (208, 131), which puts the outer corner at (200, 100).
    const QPoint inside(static_cast<int>(std::lround(x / ratio)) + offset.x(),
                        static_cast<int>(std::lround(y / ratio)) + offset.y());
    frame.setGeometry(QRect(inside, frame.size()));
}

DialogWindow::Rect DialogWindow::windowRect() const
{
    Rect rect;
    // The outer rectangle in device pixels, the same units moveTo takes.
    ownerRect(impl_->frame, rect);
    return rect;
}

std::wstring DialogWindow::getTitle() const
{
    return fromQString(impl_->frame->windowTitle());
}

// Makes a child widget from a Windows class name and style bits, at a place in logical pixels
// inside the dialog. An unknown class name returns null and creates nothing. Commands carry the id
// cut down to 32 bits, while notify records and the stored property keep it whole.
WidgetHandle DialogWindow::createControl(const std::wstring& className, std::uint32_t style, const std::wstring& text,
                                         std::intptr_t id, std::int32_t x, std::int32_t y, std::int32_t width,
                                         std::int32_t height)
{
    DialogFrame& frame = *impl_->frame;
    QWidget* widget = nullptr;
    const std::uint32_t commandId = static_cast<std::uint32_t>(id);
    if (className == L"Static") {
        auto* label = new QLabel(&frame);
        // The low five bits hold the kind of static control. An icon control gets no text;
        // setWarningIcon can give it a picture later.
        if ((style & 0x1F) != kStaticIcon)
            label->setText(toQString(text));
        // Keeps text that looks like markup from being rendered as rich text.
        label->setTextFormat(Qt::PlainText);
        label->setAlignment(Qt::AlignLeft | ((style & kStaticCenterImage) != 0 ? Qt::AlignVCenter : Qt::AlignTop));
        if ((style & kStyleBorder) != 0)
            label->setFrameStyle(QFrame::Box | QFrame::Plain);
        widget = label;
    } else if (className == L"Edit") {
        auto* edit = new QLineEdit(&frame);
        edit->setText(toQString(text));
        edit->setFrame((style & kStyleBorder) != 0);
        // The pattern also matches an empty text, so the user can clear the field.
        if ((style & kEditNumber) != 0)
            edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edit));
        // textEdited is emitted for the user's edits but not for setText, so the program's own
        // changes do not come back as commands.
        QObject::connect(edit, &QLineEdit::textEdited, &frame,
                         [&frame, edit, commandId] { frame.command(commandId, kEditUpdate, edit); });
        edit->installEventFilter(&frame);
        widget = edit;
    } else if (className == L"ComboBox") {
        auto* combo = new QComboBox(&frame);
        const bool editable = (style & kComboTypeMask) == kComboDropDown;
        combo->setEditable(editable);
        if (editable) {
            // Enter in the field must not add what was typed to the list.
            combo->setInsertPolicy(QComboBox::NoInsert);
            combo->setEditText(toQString(text));
        }
        // activated reports the user's choice, even of the entry already current, and stays silent
        // for comboSetCurSel.
        QObject::connect(combo, &QComboBox::activated, &frame,
                         [&frame, combo, commandId] { frame.command(commandId, kComboSelChange, combo); });
        combo->installEventFilter(&frame);
        widget = combo;
    } else if (className == L"SysListView32") {
        auto* list = new ListViewControl(&frame);
        if ((style & kStyleBorder) == 0)
            list->setFrameShape(QFrame::NoFrame);
        const auto notify = [&frame, list, id](std::uint32_t code, std::int32_t line, std::int32_t column) {
            // The record lives on this stack frame: the pointer in lParam is valid during the call
            // and must not be kept.
            NotifyRecord record{list, id, code, line, column};
            frame.send(kNotify, static_cast<std::uintptr_t>(id), reinterpret_cast<std::intptr_t>(&record));
        };
        QObject::connect(list->header(), &QHeaderView::sectionClicked, &frame,
                         [notify](int column) { notify(kListColumnClick, -1, column); });
        // actionTriggered comes from using the scroll bar, not from setValue, so listScroll is not
        // reported.
        QObject::connect(list->verticalScrollBar(), &QScrollBar::actionTriggered, &frame,
                         [notify](int) { notify(kListBeginScroll, -1, -1); });
        QObject::connect(list, &QTreeWidget::itemChanged, &frame, [notify, list](QTreeWidgetItem* item, int column) {
            // Column 0 holds the check state. Its text and param also raise this signal, but the
            // program changes those under quiet, and editing is off, which leaves the user's
            // ticks.
            if (list->quiet == 0 && column == 0)
                notify(kListItemChanged, list->indexOfTopLevelItem(item), 0);
        });
        widget = list;
    } else if (className == L"Button") {
        auto* button = new QPushButton(toQString(text), &frame);
        // No default button: Enter reaches the dialog as command 1.
        button->setAutoDefault(false);
        button->setDefault(false);
        QObject::connect(button, &QPushButton::clicked, &frame,
                         [&frame, button, commandId] { frame.command(commandId, kButtonClicked, button); });
        widget = button;
    } else {
        return nullptr;
    }
    // Read back by the frame's event filter to name the control in focus-loss commands.
    widget->setProperty("vomiraId", QVariant::fromValue<qlonglong>(id));
    widget->setGeometry(x, y, std::max(width, 0), std::max(height, 0));
    // A child added to a parent that is already visible stays hidden until it is shown itself.
    widget->show();
    impl_->controls.push_back(Impl::Control{widget, className, id});
    return widget;
}

// Searches in order of creation, so with duplicate ids the first living control wins.
WidgetHandle DialogWindow::findControl(std::intptr_t id) const
{
    for (const Impl::Control& control : impl_->controls) {
        if (control.id == id && control.widget != nullptr)
            return control.widget.data();
    }
    return nullptr;
}

std::vector<DialogWindow::ControlInfo> DialogWindow::controls() const
{
    std::vector<ControlInfo> list;
    for (const Impl::Control& control : impl_->controls) {
        if (control.widget == nullptr)
            continue;
        ControlInfo info;
        info.widget = control.widget.data();
        info.className = control.className;
        info.id = control.id;
        info.rect = controlRect(info.widget);
        info.text = getText(info.widget);
        // DemiBold is 600, the same limit makeFont uses.
        info.bold = control.widget->font().weight() >= QFont::DemiBold;
        // Asks whether the control would be visible if the dialog were, so the answer is also
        // right before the dialog is shown.
        info.visible = control.widget->isVisibleTo(impl_->frame);
        list.push_back(std::move(info));
    }
    return list;
}

// ---- controls

std::uintptr_t DialogWindow::nativeWindowOf(WidgetHandle control)
{
    auto* widget = static_cast<QWidget*>(control);
    if (widget == nullptr || widget->window() == nullptr)
        return 0;
    // Asks the top-level window, not the control: winId on a child would turn that child into a
    // native window.
    return static_cast<std::uintptr_t>(widget->window()->winId());
}

std::wstring DialogWindow::getText(WidgetHandle control)
{
    auto* widget = static_cast<QWidget*>(control);
    if (widget == nullptr)
        return {};
    if (auto* edit = qobject_cast<QLineEdit*>(widget))
        return fromQString(edit->text());
    // For an editable box this is the text in its field, which need not be one of the entries.
    if (auto* combo = qobject_cast<QComboBox*>(widget))
        return fromQString(combo->currentText());
    if (auto* label = qobject_cast<QLabel*>(widget))
        return fromQString(label->text());
    if (auto* button = qobject_cast<QAbstractButton*>(widget))
        return fromQString(button->text());
    return {};
}

void DialogWindow::setText(WidgetHandle control, const std::wstring& text)
{
    auto* widget = static_cast<QWidget*>(control);
    if (widget == nullptr)
        return;
    // A read-only combo box is left alone, because its text is its selected entry; use
    // comboSetCurSel there.
    if (auto* edit = qobject_cast<QLineEdit*>(widget))
        edit->setText(toQString(text));
    else if (auto* combo = qobject_cast<QComboBox*>(widget); combo != nullptr && combo->isEditable())
        combo->setEditText(toQString(text));
    else if (auto* label = qobject_cast<QLabel*>(widget))
        label->setText(toQString(text));
    else if (auto* button = qobject_cast<QAbstractButton*>(widget))
        button->setText(toQString(text));
}

void DialogWindow::setBold(WidgetHandle control, bool bold)
{
    auto* widget = static_cast<QWidget*>(control);
    if (widget == nullptr)
        return;
    // The dialog's own fonts: its normal one, made bold or not.
    QFont font = widget->window()->font();
    font.setWeight(bold ? QFont::Bold : QFont::Normal);
    widget->setFont(font);
}

void DialogWindow::setWarningIcon(WidgetHandle control, std::int32_t size)
{
    auto* label = qobject_cast<QLabel*>(static_cast<QWidget*>(control));
    if (label == nullptr)
        return;
    const QIcon icon = QApplication::style()->standardIcon(QStyle::SP_MessageBoxWarning);
    // Replaces any text of the label. The size is in logical pixels.
    label->setPixmap(icon.pixmap(QSize(size, size)));
}

void DialogWindow::setInputMethodEnabled(WidgetHandle control, bool enabled)
{
    if (auto* widget = static_cast<QWidget*>(control))
        widget->setAttribute(Qt::WA_InputMethodEnabled, enabled);
}

bool DialogWindow::isInputMethodEnabled(WidgetHandle control)
{
    auto* widget = static_cast<QWidget*>(control);
    return widget != nullptr && widget->testAttribute(Qt::WA_InputMethodEnabled);
}

void DialogWindow::setCueBanner(WidgetHandle control, const std::wstring& text)
{
    // Qt shows a line edit's placeholder while it is empty, focused or not.
    if (auto* edit = qobject_cast<QLineEdit*>(static_cast<QWidget*>(control)))
        edit->setPlaceholderText(toQString(text));
}

std::wstring DialogWindow::getCueBanner(WidgetHandle control)
{
    auto* edit = qobject_cast<QLineEdit*>(static_cast<QWidget*>(control));
    return edit != nullptr ? edit->placeholderText().toStdWString() : std::wstring();
}

void DialogWindow::setContextMenuEnabled(WidgetHandle control, bool enabled)
{
    if (auto* widget = static_cast<QWidget*>(control))
        widget->setContextMenuPolicy(enabled ? Qt::DefaultContextMenu : Qt::NoContextMenu);
}

bool DialogWindow::isContextMenuEnabled(WidgetHandle control)
{
    auto* widget = static_cast<QWidget*>(control);
    return widget != nullptr && widget->contextMenuPolicy() != Qt::NoContextMenu;
}

void DialogWindow::comboAddString(WidgetHandle control, const std::wstring& text)
{
    auto* combo = qobject_cast<QComboBox*>(static_cast<QWidget*>(control));
    if (combo == nullptr)
        return;
    // An editable box keeps its text: adding the first entry must not
    // select it.
    const QString kept = combo->currentText();
    combo->addItem(toQString(text));
    // A read-only box does take the first entry as its selection; comboSetCurSel with -1 removes
    // it.
    if (combo->isEditable())
        combo->setEditText(kept);
}

void DialogWindow::comboReset(WidgetHandle control)
{
    auto* combo = qobject_cast<QComboBox*>(static_cast<QWidget*>(control));
    if (combo == nullptr)
        return;
    // clear also empties the field of an editable box, so what the user typed is saved and put
    // back.
    const QString kept = combo->currentText();
    combo->clear();
    if (combo->isEditable())
        combo->setEditText(kept);
}

void DialogWindow::comboSetCurSel(WidgetHandle control, std::int32_t index)
{
    if (auto* combo = qobject_cast<QComboBox*>(static_cast<QWidget*>(control)))
        combo->setCurrentIndex(index >= 0 && index < combo->count() ? index : -1);
}

std::int32_t DialogWindow::comboGetCurSel(WidgetHandle control)
{
    auto* combo = qobject_cast<QComboBox*>(static_cast<QWidget*>(control));
    return combo != nullptr ? combo->currentIndex() : -1;
}

std::int32_t DialogWindow::comboCount(WidgetHandle control)
{
    auto* combo = qobject_cast<QComboBox*>(static_cast<QWidget*>(control));
    return combo != nullptr ? combo->count() : 0;
}

std::wstring DialogWindow::comboItemText(WidgetHandle control, std::int32_t index)
{
    auto* combo = qobject_cast<QComboBox*>(static_cast<QWidget*>(control));
    return combo != nullptr ? fromQString(combo->itemText(index)) : std::wstring();
}

DialogWindow::Rect DialogWindow::controlRect(WidgetHandle control)
{
    auto* widget = static_cast<QWidget*>(control);
    if (widget == nullptr)
        return {};
    const QRect rect = widget->geometry();
    // Right and bottom are exclusive. QRect::right() would be one less, so they are computed: a
    // control of 80 by 24 at (10, 20) gives 10, 20, 90, 44.
    return Rect{rect.left(), rect.top(), rect.left() + rect.width(), rect.top() + rect.height()};
}

void DialogWindow::setControlParent(WidgetHandle control, WidgetHandle parent)
{
    auto* widget = static_cast<QWidget*>(control);
    // Qt hides a widget when its parent changes, so showControl has to follow. Its place then
    // counts from the new parent, and findControl still finds it.
    if (widget != nullptr && parent != nullptr)
        widget->setParent(static_cast<QWidget*>(parent));
}

void DialogWindow::moveControl(WidgetHandle control, const Rect& rect)
{
    // The reverse of controlRect; a rectangle with swapped edges becomes zero wide or high.
    if (auto* widget = static_cast<QWidget*>(control))
        widget->setGeometry(rect.left, rect.top, std::max(rect.right - rect.left, 0),
                            std::max(rect.bottom - rect.top, 0));
}

void DialogWindow::showControl(WidgetHandle control, bool shown)
{
    if (auto* widget = static_cast<QWidget*>(control))
        widget->setVisible(shown);
}

bool DialogWindow::isControlVisible(WidgetHandle control)
{
    auto* widget = static_cast<QWidget*>(control);
    // False for every control while the dialog itself is hidden, unlike the visible field that
    // controls() fills.
    return widget != nullptr && widget->isVisible();
}

void DialogWindow::focusDialog()
{
    // Takes the focus off the current control, so an edit being left reports its focus loss. Keys
    // then go straight to the frame.
    impl_->frame->setFocus(Qt::OtherFocusReason);
}

// ---- list views

void DialogWindow::listSetTextProvider(WidgetHandle control, ListTextProvider provider)
{
    // Lines already there keep their texts until listRefresh or listSetParam asks the new
    // provider.
    if (ListViewControl* list = listOf(control))
        list->provider = std::move(provider);
}

void DialogWindow::listSetCheckBoxes(WidgetHandle control, bool checkBoxes)
{
    // To be set before lines are added: listInsertLine gives a box just to lines inserted while
    // this is on.
    if (ListViewControl* list = listOf(control))
        list->checkBoxes = checkBoxes;
}

bool DialogWindow::listInsertColumn(WidgetHandle control, std::int32_t column, const std::wstring& header,
                                    std::int32_t width)
{
    ListViewControl* list = listOf(control);
    // column may equal the count, which appends.
    if (list == nullptr || column < 0 || column > list->columnCount())
        return false;
    QTreeWidgetItem* headerItem = list->headerItem();
    const int count = list->columnCount();
    QStringList texts;
    for (int index = 0; index < count; ++index)
        texts.push_back(headerItem->text(index));
    // setHeaderLabels rewrites the labels from column 0, so the whole row is rebuilt: A, B with X
    // inserted at 1 becomes A, X, B. Lines already present keep their cell texts by column number
    // until refreshed.
    texts.insert(column, toQString(header));
    list->setColumnCount(count + 1);
    list->setHeaderLabels(texts);
    list->setColumnWidth(column, width);
    return true;
}

std::int32_t DialogWindow::listInsertLine(WidgetHandle control, std::int32_t line, std::intptr_t param)
{
    ListViewControl* list = listOf(control);
    if (list == nullptr)
        return -1;
    // With 3 lines, 10 becomes 3 and appends, and -1 becomes 0. The line actually used is
    // returned.
    const int at = std::clamp(line, 0, list->topLevelItemCount());
    ++list->quiet;
    auto* item = new QTreeWidgetItem();
    // Stored before refreshLine, which passes it to the provider.
    item->setData(0, Qt::UserRole, QVariant::fromValue<qlonglong>(param));
    if (list->checkBoxes) {
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        // Qt draws a check box as soon as an item has a check state, so lines of a list without
        // boxes must not get one.
        item->setCheckState(0, Qt::Unchecked);
    }
    list->insertTopLevelItem(at, item);
    --list->quiet;
    list->refreshLine(item);
    return at;
}

std::int32_t DialogWindow::listCount(WidgetHandle control)
{
    ListViewControl* list = listOf(control);
    return list != nullptr ? list->topLevelItemCount() : 0;
}

bool DialogWindow::listGetParam(WidgetHandle control, std::int32_t line, std::intptr_t& param)
{
    ListViewControl* list = listOf(control);
    // topLevelItem gives null for a line out of range; param is then left as it was.
    QTreeWidgetItem* item = list != nullptr ? list->topLevelItem(line) : nullptr;
    if (item == nullptr)
        return false;
    param = ListViewControl::paramOf(item);
    return true;
}

bool DialogWindow::listSetParam(WidgetHandle control, std::int32_t line, std::intptr_t param)
{
    ListViewControl* list = listOf(control);
    QTreeWidgetItem* item = list != nullptr ? list->topLevelItem(line) : nullptr;
    if (item == nullptr)
        return false;
    // The param sits in column 0, so without this the change would be reported as the user's.
    ++list->quiet;
    item->setData(0, Qt::UserRole, QVariant::fromValue<qlonglong>(param));
    --list->quiet;
    // The texts belong to the param, so a new one needs them asked again.
    list->refreshLine(item);
    return true;
}

std::int32_t DialogWindow::listFindParam(WidgetHandle control, std::intptr_t param)
{
    ListViewControl* list = listOf(control);
    if (list == nullptr)
        return -1;
    // With duplicate params the topmost line is returned.
    for (int line = 0; line < list->topLevelItemCount(); ++line) {
        if (ListViewControl::paramOf(list->topLevelItem(line)) == param)
            return line;
    }
    return -1;
}

void DialogWindow::listRefresh(WidgetHandle control)
{
    if (ListViewControl* list = listOf(control)) {
        for (int line = 0; line < list->topLevelItemCount(); ++line)
            list->refreshLine(list->topLevelItem(line));
    }
}

std::wstring DialogWindow::listText(WidgetHandle control, std::int32_t line, std::int32_t column)
{
    ListViewControl* list = listOf(control);
    QTreeWidgetItem* item = list != nullptr ? list->topLevelItem(line) : nullptr;
    // The text as last fetched; the provider is not asked again.
    return item != nullptr ? fromQString(item->text(column)) : std::wstring();
}

void DialogWindow::listSetCheck(WidgetHandle control, std::int32_t line, bool checked)
{
    ListViewControl* list = listOf(control);
    QTreeWidgetItem* item = list != nullptr ? list->topLevelItem(line) : nullptr;
    if (item == nullptr || !list->checkBoxes)
        return;
    // Keeps the program's own tick from being reported like a click of the user.
    ++list->quiet;
    item->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
    --list->quiet;
}

bool DialogWindow::listGetCheck(WidgetHandle control, std::int32_t line)
{
    ListViewControl* list = listOf(control);
    QTreeWidgetItem* item = list != nullptr ? list->topLevelItem(line) : nullptr;
    return item != nullptr && list->checkBoxes && item->checkState(0) == Qt::Checked;
}

void DialogWindow::listSelect(WidgetHandle control, std::int32_t line)
{
    ListViewControl* list = listOf(control);
    QTreeWidgetItem* item = list != nullptr ? list->topLevelItem(line) : nullptr;
    if (item != nullptr)
        list->setCurrentItem(item);
}

bool DialogWindow::listIsSelected(WidgetHandle control, std::int32_t line)
{
    ListViewControl* list = listOf(control);
    QTreeWidgetItem* item = list != nullptr ? list->topLevelItem(line) : nullptr;
    return item != nullptr && item->isSelected();
}

bool DialogWindow::listCellRect(WidgetHandle control, std::int32_t line, std::int32_t column, Rect& rect)
{
    ListViewControl* list = listOf(control);
    QTreeWidgetItem* item = list != nullptr ? list->topLevelItem(line) : nullptr;
    if (item == nullptr || column < 0 || column >= list->columnCount())
        return false;
    QRect cell = list->visualItemRect(item);
    // setLeft keeps the right edge and so changes the width; setWidth has to come after it.
    cell.setLeft(list->columnViewportPosition(column));
    cell.setWidth(list->columnWidth(column));
    // Leaves out the check box: a first column from 0 to 100 with a box zone of 19 gives 19 to
    // 100.
    if (column == 0 && list->checkBoxes)
        cell.setLeft(cell.left() + list->checkBoxWidth());
    rect = Rect{cell.left(), cell.top(), cell.left() + cell.width(), cell.top() + cell.height()};
    return true;
}

DialogWindow::ListHit DialogWindow::listHitTest(WidgetHandle control, std::int32_t x, std::int32_t y)
{
    ListHit hit;
    ListViewControl* list = listOf(control);
    if (list == nullptr)
        return hit;
    QTreeWidgetItem* item = list->itemAt(QPoint(x, y));
    const int column = list->columnAt(x);
    if (item == nullptr || column < 0)
        return hit;
    hit.line = list->indexOfTopLevelItem(item);
    hit.column = column;
    // The column's position turns negative when the list is scrolled sideways: x = 10 after
    // scrolling 30 pixels is 10 - (-30) = 40 into the column, past a box zone of 19.
    hit.onCheckBox = list->checkBoxes && column == 0 && x - list->columnViewportPosition(0) < list->checkBoxWidth();
    return hit;
}

void DialogWindow::listScroll(WidgetHandle control, std::int32_t dy)
{
    if (ListViewControl* list = listOf(control))
        list->verticalScrollBar()->setValue(list->verticalScrollBar()->value() + dy);
}

void DialogWindow::toLogicalPoint(WidgetHandle control, std::int32_t& x, std::int32_t& y)
{
    auto* widget = static_cast<QWidget*>(control);
    const qreal ratio = widget != nullptr ? widget->devicePixelRatioF() : 1.0;
    // At ratio 1.5 the point (150, 75) becomes (100, 50). A null control counts as ratio 1 and
    // leaves it unchanged.
    if (ratio <= 0.0 || ratio == 1.0)
        return;
    x = static_cast<std::int32_t>(std::lround(x / ratio));
    y = static_cast<std::int32_t>(std::lround(y / ratio));
}

std::int32_t DialogWindow::listTopLine(WidgetHandle control)
{
    ListViewControl* list = listOf(control);
    if (list == nullptr)
        return -1;
    // A point just inside the top left corner, so a line that is partly scrolled out still counts
    // as the top one.
    QTreeWidgetItem* item = list->itemAt(QPoint(1, 1));
    return item != nullptr ? list->indexOfTopLevelItem(item) : -1;
}

WidgetHandle DialogWindow::listViewport(WidgetHandle control)
{
    ListViewControl* list = listOf(control);
    // The inner widget that shows the lines; listCellRect and listHitTest use its coordinates.
    return list != nullptr ? list->viewport() : nullptr;
}

DialogWindow::Size DialogWindow::listViewportSize(WidgetHandle control)
{
    ListViewControl* list = listOf(control);
    return list != nullptr ? Size{list->viewport()->width(), list->viewport()->height()} : Size{};
}

void DialogWindow::listClickHeader(WidgetHandle control, std::int32_t column)
{
    if (ListViewControl* list = listOf(control))
        Q_EMIT list->header()->sectionClicked(column);
}

// ---- places

WidgetHandle DialogWindow::mainWindowWidget(const MainWindow& window)
{
    // Null when no widget of this process has that native id.
    return QWidget::find(static_cast<WId>(window.getNativeId()));
}

bool DialogWindow::ownerRect(WidgetHandle owner, Rect& rect)
{
    auto* widget = static_cast<QWidget*>(owner);
    if (widget == nullptr)
        return false;
    widget = widget->window();
    const qreal ratio = screenRatio();
    const QRect frame = widget->frameGeometry();
    // Each edge is scaled by itself, not the width: left 10 and width 101 at ratio 1.5 give 15 and
    // 167.
    rect = Rect{toDevice(frame.left(), ratio), toDevice(frame.top(), ratio),
                toDevice(frame.left() + frame.width(), ratio), toDevice(frame.top() + frame.height(), ratio)};
    return true;
}

DialogWindow::Rect DialogWindow::primaryScreen()
{
    QScreen* screen = QGuiApplication::primaryScreen();
    // Gives placement code a non-empty area to work with when no screen is known.
    if (screen == nullptr)
        return Rect{0, 0, 1920, 1080};
    const qreal ratio = screenRatio();
    // The full screen, including space taken by task bars and panels.
    const QRect area = screen->geometry();
    return Rect{toDevice(area.left(), ratio), toDevice(area.top(), ratio), toDevice(area.left() + area.width(), ratio),
                toDevice(area.top() + area.height(), ratio)};
}

void DialogWindow::cursorPos(std::int32_t& x, std::int32_t& y)
{
    const QPoint position = QCursor::pos();
    const qreal ratio = screenRatio();
    // The same device pixels as windowRect and primaryScreen, so the values can be compared
    // directly.
    x = toDevice(position.x(), ratio);
    y = toDevice(position.y(), ratio);
}

// ---- tests

void DialogWindow::setTestHook(TestHook hook)
{
    std::lock_guard lock(testHookMutex());
    // An empty hook removes the current one.
    testHook() = std::move(hook);
}

void DialogWindow::sendCommand(std::uint32_t id, std::uint32_t notification, WidgetHandle control)
{
    impl_->frame->command(id, notification, static_cast<QWidget*>(control));
}

void DialogWindow::sendKey(WidgetHandle control, std::uint32_t virtualKey, const std::wstring& text,
                           std::uint32_t modifiers)
{
    QWidget* target = static_cast<QWidget*>(control);
    if (target == nullptr)
        target = impl_->frame->focusWidget() != nullptr ? impl_->frame->focusWidget() : impl_->frame;
    // The key press can destroy its target. The pointer then turns null, and no release is sent to
    // a dead widget.
    QPointer<QWidget> guard(target);
    const int key = qtKeyOf(virtualKey);
    Qt::KeyboardModifiers held;
    if ((modifiers & kKeyShift) != 0)
        held |= Qt::ShiftModifier;
    if ((modifiers & kKeyControl) != 0)
        held |= Qt::ControlModifier;
    if ((modifiers & kKeyAlt) != 0)
        held |= Qt::AltModifier;
    QKeyEvent press(QEvent::KeyPress, key, held, toQString(text));
    // Delivered before sendEvent returns, so the resulting commands have already run. A key the
    // target ignores moves up to its parents, which is how Enter in an edit becomes command 1.
    // What an edit inserts is the text, not the key code.
    QApplication::sendEvent(target, &press);
    if (guard == nullptr)
        return;
    QKeyEvent release(QEvent::KeyRelease, key, held, toQString(text));
    QApplication::sendEvent(target, &release);
}

void DialogWindow::setFocus(WidgetHandle control)
{
    if (auto* widget = static_cast<QWidget*>(control))
        widget->setFocus(Qt::OtherFocusReason);
}

bool DialogWindow::hasFocus(WidgetHandle control)
{
    auto* widget = static_cast<QWidget*>(control);
    // False while the dialog's window is not the active one, even after setFocus.
    return widget != nullptr && widget->hasFocus();
}

void DialogWindow::click(WidgetHandle control)
{
    if (auto* button = qobject_cast<QAbstractButton*>(static_cast<QWidget*>(control)))
        button->click();
}

void DialogWindow::sendMouse(WidgetHandle control, std::uint32_t message, std::int32_t x, std::int32_t y)
{
    // Kept between calls, so a move sent after a press reports the button as still down and works
    // as a drag. Each press needs its release, or later events still carry the button.
    static Qt::MouseButtons held;
    auto* widget = static_cast<QWidget*>(control);
    if (widget == nullptr)
        return;
    QEvent::Type type = QEvent::MouseMove;
    Qt::MouseButton button = Qt::NoButton;
    // Windows mouse message numbers: 0x0201 and 0x0204 press the left and right button, 0x0202 and
    // 0x0205 release them. Any other number is sent as a move.
    switch (message) {
    case 0x0201:
    case 0x0204:
        type = QEvent::MouseButtonPress;
        button = message == 0x0201 ? Qt::LeftButton : Qt::RightButton;
        // As Qt expects, the held buttons include the one just pressed and leave out the one just
        // released.
        held |= button;
        break;
    case 0x0202:
    case 0x0205:
        type = QEvent::MouseButtonRelease;
        button = message == 0x0202 ? Qt::LeftButton : Qt::RightButton;
        held &= ~button;
        break;
    default:
        break;
    }
    // Relative to the given widget in logical pixels; for a list's lines pass the widget from
    // listViewport.
    const QPointF local(x, y);
    QMouseEvent event(type, local, widget->mapToGlobal(local), button, held, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

void DialogWindow::setCursorPos(std::int32_t x, std::int32_t y)
{
    const qreal ratio = screenRatio();
    // The reverse of cursorPos: takes device pixels, while Qt wants logical ones.
    QCursor::setPos(static_cast<int>(std::lround(x / ratio)), static_cast<int>(std::lround(y / ratio)));
}

} // namespace Platform
