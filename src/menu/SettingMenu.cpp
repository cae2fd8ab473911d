/*
 * Builds the Setting menu from a table that pairs each entry's text with a function making its
 * command. Most commands construct a dialog when they run, so no dialog exists while the menu is
 * merely built. The log entry goes through showLogSetting instead, which copies values between the
 * logger and its dialog.
 */
#include "menu/SettingMenu.h"

#include "dialog/BackupDialog.h"
#include "dialog/CacheSizeDialog.h"
#include "dialog/DislpaySettingDialog.h"
#include "dialog/GeneralSettingDialog.h"
#include "dialog/InputPluginDialog.h"
#include "dialog/LanguageDialog.h"
#include "dialog/LogSettingDialog.h"
#include "dialog/MenuDefineDialog.h"
#include "dialog/OutputFileSettingDialog.h"
#include "dialog/ShortcutKeyDialog.h"
#include "main/Logger.h"

namespace Menu {

namespace {

// The command of an entry: a dialog of the class titled with the entry's
// text, shown and dropped.
template <class DialogClass>
std::function<void()> openDialog(const wchar_t* title)
{
    // Captures the pointer, not the text, so the title must outlive the command; the string
    // literals passed from create do.
    return [title] {
        DialogClass dialog(title);
        dialog.show();
    };
}

} // namespace

SettingMenu::SettingMenu(Window::WindowMenuManager::TopMenu* menu) : MenuBase(menu) {}

void SettingMenu::create()
{
    Window::BaseMenu& menu = *getMenu();
    // The second column is a plain function pointer: each openDialog instance fits it, and so does
    // the log entry's lambda because it captures nothing. That lambda ignores the title, since
    // showLogSetting takes no argument.
    const struct {
        const wchar_t* text;
        std::function<void()> (*open)(const wchar_t*);
    } entries[] = {
        {L"ショートカットキーの設定", openDialog<Dialog::ShortcutKeyDialog>},
        {L"オブジェクト追加メニューの設定", openDialog<Dialog::EffectMenuDialog>},
        {L"トラックバー移動メニューの設定", openDialog<Dialog::MovementMenuDialog>},
        {L"時間制御メニューの設定", openDialog<Dialog::MovementParamsMenuDialog>},
        {L"プリセット色メニューの設定", openDialog<Dialog::PresetColorMenuDialog>},
        {L"フォントメニューの設定", openDialog<Dialog::FontMenuDialog>},
        {L"入力プラグインの設定", openDialog<Dialog::InputPluginDialog>},
        {L"バックアップ履歴の設定", openDialog<Dialog::BackupDialog>},
        {L"キャッシュサイズの設定", openDialog<Dialog::CacheSizeDialog>},
        {L"ファイル出力の設定", openDialog<Dialog::OutputFileSettingDialog>},
        {L"共通操作の設定", openDialog<Dialog::GeneralSettingDialog>},
        {L"画面の設定", openDialog<Dialog::DislpaySettingDialog>},
        {L"ログの設定", [](const wchar_t*) { return std::function<void()>(showLogSetting); }},
        {L"言語の設定", openDialog<Dialog::LanguageDialog>},
    };
    // The text serves twice, as the entry's label and as the dialog's title. The remaining Entry
    // fields keep their defaults: no state callbacks and key 0.
    for (const auto& entry : entries)
        addEntry(menu, Entry{entry.text, entry.open(entry.text)});
}

void SettingMenu::showLogSetting()
{
    Main::Logger* logger = Main::Logger::current();
    if (logger == nullptr)
        return;
    // The dialog's fields are filled from this copy, so cancelling it returns without a call to
    // setSettings.
    Main::Logger::Settings settings = logger->getSettings();
    Dialog::LogSettingDialog dialog;
    dialog.viewLogLevel = settings.viewLogLevel;
    dialog.fileLogLevel = settings.fileLogLevel;
    dialog.debuggerLogLevel = settings.debuggerLogLevel;
    dialog.maxViewLine = settings.maxViewLine;
    dialog.maxFileNum = settings.maxFileNum;
    if (!dialog.show())
        return;
    // Writes back into the copy read before, not into a fresh Settings, so a member the dialog
    // does not carry would keep its value.
    settings.viewLogLevel = dialog.viewLogLevel;
    settings.fileLogLevel = dialog.fileLogLevel;
    settings.debuggerLogLevel = dialog.debuggerLogLevel;
    settings.maxViewLine = dialog.maxViewLine;
    settings.maxFileNum = dialog.maxFileNum;
    logger->setSettings(settings);
}

} // namespace Menu
