/*
 * Runs the pane that edits the time curve of one number item. Events bring in the focused object,
 * followFocus picks an item whose movement has time control, and control is bound to it; setTarget
 * and the target menu bind a chosen item instead. The binding kept in control (object, effect,
 * item) is the state the methods share, and updateHeader has to follow a change of it, or the
 * title would name the old target. Presets are applied to the bound item's curve or saved from it.
 * Event callbacks reach the pane only through self_, which the destructor sets to null.
 */
#include "component/EffectTimeSettingComponent.h"

#include "component/PaneTitle.h"
#include "dialog/DialogTemplate.h"
#include "dialog/ErrorDialog.h"
#include "dialog/InputNameLabelDialog.h"
#include "edit/Object.h"
#include "edit/Scene.h"
#include "effect/EffectBase.h"
#include "effect/EffectItemNumber.h"
#include "effect/EffectItemNumberGroup.h"
#include "effect/MovementBase.h"
#include "effect/MovementParamsDefine.h"
#include "effect/registry/EffectService.h"
#include "event/EventService.h"
#include "setting/SettingService.h"
#include "setting/SettingValue.h"
#include "system/FileName.h"
#include "translate/TranslateService.h"
#include "window/BaseMenu.h"
#include "window/PopupMenu.h"
#include "window/StyleBrushList.h"
#include "window/ToolTips.h"

#include <algorithm>
#include <exception>

namespace Component {

namespace {

// The pane constructed last; current() gives null before the first one exists and after that one
// is destroyed.
EffectTimeSettingComponent* currentWindow = nullptr;
// When set, it replaces the name dialog in askPresetName and has to follow the same contract: fill
// name and label, and return false to cancel.
EffectTimeSettingComponent::PresetNameQuestion presetNameQuestion;

// How long the window's notices stay.
constexpr std::int32_t kNoticeMilliseconds = 3000;

// A setting of zero or less falls back to 22, so the bar keeps a usable height; a setting of 30 is
// taken as it is.
std::int32_t titleBarHeight()
{
    return Setting::SettingItemHeight.get() > 0 ? Setting::SettingItemHeight.get() : 22;
}

std::wstring effectText(const std::wstring& text)
{
    return Translate::TranslateService::getText(Translate::TranslateService::Table::Effect, text);
}

// An item without a movement counts as having no time control, so callers need not test the
// pointer themselves.
bool hasTimeControl(const Effect::EffectItemNumber& item)
{
    return item.movement != nullptr && item.movement->timeControl != 0;
}

// The first number item of effect whose movement has time control.
Effect::EffectItemNumber* firstTimeControlled(const Effect::EffectBase& effect)
{
    for (Effect::EffectItem* entry : effect.items) {
        // The cast yields null for items of other kinds, which are skipped; among the rest the
        // order in effect.items decides.
        auto* number = dynamic_cast<Effect::EffectItemNumber*>(entry);
        if (number != nullptr && hasTimeControl(*number))
            return number;
    }
    return nullptr;
}

// Returns false when the user cancels. name and label go in as well as out, so a second call
// starts from what was entered before.
bool askPresetName(std::wstring& name, std::wstring& label, const std::vector<std::wstring>& labels)
{
    if (presetNameQuestion)
        return presetNameQuestion(name, label, labels);
    Dialog::DialogTemplate dialog(L"プリセットを作成 - 時間制御");
    return Dialog::InputNameLabelDialog::show(dialog, L"プリセット名", name, label, labels);
}

} // namespace

// header and control are built from headerHeight, so it must be declared before them: members are
// initialised in the order of declaration, not in the order written here. registerListeners hands
// out self_ and therefore waits for the body.
EffectTimeSettingComponent::EffectTimeSettingComponent()
    : Window::WindowClientRenderTarget(L"時間制御編集", "Window.setting.time",
                                       Window::defaultLayouts[Window::Layout::TimeEditor]),
      headerHeight(titleBarHeight()),
      binding_(std::make_unique<::System::Config::Binding>(config_, Setting::SettingServiceSystem::getMainIni())),
      self_(std::make_shared<EffectTimeSettingComponent*>(this)),
      header(paneArea, headerHeight, *this),
      control(paneArea, 0, headerHeight, 0, 0, this)
{
    contextMenu = true;
    registerListeners();
    updateHeader();
    currentWindow = this;
}

// Setting the shared pointer's content to null comes first, so a callback arriving from then on
// finds no pane. currentWindow is cleared only if it still names this pane, as a newer one may
// have taken its place.
EffectTimeSettingComponent::~EffectTimeSettingComponent()
{
    *self_ = nullptr;
    if (currentWindow == this)
        currentWindow = nullptr;
    // The binding was built on config_, so it is released here, while config_ still exists.
    binding_.reset();
}

EffectTimeSettingComponent* EffectTimeSettingComponent::current()
{
    return currentWindow;
}

void EffectTimeSettingComponent::setPresetNameQuestion(PresetNameQuestion question)
{
    presetNameQuestion = std::move(question);
}

// Without an event service nothing is registered, and the pane then does not follow the focus.
void EffectTimeSettingComponent::registerListeners()
{
    Event::EventService* hub = getEventService();
    if (hub == nullptr)
        return;
    // The callbacks hold a weak pointer instead of this, so they may stay in the hub after the
    // pane is gone: pane() then returns null and they do nothing.
    std::weak_ptr<EffectTimeSettingComponent*> weak = self_;
    auto pane = [weak]() -> EffectTimeSettingComponent* {
        const std::shared_ptr<EffectTimeSettingComponent*> held = weak.lock();
        return held ? *held : nullptr;
    };
    hub->add<Event::EventService::FocusObject>([pane](const std::shared_ptr<Edit::Object>& object) {
        if (EffectTimeSettingComponent* self = pane())
            self->followFocus(object);
    });
    hub->add<Event::EventService::CursorFrame>([pane](std::int32_t frame) {
        if (EffectTimeSettingComponent* self = pane())
            self->control.updateFrameCursor(frame);
    });
    // Focus and cursor are read back from the new current scene. The cursor is set again after
    // followFocus because that returns before doing so when it finds no item.
    hub->add<Event::EventService::CurrentScene>([pane](std::int32_t) {
        EffectTimeSettingComponent* self = pane();
        if (self == nullptr)
            return;
        self->followFocus(self->focusObject());
        self->control.updateFrameCursor(self->cursorFrame());
    });
}

// Gives null without an edit service. With one, it relies on there being a current scene, as
// cursorFrame does.
std::shared_ptr<Edit::Object> EffectTimeSettingComponent::focusObject() const
{
    Edit::EditService* edit = getEditService();
    return edit != nullptr ? edit->getCurrentScene()->getFocusObject() : nullptr;
}

std::int32_t EffectTimeSettingComponent::cursorFrame() const
{
    Edit::EditService* edit = getEditService();
    return edit != nullptr ? edit->getCurrentScene()->cursorFrame : 0;
}

// ---- the target ----

void EffectTimeSettingComponent::followFocus(const std::shared_ptr<Edit::Object>& object)
{
    // effect stays null for a hidden pane, a null object or an empty chain, and the code below
    // then unbinds the editor. So a focus change while the pane is hidden drops the target.
    std::shared_ptr<Effect::EffectBase> effect;
    if (!isHidden() && object && !object->effects.empty()) {
        effect = object->effects[0];
        // An input effect in front is passed over for the one behind it: [Input, Output] looks at
        // the second, [Input] alone at none. Later effects are not searched here; the target menu
        // lists those.
        if (effect && effect->type == Effect::EffectType::Input)
            effect = object->effects.size() > 1 ? object->effects[1] : nullptr;
    }
    Effect::EffectItemNumber* item = effect ? firstTimeControlled(*effect) : nullptr;
    if (item == nullptr) {
        // The title is redrawn only if clearTarget reports that it let go of a target.
        if (control.clearTarget())
            updateHeader();
        return;
    }
    control.setTarget(object, effect, item);
    control.updateFrameCursor(cursorFrame());
    updateHeader();
}

// Binds an item picked elsewhere, even while the pane is hidden, which followFocus would not do.
// The owning effect is found by looking for the item's pointer in the object's effects; if none
// holds it, the present target stays.
void EffectTimeSettingComponent::setTarget(const std::shared_ptr<Edit::Object>& object, Effect::EffectItemNumber* item)
{
    if (!object || item == nullptr)
        return;
    std::shared_ptr<Effect::EffectBase> owner;
    for (const std::shared_ptr<Effect::EffectBase>& effect : object->effects) {
        if (effect && std::find(effect->items.begin(), effect->items.end(), item) != effect->items.end()) {
            owner = effect;
            break;
        }
    }
    if (!owner)
        return;
    control.setTarget(object, owner, item);
    control.updateFrameCursor(cursorFrame());
    updateHeader();
    // close() on a hidden pane lays out its area, shows it and redraws the
    // main window.
    if (isHidden())
        close();
}

// A null changed means that any object may have been edited, so the bound one is checked whatever
// it is. Otherwise only a change of the bound object matters.
void EffectTimeSettingComponent::refreshTarget(const std::shared_ptr<Edit::Object>& changed)
{
    if (changed && (!control.hasTarget() || control.object != changed))
        return;
    // Copies, so that the object and effect stay alive to the end of this method even when
    // clearTarget lets go of them.
    const std::shared_ptr<Edit::Object> object = control.object;
    const std::shared_ptr<Effect::EffectBase> effect = control.effect;
    Effect::EffectItemNumber* item = control.item;
    // The order matters: item is read by hasTimeControl only after its effect has been found in a
    // chain that is still placed. Losing time control ends the binding just as removal does.
    const bool valid = item != nullptr && object && object->layerIndex != -1 &&
                       std::find(object->effects.begin(), object->effects.end(), effect) != object->effects.end() &&
                       hasTimeControl(*item);
    if (valid) {
        // The curve may have been changed by the edit, so the points are loaded again from the
        // item.
        control.setControlPoints(item->timeCurve);
        control.redraw();
        updateHeader();
        return;
    }
    if (control.clearTarget())
        updateHeader();
}

std::wstring EffectTimeSettingComponent::getEntryText(const Edit::Object& object, const Effect::EffectBase& effect,
                                                      const Effect::EffectItemNumber& item)
{
    // An output effect is listed under the name of the object's first effect, which tells objects
    // apart better than the name of the output.
    const wchar_t* name = effect.name;
    if (effect.type == Effect::EffectType::Output && !object.effects.empty() && object.effects[0])
        name = object.effects[0]->name;
    std::wstring text = effectText(name) + L" [";
    const Effect::EffectItemNumberGroup* group = item.group;
    if (group != nullptr && group->linked && !group->members.empty()) {
        const auto& members = group->members;
        const auto found = std::find(members.begin(), members.end(), &item);
        // The names are rotated to begin with item: for the linked members X, Y, Z and the item Y,
        // start is 1 and the indexes run 1, 2, 0, giving "[Y,Z,X]". An item not found among the
        // members starts at 0.
        const std::size_t start = found != members.end() ? static_cast<std::size_t>(found - members.begin()) : 0;
        for (std::size_t i = 0; i < members.size(); ++i) {
            if (i > 0)
                text += L",";
            text += effectText(members[(start + i) % members.size()]->name);
        }
    } else {
        text += effectText(item.name);
    }
    return text + L"]";
}

void EffectTimeSettingComponent::updateHeader()
{
    if (!control.hasTarget()) {
        header.setTitle(Translate::TranslateService::getMenuText(L"時間制御"), Window::StyleBrushList::TextDisable);
        return;
    }
    std::wstring title = getEntryText(*control.object, *control.effect, *control.item);
    // setTarget does not ask for time control, so a bound item may have no movement; the title
    // then ends at the bracket.
    if (control.item->movement != nullptr)
        title += L" " + effectText(control.item->movement->name);
    header.setTitle(title, Window::StyleBrushList::Text);
}

// ---- menus ----

void EffectTimeSettingComponent::showTargetMenu()
{
    // Lists the items of the focused object, which need not be the object that is bound.
    const std::shared_ptr<Edit::Object> object = focusObject();
    if (!object) {
        Window::ToolTips::showAtCursor(L"設定対象のオブジェクトをフォーカスすると表示されます", kNoticeMilliseconds);
        return;
    }
    struct Entry {
        std::shared_ptr<Effect::EffectBase> effect;
        Effect::EffectItemNumber* item;
    };
    std::vector<Entry> entries;
    for (const std::shared_ptr<Effect::EffectBase>& effect : object->effects) {
        if (!effect)
            continue;
        for (Effect::EffectItem* entry : effect->items) {
            auto* number = dynamic_cast<Effect::EffectItemNumber*>(entry);
            if (number == nullptr || !hasTimeControl(*number))
                continue;
            // A linked group is listed once, at its first item.
            const Effect::EffectItemNumberGroup* group = number->group;
            // Unlinked groups and groups of one are not folded, so their items get their own
            // entries. For linked X, Y, Z only X is listed, and getEntryText names all three.
            if (group != nullptr && group->linked && group->members.size() > 1 && group->members.front() != number)
                continue;
            entries.push_back({effect, number});
        }
    }
    if (entries.empty()) {
        Window::ToolTips::showAtCursor(L"時間制御の設定対象の項目がありません", kNoticeMilliseconds);
        return;
    }
    Window::PopupMenu menu;
    for (const Entry& entry : entries) {
        // The callback holds its own copies of object and entry, so it binds what was listed even
        // if the focus has moved since.
        menu.insertItem(getEntryText(*object, *entry.effect, *entry.item),
                        [this, object, entry] {
                            control.setTarget(object, entry.effect, entry.item);
                            control.updateFrameCursor(cursorFrame());
                            updateHeader();
                        })
            .setChecked(control.object == object && control.item == entry.item);
    }
    menu.show({});
}

void EffectTimeSettingComponent::showPresetMenu()
{
    // Presets are applied to the bound curve and created from it, so without a target there is
    // nothing to offer.
    if (!control.hasTarget()) {
        Window::ToolTips::showAtCursor(L"時間制御の設定対象を選択すると表示されます", kNoticeMilliseconds);
        return;
    }
    Window::PopupMenu menu;
    if (Effect::EffectService* registry = Effect::EffectService::current()) {
        // Kept outside the loop, so the folders opened for one preset are at hand for the next
        // with the same label.
        Menu::MenuDefineBase::FolderCache folders;
        for (Effect::MovementParamsDefine* preset : registry->getMovementParamsManager().getSortedList()) {
            if (preset->hide != 0)
                continue;
            Window::BaseMenu& folder =
                Menu::MenuDefineBase::getFolderMenu(Menu::MenuDefineBase::getLabel(*preset), menu, folders);
            folder.insertItem(preset->getDisplayName(),
                              [this, params = preset->params] { control.applyPreset(params); });
        }
    }
    menu.insertSeparator();
    menu.insertItem(L"現在の設定でプリセットを作成", [this] { createPreset(); });
    menu.show({});
}

void EffectTimeSettingComponent::createPreset()
{
    Effect::EffectService* registry = Effect::EffectService::current();
    if (registry == nullptr)
        return;
    Effect::MovementParamsManager& presets = registry->getMovementParamsManager();
    std::vector<std::wstring> labels;
    // Copied into strings so that the sort below compares the text; sorting the raw pointers would
    // order them by address.
    for (const wchar_t* label : presets.getLabelList())
        labels.emplace_back(label);
    std::sort(labels.begin(), labels.end());

    std::wstring name;
    std::wstring label;
    std::wstring path;
    for (;;) {
        if (!askPresetName(name, label, labels))
            return;
        // The name "ease" gives "%Default%/ease.params", and expandVariable then replaces the
        // variable in path itself, before the file is looked for.
        path = L"%Default%/" + name + L".params";
        System::FileName::expandVariable(path);
        // "No" asks again, with the values entered.
        if (!System::FileName::exists(path) ||
            Dialog::showConfirm(L"同名のプリセットが存在しています\n上書きしますか？"))
            break;
    }
    // A failed save is reported and does not leave the method; the preset list is still loaded
    // again.
    try {
        Effect::MovementParamsDefine::saveMovementParamsFile(path, control.getControlPoints());
    } catch (const std::exception&) {
        // The file layer logged the cause where it threw.
        Dialog::showError(L"プリセットの保存に失敗しました");
    }
    // Loaded again so that the new file appears in the list; only then can find return its define.
    // The save is given just the path and the points, so the label is set on the define here.
    presets.loadMovementParams();
    if (Effect::MovementParamsDefine* saved = presets.find(name))
        saved->label = label;
}

void EffectTimeSettingComponent::createMenu(Window::PopupMenu& menu)
{
    // Adds an entry that switches a flag: values above 0 count as on and become 0, others become
    // 1. flag and redraw are captured by value, as the parameters are gone when the entry is
    // chosen.
    auto toggle = [this](Window::BaseMenu& into, const wchar_t* text, std::int32_t* flag, bool redraw) {
        into.insertItem(text,
                        [this, flag, redraw] {
                            *flag = *flag > 0 ? 0 : 1;
                            if (redraw)
                                control.redraw();
                        })
            .setChecked(*flag > 0);
    };
    toggle(menu, L"中間点の位置を表示", &displaySectionPosition, true);
    toggle(menu, L"中間点の時間を表示", &displaySectionTime, true);
    menu.insertSeparator();
    {
        // The inner scope ends options before the base class adds its own entries, which come
        // last. Its flag changes nothing that is drawn, so it asks for no redraw.
        Window::BaseMenu options(menu, L"オプション");
        toggle(options, L"時間制御の設定対象へ変更した時にウィンドウを表示", &showWindowTargetMovement, false);
    }
    Window::WindowClient::createMenu(menu);
}

// ---- layout and painting ----

void EffectTimeSettingComponent::procMove()
{
    paneArea.updateLayout();
}

void EffectTimeSettingComponent::procPaint()
{
    if (target == nullptr || isHidden())
        return;
    // Without a window service the pane's controls draw where it draws.
    for (Window::WindowControl* child : paneArea.controls) {
        // Only controls without a target of their own are given the pane's target, root and style
        // lists. This has to precede paintPaneControls, which draws them.
        if (auto* drawing = dynamic_cast<Window::WindowControlRenderTarget*>(child); drawing && !drawing->target) {
            drawing->target = target;
            drawing->root = root;
            drawing->styleBrushList = styleBrushList;
            drawing->styleBitmapList = styleBitmapList;
        }
    }
    paintPaneControls(*this, paneArea);
}

} // namespace Component
