/*
 * Shows a modal open or save dialog built from Qt's own widgets, with an optional extra panel
 * beneath it. run puts a FileDialogFrame on the stack, fills it from the request, hands its
 * widgets to the panel's onInit and then blocks in MainDispatcher::runModal until the frame is
 * accepted or rejected. Panel callbacks pass through the frame's guarded, except onDestroy, which
 * run calls itself after the loop. The FileDialog object is a thin handle on the running frame,
 * through which a test hook can read and steer the dialog. The hook is process-wide and guarded by
 * a mutex.
 */
#include "platform/FileDialog.h"

#include "platform/MainDispatcher.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QThread>
#include <QTimer>

#include <cstdio>
#include <exception>
#include <mutex>
#include <utility>

namespace Platform {

namespace {

QString fileDialogQString(const std::wstring& text)
{
    return QString::fromStdWString(text);
}

std::mutex& fileDialogHookMutex()
{
    static std::mutex mutex;
    return mutex;
}

// Read or replace the hook only while holding fileDialogHookMutex; the reference itself gives no
// protection.
FileDialog::TestHook& fileDialogHook()
{
    static FileDialog::TestHook hook;
    return hook;
}

// On these Qt platforms nothing reaches a screen, so a modal dialog would wait for an answer that
// cannot come.
bool fileDialogHasNoUser()
{
    const QString name = QGuiApplication::platformName();
    return name == QLatin1String("offscreen") || name == QLatin1String("minimal");
}

// The toolkit's filter text of a pair: the description as shown, the
// patterns in parentheses (hidden from view) for the toolkit to match.
QString fileDialogFilterText(const FileDialog::Filter& filter)
{
    // A pair "Images" with "*.png;*.jpg" becomes "Images (*.png *.jpg)": Qt separates patterns by
    // spaces, not semicolons.
    QString patterns = fileDialogQString(filter.patterns);
    patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
    return fileDialogQString(filter.description) + QStringLiteral(" (") + patterns.trimmed() + QLatin1Char(')');
}

// The extension of a pair's first pattern ("*.png" gives "png"); empty when
// it names none ("*.*", "*").
QString fileDialogFirstExtension(const FileDialog::Filter& filter)
{
    const QString patterns = fileDialogQString(filter.patterns);
    const QString first = patterns.section(QLatin1Char(';'), 0, 0).trimmed();
    // The last dot counts, so "*.tar.gz;*.zip" gives "gz".
    const qsizetype dot = first.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return {};
    const QString extension = first.mid(dot + 1);
    if (extension.isEmpty() || extension.contains(QLatin1Char('*')) || extension.contains(QLatin1Char('?')))
        return {};
    return extension;
}

DialogWindow::Font fileDialogFontOf(const QFont& font)
{
    DialogWindow::Font made;
    made.family = font.family().toStdWString();
    // A height in pixels is stored negated: 13 pixels gives -13. Qt reports -1 as the pixel size
    // of a font set in points, so the measured line height stands in then.
    made.height = font.pixelSize() > 0 ? -font.pixelSize() : -QFontMetrics(font).height();
    made.weight = font.weight() >= QFont::DemiBold ? 700 : 400;
    return made;
}

} // namespace

// The toolkit's dialog with the default extension taken from the pair
// selected when the user accepts, and the panel's size events.
class FileDialogFrame final : public QFileDialog {
public:
    FileDialogFrame(QWidget* parent, const std::vector<FileDialog::Filter>& filters, bool useDefaultExtension)
        : QFileDialog(parent), filters_(filters), useDefaultExtension_(useDefaultExtension)
    {
    }

    // Borrowed from the request. It is null until onInit has returned and again before onDestroy
    // runs, which silences size events and button clicks outside that span.
    const FileDialog::Panel* panel = nullptr;
    // An exception was kept while the dialog ran: the panel hears nothing
    // more.
    bool failed = false;
    // Set by done, through which both accepting and rejecting close the dialog; it keeps fail and
    // the hook's timer from rejecting a dialog that is already closed.
    bool ended = false;

    // The selected pair, 1-based: the type list shows the pairs in order
    // (with their patterns hidden, so the texts may not tell them apart).
    std::int32_t selectedIndex() const
    {
        // Finds the type list by the object name Qt gives it in its own dialog. Without the list
        // or a current entry the result is 0, which is no valid pair.
        const auto* types = findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
        const int index = types != nullptr ? types->currentIndex() : -1;
        return index >= 0 ? index + 1 : 0;
    }

    void updateDefaultExtension()
    {
        if (!useDefaultExtension_)
            return;
        // Index 0 or one beyond the pairs clears the suffix, as does a pair without a plain
        // extension, so nothing left from an earlier selection is appended.
        const std::int32_t index = selectedIndex();
        setDefaultSuffix(index >= 1 && static_cast<std::size_t>(index) <= filters_.size()
                             ? fileDialogFirstExtension(filters_[static_cast<std::size_t>(index) - 1])
                             : QString());
    }

    // Runs a callback of the panel's owner through the dispatcher's guard:
    // what it throws is kept, which ends the dialog (fail), and run rethrows
    // it.
    template <class Call>
    void guarded(Call&& call)
    {
        if (!failed)
            MainDispatcher::guarded(std::forward<Call>(call));
    }

    // Where an exception kept by the dispatcher ends the dialog.
    void fail()
    {
        failed = true;
        if (!ended)
            reject();
    }

    void accept() override
    {
        // Must come before the base call, which completes the typed name with the suffix:
        // "picture" with "*.png" selected is returned as "picture.png". The base may also keep the
        // dialog open, and then ended stays false.
        updateDefaultExtension();
        QFileDialog::accept();
    }

    void done(int result) override
    {
        ended = true;
        QFileDialog::done(result);
    }

protected:
    bool event(QEvent* event) override
    {
        // The base class handles the event first, so onSize runs after the dialog's own resize
        // handling.
        const bool handled = QFileDialog::event(event);
        if (event->type() == QEvent::Resize && panel != nullptr && panel->onSize)
            guarded([this] { panel->onSize(); });
        return handled;
    }

private:
    std::vector<FileDialog::Filter> filters_;
    bool useDefaultExtension_ = false;
};

// Borrowed pointers into the frame on run's stack; Qt's parent ownership deletes the panel's
// widgets. Most methods below dereference frame unchecked, so they may be called only on the
// object run builds, while run is active.
struct FileDialog::Impl {
    FileDialogFrame* frame = nullptr;
    QLabel* panelText = nullptr;
    QPushButton* panelButton = nullptr;
};

FileDialog::FileDialog() : impl_(std::make_unique<Impl>()) {}

// Defined here because destroying the unique_ptr needs the complete Impl.
FileDialog::~FileDialog() = default;

bool FileDialog::run(const Request& request, std::wstring& path)
{
    auto* application = qobject_cast<QApplication*>(QCoreApplication::instance());
    TestHook hook;
    {
        // The hook is copied so that it later runs without the mutex held and may itself call
        // setTestHook.
        std::lock_guard lock(fileDialogHookMutex());
        hook = fileDialogHook();
    }
    // Widgets need a QApplication and its thread, hook or not. A hook lifts only the no-user test,
    // since it answers the dialog in the user's place.
    if (application == nullptr || QThread::currentThread() != application->thread() ||
        (!hook && fileDialogHasNoUser())) {
        std::fprintf(stderr, "file dialog not shown: %s\n", fileDialogQString(request.title).toUtf8().constData());
        return false;
    }

    // The owner may be a control inside a window; window() finds the top-level widget to be modal
    // over.
    QWidget* parent = request.owner != nullptr ? static_cast<QWidget*>(request.owner)->window() : nullptr;
    FileDialogFrame frame(parent, request.filters, request.useDefaultExtension);
    FileDialog dialog;
    dialog.impl_->frame = &frame;
    // The native dialog has none of the child widgets that are looked up by name here, nor a
    // layout to take the panel.
    frame.setOption(QFileDialog::DontUseNativeDialog, true);
    frame.setOption(QFileDialog::HideNameFilterDetails, true);
    frame.setOption(QFileDialog::DontConfirmOverwrite, !(request.save && request.overwritePrompt));
    frame.setAcceptMode(request.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // AnyFile also accepts names that do not exist, so an open request can return the path of a
    // missing file.
    frame.setFileMode(QFileDialog::AnyFile);
    frame.setWindowModality(Qt::ApplicationModal);
    if (!request.title.empty())
        frame.setWindowTitle(fileDialogQString(request.title));

    QStringList filters;
    for (const Filter& filter : request.filters)
        filters.push_back(fileDialogFilterText(filter));
    if (!filters.isEmpty()) {
        frame.setNameFilters(filters);
        // filterIndex is 1-based; with three pairs, 0 or 4 falls back to the first.
        const std::int32_t index =
            request.filterIndex >= 1 && request.filterIndex <= filters.size() ? request.filterIndex : 1;
        frame.selectNameFilter(filters[index - 1]);
    }
    frame.updateDefaultExtension();

    if (!path.empty()) {
        const QFileInfo start(fileDialogQString(path));
        // If the folder is gone, the dialog keeps its own starting folder and only the file name
        // is carried over.
        if (start.absoluteDir().exists())
            frame.setDirectory(start.absolutePath());
        frame.selectFile(start.fileName());
    }

    if (request.panel != nullptr) {
        auto* panel = new QWidget(&frame);
        auto* row = new QHBoxLayout(panel);
        row->setContentsMargins(0, 0, 0, 0);
        dialog.impl_->panelText = new QLabel(panel);
        // Keeps QLabel from reading markup in the owner's text.
        dialog.impl_->panelText->setTextFormat(Qt::PlainText);
        dialog.impl_->panelText->setProperty("vomiraId", QVariant::fromValue<qlonglong>(kPanelTextId));
        dialog.impl_->panelButton = new QPushButton(fileDialogQString(request.panel->buttonText), panel);
        // Buttons in a QDialog are auto-default otherwise, and Enter could press this one instead
        // of accepting the file.
        dialog.impl_->panelButton->setAutoDefault(false);
        dialog.impl_->panelButton->setProperty("vomiraId", QVariant::fromValue<qlonglong>(kPanelButtonId));
        row->addWidget(dialog.impl_->panelText, 1);
        row->addWidget(dialog.impl_->panelButton);
        // rowCount() is one past the last row, so the panel lands below everything and spans the
        // full width.
        if (auto* grid = qobject_cast<QGridLayout*>(frame.layout()))
            grid->addWidget(panel, grid->rowCount(), 0, 1, grid->columnCount());
        QObject::connect(dialog.impl_->panelButton, &QPushButton::clicked, &frame, [&frame] {
            if (frame.panel != nullptr && frame.panel->onCommand)
                frame.guarded([&frame] { frame.panel->onCommand(kPanelButtonId); });
        });

        PanelHandles handles;
        handles.panel = panel;
        handles.text = dialog.impl_->panelText;
        handles.button = dialog.impl_->panelButton;
        handles.dialog = &frame;
        if (auto* box = frame.findChild<QDialogButtonBox*>()) {
            for (QAbstractButton* button : box->buttons()) {
                if (box->buttonRole(button) == QDialogButtonBox::AcceptRole)
                    handles.okButton = button;
            }
        }
        handles.font = fileDialogFontOf(frame.font());
        if (request.panel->onInit)
            frame.guarded([&] { request.panel->onInit(handles); });
        // Size and button calls from here on: onInit comes first.
        frame.panel = request.panel;
    }

    if (hook) {
        // A zero timer fires once the modal loop runs, so the hook meets a dialog that is already
        // executing. The references stay valid because run does not leave its scope before the
        // loop ends.
        QTimer::singleShot(0, &frame, [&frame, &dialog, hook] {
            frame.guarded([&] { hook(dialog); });
            // Nobody is left to answer it.
            if (!frame.ended)
                frame.reject();
        });
    }
    bool accepted = false;
    std::exception_ptr failure;
    try {
        MainDispatcher::runModal([&] { accepted = frame.exec() == QDialog::Accepted; }, [&frame] { frame.fail(); });
    } catch (...) {
        // Held back rather than passed on, so that onDestroy still runs before the exception
        // leaves run.
        failure = std::current_exception();
    }
    // The panel goes however the dialog ended; the dialog's exception comes
    // first.
    if (request.panel != nullptr && request.panel->onDestroy) {
        frame.panel = nullptr; // no size events from here on
        try {
            // Called directly, since guarded would skip it after a failure. The panel's widgets
            // still exist here, as the frame is destroyed only when run returns.
            request.panel->onDestroy();
        } catch (...) {
            if (!failure)
                failure = std::current_exception();
        }
    }
    if (failure)
        std::rethrow_exception(failure);
    if (!accepted)
        return false;
    const QStringList chosen = frame.selectedFiles();
    if (chosen.isEmpty() || chosen.front().isEmpty())
        return false;
    // The only write to path: after a cancel or an exception the caller's value is unchanged.
    path = chosen.front().toStdWString();
    return true;
}

void FileDialog::setTestHook(TestHook hook)
{
    // A run already under way keeps the copy it took; the new hook counts from the next run.
    std::lock_guard lock(fileDialogHookMutex());
    fileDialogHook() = std::move(hook);
}

std::wstring FileDialog::getTitle() const
{
    return impl_->frame->windowTitle().toStdWString();
}

std::vector<std::wstring> FileDialog::filterTexts() const
{
    std::vector<std::wstring> texts;
    for (const QString& filter : impl_->frame->nameFilters())
        texts.push_back(filter.toStdWString());
    return texts;
}

std::int32_t FileDialog::selectedFilter() const
{
    return impl_->frame->selectedIndex();
}

void FileDialog::selectFilter(std::int32_t index)
{
    // An index outside 1..n is ignored. The default suffix follows the new selection when the
    // dialog is accepted.
    const QStringList filters = impl_->frame->nameFilters();
    if (index >= 1 && index <= filters.size())
        impl_->frame->selectNameFilter(filters[index - 1]);
}

std::wstring FileDialog::getFileName() const
{
    // The text as typed, before any default suffix is added.
    if (auto* edit = impl_->frame->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
        return edit->text().toStdWString();
    return {};
}

void FileDialog::setFileName(const std::wstring& name)
{
    if (auto* edit = impl_->frame->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
        edit->setText(fileDialogQString(name));
    else
        impl_->frame->selectFile(fileDialogQString(name));
}

std::wstring FileDialog::getFolder() const
{
    return impl_->frame->directory().absolutePath().toStdWString();
}

void FileDialog::accept()
{
    // Takes the same path as the user's button, so Qt may refuse the name and leave the dialog
    // open; isEnded tells which happened.
    impl_->frame->accept();
}

void FileDialog::reject()
{
    impl_->frame->reject();
}

bool FileDialog::isEnded() const
{
    return impl_->frame->ended;
}

WidgetHandle FileDialog::panelControl(std::int32_t id) const
{
    // Both controls are null when the request had no panel.
    if (id == kPanelTextId)
        return impl_->panelText;
    if (id == kPanelButtonId)
        return impl_->panelButton;
    return nullptr;
}

void FileDialog::resize(std::int32_t width, std::int32_t height)
{
    // On a visible dialog this leads to onSize through the frame's event handler, once the panel
    // is connected.
    impl_->frame->resize(width, height);
}

} // namespace Platform
