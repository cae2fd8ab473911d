/*
 * Lets the user reorder the input readers and edit the extensions each one claims. A row holds its
 * own copy of its reader's extension text, which the cell editor and the context menu change, so
 * order and extensions reach the readers only after OK. Initial, typed and default texts go
 * through the same character filter. After OK the new priorities and extensions are set first,
 * then caches are cleared and files closed, and the extension table is rebuilt last.
 */
#include "dialog/InputPluginDialog.h"

#include "cache/CacheService.h"
#include "dialog/DialogItems.h"
#include "edit/EditService.h"
#include "edit/UpdateSection.h"
#include "plugin/io/InputPlugin.h"
#include "plugin/io/InputService.h"
#include "system/FileName.h"
#include "translate/TranslateService.h"

#include <cwctype>
#include <limits>
#include <optional>
#include <regex>

namespace Dialog {

namespace {

// The one compiled filter of extension texts, built at start-up.
const std::wregex kExtensionCharacter(L"[0-9a-zA-Z,_-]");

// The virtual key of Enter, whose release commits the cell.
constexpr std::uint32_t kExtensionEnterKey = 0x0D;
constexpr std::uint32_t kExtensionKeyUp = 0x0101;

} // namespace

// Tests one character at a time, so separators other than the comma vanish and their neighbours
// join: ".MP4; .MOV" becomes "MP4MOV". Case is kept here; storeEditor lowers it.
std::wstring InputPluginDialog::filterExtensionText(const std::wstring& text)
{
    std::wstring kept;
    for (const wchar_t character : text) {
        const wchar_t one[2] = {character, L'\0'};
        // The range ends before the terminator, so the pattern sees exactly one character.
        if (std::regex_match(one, one + 1, kExtensionCharacter))
            kept += character;
    }
    return kept;
}

std::wstring InputPluginDialog::defaultExtensionText(const Plugin::InputPlugin& reader)
{
    std::wstring joined;
    for (const std::wstring& extension : System::FileName::getFilterExtensions(reader.getFileFilter())) {
        if (!joined.empty())
            joined += L',';
        joined += extension;
    }
    return filterExtensionText(joined);
}

InputPluginDialog::InputPluginItem::InputPluginItem(Plugin::InputPlugin& reader)
    : name(Translate::TranslateService::getText(Translate::TranslateService::Table::Menu, reader.getName())),
      reader(&reader)
{
    // In this body reader is the parameter, which hides the pointer member of the same name.
    std::wstring joined;
    for (const std::wstring& extension : reader.getExtensionText()) {
        if (!joined.empty())
            joined += L',';
        joined += extension;
    }
    extensionText = filterExtensionText(joined);
}

const wchar_t* InputPluginDialog::InputPluginItem::getText(std::int32_t column)
{
    switch (column) {
    case 0:
        return name.c_str();
    case 1:
        return extensionText.c_str();
    default:
        return L"";
    }
}

void InputPluginDialog::InputPluginItem::loadEditor(std::int32_t column, DialogItem* editor)
{
    // Only the extension column has an editor, and it was created as a DialogItemText, which is
    // what makes the static cast valid.
    if (column == 1)
        static_cast<DialogItemText*>(editor)->value = extensionText;
}

void InputPluginDialog::InputPluginItem::storeEditor(std::int32_t column, DialogItem* editor)
{
    if (column != 1)
        return;
    std::wstring text = filterExtensionText(static_cast<DialogItemText*>(editor)->value);
    // Only ASCII is left, so the C library's lower-casing is exact.
    for (wchar_t& character : text)
        character = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(character)));
    // A cell left empty by the user or by the filter, such as "...", falls back to the reader's
    // own list, which is not lower-cased here.
    extensionText = text.empty() ? defaultExtensionText(*reader) : text;
}

bool InputPluginDialog::show()
{
    Plugin::InputService* input = Plugin::InputService::current();
    if (input == nullptr)
        return false;
    Cache::CacheService* caches = Cache::CacheService::current();
    if (caches != nullptr)
        caches->getWaveformCache().pause();

    list = addItem<DialogItemListView<InputPluginItem>>(kListHeight, true);
    list->columns.push_back({L"プラグイン(優先順位)", 300, nullptr, true});
    auto editor = std::make_unique<DialogItemText>(L"", L"");
    // A plain pointer copy for the lambdas below, which then reach the list without capturing
    // this.
    DialogItemListView<InputPluginItem>* rows = list;
    editor->messageHook = [rows](Platform::WidgetHandle, std::uint32_t message, std::uintptr_t wParam, std::intptr_t) {
        if (message == kExtensionKeyUp && wParam == kExtensionEnterKey)
            rows->endEdit();
        return false;
    };
    list->columns.push_back({L"拡張子", 400, std::move(editor), true});
    for (const std::shared_ptr<Plugin::InputPlugin>& reader : input->getReaders())
        list->items.push_back(std::make_unique<InputPluginItem>(*reader));

    // Gives null when the menu has no row, so each user of it tests the result first.
    const auto contextItem = [rows] { return dynamic_cast<InputPluginItem*>(rows->contextRow); };
    list->contextMenu.insertItem(L"先頭に移動", [rows] {
        if (rows->contextRow != nullptr)
            rows->moveItem(rows->getItemLine(rows->contextRow), 0);
    });
    list->contextMenu.insertItem(L"最後に移動", [rows] {
        // The largest line number stands for the end, so the row count is not needed.
        if (rows->contextRow != nullptr)
            rows->moveItem(rows->getItemLine(rows->contextRow), std::numeric_limits<std::int32_t>::max());
    });
    list->contextMenu.insertSeparator();
    list->contextMenu.insertItem(L"拡張子を標準に戻す", [rows, contextItem] {
        if (InputPluginItem* row = contextItem()) {
            row->extensionText = defaultExtensionText(*row->reader);
            rows->update();
        }
    });
    list->contextMenu.insertSeparator();
    settingItem = list->contextMenu.insertItem(L"プラグインの設定", [rows, contextItem] {
        InputPluginItem* row = contextItem();
        if (row != nullptr && (row->reader->getTypeFlags() & Plugin::InputPlugin::kHasSetting) != 0)
            row->reader->showSetting(rows->control);
    });
    // Greys the settings entry according to the menu's row; the entry's own action tests the same
    // flag again before it opens anything.
    list->contextMenuHook = [this, contextItem] {
        const InputPluginItem* row = contextItem();
        settingItem.setEnabled(row != nullptr && (row->reader->getTypeFlags() & Plugin::InputPlugin::kHasSetting) != 0);
    };

    if (!create(kMinimumWidth))
        return false;
    std::int32_t priority = 0;
    // Rows come in the order the user left them, so the first reader gets priority 0, the second 1
    // and so on.
    for (InputPluginItem* row : list->getItemViewList()) {
        row->reader->setPriority(priority++);
        row->reader->setExtensionText(row->extensionText);
    }
    // Every media state read through the old order goes.
    std::optional<Edit::UpdateSection> scope;
    // The optional keeps the scope alive until the function returns, so the clearing and closing
    // below happen inside it; without an edit service they still run.
    if (Edit::EditService* edit = Edit::EditService::current()) {
        scope.emplace(*edit);
        scope->updateLayer = true;
        scope->updateEffectState = true;
        scope->notifyObject = true;
        scope->notifyLayer = true;
        scope->notifyFrame = true;
    }
    if (caches != nullptr) {
        caches->getWaveformCache().clearPaused();
        caches->getImageCache().clear();
        caches->getAudioCache().clear();
    }
    input->closeAllFiles();
    // Has to follow the loop above, since the table depends on the priorities and extensions just
    // given to the readers.
    input->updateExtTypeList();
    return true;
}

} // namespace Dialog
