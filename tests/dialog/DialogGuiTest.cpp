// A real dialog in a virtual X server: a two-field dialog opens centred over
// an 800 x 600 owner window, and the screen shows its OK button at the right
// of the bottom row, 12 pixels from the dialog's right and bottom edges; in
// the shortcut key dialog, keys pressed through the X server (XTest) reach
// the open key cell: Tab is captured without moving the focus, and
// Ctrl+Shift+S is stored by OK. Run under xvfb-run (no window manager, so no
// frames).

#include "DialogTestSupport.h"
#include "ScreenGrab.h"

#include "dialog/DialogItemKeyCode.h"
#include "dialog/DialogItems.h"
#include "dialog/ShortcutKeyDialog.h"
#include "platform/MainDispatcher.h"
#include "window/Shortcut.h"

#include "support/XTestPointer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <iterator>
#include <thread>

namespace DialogTest {
namespace {

using DialogGuiTest = DialogFixture;

TEST_F(DialogGuiTest, TwoFieldDialogIsCentredWithItsOkButtonInTheBottomRightCorner)
{
    Dialog::DialogTemplate dialog(L"解像度の設定");
    dialog.addItem<Dialog::DialogItemInteger>(L"幅", 1920, 32, 16384);
    dialog.addItem<Dialog::DialogItemInteger>(L"高さ", 1080, 32, 16384);

    DialogWindow::Rect ownerRect;
    ASSERT_TRUE(DialogWindow::ownerRect(owner(), ownerRect));
    DialogWindow::Rect window;
    DialogWindow::Rect ok;
    std::int32_t line = 0;
    std::int32_t rightmost = -1;
    std::int32_t bottommost = -1;
    run(dialog, [&](DialogWindow& shown) {
        line = shown.textExtent(L"!#@/").height + 4;
        ok = DialogWindow::controlRect(shown.findControl(6));
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        // Waits until the server shows the button: a column of the bottom
        // row that differs from the background below it.
        while (std::chrono::steady_clock::now() < deadline) {
            Platform::MainDispatcher::processEvents();
            window = shown.windowRect();
            const std::int32_t width = window.right - window.left;
            const std::int32_t height = window.bottom - window.top;
            const auto pixels = ScreenGrab::grab(window.left, window.top, width, height);
            if (pixels.size() == static_cast<std::size_t>(width * height) && line > 0) {
                auto at = [&](std::int32_t x, std::int32_t y) { return pixels[y * width + x]; };
                const std::uint32_t background = at(width / 2, height - 4);
                rightmost = -1;
                for (std::int32_t x = width - 1; x >= 0 && rightmost < 0; --x)
                    for (std::int32_t y = height - 12 - line; y < height - 12; ++y)
                        if (at(x, y) != background) {
                            rightmost = x;
                            break;
                        }
                bottommost = -1;
                for (std::int32_t y = height - 1; y >= 0 && bottommost < 0; --y)
                    for (std::int32_t x = width - 12 - 4 * line; x < width - 12; ++x)
                        if (at(x, y) != background) {
                            bottommost = y;
                            break;
                        }
                if (rightmost >= 0 && bottommost >= 0)
                    break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        shown.sendCommand(2);
    });

    const std::int32_t width = window.right - window.left;
    const std::int32_t height = window.bottom - window.top;
    EXPECT_EQ(window.left, (ownerRect.left + ownerRect.right - width) / 2);
    EXPECT_EQ(window.top, (ownerRect.top + ownerRect.bottom - height) / 2);
    EXPECT_EQ(ok.right, width - 12);
    EXPECT_EQ(ok.bottom, height - 12);
    EXPECT_EQ(ok.right - ok.left, 4 * line);
    // On the screen: the button's last column and row, give or take the
    // style's one-pixel edge.
    EXPECT_NEAR(rightmost, width - 13, 1);
    EXPECT_NEAR(bottommost, height - 13, 1);
}

// Handles events until done holds or 20 seconds have passed.
bool processUntil(const std::function<bool()>& done)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        Platform::MainDispatcher::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

TEST_F(DialogGuiTest, KeysPressedThroughTheServerAreCapturedByTheOpenKeyCell)
{
    TestSupport::XTestPointer xtest;
    ASSERT_TRUE(xtest.usable());
    Window::Shortcut shortcut;
    shortcut.registerCommand(
        L"編集:元に戻す", 0x405A, [] {}, nullptr, 0);
    shortcut.registerCommand(
        L"編集:やり直す", 0x605A, [] {}, nullptr, 0);
    Dialog::ShortcutKeyDialog dialog(Dialog::ShortcutKeyDialog::kTitle);
    bool emptiedWithFocus = false;
    std::uint32_t afterTab = 0;
    bool focusKept = false;
    bool stillOpen = false;
    std::uint32_t afterKeys = 0;
    std::wstring shown;
    const auto press = [&xtest](std::initializer_list<const char*> keys) {
        for (const char* key : keys)
            xtest.key(key, true);
        for (auto key = std::rbegin(keys); key != std::rend(keys); ++key)
            xtest.key(*key, false);
        xtest.sync();
    };
    DialogWindow::setTestHook([&](DialogWindow& window) {
        auto* field = static_cast<Dialog::DialogItemKeyCode*>(dialog.list->columns[1].editor.get());
        // The first line's key cell, clicked where the user clicks it.
        DialogWindow::Rect cell;
        ASSERT_TRUE(DialogWindow::listCellRect(dialog.list->control, 0, 1, cell));
        const Platform::WidgetHandle viewport = DialogWindow::listViewport(dialog.list->control);
        const std::int32_t x = (cell.left + cell.right) / 2;
        const std::int32_t y = (cell.top + cell.bottom) / 2;
        DialogWindow::sendMouse(viewport, 0x0201, x, y);
        DialogWindow::sendMouse(viewport, 0x0202, x, y);
        // With the focus the cell is emptied and its cue shows.
        emptiedWithFocus = processUntil(
            [&] { return DialogWindow::hasFocus(field->control) && DialogWindow::getText(field->control).empty(); });
        press({"Tab"});
        processUntil([&] { return field->code == 0x09; });
        afterTab = field->code;
        focusKept = DialogWindow::hasFocus(field->control);
        press({"Control_L", "Shift_L", "s"});
        processUntil([&] { return field->code == 0x6053; });
        afterKeys = field->code;
        shown = DialogWindow::getText(field->control);
        stillOpen = !window.isEnded();
        window.sendCommand(6);
    });
    ASSERT_TRUE(dialog.show());
    EXPECT_TRUE(emptiedWithFocus);
    EXPECT_EQ(afterTab, 0x09u);
    EXPECT_TRUE(focusKept);
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(afterKeys, 0x6053u);
    EXPECT_EQ(shown, L"Ctrl+Shift+S");
    EXPECT_EQ(shortcut.getCommands().at(0).code, 0x6053u);
    EXPECT_EQ(shortcut.getCommands().at(1).code, 0x605Au);
}

} // namespace
} // namespace DialogTest
