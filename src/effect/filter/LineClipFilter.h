#pragma once

// The line clip filter "斜めクリッピング" (menu category "クリッピング") with
// its items. So far its clipping pass, which the horizontal and vertical
// wipes use through the registry's prototype; the filter operation follows
// with the built-in filters.

#include "effect/EffectBase.h"
#include "effect/EffectItemNumber.h"
#include "effect/EffectItemNumberGroup.h"
#include "effect/filter/FilterPass.h"

#include <cstdint>
#include <memory>

namespace Effect {

class LineClipFilter : public EffectBase {
public:
    static constexpr const wchar_t* kName = L"斜めクリッピング";
    LineClipFilter();
    // A new filter of this kind.
    std::shared_ptr<EffectBase> create() override;

    // Clips the texture in place along the line through the centre moved by
    // (offsetX, offsetY) pixels at angle degrees. With d the signed distance
    // of a pixel centre from that point along (sin angle, −cos angle) and
    // L = softEdge + 1: a band width of 0 keeps the side d > 0 (alpha the
    // smooth step of (d + L/2) / L), another keeps the stripe of that width
    // around the line (the smooth step of (width/2 − |d|) / L).
    void drawClip(std::unique_ptr<Media::ResourceBuffer>& image, float angle, std::int32_t bandWidth, float offsetX,
                  float offsetY, std::int32_t softEdge);

    EffectItemNumber centerX{items, L"中心X", 0, -5000, 5000, 0.1};
    EffectItemNumber centerY{items, L"中心Y", 0, -5000, 5000, 0.1};
    EffectItemNumberGroup centerGroup{items, L"Group", {&centerX, &centerY}};
    EffectItemNumber angle{items, L"角度", 0, -3600, 3600, 0.01};
    EffectItemNumber blur{items, L"ぼかし", 1, 0, 2000, 1};
    EffectItemNumber width{items, L"幅", 0, -2000, 2000, 1};

private:
    FilterShader shader_;
    FilterConstants constants_{32};
};

} // namespace Effect
