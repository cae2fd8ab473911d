#pragma once

// The filter "方向ブラー" (menu category "ぼかし"): a blur along one
// direction, symmetric about each pixel, its samples weighted 1 − i²/n².

#include "effect/EffectBase.h"
#include "effect/EffectItemCheck.h"
#include "effect/EffectItemNumber.h"
#include "media/ConstantBufferCommon.h"
#include "media/Direct3DInstance.h"
#include "media/PixelShader.h"

#include <cstdint>
#include <memory>

namespace Effect {

class BlurDirectionFilter : public EffectBase, private Media::Direct3DInstance {
public:
    static constexpr const wchar_t* kName = L"方向ブラー";

    struct CommonResource {
        CommonResource();

        Media::PixelShader pixelShader;
        Media::ConstantBufferCommon constantBuffer;
        // The CPU copy of constant0, in its byte layout.
        struct Constants {
            float offset[2]; // the target's origin in source pixels
            float step[2];   // one sample's step in pixels
            float stepRatio; // the backward arm's step scale
            std::int32_t sampleNum;
            float unused[2];
        } constants{};
    };
    static_assert(sizeof(CommonResource::Constants) == 32);

    BlurDirectionFilter();
    std::shared_ptr<EffectBase> create() override;
    void createResource() override;
    void shareResource(EffectBase& prototype) override;
    std::unique_ptr<Media::ResourceBuffer> filterVideo(Render::RenderObject& object,
                                                       std::unique_ptr<Media::ResourceBuffer> image) override;

    const std::shared_ptr<CommonResource>& getCommonResource() const { return resource_; }

    EffectItemNumber range{items, L"範囲", 20, 0, 1000, 1};
    EffectItemNumber angle{items, L"角度", 50, -3600, 3600, 0.01};
    EffectItemCheck fixedSize{items, L"サイズ固定", false};

private:
    std::shared_ptr<CommonResource> resource_;
};

} // namespace Effect
