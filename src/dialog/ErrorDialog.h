#pragma once

// The error and exception boxes through which the program reports failures
// to the user, and the OK/Cancel confirmation box. All are modal message
// boxes on the main thread; they return when the user has closed them. A
// posted error waits for the main loop instead.
//
// Owner and style: while the main window exists, playback is stopped first
// and the box is owned by the main window with the error icon (0x10); before
// it exists, or after it is gone, the box has no owner and is task-modal as
// well (0x2010).

#include <exception>
#include <functional>
#include <string>

namespace Dialog {

// The product's name and version, as the boxes and the version box show them.
inline constexpr const char* kProductName = "Vomira Skorva2";
inline constexpr const char* kProductVersion = "2.0beta14";

inline constexpr const char* kErrorTitle = kProductName;
// "Vomira Skorva2 [2.0beta14] : Application Exception".
const std::string& exceptionTitle();

// Longest text a box shows (wide characters for the wide form, bytes for the
// narrow one); a longer text is cut.
inline constexpr std::size_t kErrorTextMaxLength = 1023;

// Error box: formats (printf-style), logs ERROR "show error dialog.\n%s"
// under "Dialog::showError", translates the text when a translator is
// installed, and shows it titled kErrorTitle.
void showError(const wchar_t* format, ...);
// The same with a narrow (UTF-8) format and without translation.
void showError(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Formats the error text now and has the main loop show it later with
// showError (so a caller inside an edit scope does not block on a box).
// Without a main loop to take it the text is logged at ERROR under
// "Dialog::postError" instead, so it is never lost silently.
void postError(const wchar_t* format, ...);

// Copies what() into a std::runtime_error and has the main loop show it
// later with showException. Without a main loop to take it the text is
// logged at ERROR under "Dialog::postException" instead.
void postException(const std::exception& exception);

// OK/Cancel box with the warning icon, titled kErrorTitle, the text
// translated like showError's; the owner as for the error box. True for OK.
bool showConfirm(const std::wstring& text);

// Exception box: logs ERROR "show exception dialog.\n%s" under
// "Dialog::showException" and shows what() unchanged, titled
// exceptionTitle().
void showException(const std::exception& exception);

// A question box titled kErrorTitle with the given buttons and icon
// (Platform::MessageBox style bits): the text is translated through the
// Message table when a translator is installed; owned by the main window
// (playback stopped first) while it exists, else task-modal. Returns the
// answer code (Platform::MessageBox::kAnswerOk ...).
int showQuestion(const std::wstring& text, unsigned style);

// What the boxes need from services that are made after them. Each may be
// empty: no main window, nothing to stop, no translation.
struct ErrorDialogHooks {
    // Whether the window service (the main window) exists.
    std::function<bool()> mainWindowExists;
    // Stops preview playback when the render service exists; called only
    // while the main window exists.
    std::function<void()> stopPlayback;
    // Looks a message up in the language file's "Message" table when
    // translation is on; used by the wide error box.
    std::function<std::wstring(const std::wstring& text)> translateMessage;
};

// Installs the hooks (main thread, at start-up; empty hooks at shutdown).
void setErrorDialogHooks(ErrorDialogHooks hooks);
// The hooks installed now (the dialogs stop playback through them too).
const ErrorDialogHooks& getErrorDialogHooks();

} // namespace Dialog
