#pragma once

// Answers popup menus in place of the user while it exists: every tracked
// popup is handed to the choice function, which returns an item's id, or 0
// as Escape would. The popups it saw are counted and the last one's items
// kept, for reading the check marks the user would have seen.

#include "platform/Application.h"
#include "platform/NativeMenu.h"

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace TestSupport {

// Menus are native widgets and need the application object. In a suite that
// must otherwise run without one, a test makes it for its own scope (before
// its menus, so it goes after them); where one exists already, nothing.
class MenuApplication {
public:
    MenuApplication()
    {
        if (Platform::Application::exists())
            return;
        ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
        application_ = std::make_unique<Platform::Application>(std::vector<std::string>{"vomira2-test"});
    }
    MenuApplication(const MenuApplication&) = delete;
    MenuApplication& operator=(const MenuApplication&) = delete;

private:
    std::unique_ptr<Platform::Application> application_;
};

// The id of the first string item with text, searched depth first through
// the sub-menus; 0 when there is none.
inline std::uint32_t findMenuId(Platform::MenuHandle menu, const std::wstring& text)
{
    for (const Platform::NativeMenu::ItemInfo& item : Platform::NativeMenu::items(menu)) {
        if (item.subMenu != nullptr) {
            if (const std::uint32_t id = findMenuId(item.subMenu, text))
                return id;
        } else if (!item.separator && item.text == text) {
            return item.id;
        }
    }
    return 0;
}

// The item with text (depth first), or an item with id 0.
inline Platform::NativeMenu::ItemInfo findMenuItem(Platform::MenuHandle menu, const std::wstring& text)
{
    for (const Platform::NativeMenu::ItemInfo& item : Platform::NativeMenu::items(menu)) {
        if (!item.separator && item.text == text)
            return item;
        if (item.subMenu != nullptr) {
            const Platform::NativeMenu::ItemInfo found = findMenuItem(item.subMenu, text);
            if (!found.text.empty())
                return found;
        }
    }
    return {};
}

class MenuChooser {
public:
    using Choose = std::function<std::uint32_t(Platform::MenuHandle menu)>;

    explicit MenuChooser(Choose choose) : choose_(std::move(choose))
    {
        Platform::NativeMenu::setChooser([this](Platform::MenuHandle menu) {
            ++shown;
            lastMenu = menu;
            lastItems = Platform::NativeMenu::items(menu);
            return choose_(menu);
        });
    }
    // Chooses the item with text (0 when the popup has none).
    explicit MenuChooser(std::wstring text)
        : MenuChooser([text](Platform::MenuHandle menu) { return findMenuId(menu, text); })
    {
    }
    ~MenuChooser() { Platform::NativeMenu::setChooser(nullptr); }
    MenuChooser(const MenuChooser&) = delete;
    MenuChooser& operator=(const MenuChooser&) = delete;

    int shown = 0;
    // Valid only while the popup is tracked; its items are kept below.
    Platform::MenuHandle lastMenu = nullptr;
    std::vector<Platform::NativeMenu::ItemInfo> lastItems;

private:
    Choose choose_;
};

} // namespace TestSupport
