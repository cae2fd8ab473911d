/*
 * Edits the log levels and limits held in the caller's object, through a dialog or through a
 * handler that replaces it. Field values reach the object only after OK, and show then forces them
 * into range whichever side supplied them.
 */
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
        // The start value becomes a list index, so it must fit the names: a level of 7 selects 4,
        // ERROR.
        DialogItemListBox* field = dialog.addItem<DialogItemListBox>(key, std::clamp(level, 0, kMaxLevel));
        // The position in the list is the level number, so the order of kLevelNames must match the
        // levels and kMaxLevel its last index.
        for (const wchar_t* name : kLevelNames)
            field->addItem(name);
        return field;
    };
    DialogItemListBox* viewField = addLevel(L"ログウィンドウの表示対象レベル", viewLogLevel);
    DialogItemListBox* fileField = addLevel(L"ログファイルの記録対象レベル", fileLogLevel);
    // The label names the Windows call; the destination is standard error here.
    DialogItemListBox* debuggerField = addLevel(L"OutputDebugStringの出力対象レベル", debuggerLogLevel);
    DialogItemInteger* viewLineField =
        dialog.addItem<DialogItemInteger>(L"ログウィンドウの最大行数", maxViewLine, 1, kMaxViewLine);
    DialogItemInteger* fileNumField =
        dialog.addItem<DialogItemInteger>(L"ログファイルの最大ファイル数", maxFileNum, 1, kMaxFileNum);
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
    // The dialog's fields have their own limits, but a handler can write anything: level -1
    // becomes 0, and a count of 0 becomes 1.
    viewLogLevel = std::clamp(viewLogLevel, 0, kMaxLevel);
    fileLogLevel = std::clamp(fileLogLevel, 0, kMaxLevel);
    debuggerLogLevel = std::clamp(debuggerLogLevel, 0, kMaxLevel);
    maxViewLine = std::clamp(maxViewLine, 1, kMaxViewLine);
    maxFileNum = std::clamp(maxFileNum, 1, kMaxFileNum);
    return true;
}

void LogSettingDialog::setHandler(Handler handler)
{
    logSettingHandler() = std::move(handler);
}

} // namespace Dialog
