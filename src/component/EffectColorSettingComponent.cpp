/*
 * Keeps one colour in step between a bound effect item and the pane's swatch, rows and circle.
 * setTarget binds an item, from the focus and scene listeners or the target menu, and copies its
 * colour into the pane. Edits run the other way: setColor changes the pane, then applyColor writes
 * the bytes to the item and its counterparts in sameEffects within an update scope. Hue,
 * saturation and value follow color but keep their last setting where a colour does not define
 * them. Calls of applyColor between beginColorChange and endColorChange join one undo step.
 */
#include "component/EffectColorSettingComponent.h"

#include "component/ColorSetting.h"
#include "control/ControlPaint.h"
#include "dialog/DialogItems.h"
#include "dialog/DialogTemplate.h"
#include "edit/EditService.h"
#include "edit/Object.h"
#include "edit/Scene.h"
#include "edit/UpdateSection.h"
#include "effect/EffectBase.h"
#include "effect/EffectItemColor.h"
#include "setting/SettingService.h"
#include "translate/TranslateService.h"
#include "undo/UndoService.h"
#include "window/BaseMenu.h"
#include "window/PopupMenu.h"
#include "window/StyleBrushList.h"
#include "window/ToolTips.h"
#include "window/WindowService.h"

#include <algorithm>

namespace Component {

namespace {

// Not owning. The constructor sets it as almost its last act, and the destructor clears it only if
// it still points to that pane, so a pane created later is not lost.
EffectColorSettingComponent* currentColorPane = nullptr;

// A "Layout" value of the style; a missing or malformed one throws the
// setting error. Without a setting service (tools) the shipped size.
std::int32_t styleLayoutValue(const char* key, std::int32_t shipped)
{
    Setting::SettingService* setting = Setting::SettingService::current();
    if (setting == nullptr)
        return shipped;
    return setting->layout.getValueRef(key).toInt();
}

// The tip of a refused target menu: below the pointer for three seconds.
constexpr std::int32_t kTipMilliseconds = 3000;
constexpr const wchar_t* kNoFocusTip = L"設定対象のオブジェクトをフォーカスすると表示されます";
constexpr const wchar_t* kNoItemTip = L"色の設定対象項目がありません";

// Tests the kind only; callers still confirm the type with dynamic_cast before they treat the item
// as a colour.
bool isColorItem(const Effect::EffectItem& item)
{
    return item.kind == Effect::ItemKind::Color || item.kind == Effect::ItemKind::ColorUnset;
}

// Alpha is fixed at 1 because only the three bytes are taken from the item.
Media::ColorF colorOf(const Effect::EffectItemColor& item)
{
    return Media::ColorF{item.red / 255.0f, item.green / 255.0f, item.blue / 255.0f, 1.0f};
}

// Clears unset as well, so writing a colour to an item without one gives it a colour from then on.
void writeBytes(Effect::EffectItemColor& item, const Media::ColorRgb8& bytes)
{
    item.red = bytes.r;
    item.green = bytes.g;
    item.blue = bytes.b;
    item.unset = false;
}

} // namespace

// The child controls receive itemHeight and margin, so those two must be declared before them in
// the class: members are initialised in declaration order, not in the order of this list.
EffectColorSettingComponent::EffectColorSettingComponent()
    : Window::WindowClientRenderTarget(L"色設定", "Window.setting.color",
                                       Window::defaultLayouts[Window::Layout::ColorEditor]),
      margin(styleLayoutValue("SettingItemMarginWidth", 4)),
      itemHeight(styleLayoutValue("SettingItemHeight", 22)),
      binding_(std::make_unique<::System::Config::Binding>(config_, Setting::SettingServiceSystem::getMainIni())),
      self_(std::make_shared<EffectColorSettingComponent*>(this)),
      header(*this, area, itemHeight),
      separator(area, 0, itemHeight, 0, margin),
      preview(*this, area),
      rgbInput(*this, area, itemHeight, margin),
      circle(*this, area),
      hsvInput(*this, area, itemHeight, margin),
      palette(*this, area)
{
    contextMenu = true;
    registerListeners();
    palette.setPalette(selectPalette);
    currentColorPane = this;
    updateHeader();
}

// This destructor removes no listener. Clearing the pointer behind self_ makes a listener that
// runs later, or one that holds the shared pointer just now, find null instead of a destroyed
// pane.
EffectColorSettingComponent::~EffectColorSettingComponent()
{
    *self_ = nullptr;
    if (currentColorPane == this)
        currentColorPane = nullptr;
}

EffectColorSettingComponent* EffectColorSettingComponent::current()
{
    return currentColorPane;
}

void EffectColorSettingComponent::registerListeners()
{
    Event::EventService* hub = getEventService();
    if (hub == nullptr)
        return;
    // The listeners capture this weak reference rather than the pane, and ask for the pane anew at
    // each call.
    std::weak_ptr<EffectColorSettingComponent*> weak = self_;
    auto pane = [weak]() -> EffectColorSettingComponent* {
        const std::shared_ptr<EffectColorSettingComponent*> held = weak.lock();
        return held ? *held : nullptr;
    };
    hub->add<Event::EventService::FocusObject>([pane](const std::shared_ptr<Edit::Object>& object) {
        if (EffectColorSettingComponent* self = pane())
            self->updateFocusObject(object);
    });
    hub->add<Event::EventService::CurrentScene>([pane](std::int32_t) {
        EffectColorSettingComponent* self = pane();
        if (self == nullptr || self->getEditService() == nullptr)
            return;
        // The event's number is not used; the focus is read from the scene that is current now. A
        // scene without a focused object passes null, which unbinds the pane.
        self->updateFocusObject(self->getEditService()->getCurrentScene()->getFocusObject());
    });
}

// ---- binding ----

void EffectColorSettingComponent::setTarget(const std::shared_ptr<Edit::Object>& object, Effect::EffectItemColor* item,
                                            bool sameEffects)
{
    if (!object || item == nullptr)
        return;
    std::shared_ptr<Effect::EffectBase> owner;
    for (const std::shared_ptr<Effect::EffectBase>& effect : object->effects) {
        // Finds the effect that holds the item by comparing pointers. An item that is not in this
        // object's effects is refused and the previous binding stays. The effect is kept beside
        // the item because undo, the header text and the matching in applyColor need it.
        if (effect && std::find(effect->items.begin(), effect->items.end(), item) != effect->items.end()) {
            owner = effect;
            break;
        }
    }
    if (!owner)
        return;
    // Cleared first, so that effects of the previous binding are not written to when this one
    // covers a single effect.
    colorTarget.sameEffects.clear();
    if (sameEffects && getEditService() != nullptr)
        colorTarget.sameEffects = getEditService()->getCurrentScene()->selection.getSameEffectList(*object, *owner);
    colorTarget.object = object;
    colorTarget.effect = owner;
    colorTarget.item = item;

    // The item's colour becomes both the old and the current colour, so the swatch starts with two
    // equal halves. setColor may return early on equal bytes, which is why the header and rows are
    // refreshed here in any case.
    oldColor = colorOf(*item);
    setColor(oldColor);
    updateHeader();
    rgbInput.updateInput();
    hsvInput.updateInput();
    redrawColor();

    // A hidden pane is laid out before it is made visible, then the window is redrawn, since
    // redrawColor above does nothing while the pane is hidden.
    if (isHidden()) {
        if (windowService != nullptr)
            windowService->layoutArea(*this);
        setVisible(true);
        if (windowService != nullptr)
            windowService->redraw();
    }
}

void EffectColorSettingComponent::updateFocusObject(const std::shared_ptr<Edit::Object>& object)
{
    // Only the first effect is searched, and its first colour item is bound. A hidden pane does
    // not bind, because setTarget would bring it on screen with each change of focus.
    if (!isHidden() && object && !object->effects.empty() && object->effects.front()) {
        for (Effect::EffectItem* item : object->effects.front()->items) {
            if (!isColorItem(*item))
                continue;
            if (auto* color = dynamic_cast<Effect::EffectItemColor*>(item)) {
                setTarget(object, color, false);
                updateHeader();
                return;
            }
        }
    }
    // Nothing to bind, so the old target is dropped. color and oldColor stay as they are, and
    // edits then change only the pane.
    if (colorTarget.item != nullptr) {
        colorTarget = Target{};
        updateHeader();
    }
}

// ---- the colour ----

void EffectColorSettingComponent::setColor(const Media::ColorF& newColor)
{
    // An item stores bytes, so a colour read back from it differs slightly from the float that was
    // written. Treating equal bytes as no change keeps the finer colour and the chosen hue. Alpha
    // does not count in this comparison.
    if (Media::ColorHelper::toRGB8(color) == Media::ColorHelper::toRGB8(newColor))
        return;
    color = newColor;
    const Media::ColorHsv hsv = Media::ColorHelper::rgbToHsv(newColor);
    // A grey has no hue and a black no saturation either: the ones the user
    // chose before stay.
    value = hsv.v;
    // Going from pure blue to a mid grey sets the saturation to 0 but leaves the hue at blue.
    // Going on to black changes only the value, so hue and saturation are still there when the
    // value is raised again.
    if (hsv.v > 0.0f) {
        saturation = hsv.s;
        if (hsv.s > 0.0f)
            hue = hsv.h;
    }
}

void EffectColorSettingComponent::restoreColors(const Media::ColorF& newColor, const Media::ColorF& newOldColor)
{
    oldColor = newOldColor;
    setColor(newColor);
    // setColor skips a colour with equal bytes; this assignment restores the exact floats in that
    // case too.
    color = newColor;
}

void EffectColorSettingComponent::updateColor()
{
    // Takes over a change made to the item elsewhere. Bytes that this pane wrote itself compare
    // equal in setColor, so the hue and saturation do not jump. Without a target only the controls
    // are refreshed.
    if (colorTarget.item != nullptr)
        setColor(colorOf(*colorTarget.item));
    refreshInputs();
}

void EffectColorSettingComponent::refreshInputs()
{
    rgbInput.updateInput();
    hsvInput.updateInput();
    redrawColor();
}

// Records whole effects as they are now, so it must run before an item is written, and after the
// undo step has been opened.
void EffectColorSettingComponent::pushTargetUndo(const Target& record)
{
    Undo::UndoService* undo = getUndoService();
    if (undo == nullptr)
        return;
    if (record.effect)
        undo->pushEffectUpdate(record.effect);
    for (const std::shared_ptr<Effect::EffectBase>& effect : record.sameEffects) {
        if (effect)
            undo->pushEffectUpdate(effect);
    }
}

void EffectColorSettingComponent::applyColor()
{
    Edit::EditService* edit = getEditService();
    // Without an item or an edit service the colour lives only in the pane, so just the controls
    // are refreshed.
    if (colorTarget.item == nullptr || edit == nullptr) {
        refreshInputs();
        return;
    }
    // The scope's refreshes may rebind the pane: work on a copy.
    const Target bound = colorTarget;
    // Opened before the writes and closed when the function returns, which includes the early
    // returns below.
    Edit::UpdateSection scope(*edit);
    scope.updateEffectState = true;
    scope.updateTimeSetting = true;
    scope.updateColorSetting = true;
    scope.notifyObject = true;
    scope.object = bound.object;
    Undo::UndoService* undo = getUndoService();
    // Opens an undo step only when none is running. During beginColorChange or the swatch's
    // exchange the target has been recorded already, and further calls only write new bytes.
    if (undo != nullptr && !undo->isInGroup()) {
        scope.beginUndo();
        pushTargetUndo(bound);
    }
    const Media::ColorRgb8 bytes = Media::ColorHelper::toRGB8(color);
    writeBytes(*bound.item, bytes);
    if (bound.sameEffects.empty() || !bound.effect)
        return;
    const auto& items = bound.effect->items;
    const auto found = std::find(items.begin(), items.end(), bound.item);
    if (found == items.end())
        return;
    // Each effect has its own item objects, so the counterpart is found by position: if the bound
    // item is items[2], items[2] of each other effect is tried and must agree in kind and name.
    const std::size_t index = static_cast<std::size_t>(found - items.begin());
    for (const std::shared_ptr<Effect::EffectBase>& effect : bound.sameEffects) {
        // Effects with fewer items, and items of another kind or name at the
        // index, are not the same item.
        if (!effect || effect->items.size() <= index)
            continue;
        Effect::EffectItem* other = effect->items[index];
        if (other->kind != bound.item->kind || other->name != bound.item->name)
            continue;
        if (auto* same = dynamic_cast<Effect::EffectItemColor*>(other))
            writeBytes(*same, bytes);
    }
}

// Records the state before the change once. While the group is open applyColor pushes nothing
// more, so a series of calls is undone in one go.
void EffectColorSettingComponent::beginColorChange()
{
    Undo::UndoService* undo = getUndoService();
    if (colorTarget.item == nullptr || undo == nullptr)
        return;
    undo->beginUndo();
    pushTargetUndo(colorTarget);
}

void EffectColorSettingComponent::endColorChange()
{
    Undo::UndoService* undo = getUndoService();
    if (colorTarget.item == nullptr || undo == nullptr)
        return;
    undo->commitUndo();
}

// ---- names and the header ----

std::wstring EffectColorSettingComponent::getTargetName(const Target& record) const
{
    using Translate::TranslateService;
    if (record.item == nullptr || !record.effect)
        return {};
    // The output effect stands for its object: it is named after the first
    // effect (the registered name, not an input's file name).
    const Effect::EffectBase* named = record.effect.get();
    if (named->type == Effect::EffectType::Output && record.object && !record.object->effects.empty() &&
        record.object->effects.front())
        named = record.object->effects.front().get();
    // The text has the form "effect [item]", with " (複数)" added when further effects are changed
    // along with the bound one. Each part is translated separately.
    std::wstring text = TranslateService::getText(TranslateService::Table::Effect, std::wstring(named->name));
    text += L" [";
    text += TranslateService::getText(TranslateService::Table::Effect, record.item->name);
    text += L"]";
    if (!record.sameEffects.empty()) {
        text += L" (";
        text += TranslateService::getText(TranslateService::Table::Effect, std::wstring(L"複数"));
        text += L")";
    }
    return text;
}

// The title is set before the header is painted, as the paint is done here directly and not left
// to the next redraw.
void EffectColorSettingComponent::updateHeader()
{
    if (colorTarget.item != nullptr) {
        title = getTargetName(colorTarget);
        titleEnabled = true;
    } else {
        title = Translate::TranslateService::getMenuText(L"色設定");
        titleEnabled = false;
    }
    header.procPaint();
}

void EffectColorSettingComponent::showTargetMenu()
{
    Edit::EditService* edit = getEditService();
    const std::shared_ptr<Edit::Object> focus = edit != nullptr ? edit->getCurrentScene()->getFocusObject() : nullptr;
    if (!focus) {
        Window::ToolTips::showAtCursor(kNoFocusTip, kTipMilliseconds);
        return;
    }
    // Collected before the menu is built, so that an object without colour items gets a tip
    // instead of an empty menu. Unlike updateFocusObject, this goes through all effects of the
    // object.
    std::vector<Target> records;
    for (const std::shared_ptr<Effect::EffectBase>& effect : focus->effects) {
        if (!effect)
            continue;
        for (Effect::EffectItem* item : effect->items) {
            if (!isColorItem(*item))
                continue;
            // sameEffects is left empty, in line with the false passed to setTarget below: a
            // choice from this menu binds one effect only.
            if (auto* color = dynamic_cast<Effect::EffectItemColor*>(item))
                records.push_back(Target{focus, effect, color, {}});
        }
    }
    if (records.empty()) {
        Window::ToolTips::showAtCursor(kNoItemTip, kTipMilliseconds);
        return;
    }
    Window::PopupMenu menu;
    for (const Target& record : records) {
        // The captured object is a shared pointer and stays alive while the menu is open.
        // setTarget looks for the item among the object's effects again, so an item removed in the
        // meantime is not bound.
        menu.insertItem(getTargetName(record),
                        [this, object = record.object, item = record.item] {
                            setTarget(object, item, false);
                            updateHeader();
                        })
            .setRadio()
            .setChecked(record.item == colorTarget.item);
    }
    menu.show({});
}

// ---- options ----

void EffectColorSettingComponent::createMenu(Window::PopupMenu& menu)
{
    {
        // The braces end the submenu object before the base class adds its own entries to the same
        // menu.
        Window::BaseMenu options(menu, L"オプション");
        options.insertItem(L"カラーサークルの基準角度", [this] { showAngleDialog(); });
    }
    Window::WindowClient::createMenu(menu);
}

void EffectColorSettingComponent::showAngleDialog()
{
    Dialog::DialogTemplate dialog(L"カラーサークルの基準角度");
    // The returned pointer belongs to the dialog, so the value has to be read while dialog still
    // exists.
    auto* angle = dialog.addItem<Dialog::DialogItemInteger>(L"基準角度", colorCircleAngle, 0, 360);
    if (!dialog.create())
        return;
    colorCircleAngle = angle->value;
    // The angle changes while the hue stays the same, so imageHue is set to a value that no real
    // hue equals before the circle is repainted.
    circle.imageHue = -1.0f;
    circle.procPaint();
}

// ---- layout and painting ----

void EffectColorSettingComponent::procMove()
{
    const std::int32_t m = margin;
    const std::int32_t h = itemHeight;
    const std::int32_t w = rect.width;
    const std::int32_t t = rect.height;
    // With a row height of 22 and a margin of 4, the pitch is 24, side is 3 * 24 + 2 = 74 and top
    // is 30. The swatch is a square as high as the three rows beside it.
    const std::int32_t rowPitch = h + 2;
    const std::int32_t side = 3 * rowPitch + 2;
    const std::int32_t top = h + 2 * m;

    header.relativeRect = {0, 0, 0, h};
    separator.relativeRect = {0, h, 0, m};
    preview.relativeRect = {m, top, side, side};

    // One row panel's width, and the width its rows need: the label column,
    // the slider's height once more (its step buttons) and the widest value
    // in the slider's edit format.
    const std::int32_t panelWidth = std::max((w - 3 * m - side) / 2, 1);
    const Control::SliderInputControl& firstSlider = rgbInput.sliders[0];
    std::int32_t textWidth = 0;
    if (firstSlider.editFormat != nullptr)
        textWidth = Control::measureText(*firstSlider.editFormat, L"-999.0").width;
    const std::int32_t needed = h + firstSlider.relativeRect.height + textWidth;
    // If two panels do not fit side by side, the RGB rows take all the space beside the swatch and
    // the HSV rows get a rectangle of -1 values instead of a place.
    if (panelWidth < needed) {
        rgbInput.relativeRect = {m + side, top, -m, side};
        hsvInput.relativeRect = {-1, -1, -1, -1};
    } else {
        rgbInput.relativeRect = {m + side, top, panelWidth, side};
        hsvInput.relativeRect = {-(m + panelWidth), top, panelWidth, side};
    }

    const std::int32_t y = top + m / 2 + m + side;
    // The circle and the palette are equal squares, limited by the height left and by half the
    // width. With the sizes above y is 110, so a pane of 400 x 300 gives min(188, 196) = 188. The
    // limit of 1 covers a pane that ends above y.
    const std::int32_t c = std::max(std::min(t - m / 2 - y, (w - 2 * m) / 2), 1);
    circle.relativeRect = {m / 2, y, c, c};
    palette.relativeRect = {m / 2 + m + c, y, c, c};
    // Last, because it works from the rectangles assigned above.
    area.updateLayout();
}

void EffectColorSettingComponent::bindDrawing()
{
    // Receives itself as a parameter, since a lambda has no name to call itself by. It descends
    // into the areas of the row panels and of their sliders.
    auto bind = [this](auto& self, Window::ControlArea& controls) -> void {
        for (Window::WindowControl* control : controls.controls) {
            if (auto* drawing = dynamic_cast<Window::WindowControlRenderTarget*>(control)) {
                // A control that has a target is left as it is, but the areas nested in it are
                // still visited below. Repeated calls before each paint therefore only supply
                // controls that were not bound yet.
                if (drawing->target == nullptr) {
                    drawing->target = target;
                    drawing->root = root;
                    drawing->styleBrushList = styleBrushList;
                    drawing->styleBitmapList = styleBitmapList;
                }
            }
            if (auto* rows = dynamic_cast<EffectColorInputBase*>(control))
                self(self, rows->ownArea);
            if (auto* slider = dynamic_cast<Control::SliderInputControl*>(control))
                self(self, slider->ownArea);
        }
    };
    bind(bind, area);
}

void EffectColorSettingComponent::procPaint()
{
    if (target == nullptr || isHidden())
        return;
    // Must come before the children are painted, as they draw nothing without a target.
    bindDrawing();
    // Held until the function returns, so the background and all children are drawn in a single
    // pass.
    const Media::RenderTarget::DrawScope scope =
        beginDraw(rect.x, rect.y, rect.x + rect.width, rect.y + rect.height, true);
    if (styleBrushList != nullptr) {
        // The background goes first because it covers the whole pane, and the controls are painted
        // over it.
        fillRect(0, 0, rect.width, rect.height, styleBrushList->get(Window::StyleBrushList::Grouping));
        separator.fillBrush = styleBrushList->get(Window::StyleBrushList::Background);
    }
    header.procPaint();
    separator.procPaint();
    preview.procPaint();
    rgbInput.procPaint();
    circle.procPaint();
    hsvInput.procPaint();
    palette.procPaint();
}

// Repaints only the controls that show the pane's colour. The header, the separator and the
// palette do not depend on it, and the background is not filled again.
void EffectColorSettingComponent::redrawColor()
{
    if (target == nullptr || isHidden())
        return;
    bindDrawing();
    const Media::RenderTarget::DrawScope scope =
        beginDraw(rect.x, rect.y, rect.x + rect.width, rect.y + rect.height, true);
    preview.procPaint();
    circle.procPaint();
    rgbInput.procPaint();
    hsvInput.procPaint();
}

} // namespace Component
