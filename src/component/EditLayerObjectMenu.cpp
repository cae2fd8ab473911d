// The context menu of the timeline's object area: at an empty place it adds
// objects, pastes and selects; over an object or a selection it edits them.

#include "component/EditComponent.h"
#include "component/EditLayerObjectControl.h"
#include "edit/EditCommand.h"
#include "edit/EditService.h"
#include "edit/Scene.h"
#include "effect/EffectBase.h"
#include "menu/ObjectAddMenu.h"
#include "window/PopupMenu.h"

#include <algorithm>

namespace Component {

// Settles everything the menu items will capture: it selects the hit object first, then works out
// the frame, and draws the guide line last. Without a hit, object stays null and section stays -1,
// which buildMenu reads as "not available".
EditLayerObjectControl::MenuPlace EditLayerObjectControl::prepareMenu(std::int32_t x, std::int32_t y)
{
    MenuPlace place;
    Edit::EditService* edit = getEditService();
    const TimelineAxis axis = owner->getAxis();
    place.layer = axis.layer(y);
    // With Ctrl held the menu acts on the selection built so far.
    if (!ctrlKey)
        place.object = hitTest(x, y);
    if (place.object && edit != nullptr) {
        edit->selectObject(this, place.object, edit->getOptions().clickLayerObjectSelectGroup != 0);
        keyCaptureOnCtrl();
        place.section = findSectionPoint(*place.object, x);
    }
    // Has to follow the selection, because only the edges of unselected objects attract the frame.
    // The clicked object, now selected, no longer pulls it.
    place.frame = getPlaceFrame(x);
    drawInsertMarker(place.frame);
    place.insertFrame = place.frame;
    // With this option, splitting and section points use the cursor frame while the guide line and
    // pasting keep the pointer's. With the pointer at frame 120 and the cursor at 300, paste goes
    // to 120 and split to 300.
    if (edit != nullptr && edit->getOptions().addSectionSplitByCursorFrame != 0)
        place.insertFrame = owner->getScene().cursorFrame;
    return place;
}

void EditLayerObjectControl::procContextMenu(std::int32_t x, std::int32_t y)
{
    // buildMenu dereferences the service without a check, so this test has to come before it;
    // leaving here also means no guide line has been drawn yet.
    if (getEditService() == nullptr)
        return;
    const MenuPlace place = prepareMenu(x, y);
    Window::PopupMenu menu;
    buildMenu(menu, place);
    menu.show([this] { restoreStrip(); });
}

void EditLayerObjectControl::buildMenu(Window::PopupMenu& menu, const MenuPlace& place)
{
    using Edit::EditCommand;
    Edit::EditService& edit = *getEditService();
    const Edit::Scene& scene = owner->getScene();
    const std::int32_t layer = place.layer;
    const std::int32_t frame = place.frame;
    const std::int32_t insert = place.insertFrame;
    const bool clipboard = !edit.getClipboard().empty();

    // The scene's selection decides, not place.object: with Ctrl held over an existing selection,
    // the object is null and the object menu still appears.
    if (scene.selection.objects.empty()) {
        Menu::createObjectAddMenu(menu, L"オブジェクトを追加", 200, layer, frame);
        Menu::createObjectAddMenu(menu, L"フィルタ効果を追加", 201, layer, frame);
        menu.insertSeparator();
        menu.insertItem(L"貼り付け", [layer, frame] { EditCommand::pasteObject(layer, frame); }).setEnabled(clipboard);
        menu.insertItem(L"空のフレームを挿入", [frame] { EditCommand::insertNullFrame(frame); });
        menu.insertSeparator();
        {
            Window::BaseMenu select(menu, L"オブジェクト選択");
            select.insertItem(L"全てのオブジェクトを選択", [this] { selectAll(); });
            select.insertItem(L"現在のフレーム以降に開始するオブジェクトを選択", [this] { selectFromCursor(); });
            select.insertItem(L"現在のフレーム以前に終了するオブジェクトを選択", [this] { selectUntilCursor(); });
            // The sub-menu is the last item so far.
            menu.setEnabledAt(static_cast<int>(menu.getItems().size()) - 1, ctrlKey);
        }
        menu.insertSeparator();
        owner->createMenu(menu);
        return;
    }

    const Edit::Selection& selection = scene.selection;
    const std::shared_ptr<Edit::Object>& focus = scene.getFocusObject();
    // The object menu has a selection: the commands have their targets.
    const bool target = true;
    menu.insertItem(L"切り取り", [] { EditCommand::cutObject(false); }).setEnabled(target);
    menu.insertItem(L"コピー", [] { EditCommand::copyObject(); }).setEnabled(target);
    menu.insertItem(L"貼り付け", [layer, frame] { EditCommand::pasteObject(layer, frame); }).setEnabled(clipboard);
    menu.insertItem(L"削除", [] { EditCommand::deleteObject(); }).setEnabled(target);
    menu.insertItem(L"複製", [] { EditCommand::duplicateObject(); }).setEnabled(target);
    // insert would be the first frame of the right-hand piece, so it must lie after the start. An
    // object from 10 to 20 can be split at 11 to 20, but not at 10, where the left piece would be
    // empty.
    const bool splittable = selection.checkSelectObject(
        focus, [insert](const Edit::Object& object) { return object.start < insert && insert <= object.end; });
    menu.insertItem(L"分割", [insert] { EditCommand::splitObject(insert); }).setEnabled(splittable);
    menu.insertSeparator();
    menu.insertItem(L"左側に詰める", [] { EditCommand::removeObjectLeftGap(); }).setEnabled(target);
    menu.insertItem(L"切り取りして詰める", [] { EditCommand::cutObject(true); }).setEnabled(target);
    menu.insertItem(L"切り出し", [] { EditCommand::trimObject(); })
        .setEnabled(target && scene.frameRangeStart >= 0 && scene.frameRangeEnd >= 0);
    menu.insertItem(L"長さを変更", [] { EditCommand::changeObjectLength(); }).setEnabled(target);
    menu.insertSeparator();
    // The entry is left out altogether when the command does not apply. When present it needs an
    // object under the pointer, so with Ctrl held it is greyed even though a selection exists.
    if (EditCommand::isSeparateAudioObject()) {
        menu.insertItem(L"音声を分離", [] { EditCommand::separateAudioObject(); }).setEnabled(place.object != nullptr);
        menu.insertSeparator();
    }
    // Only the first effect of each object is looked at, after checking that it exists.
    const bool withControl = std::any_of(selection.objects.begin(), selection.objects.end(), [](const auto& object) {
        return !object->effects.empty() && object->effects.front() &&
               object->effects.front()->type == Effect::EffectType::Control;
    });
    // One control object together with any other selected object is enough; a control object
    // selected alone does not get the entry.
    if (withControl && selection.objects.size() > 1) {
        menu.insertItem(L"対象レイヤー範囲を調整", [] { EditCommand::adjustLayerRange(); });
        menu.insertSeparator();
    }
    // The items capture this shared pointer by value, so the object stays alive until the command
    // runs, whatever happens to place.
    const std::shared_ptr<Edit::Object> hit = place.object;
    menu.insertItem(L"中間点を追加", [hit, insert] { EditCommand::createSection(hit, insert); })
        .setEnabled(hit && hit->canCreateSection(insert));
    const auto sections = hit ? static_cast<std::int32_t>(hit->sectionOffsets.size()) : 0;
    const std::int32_t section = place.section;
    // Section points count from 1. With two offsets, 1 and 2 enable the entry, while -1, meaning
    // no point near the pointer, leaves it greyed.
    menu.insertItem(L"中間点を削除", [hit, section] { EditCommand::deleteSection(hit, section); })
        .setEnabled(hit && section >= 1 && section <= sections);
    menu.insertSeparator();
    EditCommand::insertObjectGroupMenu(edit, menu);
    menu.insertSeparator();
    menu.insertItem(L"エイリアスを作成", [] { EditCommand::saveObjectAlias(); }).setEnabled(target);
}

} // namespace Component
