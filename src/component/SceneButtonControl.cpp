/*
 * Turns mouse events on one scene row into scene switches, reorderings and menus, and paints the
 * row. A press sets buttonPressed and starts a drag. Drag steps turn the pointer into a distance
 * from the row's current top and hand it to dragTo, which swaps with at most one neighbour per
 * step; the release switches scenes if no drag started. Press and release repaint the whole list
 * through pane, while opening and closing the menu repaints this row alone.
 */
#include "component/SceneButtonControl.h"

#include "component/SceneListComponent.h"
#include "control/ControlPaint.h"
#include "edit/EditService.h"
#include "edit/Scene.h"
#include "resource/DrawingResource.h"
#include "window/PopupMenu.h"
#include "window/StyleBitmapList.h"
#include "window/StyleBrushList.h"
#include "window/WindowMouseService.h"

#include <algorithm>
#include <cmath>

namespace Component {

using Window::StyleBrushList;

namespace {

constexpr std::size_t kSceneTextFormat = 0;
constexpr std::size_t kSpeakerBitmap = Window::StyleBitmapList::Speaker; // PNG resource 142
// How far past the neighbour's threshold the pointer must go before a swap.
constexpr std::int32_t kSwapMargin = 4;

} // namespace

SceneButtonControl::SceneButtonControl(SceneListComponent& owner, Control::ListItemControl& list, std::int32_t height,
                                       std::shared_ptr<Edit::Scene> shown)
    : ButtonControl(list.itemsArea, 0, 0, 0, height + 2),
      ListItemBase(list),
      pane(&owner),
      scene(std::move(shown)),
      itemHeight(height)
{
    // The button is its own list entry's control, which is how RetiredListItems finds it in the
    // items area when the entry is retired.
    control = this;
    target = owner.target;
    root = owner.root;
    styleBrushList = owner.styleBrushList;
    styleBitmapList = owner.styleBitmapList;
    contextMenu = true;
}

SceneButtonControl::~SceneButtonControl() = default;

int SceneButtonControl::getOrder() const
{
    return scene->displayOrder;
}

void SceneButtonControl::setOrder(int order)
{
    scene->displayOrder = order;
}

bool SceneButtonControl::isMovable() const
{
    return scene->getId() != 0;
}

// ---- mouse ----

void SceneButtonControl::procMouseDown(std::int32_t x, std::int32_t y)
{
    buttonPressed = true;
    // The drag runs from the press point; procMouseDrag measures the pointer
    // against the button's place at each step, which a swap moves.
    if (mouseService != nullptr)
        mouseService->beginDrag(
            x, y, isMovable() ? Window::WindowMouseService::Cursor32652 : Window::WindowMouseService::CursorForbidden);
    pane->paintList();
}

void SceneButtonControl::procMouseDrag(std::int32_t, std::int32_t dy)
{
    if (!buttonPressed || !isMovable() || mouseService == nullptr)
        return;
    // With the drag begun at 105, a dy of 20 and the button's top at 96, dragTo gets 29. After a
    // swap has moved the top to 120, the same pointer gives 5, so one movement does not swap
    // twice.
    const std::int32_t pointerY = mouseService->dragOriginY + dy;
    dragTo(pointerY - unclippedRect.y);
}

bool SceneButtonControl::dragTo(std::int32_t dy)
{
    Control::ListItemControl& list = *owner;
    const int index = list.indexOf(this);
    const auto count = static_cast<int>(list.items.size());
    if (index < 0 || count <= 1)
        return false;
    const std::int32_t h = unclippedRect.height;
    Control::ListItemBase* other = nullptr;
    // For two buttons 24 high, dy must be below -4 to go up and above 28 to go down. With heights
    // 24 here and 40 above, the upper limit is min(0, -8) - 4 = -12, so -13 is the first value
    // that swaps.
    if (dy < 0) {
        if (index == 0)
            return false;
        other = list.items[static_cast<std::size_t>(index - 1)].get();
        const std::int32_t hp = other->control->unclippedRect.height;
        if (dy >= std::min(0, (h - hp) / 2) - kSwapMargin)
            return false;
    } else {
        if (index == count - 1)
            return false;
        other = list.items[static_cast<std::size_t>(index + 1)].get();
        const std::int32_t hn = other->control->unclippedRect.height;
        if (dy <= std::min(hn, (h + hn) / 2) + kSwapMargin)
            return false;
    }
    // Scene 0 on either side refuses the swap.
    swapOrder(*other);
    // swapOrder may refuse, so success is read from the changed index.
    return list.indexOf(this) != index;
}

void SceneButtonControl::procMouseUp(std::int32_t, std::int32_t)
{
    // A press that became a drag does not switch scenes, even when the drag swapped nothing.
    const bool dragged = mouseService != nullptr && mouseService->dragStarted;
    buttonPressed = false;
    SceneListComponent* list = pane;
    const std::int32_t id = scene->getId();
    list->paintList();
    if (dragged)
        return;
    // Switching scenes rebuilds the list and retires this button: nothing
    // of it is used afterwards.
    if (Edit::EditService* edit = Edit::EditService::current())
        edit->updateScene(id);
}

void SceneButtonControl::procMouseRelease()
{
    buttonPressed = false;
    pane->paintList();
}

void SceneButtonControl::procContextMenu(std::int32_t, std::int32_t)
{
    // This local reference keeps the scene alive until the function returns, whatever happens to
    // the button's own one.
    const std::shared_ptr<Edit::Scene> shown = scene;
    Window::PopupMenu menu;
    pane->insertButtonMenu(menu, *shown);
    menuOpen = true;
    procPaint();
    // The closing step runs before the chosen command, which may rebuild the
    // list and retire this button.
    menu.show([this] {
        menuOpen = false;
        procPaint();
    });
}

void SceneButtonControl::procMouseHover()
{
    scene->showInformationToolTip();
}

// ---- painting ----

std::size_t SceneButtonControl::bodyColor() const
{
    Edit::EditService* edit = Edit::EditService::current();
    // The order of the tests sets the precedence: the current scene's colour wins over an open
    // menu, and that wins over the press and hover colours.
    if (edit != nullptr && edit->getCurrentScene() == scene)
        return StyleBrushList::ButtonBodySelect;
    if (menuOpen)
        return StyleBrushList::ButtonBodyPress;
    return Control::stateBodyColor(enabled, buttonPressed, hover);
}

void SceneButtonControl::procPaint()
{
    if (!Control::canPaint(*this) || styleBrushList == nullptr)
        return;
    Control::PaintPass pass(*this);
    const std::int32_t w = unclippedRect.width;
    const std::int32_t h = unclippedRect.height;
    const std::int32_t item = itemHeight;
    fillRect(0, 0, w, item, brush(bodyColor()));
    if (styleBitmapList != nullptr)
        if (Platform::Bitmap* icon = styleBitmapList->get(kSpeakerBitmap))
            drawBitmap(icon, 3, 3, item - 3, item - 3, 1.0f);
    if (textFormatList != nullptr) {
        Resource::TextFormat& format = (*textFormatList)[kSceneTextFormat];
        const std::wstring& name = scene->getName();
        const std::int32_t maxWidth = w - item;
        Resource::TextLayout layout;
        layout.resource = Resource::TextLayout::create(format.get(), name.c_str(), name.size());
        layout.setTrimming(maxWidth, format.getTrimmingSign());
        // The height is rounded up before centring: 15.2 becomes 16, which in a row of 22 puts the
        // text at y = 3.
        const auto textHeight = static_cast<std::int32_t>(std::ceil(layout.getMetrics().height));
        const std::wstring shown = layout.resource->displayText();
        // A button no wider than its icon square leaves no room for the name, so the text is
        // skipped.
        if (maxWidth > 0)
            drawText(shown.c_str(), format.get(), textBrush(), item, (item - textHeight) / 2, maxWidth, 0);
    }
    fillRect(0, item, w, h, brush(StyleBrushList::Grouping));
}

} // namespace Component
