#pragma once

// What the object list and scene list tests stand on: the control tests'
// services (their style colours, the shipped layout sizes), the real mouse
// dispatcher over an offscreen window (made first, so the panes' rows enter
// it), the editing services over the model tests' effects, and a drawing
// recorder the pane and every row it makes paint into.

#include "control/ListItemControl.h"
#include "control/ScrollBarControl.h"
#include "edit/EditService.h"
#include "edit/Scene.h"
#include "edit/UpdateSection.h"
#include "event/EventService.h"
#include "platform/SyntheticInput.h"
#include "undo/UndoService.h"
#include "window/StyleBrushList.h"
#include "window/WindowClientRenderTarget.h"

#include "control/ControlTestSupport.h"
#include "control/MouseDispatch.h"
#include "edit/ModelTestEffects.h"
#include "effect/RecordingEffectHost.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace ListPaneFixture {

class ListPaneFixture : public ::testing::Test {
protected:
    static void SetUpTestSuite() { services_ = new ControlTest::Services; }
    static void TearDownTestSuite()
    {
        delete services_;
        services_ = nullptr;
    }

    ListPaneFixture()
    {
        root.target = &recorder;
        brushes.renderTarget = &root;
    }

    Edit::Scene& scene() { return *edit.getCurrentScene(); }

    // An object of the registered effect on layer from start to end.
    std::shared_ptr<Edit::Object> place(const wchar_t* effect, std::int32_t layer, std::int32_t start, std::int32_t end)
    {
        Edit::UpdateSection scope(edit);
        scope.updateLayer = true;
        return scope.scene->createObjectByEffect(effect, layer, start, end);
    }

    // The pane draws into the recorder with the test's brushes, and so do
    // its title header, its list and the list's scroll bar.
    void bind(Window::WindowClientRenderTarget& pane, Window::ControlArea& area)
    {
        pane.target = &recorder;
        pane.root = &root;
        pane.styleBrushList = &brushes;
        bindArea(area);
    }
    void bindArea(Window::ControlArea& area)
    {
        for (Window::WindowControl* control : area.controls) {
            if (auto* drawing = dynamic_cast<Window::WindowControlRenderTarget*>(control)) {
                drawing->target = &recorder;
                drawing->root = &root;
                drawing->styleBrushList = &brushes;
            }
            if (auto* bar = dynamic_cast<Control::ScrollBarControl*>(control))
                bindArea(bar->ownArea);
            if (auto* list = dynamic_cast<Control::ListItemControl*>(control)) {
                bindArea(list->outerArea);
                bindArea(list->itemsArea);
            }
        }
    }
    // The pane at (0, 0) of the window, width × height.
    static void layout(Window::WindowClient& pane, std::int32_t width, std::int32_t height)
    {
        pane.rect = {0, 0, width, height};
        pane.procMove();
    }

    // The screen point of a client point, as a context-menu message has it.
    std::intptr_t screenPoint(std::int32_t x, std::int32_t y)
    {
        dispatch.window.clientToScreen(x, y);
        return ControlTest::MouseDispatch::point(x, y);
    }
    // Through the window system's road, so that Ctrl reads as held for
    // every message the event makes (the capture's end too).
    void press(std::int32_t x, std::int32_t y, bool ctrl)
    {
        dispatch.now += 1000;
        Platform::SyntheticInput::mouse(dispatch.window, Platform::SyntheticInput::Mouse::Press,
                                        Platform::SyntheticInput::Button::Left, x, y,
                                        ctrl ? std::uint32_t{Platform::SyntheticInput::kControl} : 0u);
    }
    void release(std::int32_t x, std::int32_t y, bool ctrl)
    {
        Platform::SyntheticInput::mouse(dispatch.window, Platform::SyntheticInput::Mouse::Release,
                                        Platform::SyntheticInput::Button::Left, x, y,
                                        ctrl ? std::uint32_t{Platform::SyntheticInput::kControl} : 0u);
    }
    void click(std::int32_t x, std::int32_t y, bool ctrl)
    {
        press(x, y, ctrl);
        release(x, y, ctrl);
    }
    void contextMenu(std::int32_t x, std::int32_t y)
    {
        dispatch.send(Platform::MainWindow::Message::kContextMenu, 0, screenPoint(x, y));
    }
    // The Ctrl key comes up.
    void releaseCtrl() { dispatch.send(Platform::MainWindow::Message::kKeyUp, 17, 0); }

    // The menu's texts in order, "-" for a separator, sub-menus by their text.
    static std::vector<std::string> texts(const std::vector<Platform::NativeMenu::ItemInfo>& items)
    {
        std::vector<std::string> result;
        for (const Platform::NativeMenu::ItemInfo& item : items)
            result.push_back(item.separator ? "-" : ControlTest::utf8(item.text));
        return result;
    }

    static ControlTest::Services& services() { return *services_; }

    ControlTest::MouseDispatch dispatch;
    ModelTest::QuietLog quiet;
    ModelTest::TestRegistry registry;
    EffectTest::RecordingEffectHost host;
    Event::EventService hub;
    Undo::UndoService undo;
    Edit::EditService edit;
    ControlTest::Recorder recorder;
    Media::RenderTargetWindow root;
    Window::StyleBrushList brushes;

private:
    static inline ControlTest::Services* services_ = nullptr;
};

} // namespace ListPaneFixture
