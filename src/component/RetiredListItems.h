#pragma once

// Where the object list and the scene list put the rows a rebuild replaces.
// A rebuild can run inside a handler of one of those very rows: a scene
// button switches scenes in its own release, and a row's menu may delete the
// row's object while the row holds the Ctrl key. Freeing the rows there would
// leave the mouse dispatcher and the row's own handler calling freed memory.
//
// So retire takes every entry out of the list at once: each entry's control
// and the controls inside it leave the mouse-target service (which forgets
// them as hover, press, focus and key-hold target), leave the list's items
// area and turn invisible, so nothing reaches or paints them again. They are
// freed by a command posted to the main thread, which runs after the event
// being handled; what is still held when the holder goes is freed then.
//
// The holder must go before the list whose items area the controls name
// (declare it after the list). Main thread only.

#include <cstddef>
#include <memory>
#include <vector>

namespace Control {
class ListItemBase;
class ListItemControl;
} // namespace Control

namespace Component {

class RetiredListItems {
public:
    RetiredListItems();
    ~RetiredListItems();
    RetiredListItems(const RetiredListItems&) = delete;
    RetiredListItems& operator=(const RetiredListItems&) = delete;

    // Takes every entry out of list (list.items is empty afterwards) and
    // frees them after the current event.
    void retire(Control::ListItemControl& list);
    // The entries retired and not yet freed.
    std::size_t size() const;

private:
    using Entries = std::vector<std::unique_ptr<Control::ListItemBase>>;
    // One batch per retire; its posted command frees that batch alone, and
    // only while the holder lives.
    std::vector<std::shared_ptr<Entries>> batches_;
};

} // namespace Component
