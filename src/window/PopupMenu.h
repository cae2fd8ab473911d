#pragma once

// A context menu as a list of entries built by its owner and then shown at
// the mouse; an entry may carry a check mark or open a sub-menu. So far the
// menu is the list alone: the window framework shows
// it once it has menu windows; until then (and in tests) an entry is chosen
// by calling trigger.

#include <cstddef>
#include <functional>
#include <memory>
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
        bool checked = false;
        // Shown as a sub-menu when set; the entry itself has no callback.
        std::shared_ptr<PopupMenu> subMenu;
        bool isSeparator() const { return text.empty(); }
    };

    void append(std::wstring text, bool enabled, std::function<void()> callback)
    {
        Item entry;
        entry.text = std::move(text);
        entry.enabled = enabled;
        entry.callback = std::move(callback);
        items.push_back(std::move(entry));
    }
    void appendSeparator() { items.push_back(Item{}); }
    // Appends a greyed or enabled sub-menu and returns it for filling.
    PopupMenu& appendSubMenu(std::wstring text, bool enabled)
    {
        Item entry;
        entry.text = std::move(text);
        entry.enabled = enabled;
        entry.subMenu = std::make_shared<PopupMenu>();
        items.push_back(std::move(entry));
        return *items.back().subMenu;
    }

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
