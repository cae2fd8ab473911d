#pragma once

// The part of the preview's video control that handles anchors: it takes
// over each new anchor list, maps the items' clip-space points to control
// pixels, keeps the items that can be hit and the snap targets, finds the
// item under the mouse and highlights it, shows tool tips and draws the
// items over the frame image. The preview control derives from it, shows
// the frame and gives the video rectangle.
//
// A press focuses and selects and sends click events; a drag sends one event
// per item and step inside one edit scope, and the whole drag is one undo
// group. Ctrl and Shift are those of the message being handled. Main thread
// only: the list arrives from the render thread through the preview pane's
// pending slot and is never shared from here.

#include "anchor/AnchorEvent.h"
#include "anchor/AnchorList.h"
#include "edit/EditInstance.h"
#include "resource/StrokeStyleResource.h"
#include "undo/UndoInstance.h"
#include "window/WindowControlRenderTarget.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace Component {
class SettingComponent;
}
namespace Platform {
class Brush;
class SolidColorBrush;
class StrokeStyle;
} // namespace Platform

namespace Anchor {

class AnchorControl : public Window::WindowControlRenderTarget,
                      public Edit::EditInstance,
                      public Undo::UndoInstance,
                      public Resource::StrokeStyleResource {
public:
    // A position other objects snap to while dragged.
    struct SnapPoint {
        Edit::Object* object = nullptr; // null for the frame's corners
        float x = 0.0f;                 // clip space (x / w, y / w)
        float y = 0.0f;
    };

    // A control on the area at the relative rectangle (x, y, width,
    // height) (Window::WindowControl); settingWindow (not owned, may be
    // null) gives the section state the drawing reads.
    AnchorControl(Window::ControlArea& area, std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height,
                  Component::SettingComponent* settingWindow);
    // The same inside a parent control.
    AnchorControl(Window::WindowControl& parent, std::int32_t x, std::int32_t y, std::int32_t width,
                  std::int32_t height, Component::SettingComponent* settingWindow);

    // The mouse moved to (x, y): the item there becomes the hovered one; a
    // change repaints at once, and a hovered item asks for leave and hover
    // reports.
    void procMouseMove(std::int32_t x, std::int32_t y) override;
    // The mouse left: the highlight goes.
    void procMouseLeave() override;
    // The mouse rests: the hovered item's tool tip.
    void procMouseHover() override;

    // Left press: the highlighted item (with Ctrl, the whole-object anchor of
    // a section anchor's effect; a button counts as empty space) starts a
    // drag; on empty space a double click focuses the background item's
    // object.
    void procMouseDown(std::int32_t x, std::int32_t y) override;
    // Right press: always the background item (the camera's view).
    void procRButtonDown(std::int32_t x, std::int32_t y) override;
    void procMouseDrag(std::int32_t dx, std::int32_t dy) override;
    // Arrow keys move the drag by one pixel; true when handled.
    bool procKeyDrag(std::int32_t virtualKey) override;
    // Ends the drag, the release handling, and the highlight follows the
    // window's last mouse position.
    void procMouseRelease() override;
    // A registered key was released: ends the drag and the release handling.
    void procKeyRelease() override;
    // The window ends the drag before the release.
    void procMouseCancel() override;

    // mode 1 left, 2 right; item may be null (a capture without drag). A
    // press during a drag is ignored.
    void beginDrag(std::int32_t x, std::int32_t y, std::int32_t mode, AnchorItem* item);
    // Starts the mouse service's drag at the press point with the move
    // cursor.
    void captureDrag(std::int32_t x, std::int32_t y);
    // One drag step with the offset from the press point.
    void updateDrag(std::int32_t dx, std::int32_t dy);
    // Drops the records and commits the drag's undo group.
    void endDrag();

    // Recomputes every item's screen data from anchors and videoRect, the
    // hit list and the snap targets, and finds the hovered item again by its
    // effect, id and flags. Runs after the list is replaced and after
    // videoRect changes.
    void updateAnchorList();
    // The item to act on at the control pixel, or null: hit items without
    // NoHit, sorted by type (buttons first, areas last), then by distance to
    // their centre plus twice their radius, then those of the focus object
    // first, then by id.
    AnchorItem* findAnchor(std::int32_t x, std::int32_t y) const;
    // The first Background item of hitItems, or null.
    AnchorItem* findBackgroundItem() const;
    // True when the hovered item changed.
    bool setHoverItem(AnchorItem* item);
    void clearHoverItem();

    // The pointers of items for which the predicate holds, in order.
    template <typename Predicate>
    static std::vector<AnchorItem*> filterItems(const std::vector<AnchorItem*>& items, Predicate predicate)
    {
        std::vector<AnchorItem*> result;
        for (AnchorItem* item : items)
            if (predicate(item))
                result.push_back(item);
        return result;
    }

    // Draws every item inside one drawing pass over the control's rectangle;
    // an empty list opens no pass. Higher types first, so buttons end on
    // top; the hovered item once more on top of all.
    void drawAnchorList();
    // Draws one item at its screen points with the brush, line width and
    // stroke style (null: solid); hovered selects the highlight shapes.
    void drawAnchorItem(const AnchorItem& item, const Platform::Brush* brush, float width,
                        const Platform::StrokeStyle* style, bool hovered);
    // The style brush of an item neither selected nor hovered.
    const Platform::Brush* getItemBrush(const AnchorItem& item);

    Component::SettingComponent* settingWindow = nullptr;
    std::array<float, 4> videoRect{}; // left, top, right, bottom in control pixels
    AnchorList anchors;
    AnchorItem* hoverItem = nullptr; // points into anchors
    std::shared_ptr<Effect::EffectBase> hoverEffect;
    std::int32_t hoverId = 0;
    std::uint32_t hoverFlags = 0;
    std::vector<AnchorItem*> hitItems; // items with an effect, in list order
    std::vector<SnapPoint> snapPoints;
    std::vector<Float2> snapScratch; // work list of a snapping drag
    std::int32_t dragState = 0;      // 0 none, 1 left-button drag, 2 right-button drag
    std::int32_t dragOffsetX = 0;
    std::int32_t dragOffsetY = 0;
    std::vector<AnchorEvent> dragEvents;

private:
    // What a paint draws of the list, made on the first paint after the list
    // or its screen points (updateAnchorList) or the control's size change:
    // the items that can show on the control, in drawing order; those left
    // out where one kind of mark crowds past what a paint draws of it; and
    // the segments of the lines that can show, likewise thinned out.
    struct PaintPlan {
        const AnchorItem* items = nullptr; // the list it was made for
        std::size_t count = 0;
        std::int32_t width = 0;
        std::int32_t height = 0;
        std::uint64_t generation = 0;
        std::vector<const AnchorItem*> order;
        std::vector<bool> thinnedOut;
        std::vector<std::vector<std::size_t>> segments; // of lines, by end point index
    };
    void makePaintPlan();
    // drawAnchorItem with a line's segments to draw.
    void drawItem(const AnchorItem& item, const Platform::Brush* brush, float width, const Platform::StrokeStyle* style,
                  bool hovered, const std::vector<std::size_t>* segments);
    // The brush of a "Color" style key: the window's style brush of the key,
    // or one of the control's own, made on first use and kept.
    const Platform::Brush* styleBrush(const char* key);
    // The object the current scene's setting window shows, or null.
    const Edit::Object* focusObject() const;

    std::unordered_map<std::string, std::shared_ptr<Platform::SolidColorBrush>> styleBrushes_;
    PaintPlan paintPlan_;
    std::uint64_t planGeneration_ = 0;
};

} // namespace Anchor
