/*
 * Edits a mask source that is one of three things: a file, a built-in entry or a scene. The item's
 * index and scene numbers tell which one is active, and the button text is derived from them. The
 * wheel button's list goes through select, while the header's menu leads to updateFile or
 * selectScene. All three change the item inside an edit scope, then let updateCompanion adjust the
 * dependent check, then refresh the text. That order matters, since the last two steps read the
 * item's new state.
 */
#include "component/EffectItemMaskSelectControl.h"

#include "component/EffectItemComboFileControl.h"
#include "component/SettingComponent.h"
#include "dialog/SaveFileDialog.h"
#include "edit/EditService.h"
#include "edit/Scene.h"
#include "edit/UpdateSection.h"
#include "effect/EffectItemCheck.h"
#include "plugin/io/InputService.h"
#include "translate/TranslateService.h"
#include "undo/UndoService.h"
#include "window/PopupMenu.h"

namespace Component {

namespace {

// Without an input service (tools, tests) any file.
const wchar_t kAnyMaskImageFilter[] = L"ImageFile (*.*)\0*.*\0";

std::wstring maskImageFilter()
{
    // The service's filter is returned as it comes; only the fallback literal, with its embedded
    // zeros, needs itemFilterText to become a string.
    if (Plugin::InputService* input = Plugin::InputService::current())
        return input->getImageFilter();
    return itemFilterText(kAnyMaskImageFilter);
}

} // namespace

EffectItemMaskSelectControl::EffectItemMaskSelectControl(Window::WindowControl& parent,
                                                         std::shared_ptr<Effect::EffectBase> owner,
                                                         Effect::EffectItemMaskSelect& maskItem)
    : EffectItemControl(parent, std::move(owner), maskItem, SettingComponent::getItemPitch()),
      EffectItemSelectBase(maskItem),
      header(content, 0, 0, headerWidth, 0, Control::TextButtonControl::Centre),
      button(content, headerWidth + marginWidth, 0, 0, 0, Control::TextButtonControl::LeftWithMark)
{
    header.text = Translate::TranslateService::getText(Translate::TranslateService::Table::Effect, maskItem.name);
    header.toolTipText = L"ファイル・シーンから選択";
    header.clickCallback = [this](Control::ButtonControl&) {
        // The menu is built anew at each press, so it reflects the scenes and the source of that
        // moment.
        Window::PopupMenu menu;
        createSourceMenu(menu);
        menu.show({});
    };
    attachWheelButton(button);
    updateValue();
}

std::wstring EffectItemMaskSelectControl::getDisplayText() const
{
    const Effect::EffectItemMaskSelect& mask = *EffectItemControl::item;
    // Negative numbers mean not used. Index -1 with scene -1 is a file, index 2 with scene -1 is
    // built-in entry 2, and a scene of 0 or more wins whatever the index is.
    if (mask.index < 0 && mask.scene < 0)
        return fileDisplayName(mask.path);
    if (mask.scene < 0)
        return choiceText(mask.figures, mask.index);
    Edit::EditService* edit = getEditService();
    return edit != nullptr ? edit->getSceneName(mask.scene) : std::wstring();
}

void EffectItemMaskSelectControl::updateValue()
{
    button.text = getDisplayText();
}

void EffectItemMaskSelectControl::select(std::int32_t value)
{
    Edit::EditService* edit = getEditService();
    if (edit == nullptr)
        return;
    Edit::UpdateSection scope(*edit);
    commitValue(value, scope);
    // Leaving a scene for a built-in entry can hide the companion, so it is checked here too,
    // while the scope is still open to take the rebuild flags.
    updateCompanion(scope);
    updateValue();
}

// Must run before the item is changed, so that the undo item is pushed while the old source is in
// place. The built-in entries do not come through here; select leaves that to commitValue.
void EffectItemMaskSelectControl::beginSourceChange(Edit::UpdateSection& scope)
{
    scope.updateTimeSetting = true;
    scope.notifyObject = true;
    scope.object = settingWindow != nullptr ? settingWindow->shownObject : nullptr;
    scope.beginUndo();
    if (Undo::UndoService* undo = Undo::UndoService::current())
        undo->pushEffectUpdate(owner);
}

void EffectItemMaskSelectControl::updateFile(const std::wstring& path)
{
    Edit::EditService* edit = getEditService();
    if (edit == nullptr)
        return;
    Edit::UpdateSection scope(*edit);
    beginSourceChange(scope);
    // Expands a leading path variable; no entry and no scene from then on.
    EffectItemControl::item->setFilePath(path);
    updateCompanion(scope);
    updateValue();
}

void EffectItemMaskSelectControl::selectScene(std::int32_t sceneId)
{
    Edit::EditService* edit = getEditService();
    if (edit == nullptr)
        return;
    Edit::UpdateSection scope(*edit);
    beginSourceChange(scope);
    EffectItemControl::item->setScene(sceneId);
    updateCompanion(scope);
    updateValue();
}

void EffectItemMaskSelectControl::updateCompanion(Edit::UpdateSection& scope)
{
    Effect::EffectItemCheck* companion = EffectItemControl::item->fitSceneLength;
    const bool sceneSource = EffectItemControl::item->scene >= 0;
    // Without a companion, or when its state already fits, the scope keeps its flags and no
    // rebuild is requested. Going from scene 3 to scene 5 stops here; going from scene 3 to a file
    // continues and hides the check.
    if (companion == nullptr || companion->shown == sceneSource)
        return;
    companion->shown = sceneSource;
    // The set of visible rows has changed, so refreshing this row alone would not be enough.
    scope.updateEffect = true;
    scope.updateTimeSetting = true;
    scope.updateColorSetting = true;
    scope.updateTextSetting = true;
}

void EffectItemMaskSelectControl::createSourceMenu(Window::BaseMenu& menu)
{
    menu.insertItem(L"ファイルから選択", [this] { chooseFile(); });
    Edit::EditService* edit = getEditService();
    if (edit == nullptr)
        return;
    const std::int32_t current = edit->getCurrentSceneId();
    bool separated = false;
    for (const std::shared_ptr<Edit::Scene>& scene : edit->getProject().getSceneList()) {
        const std::int32_t id = scene->getId();
        // Scene 0 is the root, and the current scene is not offered as its own mask source. With
        // scenes 0 to 3 and scene 2 current, the menu lists 1 and 3.
        if (id == 0 || id == current)
            continue;
        // Placed after the skip, so the separator appears once, before the first scene listed, and
        // not at all when none qualifies.
        if (!separated)
            menu.insertSeparator();
        separated = true;
        // A scene without a name shows its default name, as the scene row
        // does.
        const std::wstring name = scene->getName().empty() ? Edit::Scene::getDefaultName(id) : scene->getName();
        // The id is captured by value because the callback runs after the loop has moved on. At
        // most the scene that is the present source is checked; with a file or an entry active the
        // item's scene is negative and matches none.
        menu.insertItem(name, [this, id] { selectScene(id); }).setChecked(id == EffectItemControl::item->scene);
    }
}

void EffectItemMaskSelectControl::chooseFile()
{
    // The dialog starts from a copy of the stored path, and updateFile runs only when it reports a
    // choice.
    std::wstring path = EffectItemControl::item->path;
    if (Dialog::openFileDialog(path, maskImageFilter()))
        updateFile(path);
}

} // namespace Component
