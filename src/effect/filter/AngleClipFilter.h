#pragma once

// The fan clip filter "扇クリッピング". So far its clipping pass, which the
// clock wipe uses through the registry's prototype; the filter's items and
// its filter operation follow with the built-in filters.

#include "effect/EffectBase.h"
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

private:
    FilterShader narrowShader_;
    FilterShader wideShader_;
    FilterConstants constants_{32};
};

} // namespace Effect
