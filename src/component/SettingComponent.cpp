/*
 * Shows the settings of one object as effect panels in a scrolled strip below a fixed header. Hub
 * notifications arrive in setObject, setFrame and onObjectChanged. For a new object the order is
 * section position, panels, layout, scroll range and then painting, because later steps read
 * shownPoint, the panels or contentHeight. Replaced panels are hidden at once and freed by a
 * posted command, since one of their own handlers may still be running. Other threads read the
 * shown object and point through a copy guarded by a mutex.
 */
#include "component/SettingComponent.h"

#include "control/SliderInputControl.h"
#include "dialog/SliderSettingDialog.h"
#include "edit/Object.h"
#include "edit/Scene.h"
#include "edit/UpdateSection.h"
#include "effect/EffectBase.h"
#include "event/EventService.h"
#include "platform/MainDispatcher.h"
#include "setting/SettingService.h"
#include "setting/SettingValue.h"
#include "window/BaseMenu.h"
#include "window/PopupMenu.h"
#include "window/StyleBrushList.h"
#include "window/WindowMouseService.h"

#include <algorithm>

namespace Component {

namespace {

SettingComponent* currentWindow = nullptr;

std::int32_t scrollBarSize()
{
    return Setting::ScrollBarSize.get() > 0 ? Setting::ScrollBarSize.get() : 20;
}

// "SettingHeaderHeight" of the style's "Layout" section: required, an
// integer (the configuration error otherwise). Without a setting service
// (tools) the shipped value.
std::int32_t settingHeaderHeight()
{
    Setting::SettingService* settings = Setting::SettingService::current();
    if (settings == nullptr)
        return 24;
    return settings->layout.findValue("SettingHeaderHeight").toInt();
}

// Takes every control of area (and of the areas inside them) out of the
// mouse targets and out of sight.
void retireArea(Window::ControlArea& area)
{
    // The controls stay in their areas' lists, which go together with the panel that holds them.
    // Nothing is erased here, so the loop can walk the list directly.
    for (Window::WindowControl* control : area.controls) {
        control->leaveTargetList();
        control->visible = false;
        if (auto* item = dynamic_cast<EffectItemBaseControl*>(control))
            retireArea(item->controlArea);
        if (auto* row = dynamic_cast<EffectSettingHeader*>(control))
            retireArea(row->controlArea);
    }
}

} // namespace

SettingComponent::SettingComponent()
    : Window::WindowClientRenderTarget(L"オブジェクト設定", "Window.setting",
                                       Window::defaultLayouts[Window::Layout::Setting]),
      headerHeight(settingHeaderHeight()),
      binding_(std::make_unique<::System::Config::Binding>(config_, Setting::SettingServiceSystem::getMainIni())),
      self_(std::make_shared<SettingComponent*>(this)),
      strip(paneArea, 0, headerHeight, -scrollBarSize(), 0),
      panelArea(strip),
      header(*this, paneArea, 0, 0, -scrollBarSize(), headerHeight),
      scrollBar(paneArea, -scrollBarSize(), 0, scrollBarSize())
{
    contextMenu = true;
    rightButton = true;
    wheel = true;
    // The step is two rows, for example 48 pixels with a SettingItemHeight of 22, and is set once
    // at construction.
    scrollBar.step = 2 * getItemPitch();
    scrollBar.changeCallback = [this](Control::ScrollBarControl&, int position) { scrollTo(position); };
    registerListeners();
    currentWindow = this;
}

SettingComponent::~SettingComponent()
{
    *self_ = nullptr;
    // The pane built last is the current one, so an older pane that ends later must not clear a
    // newer one's registration.
    if (currentWindow == this)
        currentWindow = nullptr;
    // The panels are freed in the destructor body, while the areas and drawing members they refer
    // to still exist. Dropping the retired batches also turns their posted commands into no-ops,
    // as those hold weak references.
    panels.clear();
    retiredPanels_.clear();
    binding_.reset();
}

SettingComponent* SettingComponent::current()
{
    return currentWindow;
}

std::int32_t SettingComponent::getItemPitch()
{
    return Setting::SettingItemHeight.get() > 0 ? Setting::SettingItemHeight.get() + 2 : 24;
}

void SettingComponent::registerListeners()
{
    Event::EventService* hub = getEventService();
    if (hub == nullptr)
        return;
    std::weak_ptr<SettingComponent*> weak = self_;
    // Looks the pane up when a notification fires, not when the listener is registered. It yields
    // null once the destructor has cleared the cell, and the listeners then return without doing
    // anything.
    auto pane = [weak]() -> SettingComponent* {
        const std::shared_ptr<SettingComponent*> held = weak.lock();
        return held ? *held : nullptr;
    };
    hub->add<Event::EventService::CursorFrame>([pane](std::int32_t frame) {
        if (SettingComponent* self = pane())
            self->setFrame(frame);
    });
    hub->add<Event::EventService::FocusObject>([pane](const std::shared_ptr<Edit::Object>& object) {
        if (SettingComponent* self = pane())
            self->setObject(object);
    });
    hub->add<Event::EventService::CurrentScene>([pane](std::int32_t) {
        SettingComponent* self = pane();
        if (self == nullptr || self->getEditService() == nullptr)
            return;
        const std::shared_ptr<Edit::Scene> scene = self->getEditService()->getCurrentScene();
        // The object goes first so that the frame is applied to the new one. setFrame is still
        // needed when the focus object is unchanged, because setObject then returns at once.
        self->setObject(scene->getFocusObject());
        self->setFrame(scene->cursorFrame);
    });
    hub->add<Event::EventService::ObjectsChanged>([pane](const std::shared_ptr<Edit::Object>& object) {
        if (SettingComponent* self = pane())
            self->onObjectChanged(object);
    });
}

// ---- what the window shows ----

namespace {

std::int32_t cursorFrameOf(Edit::EditService* edit)
{
    return edit != nullptr ? edit->getCurrentScene()->cursorFrame : 0;
}

} // namespace

void SettingComponent::setObject(const std::shared_ptr<Edit::Object>& object)
{
    // Changes within the object already shown do not pass here; they arrive through
    // onObjectChanged.
    if (object == shownObject)
        return;
    // The empty state is published before the new object is taken up, so during the change a
    // reader on another thread gets either nothing or the new object with its own point, not a mix
    // of old and new.
    shownObject.reset();
    contentHeight = 0;
    clearPanels();
    shownPoint = -1;
    nearestPoint = -1;
    sectionCount = 0;
    publishShown();
    updateScroll(0);
    if (object) {
        shownObject = object;
        // The point must be known before the panels are built, and the layout must run before
        // updateScroll, which takes its range from contentHeight.
        updateSectionPosition(cursorFrameOf(getEditService()));
        rebuildPanels();
        layoutPanels();
        updateScroll(0);
    }
    procMove();
    // This pass stays open to the end of the function, so the header update and procPaint, which
    // opens a pass of its own, run inside it.
    const DrawPass pass(*this);
    header.update();
    procPaint();
}

void SettingComponent::setFrame(std::int32_t frame)
{
    if (!shownObject)
        return;
    const DrawPass pass(*this);
    // The result is ignored on purpose of the redraw: the items are updated for a new frame even
    // when the shown point stays the same.
    updateSectionPosition(frame);
    redrawItems();
    setSectionGauge(frame);
}

void SettingComponent::onObjectChanged(const std::shared_ptr<Edit::Object>& object)
{
    // A null object stands for a general change and concerns whatever is shown; a change to some
    // other object is ignored.
    if (!shownObject || (object && object != shownObject))
        return;
    // A shown object whose layer index is -1 is dropped from the window, which goes back to its
    // empty state.
    if (shownObject->layerIndex == -1) {
        setObject(nullptr);
        return;
    }
    const std::int32_t cursor = cursorFrameOf(getEditService());
    // Empty panels are the mark refresh leaves after an effect change, and a sectionCount of 0
    // further down is its mark for a section change. The work it put off is done here. An object
    // without panels to show also takes this path on each notification.
    if (panels.empty()) {
        updateSectionPosition(cursor);
        rebuildPanels();
        layoutPanels();
        procMove();
    }
    const DrawPass pass(*this);
    if (sectionCount == 0) {
        updateSectionPosition(cursor);
        redrawItems();
    }
    header.update();
    procPaint();
}

void SettingComponent::refresh(const Edit::UpdateSection& scope)
{
    // Structural changes are only marked here, by emptying the panels or zeroing sectionCount, and
    // onObjectChanged rebuilds from those marks. A change of effect state alone updates the
    // existing headers and values in place, without painting them.
    if (scope.updateEffect)
        clearPanels();
    if (scope.updateSection)
        sectionCount = 0;
    if (scope.updateEffectState && !scope.updateEffect && shownObject) {
        for (const std::unique_ptr<EffectSetting>& panel : panels) {
            panel->updateHeaderState();
            for (const std::shared_ptr<EffectItemBaseControl>& control : panel->itemControls)
                control->updateValue();
        }
    }
}

bool SettingComponent::updateSectionPosition(std::int32_t frame)
{
    if (!shownObject)
        return false;
    const Edit::Object& object = *shownObject;
    const std::int32_t previous = shownPoint;
    sectionCount = object.getSectionCount();
    const std::int32_t index = object.getSectionIndex(frame);
    shownPoint = index;
    nearestPoint = index;
    // For a section from 100 to 140 the length is 40: frame 120 keeps the point at 100, and frame
    // 121 makes the point at 140 the nearest one.
    const std::int32_t start = object.getSectionPoint(index);
    const std::int32_t length = object.getSectionPoint(index + 1) - start;
    // A frame exactly halfway stays with the earlier point.
    if (frame > start + length / 2) {
        nearestPoint = index + 1;
        // In mode 2 shownPoint stays at the start of the section and nearestPoint alone moves on;
        // in the other modes both move together.
        if (sectionViewMode != 2)
            shownPoint = index + 1;
    }
    publishShown();
    return shownPoint != previous;
}

void SettingComponent::publishShown()
{
    // Object and point are written under one lock so that shownForRender cannot return a pair from
    // two different moments.
    const std::lock_guard lock(shownMutex_);
    published_ = {shownObject.get(), shownPoint};
}

SettingComponent::Shown SettingComponent::shownForRender() const
{
    // The owning thread reads the live members without the lock. Other threads get the last
    // published pair, whose plain pointer does not keep the object alive.
    if (std::this_thread::get_id() == owner_)
        return {shownObject.get(), shownPoint};
    const std::lock_guard lock(shownMutex_);
    return published_;
}

void SettingComponent::clearPanels()
{
    if (panels.empty())
        return;
    // The panels may be running a handler of their own (a header command
    // whose edit closes here): they leave the window at once and are freed
    // after the current event.
    for (const std::unique_ptr<EffectSetting>& panel : panels) {
        panel->leaveTargetList();
        panel->visible = false;
        // retireArea covers the controls inside the panel; the panel itself sits in the window's
        // panelArea and is taken out separately.
        retireArea(panel->panelArea);
        panelArea.controls.erase(std::remove(panelArea.controls.begin(), panelArea.controls.end(), panel.get()),
                                 panelArea.controls.end());
    }
    auto batch = std::make_shared<std::vector<std::unique_ptr<EffectSetting>>>(std::move(panels));
    // The vector must be empty from here on, because onObjectChanged takes that as the sign to
    // build new panels.
    panels.clear();
    // A posted command empties its batch but leaves the empty vector in this list, so batches
    // already freed are dropped here before the new one is added.
    retiredPanels_.erase(
        std::remove_if(retiredPanels_.begin(), retiredPanels_.end(), [](const auto& entry) { return entry->empty(); }),
        retiredPanels_.end());
    retiredPanels_.push_back(batch);
    // Without a main loop (tools, tests) the batch waits for the window's end.
    Platform::MainDispatcher::post([weak = std::weak_ptr(batch)] {
        if (const auto held = weak.lock())
            held->clear();
    });
}

void SettingComponent::rebuildPanels()
{
    clearPanels();
    ++rebuildCount;
    if (!shownObject)
        return;
    const auto& chain = shownObject->effects;
    for (std::size_t index = 0; index < chain.size(); ++index) {
        const std::shared_ptr<Effect::EffectBase>& effect = chain[index];
        // An output gets no panel of its own, as it is handed to the panel of the input before it:
        // a chain of input, output and one filter gives two panels.
        if (!effect || effect->type == Effect::EffectType::Output)
            continue;
        if (effect->type == Effect::EffectType::Input) {
            // The output always follows its input; a chain that lacks it
            // shows the input alone.
            std::shared_ptr<Effect::EffectBase> output;
            if (index + 1 < chain.size() && chain[index + 1] && chain[index + 1]->type == Effect::EffectType::Output)
                output = chain[index + 1];
            panels.push_back(std::make_unique<EffectSetting>(*this, panelArea, effect, output));
        } else {
            panels.push_back(std::make_unique<EffectSetting>(*this, panelArea, effect));
        }
        bindDrawing(panels.back()->panelArea);
        EffectSetting& panel = *panels.back();
        // bindDrawing reaches the controls inside the panel's area but not the panel, so the panel
        // gets its drawing members here if it has none.
        if (panel.target == nullptr) {
            panel.target = target;
            panel.root = root;
            panel.styleBrushList = styleBrushList;
            panel.styleBitmapList = styleBitmapList;
        }
        panel.updateHeaderState();
    }
}

void SettingComponent::bindDrawing(Window::ControlArea& area)
{
    for (Window::WindowControl* control : area.controls) {
        if (auto* drawing = dynamic_cast<Window::WindowControlRenderTarget*>(control)) {
            // Controls that already have a target keep it, which lets paints call this repeatedly
            // and affect just the newly made controls. The casts below go on into controls that
            // hold an area of their own.
            if (drawing->target == nullptr) {
                drawing->target = target;
                drawing->root = root;
                drawing->styleBrushList = styleBrushList;
                drawing->styleBitmapList = styleBitmapList;
            }
        }
        if (auto* item = dynamic_cast<EffectItemBaseControl*>(control))
            bindDrawing(item->controlArea);
        if (auto* row = dynamic_cast<EffectSettingHeader*>(control))
            bindDrawing(row->controlArea);
        if (auto* row = dynamic_cast<SettingHeader*>(control))
            bindDrawing(row->controlArea);
        if (auto* slider = dynamic_cast<Control::SliderInputControl*>(control))
            bindDrawing(slider->ownArea);
    }
}

void SettingComponent::layoutPanels()
{
    std::int32_t y = 0;
    for (const std::unique_ptr<EffectSetting>& panel : panels) {
        std::int32_t height = panel->getHeaderHeight();
        // A folded panel is as high as its header; its item controls keep the places they had.
        if (!panel->effect->hide) {
            for (const std::shared_ptr<EffectItemBaseControl>& control : panel->itemControls) {
                const std::int32_t own = control->relativeRect.height;
                // With a header of 24 and two controls 24 high, the first with an endFraction of
                // 0.5 and the second of 1, both get y = 24 and the panel becomes 48 high. A row
                // must therefore end with a control whose endFraction reaches 1, or its height is
                // not counted.
                control->relativeRect = {0, height, 0, own};
                // Controls that end before the right edge share the row with
                // the controls after them.
                if (control->endFraction >= 1.0f)
                    height += own;
            }
        }
        panel->relativeRect = {0, y, 0, height};
        y += height;
    }
    contentHeight = y;
}

// ---- scrolling and painting ----

void SettingComponent::updateScroll(std::int32_t position)
{
    const std::int32_t pitch = getItemPitch();
    const std::int32_t height = rect.height;
    // An empty strip below the last panel stays in view.
    const std::int32_t margin = std::clamp(height / 8, pitch, 4 * pitch);
    // With a height of 400, a header of 24, a content of 1000 and a pitch of 24, the margin is 50
    // and the last position 674. The visible part then ends at 674 + 376 = 1050, exactly the bar's
    // maximum.
    const std::int32_t maxPosition = std::max(contentHeight - height + headerHeight + margin, 0);
    position = std::clamp(position, 0, maxPosition);
    scrollBar.min = 0;
    scrollBar.max = contentHeight + margin;
    scrollBar.setPosition(position, position + height - headerHeight);
    panelArea.originY = position;
    panelArea.updateLayout();
}

void SettingComponent::scrollTo(std::int32_t position)
{
    // The position changes even when nothing can be drawn, so a hidden pane shows the right place
    // at its next paint.
    updateScroll(position);
    const DrawPass pass(*this);
    if (!pass.open())
        return;
    fillBlank();
    scrollBar.procPaint();
    for (const std::unique_ptr<EffectSetting>& panel : panels)
        panel->procPaint();
}

void SettingComponent::fillBlank()
{
    // This is the content's bottom edge minus the pane's, negative when space is left below the
    // panels. A header of 24, a scroll position of 0, a content of 100 and a height of 400 give
    // -276, so the fill runs from 124 to 400.
    const std::int32_t blank = headerHeight - getScrollPosition() + contentHeight - rect.height;
    if (blank >= 0 || target == nullptr || styleBrushList == nullptr)
        return;
    fillRect(0, rect.height + blank, rect.width - scrollBarSize(), rect.height,
             styleBrushList->get(Window::StyleBrushList::Background));
}

void SettingComponent::redrawItems()
{
    const DrawPass pass(*this);
    for (const std::unique_ptr<EffectSetting>& panel : panels) {
        for (const std::shared_ptr<EffectItemBaseControl>& control : panel->itemControls) {
            // The control takes over the section even without an open pass; only its painting
            // depends on one.
            control->updateSection();
            if (pass.open())
                control->procPaint();
        }
    }
}

void SettingComponent::setSectionGauge(std::int32_t frame)
{
    header.gauge.frame = frame;
    const DrawPass pass(*this);
    if (pass.open())
        header.gauge.procPaint();
}

void SettingComponent::notifySectionListeners(std::int32_t point)
{
    if (Event::EventService* hub = getEventService())
        hub->fire<Event::EventService::SelectSection>(point);
}

void SettingComponent::procPaint()
{
    const DrawPass pass(*this);
    if (!pass.open())
        return;
    // Without a window service the pane's own controls draw where it draws.
    bindDrawing(paneArea);
    bindDrawing(scrollBar.ownArea);
    // The background goes first, then the pane's own controls, then the panels, so that later
    // layers are not covered by earlier ones.
    fillBlank();
    for (Window::WindowControl* control : paneArea.controls) {
        // The strip draws nothing; the panels paint themselves below.
        control->procPaint();
    }
    for (const std::unique_ptr<EffectSetting>& panel : panels) {
        // Controls made since the panel was built (a fold) draw here too.
        bindDrawing(panel->panelArea);
        panel->procPaint();
    }
}

void SettingComponent::procMove()
{
    paneArea.updateLayout();
    // Passing the current position again clamps it to the new size: with a content of 1000, a
    // header of 24 and a pitch of 24, growing from 400 to 800 lowers the last position from 674 to
    // 320.
    updateScroll(getScrollPosition());
}

SettingComponent::DrawPass::DrawPass(SettingComponent& pane)
{
    // Without a target or while hidden, scope_ stays empty, and callers ask open() before they
    // draw. Otherwise the scope covers the whole pane and lasts as long as the DrawPass.
    if (pane.target == nullptr || pane.isHidden())
        return;
    const Rect& r = pane.getRect();
    scope_.emplace(pane, r.x, r.y, r.x + r.width, r.y + r.height, true);
}

// ---- mouse ----

void SettingComponent::procRButtonDown(std::int32_t x, std::int32_t y)
{
    grabStart = getScrollPosition();
    if (mouseService != nullptr)
        mouseService->beginDrag(x, y, Window::WindowMouseService::CursorMove);
}

void SettingComponent::procMouseDrag(std::int32_t, std::int32_t dy)
{
    // The position is measured from the one at the press, so steps do not add up: a start of 200
    // and a drag 30 down give 170. updateScroll limits the result.
    scrollTo(grabStart - dy);
}

void SettingComponent::procMouseWheel(std::int32_t x, std::int32_t y, std::int32_t delta)
{
    // Converts the point from the pane's coordinates to the scroll bar's, so that the wheel
    // scrolls wherever the pointer is over the pane.
    scrollBar.procMouseWheel(x + rect.x - scrollBar.unclippedRect.x, y + rect.y - scrollBar.unclippedRect.y, delta);
}

// ---- options ----

void SettingComponent::applyOptions()
{
    // The view mode decides shownPoint, so the point is worked out again before new panels are
    // built with the changed options.
    updateSectionPosition(cursorFrameOf(getEditService()));
    rebuildPanels();
    layoutPanels();
    procMove();
    procPaint();
}

void SettingComponent::createMenu(Window::PopupMenu& menu)
{
    {
        Window::BaseMenu options(menu, L"オプション");
        {
            Window::BaseMenu sections(options, L"区間表示");
            auto mode = [this, &sections](const wchar_t* text, std::int32_t value) {
                sections
                    .insertItem(text,
                                [this, value] {
                                    sectionViewMode = value;
                                    applyOptions();
                                    // The other editors redraw their section marks.
                                    if (Event::EventService* hub = getEventService())
                                        hub->fire<Event::EventService::ObjectsChanged>(std::shared_ptr<Edit::Object>());
                                })
                    .setRadio()
                    .setChecked(sectionViewMode == value);
            };
            mode(L"区間表示しない", 0);
            mode(L"区間表示する", 2);
            mode(L"2点間のみ表示", 1);
        }
        options.insertSeparator();
        options.insertItem(L"スライダーの移動量の設定", [this] { showSliderDialog(); });
        options.insertSeparator();
        // The command keeps the flag's address, not its value, so the flag must outlive the menu.
        // checkedWhenZero is for flags that mean "hidden": their items read "show" and carry the
        // check mark while the flag is 0.
        auto toggle = [this, &options](const wchar_t* text, std::int32_t* flag, bool checkedWhenZero) {
            options
                .insertItem(text,
                            [this, flag] {
                                *flag = *flag == 0 ? 1 : 0;
                                applyOptions();
                            })
                .setChecked(checkedWhenZero ? *flag == 0 : *flag > 0);
        };
        Control::SliderSetting& sliders = Control::sliderSetting();
        toggle(L"スライダーをクリックした位置に移動", &sliders.sliderDirectMove, false);
        toggle(L"スライダーの増減ボタンを表示", &sliders.sliderButtonHidden, true);
        toggle(L"スライダーの値の位置を表示", &sliders.sliderCursorHidden, true);
        toggle(L"スライド時にマウスを移動しない", &sliders.slideMouseHidden, false);
        toggle(L"再生位置をフレーム番号で表示", &displayPositionByFrame, false);
    }
    Window::WindowClient::createMenu(menu);
}

void SettingComponent::showSliderDialog()
{
    Dialog::SliderSettingDialog dialog;
    Control::SliderSetting& sliders = Control::sliderSetting();
    // The dialog edits its own copies, so leaving it without confirming changes no setting and
    // rebuilds nothing.
    dialog.moveMode = sliders.sliderMoveMode;
    dialog.moveRatio = sliders.sliderMoveRatio;
    if (!dialog.show())
        return;
    sliders.sliderMoveMode = dialog.moveMode;
    sliders.sliderMoveRatio = dialog.moveRatio;
    applyOptions();
}

} // namespace Component
