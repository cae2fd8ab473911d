#pragma once

// The filter "凸エッジ" (menu category "装飾"): shades the picture's edges
// as if raised by 高さ over 幅 pixels, lit from 角度, in one pass into a
// new image of the same size.

#include "effect/EffectBase.h"
#include "effect/EffectItemNumber.h"
#include "media/ConstantBufferCommon.h"
#include "media/Direct3DInstance.h"
#include "media/PixelShader.h"

#include <cstdint>
#include <memory>
#include <string>

namespace Effect {

class BevelFilter : public EffectBase, private Media::Direct3DInstance {
public:
    static constexpr const wchar_t* kName = L"凸エッジ";

    struct CommonResource {
        CommonResource();

        Media::PixelShader pixelShader;
        Media::ConstantBufferCommon constantBuffer;
        // The CPU copy of constant0, in its byte layout.
        struct Constants {
            float step[2]; // (sin a, cos a), a = 角度 × −0.017453292
            float depth;   // 高さ × 0.5 / sampleNum
            std::int32_t sampleNum;
        } constants{};
    };
    static_assert(sizeof(CommonResource::Constants) == 16);

    BevelFilter();
    std::shared_ptr<EffectBase> create() override;
    void createResource() override;
    void shareResource(EffectBase& prototype) override;
    std::unique_ptr<Media::ResourceBuffer> filterVideo(Render::RenderObject& object,
                                                       std::unique_ptr<Media::ResourceBuffer> image) override;
    bool describeVideo(Render::RenderObject& object, std::wstring& key) override;

    const std::shared_ptr<CommonResource>& getCommonResource() const { return resource_; }

    EffectItemNumber width{items, L"幅", 4, 0, 100, 1};
    EffectItemNumber height{items, L"高さ", 1, 0, 3, 0.01};
    EffectItemNumber angle{items, L"角度", 45, -3600, 3600, 0.01};

private:
    std::shared_ptr<CommonResource> resource_;
};

} // namespace Effect
