/*
 * Keeps one popup list and the callbacks of its rows in a single shared state that the static
 * methods work on. The rows are added first and show then sizes, places and opens the list. From
 * there the platform list reports its messages to windowProc, which turns them into a change of
 * row, a call of select or a call of hide.
 */
#include "window/ListBox.h"

#include "platform/MainWindow.h"
#include "resource/DrawingResource.h"
#include "resource/ResourceService.h"
#include "window/WindowService.h"

#include <algorithm>
#include <unordered_map>
#include <utility>

namespace Window {

namespace {

// The key in callbacks is the row index that addItem returned. The owner pointer is compared and
// never dereferenced, and made can be true while list is null.
struct ListState {
    std::unique_ptr<Platform::PopupList> list;
    bool made = false;
    bool shown = false;
    const void* owner = nullptr;
    int selectionIndex = -1;
    std::unordered_map<int, std::function<void()>> callbacks;
    ListBox::Placement placement;
};

ListState& listState()
{
    static ListState instance;
    return instance;
}

// Sign-extends the low 16 bits, because coordinates and wheel steps can be negative: 0xFFFB
// becomes -5, 0x0078 stays 120.
std::int32_t listSignedWord(std::uint32_t value)
{
    return static_cast<std::int16_t>(value & 0xFFFF);
}

void makeListWindow()
{
    ListState& s = listState();
    if (s.made)
        return;
    s.list = Platform::PopupList::create();
    // Set before the null check, so a creation that gave nothing is not tried again at each
    // initialize.
    s.made = true;
    if (!s.list)
        return;
    s.list->setProcedure(&ListBox::windowProc);
    if (Resource::ResourceService* resources = Resource::ResourceService::current()) {
        if (const Resource::GdiFont* font = resources->gdiFontList.normal.get())
            s.list->setFont(font->faceName, font->height);
    }
}

} // namespace

void ListBox::initialize()
{
    makeListWindow();
    hide();
    // Must follow hide, which leaves 0 here when it closes an open list.
    listState().selectionIndex = -1;
}

int ListBox::addString(const std::wstring& text, std::function<void()> callback)
{
    ListState& s = listState();
    if (!s.list)
        return -1;
    const int index = s.list->addItem(text);
    s.callbacks[index] = std::move(callback);
    return index;
}

void ListBox::setSelectionIndex(int index)
{
    listState().selectionIndex = index;
}

void ListBox::show(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height, const void* owner)
{
    ListState& s = listState();
    if (s.shown || !s.list)
        return;
    s.shown = true;
    s.owner = owner;

    std::int32_t mainHeight = 0;
    if (WindowService* service = WindowService::current()) {
        Platform::MainWindow& main = service->getMainWindow();
        // Changes x and y in place, so all that follows is in screen pixels. Without a service
        // mainHeight stays 0 and the minimum height decides.
        main.clientToScreen(x, y);
        std::int32_t left = 0;
        std::int32_t top = 0;
        std::int32_t right = 0;
        std::int32_t bottom = 0;
        main.getWindowRect(left, top, right, bottom);
        mainHeight = bottom - top;
    }
    const std::int32_t count = s.list->count();
    const std::int32_t itemHeight = s.list->itemHeight();
    // With a main window 1200 high and rows of 20, 30 entries give min(max(300, 256), 600) + 4 =
    // 304, and 5 entries give 100 + 4 = 104.
    const std::int32_t listHeight =
        std::min(std::max(mainHeight / 4, kMinimumVisibleHeight), itemHeight * count) + kBorderHeight;
    std::int32_t top = y + height;
    // For y 1000, height 24, listHeight 104 and a screen bottom of 1080, the sum 1128 is too low,
    // so the list opens at 896.
    if (y + listHeight + height > s.list->virtualScreen().bottom)
        top = y - listHeight;
    s.placement = Placement{x, top, width, listHeight};

    s.list->place(x, top, width, listHeight);
    s.list->setCurrentRow(s.selectionIndex);
    s.list->setTopIndex(s.selectionIndex);
    s.list->setShown(true);
}

void ListBox::hide()
{
    ListState& s = listState();
    if (!s.shown)
        return;
    // Lowered before the list is hidden: a focus loss reported during setShown(false) calls hide
    // again and returns at the test above.
    s.shown = false;
    s.owner = nullptr;
    if (s.list) {
        s.list->setShown(false);
        s.list->clear();
    }
    // Destroyed after the flag is down: a callback destroyed here may own
    // what hides the list again.
    std::unordered_map<int, std::function<void()>> dropped;
    // The shared map is empty from here on, while the callbacks themselves live until the function
    // returns.
    dropped.swap(s.callbacks);
    s.selectionIndex = 0;
}

void ListBox::select()
{
    ListState& s = listState();
    if (!s.shown || !s.list)
        return;
    const int index = s.list->currentRow();
    if (index < 0)
        return;
    const auto found = s.callbacks.find(index);
    if (found == s.callbacks.end() || !found->second)
        return;
    // A copy: the callback may open another list, which empties the map.
    const std::function<void()> callback = found->second;
    callback();
}

void ListBox::setSelection(int step)
{
    ListState& s = listState();
    if (!s.list)
        return;
    const int count = s.list->count();
    if (count <= 0)
        return;
    const int current = s.list->currentRow();
    // With 5 entries, +1 from row 4 stays on 4, and its callback runs again. From no row (-1)
    // either step lands on 0.
    const int next = std::clamp(current + step, 0, count - 1);
    s.list->setCurrentRow(next);
    select();
}

bool ListBox::isShown()
{
    return listState().shown;
}

bool ListBox::isOpenFor(const void* owner)
{
    // The shown test matters for a null owner, which would otherwise match the closed list.
    const ListState& s = listState();
    return s.shown && s.owner == owner;
}

bool ListBox::windowProc(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam)
{
    ListState& s = listState();
    switch (message) {
    case Platform::PopupList::kKillFocus:
        hide();
        return true;
    case Platform::PopupList::kKeyDown:
        if (wParam == Platform::PopupList::kKeyEscape)
            hide();
        return false;
    case Platform::PopupList::kMouseMove:
        if (s.list) {
            // The low word of the point is x and the high word y. Over no row the index is
            // negative and the current row stays.
            const auto point = static_cast<std::uint32_t>(lParam);
            const int index = s.list->itemAt(listSignedWord(point), listSignedWord(point >> 16));
            if (index >= 0)
                s.list->setCurrentRow(index);
        }
        return false;
    case Platform::PopupList::kLButtonDown:
        // Picks the current row, which mouse moves keep under the pointer; the press position is
        // not read. It comes before hide, since hide drops the callbacks.
        select();
        if ((wParam & Platform::PopupList::kFlagControl) != 0)
            return false;
        hide();
        return true;
    case Platform::PopupList::kMouseWheel: {
        if (!s.list)
            return true;
        // The step is in the high word of wParam, and only its sign counts: each message scrolls
        // two rows, stopping at row 0 upwards.
        const std::int32_t delta = listSignedWord(static_cast<std::uint32_t>(wParam >> 16));
        const int top = s.list->topIndex();
        if (delta > 0)
            s.list->setTopIndex(std::max(0, top - 2));
        else if (delta < 0)
            s.list->setTopIndex(top + 2);
        return true;
    }
    default:
        return false;
    }
}

const ListBox::Placement& ListBox::getPlacement()
{
    return listState().placement;
}

void ListBox::setList(std::unique_ptr<Platform::PopupList> list)
{
    // Done while the old list is still in place, so that it is hidden and its callbacks are
    // dropped before it is destroyed.
    hide();
    ListState& s = listState();
    s.list = std::move(list);
    // False for null, which lets the next makeListWindow create the platform's list.
    s.made = s.list != nullptr;
    s.selectionIndex = -1;
    if (s.list)
        s.list->setProcedure(&ListBox::windowProc);
}

} // namespace Window
