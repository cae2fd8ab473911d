#include "dialog/LogSettingDialog.h"

#include "dialog/DialogItems.h"
#include "dialog/DialogTemplate.h"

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

bool LogSettingDialog::runDialog()
{
    DialogTemplate dialog(kTitle);
    const auto addLevel = [&](const wchar_t* key, std::int32_t level) {
        DialogItemListBox* field = dialog.addItem<DialogItemListBox>(key, std::clamp(level, 0, kMaxLevel));
        for (const wchar_t* name : kLevelNames)
            field->addItem(name);
        return field;
    };
    DialogItemListBox* viewField = addLevel(L"ViewLogLevel", viewLogLevel);
    DialogItemListBox* fileField = addLevel(L"FileLogLevel", fileLogLevel);
    DialogItemListBox* debuggerField = addLevel(L"DebuggerLogLevel", debuggerLogLevel);
    DialogItemInteger* viewLineField = dialog.addItem<DialogItemInteger>(L"MaxViewLine", maxViewLine, -1, kMaxCount);
    DialogItemInteger* fileNumField = dialog.addItem<DialogItemInteger>(L"MaxFileNum", maxFileNum, -1, kMaxCount);
    if (!dialog.create())
        return false;
    viewLogLevel = viewField->selected;
    fileLogLevel = fileField->selected;
    debuggerLogLevel = debuggerField->selected;
    maxViewLine = viewLineField->value;
    maxFileNum = fileNumField->value;
    return true;
}

bool LogSettingDialog::show()
{
    const Handler& handler = logSettingHandler();
    if (!(handler ? handler(*this) : runDialog()))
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
