#pragma once

// The section gauge of the setting window's header row: the time span of the
// shown object as a capsule bar with the section boundaries marked above it,
// the shown section point as a triangle, the cursor frame as a line, and the
// cursor time and the object length printed under the bar's right end. A
// press seeks the cursor within the object, or jumps to the section point
// under the mouse; resting on a point shows its time.
//
// Section points as the gauge counts them: point 0 at start, point j
// (1 <= j <= k) at start + offset[j - 1], point k + 1 at end + 1 (one past
// the last frame, so that the last section ends where the bar ends).
//
// Pixels map to frames over the bar's width trackWidth, from x = margin of
// the control: every product of a frame count and a pixel width is taken in
// 64 bits (objects of millions of frames overflow 32 bits), and every result
// that fits 32 bits is the same as 32-bit arithmetic would give.
//
// It reads the setting window's shownPoint, sectionCount and section view
// mode; it changes only the cursor frame, through the edit service. Main
// thread only.
//
// This class lives with the setting window's components (it reads the
// window and the editing model, which the control library does not know).

#include "edit/EditInstance.h"
#include "resource/FontResource.h"
#include "window/WindowControlRenderTarget.h"

#include <cstdint>
#include <memory>
#include <string>

namespace Edit {
class Object;
}
namespace Component {
class SettingComponent;
}

namespace Control {

class SettingHeaderGaugeControl : public Edit::EditInstance,
                                  public Window::WindowControlRenderTarget,
                                  public Resource::FontResource {
public:
    SettingHeaderGaugeControl(Component::SettingComponent& window, Window::ControlArea& area, std::int32_t x,
                              std::int32_t y, std::int32_t width, std::int32_t height);

    // Hover: the point under the mouse (hand cursor while one is), the
    // section under it (none in section view mode 2).
    void procMouseMove(std::int32_t x, std::int32_t y) override;
    void procMouseDrag(std::int32_t dx, std::int32_t dy) override;
    // On a hovered point the cursor jumps to its frame (the end point to
    // end), else it seeks to x; the drag seeks on.
    void procMouseDown(std::int32_t x, std::int32_t y) override;
    void procMouseLeave() override;
    // The hovered point's time code and its offset from the start.
    void procMouseHover() override;
    void procPaint() override;
    // markerHeight, margin and top from the height.
    void procMove() override;

    // Takes object (null: none) with its start and length and the current
    // scene's cursor frame, and repaints.
    void setObject(const std::shared_ptr<Edit::Object>& shown);

    // trackWidth and trackBottom from the size and the text height.
    void updateGeometry();
    // The frame under control x (64 bits; not limited to the object).
    std::int64_t frameAt(std::int32_t x) const;
    // The bar x of frame; false when the frame is off the bar.
    bool xOfFrame(std::int64_t frame, std::int32_t& x) const;
    // The frame of section point index (see above); index k + 1 and beyond
    // is end + 1.
    std::int64_t pointFrame(std::int32_t index) const;
    // The bar x of section point index, or fallback when it is off the bar.
    std::int32_t pointX(std::int32_t index, std::int32_t fallback) const;
    // The section point within 8 pixels of control x, the nearer of the two
    // around it (the earlier on a tie); -1 when none.
    std::int32_t hitTestPoint(std::int32_t x) const;
    // The section under control x: its index clamped to the object's
    // sections; -1 in section view mode 2 or without an object.
    std::int32_t hitTestSection(std::int32_t x) const;
    // Moves the cursor to frame limited to [start, end] (setFrame); nothing
    // without an object.
    void setCursorFrame(std::int64_t frame);
    // setCursorFrame with the frame under control x.
    void seek(std::int32_t x);

    // The length text " 00:03.00" and the cursor text "00:01.50 /" as drawn.
    std::wstring getLengthText() const;
    std::wstring getCursorText() const;
    // "%s ( %s )" of point index: its time code and its offset from the
    // start.
    std::wstring getToolTipText(std::int32_t index) const;
    // frames × scale / rate seconds as "[-]MM:SS.hh" (whole minutes, the
    // hundredths truncated), computed exactly in integers.
    static std::wstring formatShortTime(std::int64_t frames, std::int32_t rate, std::int32_t scale);

    Component::SettingComponent* window;
    std::shared_ptr<Edit::Object> object; // the shown object, or null
    std::int32_t length = 0;              // end - start + 1
    std::int32_t start = 0;               // first frame
    std::int32_t frame = 0;               // cursor frame
    std::int32_t trackWidth = 0;          // pixel width of the bar
    std::int32_t trackBottom = 0;         // y of the bar's bottom edge
    std::int32_t hoverPoint = -1;         // section point under the mouse
    std::int32_t hoverSection = -1;       // section under the mouse
    std::int32_t markerHeight = 0;        // height of the strip above the bar
    std::int32_t margin = 0;              // left and right margin
    std::int32_t top = 0;                 // top offset of the drawing

private:
    // Where the press that started the drag was (control x).
    std::int32_t pressX_ = 0;
    // The current scene's rate and scale (30 / 1 without an edit service).
    void sceneRate(std::int32_t& rate, std::int32_t& scale) const;
    // The boundary marker at bar x: a line under the strip and a dot in it.
    void drawMarker(std::int32_t x, Platform::Brush* brush);
    // The downward triangle over bar x.
    void drawTriangle(std::int32_t x, Platform::Brush* brush);
    // text right-aligned to end at bar x, its top at y.
    void drawTextRight(const std::wstring& text, std::int32_t right, std::int32_t y, Platform::Brush* brush);
};

} // namespace Control
