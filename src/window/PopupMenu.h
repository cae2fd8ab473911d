#pragma once

// A context menu as a list of entries built by its owner and then shown at
// the mouse. So far the menu is the list alone: the window framework shows
// it once it has menu windows; until then (and in tests) an entry is chosen
// by calling trigger.

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace Window {

class PopupMenu {
public:
    struct Item {
        // Shown text; empty for a separator.
        std::wstring text;
        bool enabled = true;
        std::function<void()> callback;
        bool isSeparator() const { return text.empty(); }
    };

    void append(std::wstring text, bool enabled, std::function<void()> callback)
    {
        items.push_back(Item{std::move(text), enabled, std::move(callback)});
    }
    void appendSeparator() { items.push_back(Item{}); }

    // Runs the entry's callback as a click would: nothing for a separator, a
    // greyed entry or an index past the end. True when a callback ran.
    bool trigger(std::size_t index) const
    {
        if (index >= items.size() || items[index].isSeparator() || !items[index].enabled || !items[index].callback)
            return false;
        items[index].callback();
        return true;
    }

    std::vector<Item> items;
};

} // namespace Window
