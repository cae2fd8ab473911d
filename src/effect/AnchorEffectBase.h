#pragma once

// Base of the effects that place something at a position and show handles
// (anchors) for it on the edit preview: the outputs and the group and camera
// controls (MoveEffect), the partial, mask, displacement, gradation, ripple
// and clipping filters (MoveXYAnchorEffect) and the coordinate filter.
//
// updateAnchor decides whether the effect shows anchors and lets the variant
// add them to the frame's anchor list; anchorEvent turns a drag step, a
// click or a double click on one of them into changes of the number items,
// of the setting window or of the cursor frame.
//
// Anchor ids: 0 .. 99999999 a section point of the object (start, each
// boundary, end); 100000000 the whole object; 200000000 the clipping button.
// Every anchor keeps its matrix and its start point in the space its drag
// changes, so a drag unprojects the total cursor offset from the fixed start
// point and adds only the difference between two steps: nothing drifts over
// a long drag.
//
// Building runs on the object render thread under the shared edit lock and
// writes only the render context and the frame's list; events run on the
// main thread inside the anchor control's edit scope.

#include "anchor/AnchorItem.h"
#include "effect/EffectBase.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace Anchor {
class AnchorList;
}

namespace Effect {

class EffectItemNumber;
class EffectItemNumberGroup;

class AnchorEffectBase : public EffectBase {
public:
    using EffectBase::EffectBase;

    // Nothing for a locked effect, an effect on a locked layer, an effect not
    // in its object's chain, or a filter of an object that is not focused.
    // Leaves the context's time, section position and base position as it
    // found them, also when addAnchor throws.
    void updateAnchor(Render::RenderObject& object, std::int32_t width, std::int32_t height) override;
    // 1 drag step, 2 click, 3 double click (a section anchor moves the cursor
    // to its point): true; any other type false.
    bool anchorEvent(Anchor::AnchorEvent& event) override;

    // ---- the operations the variants provide ----
    virtual void addAnchor(Render::RenderObject& object, const std::shared_ptr<EffectBase>& effect, std::int32_t width,
                           std::int32_t height) = 0;
    virtual void dragAnchor(Anchor::AnchorEvent& event) = 0;
    // A 20-pixel point for a filter, else a 36-pixel one.
    virtual Anchor::AnchorItem& addPointAnchor(Anchor::AnchorList& list, std::shared_ptr<Edit::Object> object,
                                               std::shared_ptr<EffectBase> effect, std::int32_t id,
                                               const Anchor::Float3& point, const Media::Matrix4& matrix,
                                               std::uint32_t flags);
    // Both throw "not implement." here.
    virtual void setCurrentAnchor(Render::RenderObject& object, const std::shared_ptr<EffectBase>& effect,
                                  std::int32_t id, std::uint32_t flags);
    virtual void setSectionAnchor(Render::RenderObject& object, const std::shared_ptr<EffectBase>& effect,
                                  std::int32_t point, std::uint32_t flags);
    // The clip-space point of the anchored position at time (a fractional
    // frame); moves the context's time.
    virtual Anchor::Float4 getAnchorTransform(Render::RenderObject& object, double time) = 0;
    // A ring in the style colour "Anchor" for a filter, else a plain cross.
    virtual void addCenterMark(Anchor::AnchorList& list, const std::shared_ptr<EffectBase>& effect,
                               const Anchor::Float3& point, const Media::Matrix4& matrix);

    // ---- shared by the family ----
    // The trajectory of the position: 32 samples per section (64 in all when
    // every position item is two-point) plus one point on every inner section
    // boundary, a path point every 4th sample while "DisplayObjectMovePoint"
    // is on. Nothing unless the object moves, nor for a movement that is not
    // smooth (random).
    void addMovementPath(Render::RenderObject& object, const std::shared_ptr<EffectBase>& effect);
    // The click: the clipping button toggles the clipping view; a section
    // anchor makes the setting window show that point.
    void selectAnchorSection(Anchor::AnchorEvent& event);

    // world × view-projection of a view.
    static Media::Matrix4 getViewProjectionMatrix(const OutputView& view);
    // The style colour "Color" key, or fallback (with one WARN per key) when
    // the style settings lack it or it is no hex colour: a bad style file
    // must not end the render thread.
    static Anchor::Float4 getStyleColor(const char* key, const Anchor::Float4& fallback);

    // The members of the position group: X, Y (and Z).
    std::vector<EffectItemNumber*> positionItems() const;
    // Whether any position item holds two or more values.
    bool moves() const;
    // The value index of each position item for section point i of an object
    // with sectionCount sections, or nothing when the point has no anchor
    // (values not one per point, or no movement lets the point be edited).
    std::optional<std::vector<std::int32_t>> sectionValueIndices(std::int32_t point, std::int32_t sectionCount) const;

    // The context's object as the shared pointer the chain or scene holds.
    static std::shared_ptr<Edit::Object> sharedObject(const Render::RenderObject& object);
    static bool isFocused(const Render::RenderObject& object);
    // The frame becomes t truncated toward zero, the time t; the section
    // position follows for the current object.
    static void setContextTime(Render::RenderObject& object, double time);

    // The position group; set by the concrete effect's constructor.
    EffectItemNumberGroup* positionGroup = nullptr;
};

} // namespace Effect
