#pragma once

// The anchor variant of the effects whose items X, Y and Z place the object
// itself: the standard drawing family, the particle output and the group and
// camera controls. The current anchor is the object's outline (or a 36-pixel
// point for a fixed-size focus); the focused object also gets a mark at its
// position and at its group's centre, axis handles under a camera, four
// corner handles that scale it about the opposite corner and, when it moves,
// an anchor per section point and the movement path. Dragging moves X, Y
// and Z; in a plain 2-D scene the dragged outline snaps.
//
// Every anchor stores the position matrix P (group world × view-projection
// inside a group, else the view-projection) and the position as its start
// point, so a drag unprojects straight into position space.

#include "effect/AnchorEffectBase.h"

namespace Effect {

class MoveEffect : public AnchorEffectBase {
public:
    using AnchorEffectBase::AnchorEffectBase;

    void addAnchor(Render::RenderObject& object, const std::shared_ptr<EffectBase>& effect, std::int32_t width,
                   std::int32_t height) override;
    Anchor::Float4 getAnchorTransform(Render::RenderObject& object, double time) override;
    // A free move, an axis move or a resize.
    void dragAnchor(Anchor::AnchorEvent& event) override;

    // The current anchor and the focused object's marks.
    void addCurrentAnchor(Render::RenderObject& object, const std::shared_ptr<EffectBase>& effect, std::int32_t width,
                          std::int32_t height, std::uint32_t flags);
    // Axis handles (under a camera) and corner handles for section point i.
    void addEditHandles(Render::RenderObject& object, const std::shared_ptr<EffectBase>& effect, std::int32_t point,
                        std::int32_t width, std::int32_t height);
    void addSectionAnchor(Render::RenderObject& object, const std::shared_ptr<EffectBase>& effect, std::int32_t point,
                          std::int32_t width, std::int32_t height, std::uint32_t flags);
    // Whether section anchors are outlines (else points).
    bool useSectionArea(const Render::RenderObject& object) const;
    // The item the corner handles change: an input's own "サイズ" while it
    // does not move, else sizeItem.
    EffectItemNumber* getSizeItem(const Edit::Object& object) const;
    // Moves q in x and y onto the nearest-found snap target within 8 pixels
    // (the last one found wins); x and y snap independently.
    void snapDragPoint(Anchor::AnchorEvent& event, Anchor::Float4& q);
    // The corner drag: the size scales by the ratio of the cursor's distance
    // from the opposite corner to the corner's, at least 16 units, and the
    // position follows so the opposite corner stays.
    void dragResize(Anchor::AnchorEvent& event);

    // Recomputed by every addAnchor: section anchors, path and transform sit
    // on the position itself, and there are no corner handles.
    std::uint8_t centerAnchor = 0;
    // The zoom item of the standard outputs; null for the particle output
    // and the controls. Owned with the effect's items.
    EffectItemNumber* sizeItem = nullptr;

protected:
    // A copy of the context's base view moved by X, Y and Z at the context;
    // every other field, camera and group included, is the base view's.
    OutputView movedBaseView(Render::RenderObject& object) const;

private:
    struct Matrices {
        Media::Matrix4 world;
        Media::Matrix4 viewProjection;
        Media::Matrix4 clip;     // world × view-projection
        Media::Matrix4 position; // group world × view-projection, or view-projection
    };
    static Matrices matricesOf(const OutputView& view);
    // The view at section point i with the stored values as its position;
    // moves the context's time.
    OutputView sectionView(Render::RenderObject& object, std::int32_t point, const std::vector<std::int32_t>& indices);
};

} // namespace Effect
