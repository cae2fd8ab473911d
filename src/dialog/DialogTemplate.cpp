/*
 * Runs a modal dialog built from a list of fields and buttons. create gathers the owner, title and
 * fonts into a request and hands it to the platform, which comes back through two callbacks, one
 * to lay out the window and one for its messages. layout measures the fields first, settles the OK
 * button, size and place from the totals, and only then makes the controls. dialogProc acts on the
 * submit, cancel and button commands, passes notifications to the fields and offers what it has
 * not answered to the virtual procMessage.
 */
#include "dialog/DialogTemplate.h"

#include "dialog/ErrorDialog.h"
#include "platform/MainWindow.h"
#include "resource/ResourceService.h"
#include "setting/SettingService.h"
#include "system/StringHelper.h"
#include "window/PopupMenu.h"
#include "window/ToolTips.h"
#include "window/WindowService.h"

#include <algorithm>

namespace Dialog {

namespace {

// A null font gives a default-made Font, so a missing entry in the font list does not stop the
// dialog.
Platform::DialogWindow::Font toDialogFont(const Resource::GdiFont* font)
{
    Platform::DialogWindow::Font made;
    if (font != nullptr) {
        made.family = font->faceName;
        made.height = font->height;
        made.weight = font->weight;
    }
    return made;
}

// The owner's window rectangle: the given window's, else the main window's,
// else (no window service) the primary screen's.
Platform::DialogWindow::Rect ownerRectOf(Platform::WidgetHandle owner)
{
    Platform::DialogWindow::Rect rect;
    if (Platform::DialogWindow::ownerRect(owner, rect))
        return rect;
    if (Window::WindowService* window = Window::WindowService::current()) {
        window->getMainWindow().getWindowRect(rect.left, rect.top, rect.right, rect.bottom);
        return rect;
    }
    return Platform::DialogWindow::primaryScreen();
}

} // namespace

std::wstring makeDialogTitle(const std::wstring& title)
{
    // Translated before the cut, as the limit applies to the text that is shown.
    const std::wstring shown = translateDialogText(title);
    std::u16string units = System::toUtf16String(shown);
    if (units.size() > DialogTemplate::kTitleMaxUnits) {
        // For 70 units keep starts at 63 and units[62] is the last one kept; a high surrogate
        // there has its partner at units[63], which goes, so keep drops to 62.
        std::size_t keep = DialogTemplate::kTitleMaxUnits;
        // Never keep the first half of a pair alone.
        if (units[keep - 1] >= 0xD800 && units[keep - 1] <= 0xDBFF)
            --keep;
        units.resize(keep);
    }
    return System::fromUtf16String(units);
}

// The id comes from the record's position, so the third button gets 10002, and dialogProc turns it
// back into an index: removing or reordering records would run the wrong callback. The returned
// reference points into the vector, and a later addButton may invalidate it.
DialogTemplate::Button& DialogTemplate::addButton(std::wstring text, std::function<void()> callback,
                                                  std::int32_t buttonWidth)
{
    Button button;
    button.text = std::move(text);
    button.callback = std::move(callback);
    button.width = buttonWidth;
    button.commandId = kCommandFirstButton + static_cast<std::uint32_t>(buttons.size());
    buttons.push_back(std::move(button));
    return buttons.back();
}

bool DialogTemplate::procMessage(Platform::DialogWindow& dialog, std::uint32_t message, std::uintptr_t wParam,
                                 std::intptr_t lParam)
{
    (void)dialog;
    (void)message;
    (void)wParam;
    (void)lParam;
    return false;
}

bool DialogTemplate::create(std::int32_t minimumWidth, Platform::WidgetHandle owner)
{
    // Nothing of the panes stays in front of a modal dialog, and nothing
    // plays behind it.
    Window::ToolTips::hide();
    if (const ErrorDialogHooks& hooks = getErrorDialogHooks(); hooks.stopPlayback)
        hooks.stopPlayback();

    // layout only raises these two: the caller's minimum survives unless the fields need more, and
    // the height grows from 0 to the sum of the rows.
    width = minimumWidth;
    height = 0;

    // Kept apart from owner: the layout callback captures the original value, and a null there
    // makes ownerRectOf do its own search for a rectangle.
    Platform::WidgetHandle ownerWidget = owner;
    if (ownerWidget == nullptr) {
        if (Window::WindowService* window = Window::WindowService::current())
            ownerWidget = Platform::DialogWindow::mainWindowWidget(window->getMainWindow());
    }

    Platform::DialogWindow::Request request;
    request.owner = ownerWidget;
    request.title = makeDialogTitle(title);
    if (Resource::ResourceService* resources = Resource::ResourceService::current()) {
        request.font = toDialogFont(resources->gdiFontList.normal.get());
        request.boldFont = toDialogFont(resources->gdiFontList.bold.get());
    }
    request.initialize = [this, owner](Platform::DialogWindow& dialog) {
        // Set before layout, so that getWindow already works in the initialize hook which layout
        // calls at its end.
        window_ = &dialog;
        layout(dialog, owner);
    };
    request.procedure = [this](Platform::DialogWindow& dialog, std::uint32_t message, std::uintptr_t wParam,
                               std::intptr_t lParam) { return dialogProc(dialog, message, wParam, lParam); };

    // Clears window_ on every way out of create, an exception from run included, so getWindow
    // never returns a dialog that has ended.
    struct WindowReset {
        Platform::DialogWindow*& window;
        ~WindowReset() { window = nullptr; }
    } reset{window_};
    return Platform::DialogWindow::run(request) != 0;
}

// Fields before the refusing one have already submitted and are not rolled back; the next attempt
// submits them again. A dialog without fields succeeds.
bool DialogTemplate::submitItems()
{
    for (const std::unique_ptr<DialogItem>& item : items) {
        if (!item->submit())
            return false;
    }
    return true;
}

// Enter, OK and cancel still go on to procMessage after they are acted on here, so a subclass sees
// them too; a command that matches a button record returns at once and does not.
std::intptr_t DialogTemplate::dialogProc(Platform::DialogWindow& dialog, std::uint32_t message, std::uintptr_t wParam,
                                         std::intptr_t lParam)
{
    if (message == Platform::DialogWindow::kCommand) {
        // The id is the low 16 bits; the bits above carry a notification code. An id of 10001
        // leads to buttons[1].
        const auto id = static_cast<std::uint32_t>(wParam & 0xFFFF);
        if (id == kCommandEnter) {
            // ignoreEnter is tested first, so an ignored Enter submits no field at all.
            if (!ignoreEnter && submitItems())
                dialog.end(1);
        } else if (id == kCommandCancel) {
            dialog.end(0);
        } else if (id == kCommandOk) {
            if (submitItems())
                dialog.end(1);
        } else if (id >= kCommandFirstButton) {
            const std::size_t index = id - kCommandFirstButton;
            if (index < buttons.size()) {
                // A copy: the callback may change the records.
                const std::function<void()> callback = buttons[index].callback;
                // A button without a callback still counts as handled and keeps the dialog open.
                if (callback)
                    callback();
                return 0;
            }
        }
    }
    if (message == Platform::DialogWindow::kNotify) {
        for (const std::unique_ptr<DialogItem>& item : items)
            item->notify(lParam);
    }
    return procMessage(dialog, message, wParam, lParam) ? 1 : 0;
}

void DialogTemplate::layout(Platform::DialogWindow& dialog, Platform::WidgetHandle owner)
{
    const Platform::DialogWindow::Size probe = dialog.textExtent(L"!#@/");
    // A probe 16 high gives rows of 20; a probe without height gives 0 instead of a bare 4.
    lineHeight_ = probe.height > 0 ? probe.height + 4 : 0;
    const std::int32_t line = lineHeight_;

    if (items.size() > 1)
        hasOkButton = true;

    // The fields measure themselves; the label column is as wide as the
    // widest translated label.
    std::int32_t columnWidth = 300;
    // The 18 is the top margin of 12 plus 6 that, with the gap after the last row, makes the
    // bottom margin. Two rows of 20 give 18 + 26 + 26 = 70: they start at 12 and 38, end at 58 and
    // leave 12.
    std::int32_t totalHeight = 18;
    std::int32_t labelWidth = 0;
    bool anyLabel = false;
    for (const std::unique_ptr<DialogItem>& item : items) {
        item->measure(dialog);
        columnWidth = std::max(columnWidth, item->width);
        // Height 0 after measure means one text line. A field that set its own height asks for an
        // OK button even when it is alone.
        if (item->height != 0)
            hasOkButton = true;
        else
            item->height = line;
        totalHeight += 6 + item->height;
        if (!item->label.empty()) {
            anyLabel = true;
            labelWidth = std::max(labelWidth, dialog.textExtent(translateDialogText(item->label)).width);
        }
    }
    const std::int32_t labelColumn = anyLabel ? labelWidth + 8 : 0;
    // With a field column of 300 and labels 80 wide the label column is 88 and the total 412,
    // where 24 is the two side margins.
    const std::int32_t totalWidth = columnWidth + 24 + labelColumn;

    // An explicit mode overrides both the rules above and a hasOkButton set by the caller.
    if (okButtonMode != kOkButtonAuto)
        hasOkButton = okButtonMode == kOkButtonAlways;
    if (hasOkButton) {
        // The extra buttons share this row, so its height is added once, whether or not there are
        // any.
        totalHeight += 12 + line;
        centered = true;
        const Setting::SettingService* setting = Setting::SettingService::current();
        // The setting can only switch Enter off here: an ignoreEnter set earlier stays even when
        // the setting allows Enter.
        if (setting == nullptr || setting->enableEnterSubmit == 0)
            ignoreEnter = true;
    } else {
        if (!buttons.empty())
            totalHeight += 12 + line;
        if (okButtonMode == kOkButtonNeverCentered) {
            centered = true;
            ignoreEnter = true;
        }
    }

    width = std::max(totalWidth, width);
    height = std::max(totalHeight, height);
    dialog.setClientSize(width, height);

    // The owner rectangle and anchor are read once and copied into the callback, which can run
    // after layout has returned; a cursor moved meanwhile does not shift the dialog.
    const Platform::DialogWindow::Rect ownerRect = ownerRectOf(owner);
    std::int32_t anchorX = 0;
    std::int32_t anchorY = 0;
    if (Window::PopupMenu::isInMenu()) {
        anchorX = Window::PopupMenu::popupX();
        anchorY = Window::PopupMenu::popupY();
    } else {
        Platform::DialogWindow::cursorPos(anchorX, anchorY);
    }
    const bool centre = centered;
    // The window's size with its frame is known for sure only once shown:
    // the place is worked out again then.
    dialog.setPlacement(
        [ownerRect, anchorX, anchorY, centre](Platform::DialogWindow& window, Platform::DialogWindow::Size size) {
            if (centre) {
                // An owner from 100 to 900 and a window 300 wide give (1000 - 300) / 2 = 350 as
                // the left edge.
                window.moveTo((ownerRect.left + ownerRect.right - size.width) / 2,
                              (ownerRect.top + ownerRect.bottom - size.height) / 2);
            } else {
                // Kept inside the owner's right and bottom edges only.
                window.moveTo(std::min(anchorX, ownerRect.right - size.width),
                              std::min(anchorY, ownerRect.bottom - size.height));
            }
        });

    std::int32_t rowY = 12;
    for (const std::unique_ptr<DialogItem>& item : items) {
        if (!item->label.empty())
            DialogItem::createControl(dialog, L"Static", Platform::DialogWindow::kStaticCenterImage, item->label, 0, 12,
                                      rowY, labelColumn, line);
        // width is at least the total worked out above, so the field gets no less than the
        // measured column width, and the spare room of a wider dialog goes to the fields.
        item->create(dialog, labelColumn + 12, rowY, std::max(width - labelColumn - 24, 0), item->height);
        rowY += 6 + item->height;
    }

    std::int32_t buttonX = 12;
    for (const Button& button : buttons) {
        if (button.text.empty())
            continue;
        const std::int32_t buttonWidth = button.width != 0 ? button.width : 4 * line;
        // A button is held inside the right margin: in a width of 400, one 80 wide starts at 308
        // at the latest.
        DialogItem::createControl(dialog, L"Button", 0x10C00, button.text, button.commandId,
                                  std::min(buttonX, width - buttonWidth - 12), rowY + 6, buttonWidth, line);
        buttonX += 12 + buttonWidth;
    }
    if (hasOkButton)
        DialogItem::createControl(dialog, L"Button", 0x10C00, L"OK", kCommandOk, std::max(width - 4 * line - 12, 12),
                                  rowY + 6, 4 * line, line);

    // Comes last because an override may read or fill the controls made above.
    initialize();
}

} // namespace Dialog
