#pragma once

// The window service: owner of the program's single top-level window, the
// manager window, and of what hangs on it: the style brushes and bitmaps, the
// status footer, the list of panes docked in the window, the wait handles of
// the main loop and the window's placement (section "Window" of the main
// configuration: "x", "y", "w", "h" of the restored window and "zoom").
//
// Every pane and control is a rectangle drawn into the window's one back
// buffer, through the shared draw nesting whose root is this service (its
// Media::RenderTargetWindow base). The window's events arrive as window
// messages at windowProc: first the export lock (inputEnabled,
// messageFilter), then the mouse-target service, then procMessage, then
// defaultProc. Coordinates are device pixels.
//
// Its WindowMenuManager base is the menu bar with the five top-level menus:
// WM_COMMAND runs the bar's command map, WM_INITMENUPOPUP the bar's
// handlers and item lists.
//
// The panes tile the client area above the footer by the docking layout:
// each pane's fractions and dock area become pixel rectangles with
// separators between the panes (normalizeLayout, on every resize and
// placement change). As the depth-0 mouse target the service sees every
// point no pane or control covers: it grabs and drags the separators there,
// moving the whole straight separator line at once, keeping every pane at
// least 24 layout pixels along the drag, and swapping two panes of one area
// when the separator is dragged past the far one.
//
// It holds the Direct2D service it draws with and the event hub, the ones
// that exist when it is made.
//
// One service exists at a time; while it does, current() reaches it. Main
// thread only.

#include "event/EventInstance.h"
#include "media/RenderTarget.h"
#include "platform/MainWindow.h"
#include "platform/TrayIcon.h"
#include "system/Config.h"
#include "system/SingleInstance.h"
#include "window/StyleBitmapList.h"
#include "window/StyleBrushList.h"
#include "window/WindowFooter.h"
#include "window/WindowMenuManager.h"
#include "window/WindowMouse.h"
#include "window/WindowProcHook.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace Window {

class WindowClient;

class WindowService : public WindowMenuManager,
                      public Media::RenderTargetWindow,
                      public WindowMouse,
                      public WindowProcHook,
                      public Event::EventInstance {
public:
    // Window messages the service handles or the export lock swallows,
    // besides those of Platform::MainWindow.
    static constexpr std::uint32_t kMessageCommand = 0x0111;
    static constexpr std::uint32_t kMessageInitMenuPopup = 0x0117;
    static constexpr std::uint32_t kMessageUser = 0x0400;
    // The minimum tracking size of the window.
    static constexpr std::int32_t kMinimumSize = 256;

    // Sees every message first while input is off; true consumes it.
    using MessageFilter =
        std::function<bool(WindowHandle hwnd, std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam)>;
    // Off during an export: mouse, keyboard, menu commands, close and drops
    // are swallowed (after messageFilter); painting, resizing and posted
    // commands go on. Process-wide, not members.
    static bool inputEnabled;
    static MessageFilter messageFilter;

    // The window's placement, as section "Window" keeps it.
    struct Placement {
        std::int32_t x = 0;
        std::int32_t y = 0;
        std::int32_t w = 1280;
        std::int32_t h = 720;
        std::int32_t zoom = 0;
    };

    // Builds the menu bar and the style lists, enters the mouse-target list
    // at depth 0 over the whole client, loads section "Window", then creates
    // and shows the window with the bar (createWindowManager). Throws when a window service exists
    // already.
    WindowService();
    // Destroys the window when it still exists, writes section "Window"
    // back, then releases the rest.
    ~WindowService() override;
    WindowService(const WindowService&) = delete;
    WindowService& operator=(const WindowService&) = delete;

    // The window service that exists now, or null.
    static WindowService* current();

    // The Direct2D service and the event hub this service was made with, or
    // null.
    using Event::EventInstance::getEventService;
    using Media::Direct2DInstance::getDirect2DService;

    // ---- the window and its procedure

    // Creates the window at the stored placement, hooks the procedure to it,
    // hands it to the mouse-target service (arrow cursor), registers its
    // drop target, gives it the menu bar, makes its render target and the
    // footer, and shows it (maximised when "zoom" is set).
    void createWindowManager();
    // Makes the window's back buffer the shared render target and hands it
    // to both style lists.
    void createRenderTarget();

    // The window procedure (Algorithms of the window framework): the export
    // lock, the mouse-target service, then the hook of the window's user
    // data. Before the user data is set, defaultProc alone.
    static std::intptr_t windowProc(WindowHandle hwnd, std::uint32_t message, std::uintptr_t wParam,
                                    std::intptr_t lParam);
    std::intptr_t procMessage(WindowHandle hwnd, std::uint32_t message, std::uintptr_t wParam,
                              std::intptr_t lParam) override;
    // WM_DESTROY revokes the drop target and ends the main loop; everything
    // else gets the window's default handling (WM_CLOSE destroys the
    // window).
    static std::intptr_t defaultProc(WindowHandle hwnd, std::uint32_t message, std::uintptr_t wParam,
                                     std::intptr_t lParam);

    // ---- the main loop and its wait handles

    // Runs until the window is destroyed (WM_DESTROY posts the quit). What a
    // handler or callback throws leaves it.
    int processMessage();
    // Registers a timerfd or eventfd: each time it becomes readable its count
    // is read (so it resets, like an auto-reset waitable timer) and a copy of
    // the callback runs on the main thread, once however many expirations
    // were counted. A handle already registered keeps its first callback.
    // Throws when the main loop cannot watch it (off the main thread, a bad
    // descriptor).
    void addWaitHandle(int handle, std::function<void()> callback);
    // Forgets the handle and destroys its callback (a running callback ends
    // first: it runs on a copy); an unknown handle is ignored.
    void removeWaitHandle(int handle);
    bool hasWaitHandle(int handle) const { return waitHandles_.count(handle) != 0; }

    // ---- painting

    // Every visible pane, the empty background, the footer and the bars, in
    // one draw pass.
    void paintAll();
    // WM_SIZE: the back buffer follows the client's size, the layout extents
    // W and H are recomputed, and the panes are laid out and painted with
    // the background, footer and bars.
    void resize(std::int32_t width, std::int32_t height);
    // resize with the client's present size, in one draw pass. Inside a
    // draw pass the resize is put off until the pass is over.
    void redraw();
    void drawSeparators();
    // Only while no pane is visible: the framed "Background".
    void drawEmptyBackground();
    void drawFooter();

    // ---- the footer

    // Shows text (translated through the Message table when translation is
    // on), followed by a blank and detail when detail is given, with the
    // ratio in the footer. A non-empty text makes the busy cursor current,
    // an empty one the arrow, applied at once. Repaints only when the shown text or the ratio changed.
    void setProgress(const wchar_t* text, const wchar_t* detail, float ratio);
    // The footer's left and right texts; a null right keeps the present one.
    // Repaints only when a text changed.
    void setTitle(const wchar_t* left, const wchar_t* right);

    // ---- the window's caption

    // The caption while no project file names the window.
    static constexpr const wchar_t* kDefaultTitle = L"Vomira Skorva2";
    // Stores text as the caption and gives it to the window, only when it
    // differs from the caption held now.
    void setWindowTitle(const std::wstring& text);
    WindowFooter& getFooter() { return *footer_; }

    // ---- panes

    // The panes docked in the window, in the order they were made.
    const std::vector<WindowClient*>& getPanes() const { return panes_; }
    void addPane(WindowClient* pane);
    void removePane(WindowClient* pane);

    // ---- the docking layout (fractions of the layout extents)

    struct Fractions {
        float left = 0.0f;
        float top = 0.0f;
        float right = 0.0f;
        float bottom = 0.0f;
    };
    // Clamps every pane's fractions (left and top to [0, 0.999], right and
    // bottom to at most 1 and at least left and top) and arranges the five
    // areas in order, each taking its share of what is left.
    void normalizeLayout();
    // Lays out area k inside free and takes its strip from free. An area
    // without visible panes takes nothing.
    void arrangeArea(std::int32_t area, Fractions& free);
    // Spreads the panes across rectangle along the area's stacking axis, in
    // the order of their centres, keeping their proportions.
    void distributeArea(std::vector<WindowClient*> panes, const Fractions& rectangle);
    // The bounding box of the visible panes that satisfy predicate; all 0
    // when it is empty.
    Fractions areaBounds(const std::function<bool(const WindowClient&)>& predicate) const;
    // The visible panes of an area in pane-list order, and sorted by top
    // (left and right areas) or by left (the others).
    std::vector<WindowClient*> visibleClientsOfArea(std::int32_t area) const;
    std::vector<WindowClient*> sortedClientsOfArea(std::int32_t area) const;
    // Makes room for a hidden pane about to be shown: a strip of its size on
    // its area's side when the area is empty, else a gap of its size at its
    // old place among the area's panes. Callers then show the pane and
    // redraw.
    void layoutArea(WindowClient& pane);

    // ---- separators

    // Fills the drag list with the two panes at a separator under the
    // client point; false when there is none.
    bool hitTestSeparator(std::int32_t x, std::int32_t y);
    // The separator the two nearest panes share, when they share an edge
    // (within 0.0001) along which they overlap (panes that meet only at a
    // corner share none): the orientation, position and list [before,
    // after].
    bool findSeparatorPair(WindowClient& nearest, WindowClient& second);
    // Follows the separator line to both ends, collecting every pane along
    // it; false when a side ends in the middle of the other one.
    bool extendSeparator();
    // One direction of extendSeparator, with the edge indices of the walk.
    bool walkSeparator(std::int32_t end, std::int32_t opposite, std::int32_t nearFirst, std::int32_t nearSecond);
    // The first visible pane other than excluded whose edge side1 lies at
    // position and edge side2 at coordinate (within 0.0001), or null.
    WindowClient* findNeighbour(std::int32_t side1, float position, std::int32_t side2, float coordinate,
                                const WindowClient* excluded) const;
    // Moves the grabbed separator by the offset from the press point.
    void dragSeparator(std::int32_t dx, std::int32_t dy);
    // The separator between two panes of one area was dragged past the far
    // edge of a pane: the panes change places and the drag goes on at the
    // separator found there, or ends.
    void swapAcrossSeparator(bool backward);

    // The pixel rectangle the pane's fractions give in the present layout
    // extents: parked for a hidden pane; else the separator lies right of
    // and below it and one pixel stays free at the window's left edge.
    WindowMouse::Rect pixelRect(const WindowClient& pane) const;
    // In one draw pass: normalizeLayout, every visible pane's rectangle
    // updated with force, the empty background, footer and separators.
    void relayout();

    // The mouse over the places no pane or control covers.
    void procMouseMove(std::int32_t x, std::int32_t y) override;
    void procMouseDown(std::int32_t x, std::int32_t y) override;
    void procMouseDrag(std::int32_t dx, std::int32_t dy) override;
    void procMouseRelease() override;

    // ---- the notification icon (process-wide)

    // The tray icon's state: shown after an export's balloon until the
    // removal (5000 ms later, the next export, or exit).
    struct TrayState {
        bool shown = false;
        bool timerRunning = false;
        bool exitHookRegistered = false;
    };
    static constexpr std::uint32_t kTrayIconTimeoutMs = 5000;
    // The balloon at the end of an export: the first time registers
    // removeTrayIcon with the event hub's exit callbacks, removes an icon
    // still shown, adds the icon with the balloon (title "Vomira Skorva2",
    // text translated through the Message table), marks it shown and starts
    // the 5000 ms removal timer. Without a notification area nothing shows
    // (logged once), but the state follows all the same.
    static void showExportBalloon(const std::wstring& text);
    // When shown: takes the icon away, clears shown and the removal timer.
    static void removeTrayIcon();
    static const TrayState& getTrayState();
    // Puts icon in place of the platform's (tests give a counting double)
    // and forgets the state. Null: the platform's again, made when needed.
    static void setTrayIcon(std::unique_ptr<Platform::TrayIcon> icon);

    const Placement& getPlacement() const { return placement_; }
    Platform::MainWindow& getMainWindow() { return *window_; }

    // The style brushes and bitmaps every pane and control paints with.
    StyleBrushList styleBrushList;
    StyleBitmapList styleBitmapList;
    // The window's caption: kDefaultTitle until a project file names it.
    std::wstring title = kDefaultTitle;
    // The layout extents: client width + S − 2 and client height + S −
    // FooterHeight (S = "WindowSeparatorSize").
    std::int32_t layoutWidth = 0;
    std::int32_t layoutHeight = 0;
    // The separator drag: the panes along the grabbed separator (the two at
    // the grabbed point first, the one before the separator first; their
    // outlines show in "BorderFocus" while the drag runs), the orientation
    // and the separator's fraction when grabbed.
    enum SeparatorOrientation : std::uint8_t { SeparatorVertical = 0, SeparatorHorizontal = 1 };
    std::vector<WindowClient*> dragList;
    std::uint8_t separatorOrientation = SeparatorVertical;
    float separatorPosition = 0.0f;

private:
    struct WaitHandle {
        std::shared_ptr<const std::function<void()>> callback;
        std::uint64_t loopId = 0; // the main dispatcher's registration
    };
    void runWaitHandle(int handle);

    // Refuses a second one before anything else of it is made or read.
    ::System::SingleInstance<WindowService> singleInstance_{"Window::WindowService::WindowService",
                                                            "window service already exists"};
    // The mouse target's rectangle: the whole client area.
    WindowMouse::Rect clientRect_;
    std::vector<WindowClient*> panes_;
    std::unique_ptr<WindowFooter> footer_;
    std::unordered_map<int, WaitHandle> waitHandles_;

    Placement placement_;
    ::System::Config config_{"Window"};
    ::System::Config::Int xParameter_{config_, "x", &placement_.x, 0};
    ::System::Config::Int yParameter_{config_, "y", &placement_.y, 0};
    ::System::Config::Int wParameter_{config_, "w", &placement_.w, 1280};
    ::System::Config::Int hParameter_{config_, "h", &placement_.h, 720};
    ::System::Config::Int zoomParameter_{config_, "zoom", &placement_.zoom, 0};
    // Declared after the parameters: reads them now, writes them when the
    // service goes.
    ::System::Config::Binding binding_;

    // Declared last: destroyed first, before everything above.
    std::unique_ptr<Platform::MainWindow> window_;
};

} // namespace Window
