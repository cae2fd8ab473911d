/*
 * Lets the user point an item at another scene of the project. The header click builds a fresh
 * menu through createMenu, a picked entry calls choose with its scene id, and choose stores the
 * id, sends the notification and refreshes the text. getSceneText turns an id into text both for
 * the first display and for later updates.
 */
#include "component/EffectItemSceneControl.h"

#include "component/SettingComponent.h"
#include "edit/EditService.h"
#include "edit/Scene.h"
#include "edit/UpdateSection.h"
#include "translate/TranslateService.h"
#include "undo/UndoService.h"
#include "window/PopupMenu.h"
#include "window/ToolTips.h"

namespace Component {

// The menu is built at each click, so scenes added or renamed since the row was made appear in it.
// The menu is shown only if createMenu added an entry; otherwise the hint takes its place.
EffectItemSceneControl::EffectItemSceneControl(Window::WindowControl& parent, std::shared_ptr<Effect::EffectBase> owner,
                                               Effect::EffectItemScene& sceneItem)
    : EffectItemControl(parent, std::move(owner), sceneItem, SettingComponent::getItemPitch()),
      header(content, 0, 0, headerWidth, 0, Control::TextButtonControl::Centre),
      sceneText(content, headerWidth + marginWidth, 0, 0, 0, getSceneText(sceneItem.value), Control::TextControl::Left)
{
    header.text = Translate::TranslateService::getText(Translate::TranslateService::Table::Effect, sceneItem.name);
    sceneText.leaveTargetList();
    header.clickCallback = [this](Control::ButtonControl&) {
        Window::PopupMenu menu;
        if (!createMenu(menu)) {
            Window::ToolTips::showAtCursor(L"シーンを追加すると表示されます", Window::ToolTips::kBelowWindowTimeout);
            return;
        }
        menu.show({});
    };
}

std::wstring EffectItemSceneControl::getSceneText(std::int32_t id)
{
    if (id == 0)
        return Translate::TranslateService::getText(Translate::TranslateService::Table::Effect, L"未選択");
    // An id with no name, or a missing edit service, falls through to the default name, so a
    // nonzero id doesn't read as unselected.
    if (Edit::EditService* edit = Edit::EditService::current()) {
        std::wstring name = edit->getSceneName(id);
        if (!name.empty())
            return name;
    }
    return Edit::Scene::getDefaultName(id);
}

void EffectItemSceneControl::updateValue()
{
    sceneText.text = getSceneText(item->value);
}

// Leaves out id 0, which stands for no choice in getSceneText, and the current scene. With scenes
// 0, 1 and 2 and scene 1 open, only scene 2 is offered. The result tells whether an entry was
// added; without an edit service it is false.
bool EffectItemSceneControl::createMenu(Window::PopupMenu& menu)
{
    Edit::EditService* edit = Edit::EditService::current();
    if (edit == nullptr)
        return false;
    const std::int32_t current = edit->getCurrentSceneId();
    bool any = false;
    for (const std::shared_ptr<Edit::Scene>& scene : edit->getProject().getSceneList()) {
        const std::int32_t id = scene->getId();
        if (id == 0 || id == current)
            continue;
        const std::wstring name = scene->getName().empty() ? Edit::Scene::getDefaultName(id) : scene->getName();
        menu.insertItem(name, [this, id] { choose(id); }).setChecked(id == item->value);
        any = true;
    }
    return any;
}

// The order matters: the undo step is opened and the effect recorded before the id is written,
// otherwise undo would keep the new value. The listeners are told after the write, and the row's
// text is refreshed last.
void EffectItemSceneControl::choose(std::int32_t id)
{
    Edit::EditService* edit = Edit::EditService::current();
    if (edit == nullptr || settingWindow == nullptr)
        return;
    const std::shared_ptr<Edit::Object> object = settingWindow->shownObject;
    Edit::UpdateSection scope(*edit);
    scope.updateTimeSetting = true;
    scope.notifyObject = true;
    scope.object = object;
    scope.beginUndo();
    if (Undo::UndoService* undo = Undo::UndoService::current())
        undo->pushEffectUpdate(owner);
    item->value = id;
    notifyItemChanged(*owner, &scope, object.get(), owner, *item);
    updateValue();
}

} // namespace Component
