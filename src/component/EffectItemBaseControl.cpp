/*
 * Gives the rows of the object setting window their placement, hover and click behaviour, and the
 * way a changed value reaches the edited items. A concrete control supplies its item through
 * getItem, and everything that writes starts from there. commit stores a value with undo and
 * notice and then copies it to matching items of the selection, while applyToSelection leaves
 * storing and undo to its callback. Both find the counterpart in another effect by list index and
 * then check its kind and name.
 */
#include "component/EffectItemBaseControl.h"

#include "component/EffectSetting.h"
#include "component/SettingComponent.h"
#include "control/ControlPaint.h"
#include "edit/Object.h"
#include "edit/Scene.h"
#include "edit/UpdateSection.h"
#include "effect/EffectBase.h"
#include "effect/EffectItem.h"
#include "effect/EffectItemNumber.h"
#include "setting/SettingService.h"
#include "system/Exception.h"
#include "undo/UndoService.h"
#include "window/StyleBrushList.h"
#include "window/WindowMouseService.h"

#include <algorithm>
#include <typeinfo>

namespace Component {

namespace {

// A "Layout" value of the style settings with no default; without a setting
// service (tools) the shipped value.
std::int32_t requiredLayoutValue(const char* key, std::int32_t shipped)
{
    // The shipped value stands in for an absent service, not for an absent key: with a service, a
    // missing key throws.
    Setting::SettingService* settings = Setting::SettingService::current();
    if (settings == nullptr)
        return shipped;
    return settings->layout.findValue(key).toInt();
}

// The index of item in effect's item list, or -1.
std::ptrdiff_t itemIndex(const Effect::EffectBase& effect, const Effect::EffectItem* item)
{
    // Compares addresses, so an equal item belonging to another effect is not found.
    const auto found = std::find(effect.items.begin(), effect.items.end(), item);
    return found == effect.items.end() ? -1 : found - effect.items.begin();
}

// The item of other at index when it has the kind and name of item; else null.
Effect::EffectItem* sameItem(const Effect::EffectBase& other, std::ptrdiff_t index, const Effect::EffectItem& item)
{
    // The sign is tested before the cast, because -1 from itemIndex would turn into a huge
    // unsigned index.
    if (index < 0 || static_cast<std::size_t>(index) >= other.items.size())
        return nullptr;
    Effect::EffectItem* candidate = other.items[static_cast<std::size_t>(index)];
    if (candidate == nullptr || candidate->kind != item.kind || candidate->name != item.name)
        return nullptr;
    return candidate;
}

} // namespace

void notifyItemChanged(Effect::EffectBase& effect, Edit::UpdateSection* scope, Edit::Object* object,
                       const std::shared_ptr<Effect::EffectBase>& owner, Effect::EffectItem& item)
{
    if (!item.notifyChange)
        return;
    Effect::ItemEvent event;
    event.type = 1;
    event.scope = scope;
    event.object = object;
    event.effect = owner;
    // The item's address travels as an integer, so a receiver has to cast it back and may use it
    // only while the item exists.
    event.value = reinterpret_cast<std::intptr_t>(&item);
    effect.itemEvent(event);
}

std::int32_t validChoice(const Effect::EffectItemSelect::SharedList* list, std::int32_t value)
{
    // With keys 2, 5 and 9, a value of 5 stays and 7 becomes 2. Without a list there is nothing to
    // check against, and the value passes unchanged.
    if (list == nullptr || list->hasValue(value))
        return value;
    return list->firstValue();
}

// Members are initialised in declaration order, so marginWidth and controlArea must stay declared
// before content, which is built from both.
EffectItemBaseControl::EffectItemBaseControl(Window::WindowControl& parent, std::shared_ptr<Effect::EffectBase> owner,
                                             std::int32_t height)
    : Window::WindowControlRenderTarget(parent, 0, 0, 0, height),
      owner(std::move(owner)),
      settingWindow(SettingComponent::current()),
      headerWidth(requiredLayoutValue("SettingItemHeaderWidth", 120)),
      marginWidth(requiredLayoutValue("SettingItemMarginWidth", 4)),
      controlArea(*this),
      content(controlArea, marginWidth, 0, -marginWidth, -2)
{
}

EffectItemBaseControl::~EffectItemBaseControl()
{
    // Callbacks may capture this, as the one from setUpdateEvent does, so they are dropped while
    // the base members still exist.
    clickCallback = nullptr;
    hoverCallback = nullptr;
}

Effect::EffectItem* EffectItemBaseControl::getItem()
{
    return nullptr;
}

void EffectItemBaseControl::updateFile(const std::wstring&)
{
    throw System::makeException("Component::EffectItemBaseControl::updateFile", "not implement.", nullptr);
}

void EffectItemBaseControl::updateSection() {}

void EffectItemBaseControl::updateValue() {}

void EffectItemBaseControl::updatePosition()
{
    // The base call yields the full row, which the fractions then cut. A row at x 10 with width
    // 201 and a split at 0.5 ends its left control at 110 and starts the right one at 110; both
    // edges use the same width and rounding, so neighbours meet without a gap.
    Window::WindowControl::updatePosition();
    const Rect outer = unclippedRect;
    const std::int32_t width = std::max(outer.width, 0);
    const std::int32_t left = outer.x + static_cast<std::int32_t>(static_cast<float>(width) * startFraction);
    const std::int32_t right = outer.x + static_cast<std::int32_t>(static_cast<float>(width) * endFraction);
    setRect(left, outer.y, right, std::max(outer.y + outer.height, outer.y));
}

void EffectItemBaseControl::procMove()
{
    controlArea.updateLayout();
}

void EffectItemBaseControl::paintBackground()
{
    if (target == nullptr || styleBrushList == nullptr)
        return;
    // The owner is tested first because a null owner would otherwise match a null selectedEffect
    // and paint as selected.
    if (owner && owner.get() == EffectSettingSelect::selectedEffect) {
        fillRect(2, 2, unclippedRect.width - 2, unclippedRect.height - 2,
                 Control::styleBrush(*this, Window::StyleBrushList::GroupingSelect));
        return;
    }
    fillRect(0, 0, unclippedRect.width, unclippedRect.height,
             Control::styleBrush(
                 *this, WindowMouse::hover ? Window::StyleBrushList::GroupingHover : Window::StyleBrushList::Grouping));
}

void EffectItemBaseControl::procPaint()
{
    if (target == nullptr || !Control::canPaint(*this))
        return;
    Control::PaintPass pass(*this);
    if (clickCallback && WindowMouse::hover)
        paintBackground();
    for (Window::WindowControl* child : controlArea.controls)
        child->procPaint();
}

void EffectItemBaseControl::procMouseDown(std::int32_t x, std::int32_t y)
{
    if (!clickCallback)
        return;
    // The drag starts before the callback, which comes last so that no member is used after it
    // returns.
    if (mouseService != nullptr)
        mouseService->beginDrag(x, y, Window::WindowMouseService::CursorArrow);
    clickCallback();
}

void EffectItemBaseControl::procMouseEnter()
{
    // Without a click callback the row has no hover background, so there is nothing to repaint.
    if (clickCallback)
        procPaint();
}

void EffectItemBaseControl::procMouseLeave()
{
    if (clickCallback)
        procPaint();
}

void EffectItemBaseControl::procMouseHover()
{
    if (hoverCallback)
        hoverCallback();
}

void EffectItemBaseControl::setUpdateEvent()
{
    // Replaces an earlier hover callback. The owner is read when the pointer hovers, not when this
    // is set.
    hoverCallback = [this] {
        if (!owner)
            return;
        Effect::ItemEvent event;
        event.type = 100;
        owner->itemEvent(event);
    };
}

// The scope must already be open. Nothing in it is touched when the control has no item or owner.
// The order matters: the undo group opens first, each effect is pushed before its item is stored
// so that the old value is recorded, and the notice follows the store so that the effect sees the
// new value.
void EffectItemBaseControl::commit(Edit::UpdateSection& scope,
                                   const std::function<void(Effect::EffectItem& item)>& store)
{
    Effect::EffectItem* own = getItem();
    if (own == nullptr || !owner)
        return;
    const std::shared_ptr<Edit::Object> shown = settingWindow ? settingWindow->shownObject : nullptr;
    scope.updateTimeSetting = true;
    scope.notifyObject = true;
    scope.object = shown;
    scope.beginUndo();
    Undo::UndoService* undo = Undo::UndoService::current();
    if (undo != nullptr)
        undo->pushEffectUpdate(owner);
    store(*own);
    notifyItemChanged(*owner, &scope, shown.get(), owner, *own);
    if (!shown || !scope.scene || scope.scene->selection.objects.empty())
        return;
    // Taken after the notice, so it matches the item list as the effect's handler left it.
    const std::ptrdiff_t index = itemIndex(*owner, own);
    for (const auto& other : scope.scene->selection.getSameEffectList(*shown, *owner)) {
        // The own item is already stored; skipping its effect avoids a second undo push and store.
        if (!other || other == owner)
            continue;
        // Only an item of exactly the own item's class takes the value.
        Effect::EffectItem* target = sameItem(*other, index, *own);
        // Stricter than the dynamic_cast in commitValue, which would also accept a derived class,
        // such as a check button where the own item is a plain check.
        if (target == nullptr || typeid(*target) != typeid(*own))
            continue;
        if (undo != nullptr)
            undo->pushEffectUpdate(other);
        store(*target);
    }
}

// The shown item goes to f first, whatever its class and even without an edit service. The copies
// that follow are limited to number items, so f must cope with both cases.
void EffectItemBaseControl::applyToSelection(
    const std::function<void(Edit::Object& object, Effect::EffectItem& item)>& f)
{
    Effect::EffectItem* own = getItem();
    const std::shared_ptr<Edit::Object> shown = settingWindow ? settingWindow->shownObject : nullptr;
    if (own == nullptr || !shown || !owner)
        return;
    f(*shown, *own);
    Edit::EditService* edit = getEditService();
    if (edit == nullptr)
        return;
    const Edit::Scene& scene = *edit->getCurrentScene();
    if (scene.selection.objects.empty())
        return;
    const std::ptrdiff_t index = itemIndex(*owner, own);
    auto pairs = scene.selection.getSameEffectDefineList(*shown, *owner);
    for (const auto& [object, effect] : pairs) {
        // Skips by object rather than by effect, so f does not run twice on the shown object.
        if (!object || !effect || object == shown)
            continue;
        Effect::EffectItem* target = sameItem(*effect, index, *own);
        if (target != nullptr && dynamic_cast<Effect::EffectItemNumber*>(target) != nullptr)
            f(*object, *target);
    }
    pairs.clear();
}

} // namespace Component
