#pragma once

// The seek bar of the player controls: a horizontal track over the frames
// min to max with a draggable thumb on the current frame, a highlighted band
// (a, b) with marked ends and a highlighted stretch of the track for a
// selected range (c, d).
//
// The bar never moves by itself: a press or a drag asks the owner through
// the change callback for a frame, and the owner writes the position and
// calls updateBar. Pixel places are floats computed from the fractions
// (v - min) / (max - min + 1), relative to the visible rectangle, which is
// also what the thumb's own hit rectangle follows.
//
// A press on the track asks for the frame under the pointer and then hands
// the press to the thumb, so that a drag continues from the clicked place.
// The bar takes no wheel. Main thread only.

#include "window/WindowControlRenderTarget.h"
#include "window/WindowMouse.h"

#include <cstddef>
#include <cstdint>
#include <functional>

namespace Control {

class TrackBarControl : public Window::WindowControlRenderTarget {
public:
    using ChangeCallback = std::function<void(TrackBarControl&, std::int32_t frame)>;

    // The thumb: a mouse target of its own above every control, on the
    // thumb's place of the track.
    class BarMouse : public Window::WindowMouse {
    public:
        static constexpr std::int32_t kDepth = 300;

        explicit BarMouse(TrackBarControl& bar);

        // Starts a drag from the press point; the drag starts at the
        // position; the bar redraws.
        void procMouseDown(std::int32_t x, std::int32_t y) override;
        // Asks for the drag start moved by the frames dx pixels span.
        void procMouseDrag(std::int32_t dx, std::int32_t dy) override;
        // Redraw the bar, whose thumb shows the thumb's hover and press.
        void procMouseEnter() override;
        void procMouseLeave() override;
        void procMouseRelease() override;

        TrackBarControl& bar;
        Rect rect; // window pixels; the hit rectangle
    };

    // On a control area or inside a parent control, at the relative
    // rectangle (Window::WindowControl); every value 0.
    TrackBarControl(Window::ControlArea& area, std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height);
    TrackBarControl(Window::WindowControl& parent, std::int32_t x, std::int32_t y, std::int32_t width,
                    std::int32_t height);

    // The frames from min(last, 0) to max(last, 0); the position, the band
    // and the selection are clamped into them again.
    void setRange(std::int32_t last);
    // The band: a is max when above it, else at least min; b is max when
    // above it, else at least a.
    void setStart(std::int32_t a, std::int32_t b);
    // The selection, clamped as the band.
    void setEnd(std::int32_t c, std::int32_t d);
    // Asks the owner for frame v, clamped into the range, when it is not the
    // position.
    void setValue(std::int32_t v);
    // The geometry from the visible rectangle and the values: mark size,
    // thumb half width, track width, the thumb's left edge, the pixel places
    // of the band and the selection and the thumb's hit rectangle.
    void updateBar();
    // The pixel of frame v on the track: trackWidth × fraction(v) +
    // thumbHalfWidth.
    float pixelOf(std::int32_t v) const;
    // (v - min) / (max - min + 1).
    float fraction(std::int32_t v) const;

    void procPaint() override;
    void procMove() override;
    // A press on the track (the thumb takes presses on itself).
    void procMouseDown(std::int32_t x, std::int32_t y) override;

    std::int32_t minimum = 0;
    std::int32_t maximum = 0;
    std::int32_t position = 0;
    std::int32_t bandStart = 0;   // a
    std::int32_t bandEnd = 0;     // b
    std::int32_t selectStart = 0; // c
    std::int32_t selectEnd = 0;   // d

    float positionFraction = 0.0f;
    float bandStartFraction = 0.0f;
    float bandEndFraction = 0.0f;
    float selectStartFraction = 0.0f;
    float selectEndFraction = 0.0f;

    float markSize = 0.0f;       // m = h / 8
    float thumbHalfWidth = 0.0f; // r = max((h - 2m) / 5, 3)
    std::int32_t trackWidth = 0; // tw = w - lround(2r)
    float thumbLeft = 0.0f;      // p = tw × fraction(position)
    float bandStartX = 0.0f;
    float bandEndX = 0.0f;
    float selectStartX = 0.0f;
    float selectEndX = 0.0f;

    std::int32_t dragStart = 0; // the position when the thumb's drag began
    ChangeCallback changeCallback = [](TrackBarControl&, std::int32_t) {};
    BarMouse thumb{*this};

private:
    // Asks for frame moved by the frames that pixels of the track span
    // (tw > 0).
    void askFrom(std::int32_t frame, float pixels);
    // Fills (left, top)–(right, bottom), relative to the visible rectangle.
    void fillRectF(float left, float top, float right, float bottom, std::size_t color);
    // The mark of a band end: a line across the bar and, when the mark size
    // is above 1, a triangle at the top and at the bottom.
    void drawMark(float x, float h);
};

} // namespace Control
