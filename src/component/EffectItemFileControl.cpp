/*
 * Shows a file item as a header button and a display of the file's name, and writes path changes
 * back to the item. The header's dialog and the display's clear mark both end in updateFile, which
 * opens an edit scope, records undo, stores the path and refreshes the text. The display text is
 * always derived from the item, never edited by itself. An optional extra button shares the row
 * and receives its drawing resources at paint time.
 */
#include "component/EffectItemFileControl.h"

#include "component/EffectSetting.h"
#include "component/SettingComponent.h"
#include "control/ControlPaint.h"
#include "dialog/SaveFileDialog.h"
#include "edit/EditService.h"
#include "edit/UpdateSection.h"
#include "effect/EffectBase.h"
#include "translate/TranslateService.h"
#include "undo/UndoService.h"
#include "window/StyleBitmapList.h"
#include "window/StyleBrushList.h"

namespace Component {

EffectItemFileControl::EffectItemFileControl(Window::WindowControl& parent, std::shared_ptr<Effect::EffectBase> owner,
                                             Effect::EffectItemFile& fileItem)
    : EffectItemControl(parent, std::move(owner), fileItem, SettingComponent::getItemPitch()),
      header(content, headerWidth,
             Translate::TranslateService::getText(Translate::TranslateService::Table::Effect, fileItem.name)),
      display(content, headerWidth + marginWidth, 0, 0, 0)
{
    header.clickCallback = [this](Control::ButtonControl&) { chooseFile(); };
    display.clearCallback = [this] { updateFile(std::wstring()); };
    // Asked through the item each time, so the clear mark follows the path without any state of
    // its own.
    display.canClearPredicate = [this] { return !item->path.empty(); };
    // The item's hover notice works over the display too.
    display.hoverCallback = [this] { procMouseHover(); };
    display.backgroundProvider = [this]() -> Platform::Brush* {
        if (styleBrushList == nullptr)
            return nullptr;
        // The member is named through this because the constructor's parameter has the same name
        // and was already moved from. The row is drawn as selected while its effect is the
        // selected one.
        const bool selected = this->owner && this->owner.get() == EffectSettingSelect::selectedEffect;
        return Control::styleBrush(
            *this, selected ? Window::StyleBrushList::GroupingSelect : Window::StyleBrushList::Grouping);
    };
    display.text = displayText(fileItem);
}

std::wstring EffectItemFileControl::displayText(const Effect::EffectItemFile& fileItem)
{
    if (!fileItem.path.empty()) {
        // For "C:/a/b.png" the last slash is at 4 and the text is "b.png". A path without "/" is
        // shown whole.
        const std::size_t slash = fileItem.path.rfind(L'/');
        return slash == std::wstring::npos ? fileItem.path : fileItem.path.substr(slash + 1);
    }
    if (fileItem.placeholder != nullptr)
        return fileItem.placeholder;
    return Translate::TranslateService::getText(Translate::TranslateService::Table::Effect, kNoFileText);
}

std::wstring EffectItemFileControl::filterText(const wchar_t* filter)
{
    if (filter == nullptr)
        return {};
    // Entries end in a zero each; an empty entry ends the list.
    std::size_t length = 0;
    // Each round skips one entry and its zero. For "A\0*.a\0\0" length goes 0, 2, 6 and stops at
    // the empty entry, so 6 characters are kept. The string's own terminator then supplies the
    // closing zero. The list must really end in an empty entry, or the loop reads past it.
    while (filter[length] != L'\0')
        length += std::wstring_view(filter + length).size() + 1;
    return std::wstring(filter, length);
}

void EffectItemFileControl::updateValue()
{
    display.text = displayText(*item);
    display.procPaint();
}

void EffectItemFileControl::updateFile(const std::wstring& path)
{
    Edit::EditService* edit = getEditService();
    if (edit == nullptr || !owner)
        return;
    const std::shared_ptr<Edit::Object> shown = settingWindow != nullptr ? settingWindow->shownObject : nullptr;
    Edit::UpdateSection scope(*edit);
    scope.updateTimeSetting = true;
    scope.notifyObject = true;
    scope.object = shown;
    scope.beginUndo();
    // The undo item is pushed before setFilePath, while the item still holds the old path.
    if (Undo::UndoService* undo = Undo::UndoService::current())
        undo->pushEffectUpdate(owner);
    item->setFilePath(path);
    notifyItemChanged(*owner, &scope, shown.get(), owner, *item);
    // Reads the item again, so it must follow setFilePath, which may store a path that differs
    // from the argument.
    updateValue();
}

void EffectItemFileControl::chooseFile()
{
    // The dialog works on a copy, so cancelling leaves the item untouched.
    std::wstring path = item->path;
    if (Dialog::openFileDialog(path, filterText(item->filter)))
        updateFile(path);
}

void EffectItemFileControl::setExtraButton(std::wstring label, std::size_t bitmapIndex, std::function<void()> click)
{
    const std::int32_t width = headerWidth;
    extraButton = std::make_unique<Control::TextIconButtonControl>(content, width, std::move(label));
    // Negative values count from the row's right end. With a width of 100 and a margin of 5, the
    // button starts at -100 and the display gives up 105, which leaves the margin between them.
    extraButton->relativeRect.x = -width;
    extraButton->updatePosition();
    // Only the index is kept, because the bitmap list may not be set yet; procPaint fetches the
    // icon.
    extraBitmap_ = bitmapIndex;
    auto run = [click = std::move(click)](Control::ButtonControl&) {
        if (click)
            click();
    };
    extraButton->clickCallback = run;
    extraButton->iconClickCallback = run;
    display.relativeRect.width = -(width + marginWidth);
    display.updatePosition();
    extraButton->procMove();
}

void EffectItemFileControl::procPaint()
{
    if (extraButton) {
        auto* button = extraButton.get();
        // The button can be created after the row received its target, so it takes over the row's
        // drawing resources once, before the base class paints.
        if (button->target == nullptr) {
            button->target = target;
            button->root = root;
            button->styleBrushList = styleBrushList;
            button->styleBitmapList = styleBitmapList;
        }
        // Tried at each paint until an icon is there; the button is then laid out again with it.
        if (styleBitmapList != nullptr && button->iconBitmap == nullptr) {
            button->iconBitmap = styleBitmapList->get(extraBitmap_);
            button->procMove();
        }
    }
    EffectItemControl::procPaint();
}

} // namespace Component
