// The mouse service in a real window of a virtual X server: a drag with the
// hidden cursor puts the pointer back where it was pressed, and a screen
// colour pick ended by a click outside the window reads the pixel there.
// XTest moves the pointer and presses its button; Xlib reads the pointer
// back. Run under xvfb-run; every wait ends on an event or a time limit.
#include "window/WindowMouseService.h"

#include "media/ImageService.h"
#include "platform/MainDispatcher.h"
#include "platform/MainWindow.h"
#include "setting/SettingService.h"
#include "system/Log.h"
#include "window/WindowMouse.h"
#include "window/WindowService.h"

#include "event/MainLoopSupport.h"
#include "setting/SettingTestEnvironment.h"
#include "support/XTestPointer.h"
#include "window/WindowServiceFixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace {

using Service = Window::WindowMouseService;
constexpr auto kEventWait = std::chrono::seconds(30);

// Notes what reaches it; drags with the hidden cursor when pressed.
class Slider : public Window::WindowMouse {
public:
    explicit Slider(Rect area) : WindowMouse(&area_, 201), area_(area) {}
    void procMouseDown(std::int32_t x, std::int32_t y) override
    {
        ++downs;
        mouseService->beginDrag(x, y, Service::CursorHidden);
    }
    void procMouseDrag(std::int32_t dx, std::int32_t dy) override
    {
        lastDx = dx;
        lastDy = dy;
        ++drags;
    }
    void procMouseRelease() override { ++releases; }
    void procPickColor(const PickedColor* color) override
    {
        picked = true;
        if (color)
            colour = *color;
        cancelled = color == nullptr;
    }

    Rect area_;
    int downs = 0;
    int drags = 0;
    int releases = 0;
    std::int32_t lastDx = 0;
    std::int32_t lastDy = 0;
    bool picked = false;
    bool cancelled = false;
    PickedColor colour;
};

// Real time: the server's pointer drives the drags.
class MouseGuiTest : public WindowTesting::WindowServiceFixture {
protected:
    MouseGuiTest() { open(false); }

    bool until(const std::function<bool()>& condition)
    {
        return MainLoopTest::processEventsUntil(condition, kEventWait);
    }
    // The window shown, active and with its client where the server says.
    bool ready()
    {
        hwnd().setForeground();
        return until([&] { return hwnd().isVisible() && hwnd().isActive() && hwnd().getClientWidth() > 300; });
    }
    void toClientPoint(std::int32_t x, std::int32_t y, std::int32_t& sx, std::int32_t& sy)
    {
        sx = x;
        sy = y;
        hwnd().clientToScreen(sx, sy);
    }

    TestSupport::XTestPointer pointer;
};

TEST_F(MouseGuiTest, AHiddenCursorDragLeavesThePointerAtItsPressPoint)
{
    ASSERT_TRUE(pointer.usable()) << "no X display with XTest; run under xvfb-run";
    ASSERT_TRUE(ready());
    Slider slider({100, 100, 300, 100});
    std::int32_t sx = 0;
    std::int32_t sy = 0;
    toClientPoint(150, 150, sx, sy);
    pointer.moveTo(sx, sy);
    ASSERT_TRUE(until([&] { return mouse->getHover() == &slider; }));
    pointer.button(1, true);
    ASSERT_TRUE(until([&] { return slider.downs == 1; }));
    // Past the drag distance: the drag starts where the pointer is.
    pointer.moveTo(sx + 20, sy);
    ASSERT_TRUE(until([&] { return slider.drags >= 1; }));
    EXPECT_EQ(slider.lastDx, 20);
    // From now on the pointer is put back after every move, and the motion
    // adds up.
    pointer.moveTo(sx + 30, sy + 40);
    ASSERT_TRUE(until([&] { return slider.lastDx == 30; }));
    EXPECT_EQ(slider.lastDy, 0);
    std::int32_t px = 0;
    std::int32_t py = 0;
    ASSERT_TRUE(until([&] { return pointer.query(px, py) && px == sx && py == sy; }))
        << "pointer at " << px << "," << py << ", pressed at " << sx << "," << sy;
    pointer.button(1, false);
    ASSERT_TRUE(until([&] { return slider.releases == 1; }));
    EXPECT_EQ(hwnd().getCursor(), Platform::MainWindow::CursorShape::Arrow);
}

TEST_F(MouseGuiTest, AColourPickEndedByAClickOutsideTheWindowReadsThatPixel)
{
    ASSERT_TRUE(pointer.usable()) << "no X display with XTest; run under xvfb-run";
    ASSERT_TRUE(ready());
    // A window of a known colour beside ours (the screen is 1600 x 1000).
    std::int32_t right = hwnd().getClientWidth();
    std::int32_t bottom = hwnd().getClientHeight();
    hwnd().clientToScreen(right, bottom);
    const std::int32_t x = std::min(right + 40, 1500);
    const std::int32_t y = std::min(bottom + 40, 900);
    ASSERT_LT(right, x) << "the window covers the screen";
    ASSERT_TRUE(pointer.showColourWindow(x, y, 80, 80, 0x3366CC));
    Slider picker({0, 0, 100, 100});
    mouse->beginPickColor(&picker, mouse->getCursor(Service::CursorHand));
    pointer.moveTo(x + 40, y + 40);
    // The move arrives through the pick's pointer grab.
    ASSERT_TRUE(until([&] { return mouse->lastMoveLParam != -1 && (mouse->lastMoveLParam & 0xFFFF) > 100; }));
    pointer.button(1, true);
    pointer.button(1, false);
    ASSERT_TRUE(until([&] { return picker.picked; }));
    ASSERT_FALSE(picker.cancelled);
    EXPECT_EQ(picker.colour.red, 0x33);
    EXPECT_EQ(picker.colour.green, 0x66);
    EXPECT_EQ(picker.colour.blue, 0xCC);
    EXPECT_EQ(mouse->pickColorTarget, nullptr);
}

} // namespace
