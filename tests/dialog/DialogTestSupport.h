#pragma once

// Running real dialogs headless: each test runs DialogTemplate::create with a
// script as the platform's test hook (called once inside the modal loop; a
// dialog the script leaves open is cancelled), over an 800 x 600 owner
// window at (100, 100), with the shared tool tip recorded instead of shown.
// A setting service (shipped files, private folders) answers
// "EnableEnterSubmit" and the frame-rate list.

#include "dialog/DialogTemplate.h"
#include "platform/DialogWindow.h"
#include "platform/MainWindow.h"
#include "platform/ToolTipWindow.h"
#include "setting/SettingService.h"
#include "system/StringHelper.h"
#include "window/ToolTips.h"

#include "event/MainLoopSupport.h"
#include "setting/SettingTestEnvironment.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace DialogTest {

using Platform::DialogWindow;
using Script = std::function<void(DialogWindow& dialog)>;

// The tip window as a record: its text, place and visibility. The virtual
// screen is large, so no tip is moved by the right-edge correction.
class RecordingTipWindow final : public Platform::ToolTipWindow {
public:
    void setText(const std::wstring&) override {}
    void moveTo(std::int32_t x, std::int32_t y) override
    {
        x_ = x;
        y_ = y;
    }
    void setShown(bool) override {}
    Rect windowRect() const override { return Rect{x_, y_, x_ + 100, y_ + 20}; }
    Rect virtualScreen() const override { return Rect{0, 0, 10000, 10000}; }

private:
    std::int32_t x_ = 0;
    std::int32_t y_ = 0;
};

// A field's control on the screen.
inline DialogWindow::Rect screenRect(const DialogWindow&, Platform::WidgetHandle control)
{
    Platform::ToolTipWindow::Rect rect;
    Platform::ToolTipWindow::widgetRect(control, rect);
    return DialogWindow::Rect{rect.left, rect.top, rect.right, rect.bottom};
}

// The label controls (Static with id 0 and a text), in order.
inline std::vector<DialogWindow::ControlInfo> controlsOf(const DialogWindow& dialog, const std::wstring& className,
                                                         std::intptr_t id)
{
    std::vector<DialogWindow::ControlInfo> found;
    for (const DialogWindow::ControlInfo& control : dialog.controls()) {
        if (control.className == className && control.id == id)
            found.push_back(control);
    }
    return found;
}

// The edit fields (Edit with id 0), in order.
inline std::vector<Platform::WidgetHandle> editsOf(const DialogWindow& dialog)
{
    std::vector<Platform::WidgetHandle> edits;
    for (const DialogWindow::ControlInfo& control : controlsOf(dialog, L"Edit", 0))
        edits.push_back(control.widget);
    return edits;
}

class DialogFixture : public ::testing::Test {
public:
    static constexpr std::uint32_t kReturn = 0x0D;

    DialogFixture() : owner_("owner", 100, 100, 800, 600)
    {
        setting.emplace(metrics);
        owner_.show(false);
        Window::ToolTips::setWindow(std::make_unique<RecordingTipWindow>());
        DialogWindow::setCursorPos(150, 130);
    }
    ~DialogFixture() override
    {
        DialogWindow::setTestHook({});
        Window::ToolTips::setWindow(nullptr);
    }
    DialogFixture(const DialogFixture&) = delete;
    DialogFixture& operator=(const DialogFixture&) = delete;

    Platform::WidgetHandle owner() const { return DialogWindow::mainWindowWidget(owner_); }

    // create with the script inside its loop; true for OK.
    bool run(Dialog::DialogTemplate& dialog, Script script, std::int32_t width = 0)
    {
        DialogWindow::setTestHook(std::move(script));
        const bool result = dialog.create(width, owner());
        DialogWindow::setTestHook({});
        return result;
    }

    // Puts text into the field's control and presses Enter in it; returns
    // whether the dialog ended, with the tip shown meanwhile in tip.
    bool submitText(Dialog::DialogTemplate& dialog, Dialog::DialogItem& field, const std::wstring& text, bool& accepted)
    {
        bool ended = false;
        Window::ToolTips::hide();
        accepted = run(dialog, [&](DialogWindow& window) {
            DialogWindow::setText(field.control, text);
            window.sendKey(field.control, kReturn, L"\r");
            ended = window.isEnded();
            tipBelow = screenRect(window, field.control);
        });
        return ended;
    }

    SettingTest::SettingEnvironment environment;
    SettingTest::FakeMetrics metrics;
    std::optional<Setting::SettingService> setting;
    // The screen rectangle of the last submitted field.
    DialogWindow::Rect tipBelow;

private:
    Platform::MainWindow owner_;
};

} // namespace DialogTest
