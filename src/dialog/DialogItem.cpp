/*
 * Supplies what the dialog fields share: creating translated controls, hooking their messages, and
 * reading numbers back with a tip when the input is refused. Field types override create, submit
 * and update, which throw here, while notify and measure do nothing by default. A derived create
 * can make its control through createControl and then call hookControl to put the message hook in
 * front of it. The two submit helpers write the caller's value only when the whole check has
 * passed.
 */
#include "dialog/DialogItem.h"

#include "platform/ToolTipWindow.h"
#include "system/Exception.h"
#include "system/NumberText.h"
#include "system/StringHelper.h"
#include "translate/TranslateService.h"
#include "window/ToolTips.h"

#include <fmt/format.h>
#include <fmt/xchar.h>

#include <cmath>
#include <exception>

namespace Dialog {

std::wstring translateDialogText(const std::wstring& text)
{
    return Translate::TranslateService::getText(Translate::TranslateService::Table::Dialog, text);
}

DialogItem::~DialogItem()
{
    // The procedure registered on the control captures this, so it must be gone before the item
    // is.
    subclass.removeProc();
}

void DialogItem::create(Platform::DialogWindow&, std::int32_t, std::int32_t, std::int32_t, std::int32_t)
{
    throw System::makeException("Dialog::DialogItem::create", "not implement.", nullptr);
}

bool DialogItem::submit()
{
    throw System::makeException("Dialog::DialogItem::submit", "not implement.", nullptr);
}

void DialogItem::update()
{
    throw System::makeException("Dialog::DialogItem::update", "not implement.", nullptr);
}

bool DialogItem::notify(std::intptr_t)
{
    return false;
}

void DialogItem::measure(const Platform::DialogWindow&) {}

Platform::WidgetHandle DialogItem::createControl(Platform::DialogWindow& parent, const wchar_t* className,
                                                 std::uint32_t style, const std::wstring& text, std::intptr_t id,
                                                 std::int32_t x, std::int32_t y, std::int32_t width,
                                                 std::int32_t height)
{
    Platform::WidgetHandle made =
        parent.createControl(className, style, translateDialogText(text), id, x, y, width, height);
    // Failing here means the fields need no null check on a control they have just made.
    if (made == nullptr)
        throw System::makeLastErrorException("CreateWindowExW", "Dialog::DialogItem::createControl");
    return made;
}

void DialogItem::hookControl()
{
    // Tested once, at the time of the call: if no hook is set now, one set later is not seen. A
    // hook installed now can still be swapped, since the procedure reads messageHook anew for each
    // message.
    if (!messageHook || control == nullptr)
        return;
    subclass.registerProc(control, [this](Window::Subclass& hooked, Platform::WidgetHandle widget,
                                          std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) {
        // A copy: the hook may replace itself.
        const MessageHook hook = messageHook;
        if (hook && hook(widget, message, wParam, lParam))
            return std::intptr_t{0};
        return hooked.defSubclassProc(widget, message, wParam, lParam);
    });
}

void DialogItem::showTip(Platform::WidgetHandle widget, const std::wstring& message)
{
    Platform::ToolTipWindow::Rect rect;
    if (!Platform::ToolTipWindow::widgetRect(widget, rect))
        return;
    Window::ToolTips::show(rect.left, rect.bottom + 1, message, kRefusalMilliseconds);
}

bool DialogItem::submitInteger(Platform::WidgetHandle widget, std::int32_t& value, std::int32_t minimum,
                               std::int32_t maximum)
{
    const std::wstring text = Platform::DialogWindow::getText(widget);
    bool ok = false;
    if (!text.empty()) {
        try {
            const std::int32_t read = System::textToInt(System::toUtf8String(text));
            // For a range of 1 to 1000, "1000" is stored, while "0" is read but fails the test,
            // leaves value as it was and shows "(1 - 1000)".
            if (read >= minimum && read <= maximum) {
                value = read;
                ok = true;
            }
        } catch (const std::exception&) {
            // No digits, or beyond 32 bits: refused below.
        }
    }
    if (!ok)
        Window::ToolTips::showBelowWindow(widget, kInvalidValueMessage, fmt::format(L"({} - {})", minimum, maximum));
    return ok;
}

bool DialogItem::submitNumber(Platform::WidgetHandle widget, double& value, double minimum, double maximum)
{
    std::wstring text = Platform::DialogWindow::getText(widget);
    // Blanks alone become an empty string here and are refused without a parse.
    System::trim(text);
    bool ok = false;
    if (!text.empty()) {
        try {
            const double read = System::textToDouble(System::toUtf8String(text));
            // A NaN lies in no range.
            if (read >= minimum && read <= maximum) {
                value = read;
                ok = true;
            }
        } catch (const std::exception&) {
            // No number, or beyond a double: refused below.
        }
    }
    // Up to sixteen significant digits without trailing zeros: limits of 0 and 0.5 show as "(0 -
    // 0.5)".
    if (!ok)
        Window::ToolTips::showBelowWindow(widget, kInvalidValueMessage,
                                          fmt::format(L"({:.16g} - {:.16g})", minimum, maximum));
    return ok;
}

} // namespace Dialog
