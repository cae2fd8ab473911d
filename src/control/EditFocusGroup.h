#pragma once

// A ring of text edits of one panel through which Tab and Shift+Tab move the
// keyboard focus. Every member holds a share of one list of members; the
// order in which they joined is the Tab order. Destroying any member empties
// the list (a panel destroys all its fields together), so the ring never
// holds a destroyed field: after that Tab does nothing.
//
// Main thread only.

#include <memory>
#include <vector>

namespace Control {

class EditFocusGroup {
public:
    using Members = std::vector<EditFocusGroup*>;

    EditFocusGroup() = default;
    // Empties the shared list and releases this member's share.
    virtual ~EditFocusGroup();
    EditFocusGroup(const EditFocusGroup&) = delete;
    EditFocusGroup& operator=(const EditFocusGroup&) = delete;

    // true: take the focus (with the input method on) and repaint; false:
    // give it up.
    virtual void setGroupFocus(bool focus) = 0;
    // Enabled and visible.
    virtual bool canTakeFocus() = 0;

    // Null when the member belongs to no group.
    std::shared_ptr<Members> group;
};

} // namespace Control
