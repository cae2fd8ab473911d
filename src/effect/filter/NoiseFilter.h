#pragma once

// The filter "ノイズ" (menu category "加工"): modulates the picture in place
// with moving, tiling value noise read from the drawing resources' noise
// images, through the pass's alpha: the picture's colour and transparency
// (合成モード 0) or its colour only (合成モード 1) are multiplied by it. シード
// picks a random start in the noise through the seeded hash generator.

#include "effect/EffectBase.h"
#include "effect/EffectItemInteger.h"
#include "effect/EffectItemNumber.h"
#include "effect/EffectItemSelect.h"
#include "media/ConstantBufferCommon.h"
#include "media/Direct3DInstance.h"
#include "media/PixelShader.h"

#include <cstdint>
#include <memory>

namespace Effect {

class NoiseFilter : public EffectBase, private Media::Direct3DInstance {
public:
    static constexpr const wchar_t* kName = L"ノイズ";

    struct CommonResource {
        CommonResource();

        Media::PixelShader pixelShader;
        Media::ConstantBufferCommon constantBuffer;
        // The CPU copy of constant0, in its byte layout.
        struct Constants {
            float step[3]; // added to the noise point between layers
            std::int32_t type;
            float offset[2];  // the noise point of pixel (0, 0)
            float cycle[2];   // noise units per pixel
            float accelerate; // the third coordinate
            float level;
            float limit;
            float limitRatio;
        } constants{};
    };
    static_assert(sizeof(CommonResource::Constants) == 48);

    NoiseFilter();
    std::shared_ptr<EffectBase> create() override;
    void createResource() override;
    void shareResource(EffectBase& prototype) override;
    // Draws into the picture it is given and returns it.
    std::unique_ptr<Media::ResourceBuffer> filterVideo(Render::RenderObject& object,
                                                       std::unique_ptr<Media::ResourceBuffer> image) override;

    const std::shared_ptr<CommonResource>& getCommonResource() const { return resource_; }

    EffectItemNumber strength{items, L"強さ", 100, 0, 200, 0.1};
    EffectItemNumber speedX{items, L"速度X", 0, -800, 800, 0.1};
    EffectItemNumber speedY{items, L"速度Y", 0, -800, 800, 0.1};
    EffectItemNumber changeSpeed{items, L"変化速度", 0, 0, 800, 0.1};
    EffectItemNumber cycleX{items, L"周期X", 1, 0, 100, 0.01};
    EffectItemNumber cycleY{items, L"周期Y", 1, 0, 100, 0.01};
    EffectItemNumber threshold{items, L"しきい値", 0, 0, 100, 0.1};
    EffectItemInteger seed{items, L"シード", 0, 0, 0, 100};
    EffectItemSelect combination;
    EffectItemSelect noiseType;

private:
    std::shared_ptr<CommonResource> resource_;
};

} // namespace Effect
