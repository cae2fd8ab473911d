#pragma once

// The timeline tests' fixture: the services the pane draws with (a private
// style file with the layout sizes LayerHeight 26, TimeGaugeHeight 20,
// LayerHeaderWidth 100, ScrollBarSize 16 and one distinct solid colour per
// "Color" key), the editing services over the model tests' effects, a scene
// built through the real model (objects with sections, a group, a locked
// layer, a layer-range control), and the timeline pane laid out at
// 1116 × 300 drawing into a recorder, so a test reads which colour painted
// what where and which child repainted.

#include "component/EditComponent.h"
#include "edit/EditCommand.h"
#include "edit/EditService.h"
#include "edit/Scene.h"
#include "edit/UpdateSection.h"
#include "event/EventService.h"
#include "media/Direct2DService.h"
#include "media/Direct3DService.h"
#include "platform/MessageBox.h"
#include "resource/ResourceService.h"
#include "setting/SettingService.h"
#include "undo/UndoService.h"
#include "window/StyleBrushList.h"

#include "control/ControlTestSupport.h"
#include "edit/ModelTestEffects.h"
#include "effect/RecordingEffectHost.h"
#include "event/MainLoopSupport.h"
#include "setting/SettingTestEnvironment.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace TimelineTest {

// One colour per key, all different, so a recorded fill names its key.
inline const std::vector<std::string> kColorKeys = {"Background",
                                                    "Border",
                                                    "Text",
                                                    "TextDisable",
                                                    "GuideLine",
                                                    "FrameRangeSelect",
                                                    "FrameRangeOutside",
                                                    "FrameCursor",
                                                    "FrameCursorWide",
                                                    "LayerHeader",
                                                    "ButtonBody",
                                                    "ButtonBodyHover",
                                                    "ButtonBodyPress",
                                                    "ButtonBodyDisable",
                                                    "ZoomGauge",
                                                    "ZoomGaugeHover",
                                                    "ZoomGaugeOff",
                                                    "ZoomGaugeOffHover",
                                                    "TitleHeader",
                                                    "Grouping",
                                                    "LayerHover",
                                                    "LayerDisable",
                                                    "OutsideDisplay"};

inline std::string colorOf(std::size_t index)
{
    return fmt::format("{:02x}{:02x}{:02x}", 16 + index * 9, 200 - index * 7, 40 + index * 5);
}

// The fixture's style: its layout sizes and one colour per key.
inline std::string timelineStyle()
{
    std::string style =
        "[Font]\nControl=14,DejaVu Sans\nTimeGauge=12,DejaVu Sans\nLayerObject=12,DejaVu Sans\n"
        "[Layout]\nLayerHeight=26\nTimeGaugeHeight=20\nLayerHeaderWidth=100\nScrollBarSize=16\n"
        "[Color]\n";
    for (std::size_t i = 0; i < kColorKeys.size(); ++i)
        style += kColorKeys[i] + "=" + colorOf(i) + "\n";
    return style;
}

struct Services : ControlTest::Services {
    Services() : ControlTest::Services(timelineStyle()) {}
};

class TimelineFixture : public ::testing::Test {
protected:
    static void SetUpTestSuite() { services_ = new Services; }
    static void TearDownTestSuite()
    {
        delete services_;
        services_ = nullptr;
    }

    TimelineFixture()
    {
        root.target = &recorder;
        brushes.renderTarget = &root;
        for (const std::string& key : kColorKeys)
            if (const std::size_t index = Window::StyleBrushList::findSolid(key); index < brushes.count)
                recorder.name(brushes.get(index), key);
        buildScene();
        withSections();
        pane = std::make_unique<Component::EditComponent>();
        bind(*pane);
        pane->cornerCell.fillBrush = brushes.get(Window::StyleBrushList::Background);
        layout(1116, 300);
        recorder.calls.clear();
    }
    ~TimelineFixture() override { pane.reset(); }

    Edit::Scene& scene() { return *edit.getCurrentScene(); }
    Component::EditComponent& timeline() { return *pane; }

    // The pane at (0, 0), width × height of the window.
    void layout(std::int32_t width, std::int32_t height)
    {
        pane->rect = {0, 0, width, height};
        pane->procMove();
    }

    // Every control draws into the recorder with the test's brushes.
    void bind(Component::EditComponent& target)
    {
        target.target = &recorder;
        target.root = &root;
        target.styleBrushList = &brushes;
        bindArea(target.controlArea);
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
        }
    }

    // The scene: video objects on layers 0 to 2 (one with two section
    // points, two in a group), a locked layer 3 with an object, a layer-range
    // control on layer 4, last frame 400.
    void buildScene()
    {
        Edit::UpdateSection scope(edit);
        scope.updateLayer = true;
        Edit::Scene& s = *scope.scene;
        auto a = s.createObjectByEffect(ModelTest::kVideoInput, 0, 0, 99);
        auto b = s.createObjectByEffect(ModelTest::kVideoInput, 1, 50, 199);
        auto c = s.createObjectByEffect(ModelTest::kVideoInput, 2, 100, 400);
        auto group = std::make_shared<Edit::Group>();
        b->joinGroup(group);
        c->joinGroup(group);
        s.createObjectByEffect(ModelTest::kVideoInput, 3, 10, 60);
        s.getLayerSlot(3).layer->lock = 1;
        s.createObjectByEffect(ModelTest::kCameraControl, 4, 0, 300);
        sectioned = a;
    }
    void withSections()
    {
        Edit::EditCommand::createSection(sectioned, 30);
        Edit::EditCommand::createSection(sectioned, 60);
    }

    // Puts an object ending at last on layer, so the scene's last frame (or
    // last used layer) grows.
    void extend(std::int32_t layer, std::int32_t last)
    {
        Edit::UpdateSection scope(edit);
        scope.updateLayer = true;
        scope.notifyObject = true;
        scope.scene->createObjectByEffect(ModelTest::kVideoInput, layer, last - 10, last);
    }

    // The child whose rectangle a recorded clip names, by the clips of the
    // calls since they were last cleared: how often each was opened.
    std::map<std::string, int> repaints() const
    {
        const std::map<std::string, const Window::WindowControl*> children = {
            {"vertical", &pane->verticalScrollBar},
            {"header", &pane->layerHeader},
            {"horizontal", &pane->horizontalScrollBar},
            {"ruler", &pane->timeGauge},
            {"objects", &pane->layerObject},
            {"zoom", &pane->zoomGauge}};
        std::map<std::string, int> counts;
        for (const std::string& call : recorder.calls)
            for (const auto& [name, control] : children) {
                const auto& r = control->clippedRect;
                if (call == fmt::format("clip {} {} {} {}", r.x, r.y, r.x + r.width, r.y + r.height))
                    ++counts[name];
            }
        return counts;
    }

    static Services& services() { return *services_; }

    ModelTest::QuietLog quiet;
    ModelTest::TestRegistry registry;
    EffectTest::RecordingEffectHost host;
    Event::EventService hub;
    Undo::UndoService undo;
    Edit::EditService edit;
    ControlTest::Recorder recorder;
    Media::RenderTargetWindow root;
    Window::StyleBrushList brushes;
    std::shared_ptr<Edit::Object> sectioned;
    std::unique_ptr<Component::EditComponent> pane;

private:
    static inline Services* services_ = nullptr;
};

} // namespace TimelineTest
