#pragma once

// The window of a modal dialog built at run time: a frame with a title and
// child controls placed by the caller at client coordinates (no layouts).
// The controls are made by class name and style bits of the classic
// dialog controls ("Static", "Edit", "ComboBox", "Button") and handed out as
// opaque widget handles.
//
// Everything the dialog's owner needs to hear arrives at one procedure as
// window messages:
//   kCommand, wParam = id | notification << 16, lParam = the control's handle
//   (0 for the dialog's own commands):
//     - Enter (not taken by a control) sends command 1, Escape and the close
//       box command 2, both from the dialog itself;
//     - a button's click sends its id with kButtonClicked;
//     - an edit sends kEditUpdate after the user changed its text and
//       kEditKillFocus when it loses the focus; a combo box kComboSelChange
//       when its selection changes and kComboKillFocus when it loses the
//       focus.
//   kNotify, wParam = the control's id, lParam = a NotifyRecord* valid for the
//   call: a list view ("SysListView32", a report view) sends kListBeginScroll
//   when the user starts scrolling it, kListColumnClick with the column
//   when a header is clicked, and kListItemChanged with the line when a
//   line's check box changed by itself (Space).
// The toolkit's default button is off: no button takes Enter by itself.
//
// Exceptions never cross the toolkit's loop: what the procedure or the
// layout throws is kept by the main dispatcher, as is what any other call
// from the loop throws meanwhile (a widget hook of a control, a menu opened
// from it, a timer); the dialog then ends with 0, and run rethrows it after
// the loop returned (MainDispatcher::runModal).
//
// Pixels: client coordinates and control sizes are logical pixels of the
// window system; screen points are device pixels, like the main window's.
//
// Main thread only.

#include "platform/WidgetHandle.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Platform {

class MainWindow;

class DialogWindow {
public:
    static constexpr std::uint32_t kCommand = 0x0111;

    // Notification codes of kCommand.
    static constexpr std::uint32_t kButtonClicked = 0;
    static constexpr std::uint32_t kComboSelChange = 1;
    static constexpr std::uint32_t kComboKillFocus = 4;
    static constexpr std::uint32_t kEditKillFocus = 0x200;
    static constexpr std::uint32_t kEditUpdate = 0x400;

    static constexpr std::uint32_t kNotify = 0x004E;
    // Notification codes of kNotify.
    static constexpr std::uint32_t kListBeginScroll = 0xFFFFFF4C; // LVN_BEGINSCROLL
    static constexpr std::uint32_t kListColumnClick = 0xFFFFFF94; // LVN_COLUMNCLICK
    static constexpr std::uint32_t kListItemChanged = 0xFFFFFF9B; // LVN_ITEMCHANGED

    struct NotifyRecord {
        WidgetHandle control = nullptr;
        std::intptr_t id = 0;
        std::uint32_t code = 0;
        std::int32_t line = -1;
        std::int32_t column = -1;
    };

    // Style bits understood by createControl.
    static constexpr std::uint32_t kStyleBorder = 0x00800000;       // a frame around the control
    static constexpr std::uint32_t kStaticIcon = 0x00000003;        // a Static showing an icon
    static constexpr std::uint32_t kStaticCenterImage = 0x00000200; // a Static's text centred vertically
    static constexpr std::uint32_t kEditNumber = 0x00002000;        // an Edit refusing typed non-digits
    static constexpr std::uint32_t kComboTypeMask = 0x00000003;
    static constexpr std::uint32_t kComboDropDown = 0x00000002;     // editable combo box
    static constexpr std::uint32_t kComboDropDownList = 0x00000003; // plain drop-down list

    // A font by family, character height in pixels (negative: the cell
    // height, as GDI fonts give it) and weight. An empty family is the
    // toolkit's default font.
    struct Font {
        std::wstring family;
        std::int32_t height = 0;
        std::int32_t weight = 400;
    };

    struct Size {
        std::int32_t width = 0;
        std::int32_t height = 0;
    };

    struct Rect {
        std::int32_t left = 0;
        std::int32_t top = 0;
        std::int32_t right = 0;
        std::int32_t bottom = 0;
    };

    // One control as the dialog holds it (for tests).
    struct ControlInfo {
        WidgetHandle widget = nullptr;
        std::wstring className;
        std::intptr_t id = 0;
        Rect rect; // client coordinates
        std::wstring text;
        bool bold = false;
        bool visible = false;
    };

    using Procedure = std::function<std::intptr_t(DialogWindow& dialog, std::uint32_t message, std::uintptr_t wParam,
                                                  std::intptr_t lParam)>;
    using Initializer = std::function<void(DialogWindow& dialog)>;
    using TestHook = std::function<void(DialogWindow& dialog)>;

    struct Request {
        // The owner window (its handle, see mainWindowWidget); null: none.
        WidgetHandle owner = nullptr;
        std::wstring title;
        Font font;
        Font boldFont;
        // Makes and places the controls before the window shows.
        Initializer initialize;
        Procedure procedure;
    };

    // Runs the dialog modally and returns the code given to end. Without an
    // application object, off the main thread, or when the window system has
    // no user (offscreen, minimal) and no test hook is installed, nothing is
    // shown and 0 comes back (the title is written to standard error, so
    // the skipped dialog is not lost silently).
    static std::intptr_t run(const Request& request);

    // Ends the modal loop with the result once the current message is done.
    void end(std::intptr_t result);
    bool isEnded() const;

    // ---- layout

    // The extent of a text in the dialog's normal or bold font (lines break
    // at the text's own line breaks).
    Size textExtent(const std::wstring& text, bool bold = false) const;
    // Client width and height.
    void setClientSize(std::int32_t width, std::int32_t height);
    Size getClientSize() const;
    // Moves the window's top-left corner (with its frame) to the screen point.
    void moveTo(std::int32_t x, std::int32_t y);
    // Places the window from its size with the frame (screen pixels): now,
    // and again once the window is shown, when the window system has told
    // the frame it draws.
    using Placement = std::function<void(DialogWindow& dialog, Size windowSize)>;
    void setPlacement(Placement placement);
    // The window's rectangle with its frame, screen pixels.
    Rect windowRect() const;
    std::wstring getTitle() const;

    // Makes a child control; null for an unknown class name. The text is
    // shown by Static, Edit, Button and an editable ComboBox.
    WidgetHandle createControl(const std::wstring& className, std::uint32_t style, const std::wstring& text,
                               std::intptr_t id, std::int32_t x, std::int32_t y, std::int32_t width,
                               std::int32_t height);
    // The first control with the id, or null.
    WidgetHandle findControl(std::intptr_t id) const;
    std::vector<ControlInfo> controls() const;

    // ---- controls (null handles do nothing and read as empty)

    static std::wstring getText(WidgetHandle control);
    static void setText(WidgetHandle control, const std::wstring& text);
    // The native window id of the control's top-level window (what a plug-in
    // is given as its parent), 0 for none.
    static std::uintptr_t nativeWindowOf(WidgetHandle control);
    static void setBold(WidgetHandle control, bool bold);
    // A Static's icon: the toolkit style's warning icon, size pixels square.
    static void setWarningIcon(WidgetHandle control, std::int32_t size);
    static void setInputMethodEnabled(WidgetHandle control, bool enabled);
    static bool isInputMethodEnabled(WidgetHandle control);
    // An Edit's cue: the grey text shown while the edit is empty, also while
    // it has the focus.
    static void setCueBanner(WidgetHandle control, const std::wstring& text);
    static std::wstring getCueBanner(WidgetHandle control);
    // Whether a right click opens the control's own context menu.
    static void setContextMenuEnabled(WidgetHandle control, bool enabled);
    static bool isContextMenuEnabled(WidgetHandle control);
    static void comboAddString(WidgetHandle control, const std::wstring& text);
    static void comboReset(WidgetHandle control);
    static void comboSetCurSel(WidgetHandle control, std::int32_t index);
    // The selected index, -1 when none.
    static std::int32_t comboGetCurSel(WidgetHandle control);
    static std::int32_t comboCount(WidgetHandle control);
    static std::wstring comboItemText(WidgetHandle control, std::int32_t index);
    static Rect controlRect(WidgetHandle control); // client coordinates
    // Moves a control into another (its rectangle then counts in the new
    // parent), places it and shows or hides it.
    static void setControlParent(WidgetHandle control, WidgetHandle parent);
    static void moveControl(WidgetHandle control, const Rect& rect);
    static void showControl(WidgetHandle control, bool shown);
    static bool isControlVisible(WidgetHandle control);
    // Gives the dialog window itself the focus.
    void focusDialog();

    // ---- list views ("SysListView32"): lines carry a row value (param);
    // their cell texts come from the text provider, fetched again whenever a
    // line's param is set and on listRefresh. Points and rectangles count in
    // the list's viewport (the area below the header).

    using ListTextProvider = std::function<std::wstring(std::intptr_t param, std::int32_t column)>;
    struct ListHit {
        std::int32_t line = -1;
        std::int32_t column = -1;
        bool onCheckBox = false;
    };
    static void listSetTextProvider(WidgetHandle list, ListTextProvider provider);
    static void listSetCheckBoxes(WidgetHandle list, bool checkBoxes);
    static bool listInsertColumn(WidgetHandle list, std::int32_t column, const std::wstring& header,
                                 std::int32_t width);
    // The line made, or -1.
    static std::int32_t listInsertLine(WidgetHandle list, std::int32_t line, std::intptr_t param);
    static std::int32_t listCount(WidgetHandle list);
    static bool listGetParam(WidgetHandle list, std::int32_t line, std::intptr_t& param);
    static bool listSetParam(WidgetHandle list, std::int32_t line, std::intptr_t param);
    // The first line carrying param, or -1.
    static std::int32_t listFindParam(WidgetHandle list, std::intptr_t param);
    static void listRefresh(WidgetHandle list);
    static std::wstring listText(WidgetHandle list, std::int32_t line, std::int32_t column);
    static void listSetCheck(WidgetHandle list, std::int32_t line, bool checked);
    static bool listGetCheck(WidgetHandle list, std::int32_t line);
    static void listSelect(WidgetHandle list, std::int32_t line);
    static bool listIsSelected(WidgetHandle list, std::int32_t line);
    // A cell's text rectangle; false for no such cell.
    static bool listCellRect(WidgetHandle list, std::int32_t line, std::int32_t column, Rect& rect);
    static ListHit listHitTest(WidgetHandle list, std::int32_t x, std::int32_t y);
    // Scrolls by pixels (negative: up) and reads the first line shown.
    static void listScroll(WidgetHandle list, std::int32_t dy);
    // A point of a hook's mouse message (device pixels) in the widget's own
    // logical pixels.
    static void toLogicalPoint(WidgetHandle control, std::int32_t& x, std::int32_t& y);
    static std::int32_t listTopLine(WidgetHandle list);
    // The widget receiving the list's mouse input.
    static WidgetHandle listViewport(WidgetHandle list);
    static Size listViewportSize(WidgetHandle list);
    // The list's column header as the user clicks it.
    static void listClickHeader(WidgetHandle list, std::int32_t column);

    // ---- places

    // The handle of the main window's top-level widget (an owner for run).
    static WidgetHandle mainWindowWidget(const MainWindow& window);
    // A window's rectangle with its frame, screen pixels; false for null.
    static bool ownerRect(WidgetHandle owner, Rect& rect);
    // The primary screen, screen pixels.
    static Rect primaryScreen();
    // The mouse pointer, screen pixels.
    static void cursorPos(std::int32_t& x, std::int32_t& y);

    // ---- tests

    // Called once inside the modal loop of every later dialog, after the
    // window is shown. A dialog the hook leaves open is cancelled (ended
    // with 0) when the hook returns. Empty: no hook.
    static void setTestHook(TestHook hook);
    // Sends the dialog procedure a command, as a control or key would.
    void sendCommand(std::uint32_t id, std::uint32_t notification = kButtonClicked, WidgetHandle control = nullptr);
    // Modifier bits of sendKey.
    enum KeyModifier : std::uint32_t { kKeyShift = 1, kKeyControl = 2, kKeyAlt = 4 };
    // A key press and release (Qt key value from the virtual-key code:
    // letters, digits, Enter, Escape, Tab, minus, F1 to F12, the
    // modifiers; other codes an unknown key) with its text and the held
    // modifiers, sent to the control or, for null, to the dialog's focus
    // widget. The event takes the road a typed key takes, parents included.
    void sendKey(WidgetHandle control, std::uint32_t virtualKey, const std::wstring& text, std::uint32_t modifiers = 0);
    // Moves the keyboard focus to the control.
    void setFocus(WidgetHandle control);
    // Whether the control has the keyboard focus.
    static bool hasFocus(WidgetHandle control);
    // Clicks a button.
    static void click(WidgetHandle control);
    // A mouse message (0x0200 move, 0x0201 / 0x0202 left down / up, 0x0204 /
    // 0x0205 right down / up) at the widget's point, as the user's mouse
    // would send it (the left button held while moving after a left down).
    static void sendMouse(WidgetHandle control, std::uint32_t message, std::int32_t x, std::int32_t y);
    // Moves the mouse pointer (screen pixels); also where the window system
    // has no real pointer (offscreen), which keeps the position it is given.
    static void setCursorPos(std::int32_t x, std::int32_t y);

    ~DialogWindow();
    DialogWindow(const DialogWindow&) = delete;
    DialogWindow& operator=(const DialogWindow&) = delete;

private:
    DialogWindow();
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace Platform
