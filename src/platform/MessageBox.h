#pragma once

// The one way the program shows message boxes and asks yes/no questions.
// Callers describe a box with the style bits and answer codes the program's
// texts use (the values of the Windows message box); the real box is a
// modal Qt message box on the main thread. Tests install a sink that
// records each request and gives the answer instead.

#include <cstdint>
#include <functional>
#include <string>

namespace Platform {

class MessageBox {
public:
    // Buttons (low four bits of the style).
    static constexpr std::uint32_t kOk = 0x0;
    static constexpr std::uint32_t kOkCancel = 0x1;
    static constexpr std::uint32_t kAbortRetryIgnore = 0x2;
    static constexpr std::uint32_t kYesNoCancel = 0x3;
    static constexpr std::uint32_t kYesNo = 0x4;
    static constexpr std::uint32_t kRetryCancel = 0x5;
    static constexpr std::uint32_t kButtonMask = 0xF;
    // Icon.
    static constexpr std::uint32_t kIconError = 0x10;
    static constexpr std::uint32_t kIconQuestion = 0x20;
    static constexpr std::uint32_t kIconWarning = 0x30;
    static constexpr std::uint32_t kIconInformation = 0x40;
    static constexpr std::uint32_t kIconMask = 0xF0;
    // Modal for the whole program (a box without owner).
    static constexpr std::uint32_t kTaskModal = 0x2000;

    // Answers; 0 means the box could not be shown.
    static constexpr int kFailed = 0;
    static constexpr int kAnswerOk = 1;
    static constexpr int kAnswerCancel = 2;
    static constexpr int kAnswerAbort = 3;
    static constexpr int kAnswerRetry = 4;
    static constexpr int kAnswerIgnore = 5;
    static constexpr int kAnswerYes = 6;
    static constexpr int kAnswerNo = 7;

    struct Request {
        std::string title; // UTF-8
        std::string text;  // UTF-8
        std::uint32_t style = kOk;
        // Owned by the main window (modal for it) rather than free-standing.
        bool ownedByMainWindow = false;
        // Labels of the Yes and No buttons (UTF-8); empty keeps the standard
        // ones. With either set, Enter presses no button.
        std::string yesText;
        std::string noText;
    };

    // Records a request and returns its answer.
    using Sink = std::function<int(const Request& request)>;

    MessageBox() = delete;

    // Shows the box and returns the answer once the user has closed it. With
    // a sink installed, the sink answers instead (on any thread). Without a
    // sink, the box needs the main thread of a widget application: elsewhere,
    // or when the box cannot be made, nothing is shown and kFailed comes
    // back (after the text is written to standard error, so it is not lost).
    static int show(const Request& request);

    // Installs a sink for every later box; an empty one brings the real boxes
    // back.
    static void setSink(Sink sink);
};

} // namespace Platform
