/*
 * Turns a style word and its texts into a modal Qt message box, and the button pressed back into
 * an answer code. A call to show copies the installed sink under a mutex and lets it answer if
 * there is one; otherwise showReal checks the thread, builds the box from the style bits, runs it
 * and maps the result. The sink is the only state kept between calls, and it is both run and
 * released outside the lock.
 */
#include "platform/MessageBox.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QThread>

#include <cstdio>
#include <memory>
#include <mutex>
#include <utility>

namespace Platform {

namespace {

// The sink is shared rather than copied, so a box being answered keeps its own sink alive while
// setSink replaces it.
struct SinkState {
    std::mutex mutex;
    std::shared_ptr<const MessageBox::Sink> sink;
};

// Made on first use and never freed, so boxes shown while other statics are destroyed at exit
// still find a working mutex.
SinkState& sinkState()
{
    static SinkState* state = new SinkState;
    return *state;
}

// Only the low four bits count: style 0x34 gives 4 here, so Yes and No, while iconFor reads 0x30
// from it, a warning. A value outside the list gets a single Ok.
QMessageBox::StandardButtons buttonsFor(std::uint32_t style)
{
    switch (style & MessageBox::kButtonMask) {
    case MessageBox::kOkCancel:
        return QMessageBox::Ok | QMessageBox::Cancel;
    case MessageBox::kAbortRetryIgnore:
        return QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore;
    case MessageBox::kYesNoCancel:
        return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    case MessageBox::kYesNo:
        return QMessageBox::Yes | QMessageBox::No;
    case MessageBox::kRetryCancel:
        return QMessageBox::Retry | QMessageBox::Cancel;
    default:
        return QMessageBox::Ok;
    }
}

QMessageBox::Icon iconFor(std::uint32_t style)
{
    switch (style & MessageBox::kIconMask) {
    case MessageBox::kIconError:
        return QMessageBox::Critical;
    case MessageBox::kIconQuestion:
        return QMessageBox::Question;
    case MessageBox::kIconWarning:
        return QMessageBox::Warning;
    case MessageBox::kIconInformation:
        return QMessageBox::Information;
    default:
        return QMessageBox::NoIcon;
    }
}

int answerFor(int button)
{
    switch (button) {
    case QMessageBox::Ok:
        return MessageBox::kAnswerOk;
    case QMessageBox::Cancel:
        return MessageBox::kAnswerCancel;
    case QMessageBox::Abort:
        return MessageBox::kAnswerAbort;
    case QMessageBox::Retry:
        return MessageBox::kAnswerRetry;
    case QMessageBox::Ignore:
        return MessageBox::kAnswerIgnore;
    case QMessageBox::Yes:
        return MessageBox::kAnswerYes;
    case QMessageBox::No:
        return MessageBox::kAnswerNo;
    default:
        // Closed with Escape or the title bar: the cancel-like answer.
        return MessageBox::kAnswerCancel;
    }
}

int showReal(const MessageBox::Request& request)
{
    // The cast also fails for an application object without widgets, which could not show the box.
    auto* application = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (application == nullptr || QThread::currentThread() != application->thread()) {
        std::fprintf(stderr, "%s\n%s\n", request.title.c_str(), request.text.c_str());
        return MessageBox::kFailed;
    }
    // With no active window the owner is null, and the box then blocks the whole application
    // whatever the style says.
    QWidget* owner = request.ownedByMainWindow ? QApplication::activeWindow() : nullptr;
    QMessageBox box(iconFor(request.style), QString::fromUtf8(request.title), QString::fromUtf8(request.text),
                    buttonsFor(request.style), owner);
    box.setWindowModality((request.style & MessageBox::kTaskModal) != 0 || owner == nullptr ? Qt::ApplicationModal
                                                                                            : Qt::WindowModal);
    if (!request.yesText.empty() || !request.noText.empty()) {
        if (QAbstractButton* yes = box.button(QMessageBox::Yes); yes && !request.yesText.empty())
            yes->setText(QString::fromUtf8(request.yesText));
        if (QAbstractButton* no = box.button(QMessageBox::No); no && !request.noText.empty())
            no->setText(QString::fromUtf8(request.noText));
        // A decision that must be taken with a deliberate click.
        for (QAbstractButton* button : box.buttons()) {
            // Push buttons in a dialog are auto-default, so clearing the default flag alone would
            // still let Enter press one.
            if (auto* push = qobject_cast<QPushButton*>(button)) {
                push->setAutoDefault(false);
                push->setDefault(false);
            }
        }
    }
    box.exec();
    return answerFor(box.standardButton(box.clickedButton()));
}

} // namespace

int MessageBox::show(const Request& request)
{
    std::shared_ptr<const Sink> sink;
    {
        SinkState& state = sinkState();
        std::lock_guard lock(state.mutex);
        sink = state.sink;
    }
    if (sink)
        return (*sink)(request);
    return showReal(request);
}

void MessageBox::setSink(Sink sink)
{
    auto next = sink ? std::make_shared<const Sink>(std::move(sink)) : nullptr;
    SinkState& state = sinkState();
    {
        std::lock_guard lock(state.mutex);
        // The swap leaves the previous sink in next, which is released after the lock; a
        // destructor that calls back into this class therefore cannot deadlock.
        state.sink.swap(next);
    }
}

} // namespace Platform
