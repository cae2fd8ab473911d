#pragma once

// Base of the panes of the main window. A pane is a dockable rectangle of the
// window, not a window of its own: a mouse target of depth 100 hit through
// its rectangle, with a title and a remembered place.
//
// Its place is its layout configuration: four edges as fractions of the
// window's layout extents, a dock area and a hidden flag, kept in the main
// configuration under the pane's section ("Window.edit", "Window.explorer:2")
// with the keys "left", "top", "right", "bottom", "area" and "hide". The
// section is read when the pane is made (missing keys take the pane's default
// layout record) and written back when it goes. The window service turns the
// fractions into the pixel rectangle (updateRect) and arranges the areas.
//
// While it exists the pane stands in the window service's pane list, in the
// order the panes were made. Panes that offer the placement menu set the
// context-menu flag: a right click then shows createMenu's menu.
//
// Main thread only.

#include "system/Config.h"
#include "window/WindowMouse.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>

namespace Window {

class PopupMenu;
class WindowService;

// The dock areas, in the order the layout arranges them.
enum DockArea : std::int32_t {
    DockLeft = 0,   // panes stacked top to bottom
    DockRight = 1,  // top to bottom
    DockTop = 2,    // left to right
    DockBottom = 3, // left to right
    DockCentre = 4, // left to right
    DockAreaCount = 5
};

// A pane's first layout: its edges, its area and whether it starts shown.
struct DefaultLayout {
    float left;
    float top;
    float right;
    float bottom;
    std::int32_t area;
    bool shown;
};

// The panes' default layout records, by number.
namespace Layout {
constexpr std::int32_t FirstExplorer = 0;
constexpr std::int32_t FurtherExplorer = 1;
constexpr std::int32_t SceneList = 2;
constexpr std::int32_t ObjectList = 3;
constexpr std::int32_t Setting = 4;
constexpr std::int32_t ColorEditor = 5;
constexpr std::int32_t Preview = 6;
constexpr std::int32_t Timeline = 7;
constexpr std::int32_t TimeEditor = 8;
constexpr std::int32_t TextEditor = 9;
constexpr std::int32_t Log = 10;
constexpr std::int32_t Unused = 11;
} // namespace Layout
extern const std::array<DefaultLayout, 12> defaultLayouts;

class WindowClient : public WindowMouse {
public:
    using Rect = WindowMouse::Rect;
    static constexpr std::int32_t kDepth = 100;
    // Where a hidden pane is parked, outside every window.
    static constexpr std::int32_t kParked = 0x10000;
    // Edge indices: fractions and separator-drag marks.
    enum Edge : std::int32_t { EdgeLeft = 0, EdgeTop = 1, EdgeRight = 2, EdgeBottom = 3 };

    // The pane's place as its section keeps it. Made with the defaults of a
    // layout record (hide = 1 for a record not shown), then read from the
    // main configuration; written back when it goes. Without a main
    // configuration (tools, tests) it is neither read nor written.
    class LayoutConfig {
    public:
        LayoutConfig(const std::string& section, const DefaultLayout& defaults);
        LayoutConfig(const LayoutConfig&) = delete;
        LayoutConfig& operator=(const LayoutConfig&) = delete;

        // An edge by its index.
        float& edge(std::int32_t index);
        float edge(std::int32_t index) const;

        float left = 0.0f;
        float top = 0.0f;
        float right = 1.0f;
        float bottom = 1.0f;
        std::int32_t area = 0;
        std::int32_t hide = 0;

    private:
        std::string section_;
        ::System::Config config_{section_.c_str()};
        ::System::Config::Float leftParameter_;
        ::System::Config::Float topParameter_;
        ::System::Config::Float rightParameter_;
        ::System::Config::Float bottomParameter_;
        ::System::Config::Int areaParameter_;
        ::System::Config::Int hideParameter_;
        // Declared last: reads the section now, writes it when the pane goes.
        ::System::Config::Binding saver_;
    };

    // Enters the mouse-target list at depth 100 and the pane list of the
    // window service that exists now; the rectangle stays empty until the
    // first layout.
    WindowClient(std::wstring title, std::string section, const DefaultLayout& defaults);
    // Leaves the pane list, writes the layout back, then leaves the
    // mouse-target list.
    ~WindowClient() override;

    const std::string& getSection() const { return section_; }
    const std::wstring& getTitle() const { return title_; }
    bool isHidden() const { return layout.hide != 0; }
    const Rect& getRect() const { return rect; }

    // Draws the pane into its rectangle.
    virtual void procPaint() = 0;
    // The rectangle changed; panes re-lay out their controls here.
    virtual void procMove();
    // Fills the right-click menu: by default the placement menu.
    virtual void createMenu(PopupMenu& menu);
    // Shows or hides the pane ("hide" the negation) and updates its
    // rectangle without force. Hiding it takes away the tool tip of the
    // control under the pointer when that control lay in the pane.
    virtual void setVisible(bool visible);

    // The pane's right-click menu (for panes with the context-menu flag):
    // createMenu's menu shown at the cursor; the chosen command runs.
    void procContextMenu(std::int32_t x, std::int32_t y) override;

    // Recomputes the pixel rectangle from the fractions and the window's
    // layout extents; when it changed, or when forced, procMove then
    // procPaint. A hidden pane is parked and gets procMove only.
    void updateRect(bool force);
    // Whether the tool tip shows and the hovered or pressed target lies in
    // the pane's rectangle: the tip is then one of the pane's controls'.
    bool holdsToolTip() const;

    // The placement menu's commands.
    void moveToArea(std::int32_t area);
    void moveEarlier();
    void moveLater();
    void moveFirst();
    void moveLast();
    void close();

    // The window service the pane belongs to (null without one).
    WindowService* windowService = nullptr;
    // Client pixels of the main window.
    Rect rect;
    // During a separator drag: the pane's edge on the separator and the
    // opposite edge.
    std::int32_t separatorEdge = 0;
    std::int32_t oppositeEdge = 0;

private:
    // One place earlier (−1) or later (1) within the area.
    void moveByOne(std::int32_t direction);
    // To the start or the end of the area.
    void moveToEnd(bool last);

    std::string section_;
    std::wstring title_;

public:
    // Declared after the section it names.
    LayoutConfig layout;
};

} // namespace Window
