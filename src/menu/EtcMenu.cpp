/*
 * Fills the menu with information tables, folder shortcuts, the web page entry and the version
 * box. The entries do their work when chosen: the tables gather their rows from the services at
 * that moment, and a folder's path variable is expanded just before the folder opens. Row building
 * is kept in public static functions apart from the dialog, so the rows can be had without showing
 * anything.
 */
#include "menu/EtcMenu.h"

#include "dialog/ErrorDialog.h"
#include "dialog/ListViewDialog.h"
#include "effect/registry/EffectService.h"
#include "platform/DesktopLauncher.h"
#include "platform/MessageBox.h"
#include "plugin/io/FilterPlugin.h"
#include "plugin/io/FilterPluginService.h"
#include "plugin/io/InputPlugin.h"
#include "plugin/io/InputService.h"
#include "plugin/io/OutputPlugin.h"
#include "plugin/io/OutputService.h"
#include "system/FileName.h"
#include "system/StringHelper.h"
#include "translate/TranslateService.h"

namespace Menu {

namespace {

using Rows = std::vector<std::vector<std::wstring>>;

// Looks a text up in the dialog translation table; the row builders use it for the type column.
std::wstring dialogText(const wchar_t* text)
{
    return Translate::TranslateService::getText(Translate::TranslateService::Table::Dialog, text);
}

// A table of two columns, as wide as its columns together.
void showTable(const wchar_t* title, const wchar_t* firstHeader, Rows rows)
{
    // Takes the rows by value and moves each into the dialog, so the caller's list is used up. The
    // title and headers are handed over as given, without dialogText.
    Dialog::ListViewDialog dialog(title);
    dialog.columns = {{firstHeader, 550}, {L"種別", 150}};
    for (std::vector<std::wstring>& row : rows) {
        // Only rows with one text per column.
        if (row.size() == dialog.columns.size())
            dialog.rows.push_back(std::move(row));
    }
    // The column widths added up, 700; it must follow any change to the two widths above.
    dialog.size = 550 + 150;
    dialog.show();
}

// The expansion rewrites its argument in place, which is why the constant text is first copied
// into a string.
void openFolder(const wchar_t* variablePath)
{
    std::wstring path = variablePath;
    System::FileName::expandVariable(path);
    Platform::DesktopLauncher::openFolder(path);
}

} // namespace

// The order here is the order in the submenu. The paths stay unexpanded, so each choice uses the
// variable's value of that moment.
const std::array<EtcMenu::Folder, 10> EtcMenu::kFolders = {{
    {L"アプリケーションデータフォルダ", L"%AppData%/"},
    {L"スクリプトフォルダ", L"%Script%/"},
    {L"プラグインフォルダ", L"%Plugin%/"},
    {L"図形ファイルフォルダ", L"%Figure%/"},
    {L"遷移画像ファイルフォルダ", L"%Transition%/"},
    {L"エイリアスファイルフォルダ", L"%Alias%/"},
    {L"初期値・プリセットフォルダ", L"%Default%/"},
    {L"バックアップファイルフォルダ", L"%Backup%/"},
    {L"ログファイルフォルダ", L"%Log%/"},
    {L"言語ファイルフォルダ", L"%Language%/"},
}};

EtcMenu::EtcMenu(Window::WindowMenuManager::TopMenu* menu) : MenuBase(menu) {}

void EtcMenu::create()
{
    // Entries, separators and submenus are added in the order they are to appear, so moving a
    // statement moves its entry.
    Window::BaseMenu& top = *getMenu();
    addEntry(top,
             {.text = L"プラグイン情報", .command = [] { showTable(L"プラグイン情報", L"プラグイン", pluginRows()); }});
    addEntry(top, {.text = L"スクリプト情報",
                   .command = [] { showTable(L"スクリプト情報", L"スクリプト情報", scriptRows()); }});
    top.insertSeparator();
    Window::BaseMenu folders(top, L"アプリケーションデータ");
    for (const Folder& folder : kFolders) {
        // The command copies this pointer rather than a reference to the loop variable. It points
        // to a string literal, so it stays valid after create returns.
        const wchar_t* path = folder.path;
        addEntry(folders, {.text = folder.text, .command = [path] { openFolder(path); }});
    }
    Window::BaseMenu web(top, L"ウェブサイト");
    addEntry(web, {.text = kWebSiteText, .command = [] { Platform::DesktopLauncher::openWebPage(kWebAddress); }});
    top.insertSeparator();
    addEntry(top, {.text = L"バージョン情報", .command = [] {
                       Platform::MessageBox::Request request;
                       request.title = Dialog::kProductName;
                       // The message box request takes UTF-8, while versionText gives wide text.
                       request.text = System::toUtf8String(versionText());
                       request.style = Platform::MessageBox::kOk;
                       request.ownedByMainWindow = true;
                       Platform::MessageBox::show(request);
                   }});
}

// A service that is not there just adds no rows; the plug-ins of the others are still listed.
Rows EtcMenu::pluginRows()
{
    Rows rows;
    // Shared by the three loops, so the rule on empty information and the translation of the type
    // are the same for each kind of plug-in.
    const auto add = [&rows](const std::wstring& information, const wchar_t* type) {
        if (!information.empty())
            rows.push_back({information, dialogText(type)});
    };
    if (const Plugin::InputService* input = Plugin::InputService::current())
        for (const auto& reader : input->getReaders())
            add(reader->getInformation(), L"入力プラグイン");
    if (const Plugin::OutputService* output = Plugin::OutputService::current())
        for (const auto& writer : output->getPlugins())
            add(writer->getInformation(), L"出力プラグイン");
    if (const Plugin::FilterPluginService* filters = Plugin::FilterPluginService::current())
        for (const auto& filter : filters->getPlugins())
            add(filter->getInformation(), L"フィルタプラグイン");
    return rows;
}

Rows EtcMenu::scriptRows()
{
    Rows rows;
    const Effect::EffectService* effects = Effect::EffectService::current();
    if (effects == nullptr)
        return rows;
    // Each pair is the information followed by the untranslated type. Only the type goes through
    // the translation table.
    for (const std::array<std::wstring, 2>& script : effects->getScriptInformationList())
        rows.push_back({script[0], dialogText(script[1].c_str())});
    return rows;
}

std::wstring EtcMenu::versionText()
{
    // Wrapping the first part in std::string makes + join the texts; the joined text is widened
    // once, before the wide maker line is added.
    return System::toWideString(std::string(Dialog::kProductName) + " " + Dialog::kProductVersion) +
           L"\n\nVomira Skorva2 開発チーム";
}

} // namespace Menu
