/*
 * Builds and runs one panel of the setting window: a title row with buttons and, below it, a
 * control for the effect's items. The constructor builds everything; folding later remakes the
 * item controls alone. Menu commands change the shown object's effect chain inside an edit scope,
 * with the old state pushed to undo first, and the scope's refreshes then rebuild the panels.
 * Dragging instead reorders the chain and the existing panels side by side. The selection is
 * shared by all panels of the process, while the effect clipboard belongs to the setting window.
 */
#include "component/EffectSetting.h"

#include "component/SettingComponent.h"
#include "control/ControlPaint.h"
#include "control/VectorIcon.h"
#include "edit/EditCommand.h"
#include "edit/EditService.h"
#include "edit/EffectManager.h"
#include "edit/Object.h"
#include "edit/UpdateSection.h"
#include "effect/EffectBase.h"
#include "effect/EffectItem.h"
#include "effect/registry/EffectDefine.h"
#include "effect/registry/EffectService.h"
#include "event/EventService.h"
#include "menu/EffectSwitchMenu.h"
#include "menu/ObjectAddMenu.h"
#include "system/Log.h"
#include "undo/UndoService.h"
#include "window/BaseMenu.h"
#include "window/DropTarget.h"
#include "window/PopupMenu.h"
#include "window/StyleBrushList.h"
#include "window/ToolTips.h"
#include "window/WindowMouseService.h"

#include <algorithm>

namespace Component {

// Set and cleared together with selectedPanel. It does not own the effect; the selected panel's
// shared pointer keeps it alive, and the panel's destructor clears it.
Effect::EffectBase* EffectSettingSelect::selectedEffect = nullptr;

namespace {

// The panel whose selected flag is set, or null: at most one in the process.
EffectSetting* selectedPanel = nullptr;

// The title row: SettingItemHeight + 4.
std::int32_t titleRowHeight()
{
    return SettingComponent::getItemPitch() + 2;
}

std::wstring panelTitle(Effect::EffectBase& effect, Effect::EffectBase* output)
{
    // A panel joining effect A with output B is titled "A [B]"; without an output the effect's
    // name stands alone.
    if (output == nullptr)
        return effect.getDisplayName();
    return effect.getDisplayName() + L" [" + output->getDisplayName() + L"]";
}

// A shown object's chain changes in scopes that rebuild the panels, the
// editors and the object-changed listeners.
void setChainRefreshes(Edit::UpdateSection& scope, const std::shared_ptr<Edit::Object>& object)
{
    scope.updateEffect = true;
    scope.updateTimeSetting = true;
    scope.updateColorSetting = true;
    scope.updateTextSetting = true;
    scope.notifyObject = true;
    scope.object = object;
    // Callers push their undo entry after this call and before they touch the chain.
    scope.beginUndo();
}

} // namespace

void EffectSettingSelect::clearSelection()
{
    // The shared pointers are emptied before the old panel repaints, so whatever runs during that
    // paint already finds no selection. Calling this with nothing selected does nothing.
    EffectSetting* panel = selectedPanel;
    selectedPanel = nullptr;
    selectedEffect = nullptr;
    if (panel == nullptr)
        return;
    panel->selected = false;
    panel->procPaint();
}

EffectSetting::EffectSetting(SettingComponent& window, Window::ControlArea& area,
                             std::shared_ptr<Effect::EffectBase> effect)
    : EffectSetting(window, area, std::move(effect), nullptr)
{
}

// The parameters are moved into the members before the header is made, so its title must read the
// members. This needs effect and output to be declared ahead of header in the class.
EffectSetting::EffectSetting(SettingComponent& window, Window::ControlArea& area,
                             std::shared_ptr<Effect::EffectBase> input,
                             std::shared_ptr<Effect::EffectBase> outputEffect)
    : Window::WindowControlRenderTarget(area, 0, 0, 0, titleRowHeight()),
      settingWindow(&window),
      effect(std::move(input)),
      output(std::move(outputEffect)),
      headerHeight(titleRowHeight()),
      panelArea(*this),
      body(panelArea, 0, 0, 0, 0),
      titleRow(body, 0, 0, 0, headerHeight),
      separator(titleRow, 0, 0, 0, 2),
      header(*this, titleRow, headerHeight - 4, panelTitle(*effect, this->output.get()))
{
    contextMenu = true;
    drop = true;
    // Presses on the body and the separator are the panel's own.
    body.leaveTargetList();
    titleRow.leaveTargetList();
    separator.leaveTargetList();
    build();
}

EffectSetting::~EffectSetting()
{
    // The item controls were created with body as their parent, so they go while body and the
    // panel area still exist.
    itemControls.clear();
    // Another panel's selection is left alone. No repaint is asked for, as this panel is going
    // away.
    if (selectedPanel == this) {
        selectedPanel = nullptr;
        selectedEffect = nullptr;
    }
}

void EffectSetting::build()
{
    // Visibility is settled before the controls are made from the items, and setupSetting comes
    // last so that the effect meets a panel whose header and controls exist. A folded effect has
    // no item controls at that point.
    effect->updateItemVisibility();
    buildHeader();
    createItemControls();
    effect->setupSetting(*this);
}

void EffectSetting::buildHeader()
{
    EffectSettingHeader& row = header;
    row.foldButton.clickCallback = [this](Control::ButtonControl&) { foldEffect(); };

    row.placeButton(row.enableCheck);
    row.enableCheck.checked = !effect->disable;
    // On the first panel a non-filter effect's check is worded as showing or hiding the object,
    // elsewhere as switching the effect on or off. The command behind it is the same.
    row.enableCheck.toolTipText = (isFirstPanel() && effect->type != Effect::EffectType::Filter)
                                      ? L"オブジェクトの表示・非表示"
                                      : L"フィルタ効果の有効・無効";
    // The object is asked for at the time of the click instead of being captured, so the callback
    // does not keep an object alive.
    row.enableCheck.setCheckCallback([this](Control::CheckButtonControl& check) {
        Edit::EditCommand::setEnableEffect(shownObject(), effect, check.checked);
    });

    // The background callback keeps its reference to row after this method returns. That holds
    // because row refers to the header member, not to a local.
    auto makeCheckBitmap = [&row](const wchar_t* tip) {
        auto button = std::make_unique<Control::CheckBitmapButtonControl>(row.buttonRow, 0, 0, 0, 0);
        button->framed = false;
        button->toolTipText = tip;
        button->backgroundProvider = [&row] { return row.backgroundBrush(); };
        row.placeButton(*button);
        return button;
    };
    // An audio effect gets no lock button, so lockButton can be null and has to be tested before
    // use.
    if (effect->media != Effect::EffectMedia::Audio) {
        row.lockButton = makeCheckBitmap(L"プレビュー編集の操作をロック");
        row.lockButton->checked = effect->lock;
        row.lockButton->setCheckCallback([this](Control::CheckButtonControl& check) {
            Edit::EditCommand::setLockEffect(shownObject(), effect, check.checked);
        });
    }

    const bool isFilter = effect->type == Effect::EffectType::Filter;
    const bool isInputPanel = output != nullptr;
    const bool isSwitchableControl =
        effect->type == Effect::EffectType::Control && effect->objectClass == Effect::EffectMedia::ReplaceableControl;
    // Three kinds of panel can be switched: a filter, an input joined with its output, and a
    // control effect of the replaceable class. The click handler tests them in the same order, so
    // its last branch is left with the control effect.
    if (isFilter || isInputPanel || isSwitchableControl) {
        row.switchButton = std::make_unique<Control::BitmapButtonControl>(row.buttonRow, 0, 0, 0, 0);
        row.switchButton->toolTipText = isFilter ? L"フィルタ効果を切替\n同じラベルのフィルタに切り替えます"
                                                 : L"オブジェクトの切替\n同じラベルのオブジェクトに切り替えます";
        row.switchButton->clickCallback = [this, isFilter, isInputPanel](Control::ButtonControl&) {
            const std::shared_ptr<Edit::Object> object = shownObject();
            if (!object)
                return;
            Window::PopupMenu menu;
            if (isFilter)
                Menu::createFilterEffectMenu(menu, object, effect);
            else if (isInputPanel)
                Menu::createInputEffectMenu(menu, object, effect);
            else
                Menu::createControlEffectMenu(menu, object, effect);
            menu.show({});
        };
        row.placeButton(*row.switchButton);
    }

    const std::shared_ptr<Edit::Object> object = shownObject();
    // Clipping and camera are flags of the object, not of an effect, so their buttons sit only on
    // the joined input panel. The output must also have video and not be the one named here;
    // otherwise both button pointers stay null.
    if (isInputPanel && object &&
        (output->media == Effect::EffectMedia::Video || output->media == Effect::EffectMedia::VideoAudio) &&
        std::wstring_view(output->name) != L"基本出力") {
        row.clippingButton =
            makeCheckBitmap(L"クリッピングオブジェクトの有効・無効\n下位レイヤーのオブジェクトを切り抜きする");
        row.clippingButton->checked = object->clipping != 0;
        row.clippingButton->setCheckCallback([this](Control::CheckButtonControl& check) {
            Edit::EditCommand::setEnableClippingObject(shownObject(), check.checked);
        });
        row.cameraButton = makeCheckBitmap(L"カメラ制御の対象");
        row.cameraButton->checked = object->camera != 0;
        row.cameraButton->setCheckCallback([this](Control::CheckButtonControl& check) {
            Edit::EditCommand::setEnableCameraObject(shownObject(), check.checked);
        });
    }
}

void EffectSetting::createItemControls()
{
    // Emptying the list first serves both directions of a fold: a folded effect ends with no
    // controls, and an unfolded one does not get them twice.
    itemControls.clear();
    header.foldButton.icon = effect->hide ? &Control::IconTriangleRight : &Control::IconTriangleDown;
    if (effect->hide)
        return;
    // Starts with no group, so the edits made below cannot join one left over from another panel.
    buildFocusGroup().reset();
    // Each control is given the effect its item belongs to, so in a joined panel an edit is
    // recorded against the right one of the two.
    auto append = [this](const std::shared_ptr<Effect::EffectBase>& owner) {
        for (Effect::EffectItem* item : owner->items) {
            if (item == nullptr)
                continue;
            // An item may supply no control; it is then absent from the list, so positions in
            // itemControls need not match positions in items.
            if (std::shared_ptr<EffectItemBaseControl> control = item->createControl(&body, owner))
                itemControls.push_back(std::move(control));
        }
    };
    // The output's controls precede those of the panel's own effect, which also makes them the
    // first that the searches over itemControls meet.
    if (output)
        append(output);
    append(effect);
    // Drops the shared slot's hold on the group. The edits that joined keep it alive through their
    // own pointers.
    buildFocusGroup().reset();
}

std::shared_ptr<Control::EditFocusGroup::Members>& EffectSetting::buildFocusGroup()
{
    // One slot serves all panels, which works because a panel's controls are built in one go on
    // one thread. Its content means something only while createItemControls runs.
    static std::shared_ptr<Control::EditFocusGroup::Members> group;
    return group;
}

void EffectSetting::joinBuildFocusGroup(Control::EditFocusGroup& edit)
{
    // Taken by reference, so the first edit to join fills the shared slot itself. With three edits
    // joining, the first makes the list and all three end up holding the same list of three
    // pointers.
    std::shared_ptr<Control::EditFocusGroup::Members>& members = buildFocusGroup();
    if (!members)
        members = std::make_shared<Control::EditFocusGroup::Members>();
    members->push_back(&edit);
    edit.group = members;
}

EffectItemBaseControl* EffectSetting::findItemControl(const Effect::EffectItem* item) const
{
    // Items are matched by address, not by name. A folded panel has no controls, so the search
    // then gives null even for an item of this effect.
    for (const std::shared_ptr<EffectItemBaseControl>& control : itemControls) {
        if (control->getItem() == item)
            return control.get();
    }
    return nullptr;
}

void EffectSetting::updateHeaderState()
{
    // The title shows a disabled effect in the disabled text colour.
    header.title.textBrush = (effect->disable && styleBrushList != nullptr)
                                 ? styleBrushList->get(Window::StyleBrushList::TextDisable)
                                 : nullptr;
    header.enableCheck.checked = !effect->disable;
    if (header.lockButton)
        header.lockButton->checked = effect->lock;
}

// ---- selection and the window ----

bool EffectSetting::isFirstPanel() const
{
    // While the window builds its list, the panel being made is not in it
    // yet: the first one finds the list empty.
    return settingWindow->panels.empty() || settingWindow->panels.front().get() == this;
}

void EffectSetting::select()
{
    // Both the flag and the shared pointer have to agree before the work is skipped; this spares a
    // repaint when the panel is already selected.
    if (selectedPanel == this && selected)
        return;
    // The former panel is cleared and repainted first, which keeps at most one panel flagged.
    clearSelection();
    selected = true;
    selectedPanel = this;
    selectedEffect = effect.get();
    procPaint();
}

std::shared_ptr<Edit::Object> EffectSetting::shownObject() const
{
    // This can be null, so the commands test it before they use it.
    return settingWindow->shownObject;
}

std::ptrdiff_t EffectSetting::panelIndex() const
{
    // Position in the window's list of panels, which is not the position in the object's chain: a
    // joined panel covers two chain entries. Gives -1 while the panel is not yet in the list.
    const auto& panels = settingWindow->panels;
    for (std::size_t index = 0; index < panels.size(); ++index)
        if (panels[index].get() == this)
            return static_cast<std::ptrdiff_t>(index);
    return -1;
}

std::ptrdiff_t EffectSetting::chainIndex() const
{
    const std::shared_ptr<Edit::Object> object = shownObject();
    if (!object)
        return -1;
    // Position in the object's own effect list, found by pointer identity. After the effect has
    // left the chain this gives -1.
    const auto found = std::find(object->effects.begin(), object->effects.end(), effect);
    return found == object->effects.end() ? -1 : found - object->effects.begin();
}

bool EffectSetting::isChainFilter(std::ptrdiff_t index) const
{
    const std::shared_ptr<Edit::Object> object = shownObject();
    // Indexes outside the chain are answered with false, so callers can ask about index - 1 or
    // index + 1 without checking the ends.
    if (!object || index < 0 || static_cast<std::size_t>(index) >= object->effects.size())
        return false;
    const auto& entry = object->effects[static_cast<std::size_t>(index)];
    return entry && entry->type == Effect::EffectType::Filter;
}

void EffectSetting::relayoutWindow()
{
    // The panels' places are worked out before the window moves its children and paints, since a
    // fold or a swap changes heights or order.
    settingWindow->layoutPanels();
    settingWindow->procMove();
    settingWindow->procPaint();
}

// ---- folding ----

void EffectSetting::foldEffect()
{
    // The fold state lives in the effect, so a panel rebuilt for the same effect comes up folded
    // the same way. No edit scope is opened, so folding is not an undo step.
    effect->hide = !effect->hide;
    createItemControls();
    relayoutWindow();
}

void EffectSetting::foldAllEffects()
{
    const std::shared_ptr<Edit::Object> object = shownObject();
    if (!object)
        return;
    // One unfolded effect is enough to fold everything; only when all are folded does the command
    // unfold. With hide flags false, true, true the first call sets all three to true and the next
    // sets all to false.
    const bool anyUnfolded = std::any_of(object->effects.begin(), object->effects.end(),
                                         [](const auto& entry) { return entry && !entry->hide; });
    for (const auto& entry : object->effects)
        if (entry)
            entry->hide = anyUnfolded;
    // All panels remake their controls before the single relayout, so the window is not drawn half
    // folded.
    for (const std::unique_ptr<EffectSetting>& panel : settingWindow->panels)
        panel->createItemControls();
    relayoutWindow();
}

// ---- the effect clipboard and the chain commands ----

std::shared_ptr<Effect::EffectBase> EffectSetting::makeClipboardCopy(const Effect::EffectBase& source)
{
    // The copy is a new effect created by name and then filled, so later edits of the source do
    // not reach it. The result is null when there is no registry or it cannot create the effect,
    // and callers leave such entries out.
    Effect::EffectService* registry = Effect::EffectService::current();
    if (registry == nullptr)
        return nullptr;
    std::shared_ptr<Effect::EffectBase> copy = registry->createEffect(source.name);
    if (!copy)
        return nullptr;
    copy->setItemData(source);
    // These flags are copied one by one beside the item data.
    copy->disable = source.disable;
    copy->hide = source.hide;
    copy->lock = source.lock;
    return copy;
}

void EffectSetting::deleteEffect()
{
    Edit::EditCommand::removeEffect(shownObject(), effect);
}

void EffectSetting::cutEffect()
{
    const std::shared_ptr<Edit::Object> object = shownObject();
    Edit::EditService* edit = Edit::EditService::current();
    // The first panel is refused here as well as in the menu, so the chain keeps its leading
    // effect however the command is reached.
    if (!object || edit == nullptr || isFirstPanel())
        return;
    System::Log::info("Component::EffectSetting::cutEffect", "cut effect");
    auto& clipboard = settingWindow->effectClipboard;
    // The old content goes even if no copy can be made, in which case the clipboard ends up empty.
    clipboard.clear();
    if (auto copy = makeClipboardCopy(*effect))
        clipboard.push_back(std::move(copy));
    // The scope's refreshes rebuild the panels when it closes at the end of the method, so keep
    // any use of this panel's members ahead of that point.
    Edit::UpdateSection scope(*edit);
    setChainRefreshes(scope, object);
    if (Undo::UndoService* undo = Undo::UndoService::current())
        undo->pushObjectEffect(object);
    Edit::Object::removeEffect(*object, effect);
}

void EffectSetting::copyEffect()
{
    if (effect->type != Effect::EffectType::Filter)
        return;
    System::Log::info("Component::EffectSetting::copyEffect", "copy effect");
    auto& clipboard = settingWindow->effectClipboard;
    clipboard.clear();
    if (auto copy = makeClipboardCopy(*effect))
        clipboard.push_back(std::move(copy));
}

namespace {

// Copies of the effects of panels index, index + 1, ... in order.
std::vector<std::shared_ptr<Effect::EffectBase>> copiesFrom(const SettingComponent& window, std::ptrdiff_t index)
{
    std::vector<std::shared_ptr<Effect::EffectBase>> copies;
    // A negative index is raised to 0 before the unsigned conversion, which would otherwise turn
    // -1 into a huge number and give an empty result. With four panels and index 2, panels 2 and 3
    // are copied. Of a joined panel only the effect is taken, not its output.
    for (std::size_t at = static_cast<std::size_t>(std::max<std::ptrdiff_t>(index, 0)); at < window.panels.size();
         ++at) {
        if (auto copy = EffectSetting::makeClipboardCopy(*window.panels[at]->effect))
            copies.push_back(std::move(copy));
    }
    return copies;
}

} // namespace

void EffectSetting::cutAfterEffect()
{
    const std::shared_ptr<Edit::Object> object = shownObject();
    Edit::EditService* edit = Edit::EditService::current();
    const std::ptrdiff_t index = panelIndex();
    if (!object || edit == nullptr || isFirstPanel() || index < 0)
        return;
    System::Log::info("Component::EffectSetting::cutAfterEffect", "cut after effect");
    // Copies, not the effects themselves: undoing the cut puts the effects
    // back on the object, where later edits must not reach the clipboard.
    settingWindow->effectClipboard = copiesFrom(*settingWindow, index);
    // The effects are gathered before the chain changes, so the removal loop depends neither on
    // the panel list nor on the panels staying alive.
    std::vector<std::shared_ptr<Effect::EffectBase>> removed;
    for (std::size_t at = static_cast<std::size_t>(index); at < settingWindow->panels.size(); ++at)
        removed.push_back(settingWindow->panels[at]->effect);
    Edit::UpdateSection scope(*edit);
    setChainRefreshes(scope, object);
    if (Undo::UndoService* undo = Undo::UndoService::current())
        undo->pushObjectEffect(object);
    // All removals follow one push of the whole effect list, so a single undo brings every effect
    // back.
    for (const auto& entry : removed)
        Edit::Object::removeEffect(*object, entry);
}

void EffectSetting::copyAfterEffect()
{
    const std::ptrdiff_t index = panelIndex();
    // Only the starting panel is tested, since the menu offers this copy on filters alone.
    if (effect->type != Effect::EffectType::Filter || index < 0)
        return;
    System::Log::info("Component::EffectSetting::copyAfterEffect", "copy after effect");
    settingWindow->effectClipboard = copiesFrom(*settingWindow, index);
}

void EffectSetting::pasteEffect()
{
    const std::shared_ptr<Edit::Object> object = shownObject();
    Edit::EditService* edit = Edit::EditService::current();
    // The window's list may be replaced while the scope closes: walk a copy.
    const std::vector<std::shared_ptr<Effect::EffectBase>> clipboard = settingWindow->effectClipboard;
    // The leading effect must exist because its class decides below what may be pasted.
    if (!object || edit == nullptr || clipboard.empty() || object->effects.empty() || !object->effects.front())
        return;
    System::Log::info("Component::EffectSetting::pasteEffect", "paste effect");
    const std::uint8_t objectClass = object->effects.front()->objectClass;
    // Its own reference keeps the anchor alive for the whole loop, whatever happens to this panel.
    const std::shared_ptr<Effect::EffectBase> after = effect;
    Effect::EffectService& registry = Edit::EffectManager::getRegistry(*object);
    Edit::UpdateSection scope(*edit);
    setChainRefreshes(scope, object);
    if (Undo::UndoService* undo = Undo::UndoService::current())
        undo->pushObjectEffect(object);
    // Backwards, each right after this panel's effect: the clipboard's
    // order is kept.
    for (auto entry = clipboard.rbegin(); entry != clipboard.rend(); ++entry) {
        const Effect::EffectBase& source = **entry;
        // Clipboard entries that are not filters, or whose media does not fit the object's class,
        // are passed over, so fewer effects may arrive than were copied.
        if (source.type != Effect::EffectType::Filter || !Edit::EffectManager::fits(objectClass, source.media))
            continue;
        Effect::EffectDefine& definition = registry.findEffect(source.name);
        // Each paste creates a new effect, so the same clipboard content can be pasted again
        // without two chains sharing an effect.
        const std::shared_ptr<Effect::EffectBase> pasted = Edit::EffectManager::setEffectByDefine(*object, definition);
        pasted->setItemData(source);
        // The source may come from an object with another number of sections, so its values are
        // fitted to this object's count.
        Edit::EffectManager::resizeSectionValue(*pasted, object->getSectionCount());
        // With X as this panel's effect and A, B on the clipboard, B goes in first and gives X B,
        // then A gives X A B.
        Edit::EffectManager::moveEffectAfter(*object, pasted, after);
    }
    Edit::EffectManager::adjustEffectList(*object);
}

void EffectSetting::setDefaultSetting()
{
    const std::shared_ptr<Edit::Object> object = shownObject();
    Edit::EditService* edit = Edit::EditService::current();
    if (!object || edit == nullptr)
        return;
    System::Log::infoW("Component::EffectSetting::setDefaultSetting", L"initialize effect [%ls]", effect->name);
    Effect::EffectService& registry = Edit::EffectManager::getRegistry(*object);
    Edit::UpdateSection scope(*edit);
    setChainRefreshes(scope, object);
    Undo::UndoService* undo = Undo::UndoService::current();
    // A joined panel resets both of its effects in the same scope; without an output the second
    // entry is null and skipped. The list holds copies of the shared pointers, so both effects
    // live through the loop.
    for (const std::shared_ptr<Effect::EffectBase>& entry : {effect, output}) {
        if (!entry)
            continue;
        // Pushed before the defaults are written, while the effect still has the user's values.
        if (undo)
            undo->pushEffectUpdate(entry);
        Effect::EffectDefine& definition = registry.findEffect(entry->name);
        // When no default setting can be loaded the effect's item data stays as it is.
        if (const Effect::EffectBase* defaults = definition.loadDefaultSetting())
            entry->setItemData(*defaults);
        // The defaults know nothing of this object's sections, so the values are fitted to its
        // section count afterwards.
        Edit::EffectManager::resizeSectionValue(*entry, object->getSectionCount());
    }
}

void EffectSetting::saveDefaultSetting()
{
    Effect::EffectService* registry = Effect::EffectService::current();
    if (registry == nullptr)
        return;
    // In a joined panel the input and the output are saved separately, each under its own name.
    for (const std::shared_ptr<Effect::EffectBase>& entry : {effect, output})
        if (entry)
            registry->findEffect(entry->name).saveDefaultSetting(*entry);
}

void EffectSetting::resetDefaultSetting()
{
    Effect::EffectService* registry = Effect::EffectService::current();
    if (registry == nullptr)
        return;
    for (const std::shared_ptr<Effect::EffectBase>& entry : {effect, output})
        if (entry)
            registry->findEffect(entry->name).resetDefaultSetting(*entry);
}

void EffectSetting::createAlias()
{
    const std::shared_ptr<Edit::Object> object = shownObject();
    if (!object)
        return;
    // The first panel stands for the whole object and saves it with its chain; other panels save
    // just their own effect.
    if (isFirstPanel())
        Edit::EditCommand::saveFocusObjectAlias(*object);
    else
        Edit::EditCommand::saveEffectAlias(*effect);
}

std::uint8_t EffectSetting::getAddMenuObjectCode() const
{
    const std::shared_ptr<Edit::Object> object = shownObject();
    return object ? getAddMenuObjectCode(*object) : 0;
}

std::uint8_t EffectSetting::getAddMenuObjectCode(const Edit::Object& object)
{
    if (object.effects.empty() || !object.effects.front())
        return 0;
    const auto& chain = object.effects;
    const std::uint8_t code = chain.front()->objectClass;
    // An input of class 3 is judged by the effect after it. If that one has media 2 the result is
    // 2; if the input is alone in the chain, or is of another class, its own class is returned.
    if (chain.front()->type == Effect::EffectType::Input && chain.size() >= 2 && code == 3 && chain[1])
        return chain[1]->media;
    return code;
}

// ---- the context menu ----

void EffectSetting::createMenu(Window::PopupMenu& menu)
{
    const std::shared_ptr<Edit::Object> object = shownObject();
    if (!object)
        return;
    const bool first = isFirstPanel();
    const bool isFilter = effect->type == Effect::EffectType::Filter;
    {
        // The braces end the submenu object before the next item is added to the parent menu.
        Window::BaseMenu add(menu, L"フィルタ効果を追加");
        Menu::createFilterAddMenu(add, object, 201, getAddMenuObjectCode(), effect);
    }
    // Removing and cutting are greyed out on the first panel and copying on anything but a filter,
    // matching the tests in cutEffect and copyEffect.
    menu.insertItem(L"フィルタ効果を削除", [this] { deleteEffect(); }).setEnabled(!first);
    menu.insertSeparator();
    menu.insertItem(L"切り取り", [this] { cutEffect(); }).setEnabled(!first);
    menu.insertItem(L"コピー", [this] { copyEffect(); }).setEnabled(isFilter);
    // The clipboard belongs to the window, so an effect copied from one panel can be pasted after
    // another.
    menu.insertItem(L"貼り付け", [this] { pasteEffect(); }).setEnabled(!settingWindow->effectClipboard.empty());
    menu.insertSeparator();
    menu.insertItem(L"以降を切り取り", [this] { cutAfterEffect(); }).setEnabled(!first);
    menu.insertItem(L"以降をコピー", [this] { copyAfterEffect(); }).setEnabled(isFilter);
    // Only the joined panel can exchange its input or output. Both lists are built for the media
    // of the chain's leading effect, or 0 when that entry is null.
    if (output) {
        const std::uint8_t media = object->effects.front() ? object->effects.front()->media : 0;
        menu.insertSeparator();
        {
            Window::BaseMenu inputs(menu, L"オブジェクトの入力切替");
            Menu::createFilterAddMenu(inputs, object, Effect::EffectType::Input, media, nullptr);
        }
        {
            Window::BaseMenu outputs(menu, L"オブジェクトの出力切替");
            Menu::createFilterAddMenu(outputs, object, Effect::EffectType::Output, media, nullptr);
        }
    }
    menu.insertSeparator();
    menu.insertItem(L"設定を初期化", [this] { setDefaultSetting(); });
    {
        Window::BaseMenu save(menu, L"設定を保存");
        save.insertItem(L"現在の設定を初期値にする", [this] { saveDefaultSetting(); });
        save.insertItem(L"初期値を標準に戻す", [this] { resetDefaultSetting(); });
    }
    menu.insertSeparator();
    menu.insertItem(L"エイリアスを作成", [this] { createAlias(); });
    menu.insertSeparator();
    menu.insertItem(L"全ての項目を折りたたみ/展開", [this] { foldAllEffects(); });
}

void EffectSetting::procContextMenu(std::int32_t, std::int32_t)
{
    if (!shownObject())
        return;
    Window::PopupMenu menu;
    createMenu(menu);
    menu.insertSeparator();
    settingWindow->createMenu(menu);
    // Selected before the menu opens, so the highlight shows which panel the commands will act on.
    select();
    // The callback captures nothing and calls a static method, so it still works if the chosen
    // command has destroyed this panel.
    menu.show([] { clearSelection(); });
}

// ---- reordering by drag ----

void EffectSetting::procMouseDown(std::int32_t x, std::int32_t y)
{
    dragUndoOpen = false;
    const std::ptrdiff_t index = chainIndex();
    // A panel can be dragged only if its effect is a filter with another filter directly beside it
    // in the chain. In the chain input, A, output the filter A has nowhere to go and the cursor
    // says so.
    const bool movable = isChainFilter(index) && (isChainFilter(index - 1) || isChainFilter(index + 1));
    if (mouseService != nullptr)
        mouseService->beginDrag(
            x, y, movable ? Window::WindowMouseService::Cursor32652 : Window::WindowMouseService::CursorForbidden);
    // The selection doubles as the permission to drag: procMouseDrag ignores a panel that was not
    // selected here.
    if (movable)
        select();
}

void EffectSetting::procMouseDrag(std::int32_t, std::int32_t)
{
    if (!selected)
        return;
    std::int32_t pointerX = 0;
    std::int32_t pointerY = 0;
    // The pointer is read afresh instead of taken from the arguments; its y is compared below as a
    // distance from this panel's top edge.
    getLastMousePoint(pointerX, pointerY);
    const std::int32_t d = pointerY;
    const std::ptrdiff_t index = panelIndex();
    if (index < 0)
        return;
    const auto& panels = settingWindow->panels;
    const std::int32_t h = relativeRect.height;
    if (d < 0) {
        if (index == 0)
            return;
        // For h 40 and a previous height of 100 the limit is -30 - 4 = -34; for h 100 and 40 it is
        // 0 - 4 = -4. After the first swap the top lies 100 higher, so a pointer at -35 becomes
        // 65, short of the 74 needed to move back down, and the panels do not flicker between two
        // places.
        const std::int32_t previous = panels[static_cast<std::size_t>(index) - 1]->relativeRect.height;
        // Integer division truncating toward zero, as the threshold wants.
        if (d < std::min((h - previous) / 2, 0) - 4)
            moveBy(-1);
    } else {
        if (static_cast<std::size_t>(index) + 1 >= panels.size())
            return;
        // The mirror case: h 40 and a next height of 100 give min(100, 70) + 4 = 74, while h 100
        // and 40 give min(40, 70) + 4 = 44. A taller neighbour thus has to be crossed further
        // before the swap.
        const std::int32_t next = panels[static_cast<std::size_t>(index) + 1]->relativeRect.height;
        if (d > std::min(next, (h + next) / 2) + 4)
            moveBy(1);
    }
}

void EffectSetting::moveBy(std::int32_t direction)
{
    const std::shared_ptr<Edit::Object> object = shownObject();
    Edit::EditService* edit = Edit::EditService::current();
    // Two positions are needed: the chain index decides whether the neighbour is a filter, the
    // panel index says which list entries to swap.
    const std::ptrdiff_t index = chainIndex();
    const std::ptrdiff_t panel = panelIndex();
    auto& panels = settingWindow->panels;
    const std::ptrdiff_t neighbour = panel + direction;
    // The chain neighbour must be a filter too, so a drag stops at an input or output instead of
    // passing it.
    if (!object || edit == nullptr || panel < 0 || neighbour < 0 ||
        static_cast<std::size_t>(neighbour) >= panels.size() || !isChainFilter(index + direction))
        return;
    {
        // No refreshes: the panels are moved here, not rebuilt.
        Edit::UpdateSection scope(*edit);
        if (!dragUndoOpen) {
            // The group stays open over the whole drag: the release commits
            // it, so the drag is one undo step.
            if (Undo::UndoService* undo = Undo::UndoService::current()) {
                // Opened on the service, not on the scope, which closes after each single move.
                // The list pushed here has the order from before the first move; later moves of
                // the same drag push nothing.
                undo->beginUndo();
                undo->pushObjectEffect(object);
            }
            dragUndoOpen = true;
        }
        if (direction < 0)
            Edit::EffectManager::moveUpEffect(*object, effect);
        else
            Edit::EffectManager::moveDownEffect(*object, effect);
    }
    // Only the owning pointers trade places; this panel stays at its address, so the running drag
    // goes on with it and the next event finds its new index.
    std::swap(panels[static_cast<std::size_t>(panel)], panels[static_cast<std::size_t>(neighbour)]);
    relayoutWindow();
}

void EffectSetting::procMouseRelease()
{
    // True only after at least one move, so a plain click neither commits a group nor notifies
    // anyone.
    if (dragUndoOpen) {
        dragUndoOpen = false;
        if (Undo::UndoService* undo = Undo::UndoService::current())
            undo->commitUndo();
        // The moves ran in scopes without refreshes, so the listeners are told once here, after
        // the undo group is committed. The null pointer names no particular object.
        if (Event::EventService* hub = Event::EventService::current())
            hub->fire<Event::EventService::ObjectsChanged>(std::shared_ptr<Edit::Object>());
    }
    clearSelection();
}

// ---- file drops ----

EffectItemBaseControl* EffectSetting::findFileControl() const
{
    // The first file or figure item wins, and in a joined panel the output's items come first. A
    // folded panel has no item controls, so it takes no drops.
    for (const std::shared_ptr<EffectItemBaseControl>& control : itemControls) {
        const Effect::EffectItem* item = control->getItem();
        if (item != nullptr && (item->kind == Effect::ItemKind::File || item->kind == Effect::ItemKind::FigureSelect))
            return control.get();
    }
    return nullptr;
}

bool EffectSetting::procDragOver(std::int32_t, std::int32_t, Window::DropRecord& record)
{
    EffectItemBaseControl* control = findFileControl();
    // Only the first of several dragged paths is looked at, and the control's own effect decides
    // whether it takes it.
    if (control == nullptr || record.paths.empty() || !control->owner ||
        !control->owner->acceptFile(0, record.paths.front())) {
        Window::ToolTips::hide();
        return false;
    }
    Window::ToolTips::showAtCursor(L"ファイルを設定", 0);
    return true;
}

bool EffectSetting::procDrop(std::int32_t, std::int32_t, Window::DropRecord& record)
{
    // Hidden before the tests, so the hint disappears for a refused drop as well.
    Window::ToolTips::hide();
    EffectItemBaseControl* control = findFileControl();
    // The same conditions as while dragging are tested again, because the control is looked up
    // anew and may be gone by now.
    if (control == nullptr || record.paths.empty() || !control->owner ||
        !control->owner->acceptFile(0, record.paths.front()))
        return false;
    control->updateFile(record.paths.front());
    return true;
}

void EffectSetting::procDragLeave()
{
    Window::ToolTips::hide();
}

// ---- painting ----

void EffectSetting::procPaint()
{
    // select and clearSelection call this directly, so it has to cope with a panel that has no
    // target or style list yet.
    if (target == nullptr || styleBrushList == nullptr || !Control::canPaint(*this))
        return;
    separator.fillBrush = styleBrushList->get(Window::StyleBrushList::Background);
    Control::PaintPass pass(*this);
    // The background goes first because it covers the whole panel, then the children, and the
    // focus border last so that no child hides it.
    fillRect(0, 0, unclippedRect.width, unclippedRect.height,
             Control::styleBrush(*this,
                                 selected ? Window::StyleBrushList::GroupingSelect : Window::StyleBrushList::Grouping));
    for (Window::WindowControl* control : panelArea.controls)
        control->procPaint();
    if (selected)
        drawRect(1, 1, unclippedRect.width - 1, unclippedRect.height - 1,
                 Control::styleBrush(*this, Window::StyleBrushList::BorderFocus), 2, nullptr);
}

void EffectSetting::procMove()
{
    // The children are laid out against this panel, so they follow whenever its rectangle changes.
    panelArea.updateLayout();
}

} // namespace Component
