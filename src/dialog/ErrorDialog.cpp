/*
 * Turns errors, exceptions and questions into modal message boxes. Before a box is shown,
 * prepareOwner stops playback and decides whether the main window owns it or it stands alone. The
 * main window, playback and translation are reached only through the installed hooks, so the boxes
 * also work while none is set. The post functions keep their own copy of the text and leave the
 * box to the main loop, or log the text if it is not taken.
 */
#include "dialog/ErrorDialog.h"

#include "platform/MainDispatcher.h"
#include "platform/MessageBox.h"
#include "system/Log.h"
#include "system/StringHelper.h"

#include <cstdarg>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <utility>

namespace Dialog {

const std::string& exceptionTitle()
{
    static const std::string title = std::string(kProductName) + " [" + kProductVersion + "] : Application Exception";
    return title;
}

namespace {

// Set and read on the main thread only.
ErrorDialogHooks& hooks()
{
    // Never deleted, so a box shown while static objects are being destroyed still finds its
    // hooks.
    static ErrorDialogHooks* instance = new ErrorDialogHooks;
    return *instance;
}

// Stops playback when the main window exists and returns whether it does:
// the box is then owned by it, else it is free-standing and task-modal.
bool prepareOwner()
{
    const ErrorDialogHooks& current = hooks();
    // A hook that is not installed counts as no main window.
    const bool mainWindow = current.mainWindowExists && current.mainWindowExists();
    if (mainWindow && current.stopPlayback)
        current.stopPlayback();
    return mainWindow;
}

void showBox(const char* title, std::string text)
{
    const bool owned = prepareOwner();
    Platform::MessageBox::Request request;
    request.title = title;
    request.text = std::move(text);
    request.style = Platform::MessageBox::kIconError | (owned ? 0u : Platform::MessageBox::kTaskModal);
    request.ownedByMainWindow = owned;
    // A box that cannot be shown is not reported further.
    Platform::MessageBox::show(request);
}

} // namespace

int showQuestion(const std::wstring& text, unsigned style)
{
    const std::wstring shown = hooks().translateMessage ? hooks().translateMessage(text) : text;
    const bool owned = prepareOwner();
    Platform::MessageBox::Request request;
    request.title = kErrorTitle;
    request.text = System::toUtf8String(shown);
    // The caller's buttons and icon are kept; only the task-modal bit is added when no window owns
    // the box.
    request.style = style | (owned ? 0u : Platform::MessageBox::kTaskModal);
    request.ownedByMainWindow = owned;
    return Platform::MessageBox::show(request);
}

void showError(const wchar_t* format, ...)
{
    std::va_list args;
    va_start(args, format);
    std::wstring text = System::formatV(format, args); // cut at 1023 characters
    va_end(args);

    // Logged before translation, so the log holds the program's own wording whatever language the
    // user sees.
    System::Log::errorW("Dialog::showError", L"show error dialog.\n%ls", text.c_str());
    if (hooks().translateMessage)
        text = hooks().translateMessage(text);
    showBox(kErrorTitle, System::toUtf8String(text));
}

void showError(const char* format, ...)
{
    std::va_list args;
    va_start(args, format);
    // The first vsnprintf uses up args, so a second pass needs a copy taken before it.
    std::va_list retry;
    va_copy(retry, args);
    char buffer[kErrorTextMaxLength + 1];
    buffer[0] = '\0';
    const int needed = std::vsnprintf(buffer, sizeof buffer, format ? format : "", args);
    std::string text;
    // needed is the full length without the terminator: 1023 bytes just fit the buffer, 1024 go to
    // the second pass. A formatting failure is negative and leaves the text empty, yet the box
    // still appears.
    if (needed >= 0 && static_cast<std::size_t>(needed) <= kErrorTextMaxLength) {
        text = buffer;
    } else if (needed > 0) {
        // Formatted whole once more, to cut it without splitting a UTF-8
        // sequence.
        text.assign(static_cast<std::size_t>(needed), '\0');
        // The extra one is for the terminator, which lands on the string's own closing null.
        std::vsnprintf(text.data(), text.size() + 1, format, retry);
        System::truncateUtf8(text, kErrorTextMaxLength);
    }
    va_end(retry);
    va_end(args);

    System::Log::error("Dialog::showError", "show error dialog.\n%s", text.c_str());
    showBox(kErrorTitle, std::move(text));
}

void postError(const wchar_t* format, ...)
{
    std::va_list args;
    va_start(args, format);
    std::wstring text = System::formatV(format, args);
    va_end(args);

    // The finished text goes in as an argument, since a percent sign in it would otherwise be read
    // as a format. It is captured by copy, which leaves the original for the log if the post
    // fails.
    const bool posted = Platform::MainDispatcher::post([text] { showError(L"%ls", text.c_str()); });
    if (!posted)
        System::Log::errorW("Dialog::postError", L"%ls", text.c_str());
}

void postException(const std::exception& exception)
{
    const std::string text = exception.what();
    // The caller's exception may be gone when the main loop gets here; its message survives, its
    // type does not.
    const bool posted = Platform::MainDispatcher::post([copy = std::runtime_error(text)] { showException(copy); });
    if (!posted)
        System::Log::error("Dialog::postException", "%s", text.c_str());
}

bool showConfirm(const std::wstring& text)
{
    std::wstring shown = text;
    if (hooks().translateMessage)
        shown = hooks().translateMessage(shown);
    const bool owned = prepareOwner();
    Platform::MessageBox::Request request;
    request.title = kErrorTitle;
    request.text = System::toUtf8String(shown);
    request.style = Platform::MessageBox::kOkCancel | Platform::MessageBox::kIconWarning |
                    (owned ? 0u : Platform::MessageBox::kTaskModal);
    request.ownedByMainWindow = owned;
    // Any answer code other than OK counts as a no.
    return Platform::MessageBox::show(request) == Platform::MessageBox::kAnswerOk;
}

void showException(const std::exception& exception)
{
    const char* what = exception.what();
    System::Log::error("Dialog::showException", "show exception dialog.\n%s", what);
    showBox(exceptionTitle().c_str(), what);
}

void setErrorDialogHooks(ErrorDialogHooks hooks_)
{
    // Replaces the whole set: a hook left empty in the new one is switched off, not kept from
    // before.
    hooks() = std::move(hooks_);
}

// Refers to the live set, not a copy, so a reference held across setErrorDialogHooks sees the new
// hooks.
const ErrorDialogHooks& getErrorDialogHooks()
{
    return hooks();
}

} // namespace Dialog
