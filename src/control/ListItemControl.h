#pragma once

// The vertically scrolling list of the object list and the scene list: a
// column of item controls of varying height, stacked in the order of their
// entries, with a scroll bar that shows only while the content is taller
// than the list.
//
// Each entry (ListItemBase) points at the control that shows it; the owner
// pane makes the entries and their controls (on the list's items area),
// appends the entries to items, then calls resetItems and a layout. To
// rebuild it calls clear first. The list owns the entries; an entry's
// destructor takes its control out of the window.
//
// The items area's vertical origin is the scroll position, so scrolling
// moves the item controls without touching them. The content follows a
// right-button drag and the wheel. Main thread only.

#include "control/ScrollBarControl.h"
#include "window/ControlArea.h"
#include "window/WindowControlRenderTarget.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Control {

class ListItemControl;

// One entry of the list. The base has no order and cannot move; the panes'
// entries give it an order key and make it movable.
class ListItemBase {
public:
    explicit ListItemBase(ListItemControl& owner);
    virtual ~ListItemBase();
    ListItemBase(const ListItemBase&) = delete;
    ListItemBase& operator=(const ListItemBase&) = delete;

    virtual int getOrder() const;
    virtual void setOrder(int order);
    virtual bool isMovable() const;

    // When both entries are movable: exchanges their order keys, sorts the
    // owner's entries by order key, stacks them again, lays the owner out
    // and redraws it. Otherwise nothing.
    void swapOrder(ListItemBase& other);

    ListItemControl* owner;
    // Shows the entry, on the owner's items area; its full height is the
    // entry's height. Not owned here.
    Window::WindowControl* control = nullptr;
};

class ListItemControl : public Window::WindowControlRenderTarget {
public:
    // At y of the area, reaching its right and bottom edges.
    ListItemControl(Window::ControlArea& area, std::int32_t y);

    // Deletes every entry.
    void clear();
    // Stacks the item controls in entry order from content height 0, each
    // as wide as the list less the scroll bar when it shows, and sums their
    // heights into the content height.
    void resetItems();
    // Scrolls to y, clamped to the content; shows or hides the scroll bar
    // as the content needs and stacks the items again.
    void setScroll(std::int32_t y);
    // The entry's index, −1 when it is not in the list.
    int indexOf(const ListItemBase* item) const;
    bool isScrollBarShown() const { return scrollBarShown_; }

    // A drag with the size-all cursor: the content follows the mouse.
    void procRButtonDown(std::int32_t x, std::int32_t y) override;
    void procMouseDrag(std::int32_t dx, std::int32_t dy) override;
    // Handed to the scroll bar, at the point in its pixels.
    void procMouseWheel(std::int32_t x, std::int32_t y, std::int32_t delta) override;
    // "Background" below the content, then the scroll bar, then the items.
    void procPaint() override;
    // Scrolls to the scroll bar's start again, then lays out both areas.
    void procMove() override;

    std::int32_t contentHeight = 0; // at the last stacking
    std::int32_t scrollAtPress = 0; // where the right-button drag began
    Window::ControlArea outerArea;  // the scroll bar
    Window::ControlArea itemsArea;  // the item controls; origin y = the scroll position
    ScrollBarControl scrollBar;
    // Declared after the areas: the entries go first, and with them their
    // controls, which leave the items area.
    std::vector<std::unique_ptr<ListItemBase>> items;

private:
    // Paints the controls placed directly on the area; controls inside them
    // are theirs to paint.
    void paintArea(Window::ControlArea& area);

    bool scrollBarShown_ = false;
};

} // namespace Control
