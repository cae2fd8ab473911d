/*
 * Shows the objects of the current scene that lie under the cursor, one row each, and keeps those
 * rows in step with the editor. Hub events drive it: a change of objects, cursor or scene calls
 * rebuild(), which collects the matching objects, fits the rows to them, lays them out and
 * repaints, while a change of selection or focus only repaints. The option flags are shared by the
 * config entries that load and store them, the menu that flips them and isListed(), which reads
 * them. The constructor makes no rows, so the list stays empty until the first rebuild().
 */
#include "component/ObjectListComponent.h"

#include "component/PaneTitle.h"

#include "edit/EditCommand.h"
#include "edit/Scene.h"
#include "effect/EffectBase.h"
#include "setting/SettingService.h"
#include "window/PopupMenu.h"
#include "window/StyleBrushList.h"

namespace Component {

namespace {

// Set by the constructor and cleared by the destructor. It owns nothing, so callers of current()
// must expect null.
ObjectListComponent* currentObjectList = nullptr;

// "ListItemHeight" of the style file's "Layout" section: required, an
// integer (the configuration error otherwise). Without a setting service
// (tools) the shipped value.
std::int32_t objectListItemHeight()
{
    Setting::SettingService* settings = Setting::SettingService::current();
    if (settings == nullptr)
        return 22;
    return settings->layout.findValue("ListItemHeight").toInt();
}

} // namespace

// The list is placed at the bottom edge of the title header, so titleHeader has to be initialised
// before it, which the declaration order in the class ensures. The binding is made before the
// listeners are registered, so that the first rebuild() they cause already filters by the stored
// options.
ObjectListComponent::ObjectListComponent()
    : Window::WindowClientRenderTarget(L"オブジェクトリスト", "Window.object.list",
                                       Window::defaultLayouts[Window::Layout::ObjectList]),
      itemHeight_(objectListItemHeight()),
      self_(std::make_shared<ObjectListComponent*>(this)),
      titleHeader(controlArea, L"オブジェクトリスト"),
      list(controlArea, titleHeader.relativeRect.height)
{
    contextMenu = true;
    binding_ = std::make_unique<System::Config::Binding>(config_, Setting::SettingServiceSystem::getMainIni());
    registerListeners();
    currentObjectList = this;
}

ObjectListComponent::~ObjectListComponent()
{
    *self_ = nullptr;
    // A pane made later may have taken the slot already; only its present holder may clear it.
    if (currentObjectList == this)
        currentObjectList = nullptr;
    binding_.reset();
}

ObjectListComponent* ObjectListComponent::current()
{
    return currentObjectList;
}

void ObjectListComponent::registerListeners()
{
    Event::EventService* hub = getEventService();
    if (hub == nullptr)
        return;
    // The listeners are not removed when the pane goes, so they may still be called afterwards.
    // They hold just a weak reference to the shared cell: during destruction the cell already
    // contains null, and later lock() fails. pane() gives null in both cases and the event is
    // dropped.
    std::weak_ptr<ObjectListComponent*> weak = self_;
    auto pane = [weak]() -> ObjectListComponent* {
        const std::shared_ptr<ObjectListComponent*> held = weak.lock();
        return held ? *held : nullptr;
    };
    hub->add<Event::EventService::ObjectsChanged>([pane](const std::shared_ptr<Edit::Object>&) {
        if (ObjectListComponent* self = pane())
            self->rebuild();
    });
    hub->add<Event::EventService::CursorFrame>([pane](std::int32_t) {
        if (ObjectListComponent* self = pane())
            self->rebuild();
    });
    hub->add<Event::EventService::CurrentScene>([pane](std::int32_t) {
        if (ObjectListComponent* self = pane())
            self->rebuild();
    });
    // Selection and focus do not decide which objects are listed, so the rows stay and a repaint
    // is enough.
    hub->add<Event::EventService::SelectionChanged>([pane]() {
        if (ObjectListComponent* self = pane())
            self->paintList();
    });
    hub->add<Event::EventService::FocusObject>([pane](const std::shared_ptr<Edit::Object>&) {
        if (ObjectListComponent* self = pane())
            self->paintList();
    });
}

// ---- the rows ----

bool ObjectListComponent::isListed(const Edit::Object& object) const
{
    if (object.effects.empty() || !object.effects.front())
        return false;
    // Only the first effect decides; later effects of the object are not looked at.
    const Effect::EffectBase& first = *object.effects.front();
    std::int32_t kind = 0;
    switch (first.type) {
    case Effect::EffectType::Input:
        kind = options_.displayMediaObject;
        break;
    case Effect::EffectType::Filter:
        kind = options_.displayFilterObject;
        break;
    case Effect::EffectType::Control:
        kind = options_.displayControlObject;
        break;
    default:
        return false;
    }
    const bool picture = first.media == Effect::EffectMedia::Video || first.media == Effect::EffectMedia::VideoAudio;
    const std::int32_t media = picture ? options_.displayVideoObject : options_.displayAudioObject;
    // A filter object with audio media needs displayFilterObject and displayAudioObject: with 1
    // and 0 the result is false, whatever the video flag says.
    return kind != 0 && media != 0;
}

std::vector<std::shared_ptr<Edit::Object>> ObjectListComponent::collectObjects() const
{
    std::vector<std::shared_ptr<Edit::Object>> result;
    Edit::EditService* edit = getEditService();
    if (edit == nullptr)
        return result;
    const Edit::Scene& scene = *edit->getCurrentScene();
    const std::int32_t cursor = scene.cursorFrame;
    // A layer gives one row at most. With the cursor at 50, an object spanning 30 to 50 is found
    // and taken; if the first one ending at or after 50 starts at 60, the cursor lies in a gap and
    // the layer is skipped. A row's index is therefore not its layer number.
    for (std::int32_t layer = 0; layer <= scene.getLastUsedLayer(); ++layer) {
        const Edit::SceneLayer& slot = scene.getLayer(layer);
        // The first object ending at or after the cursor holds it when it
        // starts at or before it (start and end are both inclusive).
        const auto found = slot.lowerBound(cursor);
        if (found == slot.objects.end() || (*found)->start > cursor)
            continue;
        if (isListed(**found))
            result.push_back(*found);
    }
    return result;
}

std::vector<ObjectButtonControl*> ObjectListComponent::getRows() const
{
    std::vector<ObjectButtonControl*> rows;
    // The cast is unchecked: rebuild() puts only ObjectButtonControl rows in the list, and an item
    // of another type would break it.
    for (const std::unique_ptr<Control::ListItemBase>& item : list.items)
        rows.push_back(static_cast<ObjectButtonControl*>(item.get()));
    return rows;
}

void ObjectListComponent::rebuild()
{
    objects_ = collectObjects();
    if (objects_.size() != list.items.size()) {
        // The old rows may be running a handler right now (a row's menu
        // deleted its object): they leave the window at once and are freed
        // after this event.
        retired.retire(list);
        for (const std::shared_ptr<Edit::Object>& object : objects_)
            list.items.push_back(std::make_unique<ObjectButtonControl>(*this, list, itemHeight_, object));
    } else {
        const std::vector<ObjectButtonControl*> rows = getRows();
        for (std::size_t index = 0; index < rows.size(); ++index) {
            // Compared by pointer, so an object edited in place counts as the same one and only
            // its checks are refreshed. When the cursor passes from one object to the next on the
            // sole occupied layer, the count stays 1 and the row is bound to the new object.
            if (rows[index]->object != objects_[index])
                rows[index]->setObject(objects_[index]);
            else
                rows[index]->updateChecks();
        }
    }
    // Rows are arranged before they are painted, so that the paint uses positions that match the
    // current rows.
    list.resetItems();
    list.procMove();
    paintList();
}

// ---- painting and layout ----

void ObjectListComponent::paintList()
{
    if (target == nullptr || isHidden())
        return;
    list.procPaint();
}

void ObjectListComponent::procPaint()
{
    paintPaneControls(*this, controlArea);
}

void ObjectListComponent::procMove()
{
    controlArea.updateLayout();
}

// ---- menus ----

void ObjectListComponent::procContextMenu(std::int32_t, std::int32_t)
{
    Edit::EditService* edit = getEditService();
    Window::PopupMenu menu;
    // Without an edit service the edit items and their separator are left out and the menu starts
    // with the options.
    if (edit != nullptr) {
        const Edit::Selection& selection = edit->getCurrentScene()->selection;
        if (selection.objects.empty()) {
            menu.insertItem(L"貼り付け", [] { Edit::EditCommand::pasteObject(); })
                .setEnabled(!edit->getClipboard().empty());
        } else {
            Edit::EditCommand::insertObjectEditMenu(*edit, menu);
            menu.insertSeparator();
            if (selection.hasLayerRangeObject != 0 && selection.objects.size() >= 2) {
                menu.insertItem(L"対象レイヤー範囲を調整", [] { Edit::EditCommand::adjustLayerRange(); });
                menu.insertSeparator();
            }
            Edit::EditCommand::insertObjectGroupMenu(*edit, menu);
        }
        menu.insertSeparator();
    }
    createMenu(menu);
    menu.show({});
}

void ObjectListComponent::createMenu(Window::PopupMenu& menu)
{
    {
        Window::BaseMenu options(menu, L"オプション");
        // Each handler keeps this and the address of one option field, so the pane must outlive
        // the menu. Any non-zero flag counts as on: a stored 5 turns into 0, and the next click
        // gives 1.
        auto toggle = [this, &options](const wchar_t* text, std::int32_t* flag) {
            options
                .insertItem(text,
                            [this, flag] {
                                *flag = *flag != 0 ? 0 : 1;
                                rebuild();
                            })
                .setChecked(*flag != 0);
        };
        toggle(L"メディアオブジェクトを表示する", &options_.displayMediaObject);
        toggle(L"フィルタオブジェクトを表示する", &options_.displayFilterObject);
        toggle(L"制御オブジェクトを表示する", &options_.displayControlObject);
        options.insertSeparator();
        toggle(L"映像(画像)系のオブジェクトを表示する", &options_.displayVideoObject);
        toggle(L"音声系のオブジェクトを表示する", &options_.displayAudioObject);
    }
    Window::WindowClient::createMenu(menu);
}

} // namespace Component
