#pragma once

// The log settings dialog "ログの設定": the lowest level sent to each of the three
// destinations of the log (the log window, the log file and the debugger
// output, standard error here), each one of NONE, VERBOSE, INFO, WARN and
// ERROR (0 to 4), the lines the log window keeps ("MaxViewLine", 1 to
// 10000) and the log files kept ("MaxFileNum", 1 to 100). The caller sets the fields (the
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
    static constexpr std::int32_t kMaxViewLine = 10000;
    static constexpr std::int32_t kMaxFileNum = 100;

    std::int32_t viewLogLevel = 2;
    std::int32_t fileLogLevel = 4;
    std::int32_t debuggerLogLevel = 0;
    std::int32_t maxViewLine = 200;
    std::int32_t maxFileNum = 5;

    // True for OK; the levels then lie within 0 .. 4 and the counts within
    // 1 .. their maximum.
    bool show();

    using Handler = std::function<bool(LogSettingDialog& dialog)>;
    static void setHandler(Handler handler);

private:
    bool runDialog();
};

} // namespace Dialog
