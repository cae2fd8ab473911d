/*
 * Shows one colour item as text, swatch and bytes, and changes it by three routes. Preset choices
 * and finished screen picks go through setColor(), which commits a whole colour as one edit.
 * Typing instead runs beginFieldEdit(), changeField() for the texts and endFieldEdit(), in that
 * order, because the undo group is opened by the first and committed by the last. The routes end
 * in updateValue(), which rebuilds the display from the item, so the item and not the field holds
 * the truth.
 */
#include "component/EffectItemColorControl.h"

#include "component/EffectColorSettingComponent.h"
#include "component/EffectSetting.h"
#include "component/SettingComponent.h"
#include "control/ControlPaint.h"
#include "edit/EditService.h"
#include "edit/Object.h"
#include "edit/Scene.h"
#include "edit/UpdateSection.h"
#include "effect/EffectBase.h"
#include "effect/PresetColorDefine.h"
#include "menu/ChoiceMenu.h"
#include "resource/DrawingResource.h"
#include "translate/TranslateService.h"
#include "undo/UndoService.h"
#include "window/PopupMenu.h"
#include "window/StyleBitmapList.h"
#include "window/WindowMouseService.h"

#include <algorithm>
#include <stdexcept>

namespace Component {

namespace {

std::int32_t itemHeight()
{
    // Two less than the row pitch; the pick button and the swatch use it as their side length.
    return SettingComponent::getItemPitch() - 2;
}

// Writing a colour also ends the unset state. Black and unset have the same three zero bytes, so
// the flag alone tells them apart.
void setBytes(Effect::EffectItemColor& item, const Media::ColorRgb8& bytes)
{
    item.red = bytes.r;
    item.green = bytes.g;
    item.blue = bytes.b;
    item.unset = false;
}

void setUnset(Effect::EffectItemColor& item)
{
    item.red = 0;
    item.green = 0;
    item.blue = 0;
    item.unset = true;
}

} // namespace

// Parts run left to right with offsets summed by hand, so a changed width must be carried into the
// later ones. With headerWidth 100, marginWidth 4 and a pitch of 22, the field starts at 104, the
// pick button at 206, the swatch at 230 and the status at 254.
EffectItemColorControl::EffectItemColorControl(Window::WindowControl& parent,
                                               const std::shared_ptr<Effect::EffectBase>& effect,
                                               Effect::EffectItemColor& colorItem)
    : EffectItemControl<Effect::EffectItemColor>(parent, effect, colorItem, SettingComponent::getItemPitch()),
      header(content, headerWidth,
             Translate::TranslateService::getText(Translate::TranslateService::Table::Effect, colorItem.name)),
      field(content, headerWidth + marginWidth, headerWidth),
      pickButton(content, 2 * headerWidth + marginWidth + 2, 0, itemHeight(), 0),
      swatch(content, 2 * headerWidth + 2 * marginWidth + 2 + itemHeight(), 0, itemHeight(), 0),
      status(content, 2 * headerWidth + 3 * marginWidth + 2 + 2 * itemHeight(), 0, 0, 0, L"",
             Control::TextControl::Left)
{
    header.clickCallback = [this](Control::ButtonControl&) { showPresetMenu(); };
    header.iconToolTipText = kEditToolTip;
    header.iconClickCallback = [this](Control::ButtonControl&) { openColorEditor(); };

    // Accepts six characters or none. Letters past F get through here and are turned away in
    // changeField().
    field.pattern = L"^([0-9a-zA-Z]{6}|)$";
    field.edit.inputFilter = L"[0-9a-zA-Z]";
    // An empty field has a meaning just for this kind, so no other kind gets the placeholder.
    if (item->kind == Effect::ItemKind::ColorUnset)
        field.placeholder = Translate::TranslateService::translateMessage(kUnsetPlaceholder);
    field.onBeginChange = [this](Control::ButtonInputControl&) { beginFieldEdit(); };
    field.onChange = [this](Control::ButtonInputControl& changed) { changeField(changed.text); };
    field.onEndChange = [this](Control::ButtonInputControl&) { endFieldEdit(); };
    // Tab cycles through the edit fields of the panel being built.
    EffectSetting::joinBuildFocusGroup(field.edit);

    pickButton.toolTipText = kPickToolTip;
    pickButton.clickCallback = [this](Control::ButtonControl&) { beginPick(); };
    swatch.painter = [this](Control::RectControl& rect) { paintSwatch(rect); };
    status.leaveTargetList();
    updateValue();
}

std::shared_ptr<Edit::Object> EffectItemColorControl::shownObject() const
{
    return settingWindow != nullptr ? settingWindow->shownObject : nullptr;
}

// ---- values ----

std::wstring EffectItemColorControl::statusText() const
{
    if (picking)
        return Translate::TranslateService::translateMessage(kPickingStatus);
    if (item->unset)
        return {};
    return std::to_wstring(item->red) + L"," + std::to_wstring(item->green) + L"," + std::to_wstring(item->blue);
}

void EffectItemColorControl::updateValue()
{
    // An unset item gives empty text rather than 000000, which would read as black.
    const std::wstring text =
        item->unset ? std::wstring()
                    : Media::ColorHelper::toHexWString(Media::ColorRgb8{item->red, item->green, item->blue});
    field.setText(text, true, false);
    status.text = statusText();
    // The constructor calls this as well, possibly before a bitmap list is there; the icons are
    // then set by a later call.
    if (styleBitmapList != nullptr) {
        header.iconBitmap = styleBitmapList->get(Window::StyleBitmapList::RgbCircles);
        pickButton.bitmap = styleBitmapList->get(Window::StyleBitmapList::Eyedropper);
    }
    procPaint();
}

void EffectItemColorControl::procPaint()
{
    // Parts that already have a target keep it. The others take over this row's target, root,
    // brushes and bitmaps, and this must come before the base class paints.
    for (Window::WindowControl* part : field.ownArea.controls) {
        auto* drawing = dynamic_cast<Window::WindowControlRenderTarget*>(part);
        if (drawing == nullptr || drawing->target != nullptr)
            continue;
        drawing->target = target;
        drawing->root = root;
        drawing->styleBrushList = styleBrushList;
        drawing->styleBitmapList = styleBitmapList;
    }
    EffectItemControl<Effect::EffectItemColor>::procPaint();
}

// Picks a grey that stands out from the fill. Black has luma 0 and gets 0.66, white has 1 and gets
// 0.34. The clamp keeps middling colours within range: luma 0.4 would give 1.06 and becomes 0.8,
// luma 0.5 would give -0.16 and becomes 0.2.
float EffectItemColorControl::outlineGrey(const Effect::EffectItemColor& colorItem)
{
    if (colorItem.unset)
        return 0.66f;
    const float luma =
        0.299f * (colorItem.red / 255.0f) + 0.587f * (colorItem.green / 255.0f) + 0.114f * (colorItem.blue / 255.0f);
    return std::clamp(luma < 0.5f ? luma + 0.66f : luma - 0.66f, 0.2f, 0.8f);
}

void EffectItemColorControl::paintSwatch(Control::RectControl& rect)
{
    if (rect.target == nullptr)
        return;
    const std::int32_t w = rect.unclippedRect.width;
    const std::int32_t h = rect.unclippedRect.height;
    // An unset item gets the outline without a fill, which sets it apart from a black one.
    if (!item->unset) {
        const float fill[4] = {item->red / 255.0f, item->green / 255.0f, item->blue / 255.0f, 1.0f};
        const auto brush = Resource::ColorBrush::create(rect.target, fill);
        rect.fillRect(1, 1, w - 1, h - 1, brush.get());
    }
    const float level = outlineGrey(*item);
    const float grey[4] = {level, level, level, 1.0f};
    const auto outline = Resource::ColorBrush::create(rect.target, grey);
    rect.drawRect(0, 0, w, h, outline.get(), 1, nullptr);
}

// ---- whole colours ----

void EffectItemColorControl::setColor(const std::optional<Bytes>& bytes)
{
    Edit::EditService* edit = getEditService();
    // Without an edit service nothing is stored, but the display is still refreshed, which clears
    // the pick prompt after a pick.
    if (edit == nullptr) {
        updateValue();
        return;
    }
    {
        Edit::UpdateSection scope(*edit);
        scope.updateEffectState = true;
        scope.updateTimeSetting = true;
        scope.updateColorSetting = true;
        scope.notifyObject = true;
        scope.object = shownObject();
        if (bytes)
            commitValue(*bytes, scope);
        updateValue();
    }
}

void EffectItemColorControl::procPickColor(const PickedColor* picked)
{
    // Must be cleared before setColor(), whose updateValue() asks statusText() for the status and
    // would otherwise show the prompt again.
    picking = false;
    if (picked != nullptr)
        setColor(Bytes{picked->red, picked->green, picked->blue});
    else
        setColor(std::nullopt);
}

void EffectItemColorControl::beginPick()
{
    // Set ahead of updateValue() below, so that the status changes to the prompt.
    picking = true;
    if (mouseService != nullptr)
        mouseService->beginPickColor(this, mouseService->getCursor(Window::WindowMouseService::Cursor130));
    Edit::EditService* edit = getEditService();
    if (edit == nullptr) {
        updateValue();
        return;
    }
    Edit::UpdateSection scope(*edit);
    scope.updateEffectState = true;
    scope.updateTimeSetting = true;
    scope.updateColorSetting = true;
    scope.notifyObject = true;
    scope.object = shownObject();
    // Opens the undo group that the push below belongs to.
    scope.beginUndo();
    // While the user picks, the preview shows the picture without the
    // optional colour.
    if (item->kind == Effect::ItemKind::ColorUnset && !item->unset) {
        // The push comes before setUnset(), so the undo service is handed the effect while it
        // still has its old colour.
        if (Undo::UndoService* undo = Undo::UndoService::current())
            undo->pushEffectUpdate(owner);
        setUnset(*item);
    }
    updateValue();
}

void EffectItemColorControl::showPresetMenu()
{
    Window::PopupMenu menu;
    Menu::createPresetColorMenu(menu, [this](Effect::PresetColorDefine& preset) {
        // Presets hold float components, while items store bytes, so the colour is converted
        // before it takes the same path as a pick.
        const Media::ColorRgb8 bytes = Media::ColorHelper::toRGB8(
            Media::ColorF{preset.color.color[0], preset.color.color[1], preset.color.color[2], 1.0f});
        setColor(Bytes{bytes.r, bytes.g, bytes.b});
    });
    menu.show({});
}

void EffectItemColorControl::openColorEditor()
{
    if (EffectColorSettingComponent* editor = EffectColorSettingComponent::current())
        editor->setTarget(shownObject(), item, true);
}

// ---- the hexadecimal field ----

void EffectItemColorControl::beginFieldEdit()
{
    Undo::UndoService* undo = Undo::UndoService::current();
    if (undo == nullptr || !owner)
        return;
    undo->beginUndo();
    // Pushed before any typed text is written, so the group starts from the colours the effects
    // had when the edit began.
    undo->pushEffectUpdate(owner);
    Edit::EditService* edit = getEditService();
    const std::shared_ptr<Edit::Object> shown = shownObject();
    if (edit == nullptr || !shown)
        return;
    const Edit::Scene& scene = *edit->getCurrentScene();
    if (scene.selection.objects.empty())
        return;
    // changeField() also writes to the matching effects of the selection, so they must be in the
    // same undo group. The owner was pushed above and is skipped.
    for (const std::shared_ptr<Effect::EffectBase>& other : scene.selection.getSameEffectList(*shown, *owner))
        if (other && other != owner)
            undo->pushEffectUpdate(other);
}

void EffectItemColorControl::changeField(const std::wstring& text)
{
    Edit::EditService* edit = getEditService();
    if (edit == nullptr || !owner)
        return;
    const std::shared_ptr<Edit::Object> shown = shownObject();
    // No beginUndo() on this section: the group opened in beginFieldEdit() is still running, and a
    // new one per text would split the edit into several undo steps.
    Edit::UpdateSection scope(*edit);
    scope.updateTimeSetting = true;
    // The colour editor may be bound to this very item: it follows every
    // typed colour, with or without other selected objects.
    scope.updateColorSetting = true;
    scope.notifyObject = true;
    scope.object = shown;
    // Empty text counts as a value for the optional kind alone. For an ordinary colour it falls
    // through to the length check and is rejected.
    const bool unset = item->kind == Effect::ItemKind::ColorUnset && text.empty();
    Media::ColorRgb8 bytes;
    if (!unset) {
        // Not a colour (six letters that are not all hex digits, an empty
        // ordinary colour): nothing changes, and the end of the edit shows
        // the item's colour again. The reader alone would take "1z" as 1.
        const bool hex = text.size() == 6 && std::all_of(text.begin(), text.end(), [](wchar_t c) {
                             return (c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'f') || (c >= L'A' && c <= L'F');
                         });
        if (!hex)
            return;
        try {
            Media::ColorHelper::parseHexWToRGB8(text, bytes);
        } catch (const std::exception&) {
            return;
        }
    }
    auto write = [&](Effect::EffectItemColor& target) {
        if (unset)
            setUnset(target);
        else
            setBytes(target, bytes);
    };
    write(*item);
    if (!shown || scope.scene == nullptr || scope.scene->selection.objects.empty())
        return;
    const auto& items = owner->items;
    // Finds the item's position by its address, since the matching item in another effect is
    // looked up by index.
    const auto found = std::find(items.begin(), items.end(), item);
    if (found == items.end())
        return;
    const auto index = static_cast<std::size_t>(found - items.begin());
    const auto same = scope.scene->selection.getSameEffectList(*shown, *owner);
    for (const std::shared_ptr<Effect::EffectBase>& other : same) {
        // The index comes from the owner's list, so a shorter list has to be skipped before it is
        // used.
        if (!other || other == owner || other->items.size() <= index)
            continue;
        Effect::EffectItem* candidate = other->items[index];
        // The same position is not proof of the same item: kind and name must agree too, or an
        // unrelated item would be overwritten.
        if (candidate->kind != item->kind || candidate->name != item->name)
            continue;
        if (auto* colour = dynamic_cast<Effect::EffectItemColor*>(candidate))
            write(*colour);
    }
    if (!same.empty()) {
        updateValue();
        if (EffectColorSettingComponent* editor = EffectColorSettingComponent::current())
            editor->updateColor();
    }
}

void EffectItemColorControl::endFieldEdit()
{
    // Closes the group from beginFieldEdit(). The refresh that follows replaces a rejected text
    // such as "12zz00" with the item's actual colour.
    if (Undo::UndoService* undo = Undo::UndoService::current())
        undo->commitUndo();
    updateValue();
}

} // namespace Component
