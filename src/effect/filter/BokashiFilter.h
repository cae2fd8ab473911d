#pragma once

// The blur filter "ぼかし" (menu category "ぼかし") with its items. So far
// its blur, which the shape wipes use for their soft edge through the
// registry's prototype: a separable box average (one horizontal and one
// vertical pass) for every mode. The filter operation and the three sets of
// blur passes of the modes follow with the built-in filters.

#include "effect/EffectBase.h"
#include "effect/EffectItemCheck.h"
#include "effect/EffectItemNumber.h"
#include "effect/filter/FilterPass.h"

#include <cstdint>
#include <memory>

namespace Effect {

class BokashiFilter : public EffectBase {
public:
    static constexpr const wchar_t* kName = L"ぼかし";
    BokashiFilter();
    // A new filter of this kind.
    std::shared_ptr<EffectBase> create() override;

    // Blurs input over range pixels into output (made at the input's size
    // when empty or of another size) and hands output back. aspect 0 blurs
    // alike in both directions; a positive aspect shortens the vertical range
    // by (1 − aspect), a negative one the horizontal range by (1 + aspect).
    // mode (0, 1 or 2) chooses the set of passes. A range of 0 hands the
    // input back unchanged as the output.
    std::unique_ptr<Media::ResourceBuffer>& drawBlur(std::unique_ptr<Media::ResourceBuffer>& output,
                                                     std::unique_ptr<Media::ResourceBuffer> input, std::int32_t range,
                                                     float aspect, std::int32_t mode);

    EffectItemNumber range{items, L"範囲", 5, 0, 1000, 1};
    EffectItemNumber aspect{items, L"縦横比", 0, -100, 100, 0.01};
    EffectItemNumber lightStrength{items, L"光の強さ", 0, 0, 60, 0.1};
    EffectItemCheck fixedSize{items, L"サイズ固定", false};

private:
    FilterShader horizontalShader_;
    FilterShader verticalShader_;
    FilterConstants constants_{16};
};

} // namespace Effect
