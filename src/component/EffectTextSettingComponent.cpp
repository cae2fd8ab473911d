/*
 * Keeps a text editor bound to the text item of the focused object, and unbound while the pane is
 * hidden or the object has no such item. Focus and scene events arrive in followFocus, visibility
 * changes in setVisible, and both lead to updateTarget, which binds what findTextTarget returns.
 * The title is refreshed after the binding changes, because its colour is read from the editor.
 * The event listeners reach the pane through a shared pointer cell that the destructor empties.
 */
#include "component/EffectTextSettingComponent.h"

#include "component/PaneTitle.h"
#include "edit/EditService.h"
#include "edit/Object.h"
#include "edit/Scene.h"
#include "effect/EffectBase.h"
#include "effect/EffectItemText.h"
#include "event/EventService.h"
#include "setting/SettingService.h"
#include "setting/SettingValue.h"
#include "window/BaseMenu.h"
#include "window/PopupMenu.h"
#include "window/StyleBrushList.h"
#include "window/WindowService.h"

#include <string_view>

namespace Component {

namespace {

// Set by the constructor; the destructor clears it only while it still points to the pane being
// destroyed.
EffectTextSettingComponent* currentTextWindow = nullptr;

std::int32_t textTitleHeight()
{
    // A setting of zero or less falls back to 22, so the title row always has a height.
    return Setting::SettingItemHeight.get() > 0 ? Setting::SettingItemHeight.get() : 22;
}

std::int32_t textScrollBarSize()
{
    return Setting::ScrollBarSize.get() > 0 ? Setting::ScrollBarSize.get() : 20;
}

} // namespace

EffectTextSettingComponent::TextTarget EffectTextSettingComponent::findTextTarget(const Edit::Object* object)
{
    TextTarget found;
    if (object == nullptr || object->effects.empty() || !object->effects[0])
        return found;
    const std::shared_ptr<Effect::EffectBase>& first = object->effects[0];
    // The null test must come first, since a string view cannot be built from a null pointer. The
    // names are compared by content.
    if (first->name == nullptr || std::wstring_view(first->name) != kTextInputName)
        return found;
    for (Effect::EffectItem* entry : first->items) {
        // An entry must pass both the kind test and the cast; one that fails either is skipped and
        // the search goes on. Effect and item are set together, so callers need to test only the
        // item.
        if (entry != nullptr && entry->kind == Effect::ItemKind::Text) {
            if (auto* text = dynamic_cast<Effect::EffectItemText*>(entry)) {
                found.effect = first;
                found.item = text;
                return found;
            }
        }
    }
    return found;
}

// The initialisers depend on the declaration order: the option field gets its 0 before binding_
// reads the stored value into it, and itemHeight is ready before the layout uses it. With an
// itemHeight of 22 the text area starts at y 30, and a scroll bar of 20 leaves the editor 20 short
// of its right edge.
EffectTextSettingComponent::EffectTextSettingComponent()
    : Window::WindowClientRenderTarget(L"テキスト編集", "Window.setting.text",
                                       Window::defaultLayouts[Window::Layout::TextEditor]),
      itemHeight(textTitleHeight()),
      binding_(std::make_unique<::System::Config::Binding>(config_, Setting::SettingServiceSystem::getMainIni())),
      self_(std::make_shared<EffectTextSettingComponent*>(this)),
      header(paneArea, itemHeight, *this),
      textArea(paneArea, 8, itemHeight + 8, -8, -8),
      editor(textArea, 0, 0, -textScrollBarSize(), 0, this),
      scrollBar(textArea, editor, -textScrollBarSize(), textScrollBarSize())
{
    contextMenu = true;
    wheel = true;
    registerListeners();
    currentTextWindow = this;
}

EffectTextSettingComponent::~EffectTextSettingComponent()
{
    *self_ = nullptr;
    if (currentTextWindow == this)
        currentTextWindow = nullptr;
    // Destroying the binding writes the option, so it happens while the fields it reads still
    // exist.
    binding_.reset();
}

EffectTextSettingComponent* EffectTextSettingComponent::current()
{
    return currentTextWindow;
}

void EffectTextSettingComponent::registerListeners()
{
    Event::EventService* hub = getEventService();
    if (hub == nullptr)
        return;
    std::weak_ptr<EffectTextSettingComponent*> weak = self_;
    // Gives null in two cases: the cell is gone, or the destructor has already emptied it. Each
    // listener therefore tests the result before using it.
    auto pane = [weak]() -> EffectTextSettingComponent* {
        const std::shared_ptr<EffectTextSettingComponent*> held = weak.lock();
        return held ? *held : nullptr;
    };
    hub->add<Event::EventService::FocusObject>([pane](const std::shared_ptr<Edit::Object>& object) {
        if (EffectTextSettingComponent* self = pane())
            self->followFocus(object);
    });
    // This event brings only a number, so the focus object is asked for again.
    hub->add<Event::EventService::CurrentScene>([pane](std::int32_t) {
        if (EffectTextSettingComponent* self = pane())
            self->followFocus(self->focusObject());
    });
}

std::shared_ptr<Edit::Object> EffectTextSettingComponent::focusObject() const
{
    Edit::EditService* edit = getEditService();
    return edit != nullptr ? edit->getCurrentScene()->getFocusObject() : nullptr;
}

// ---- the target ----

void EffectTextSettingComponent::updateTarget(const std::shared_ptr<Edit::Object>& object)
{
    // A hidden pane gets an empty target, which takes the unbinding path below whatever the object
    // is.
    const TextTarget target = isHidden() ? TextTarget{} : findTextTarget(object.get());
    if (target.item != nullptr) {
        editor.setTarget(object, target.effect, target.item);
        updateHeader();
        return;
    }
    if (editor.clearTarget())
        updateHeader();
}

// While the pane is hidden, object only decides whether to show it; the binding then comes from
// setVisible, which asks for the focus object itself.
void EffectTextSettingComponent::followFocus(const std::shared_ptr<Edit::Object>& object)
{
    if (!isHidden()) {
        updateTarget(object);
        return;
    }
    // close() on a hidden pane lays out its dock area, shows it (which
    // binds it) and redraws the main window.
    if (showWindowFocusTextObject != 0 && findTextTarget(object.get()).item != nullptr)
        close();
}

void EffectTextSettingComponent::refreshText()
{
    // The reload can change the binding, so the title is updated after it.
    editor.refreshText();
    updateHeader();
}

void EffectTextSettingComponent::updateHeader()
{
    // The title text is passed back unchanged; only the colour differs.
    header.setTitle(header.title,
                    editor.isBound() ? Window::StyleBrushList::Text : Window::StyleBrushList::TextDisable);
}

void EffectTextSettingComponent::setVisible(bool visible)
{
    // The base class goes first because updateTarget reads isHidden(); in the other order a pane
    // being shown would still count as hidden and bind nothing.
    Window::WindowClientRenderTarget::setVisible(visible);
    if (visible)
        updateTarget(focusObject());
    else if (editor.clearTarget())
        updateHeader();
}

// ---- menu, layout and painting ----

void EffectTextSettingComponent::createMenu(Window::PopupMenu& menu)
{
    {
        Window::BaseMenu options(menu, L"オプション");
        // The check mark is taken when the menu is built. A click changes only the field, which
        // followFocus reads at the next focus event; the ini value is written when binding_ is
        // destroyed.
        options
            .insertItem(L"テキストオブジェクトのフォーカス時にウィンドウを表示",
                        [this] { showWindowFocusTextObject = showWindowFocusTextObject > 0 ? 0 : 1; })
            .setChecked(showWindowFocusTextObject > 0);
    }
    Window::WindowClient::createMenu(menu);
}

void EffectTextSettingComponent::procMouseWheel(std::int32_t x, std::int32_t y, std::int32_t delta)
{
    // Turns the pane's coordinates into the scroll bar's. With the pane at x 100 and the bar at
    // 480, a pointer at 50 becomes -330: it may lie outside the bar and still scroll.
    scrollBar.procMouseWheel(x + rect.x - scrollBar.unclippedRect.x, y + rect.y - scrollBar.unclippedRect.y, delta);
}

void EffectTextSettingComponent::procMove()
{
    paneArea.updateLayout();
}

void EffectTextSettingComponent::procPaint()
{
    if (target == nullptr || isHidden())
        return;
    // Without a window service the pane's controls draw where it draws.
    auto bindDrawing = [this](Window::WindowControl* child) {
        // Controls that already have a target keep it, and those of another class are passed over.
        if (auto* drawing = dynamic_cast<Window::WindowControlRenderTarget*>(child); drawing && !drawing->target) {
            drawing->target = target;
            drawing->root = root;
            drawing->styleBrushList = styleBrushList;
            drawing->styleBitmapList = styleBitmapList;
        }
    };
    for (Window::WindowControl* child : paneArea.controls)
        bindDrawing(child);
    // The scroll bar keeps its parts in an area of its own, which the loop over paneArea does not
    // reach.
    for (Window::WindowControl* child : scrollBar.ownArea.controls)
        bindDrawing(child);
    // Painting comes last, once the controls have something to draw on.
    paintPaneControls(*this, paneArea, true);
}

} // namespace Component
