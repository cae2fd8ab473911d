#pragma once

// The time-curve editor: the drawing area of the time-curve window. It
// edits the time curve of one number item (the target) whose movement has
// time control: a chain of cubic Bézier segments in the unit square that maps
// the object's elapsed time (x, 0 at its start, 1 at its end) to the progress
// of the movement (y). Each control point carries one handle (dx, dy),
// mirrored on both sides: the out handle ends at (x + dx, y + dy), the in
// handle at (x − dx, y − dy).
//
// The item keeps the curve as a flat list: empty (the straight diagonal),
// four values a, b, c, d (corner points (0, 0) and (1, 1) with the handles
// (a, b) and (c, d)) or four values x, y, dx, dy per point. A list of any
// other length reads as the default curve, (0, 0, 0.25, 0.25) and
// (1, 1, 0.25, 0.25), and that curve is written as the empty list.
//
// The plot lies 10 pixels inside the control on every side: W and H are the
// control's size less 20, and (x, y) shows at (W·x + 10, (1 − y)·H + 10).
// A drag works only with W and H of at least 1 (a smaller plot would divide
// the mouse offset by 0 or a negative size); the drag limits keep every
// stored value a number the renderer can use: x first 0, last 1, inner
// points strictly between their neighbours, y in [0, 1], dx ≥ 0, the end
// points' handles inside the unit square and an inner point's handle cut at
// the square's farther edge.
//
// Every change is an undoable edit of the target effect, stored into every
// member of a linked number group; the scope's time-window refresh brings
// the window (and this control) up to date. Main thread only.

#include "edit/EditInstance.h"
#include "resource/StrokeStyleResource.h"
#include "undo/UndoInstance.h"
#include "window/WindowControlRenderTarget.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Edit {
class Object;
}
namespace Effect {
class EffectBase;
class EffectItemNumber;
} // namespace Effect
namespace Window {
class PopupMenu;
}

namespace Component {

class EffectTimeSettingComponent;

class EffectTimeSettingControl : public Window::WindowControlRenderTarget,
                                 public Edit::EditInstance,
                                 public Undo::UndoInstance,
                                 public Resource::StrokeStyleResource {
public:
    // One control point, in the order the item's list holds its values.
    struct ControlAnchor {
        double x = 0.0;
        double y = 0.0;
        double dx = 0.0;
        double dy = 0.0;
    };
    // What the mouse is over (and what a drag moves).
    enum Hover : std::int32_t { None = 0, EndPoint = 1, InnerPoint = 2, InHandle = 3, OutHandle = 4 };
    // The plot's margin on every side, in pixels.
    static constexpr std::int32_t kMargin = 10;

    // window (not owned; may be null) gives the display options and the
    // window's own menu entries.
    EffectTimeSettingControl(Window::ControlArea& area, std::int32_t x, std::int32_t y, std::int32_t width,
                             std::int32_t height, EffectTimeSettingComponent* window);

    // The list forms both ways (see the header comment).
    static std::vector<ControlAnchor> decodePoints(const std::vector<double>& list);
    static std::vector<double> encodePoints(const std::vector<ControlAnchor>& points);
    // The curve as the painting draws it: W / 3 + 1 samples (t, y) at
    // t = i / (W / 3); none when W / 3 is 0 or there are fewer than two
    // points.
    static std::vector<std::pair<double, double>> sampleCurve(const std::vector<ControlAnchor>& points,
                                                              std::int32_t plotWidth);

    // False when all three are the target already; else they become it, the
    // points are loaded from the item and the control redraws.
    bool setTarget(const std::shared_ptr<Edit::Object>& object, const std::shared_ptr<Effect::EffectBase>& effect,
                   Effect::EffectItemNumber* item);
    // False without a target; else the target, hover and points go and the
    // control redraws.
    bool clearTarget();
    bool hasTarget() const { return item != nullptr; }

    // Replaces the points by the decoded list (not sorted).
    void setControlPoints(const std::vector<double>& list);
    std::vector<double> getControlPoints() const { return encodePoints(points); }
    // One undo step: loads the list and stores it unchanged into the item.
    void applyPreset(const std::vector<double>& list);
    // Into the item, or every member of its linked group.
    void storeControlPoints(const std::vector<double>& list);
    // The frame cursor at frame (ratio −1 outside the target object).
    void updateFrameCursor(std::int32_t frame);

    // The hover at the mouse point; true when it changed.
    bool hitTest(std::int32_t mouseX, std::int32_t mouseY);
    // The current frame from a mouse x over the plot.
    void setFrameFromPosition(std::int32_t mouseX);
    // Moves the dragged point or handle by the mouse offset from the press.
    void dragAnchor(std::int32_t mx, std::int32_t my);
    double snapTime(double x) const;
    double snapValue(double y) const;
    // One undo step each.
    void addControlPoint(double x, double y);
    void removeControlPoint(std::int32_t index);
    void copyPoints();
    void pastePoints();
    // The editor's entries, then the window's own.
    void createMenu(Window::PopupMenu& menu, double x, double y);

    void procMouseMove(std::int32_t x, std::int32_t y) override;
    void procMouseDrag(std::int32_t dx, std::int32_t dy) override;
    void procKeyRelease() override;
    void procMouseDown(std::int32_t x, std::int32_t y) override;
    void procMouseRelease() override;
    void procContextMenu(std::int32_t x, std::int32_t y) override;
    void procPaint() override;
    void procMove() override;

    // Repaints when the control can paint.
    void redraw();

    EffectTimeSettingComponent* window = nullptr;
    std::int32_t hoverKind = None;
    std::int32_t hoverIndex = -1;
    std::shared_ptr<Edit::Object> object;
    std::shared_ptr<Effect::EffectBase> effect;
    Effect::EffectItemNumber* item = nullptr;
    std::int32_t plotWidth = 0;  // W
    std::int32_t plotHeight = 0; // H
    std::int32_t dragKind = None;
    ControlAnchor dragStart;
    std::int32_t dragIndex = -1;
    float frameCursorRatio = -1.0f;
    std::vector<ControlAnchor> points;
    std::vector<double> copyBuffer;

private:
    // Ends a running point drag: commits its undo group, hovers anew.
    void endDrag();
    // An edit scope on the target object that refreshes the time window
    // and announces the change; newGroup begins an undo group with an
    // effect update of the target effect.
    template <class Change>
    void edit(bool newGroup, Change&& change);
    // Display options of the window (0 without one).
    bool displaySectionTime() const;
    bool displaySectionPosition() const;

    // The press point of a scrub.
    std::int32_t scrubStartX_ = 0;
    bool scrubbing_ = false;
};

} // namespace Component
