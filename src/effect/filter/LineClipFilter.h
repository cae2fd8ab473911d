#pragma once

// The line clip filter "斜めクリッピング". So far its clipping pass, which the
// horizontal and vertical wipes use through the registry's prototype; the
// filter's items and its filter operation follow with the built-in filters.

#include "effect/EffectBase.h"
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

private:
    FilterShader shader_;
    FilterConstants constants_{32};
};

} // namespace Effect
