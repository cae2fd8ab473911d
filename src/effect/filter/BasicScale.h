#pragma once

// The filter "拡大率" (menu category "基本効果"): multiplies the object's
// scale in the render context's output view by 拡大率 and by X, Y, Z (percent)
// and hands the image on unchanged.

#include "effect/EffectBase.h"
#include "effect/EffectItemNumber.h"

#include <memory>

namespace Effect {

class BasicScale : public EffectBase {
public:
    static constexpr const wchar_t* kName = L"拡大率";

    BasicScale();
    std::shared_ptr<EffectBase> create() override;
    // Changes the context's output view only; returns the image itself.
    std::unique_ptr<Media::ResourceBuffer> filterVideo(Render::RenderObject& object,
                                                       std::unique_ptr<Media::ResourceBuffer> image) override;

    EffectItemNumber zoom{items, L"拡大率", 100, 0, 10000, 0.001};
    EffectItemNumber x{items, L"X", 100, 0, 10000, 0.001};
    EffectItemNumber y{items, L"Y", 100, 0, 10000, 0.001};
    EffectItemNumber z{items, L"Z", 100, 0, 10000, 0.001};
};

} // namespace Effect
