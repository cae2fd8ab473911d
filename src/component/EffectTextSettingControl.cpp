/*
 * Edits the text of one effect item in a multi-line edit box and writes changes back to the item
 * as undo steps. setTarget binds object, effect and item together, and text is the working copy.
 * Typing reaches commitText through onChange, while tags, picked colours or fonts and dropped
 * files change text and then call updateText, which ends in commitText. The pickers select a field
 * found by findTagRange and findField, so their menu callbacks only replace the selection. As item
 * is a raw pointer, refreshText has to run after edits made elsewhere, to let go of it once its
 * effect has left the object.
 */
#include "component/EffectTextSettingControl.h"

#include "component/EffectItemBaseControl.h"
#include "component/EffectItemTextControl.h"
#include "component/EffectTextSettingComponent.h"
#include "dialog/ErrorDialog.h"
#include "edit/EditService.h"
#include "edit/Object.h"
#include "edit/UpdateSection.h"
#include "effect/EffectBase.h"
#include "effect/EffectItemText.h"
#include "effect/PresetColorDefine.h"
#include "media/ColorHelper.h"
#include "media/FontDefine.h"
#include "menu/ChoiceMenu.h"
#include "setting/SettingValue.h"
#include "system/File.h"
#include "translate/TranslateService.h"
#include "undo/UndoService.h"
#include "window/DropTarget.h"
#include "window/PopupMenu.h"
#include "window/Shortcut.h"
#include "window/ToolTips.h"

#include <algorithm>
#include <cwctype>
#include <regex>

#include <fmt/format.h>
#include <fmt/xchar.h>

namespace Component {

namespace {

constexpr std::int32_t kSpaceKey = 0x20;

// The tags whose argument is selected after insertion: colour, font, size,
// speed, wait, clear, position and the script tag.
bool hasArgument(const std::wstring& tag)
{
    // Static, so the pattern is compiled once. An empty argument matches as well: "<#>" passes
    // like "<s40>", while a bare "ff8000" does not.
    static const std::wregex pattern(L"^<[#@srwcp?].*>$", std::regex_constants::ECMAScript);
    return std::regex_match(tag, pattern);
}

} // namespace

// Starts disabled until setTarget binds an item. A row of tags holds label, opening tag and
// closing tag; wait, clear and position have no closing tag, so over a selection they are only put
// in front of it.
EffectTextSettingControl::EffectTextSettingControl(Window::WindowControl& parent, std::int32_t x, std::int32_t y,
                                                   std::int32_t width, std::int32_t height,
                                                   EffectTextSettingComponent* owningPane)
    : Control::EditControl(parent, x, y, width, height),
      pane(owningPane),
      tags{{L"色変更(&C)", L"<#ffffff>", L"<#>"},
           {L"サイズ変更(&S)", L"<s40>", L"<s>"},
           {L"フォント変更(&F)", L"<@メイリオ>", L"<@>"},
           {L"表示速度変更(&R)", L"<r8>", L"<r>"},
           {L"表示ウェイト(&W)", L"<w2>", L""},
           {L"表示クリア(&E)", L"<c2>", L""},
           {L"座標指定(&P)", L"<p+0,+0>", L""}}
{
    inputFilter = L"[^\\uFE00-\\uFE0F]";
    enabled = false;
    onChange = [this](Control::EditControl&) { commitText(); };
    onKeyDown = [this](std::int32_t virtualKey) { return processKey(virtualKey); };
}

EffectTextSettingControl::~EffectTextSettingControl()
{
    // Both callbacks capture this and use members of this class, which are gone by the time the
    // base destructor runs, so they are dropped first.
    onChange = nullptr;
    onKeyDown = nullptr;
}

// ---- binding ----

void EffectTextSettingControl::setTarget(const std::shared_ptr<Edit::Object>& boundObject,
                                         const std::shared_ptr<Effect::EffectBase>& boundEffect,
                                         Effect::EffectItemText* boundItem)
{
    // Binding the same item again returns early and so keeps the caret and selection. A null item
    // does not take this exit: it goes on to empty and disable the editor.
    if (object == boundObject && effect == boundEffect && item == boundItem && item != nullptr)
        return;
    object = boundObject;
    effect = boundEffect;
    item = boundItem;
    text = item != nullptr ? item->text : std::wstring();
    caret = 0;
    anchor = 0;
    selectStart = 0;
    selectEnd = 0;
    updateLayout();
    updateScroll();
    enabled = item != nullptr;
    procPaint();
}

bool EffectTextSettingControl::clearTarget()
{
    if (item == nullptr)
        return false;
    object.reset();
    effect.reset();
    item = nullptr;
    text.clear();
    caret = 0;
    anchor = 0;
    selectStart = 0;
    selectEnd = 0;
    updateLayout();
    updateScroll();
    enabled = false;
    procPaint();
    return true;
}

void EffectTextSettingControl::refreshText()
{
    if (item == nullptr)
        return;
    // Checked before item is read: a layerIndex of -1 or an effect missing from the chain means
    // the bound item no longer belongs to a placed object.
    if (!object || object->layerIndex == -1 ||
        std::find(object->effects.begin(), object->effects.end(), effect) == object->effects.end()) {
        clearTarget();
        return;
    }
    // Unlike setTarget, this does not reset the caret and selection. text now equals item->text,
    // so a commitText that follows has nothing to write.
    text = item->text;
    updateLayout();
    updateScroll();
    procPaint();
}

void EffectTextSettingControl::commitText()
{
    Edit::EditService* edit = getEditService();
    // Equal text leaves early, so a call that changes nothing adds no undo step.
    if (edit == nullptr || item == nullptr || !effect || text == item->text)
        return;
    Edit::UpdateSection scope(*edit);
    scope.updateTimeSetting = true;
    scope.notifyObject = true;
    scope.object = object;
    scope.beginUndo();
    // Pushed while the item still holds the old text; after the assignment below that text is gone
    // from it.
    if (Undo::UndoService* undo = Undo::UndoService::current())
        undo->pushEffectUpdate(effect);
    item->text = text;
    notifyItemChanged(*effect, &scope, object.get(), effect, *item);
}

// ---- tags ----

void EffectTextSettingControl::select(std::int32_t start, std::int32_t end)
{
    caret = start;
    anchor = end;
    selectStart = start;
    selectEnd = end;
}

void EffectTextSettingControl::insertTag(const std::wstring& tag, const std::wstring& closing)
{
    const auto size = static_cast<std::int32_t>(text.size());
    std::int32_t at = std::clamp(caret, 0, size);
    if (hasSelection()) {
        const std::int32_t start = std::clamp(selectStart, 0, size);
        const std::int32_t end = std::clamp(selectEnd, start, size);
        // The closing tag goes in first, since inserting at start would shift end. With "b"
        // selected in "abc", "<s40>" and "<s>" give "ab<s>c" and then "a<s40>b<s>c".
        if (!closing.empty())
            text.insert(static_cast<std::size_t>(end), closing);
        at = start;
    }
    text.insert(static_cast<std::size_t>(at), tag);
    const auto length = static_cast<std::int32_t>(tag.size());
    // Skips the "<" and the letter and leaves out the ">": "<s40>" inserted at 1 has length 5, so
    // [3, 5) is selected, which is "40".
    if (hasArgument(tag))
        select(at + 2, at + 2 + (length - 3));
    else
        select(at, at + length);
    updateText();
}

// Code that changes text directly has to end here, or the change would be neither laid out nor
// written to the item.
void EffectTextSettingControl::updateText()
{
    updateLayout();
    caretShown = true;
    updateScroll();
    updateImePosition();
    procPaint();
    commitText();
}

void EffectTextSettingControl::replaceSelection(const std::wstring& inserted)
{
    if (hasSelection()) {
        const std::int32_t start = selectStart;
        deleteRange(selectStart, selectEnd);
        caret = start;
    }
    // With the selection emptied, insertTag takes its plain insertion path; a selection left over
    // would be wrapped instead. A colour or font name is not a tag, so it ends up selected as a
    // whole with the caret at its start, and the picker can be opened again on the same field.
    anchor = caret;
    selectStart = 0;
    selectEnd = 0;
    insertTag(inserted, L"");
}

void EffectTextSettingControl::showTagMenu()
{
    if (item == nullptr)
        return;
    Window::PopupMenu menu;
    for (const Tag& entry : tags) {
        menu.insertItem(std::wstring(Translate::TranslateService::getMenuText(entry.label.c_str())) + L"\t" + entry.tag,
                        [this, entry] { insertTag(entry.tag, entry.closing); });
    }
    menu.show({});
}

// In "a<s40>b" the positions 2 to 5 give {1, 5}, while 6 meets the ">" on its way left and gives
// none. At the end of the text nothing is left to scan on the right, so the result is none there
// too.
std::optional<EffectTextSettingControl::TagRange> EffectTextSettingControl::findTagRange(std::int32_t position) const
{
    const auto size = static_cast<std::int32_t>(text.size());
    if (position < 0 || position > size || (position < size && text[static_cast<std::size_t>(position)] == L'<'))
        return std::nullopt;
    std::int32_t open = -1;
    // position may equal size, where there is no character to read, so the scan then starts at the
    // last one.
    for (std::int32_t i = std::min(position, size - 1); i >= 0; --i) {
        const wchar_t c = text[static_cast<std::size_t>(i)];
        if (c == L'<') {
            open = i;
            break;
        }
        // A ">" at position itself is passed over, because the caret then still stands inside the
        // tag.
        if (c < 0x20 || (c == L'>' && i != position))
            break;
    }
    if (open < 0)
        return std::nullopt;
    for (std::int32_t i = position; i < size; ++i) {
        const wchar_t c = text[static_cast<std::size_t>(i)];
        if (c == L'>')
            return TagRange{open, i};
        if (c < 0x20 || (c == L'<' && i != position))
            break;
    }
    return std::nullopt;
}

EffectTextSettingControl::Field EffectTextSettingControl::findField(const TagRange& range, std::int32_t position) const
{
    Field field;
    const std::int32_t argument = range.first + 2;
    if (position < argument || position > range.second)
        return field;
    field.index = 0;
    field.start = argument;
    for (std::int32_t i = argument; i < range.second; ++i) {
        if (text[static_cast<std::size_t>(i)] != L',')
            continue;
        // Commas left of position move the field on; the first one at or after it ends the field.
        // In "<s40,Arial>" position 4, on the comma, gives field 0 with [2, 4), and position 5
        // gives field 1 with [5, 10).
        if (i < position) {
            ++field.index;
            field.start = i + 1;
        } else {
            field.end = i;
            return field;
        }
    }
    field.end = range.second;
    return field;
}

bool EffectTextSettingControl::showColorMenu(const TagRange& range)
{
    const Field field = findField(range, caret);
    if (field.index != 0 && field.index != 1)
        return false;
    // The selection tells the menu callback what to replace, so it has to be set before the menu
    // opens; the repaint shows the user the field concerned.
    select(field.start, field.end);
    procPaint();
    Window::PopupMenu menu;
    Menu::createPresetColorMenu(menu, [this](Effect::PresetColorDefine& preset) {
        const Media::ColorRgb8 bytes = Media::ColorHelper::toRGB8(
            Media::ColorF{preset.color.color[0], preset.color.color[1], preset.color.color[2], 1.0f});
        // Two digits for each channel keep the colour at six: 255, 128, 0 becomes "ff8000", where
        // unpadded output would lose a digit.
        replaceSelection(fmt::format(L"{:02x}{:02x}{:02x}", bytes.r, bytes.g, bytes.b));
    });
    menu.show({});
    return true;
}

bool EffectTextSettingControl::showFontMenu(const TagRange& range, std::int32_t fieldIndex)
{
    const Field field = findField(range, caret);
    if (field.index != fieldIndex)
        return false;
    select(field.start, field.end);
    procPaint();
    Window::PopupMenu menu;
    Menu::createFontMenu(
        menu, [this](Media::FontDefine& font) { replaceSelection(font.name); }, Setting::DefaultFamily.get());
    menu.show({});
    return true;
}

void EffectTextSettingControl::openPicker()
{
    const std::optional<TagRange> range = findTagRange(caret);
    // Needs a character between the brackets, so "<>" goes to the tag menu. A picker that returns
    // false falls through as well: with the caret on the size in "<s40>" the field is 0, not 1,
    // and the tag menu opens.
    if (range && range->second > range->first + 1) {
        const wchar_t kind = text[static_cast<std::size_t>(range->first + 1)];
        if (kind == L'#' && showColorMenu(*range))
            return;
        if (kind == L'@' && showFontMenu(*range, 0))
            return;
        if (kind == L's' && showFontMenu(*range, 1))
            return;
    }
    showTagMenu();
}

// Ctrl+Space counts as handled even when the menu is dismissed. Other keys are left to
// processTextUndoKey; while unbound no key is handled.
bool EffectTextSettingControl::processKey(std::int32_t virtualKey)
{
    if (item == nullptr)
        return false;
    if (virtualKey == kSpaceKey && ctrlKey) {
        // No space is typed for the key.
        Window::Shortcut::removeCharMessages();
        openPicker();
        return true;
    }
    return processTextUndoKey(item, virtualKey);
}

// ---- drops ----

bool EffectTextSettingControl::acceptsDrop(const std::wstring& path) const
{
    if (item == nullptr)
        return false;
    const std::size_t slash = path.rfind(L'/');
    const std::size_t dot = path.rfind(L'.');
    // A dot before the last slash belongs to a folder name: "a.b/readme" has no extension of its
    // own and is refused.
    if (dot == std::wstring::npos || (slash != std::wstring::npos && dot < slash))
        return false;
    std::wstring extension = path.substr(dot + 1);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](wchar_t c) { return static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c))); });
    return extension == L"txt";
}

bool EffectTextSettingControl::procDragOver(std::int32_t, std::int32_t, Window::DropRecord& record)
{
    // Only the first path counts, here and in procDrop. A refusal also hides the tooltip an
    // earlier move may have shown.
    if (record.paths.empty() || !acceptsDrop(record.paths.front())) {
        Window::ToolTips::hide();
        return false;
    }
    Window::ToolTips::showAtCursor(kDropToolTip, 0);
    return true;
}

bool EffectTextSettingControl::procDrop(std::int32_t, std::int32_t, Window::DropRecord& record)
{
    Window::ToolTips::hide();
    if (record.paths.empty() || !acceptsDrop(record.paths.front()))
        return false;
    std::wstring read;
    if (!System::File::read(record.paths.front().c_str(), read)) {
        // A failed read still reports the drop as taken; the text stays unchanged.
        Dialog::postError(kReadError);
        return true;
    }
    insertText(read);
    anchor = caret;
    selectStart = 0;
    selectEnd = 0;
    updateText();
    return true;
}

void EffectTextSettingControl::procDragLeave()
{
    Window::ToolTips::hide();
}

} // namespace Component
