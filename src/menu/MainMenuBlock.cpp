/*
 * Makes one menu object per top-level menu of the window service's bar, fills them all, then
 * publishes the block through an atomic pointer. The check member is built before the menu array,
 * so its refusals precede the first factory call. It is destroyed after the array, so the
 * existence flag falls last.
 */
#include "menu/MainMenuBlock.h"

#include "menu/DisplayMenu.h"
#include "menu/EditMenu.h"
#include "menu/EtcMenu.h"
#include "menu/FileMenu.h"
#include "menu/SettingMenu.h"
#include "system/Exception.h"

#include <atomic>

namespace Menu {

namespace {

constexpr const char* kPlace = "Menu::MainMenuBlock::MainMenuBlock";

std::atomic<MainMenuBlock*> currentBlock{nullptr};
std::atomic<bool> blockExists{false};

std::unique_ptr<MenuBase> makeProgramMenu(MainMenuBlock::MenuIndex index, Window::WindowMenuManager::TopMenu* menu)
{
    switch (index) {
    case Window::WindowMenuManager::FileMenu:
        return std::make_unique<FileMenu>(menu);
    case Window::WindowMenuManager::EditMenu:
        return std::make_unique<EditMenu>(menu);
    case Window::WindowMenuManager::DisplayMenu:
        return std::make_unique<DisplayMenu>(menu);
    case Window::WindowMenuManager::SettingMenu:
        return std::make_unique<SettingMenu>(menu);
    default:
        return std::make_unique<EtcMenu>(menu);
    }
}

} // namespace

MainMenuBlock::Check::Check()
{
    if (Window::WindowService::current() == nullptr)
        throw System::makeException(kPlace, "window service not created", nullptr);
    bool expected = false;
    // A refused second block throws from this constructor, so the matching destructor does not run
    // and the first block's flag stays set.
    if (!blockExists.compare_exchange_strong(expected, true))
        throw System::makeException(kPlace, "main menus already exist", nullptr);
}

MainMenuBlock::Check::~Check()
{
    blockExists.store(false);
}

MainMenuBlock::MainMenuBlock() : MainMenuBlock(&makeProgramMenu) {}

MainMenuBlock::MainMenuBlock(const MenuFactory& make)
{
    Window::WindowService* window = Window::WindowService::current();
    for (std::size_t index = 0; index < menus_.size(); ++index) {
        const auto position = static_cast<MenuIndex>(index);
        menus_[index] = make(position, &window->getTopMenu(position));
        if (!menus_[index])
            throw System::makeException(kPlace, "menu not made", nullptr);
    }
    rebuild();
    // Published last: if a factory or a builder throws, current() stays null, and the destruction
    // of check_ clears the flag so that a later attempt can succeed.
    currentBlock.store(this);
}

MainMenuBlock::~MainMenuBlock()
{
    MainMenuBlock* expected = this;
    // Runs before the members go, so current() gives null before the first menu is destroyed.
    currentBlock.compare_exchange_strong(expected, nullptr);
}

MainMenuBlock* MainMenuBlock::current()
{
    return currentBlock.load();
}

void MainMenuBlock::rebuild()
{
    for (const std::unique_ptr<MenuBase>& menu : menus_)
        menu->create();
}

} // namespace Menu
