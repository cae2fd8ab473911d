#pragma once

// The filter "回転" (menu category "基本効果"): adds X, Y and Z (degrees)
// to the object's rotation in the render context's output view and hands
// the image on unchanged.

#include "effect/EffectBase.h"
#include "effect/EffectItemNumber.h"

#include <memory>

namespace Effect {

class BasicAngle : public EffectBase {
public:
    static constexpr const wchar_t* kName = L"回転";

    BasicAngle();
    std::shared_ptr<EffectBase> create() override;
    // Changes the context's output view only; returns the image itself.
    std::unique_ptr<Media::ResourceBuffer> filterVideo(Render::RenderObject& object,
                                                       std::unique_ptr<Media::ResourceBuffer> image) override;

    EffectItemNumber x{items, L"X", 0, -3600, 3600, 0.01};
    EffectItemNumber y{items, L"Y", 0, -3600, 3600, 0.01};
    EffectItemNumber z{items, L"Z", 0, -3600, 3600, 0.01};
};

} // namespace Effect
