#pragma once

// The anchor variant of a point in the object's plane (items X and Y): the
// partial filter and the mask, displacement, gradation, ripple and clipping
// filters. The current anchor is a point on the position at the frame; a
// focused moving object also gets a point per section point, a centre mark
// and the movement path. A drag changes X and Y.

#include "effect/AnchorEffectBase.h"

namespace Effect {

class MoveXYAnchorEffect : public AnchorEffectBase {
public:
    using AnchorEffectBase::AnchorEffectBase;

    // The current anchor; for a focused moving object the section anchors
    // and the path. The image size plays no part.
    void addAnchor(Render::RenderObject& object, const std::shared_ptr<EffectBase>& effect, std::int32_t width,
                   std::int32_t height) override;
    void setCurrentAnchor(Render::RenderObject& object, const std::shared_ptr<EffectBase>& effect, std::int32_t id,
                          std::uint32_t flags) override;
    void setSectionAnchor(Render::RenderObject& object, const std::shared_ptr<EffectBase>& effect, std::int32_t point,
                          std::uint32_t flags) override;
    Anchor::Float4 getAnchorTransform(Render::RenderObject& object, double time) override;
    // Adds the change of the unprojected cursor since the last step to X and
    // Y (the values the event's id addresses).
    void dragAnchor(Anchor::AnchorEvent& event) override;

protected:
    // The context's output view with its centre at the origin, so that the
    // origin maps to the position itself.
    static OutputView centredView(Render::RenderObject& object);
};

} // namespace Effect
