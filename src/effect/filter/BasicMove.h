#pragma once

// The filter "座標" (menu category "基本効果"): adds X, Y and Z to the
// object's position in the render context's output view and hands the image
// on unchanged. Its position handle on the preview shows where the filter
// puts the object and drags X, Y and Z (Z too under a turned camera).

#include "effect/EffectItemNumber.h"
#include "effect/EffectItemNumberGroup.h"
#include "effect/MoveXYZAnchorEffect.h"

#include <memory>

namespace Effect {

class BasicMove : public MoveXYZAnchorEffect {
public:
    static constexpr const wchar_t* kName = L"座標";

    BasicMove();
    std::shared_ptr<EffectBase> create() override;
    std::unique_ptr<Media::ResourceBuffer> filterVideo(Render::RenderObject& object,
                                                       std::unique_ptr<Media::ResourceBuffer> image) override;

    // Takes the filter's own X, Y, Z at the frame out of the context's
    // position (the rest works from the position before this filter), then
    // adds the current anchor and, for a focused moving object, the section
    // anchors and the movement path.
    void addAnchor(Render::RenderObject& object, const std::shared_ptr<EffectBase>& effect, std::int32_t width,
                   std::int32_t height) override;
    // A point at the object's origin with X, Y, Z added to its position; the
    // drag works on the position under the world-view matrix.
    void setCurrentAnchor(Render::RenderObject& object, const std::shared_ptr<EffectBase>& effect, std::int32_t id,
                          std::uint32_t flags) override;
    void setSectionAnchor(Render::RenderObject& object, const std::shared_ptr<EffectBase>& effect, std::int32_t point,
                          std::uint32_t flags) override;
    Anchor::Float4 getAnchorTransform(Render::RenderObject& object, double time) override;

    EffectItemNumber x{items, L"X", 0, -100000, 100000, 0.01};
    EffectItemNumber y{items, L"Y", 0, -100000, 100000, 0.01};
    EffectItemNumber z{items, L"Z", 0, -100000, 100000, 0.01};
    EffectItemNumberGroup group{items, L"Group", {&x, &y, &z}};

private:
    // Adds the point anchor of a view whose position already holds X, Y, Z.
    void addViewAnchor(Render::RenderObject& object, const std::shared_ptr<EffectBase>& effect, const OutputView& view,
                       std::int32_t id, std::uint32_t flags, bool withCentreMark);
};

} // namespace Effect
