#pragma once

// The filter "閃光" (menu category "光効果"): a radial blur of the picture
// towards a centre, as a flash of light, combined with the picture in front
// of it, behind it, or alone. It owns no GPU resources: the radial blur is
// the registry's 放射ブラー prototype's, the other passes the shader list's.

#include "effect/EffectBase.h"
#include "effect/EffectItemCheck.h"
#include "effect/EffectItemColor.h"
#include "effect/EffectItemNumber.h"
#include "effect/EffectItemSelect.h"
#include "media/Direct3DInstance.h"

#include <cstdint>
#include <memory>

namespace Effect {

class FlashFilter : public EffectBase, private Media::Direct3DInstance {
public:
    static constexpr const wchar_t* kName = L"閃光";
    // 合成モード.
    static constexpr std::int32_t kFront = 0;     // the picture's colour added to the flash, its alpha laid under
    static constexpr std::int32_t kBehind = 1;    // the picture laid over the flash
    static constexpr std::int32_t kLightOnly = 2; // the flash alone
    // The radial blur's range.
    static constexpr float kFlashRange = 75.0f;

    FlashFilter();
    std::shared_ptr<EffectBase> create() override;
    // Moves the image-centre offset as the radial blur grows unevenly, so it
    // keeps the base's answer (false): a reused image would skip the move.
    std::unique_ptr<Media::ResourceBuffer> filterVideo(Render::RenderObject& object,
                                                       std::unique_ptr<Media::ResourceBuffer> image) override;

    EffectItemNumber strength{items, L"強さ", 100, 0, 100, 0.1};
    EffectItemNumber x{items, L"X", 0, -2000, 2000, 0.1};
    EffectItemNumber y{items, L"Y", 0, -2000, 2000, 0.1};
    EffectItemSelect placement;
    EffectItemColor lightColor{items, L"光色", 0, 0, 0, ItemKind::ColorUnset};
    EffectItemCheck fixedSize{items, L"サイズ固定", false};
};

} // namespace Effect
