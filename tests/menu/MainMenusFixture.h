#pragma once

// The program's File and Edit menus on a real menu bar over the services
// they call: settings, shortcut keys and window (for the bar), the editing
// model's registry, the event hub, undo and edit. Commands run by id, as a
// chosen entry does, or by key through the shortcut service.

#include "edit/EditService.h"
#include "edit/ModelTestEffects.h"
#include "edit/Scene.h"
#include "edit/UpdateSection.h"
#include "effect/RecordingEffectHost.h"
#include "event/EventService.h"
#include "media/ImageService.h"
#include "menu/MainMenuBlock.h"
#include "platform/KeyState.h"
#include "platform/NativeMenu.h"
#include "setting/SettingService.h"
#include "undo/UndoService.h"
#include "window/Shortcut.h"
#include "window/WindowService.h"

#include "setting/SettingTestEnvironment.h"
#include "support/LogCapture.h"
#include "support/MenuChooser.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace MenuTest {

using Index = Window::WindowMenuManager::MenuIndex;
using ItemInfo = Platform::NativeMenu::ItemInfo;

class MainMenusFixture : public ::testing::Test {
protected:
    ~MainMenusFixture() override
    {
        block.reset();
        window.reset();
        shortcut.reset();
        images.reset();
        edit.reset();
        undo.reset();
        hub.reset();
        settings.reset();
    }

    // The services, then the program's five menus; beforeMenus runs just
    // before the menus are built (panes made there are in the window's list).
    void open(const std::function<void()>& beforeMenus = {})
    {
        settings.emplace(metrics);
        hub.emplace();
        undo.emplace();
        edit.emplace();
        images.emplace();
        shortcut.emplace();
        window.emplace();
        if (beforeMenus)
            beforeMenus();
        block = std::make_unique<Menu::MainMenuBlock>();
    }

    Edit::Scene& scene() { return *edit->getCurrentScene(); }

    // A video object placed in its own scope, one undo step.
    std::shared_ptr<Edit::Object> createObject(std::int32_t layer, std::int32_t start, std::int32_t end)
    {
        Edit::UpdateSection scope(*edit);
        scope.beginUndo();
        std::shared_ptr<Edit::Object> object = scene().createObjectByEffect(ModelTest::kVideoInput, layer, start, end);
        undo->pushObjectCreate(object);
        scope.updateLayer = true;
        return object;
    }

    const Window::Shortcut::Command* command(const std::wstring& name) const
    {
        for (const Window::Shortcut::Command& entry : shortcut->getCommands())
            if (entry.name == name)
                return &entry;
        return nullptr;
    }
    // Runs the entry of the command name as a click on it does; false when
    // there is no such command.
    bool run(const std::wstring& name)
    {
        const Window::Shortcut::Command* found = command(name);
        return found != nullptr && window->runCommand(found->itemId);
    }
    // Presses the key with the modifiers held.
    bool press(std::uint32_t key, bool control = false, bool shift = false)
    {
        const Platform::KeyState::Override held(control, shift, false);
        return shortcut->processKey(key);
    }
    // Whether the entry is enabled after the bar's callbacks ran.
    bool enabled(const std::wstring& name)
    {
        window->initMenuPopup();
        const Window::Shortcut::Command* found = command(name);
        if (found == nullptr)
            return false;
        for (Index index : {Index::FileMenu, Index::EditMenu}) {
            const ItemInfo item = find(window->getTopMenu(index).getHandle(), found->itemId);
            if (item.id != 0)
                return item.enabled;
        }
        return false;
    }
    static ItemInfo find(Platform::MenuHandle menu, std::uint32_t id)
    {
        for (const ItemInfo& item : Platform::NativeMenu::items(menu)) {
            if (item.subMenu != nullptr) {
                const ItemInfo found = find(item.subMenu, id);
                if (found.id != 0)
                    return found;
            } else if (!item.separator && item.id == id) {
                return item;
            }
        }
        return {};
    }

    TestSupport::MenuApplication application;
    TestSupport::LogCapture log;
    SettingTest::SettingEnvironment environment;
    SettingTest::FakeMetrics metrics;
    std::optional<Setting::SettingService> settings;
    ModelTest::TestRegistry registry;
    EffectTest::RecordingEffectHost host;
    std::optional<Event::EventService> hub;
    std::optional<Undo::UndoService> undo;
    std::optional<Edit::EditService> edit;
    std::optional<Media::ImageService> images;
    std::optional<Window::Shortcut> shortcut;
    std::optional<Window::WindowService> window;
    std::unique_ptr<Menu::MainMenuBlock> block;
};

} // namespace MenuTest
