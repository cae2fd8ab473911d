#pragma once

// The scroll bar of every scrolling pane and list: it shows an integer range
// [min, max] and the visible part [start, end] of it (both ends inclusive),
// and the user moves the visible part with the two arrows, by paging on the
// track, by dragging the bar or with the wheel.
//
// The scroll bar never moves itself: every user action becomes a call of
// the change callback with the wanted new start (setValue), and the owner
// answers by scrolling its content and calling setPosition. Owners set min,
// max and step directly.
//
// Geometry along the axis: the first arrow, the track, the second arrow.
// The bar reaches 3 pixels beyond its exact span at each end of the track;
// its hit rectangle is a mouse target of its own (BarMouse, depth 300) so
// that it wins over the arrows and the track.
//
// Main thread only.

#include "control/RepeatClickButtonControl.h"
#include "window/ControlArea.h"
#include "window/WindowControlRenderTarget.h"
#include "window/WindowMouse.h"

#include <cstdint>
#include <functional>

namespace Control {

class ScrollBarControl : public Window::WindowControlRenderTarget {
public:
    using ChangeCallback = std::function<void(ScrollBarControl&, int newStart)>;

    // The bar part: the bar's own mouse target. A press starts a drag of the
    // bar; enter, leave and release redraw the scroll bar, whose bar takes
    // the state colour of this part's flags.
    class BarMouse : public Window::WindowMouse {
    public:
        static constexpr std::int32_t kDepth = 300;

        explicit BarMouse(ScrollBarControl& owner);

        void procMouseDrag(std::int32_t dx, std::int32_t dy) override;
        void procMouseDown(std::int32_t x, std::int32_t y) override;
        void procMouseEnter() override;
        void procMouseLeave() override;
        void procMouseRelease() override;

        ScrollBarControl* scrollBar;
        Rect rect; // the bar, client pixels
    };

    // A vertical bar of width size at (x, y) of the area, reaching its
    // bottom, with the up and down triangles on its arrows.
    ScrollBarControl(Window::ControlArea& area, std::int32_t x, std::int32_t y, std::int32_t size);
    // At the relative rectangle (x, y, w, h) of the area or the parent; the
    // orientation follows from w and h (setCallbacks).
    ScrollBarControl(Window::ControlArea& area, std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h);
    ScrollBarControl(Window::WindowControl& parent, std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h);

    // Takes the wheel while hovered, chooses the orientation and the arrow
    // icons, and wires the arrows to setValue(start ∓ step): h below 1 gives
    // a vertical bar (up and down triangles), else w below 1 a horizontal
    // one (left and right triangles); with both at least 1 the bar is
    // vertical exactly when w < h, and the arrows show no icon.
    void setCallbacks(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h);

    // Sets the visible part, clamped into the range (end at least start),
    // and places the bar. No callback runs.
    void setPosition(int newStart, int newEnd);
    // Asks the owner for the start v, clamped so that the visible part stays
    // in the range; nothing when that is the current start.
    void setValue(int v);
    // Centres the visible part at the fraction r of the range, without
    // callback; nothing when the visible part covers the range.
    void setRatio(double r);
    // Bar start and end from the fractions and the track, and the bar part's
    // hit rectangle.
    void updateBar();

    // Paging: a press on the track at or past the bar's midpoint asks for
    // one page forward (the old end), before it for one page back.
    void procMouseDown(std::int32_t x, std::int32_t y) override;
    // A notch down (delta at most 0) asks for start + step, up for
    // start − step.
    void procMouseWheel(std::int32_t x, std::int32_t y, std::int32_t delta) override;
    // "Background", the arrows, then the bar clipped to the track.
    void procPaint() override;
    // Arrow size and track length from the visible size, then the arrows,
    // the bar and the own area.
    void procMove() override;

    Platform::Brush* backgroundBrush = nullptr; // "Background", taken at construction
    int min = 0;
    int max = 0;
    int start = 0;
    int end = 0;
    int step = 1;
    bool vertical = true;
    std::int32_t arrowSize = 0;
    std::int32_t trackLength = 0;
    float startFraction = 0.0f;
    float endFraction = 1.0f;
    float barStart = 0.0f; // pixels along the track
    float barEnd = 0.0f;
    int dragStart = 0; // start when the bar drag began
    // Always callable: the default does nothing.
    ChangeCallback changeCallback = [](ScrollBarControl&, int) {};
    // Its rectangles are the scroll bar's; it holds the two arrows.
    Window::ControlArea ownArea;
    RepeatClickButtonControl firstArrow;  // top or left
    RepeatClickButtonControl secondArrow; // bottom or right
    // Declared last: destroyed first, it leaves the dispatcher before
    // anything it points at goes.
    BarMouse barMouse;

private:
    void build();
};

} // namespace Control
