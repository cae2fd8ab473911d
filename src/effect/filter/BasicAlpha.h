#pragma once

// The filter "透明度" (menu category "基本効果"): lowers the object's
// opacity in the render context's output view (alpha × (1 − 透明度 / 100))
// and hands the image on unchanged.

#include "effect/EffectBase.h"
#include "effect/EffectItemNumber.h"

#include <memory>

namespace Effect {

class BasicAlpha : public EffectBase {
public:
    static constexpr const wchar_t* kName = L"透明度";

    BasicAlpha();
    std::shared_ptr<EffectBase> create() override;
    // Changes the context's output view only; returns the image itself.
    std::unique_ptr<Media::ResourceBuffer> filterVideo(Render::RenderObject& object,
                                                       std::unique_ptr<Media::ResourceBuffer> image) override;

    EffectItemNumber transparency{items, L"透明度", 0, 0, 100, 0.01};
};

} // namespace Effect
