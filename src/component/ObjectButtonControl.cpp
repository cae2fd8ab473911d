/*
 * Implements a row of the object list that shows an object and turns clicks into focus, selection
 * and edit commands. setObject derives the icon, hover texts and checks from the object's first
 * effect, and procPaint draws from those stored values. A press changes the edit service's focus
 * and selection; the matching release of the mouse or of the held Ctrl key asks the service to
 * clear the selection. The row's background follows the scene's selection and focus at each paint,
 * so it keeps no highlight state of its own.
 */
#include "component/ObjectButtonControl.h"

#include "component/ObjectListComponent.h"
#include "control/ControlPaint.h"
#include "edit/EditCommand.h"
#include "edit/EditService.h"
#include "edit/Object.h"
#include "edit/Scene.h"
#include "effect/EffectBase.h"
#include "resource/DrawingResource.h"
#include "window/StyleBitmapList.h"
#include "window/StyleBrushList.h"
#include "window/ToolTips.h"
#include "window/WindowMouseService.h"

#include <algorithm>
#include <cmath>
#include <string_view>

namespace Component {

using Window::StyleBrushList;

namespace {

constexpr std::size_t kRowTextFormat = 0;

// The style bitmap entry of a PNG resource id, or count when none.
std::size_t styleBitmapIndex(std::uint32_t resource)
{
    const auto& ids = Window::StyleBitmapList::resourceIds;
    return static_cast<std::size_t>(std::find(ids.begin(), ids.end(), resource) - ids.begin());
}

// Gives null without a bitmap list or for an id the list does not contain; procPaint then leaves
// the icon out.
Platform::Bitmap* rowBitmap(Window::StyleBitmapList* bitmaps, std::uint32_t resource)
{
    const std::size_t index = styleBitmapIndex(resource);
    if (bitmaps == nullptr || index >= Window::StyleBitmapList::count)
        return nullptr;
    return bitmaps->get(index);
}

constexpr std::uint32_t kPadlockClosed = 144;
constexpr std::uint32_t kPadlockOpen = 145;

} // namespace

// With a height of 24 the row is 26 high and the check cell starts 42 pixels from the right edge.
// Inside it the lock check spans 0 to 18 and the visibility check 21 to 39, which leaves a 3-pixel
// gap between them and another at the right.
ObjectButtonControl::ObjectButtonControl(ObjectListComponent& owner, Control::ListItemControl& list,
                                         std::int32_t height, std::shared_ptr<Edit::Object> shown)
    : ButtonControl(list.itemsArea, 0, 0, 0, height + 2),
      ListItemBase(list),
      pane(&owner),
      itemHeight(height),
      checkCell(*this, 2 * (3 - height), 3, 0, height - 6),
      lockCheck(checkCell, 0, 0, height - 6, height - 6),
      visibleCheck(checkCell, height - 3, 0, height - 6, 0)
{
    control = this;
    bindDrawing(*this);
    bindDrawing(lockCheck);
    bindDrawing(visibleCheck);
    lockCheck.framed = false;
    lockCheck.toolTipText = kLockText;
    // The lock check's idle background is the row's own.
    lockCheck.backgroundProvider = [this] { return brush(backgroundColor()); };
    // Both callbacks read the member object when they run instead of capturing the one shown now,
    // so they still act on the right object after setObject reuses the row.
    lockCheck.setCheckCallback([this](Control::CheckButtonControl& check) {
        if (object)
            Edit::EditCommand::toggleLockObject(object, check.checked, &check);
    });
    visibleCheck.setCheckCallback([this](Control::CheckButtonControl& check) {
        if (object)
            Edit::EditCommand::toggleEnableObject(object, check.checked, &check);
    });
    clickCallback = [this](Control::ButtonControl&) { onPress(); };
    contextMenu = true;
    // Comes last because it sets the visibility, hover texts and states of the checks prepared
    // above.
    setObject(std::move(shown));
}

ObjectButtonControl::~ObjectButtonControl() = default;

// The pointers are copied, and only during construction, so the pane must have its target and
// style lists before it makes rows.
void ObjectButtonControl::bindDrawing(Window::WindowControlRenderTarget& drawing)
{
    drawing.target = pane->target;
    drawing.root = pane->root;
    drawing.styleBrushList = pane->styleBrushList;
    drawing.styleBitmapList = pane->styleBitmapList;
}

// The order of the tests decides the icon. The effect's own name is compared, not its display
// name, and a null name counts as empty, so it falls through to the general icon of its type.
std::uint32_t ObjectButtonControl::iconResourceOf(const Edit::Object& object)
{
    if (object.effects.empty() || !object.effects.front())
        return 0;
    const Effect::EffectBase& first = *object.effects.front();
    const std::wstring_view name = first.name != nullptr ? first.name : L"";
    switch (first.type) {
    case Effect::EffectType::Input:
        // Clipping wins over name and media: a clipped text object gets 147, an unclipped one 156.
        if (object.clipping != 0)
            return 147;
        // Tested ahead of the media kind, so an effect with one of these names gets 150 even if
        // its media is audio.
        if (name == L"動画ファイル" || name == L"シーン")
            return 150;
        if (name == L"テキスト")
            return 156;
        if (first.media == Effect::EffectMedia::Audio)
            return 142;
        return 151;
    case Effect::EffectType::Control:
        if (name == L"カメラ制御")
            return 138;
        if (name == L"グループ制御" || name == L"グループ制御(音声)")
            return 152;
        return 154;
    case Effect::EffectType::Filter:
        return first.media == Effect::EffectMedia::Video ? 155 : 154;
    default:
        return 0;
    }
}

// Accepts null: the icon id becomes 0, the lock check is hidden and both checks end up unchecked,
// as they do for an object without effects.
void ObjectButtonControl::setObject(std::shared_ptr<Edit::Object> newObject)
{
    object = std::move(newObject);
    iconResource = object ? iconResourceOf(*object) : 0;
    const Effect::EffectBase* first = object && !object->effects.empty() ? object->effects.front().get() : nullptr;
    // Sound has nothing to edit on the preview: no lock check.
    lockCheck.visible = first != nullptr && first->media != Effect::EffectMedia::Audio;
    lockCheck.toolTipText = kLockText;
    visibleCheck.toolTipText =
        first != nullptr && first->type == Effect::EffectType::Filter ? kFilterEnableText : kObjectShowText;
    updateChecks();
}

void ObjectButtonControl::updateChecks()
{
    const Effect::EffectBase* first = object && !object->effects.empty() ? object->effects.front().get() : nullptr;
    lockCheck.checked = first != nullptr && first->lock;
    // The effect stores the opposite flag, so the check is on while disable is false. A missing
    // effect leaves it off.
    visibleCheck.checked = first != nullptr && !first->disable;
}

// ---- mouse ----

void ObjectButtonControl::holdControlKey()
{
    Window::WindowMouseService* service = Window::WindowMouseService::current();
    // The first holder stays: a row pressed later under the same Ctrl hold does not replace it, so
    // the key's release reaches a single row.
    if (service == nullptr || service->keyHoldTarget != nullptr)
        return;
    service->keyHoldTarget = this;
    service->keyHoldKey = kControlKey;
}

void ObjectButtonControl::onPress()
{
    Edit::EditService* edit = Edit::EditService::current();
    if (edit == nullptr || !object)
        return;
    // Hold the object: the calls below notify listeners that may rebuild
    // the list and hand this row another object.
    const std::shared_ptr<Edit::Object> pressed = object;
    // A plain press focuses the object and then selects it. With Ctrl the focus stays: if A is
    // focused, nothing is selected and B is Ctrl-clicked, A joins the selection first and B
    // follows; a Ctrl-click on C then adds only C.
    if (!ctrlKey) {
        edit->setFocusObject(pressed);
    } else if (edit->getCurrentScene()->selection.objects.empty()) {
        // Ctrl starts a selection with the object focused until now.
        const std::shared_ptr<Edit::Object> focus = edit->getCurrentScene()->getFocusObject();
        // A focused object whose layerIndex is -1 is not taken into the selection.
        if (focus && focus->layerIndex != -1 && edit->addSelectObject(focus, true))
            holdControlKey();
    }
    if (edit->addSelectObject(pressed, true))
        holdControlKey();
}

void ObjectButtonControl::procKeyRelease()
{
    if (Edit::EditService* edit = Edit::EditService::current())
        edit->clearSelectObject(this);
}

void ObjectButtonControl::procMouseRelease()
{
    // The base class finishes the button's press first; only then is the selection cleared, as at
    // the end of the Ctrl key.
    ButtonControl::procMouseRelease();
    procKeyRelease();
}

void ObjectButtonControl::procContextMenu(std::int32_t x, std::int32_t y)
{
    Edit::EditService* edit = Edit::EditService::current();
    if (edit == nullptr)
        return;
    ObjectListComponent* owner = pane;
    // With Ctrl held and a selection present, the selection is left as it is, even if this row's
    // object is not part of it. In the other cases the object is added before the menu opens, so
    // the menu finds it selected.
    if (!(ctrlKey && !edit->getCurrentScene()->selection.objects.empty())) {
        if (object)
            edit->addSelectObject(object, true);
        holdControlKey();
    }
    // The menu's command may rebuild the list and retire this row: only the
    // pane is used from here on.
    owner->procContextMenu(x, y);
}

std::wstring ObjectButtonControl::getToolTipText() const
{
    if (!object || object->effects.empty())
        return {};
    Edit::EditService* edit = Edit::EditService::current();
    // Without an edit service the layer part is empty and the text starts with the separator.
    const std::wstring layer = edit != nullptr ? edit->getLayerName(object->layerIndex) : std::wstring();
    return layer + L" : " + object->effects.front()->getDisplayName();
}

void ObjectButtonControl::procMouseHover()
{
    Window::ToolTips::showAtCursor(getToolTipText(), -1);
}

// ---- painting ----

std::size_t ObjectButtonControl::backgroundColor() const
{
    Edit::EditService* edit = Edit::EditService::current();
    if (edit != nullptr && object) {
        const Edit::Scene& scene = *edit->getCurrentScene();
        // A selection overrides the focus: while one exists, a focused but unselected row is not
        // highlighted. The focus counts only when nothing is selected, and either highlight takes
        // precedence over hover.
        if (!scene.selection.objects.empty()) {
            if (object->selected != 0)
                return StyleBrushList::ButtonBodySelect;
        } else if (scene.getFocusObject() == object) {
            return StyleBrushList::ButtonBodySelect;
        }
    }
    return hover ? StyleBrushList::ButtonBodyHover : StyleBrushList::ButtonBody;
}

void ObjectButtonControl::procPaint()
{
    if (!Control::canPaint(*this) || styleBrushList == nullptr)
        return;
    Control::PaintPass pass(*this);
    const std::int32_t w = unclippedRect.width;
    const std::int32_t h = unclippedRect.height;
    const std::int32_t item = itemHeight;
    fillRect(0, 0, w, item, brush(backgroundColor()));

    if (Platform::Bitmap* icon = rowBitmap(styleBitmapList, iconResource))
        drawBitmap(icon, 3, 3, item - 3, item - 3, 1.0f);
    // The padlock bitmaps are looked up at the first paint that finds none set, and before the
    // lock check is painted below.
    if (lockCheck.bitmapOn == nullptr) {
        lockCheck.bitmapOn = rowBitmap(styleBitmapList, kPadlockClosed);
        lockCheck.bitmapOff = rowBitmap(styleBitmapList, kPadlockOpen);
    }

    if (object && !object->effects.empty() && textFormatList != nullptr) {
        Resource::TextFormat& format = (*textFormatList)[kRowTextFormat];
        const std::wstring name = object->effects.front()->getDisplayName();
        // The name gets the space between the icon and the check cell. With w = 200 and a height
        // of 24 that is 200 - 72 + 6 = 134, from x = 24 to 158, where the 42-pixel cell begins.
        const std::int32_t maxWidth = w - 3 * item + 6;
        Resource::TextLayout layout;
        layout.resource = Resource::TextLayout::create(format.get(), name.c_str(), name.size());
        layout.setTrimming(maxWidth, format.getTrimmingSign());
        const auto textHeight = static_cast<std::int32_t>(std::ceil(layout.getMetrics().height));
        // Takes the text after trimming, so a name too long for maxWidth is drawn in its shortened
        // form.
        const std::wstring shown = layout.resource->displayText();
        if (maxWidth > 0)
            drawText(shown.c_str(), format.get(), brush(StyleBrushList::Text), item, (item - textHeight) / 2, maxWidth,
                     0);
    }
    fillRect(0, item, w, h, brush(StyleBrushList::Grouping));
    // The checks are painted after the row's background, which would otherwise cover them.
    lockCheck.procPaint();
    visibleCheck.procPaint();
}

} // namespace Component
