#pragma once

// The timeline tests' fixture: the services the pane draws with (a private
// style file with the layout sizes LayerHeight 26, TimeGaugeHeight 20,
// LayerHeaderWidth 100, ScrollBarSize 16 and one distinct solid colour per
// "Color" key), the editing services over the model tests' effects, a scene
// built through the real model (objects with sections, a group, a locked
// layer, a layer-range control), and the timeline pane laid out at
// 1116 × 300 drawing into a recorder, so a test reads which colour painted
// what where and which child repainted; on request a pointer driver feeds
// it input through the real mouse-target service.

#include "component/EditComponent.h"
#include "edit/EditCommand.h"
#include "edit/EditService.h"
#include "edit/Scene.h"
#include "edit/UpdateSection.h"
#include "event/EventService.h"
#include "media/Direct2DService.h"
#include "media/Direct3DService.h"
#include "platform/KeyState.h"
#include "platform/MainWindow.h"
#include "platform/MessageBox.h"
#include "platform/SyntheticInput.h"
#include "resource/ResourceService.h"
#include "setting/SettingService.h"
#include "undo/UndoService.h"
#include "window/StyleBrushList.h"
#include "window/WindowMouseService.h"

#include "control/ControlTestSupport.h"
#include "edit/ModelTestEffects.h"
#include "effect/RecordingEffectHost.h"
#include "event/MainLoopSupport.h"
#include "setting/SettingTestEnvironment.h"
#include "support/MenuChooser.h"
#include "support/MousePoint.h"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <algorithm>
#include <chrono>
#include <string_view>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace TimelineTest {

// One colour per key, all different, so a recorded fill names its key.
inline const std::vector<std::string> kColorKeys = {
    "Background", "Border", "Text", "TextDisable", "GuideLine", "FrameRangeSelect", "FrameRangeOutside", "FrameCursor",
    "FrameCursorWide", "LayerHeader", "ButtonBody", "ButtonBodyHover", "ButtonBodyPress", "ButtonBodyDisable",
    "ZoomGauge", "ZoomGaugeHover", "ZoomGaugeOff", "ZoomGaugeOffHover", "TitleHeader", "Grouping", "LayerHover",
    "LayerDisable", "OutsideDisplay",
    // The object area's.
    "Layer", "LayerRange", "LayerRangeFrame", "BorderSelect", "ObjectVideo", "ObjectVideoSelect", "ObjectAudio",
    "ObjectAudioSelect", "ObjectVideoFilter", "ObjectVideoFilterSelect", "ObjectAudioFilter", "ObjectAudioFilterSelect",
    "ObjectControl", "ObjectControlSelect", "ClippingObject", "ObjectHover", "ObjectSection", "ObjectWaveform",
    "PlayerCursor"};

inline std::string colorOf(std::size_t index)
{
    if (index < 23)
        return fmt::format("{:02x}{:02x}{:02x}", 16 + index * 9, 200 - index * 7, 40 + index * 5);
    const std::size_t k = index - 23;
    return fmt::format("{:02x}{:02x}{:02x}", 30 + k * 11, 70 + k * 5, 230 - k * 9);
}

// The fixture's style: its layout sizes and one colour per key.
inline std::string timelineStyle()
{
    std::string style =
        "[Font]\nControl=14,DejaVu Sans\nTimeGauge=12,DejaVu Sans\nLayerObject=12,DejaVu Sans\n"
        "[Layout]\nLayerHeight=26\nTimeGaugeHeight=20\nLayerHeaderWidth=100\nScrollBarSize=16\n"
        "[Color]\n";
    for (std::size_t i = 0; i < kColorKeys.size(); ++i)
        style += kColorKeys[i] + "=" + colorOf(i) + (kColorKeys[i] == "ObjectWaveform" ? ",0a0b0c" : "") + "\n";
    return style;
}

// Drives the pane the way the user does: pointer and key events go through
// the main window's translation (which reports Ctrl and Shift as each event
// had them) into the real mouse-target service, so key captures, drags and
// the double-click flag behave as in use. Points are client pixels of the
// window, where the pane lies at (0, 0). The clock is the test's: presses
// lie a second apart unless a double click is asked for. Make it before the
// pane: controls enter the service that exists when they are made.
class PointerDriver {
public:
    using Input = Platform::SyntheticInput;

    PointerDriver()
    {
        service.tickCount = [this] { return now; };
        window.setProcedure([this](std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) {
            if (service.dispatch(&window, message, wParam, lParam))
                return std::intptr_t{0};
            return window.defaultProcedure(message, wParam, lParam);
        });
        window.show(false);
        window.setForeground();
        active = MainLoopTest::processEventsUntil([this] { return window.isActive(); }, std::chrono::seconds(20));
    }
    ~PointerDriver() { window.setProcedure(nullptr); }
    PointerDriver(const PointerDriver&) = delete;
    PointerDriver& operator=(const PointerDriver&) = delete;

    // The modifier keys go down and up as keys, and every later event
    // carries them.
    void ctrl(bool down) { modifierKey(0x11, Input::kControl, down); }
    void shift(bool down) { modifierKey(0x10, Input::kShift, down); }

    void move(std::int32_t x, std::int32_t y) { mouse(Input::Mouse::Move, Input::Button::Left, x, y); }
    // A second after the last press: never a double click.
    void press(std::int32_t x, std::int32_t y)
    {
        now += 1000;
        mouse(Input::Mouse::Press, Input::Button::Left, x, y);
    }
    void release(std::int32_t x, std::int32_t y) { mouse(Input::Mouse::Release, Input::Button::Left, x, y); }
    void click(std::int32_t x, std::int32_t y)
    {
        press(x, y);
        release(x, y);
    }
    // A click, then a second press at the same point right after it: the
    // second press is the double click, still held.
    void doubleClick(std::int32_t x, std::int32_t y)
    {
        click(x, y);
        now += 50;
        mouse(Input::Mouse::DoubleClick, Input::Button::Left, x, y);
    }
    // Press, move beyond the drag distance in steps, release.
    void drag(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1)
    {
        press(x0, y0);
        move(x1, y1);
        release(x1, y1);
    }
    void rightPress(std::int32_t x, std::int32_t y)
    {
        now += 1000;
        mouse(Input::Mouse::Press, Input::Button::Right, x, y);
    }
    void rightRelease(std::int32_t x, std::int32_t y) { mouse(Input::Mouse::Release, Input::Button::Right, x, y); }
    // One notch (120) away from the user for a positive count.
    void wheel(std::int32_t x, std::int32_t y, std::int32_t notches)
    {
        std::uintptr_t flags = 0;
        if (modifiers & Input::kControl)
            flags |= Platform::MainWindow::kFlagControl;
        if (modifiers & Input::kShift)
            flags |= Platform::MainWindow::kFlagShift;
        const auto delta = static_cast<std::uint16_t>(static_cast<std::int16_t>(notches * 120));
        window.clientToScreen(x, y);
        const Platform::KeyState::Override keys((modifiers & Input::kControl) != 0, (modifiers & Input::kShift) != 0,
                                                false);
        service.dispatch(&window, Platform::MainWindow::kMouseWheel, flags | (std::uintptr_t{delta} << 16),
                         TestSupport::mousePoint(x, y));
    }
    // An arrow key (37 left, 39 right) down and up.
    void key(std::uint32_t virtualKey)
    {
        Input::key(window, true, virtualKey, u"", modifiers);
        Input::key(window, false, virtualKey, u"", modifiers);
    }

    TestSupport::MenuApplication application;
    Platform::MainWindow window{"Timeline", 0, 0, 1200, 400};
    Window::WindowMouseService service;
    std::uint64_t now = 100000;
    std::uint32_t modifiers = 0;
    bool active = false;

private:
    void mouse(Input::Mouse kind, Input::Button button, std::int32_t x, std::int32_t y)
    {
        Input::mouse(window, kind, button, x, y, modifiers);
    }
    void modifierKey(std::uint32_t virtualKey, std::uint32_t flag, bool down)
    {
        // The window system reports a key with the modifiers as they were
        // before it, and the toolkit flips the key's own modifier: its press
        // reports it held, its release no more.
        const std::uint32_t before = modifiers;
        modifiers = down ? modifiers | flag : modifiers & ~flag;
        Input::key(window, down, virtualKey, u"", before);
    }
};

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

    // With the pointer driver the pane takes input through the real
    // mouse-target service.
    explicit TimelineFixture(bool withPointer = false)
    {
        if (withPointer)
            pointer = std::make_unique<PointerDriver>();
        root.target = &recorder;
        brushes.renderTarget = &root;
        for (const std::string& key : kColorKeys)
            if (const std::size_t index = Window::StyleBrushList::findSolid(key); index < brushes.count)
                recorder.name(brushes.get(index), key);
        // Gradients and fades by their key, list items as "key/n".
        for (std::size_t i = 0; i < brushes.count; ++i) {
            const Window::StyleBrushList::Entry& entry = Window::StyleBrushList::table[i];
            using Kind = Window::StyleBrushList::Kind;
            if (entry.kind == Kind::Gradient &&
                std::find(kColorKeys.begin(), kColorKeys.end(), entry.key) != kColorKeys.end())
                recorder.name(brushes.get(i), entry.key);
            else if (entry.kind == Kind::Fade &&
                     std::find(kColorKeys.begin(), kColorKeys.end(), entry.key) != kColorKeys.end())
                recorder.name(brushes.get(i), std::string("fade ") + entry.key);
            else if (entry.kind == Kind::SolidItem && std::string_view(entry.key) == "ObjectWaveform")
                recorder.name(brushes.get(i), fmt::format("{}/{}", entry.key, entry.item));
        }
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
    std::unique_ptr<PointerDriver> pointer;
    std::unique_ptr<Component::EditComponent> pane;

private:
    static inline Services* services_ = nullptr;
};

} // namespace TimelineTest
