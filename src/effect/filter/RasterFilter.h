#pragma once

// The filter "ラスター" (menu category "変形"): shifts the rows (or with
// 縦ラスター the columns) sideways along a sine wave of 高さ rows per period
// and 横幅 pixels of amplitude that moves by 周期 periods per second; where
// neighbouring rows shift apart, the pixels between are averaged. With
// ランダム振幅 every period gets its own amplitude from the smoothed noise
// image. The picture grows by 横幅 on both sides across the wave.

#include "effect/EffectBase.h"
#include "effect/EffectItemCheck.h"
#include "effect/EffectItemNumber.h"
#include "media/ConstantBufferCommon.h"
#include "media/Direct3DInstance.h"
#include "media/PixelShader.h"

#include <array>
#include <cstdint>
#include <memory>

namespace Effect {

class RasterFilter : public EffectBase, private Media::Direct3DInstance {
public:
    static constexpr const wchar_t* kName = L"ラスター";

    struct CommonResource {
        CommonResource();

        // Rows, columns, random rows, random columns.
        std::array<Media::PixelShader, 4> pixelShaders;
        Media::ConstantBufferCommon constantBuffer;
        // The CPU copy of constant0, in its byte layout.
        struct Constants {
            std::int32_t type; // 1 with random amplitudes (the passes do not read it)
            float length;      // the amplitude in pixels
            float cycle;       // the wave's phase in rows
            float PI2divideRange;
            float divideRange;
            float unused[3];
        } constants{};
    };
    static_assert(sizeof(CommonResource::Constants) == 32);

    RasterFilter();
    std::shared_ptr<EffectBase> create() override;
    void createResource() override;
    void shareResource(EffectBase& prototype) override;
    std::unique_ptr<Media::ResourceBuffer> filterVideo(Render::RenderObject& object,
                                                       std::unique_ptr<Media::ResourceBuffer> image) override;

    const std::shared_ptr<CommonResource>& getCommonResource() const { return resource_; }

    EffectItemNumber width{items, L"横幅", 100, 0, 2000, 1};
    EffectItemNumber height{items, L"高さ", 100, 0, 2000, 1};
    EffectItemNumber cycle{items, L"周期", 1, -40, 40, 0.01};
    EffectItemCheck vertical{items, L"縦ラスター", false};
    EffectItemCheck random{items, L"ランダム振幅", false};

private:
    std::shared_ptr<CommonResource> resource_;
};

} // namespace Effect
