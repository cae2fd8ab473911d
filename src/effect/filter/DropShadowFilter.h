#pragma once

// The filter "ドロップシャドウ" (menu category "装飾"): the picture's shape
// in 影色 at 濃さ percent, blurred by 拡散 and laid (X, Y) pixels away behind
// the picture, which grows to hold both; the image-centre offset moves by
// half the shadow's offset so the picture stays in place. With
// "影を別オブジェクトで描画" the shadow is drawn as an object of its own at
// the offset and the picture is handed on unchanged.

#include "effect/EffectBase.h"
#include "effect/EffectItemCheck.h"
#include "effect/EffectItemColor.h"
#include "effect/EffectItemNumber.h"

#include <memory>

namespace Effect {

class DropShadowFilter : public EffectBase {
public:
    static constexpr const wchar_t* kName = L"ドロップシャドウ";

    DropShadowFilter();
    std::shared_ptr<EffectBase> create() override;
    std::unique_ptr<Media::ResourceBuffer> filterVideo(Render::RenderObject& object,
                                                       std::unique_ptr<Media::ResourceBuffer> image) override;

    EffectItemNumber x{items, L"X", -40, -1000, 1000, 1};
    EffectItemNumber y{items, L"Y", 24, -1000, 1000, 1};
    EffectItemNumber density{items, L"濃さ", 40, 0, 100, 0.1};
    EffectItemNumber spread{items, L"拡散", 10, 0, 500, 1};
    EffectItemColor color{items, L"影色", 0, 0, 0};
    EffectItemCheck separate{items, L"影を別オブジェクトで描画", false};
};

} // namespace Effect
