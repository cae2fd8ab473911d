#pragma once

// The fan clip filter "扇クリッピング" (menu category "クリッピング") with its
// items. So far its clipping pass, which the clock wipe uses through the
// registry's prototype; the filter operation follows with the built-in
// filters.

#include "effect/EffectBase.h"
#include "effect/EffectItemCheck.h"
#include "effect/EffectItemNumber.h"
#include "effect/EffectItemNumberGroup.h"
#include "effect/filter/FilterPass.h"

#include <cstdint>
#include <memory>

namespace Effect {

class AngleClipFilter : public EffectBase {
public:
    static constexpr const wchar_t* kName = L"扇クリッピング";
    AngleClipFilter();
    // A new filter of this kind.
    std::shared_ptr<EffectBase> create() override;

    // Removes from the texture, in place, the fan from the base angle
    // clockwise over the sweep (degrees) around the centre moved by
    // (offsetX, offsetY) pixels, with a soft edge of softEdge pixels. Angles
    // run clockwise on the screen from the direction to the left of the
    // centre (90 up, 180 right). centred first turns the fan by half its
    // sweep (and by 180 for a negative sweep); a negative sweep then becomes
    // its magnitude, starting that much earlier. A sweep of 0 leaves the
    // texture as it is, 360 or more clears it to transparent.
    void drawClip(std::unique_ptr<Media::ResourceBuffer>& image, float baseAngle, float sweepAngle, float offsetX,
                  float offsetY, std::int32_t softEdge, std::uint8_t centred);

    EffectItemNumber centerX{items, L"中心X", 0, -5000, 5000, 0.1};
    EffectItemNumber centerY{items, L"中心Y", 0, -5000, 5000, 0.1};
    EffectItemNumberGroup centerGroup{items, L"Group", {&centerX, &centerY}};
    EffectItemNumber baseAngle{items, L"基準角", 0, -3600, 3600, 0.01};
    EffectItemNumber sweepAngle{items, L"範囲角", 90, -360, 360, 0.01};
    EffectItemNumber blur{items, L"ぼかし", 1, 0, 2000, 1};
    EffectItemCheck centred{items, L"基準角を中央にする", false};

private:
    FilterShader narrowShader_;
    FilterShader wideShader_;
    FilterConstants constants_{32};
};

} // namespace Effect
