#include "menu/MainMenuBlock.h"

#include "system/Exception.h"

#include <atomic>

namespace Menu {

namespace {

constexpr const char* kPlace = "Menu::MainMenuBlock::MainMenuBlock";

std::atomic<MainMenuBlock*> currentBlock{nullptr};
std::atomic<bool> blockExists{false};

Window::WindowMenuManager::TopMenu* topMenu(Window::WindowMenuManager::MenuIndex index)
{
    return &Window::WindowService::current()->getTopMenu(index);
}

} // namespace

MainMenuBlock::Check::Check()
{
    if (Window::WindowService::current() == nullptr)
        throw System::makeException(kPlace, "window service not created", nullptr);
    bool expected = false;
    if (!blockExists.compare_exchange_strong(expected, true))
        throw System::makeException(kPlace, "main menus already exist", nullptr);
}

MainMenuBlock::Check::~Check()
{
    blockExists.store(false);
}

MainMenuBlock::MainMenuBlock()
    : fileMenu_(topMenu(Window::WindowMenuManager::FileMenu)),
      editMenu_(topMenu(Window::WindowMenuManager::EditMenu)),
      displayMenu_(topMenu(Window::WindowMenuManager::DisplayMenu)),
      settingMenu_(topMenu(Window::WindowMenuManager::SettingMenu)),
      etcMenu_(topMenu(Window::WindowMenuManager::EtcMenu))
{
    currentBlock.store(this);
}

MainMenuBlock::~MainMenuBlock()
{
    MainMenuBlock* expected = this;
    currentBlock.compare_exchange_strong(expected, nullptr);
}

MainMenuBlock* MainMenuBlock::current()
{
    return currentBlock.load();
}

void MainMenuBlock::rebuild()
{
    fileMenu_.build();
    editMenu_.build();
    displayMenu_.build();
    settingMenu_.build();
    etcMenu_.build();
}

} // namespace Menu
