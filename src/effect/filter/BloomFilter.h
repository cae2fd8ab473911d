#pragma once

// The filter "発光" (menu category "光効果"): the picture's bright parts,
// spread four times with shrinking radii and added onto the picture. It
// owns no GPU resources: the passes are the shader list's shared ones and
// the shared blur of the registry's ぼかし prototype.

#include "effect/EffectBase.h"
#include "effect/EffectItemCheck.h"
#include "effect/EffectItemColor.h"
#include "effect/EffectItemNumber.h"
#include "media/Direct3DInstance.h"

#include <array>
#include <cstdint>
#include <memory>

namespace Effect {

class BloomFilter : public EffectBase, private Media::Direct3DInstance {
public:
    static constexpr const wchar_t* kName = L"発光";

    BloomFilter();
    std::shared_ptr<EffectBase> create() override;
    std::unique_ptr<Media::ResourceBuffer> filterVideo(Render::RenderObject& object,
                                                       std::unique_ptr<Media::ResourceBuffer> image) override;
    bool describeVideo(Render::RenderObject& object, std::wstring& key) override;

    // The four glow radii for 拡散 spread (rounded) and 拡散速度 speed
    // (rounded): spread, then each the one before times (speed + 50) / 100,
    // rounded down.
    static std::array<std::int32_t, 4> glowRadii(std::int32_t spread, std::int32_t speed);
    // The threshold pass's ratio and limit for 強さ strength: s = strength /
    // 100, beyond 1 raised by twice the excess, then times 1.25.
    static float lightScale(double strength);

    EffectItemNumber strength{items, L"強さ", 100, 0, 500, 0.1};
    EffectItemNumber spread{items, L"拡散", 250, 10, 1000, 1};
    EffectItemNumber threshold{items, L"しきい値", 80, 0, 200, 0.1};
    EffectItemNumber spreadSpeed{items, L"拡散速度", 0, 0, 60, 1};
    EffectItemColor lightColor{items, L"光色", 0, 0, 0, ItemKind::ColorUnset};
    EffectItemCheck fixedSize{items, L"サイズ固定", false};
};

} // namespace Effect
