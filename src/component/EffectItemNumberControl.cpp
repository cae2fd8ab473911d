/*
 * Edits one animated number: the header opens the movement menu, the sliders show the values
 * around the shown section point. Values travel from the item through updateValue, divided by the
 * item's denominator, and come back through applySliderValue, which also writes to matching items
 * of the selection. shownIndex is the state that ties both directions together, and updateSection
 * moves it when the shown point changes. A slider edit runs as beginSliderEdit, value changes,
 * endSliderEdit, so the old state is recorded before the first write. Movement and flag changes
 * open their own undo step and extend to the members of a linked group.
 */
#include "component/EffectItemNumberControl.h"

#include "component/EffectSetting.h"
#include "component/EffectTimeSettingComponent.h"
#include "component/SettingComponent.h"
#include "control/ControlPaint.h"
#include "control/SliderSetting.h"
#include "edit/EditCommand.h"
#include "edit/Object.h"
#include "edit/Scene.h"
#include "edit/UpdateSection.h"
#include "effect/EffectBase.h"
#include "effect/EffectItemNumberGroup.h"
#include "effect/MovementBase.h"
#include "effect/registry/MovementDefine.h"
#include "menu/ChoiceMenu.h"
#include "system/Log.h"
#include "system/StringHelper.h"
#include "translate/TranslateService.h"
#include "window/PopupMenu.h"
#include "window/StyleBitmapList.h"

#include <algorithm>

#include <fmt/format.h>
#include <fmt/xchar.h>

namespace Component {

namespace {

std::int32_t numberRowHeight()
{
    return SettingComponent::getItemPitch();
}

std::wstring numberEffectText(const std::wstring& text)
{
    return Translate::TranslateService::getText(Translate::TranslateService::Table::Effect, text);
}

} // namespace

// The order in the body matters: the slider ranges must be set before a value is shown, valueCount
// before getSectionIndex reads it, and shownIndex before updateValue uses it. procMove comes last
// because the choice between one and two sliders depends on valueCount. The callbacks capture
// this, so the row must stay at its address.
EffectItemNumberControl::EffectItemNumberControl(Window::WindowControl& parent,
                                                 std::shared_ptr<Effect::EffectBase> owner,
                                                 Effect::EffectItemNumber& numberItem)
    : EffectItemControl<Effect::EffectItemNumber>(parent, std::move(owner), numberItem, numberRowHeight()),
      headerButton(content, headerWidth, numberEffectText(numberItem.name)),
      sliderArea(content, headerWidth + marginWidth, 0, 0, 0),
      startSlider(sliderArea, 0, 0, 0, 0),
      endSlider(sliderArea, 0, 0, 0, 0)
{
    headerButton.clickCallback = [this](Control::ButtonControl&) { showMovementMenu(); };
    headerButton.iconClickCallback = [this](Control::ButtonControl&) { openMovementEditor(); };
    headerButton.toolTipText = getMovementText();
    const Effect::MovementBase* movement = item->movement;
    // The count of the bitmap list stands for no icon. It stays when the movement is null, or has
    // neither time control nor default settings, and the range test below then skips the lookup.
    // Time control wins when a movement has both, in the same order as openMovementEditor.
    std::size_t icon = Window::StyleBitmapList::count;
    if (movement != nullptr && movement->timeControl) {
        icon = Window::StyleBitmapList::Clock; // image 159
        headerButton.iconToolTipText = L"時間制御を編集";
    } else if (movement != nullptr && !movement->defaultParams.empty()) {
        icon = Window::StyleBitmapList::Gear; // image 154
        headerButton.iconToolTipText = L"設定値を変更";
    }
    if (icon < Window::StyleBitmapList::count && styleBitmapList != nullptr)
        headerButton.iconBitmap = styleBitmapList->get(icon);
    setupSlider(startSlider, false);
    setupSlider(endSlider, true);
    applyRange();
    valueCount = static_cast<std::int32_t>(item->values.size());
    shownIndex = getSectionIndex();
    updateValue();
    procMove();
}

// The sliders are members and are destroyed after this body has run. Their callbacks point back
// into the row, so they are cleared first and nothing the sliders raise while being torn down can
// reach a row that is partly gone.
EffectItemNumberControl::~EffectItemNumberControl()
{
    for (Control::SliderInputControl* slider : {&startSlider, &endSlider}) {
        slider->onValueChanged = nullptr;
        slider->onBeginChange = nullptr;
        slider->onEndChange = nullptr;
    }
}

void EffectItemNumberControl::setupSlider(Control::SliderInputControl& slider, bool end)
{
    // shownIndex is read when the slider changes, not when the callback is made, so the same
    // callback keeps working after updateSection. With shownIndex 1 the start slider writes value
    // 1 and the end slider value 2.
    slider.onValueChanged = [this, end](Control::SliderInputControl& changed) {
        applySliderValue(shownIndex + (end ? 1 : 0), changed.getValue());
    };
    slider.onBeginChange = [this](Control::SliderInputControl&) { beginSliderEdit(); };
    slider.onEndChange = [this](Control::SliderInputControl&) { endSliderEdit(); };
    const Control::SliderSetting& options = Control::sliderSetting();
    slider.showSliderCursor = options.sliderCursorHidden == 0;
    slider.hideCursorWhileDragging = options.slideMouseHidden != 0;
    slider.hideButtons = options.sliderButtonHidden != 0;
    if (item->zeroText != nullptr)
        slider.unsetText = item->zeroText;
    // Tab cycles through the edit fields of the panel being built.
    EffectSetting::joinBuildFocusGroup(slider.edit);
}

void EffectItemNumberControl::applyRange()
{
    // A double, so the divisions below keep their fractions even if the item stores whole numbers.
    // With a denominator of 100, a stored range of 0 to 10000 becomes 0 to 100 with a step of
    // 0.01.
    const double den = item->denominator;
    for (Control::SliderInputControl* slider : {&startSlider, &endSlider}) {
        slider->setRange(item->defaultValue / den, item->minValue / den, item->maxValue / den, 1.0 / den);
        slider->updateText();
    }
}

// Range and value are set again after the converters, so that what the sliders already show is
// rebuilt with the new conversion. Both sliders get the same converters, even while the end slider
// is hidden.
void EffectItemNumberControl::setValueConverter(Control::SliderInputControl::Converter toDisplay,
                                                Control::SliderInputControl::Converter fromDisplay, double displayStep)
{
    for (Control::SliderInputControl* slider : {&startSlider, &endSlider})
        slider->setConverter(toDisplay, fromDisplay, displayStep);
    applyRange();
    updateValue();
}

// Without a setting window the mode counts as 2. An item with three values gets two sliders in
// mode 2 but one in mode 1; with a single value it gets one slider in either mode.
bool EffectItemNumberControl::isTwoSliderMode() const
{
    const std::int32_t mode = settingWindow != nullptr ? settingWindow->sectionViewMode : 2;
    return (mode == 2 && valueCount >= 2) || (mode == 1 && valueCount == 2);
}

// With two sliders the start index stops one short of the last value, so that the end slider still
// has a value to show. For four values and shown point 3 the result is 2 with two sliders (values
// 2 and 3) and 3 with one. An empty item or a negative shown point gives 0.
std::int32_t EffectItemNumberControl::getSectionIndex() const
{
    const std::int32_t shownPoint = settingWindow != nullptr ? std::max(settingWindow->shownPoint, 0) : 0;
    const std::int32_t last = isTwoSliderMode() ? valueCount - 2 : valueCount - 1;
    return std::min(std::max(last, 0), shownPoint);
}

// Called when the shown section point may have moved. An unchanged index returns early and costs
// no repaint. Otherwise the values are updated even if the row can't be painted now, so a later
// paint shows the right ones; only the sliders are redrawn, not the header.
void EffectItemNumberControl::updateSection()
{
    const std::int32_t index = getSectionIndex();
    if (index == shownIndex)
        return;
    shownIndex = index;
    updateValue();
    if (target == nullptr || !Control::canPaint(*this))
        return;
    Control::PaintPass pass(*this);
    startSlider.procPaint();
    if (endSlider.visible)
        endSlider.procPaint();
}

// The indices pass through clampValueIndex because shownIndex rests on valueCount, taken when the
// row was made, while the item's values may have changed in number since. The marks flag the first
// and last value: with three values and shownIndex 1 in two-slider mode, the end slider shows
// value 2 and carries the end mark, as 1 + 2 equals 3.
void EffectItemNumberControl::updateValue()
{
    const double den = item->denominator;
    startSlider.setValue(item->values.at(item->clampValueIndex(shownIndex)) / den);
    startSlider.startMark = shownIndex == 0;
    startSlider.endMark = shownIndex + 1 == valueCount;
    if (isTwoSliderMode()) {
        endSlider.setValue(item->values.at(item->clampValueIndex(shownIndex + 1)) / den);
        endSlider.startMark = false;
        endSlider.endMark = shownIndex + 2 == valueCount;
    }
}

void EffectItemNumberControl::procMove()
{
    const std::int32_t width = unclippedRect.width;
    if (isTwoSliderMode()) {
        // Header and three margins come off the width, and the rest is halved. With a width of
        // 400, a header of 95 and margins of 5 this gives (400 - 15 - 95) / 2 - 1 = 144. The lower
        // bound of 1 keeps a very narrow row from producing a zero or negative width.
        const std::int32_t w = std::max(1, (width - 3 * marginWidth - headerWidth) / 2 - 1);
        startSlider.relativeRect = {0, 0, w, 0};
        endSlider.relativeRect = {-w, 0, w, 0};
        endSlider.visible = true;
    } else {
        startSlider.relativeRect = {0, 0, 0, 0};
        endSlider.visible = false;
    }
    // The base layout runs after the slider rectangles and visibility are set, so it works with
    // the new ones.
    EffectItemBaseControl::procMove();
}

std::shared_ptr<Edit::Object> EffectItemNumberControl::shownObject() const
{
    return settingWindow != nullptr ? settingWindow->shownObject : nullptr;
}

// ---- slider edits ----

void EffectItemNumberControl::applySliderValue(std::int32_t index, double value)
{
    const std::shared_ptr<Edit::Object> shown = shownObject();
    Edit::EditService* edit = getEditService();
    if (!shown || edit == nullptr || valueCount <= 0)
        return;
    // The early return for an empty valueCount also protects this clamp, whose upper bound would
    // otherwise be -1, below the lower one, which std::clamp doesn't allow.
    index = std::clamp(index, 0, valueCount - 1);
    Edit::UpdateSection scope(*edit);
    scope.updateTimeSetting = true;
    scope.notifyObject = true;
    scope.object = shown;
    const Effect::MovementBase* movement = item->movement;
    // Movement and count are taken from this row's item before the loop and serve as the reference
    // for the other objects. The row's own item is accepted without the comparison.
    const std::size_t count = item->values.size();
    applyToSelection([&](Edit::Object&, Effect::EffectItem& target) {
        auto* number = dynamic_cast<Effect::EffectItemNumber*>(&target);
        // Another object's item takes the value only with the same movement
        // and value count.
        if (number == nullptr || (number != item && (number->movement != movement || number->values.size() != count)))
            return;
        number->setValue(value, index);
    });
    // Sent once, for the shown object's item, after the whole selection has taken the value.
    notifyItemChanged(*owner, &scope, shown.get(), owner, *item);
}

// Records the old state before the slider writes anything. The row's own effect is pushed even
// when no object is shown; the effects of the other selected objects follow, and the test against
// owner keeps it from being pushed twice. The list may include effects that applySliderValue later
// skips because their movement differs; commitUndo drops those as unchanged.
void EffectItemNumberControl::beginSliderEdit()
{
    Undo::UndoService* undo = getUndoService();
    if (undo == nullptr)
        return;
    undo->beginUndo();
    undo->pushEffectUpdate(owner);
    const std::shared_ptr<Edit::Object> shown = shownObject();
    Edit::EditService* edit = getEditService();
    if (!shown || edit == nullptr)
        return;
    for (const auto& other : edit->getCurrentScene()->selection.getSameEffectList(*shown, *owner))
        if (other && other != owner)
            undo->pushEffectUpdate(other);
}

// Closes the group opened by beginSliderEdit. Without an undo service both do nothing, and the
// slider still edits the value.
void EffectItemNumberControl::endSliderEdit()
{
    // Only items whose state changed are kept: a drag back to the start
    // leaves no step.
    if (Undo::UndoService* undo = getUndoService())
        undo->commitUndo();
}

// ---- movements ----

std::wstring EffectItemNumberControl::getMovementText() const
{
    const Effect::MovementBase* movement = item->movement;
    if (movement == nullptr)
        return {};
    std::wstring text = numberEffectText(movement->name);
    // Both lists are tested, since the movement may define settings while the item holds none, and
    // front on an empty list is undefined. The format gives six decimals: 0.5 reads " : 0.500000".
    if (!movement->defaultParams.empty() && !item->movementParams.empty())
        text += fmt::format(L" : {:f}", item->movementParams.front());
    return text;
}

void EffectItemNumberControl::showMovementMenu()
{
    Window::PopupMenu menu;
    createMovementMenu(menu);
    menu.show({});
}

void EffectItemNumberControl::createMovementMenu(Window::BaseMenu& menu)
{
    Menu::createMovementMenu(menu, *item, [this](Effect::MovementDefine& define) { updateMovement(define); });
    const Effect::MovementBase* movement = item->movement;
    if (movement == nullptr)
        return;
    bool separated = false;
    // Puts a separator before the first option only, so a movement that offers none leaves no
    // stray line. The menu entry copies flag because it runs after this call of the lambda has
    // ended.
    auto option = [&](const wchar_t* text, std::uint32_t flag) {
        if (!separated)
            menu.insertSeparator();
        separated = true;
        menu.insertItem(text, [this, flag] { updateMovementFlag(flag); }).setChecked((item->flags & flag) != 0);
    };
    // A negative default means the movement doesn't offer the option; 0 and above make it
    // available.
    if (movement->accelerateDefault >= 0)
        option(L"加速", Effect::EffectItemNumber::accelerate);
    if (movement->decelerateDefault >= 0)
        option(L"減速", Effect::EffectItemNumber::decelerate);
    // Offered only for a default of exactly 0 or 1, and only when the movement's valueCount is
    // negative.
    if ((movement->twoPointDefault == 0 || movement->twoPointDefault == 1) && movement->valueCount < 0)
        option(L"中間点無視", Effect::EffectItemNumber::twoPoint);
    // The entries below hold their own reference to this object, so they act on the one shown when
    // the menu was built, even if the window shows another by the time one is picked.
    const std::shared_ptr<Edit::Object> shown = shownObject();
    if (!movement->defaultParams.empty()) {
        menu.insertSeparator();
        if (!item->movementParams.empty()) {
            // The fixed text is translated, the value kept as it is.
            const std::wstring text = Translate::TranslateService::getMenuText(L"設定") +
                                      fmt::format(L" : {:f}", item->movementParams.front());
            menu.insertItem(text, [this, shown] {
                if (shown)
                    Edit::EditCommand::showMovementValueDialog(shown, *item);
            });
        }
    }
    if (Effect::EffectItemNumberGroup* group = item->group) {
        menu.insertSeparator();
        // The entry captures the group and the row as plain pointers, so both must outlive the
        // menu.
        menu.insertItem(
                std::wstring(Translate::TranslateService::getMenuText(L"グループ化")) + L" " + group->getGroupName(),
                [this, shown, group] {
                    if (shown)
                        Edit::EditCommand::toggleMovementGroup(shown, *group, *item);
                })
            .setChecked(group->linked);
    }
}

namespace {

// The shared pointer of an object of the scene's selection (or the shown
// object).
std::shared_ptr<Edit::Object> holderOf(const Edit::Object& object, const std::shared_ptr<Edit::Object>& shown,
                                       const Edit::Scene& scene)
{
    // applyToSelection hands out plain references, while the undo service takes a shared pointer.
    // Objects are matched by address; an object that is neither shown nor selected gives an empty
    // pointer, and the callers then skip its undo record.
    if (shown.get() == &object)
        return shown;
    for (const auto& selected : scene.selection.objects)
        if (selected.get() == &object)
            return selected;
    return nullptr;
}

} // namespace

// Gives the movement to this item and the same item of the selected objects. Unlike a slider edit,
// it doesn't ask for an equal movement or value count, because both are replaced here.
void EffectItemNumberControl::updateMovement(Effect::MovementDefine& define)
{
    const std::shared_ptr<Edit::Object> shown = shownObject();
    Edit::EditService* edit = getEditService();
    if (!shown || edit == nullptr)
        return;
    const Effect::MovementBase* movement = define.prototype.get();
    System::Log::info("Component::EffectItemNumberControl::updateMovement", "set move type [%s] layer=%d frame=%d",
                      System::toUtf8String(movement->name).c_str(), shown->layerIndex, shown->start);
    {
        Edit::UpdateSection scope(*edit);
        scope.updateEffect = true;
        scope.updateTimeSetting = true;
        scope.updateColorSetting = true;
        scope.updateTextSetting = true;
        scope.notifyObject = true;
        scope.object = shown;
        scope.beginUndo();
        Undo::UndoService* undo = getUndoService();
        applyToSelection([&](Edit::Object& object, Effect::EffectItem& target) {
            auto* number = dynamic_cast<Effect::EffectItemNumber*>(&target);
            // Movements are compared by address. An item that already has this one is skipped, so
            // picking the current movement again doesn't reset its values or settings to the
            // defaults.
            if (number == nullptr || number->movement == movement)
                return;
            // Must come before the changes below, as the undo step has to hold the object's old
            // state.
            if (undo != nullptr)
                if (const auto holder = holderOf(object, shown, *scope.scene))
                    undo->pushObjectSection(holder);
            // In a linked group the members share one movement, so the change reaches them all and
            // not just the item that was picked.
            std::vector<Effect::EffectItemNumber*> changed = {number};
            if (number->group != nullptr && number->group->linked)
                changed = number->group->members;
            for (Effect::EffectItemNumber* member : changed) {
                member->setMovement(movement);
                // A run of n sections has n + 1 points, so three sections ask for four values. The
                // movement is set first and its defaults applied last, once the values have been
                // resized.
                member->resizeValues(object.getSectionCount() + 1);
                member->applyMovementDefaults(object);
            }
        });
        // Within the scope: the window shows its new target after the
        // refresh.
        if (movement->timeControl) {
            // The time window is moved to this item only if it exists and its setting to follow
            // movement changes is on.
            EffectTimeSettingComponent* timeWindow = EffectTimeSettingComponent::current();
            if (timeWindow != nullptr && timeWindow->showWindowTargetMovement > 0)
                timeWindow->setTarget(shown, item);
        }
    }
}

// Flips one option on this item and on the same item of the selected objects that use the same
// movement. The new state is worked out once, from this row's item, before the loop changes
// anything.
void EffectItemNumberControl::updateMovementFlag(std::uint32_t flag)
{
    const std::shared_ptr<Edit::Object> shown = shownObject();
    Edit::EditService* edit = getEditService();
    if (!shown || edit == nullptr)
        return;
    System::Log::info("Component::EffectItemNumberControl::updateMovementFlag",
                      "toggle move flag [%d] layer=%d frame=%d", static_cast<int>(flag), shown->layerIndex,
                      shown->start);
    Edit::UpdateSection scope(*edit);
    scope.updateEffect = true;
    scope.updateTimeSetting = true;
    scope.updateColorSetting = true;
    scope.updateTextSetting = true;
    scope.notifyObject = true;
    scope.object = shown;
    scope.beginUndo();
    Undo::UndoService* undo = getUndoService();
    const Effect::MovementBase* movement = item->movement;
    // Every touched item takes the focused item's new state.
    const bool on = (item->flags & flag) == 0;
    applyToSelection([&](Edit::Object& object, Effect::EffectItem& target) {
        auto* number = dynamic_cast<Effect::EffectItemNumber*>(&target);
        // An option is only meaningful for the movement whose menu offered it, so items with
        // another movement are left alone.
        if (number == nullptr || number->movement != movement)
            return;
        if (undo != nullptr)
            if (const auto holder = holderOf(object, shown, *scope.scene))
                undo->pushObjectSection(holder);
        std::vector<Effect::EffectItemNumber*> changed = {number};
        if (number->group != nullptr && number->group->linked)
            changed = number->group->members;
        for (Effect::EffectItemNumber* member : changed) {
            // Members already in the wanted state are skipped, which makes the flip below a plain
            // set or clear. If the option is being turned on and one of three members has it
            // already, only the other two change and are resized.
            if (((member->flags & flag) != 0) == on)
                continue;
            member->flags ^= flag;
            member->resizeValues(object.getSectionCount() + 1);
        }
    });
}

// Follows the icon chosen in the constructor: time control first, then the settings dialog. With
// no time window present the click does nothing. Unlike updateMovement, it ignores the window's
// follow setting, because here the user asked for the editor.
void EffectItemNumberControl::openMovementEditor()
{
    const std::shared_ptr<Edit::Object> shown = shownObject();
    const Effect::MovementBase* movement = item->movement;
    if (!shown || movement == nullptr)
        return;
    if (movement->timeControl) {
        if (EffectTimeSettingComponent* timeWindow = EffectTimeSettingComponent::current())
            timeWindow->setTarget(shown, item);
    } else if (!movement->defaultParams.empty()) {
        Edit::EditCommand::showMovementValueDialog(shown, *item);
    }
}

} // namespace Component
