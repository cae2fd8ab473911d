/*
 * Draws the column of layer rows and turns mouse input into changes of the scene's layers. Moving
 * the pointer sets hoverLayer_, and clicks, drags and the context menu act on that row, so -1
 * makes them do nothing. The menu commands each open an Edit::UpdateSection, start an undo group
 * in it and change the scene there. A drag works differently: its first step onto another row
 * opens one undo group, every step moves the layer in a section of its own, and procMouseRelease
 * commits the group. Painting may itself open a section, to add layer slots before the rows are
 * drawn.
 */
#include "component/EditLayerHeaderControl.h"

#include "component/EditComponent.h"
#include "dialog/InputStringDialog.h"
#include "edit/EditService.h"
#include "edit/Scene.h"
#include "edit/UpdateSection.h"
#include "event/EventService.h"
#include "resource/DrawingResource.h"
#include "undo/UndoService.h"
#include "window/PopupMenu.h"
#include "window/StyleBitmapList.h"
#include "window/StyleBrushList.h"
#include "window/WindowMouseService.h"

#include <algorithm>

namespace Component {

namespace {

constexpr std::size_t kHeaderNameFormat = 3;
constexpr std::int32_t kHeaderCtrlKey = 17;

std::size_t headerBrushIndex(const char* key)
{
    return Window::StyleBrushList::findSolid(key);
}

// The scope of a menu action: the open editors refresh and the object and
// layer listeners hear of it; one undo group.
void prepareLayerScope(Edit::UpdateSection& scope)
{
    scope.updateTimeSetting = true;
    scope.notifyObject = true;
    scope.notifyLayer = true;
    scope.beginUndo();
}

} // namespace

EditLayerHeaderControl::EditLayerHeaderControl(EditComponent& owner, Window::WindowControl& parent, std::int32_t x,
                                               std::int32_t y, std::int32_t width, std::int32_t height)
    : WindowControlRenderTarget(parent, x, y, width, height), owner(&owner)
{
    contextMenu = true;
    rightButton = true;
    wheel = true;
}

std::int32_t EditLayerHeaderControl::layerAt(std::int32_t y) const
{
    // With rows of 20 pixels and a scroll layer of 5, y = 47 gives 47 / 20 + 5 = 7. A row height
    // below 1 counts as 1, so the division is always defined. A negative y truncates toward zero:
    // -10 still gives row 5, -40 gives row 3.
    return y / std::max(rowHeight, 1) + owner->getScene().displayLayer;
}

// ---- hover ----

void EditLayerHeaderControl::setHover(std::int32_t layer)
{
    // hoverLayer_ changes before each callback, so a listener that repaints the row it is told
    // about already finds the new state. Going from row 3 to row 5 reports 3 while nothing is
    // hovered, then 5; leaving the column reports 3 alone.
    if (layer == hoverLayer_)
        return;
    if (hoverLayer_ != -1) {
        const std::int32_t old = hoverLayer_;
        hoverLayer_ = -1;
        if (hoverCallback)
            hoverCallback(old);
    }
    hoverLayer_ = layer;
    if (layer != -1 && hoverCallback)
        hoverCallback(layer);
}

void EditLayerHeaderControl::procMouseMove(std::int32_t, std::int32_t y)
{
    setHover(layerAt(y));
}

void EditLayerHeaderControl::procMouseLeave()
{
    setHover(-1);
}

void EditLayerHeaderControl::repaintRow(std::int32_t)
{
    // Rows are drawn in one pass over the column for now.
    owner->paintControls({this});
}

// ---- presses ----

void EditLayerHeaderControl::procMouseDown(std::int32_t, std::int32_t)
{
    if (hoverLayer_ < 0)
        return;
    // A drag may start; its steps report the pointer relative to the
    // column.
    if (mouseService != nullptr)
        mouseService->beginDrag(0, 0, Window::WindowMouseService::Cursor32652);
    repaintRow(hoverLayer_);
}

void EditLayerHeaderControl::procMouseDrag(std::int32_t, std::int32_t y)
{
    Edit::EditService* edit = getEditService();
    if (hoverLayer_ < 0 || edit == nullptr)
        return;
    const std::int32_t target = layerAt(y);
    // During a drag hoverLayer_ is the row in hand, not the one under the pointer. While both are
    // the same no undo group is opened and nothing moves.
    if (target == hoverLayer_)
        return;
    Edit::Scene& scene = owner->getScene();
    if (!layerDrag_) {
        // One drag is one undo step: the group stays open until the press
        // ends.
        layerDrag_ = true;
        if (Undo::UndoService* undo = getUndoService()) {
            undo->beginUndo();
            // Recorded once, before the first move, so the undo step covers the whole way however
            // many rows the drag crosses. The size check keeps out rows past the slots, for which
            // getLayer gives the shared empty layer.
            if (static_cast<std::size_t>(hoverLayer_) < scene.getLayers().size())
                undo->pushLayerMove(scene.getLayer(hoverLayer_).layer);
        }
    }
    {
        // The block closes the section before the painting below, because procPaint adds no
        // missing slots while a section is open.
        Edit::UpdateSection scope(*edit);
        scope.updateLayer = true;
        // The row in hand follows the layer: after a move from 3 to 5 the next step starts from 5.
        // When moveLayer returns false the old row stays in hand, and the next step tries from
        // there again.
        if (scope.scene->moveLayer(hoverLayer_, target))
            hoverLayer_ = target;
    }
    owner->paintControls({this});
    owner->refresh(-1);
}

void EditLayerHeaderControl::procMouseUp(std::int32_t, std::int32_t)
{
    // The end of a started drag is not a click and must not flip the layer's visibility. A plain
    // click does flip it; with Ctrl the click selects the layer's objects instead.
    if (hoverLayer_ < 0 || (mouseService != nullptr && mouseService->drag && mouseService->dragStarted))
        return;
    if (!ctrlKey) {
        toggleHide(hoverLayer_);
        return;
    }
    Edit::EditService* edit = getEditService();
    if (edit == nullptr)
        return;
    Edit::Scene& scene = owner->getScene();
    // A copy of the list, so the loop does not depend on the layer's own vector while the service
    // handles the objects.
    const std::vector<std::shared_ptr<Edit::Object>> objects = scene.getLayer(hoverLayer_).objects;
    for (const std::shared_ptr<Edit::Object>& object : objects)
        edit->addSelectObject(object, false);
    if (scene.selection.objects.empty())
        return;
    // The selection lives until Ctrl goes up.
    if (mouseService != nullptr && mouseService->pressTarget != nullptr && mouseService->pressTarget->pressed &&
        mouseService->keyHoldTarget == nullptr) {
        // A hold that is already set stays as it is, so further Ctrl clicks add their layers'
        // objects under the first one. procKeyRelease is the other end of the hold and clears the
        // selection.
        mouseService->keyHoldTarget = mouseService->pressTarget;
        mouseService->keyHoldKey = kHeaderCtrlKey;
    }
    if (Event::EventService* hub = getEventService())
        hub->fire<Event::EventService::SelectionChanged>();
}

void EditLayerHeaderControl::procMouseRelease()
{
    // The flag is set only once a drag has reached another row, so after a plain click there is no
    // group to commit here. The two events follow the commit, so listeners hear of the drag when
    // its undo step is complete.
    if (layerDrag_) {
        layerDrag_ = false;
        if (Undo::UndoService* undo = getUndoService())
            undo->commitUndo();
        if (Event::EventService* hub = getEventService()) {
            hub->fire<Event::EventService::ObjectsChanged>(nullptr);
            hub->fire<Event::EventService::LayersChanged>();
        }
    }
    if (hoverLayer_ >= 0)
        repaintRow(hoverLayer_);
}

void EditLayerHeaderControl::procKeyRelease()
{
    if (Edit::EditService* edit = getEditService())
        edit->clearSelectObject(this);
}

void EditLayerHeaderControl::procRButtonDown(std::int32_t x, std::int32_t y)
{
    // The right button pans the view: the object area takes the press.
    if (mouseService == nullptr || mouseService->pressTarget != this)
        return;
    EditLayerObjectControl& area = owner->layerObject;
    // The press target and both pressed flags change together, so that the mouse service and the
    // two controls agree on who holds the button. The point is converted from column to area
    // coordinates: with the column at 0 and the area at 100, x = 30 becomes -70, so the area gets
    // a negative x here.
    mouseService->pressTarget = &area;
    pressed = false;
    area.pressed = true;
    area.procRButtonDown(x + unclippedRect.x - area.unclippedRect.x, y + unclippedRect.y - area.unclippedRect.y);
}

void EditLayerHeaderControl::procMouseWheel(std::int32_t, std::int32_t, std::int32_t delta)
{
    const Edit::Scene& scene = owner->getScene();
    // A positive delta goes one layer up, any other one layer down, whatever its size. The sum is
    // 64 bits wide so that the step cannot overflow before it is clamped.
    const std::int64_t layer = std::int64_t{scene.displayLayer} + (delta > 0 ? -1 : 1);
    // With a range of 100 and 20 visible rows the last scroll layer is 80. The lower bound of 0
    // keeps the limits of the clamp in order when more rows are visible than the range holds.
    const std::int64_t last = std::max<std::int64_t>(0, std::int64_t{owner->getLayerRange()} - owner->getVisibleRows());
    owner->setScroll(static_cast<std::int32_t>(std::clamp<std::int64_t>(layer, 0, last)), scene.displayFrame,
                     scene.cursorFrame);
}

// ---- the menu ----

void EditLayerHeaderControl::procContextMenu(std::int32_t, std::int32_t)
{
    if (hoverLayer_ < 0)
        return;
    // The items capture this copy, because hoverLayer_ can change while the menu is open and the
    // command must still hit the row it was opened on.
    const std::int32_t layer = hoverLayer_;
    const Edit::Layer& setting = *owner->getScene().getLayer(layer).layer;
    Window::PopupMenu menu;
    menu.insertItem(L"レイヤーをロック", [this, layer] { toggleLock(layer); }).setChecked(setting.lock != 0);
    // The check mark is the inverse of the flag: the item is checked while hide is 0.
    menu.insertItem(L"レイヤーの表示", [this, layer] { toggleHide(layer); }).setChecked(setting.hide == 0);
    menu.insertItem(L"レイヤー名を変更", [this, layer] { rename(layer); });
    menu.insertItem(L"他のレイヤーを表示/非表示", [this, layer] { solo(layer); });
    menu.insertSeparator();
    menu.insertItem(L"レイヤーを挿入", [this, layer] { insert(layer); });
    menu.insertItem(L"レイヤーを削除", [this, layer] { remove(layer); });
    menu.insertSeparator();
    owner->insertOptionsMenu(menu);
    menu.show({});
}

void EditLayerHeaderControl::toggleLock(std::int32_t layer)
{
    toggleFlag(layer, &Edit::Layer::lock);
}

void EditLayerHeaderControl::toggleHide(std::int32_t layer)
{
    toggleFlag(layer, &Edit::Layer::hide);
}

void EditLayerHeaderControl::toggleFlag(std::int32_t layer, std::uint8_t Edit::Layer::*flag)
{
    Edit::EditService* edit = getEditService();
    if (edit == nullptr || layer < 0)
        return;
    Edit::UpdateSection scope(*edit);
    prepareLayerScope(scope);
    // Changes go through getLayerSlot and not getLayer, which hands out the shared empty layer for
    // rows past the slots; a write there would show in all of them.
    const std::shared_ptr<Edit::Layer> setting = scope.scene->getLayerSlot(layer).layer;
    if (Undo::UndoService* undo = getUndoService())
        undo->pushLayerUpdate(setting);
    // The settings were pushed before this write, so the undo record starts from the old value.
    // Any non-zero flag counts as set and becomes 0.
    setting.get()->*flag = setting.get()->*flag != 0 ? 0 : 1;
}

void EditLayerHeaderControl::rename(std::int32_t layer)
{
    Edit::EditService* edit = getEditService();
    if (edit == nullptr || layer < 0)
        return;
    // The dialog runs before the section and the undo group are opened, so no edit is held open
    // while the user types, and cancelling leaves nothing behind.
    Dialog::InputStringDialog dialog;
    dialog.title = L"レイヤー名を変更";
    dialog.text = owner->getScene().getLayer(layer).layer->name;
    if (!dialog.show())
        return;
    Edit::UpdateSection scope(*edit);
    prepareLayerScope(scope);
    const std::shared_ptr<Edit::Layer> setting = scope.scene->getLayerSlot(layer).layer;
    // An unchanged name leaves no undo step: the commit drops the item.
    if (Undo::UndoService* undo = getUndoService())
        undo->pushLayerUpdate(setting);
    setting->name = dialog.text;
}

void EditLayerHeaderControl::solo(std::int32_t layer)
{
    Edit::EditService* edit = getEditService();
    if (edit == nullptr || layer < 0)
        return;
    Edit::UpdateSection scope(*edit);
    prepareLayerScope(scope);
    Edit::Scene& scene = *scope.scene;
    const auto& slots = scene.getLayers();
    // The first use hides every other layer; once any is hidden it shows
    // all, also those hidden before.
    const bool anyHidden =
        std::any_of(slots.begin(), slots.end(), [](const auto& slot) { return slot->layer->hide != 0; });
    // Settled before the loop, which changes the flags the test reads. With layers 0 to 3 all
    // shown, solo(1) hides 0, 2 and 3; a second call finds them hidden and shows all four.
    const std::uint8_t hideOthers = anyHidden ? 0 : 1;
    Undo::UndoService* undo = getUndoService();
    for (std::size_t i = 0; i < slots.size(); ++i) {
        const std::shared_ptr<Edit::Layer> setting = slots[i]->layer;
        if (undo != nullptr)
            undo->pushLayerUpdate(setting);
        setting->hide = static_cast<std::int32_t>(i) == layer ? 0 : hideOthers;
    }
}

void EditLayerHeaderControl::insert(std::int32_t layer)
{
    Edit::EditService* edit = getEditService();
    if (edit == nullptr || layer < 0)
        return;
    Edit::UpdateSection scope(*edit);
    prepareLayerScope(scope);
    scope.updateLayer = true;
    // The slot after the last used layer moves to the index (or stays when
    // it lies there or above) with fresh settings.
    const std::shared_ptr<Edit::Layer> setting = scope.scene->insertLayer(layer, nullptr);
    // The settings are known only once insertLayer has returned, so here the record follows the
    // change, while remove has to make its records first.
    if (Undo::UndoService* undo = getUndoService())
        undo->pushLayerCreateDelete(setting, -1);
}

void EditLayerHeaderControl::remove(std::int32_t layer)
{
    Edit::EditService* edit = getEditService();
    if (edit == nullptr || layer < 0)
        return;
    // The hover is dropped first, since after the deletion the same index no longer stands for
    // this layer.
    setHover(-1);
    Edit::UpdateSection scope(*edit);
    prepareLayerScope(scope);
    scope.updateLayer = true;
    Edit::Scene& scene = *scope.scene;
    // A row past the slots has no layer of its own to delete, so the command ends before anything
    // is recorded.
    if (static_cast<std::size_t>(layer) >= scene.getLayers().size())
        return;
    const Edit::SceneLayer& slot = scene.getLayer(layer);
    Undo::UndoService* undo = getUndoService();
    // The objects leave the timeline with the layer; undo puts both back.
    if (undo != nullptr) {
        for (const std::shared_ptr<Edit::Object>& object : slot.objects)
            undo->pushObjectCreateDelete(object);
        undo->pushLayerCreateDelete(slot.layer, layer);
    }
    // Everything needed from slot is read above this line: it refers to the scene's own entry,
    // which goes away here.
    scene.deleteLayer(layer);
    // A selection kept with Ctrl must not carry objects that left the
    // timeline into the next command.
    Edit::Selection& selection = scene.selection;
    // Comes after the deletion, because the objects to drop are recognised by a layerIndex of -1.
    // The count is kept so that listeners hear of a change only if something was dropped.
    const std::size_t before = selection.objects.size();
    std::erase_if(selection.objects, [](const std::shared_ptr<Edit::Object>& object) {
        if (object->layerIndex != -1)
            return false;
        object->selected = 0;
        return true;
    });
    if (selection.objects.size() != before)
        if (Event::EventService* hub = getEventService())
            hub->fire<Event::EventService::SelectionChanged>();
}

// ---- painting ----

void EditLayerHeaderControl::procPaint()
{
    Edit::EditService* edit = getEditService();
    if (edit == nullptr)
        return;
    {
        // Rows up to the vertical range get their slots, so a hovered or
        // dragged row always has settings. Not while the scene plays: an
        // edit scope would stop playback from inside the player's frame
        // callback, which holds the frame lock that stopping takes again;
        // rows past the slots read the shared empty layer meanwhile.
        const Edit::Scene& scene = owner->getScene();
        const std::int32_t range = owner->getLayerRange();
        // The comparison includes the range itself: with a range of 100 and slots 0 to 99 it holds
        // and slot 100 is asked for, while with 101 slots nothing is opened. A paint that comes
        // while a section is open leaves the slots alone too.
        if (range >= 0 && static_cast<std::size_t>(range) >= scene.getLayers().size() && scene.playing == 0 &&
            !Edit::UpdateSection::isOpen()) {
            Edit::UpdateSection scope(*edit);
            scope.scene->addLayerSlot(range);
        }
    }
    const Window::WindowMouse::Rect& r = clippedRect;
    if (target == nullptr || styleBrushList == nullptr || r.width < 1 || r.height < 1)
        return;
    const Media::RenderTarget::DrawScope scope = beginDraw(r.x, r.y, r.x + r.width, r.y + r.height, true);
    const std::int32_t scrollLayer = owner->getScene().displayLayer;
    const std::int32_t rows = owner->getVisibleRows();
    for (std::int32_t i = 0; i < rows; ++i)
        paintRow(scrollLayer + i, scrollLayer, unclippedRect.width);
}

void EditLayerHeaderControl::paintRow(std::int32_t layer, std::int32_t scrollLayer, std::int32_t width)
{
    const Window::WindowMouse::Rect& u = unclippedRect;
    const Window::WindowMouse::Rect& r = clippedRect;
    const std::int32_t h = std::max(rowHeight, 1);
    // With the column at y = 40, rows of 20 and scroll layer 5, layer 7 starts at 40 + 2 * 20 =
    // 80.
    const std::int32_t top = u.y + (layer - scrollLayer) * h;
    // The last row may be cut by the lower edge of the visible part; a row that starts at or below
    // that edge ends up with top >= bottom and is skipped.
    const std::int32_t bottom = std::min(top + h, r.y + r.height);
    if (layer < 0 || top >= bottom)
        return;
    // From here on coordinates count from the row's own corner, which is why text, padlock and
    // border use no offset for the layer.
    const Media::RenderTarget::DrawScope row = beginDraw(u.x, top, u.x + width, bottom, true);

    const Edit::Layer& setting = *owner->getScene().getLayer(layer).layer;
    static const std::size_t hoverBrush = headerBrushIndex("LayerHover");
    static const std::size_t disableBrush = headerBrushIndex("LayerDisable");
    static const std::size_t headerBrush = headerBrushIndex("LayerHeader");
    // Hover wins over hidden for the background. A hidden row under the pointer is still
    // recognisable, because its text colour below depends on hide alone.
    const std::size_t fill = layer == hoverLayer_ ? hoverBrush : setting.hide != 0 ? disableBrush : headerBrush;
    fillArea(styleBrushList->get(fill));

    if (textFormatList != nullptr) {
        const Edit::EditService* edit = getEditService();
        const std::wstring name = edit != nullptr ? edit->getLayerName(layer) : setting.name;
        const Platform::TextFormat* format = (*textFormatList)[kHeaderNameFormat].get();
        const std::size_t text = setting.hide != 0 ? Window::StyleBrushList::TextDisable : Window::StyleBrushList::Text;
        if (format != nullptr)
            drawText(name.c_str(), format, styleBrushList->get(text), 4, textOffset, 0, 0);
    }
    // With a row 20 high and 100 wide the padlock spans 89 to 99 across and 5 to 15 down.
    if (setting.lock != 0 && styleBitmapList != nullptr) {
        // The padlock in a square at the row's right end, half a row high.
        if (const Platform::Bitmap* padlock = styleBitmapList->get(Window::StyleBitmapList::PadlockClosed))
            drawBitmap(padlock, width - h / 2 - 1, h / 2 - h / 4, width - 1, h / 2 + h / 4, 1.0f);
    }
    // Drawn last so that the fill does not cover it. The frame is one pixel taller than the row,
    // so its lower edge falls where the next row begins.
    drawRect(0, 0, width, h + 1, styleBrushList->get(Window::StyleBrushList::Border), 2, nullptr);
}

} // namespace Component
