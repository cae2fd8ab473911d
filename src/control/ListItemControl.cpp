/*
 * Stacks the entries' controls vertically in a scrolling area, while the scroll bar sits in a
 * second area that does not scroll. The right-button drag, the bar's callback and procMove all
 * meet in setScroll, which clamps the offset, adjusts the bar and restacks the rows through
 * resetItems; the wheel is handed to the bar. setScroll reads the contentHeight left by an earlier
 * resetItems, so resetItems has to run first when entries change. Painting is left to the callers.
 */
#include "control/ListItemControl.h"

#include "control/ControlPaint.h"
#include "setting/SettingValue.h"
#include "window/StyleBrushList.h"
#include "window/WindowMouseService.h"

#include <algorithm>

namespace Control {

// ---------------------------------------------------------------- entries

ListItemBase::ListItemBase(ListItemControl& list) : owner(&list) {}

ListItemBase::~ListItemBase() = default;

int ListItemBase::getOrder() const
{
    return 0;
}

void ListItemBase::setOrder(int) {}

bool ListItemBase::isMovable() const
{
    return false;
}

// Exchanges the two order values, then sorts the owner's whole list by them; nothing happens
// unless both entries are movable.
void ListItemBase::swapOrder(ListItemBase& other)
{
    if (!isMovable() || !other.isMovable())
        return;
    const int mine = getOrder();
    setOrder(other.getOrder());
    other.setOrder(mine);
    std::sort(owner->items.begin(), owner->items.end(),
              [](const std::unique_ptr<ListItemBase>& a, const std::unique_ptr<ListItemBase>& b) {
                  return a->getOrder() < b->getOrder();
              });
    // Comes before procMove, whose setScroll reads contentHeight before restacking.
    owner->resetItems();
    owner->procMove();
    owner->procPaint();
}

// ---------------------------------------------------------------- the list

ListItemControl::ListItemControl(Window::ControlArea& area, std::int32_t y)
    : WindowControlRenderTarget(area, 0, y, 0, 0),
      outerArea(*this),
      itemsArea(*this),
      scrollBar(outerArea, -1, -1, Setting::ScrollBarSize.get())
{
    rightButton = true;
    wheel = true;
    // Hidden until the content is taller than the list: an empty rectangle
    // at the bottom-right corner.
    scrollBar.relativeRect = {-1, -1, -1, -1};
    scrollBar.updatePosition();
    scrollBar.changeCallback = [this](ScrollBarControl&, int newStart) {
        setScroll(newStart);
        itemsArea.updateLayout();
        procPaint();
    };
}

void ListItemControl::clear()
{
    items.clear();
}

// Each row keeps its height and starts where the previous one ended: heights 30 and 50 give tops 0
// and 30 and a contentHeight of 80. Entries without a control take no space.
void ListItemControl::resetItems()
{
    // A negative width keeps the rows clear of the bar.
    const std::int32_t width = scrollBarShown_ ? -Setting::ScrollBarSize.get() : 0;
    contentHeight = 0;
    for (const std::unique_ptr<ListItemBase>& item : items) {
        Window::WindowControl* control = item->control;
        if (control == nullptr)
            continue;
        control->relativeRect = {0, contentHeight, width, control->unclippedRect.height};
        control->updatePosition();
        contentHeight += control->unclippedRect.height;
    }
}

void ListItemControl::setScroll(std::int32_t y)
{
    const std::int32_t content = contentHeight;
    const std::int32_t visible = clippedRect.height;
    // Content 500 with 200 visible limits y to 300. The inner max keeps the upper bound from
    // falling below zero when the content is shorter, as std::clamp needs ordered bounds.
    y = std::clamp(y, 0, std::max(content - visible, 0));

    // The range is the content; the position is taken again first so that
    // it is clamped into the new range.
    scrollBar.min = std::min(0, content);
    scrollBar.max = std::max(0, content);
    scrollBar.setPosition(scrollBar.start, scrollBar.end);
    scrollBar.setPosition(y, y + visible);

    itemsArea.originY = y;

    if (content <= visible) {
        if (scrollBarShown_) {
            scrollBarShown_ = false;
            scrollBar.relativeRect = {-1, -1, -1, -1};
            scrollBar.updatePosition();
            scrollBar.procMove();
        }
    } else if (!scrollBarShown_) {
        scrollBarShown_ = true;
        const std::int32_t size = Setting::ScrollBarSize.get();
        scrollBar.relativeRect = {-size, 0, size, 0};
        scrollBar.updatePosition();
        scrollBar.procMove();
        // Twice the average item height, set only when the bar appears.
        const auto count = static_cast<std::int32_t>(items.size());
        // Ten entries with a content height of 400 give a step of 80.
        scrollBar.step = count > 0 ? (2 * content) / count : 1;
    }
    // Needed after the bar is shown or hidden, because the row width depends on it.
    resetItems();
}

int ListItemControl::indexOf(const ListItemBase* item) const
{
    for (std::size_t i = 0; i < items.size(); ++i)
        if (items[i].get() == item)
            return static_cast<int>(i);
    return -1;
}

void ListItemControl::procRButtonDown(std::int32_t x, std::int32_t y)
{
    if (mouseService != nullptr)
        mouseService->beginDrag(x, y, Window::WindowMouseService::CursorMove);
    scrollAtPress = scrollBar.start;
}

void ListItemControl::procMouseDrag(std::int32_t, std::int32_t dy)
{
    // Counts from the scroll saved at the press, so the content follows the pointer: pressed at
    // 120, a dy of 30 scrolls to 90.
    setScroll(scrollAtPress - dy);
    itemsArea.updateLayout();
    procPaint();
}

void ListItemControl::procMouseWheel(std::int32_t x, std::int32_t y, std::int32_t delta)
{
    // Converts from the list's coordinates to the bar's: x 50 in a list at 100 with the bar at 280
    // becomes -130.
    scrollBar.procMouseWheel(x + clippedRect.x - scrollBar.clippedRect.x, y + clippedRect.y - scrollBar.clippedRect.y,
                             delta);
}

void ListItemControl::procMove()
{
    // Passing the current start again clamps it to the new visible height and decides anew whether
    // the bar shows.
    setScroll(scrollBar.start);
    outerArea.updateLayout();
    itemsArea.updateLayout();
}

void ListItemControl::paintArea(Window::ControlArea& area)
{
    // Controls that take their origin from something other than the area's rectangle are skipped
    // here.
    for (std::size_t i = 0; i < area.controls.size(); ++i)
        if (area.controls[i]->origin == &area.rect)
            area.controls[i]->procPaint();
}

void ListItemControl::procPaint()
{
    if (!canPaint(*this))
        return;
    PaintPass pass(*this);
    // Rows cover the list only down to contentHeight, so shorter content needs the rest filled.
    if (contentHeight < clippedRect.height)
        fillRect(0, contentHeight, clippedRect.width, clippedRect.height,
                 styleBrush(*this, Window::StyleBrushList::Background));
    paintArea(outerArea);
    paintArea(itemsArea);
}

} // namespace Control
