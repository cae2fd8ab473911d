#include "dialog/LogSettingDialog.h"

#include <algorithm>
#include <utility>

namespace Dialog {

namespace {

LogSettingDialog::Handler& logSettingHandler()
{
    static LogSettingDialog::Handler handler;
    return handler;
}

} // namespace

bool LogSettingDialog::show()
{
    const Handler& handler = logSettingHandler();
    if (!handler || !handler(*this))
        return false;
    viewLogLevel = std::clamp(viewLogLevel, 0, kMaxLevel);
    fileLogLevel = std::clamp(fileLogLevel, 0, kMaxLevel);
    debuggerLogLevel = std::clamp(debuggerLogLevel, 0, kMaxLevel);
    maxViewLine = std::clamp(maxViewLine, -1, kMaxCount);
    maxFileNum = std::clamp(maxFileNum, -1, kMaxCount);
    return true;
}

void LogSettingDialog::setHandler(Handler handler)
{
    logSettingHandler() = std::move(handler);
}

} // namespace Dialog
