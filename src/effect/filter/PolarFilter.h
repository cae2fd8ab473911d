#pragma once

// The filter "極座標変換" (menu category "変形"): wraps the picture around a
// centre, its bottom row on the rim of a circle, its top row 中心幅 pixels
// from the centre, its left edge starting straight up and running
// counter-clockwise; 拡大率 enlarges the circle, 回転 turns it and 渦巻
// twists it with the distance from the rim. The result is a square about
// the object's centre, so the filter resets the output view's centre.

#include "effect/EffectBase.h"
#include "effect/EffectItemNumber.h"
#include "media/ConstantBufferCommon.h"
#include "media/Direct3DInstance.h"
#include "media/PixelShader.h"

#include <memory>

namespace Effect {

class PolarFilter : public EffectBase, private Media::Direct3DInstance {
public:
    static constexpr const wchar_t* kName = L"極座標変換";

    struct CommonResource {
        CommonResource();

        Media::PixelShader pixelShader;
        Media::ConstantBufferCommon constantBuffer;
        // The CPU copy of constant0, in its byte layout.
        struct Constants {
            float rsize;  // the circle's radius
            float offset; // 中心幅
            float pix;    // the angle of the left edge, plus 3.5π
            float pia;    // the swirl per pixel from the rim
            float pio;    // the swirl's share of the footprint
            float kx;     // source columns per radian
            float ky;     // source rows per pixel from the centre
            float unused;
        } constants{};
    };
    static_assert(sizeof(CommonResource::Constants) == 32);

    PolarFilter();
    std::shared_ptr<EffectBase> create() override;
    void createResource() override;
    void shareResource(EffectBase& prototype) override;
    std::unique_ptr<Media::ResourceBuffer> filterVideo(Render::RenderObject& object,
                                                       std::unique_ptr<Media::ResourceBuffer> image) override;

    const std::shared_ptr<CommonResource>& getCommonResource() const { return resource_; }

    EffectItemNumber centerWidth{items, L"中心幅", 0, 0, 2000, 1};
    EffectItemNumber scale{items, L"拡大率", 100, 100, 800, 0.01};
    EffectItemNumber rotation{items, L"回転", 0, -3600, 3600, 0.01};
    EffectItemNumber swirl{items, L"渦巻", 0, -8, 8, 0.001};

private:
    std::shared_ptr<CommonResource> resource_;
};

} // namespace Effect
