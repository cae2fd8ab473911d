#pragma once

// The log settings dialog "ログの設定": the lowest level sent to each of the three
// destinations of the log (the log window, the log file and the debugger
// output), each one of NONE, VERBOSE, INFO, WARN and ERROR (0 to 4), and the
// counts "MaxViewLine" and "MaxFileNum"; each field is labelled with its
// key in the logger's configuration. The caller sets the fields (the
// logger's settings) and reads them after OK. An installed handler answers
// in place of the dialog (tests install a scripted one); without one the
// dialog opens.

#include <cstdint>
#include <functional>

namespace Dialog {

class LogSettingDialog {
public:
    static constexpr const wchar_t* kTitle = L"ログの設定";
    // The levels the three choices offer, in their order.
    static constexpr const wchar_t* kLevelNames[] = {L"NONE", L"VERBOSE", L"INFO", L"WARN", L"ERROR"};
    static constexpr std::int32_t kMaxLevel = 4;
    // The counts accept −1 (keep all) to kMaxCount.
    static constexpr std::int32_t kMaxCount = 100000;

    std::int32_t viewLogLevel = 2;
    std::int32_t fileLogLevel = 4;
    std::int32_t debuggerLogLevel = 0;
    std::int32_t maxViewLine = 200;
    std::int32_t maxFileNum = 5;

    // True for OK; the levels then lie within 0 .. 4 and the counts within
    // −1 .. kMaxCount.
    bool show();

    using Handler = std::function<bool(LogSettingDialog& dialog)>;
    static void setHandler(Handler handler);

private:
    bool runDialog();
};

} // namespace Dialog
