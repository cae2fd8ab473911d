/*
 * Keeps a column of scene buttons in step with the project and handles the pane's menus and
 * dropped files. The hub's current-scene notification leads to rebuild, which retires the old
 * buttons, makes new ones from the edit service's scene list, sorts them, lays them out and
 * paints. The pane's own menu command and drops hand the work to the edit code and do not touch
 * the list themselves. Drag-over and drop share acceptsFile, so both judge a file alike.
 */
#include "component/SceneListComponent.h"

#include "component/PaneTitle.h"

#include "edit/EditCommand.h"
#include "edit/Project.h"
#include "edit/Scene.h"
#include "effect/registry/EffectService.h"
#include "setting/SettingService.h"
#include "system/FileName.h"
#include "window/DropTarget.h"
#include "window/PopupMenu.h"
#include "window/ToolTips.h"

#include <algorithm>

namespace Component {

namespace {

// "ListItemHeight" of the style file's "Layout" section: required, an
// integer (the configuration error otherwise). Without a setting service
// (tools) the shipped value.
std::int32_t sceneListItemHeight()
{
    Setting::SettingService* settings = Setting::SettingService::current();
    if (settings == nullptr)
        return 22;
    return settings->layout.findValue("ListItemHeight").toInt();
}

} // namespace

SceneListComponent::SceneListComponent()
    : Window::WindowClientRenderTarget(L"シーンリスト", "Window.scene.list",
                                       Window::defaultLayouts[Window::Layout::SceneList]),
      itemHeight_(sceneListItemHeight()),
      self_(std::make_shared<SceneListComponent*>(this)),
      titleHeader(controlArea, L"シーンリスト"),
      list(controlArea, titleHeader.relativeRect.height)
{
    contextMenu = true;
    drop = true;
    registerListeners();
}

SceneListComponent::~SceneListComponent()
{
    *self_ = nullptr;
}

void SceneListComponent::registerListeners()
{
    Event::EventService* hub = getEventService();
    if (hub == nullptr)
        return;
    std::weak_ptr<SceneListComponent*> weak = self_;
    // The listener holds a weak reference to the cell self_, which contains the pane's address.
    // The destructor sets the cell to null, so a later notification does nothing. The
    // notification's value is ignored because rebuild reads the scenes afresh.
    hub->add<Event::EventService::CurrentScene>([weak](std::int32_t) {
        if (const std::shared_ptr<SceneListComponent*> held = weak.lock(); held && *held != nullptr)
            (*held)->rebuild();
    });
}

std::vector<SceneButtonControl*> SceneListComponent::getButtons() const
{
    std::vector<SceneButtonControl*> buttons;
    // The cast is unchecked: it relies on rebuild filling the list with SceneButtonControl
    // entries.
    for (const std::unique_ptr<Control::ListItemBase>& item : list.items)
        buttons.push_back(static_cast<SceneButtonControl*>(item.get()));
    return buttons;
}

void SceneListComponent::rebuild()
{
    // A button's own release may have switched scenes: the old buttons
    // leave the window now and are freed after this event.
    retired.retire(list);
    if (Edit::EditService* edit = getEditService())
        for (const std::shared_ptr<Edit::Scene>& scene : edit->getProject().getSceneList())
            list.items.push_back(std::make_unique<SceneButtonControl>(*this, list, itemHeight_, scene));
    // Stability matters for equal display orders, which keep the project's sequence: scenes A, B,
    // C with orders 2, 0, 2 come out as B, A, C.
    std::stable_sort(list.items.begin(), list.items.end(),
                     [](const std::unique_ptr<Control::ListItemBase>& a,
                        const std::unique_ptr<Control::ListItemBase>& b) { return a->getOrder() < b->getOrder(); });
    list.resetItems();
    list.procMove();
    paintList();
}

// ---- painting and layout ----

void SceneListComponent::paintList()
{
    // Rebuilds and button handlers call this without checking whether the pane can draw, so a
    // missing target or a hidden pane skips the paint here.
    if (target == nullptr || isHidden())
        return;
    list.procPaint();
}

void SceneListComponent::procPaint()
{
    paintPaneControls(*this, controlArea);
}

void SceneListComponent::procMove()
{
    controlArea.updateLayout();
}

// ---- menus ----

void SceneListComponent::procContextMenu(std::int32_t, std::int32_t)
{
    Window::PopupMenu menu;
    Edit::EditService* edit = getEditService();
    menu.insertItem(L"シーンを新規作成", [edit] {
        if (edit != nullptr)
            edit->createNewScene();
    });
    menu.insertSeparator();
    createMenu(menu);
    menu.show({});
}

void SceneListComponent::insertButtonMenu(Window::PopupMenu& menu, const Edit::Scene& scene)
{
    scene.insertSceneMenu(menu);
    menu.insertSeparator();
    createMenu(menu);
}

// ---- files ----

bool SceneListComponent::acceptsFile(const std::wstring& path)
{
    const std::wstring extension = System::FileName::getFileExtension(path);
    if (extension == L"sko")
        return true;
    // The refusal comes before the registry is asked, so a text file is turned down even if an
    // input effect would read it.
    if (extension == L"txt")
        return false;
    const Effect::EffectService* registry = Effect::EffectService::current();
    return registry != nullptr && registry->isInputFile(path);
}

bool SceneListComponent::procDragOver(std::int32_t, std::int32_t, Window::DropRecord& record)
{
    if (record.paths.empty() || !acceptsFile(record.paths.front()))
        return false;
    Window::ToolTips::showAtCursor(kDropText, 0);
    return true;
}

bool SceneListComponent::procDrop(std::int32_t, std::int32_t, Window::DropRecord& record)
{
    if (record.paths.empty())
        return false;
    const std::wstring path = record.paths.front();
    Edit::EditService* edit = getEditService();
    // What the drag refused is refused here too, should a drop come anyway.
    if (edit == nullptr || !acceptsFile(path))
        return false;
    // An imported ".sko" file reports the import's own result. For other files the true below says
    // that the drop was taken, not that a scene was made.
    if (System::FileName::getFileExtension(path) == L"sko")
        return edit->createSceneFromSko(path);
    // The command reports a file it cannot use itself.
    Edit::EditCommand::createSceneFromFile(path);
    return true;
}

} // namespace Component
