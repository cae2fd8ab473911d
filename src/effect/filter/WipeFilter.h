#pragma once

// The filter "ワイプ" (menu category "切り替え効果"): reveals the object at
// its start and hides it at its end through a wipe of the transition list
// (circle, square, clock and the like, or a PNG of "%Transition%"), with the
// progress of "フェード" (FadeFilter::progress). The mask, black with the
// wipe in alpha, is drawn onto the picture itself: its alpha multiplies the
// picture's colour and alpha (one minus it with the ramp's 反転 check on, the
// mask then drawn at 1 − progress). A wipe number past the list, or a wipe
// that gives no mask, leaves the picture as it is.

#include "effect/EffectBase.h"
#include "effect/EffectItemCheck.h"
#include "effect/EffectItemNumber.h"
#include "effect/EffectItemSelect.h"
#include "resource/TransitionResource.h"

#include <memory>

namespace Effect {

class WipeFilter : public EffectBase, public Resource::TransitionResource {
public:
    static constexpr const wchar_t* kName = L"ワイプ";
    // The blend entries the mask is drawn with: destination × source alpha,
    // and destination × (1 − source alpha).
    static constexpr std::size_t kKeepBlend = 8;
    static constexpr std::size_t kInvertBlend = 9;

    WipeFilter();
    std::shared_ptr<EffectBase> create() override;
    std::unique_ptr<Media::ResourceBuffer> filterVideo(Render::RenderObject& object,
                                                       std::unique_ptr<Media::ResourceBuffer> image) override;

    EffectItemNumber fadeIn{items, L"イン", 0.5, 0, 10, 0.01};
    EffectItemNumber fadeOut{items, L"アウト", 0.5, 0, 10, 0.01};
    EffectItemNumber blur{items, L"ぼかし", 2, 0, 100, 1};
    EffectItemSelect wipe;
    EffectItemCheck keepAspect{items, L"縦横比固定", true};
    EffectItemCheck invertIn{items, L"反転(イン)", false};
    EffectItemCheck invertOut{items, L"反転(アウト)", false};
};

} // namespace Effect
