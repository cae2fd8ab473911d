#pragma once

// The filter "波紋" (menu category "変形"): rings of 2 幅 pixels spreading at
// 速度 pixels per second from a centre the user drags in the preview (中心X,
// 中心Y); each ring pulls the picture along the ray from the centre by up to
// 高さ pixels. 波紋数 limits the rings behind the front (0: endless, also
// ahead of it), 波紋間隔 skips rings, 増幅減衰回数 grows (> 0) or fades (< 0)
// the rings behind the front. Always a new image of the input's size.

#include "effect/EffectItemInteger.h"
#include "effect/EffectItemNumber.h"
#include "effect/EffectItemNumberGroup.h"
#include "effect/MoveXYAnchorEffect.h"
#include "media/ConstantBufferCommon.h"
#include "media/Direct3DInstance.h"
#include "media/PixelShader.h"

#include <cstdint>
#include <memory>

namespace Effect {

class RippleFilter : public MoveXYAnchorEffect, private Media::Direct3DInstance {
public:
    static constexpr const wchar_t* kName = L"波紋";

    struct CommonResource {
        CommonResource();

        Media::PixelShader pixelShader;
        Media::ConstantBufferCommon constantBuffer;
        // The CPU copy of constant0, in its byte layout.
        struct Constants {
            float center[2];   // in pixels from the picture's top-left corner
            float multiply[2]; // 1 ÷ (2 幅), 高さ ÷ 2
            float offset;      // the front's distance from the centre
            std::int32_t rippleNum;
            std::int32_t interval;
            std::int32_t amplifier;
        } constants{};
    };
    static_assert(sizeof(CommonResource::Constants) == 32);

    RippleFilter();
    std::shared_ptr<EffectBase> create() override;
    void createResource() override;
    void shareResource(EffectBase& prototype) override;
    std::unique_ptr<Media::ResourceBuffer> filterVideo(Render::RenderObject& object,
                                                       std::unique_ptr<Media::ResourceBuffer> image) override;

    const std::shared_ptr<CommonResource>& getCommonResource() const { return resource_; }

    EffectItemNumber centerX{items, L"中心X", 0, -5000, 5000, 0.1};
    EffectItemNumber centerY{items, L"中心Y", 0, -5000, 5000, 0.1};
    EffectItemNumberGroup centerGroup{items, L"Group", {&centerX, &centerY}};
    EffectItemNumber width{items, L"幅", 30, 1, 400, 0.1};
    EffectItemNumber height{items, L"高さ", 15, -400, 400, 0.1};
    EffectItemNumber speed{items, L"速度", 150, -2000, 2000, 0.1};
    EffectItemInteger rippleCount{items, L"波紋数", 0, 0, 0, 100};
    EffectItemInteger rippleInterval{items, L"波紋間隔", 0, 0, 0, 100};
    EffectItemInteger amplifierCount{items, L"増幅減衰回数", 0, 0, -100, 100};

private:
    std::shared_ptr<CommonResource> resource_;
};

} // namespace Effect
