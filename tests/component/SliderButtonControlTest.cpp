// The setting window's slider button (a value dragged up and down with the
// value text beside it) and the setting window's "Setting" group, which
// fills the record the slider inputs read.
#include "component/SettingComponent.h"
#include "component/SliderButtonControl.h"
#include "control/SliderSetting.h"

#include "setting/SettingService.h"
#include "system/IniFile.h"
#include "window/ToolTips.h"

#include "control/ScrollTestSupport.h"

#include <gmock/gmock.h>

#include <string>
#include <utility>
#include <vector>

namespace {

// A value 0 to 100 shown as "n%", recording each change asked for.
class VolumeButton : public Component::SliderButtonControl {
public:
    using SliderButtonControl::SliderButtonControl;
    // The three overrides are what the slider works through: it reads the start value here, shows
    // getText() beside the button and hands each change to setValue().
    std::int32_t getValue() override { return value; }
    std::wstring getText() override { return std::to_wstring(value) + L"%"; }
    // The base is the value at the press, not the running value, so repeated moves within one drag
    // do not add up. The clamp keeps the result within 0 to 100 whatever the delta.
    void setValue(std::int32_t base, std::int32_t delta) override
    {
        asked.emplace_back(base, delta);
        value = std::clamp(base + delta, 0, 100);
    }

    std::int32_t value = 40;
    std::vector<std::pair<std::int32_t, std::int32_t>> asked;
};

class SliderButtonTest : public ControlTest::WindowFixture {
protected:
    Window::WindowMouse::Rect pane{0, 0, 480, 400};
    Window::ControlArea paneArea{&pane, &pane};
};

TEST_F(SliderButtonTest, DragUpRaisesTheValueWithItsTextBesideUntilTheRelease)
{
    // The button covers 100 to 124 on both axes, so the press at (110, 110) lands inside it.
    VolumeButton button(paneArea, 100, 100, 24, 24);
    paneArea.updateLayout();
    press(110, 110);
    EXPECT_TRUE(mouse.isCursor(mouse.currentCursor, Window::WindowMouseService::Cursor143));
    EXPECT_TRUE(Window::ToolTips::current().visible);
    EXPECT_EQ(Window::ToolTips::current().text, L"40%");
    EXPECT_EQ(Window::ToolTips::current().timeout, 0);
    EXPECT_EQ(button.pressValue, 40);

    now += 1000;
    dragTo(110, 100); // 10 px up
    // Two pixels make one step: 10 px up is a delta of 5, giving 40 + 5 = 45.
    EXPECT_EQ(button.asked, (std::vector<std::pair<std::int32_t, std::int32_t>>{{40, 5}}));
    EXPECT_EQ(Window::ToolTips::current().text, L"45%");
    dragTo(110, 113); // 3 px down: −1 (toward zero)
    // The distance counts from the press point and the base is still 40: 3 px down is 40 - 1 = 39,
    // not 45 - 1.
    EXPECT_EQ(button.asked.back(), (std::pair<std::int32_t, std::int32_t>{40, -1}));
    EXPECT_EQ(Window::ToolTips::current().text, L"39%");

    release(110, 113);
    EXPECT_FALSE(Window::ToolTips::current().visible) << "the value text goes with the release";
    EXPECT_FALSE(button.pressed);
}

TEST_F(SliderButtonTest, SettingWindowReadsAndWritesTheSliderOptions)
{
    System::IniFile* ini = Setting::SettingServiceSystem::getMainIni();
    ASSERT_NE(ini, nullptr);
    Control::sliderSetting() = Control::SliderSetting{};
    // Dropping the section first leaves only the three keys set below, so the other options must
    // come out as 0.
    ini->getSections().erase("Setting");
    ini->getValueRef("Setting", "SliderMoveMode").text = "2";
    ini->getValueRef("Setting", "SliderMoveRatio").text = "250";
    ini->getValueRef("Setting", "SlideMouseHidden").text = "1";
    {
        Component::SettingComponent setting;
        EXPECT_EQ(Control::sliderSetting().sliderMoveMode, 2);
        EXPECT_EQ(Control::sliderSetting().sliderMoveRatio, 250);
        EXPECT_EQ(Control::sliderSetting().slideMouseHidden, 1);
        EXPECT_EQ(Control::sliderSetting().sliderButtonHidden, 0);
        EXPECT_EQ(Control::sliderSetting().sliderCursorHidden, 0);
        EXPECT_EQ(Control::sliderSetting().sliderDirectMove, 0);
        // Changed only in the record while the component lives; the ini value checked after the
        // block shows that it is written back by the time the component is gone.
        Control::sliderSetting().sliderDirectMove = 1;
    }
    EXPECT_EQ(ini->getSection("Setting").getValue("SliderDirectMove").text, "1");
    EXPECT_EQ(ini->getSection("Setting").getValue("SliderMoveMode").text, "2");
    // The record is shared by the whole process, so its defaults are put back for the tests that
    // run later.
    Control::sliderSetting() = Control::SliderSetting{};
}

} // namespace
