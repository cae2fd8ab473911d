#pragma once

// "ライトブルーム(カメラ制御)": a glow around the brightest parts of a camera
// scope. It sits in a camera control's chain and acts on the finished frame
// of the scope (after the lighting and the translucent layer): the parts
// brighter than luminance 1, which only lighting or extended colour can
// give, are extracted, blurred by four box blurs of growing radius (d / 16
// twice, d / 8, d / 4, d / 2 with d = "拡散"), and each blurred stage is
// added onto the frame with the weight d × "強さ" / 80000. A frame with no
// pixel above luminance 1 is left as it is.

#include "effect/EffectBase.h"
#include "effect/EffectItemNumber.h"
#include "media/ComputeShader.h"
#include "media/ConstantBufferCommon.h"
#include "media/PixelShader.h"
#include "media/ResourceBuffer.h"

#include <cstdint>
#include <memory>

namespace Effect {

class CameraLightBloom : public EffectBase {
public:
    static constexpr const wchar_t* kName = L"ライトブルーム(カメラ制御)";
    // From this radius on the blurs run as running sums (compute passes,
    // the same sums, work per texel independent of the radius); below it as
    // pixel passes that sum the 2 radius + 1 texels of each pixel.
    static constexpr std::int32_t kComputeRange = 8;

    // The blur passes' 16-byte constant block.
    struct Constant {
        std::int32_t range; // texels on each side
        float divive;       // 1 / (2 range + 1)
        std::int32_t reserved[2];
    };
    static_assert(sizeof(Constant) == 16);

    // The two blur shaders (along x, along y) with their constant block, and
    // the two frame-sized work textures, kept from one bloom to the next
    // while the frame size stays: a bloom is fifteen full-frame passes, and
    // new textures each frame would cost more than the passes. The textures
    // are only touched under the GPU lock.
    struct CommonResource {
        CommonResource();
        // The work textures at the size, made anew only when it changed.
        void prepareWorkBuffers(std::uint32_t width, std::uint32_t height);

        Media::PixelShader horizontalShader;
        Media::PixelShader verticalShader;
        // The same blurs as running sums, for radii from kComputeRange.
        Media::ComputeShader horizontalCompute;
        Media::ComputeShader verticalCompute;
        Media::ConstantBufferCommon constant0;
        std::unique_ptr<Media::ResourceBuffer> light;
        std::unique_ptr<Media::ResourceBuffer> work;
    };

    CameraLightBloom();
    ~CameraLightBloom() override;

    // The bloom of the context's frame buffer.
    void controlVideo(Render::RenderObject& object) override;
    std::shared_ptr<EffectBase> create() override;
    // The shaders are made once, with the registry's prototype, and shared
    // by every instance (nothing is made without a GPU device).
    void createResource() override;
    void shareResource(EffectBase& prototype) override;

    const std::shared_ptr<CommonResource>& getCommonResource() const { return resource_; }

    EffectItemNumber strength{items, L"強さ", 100, 0, 500, 0.1};
    EffectItemNumber spread{items, L"拡散", 400, 0, 2000, 1};

protected:
    // Blurs image in place by the box of radius range along x, then along y
    // (through the work texture); nothing for a radius of 0.
    virtual void blurPasses(Media::ResourceBuffer& image, std::int32_t range);
    // Whether the blurs of that radius run as compute passes; tests force
    // either way to compare them.
    virtual bool useCompute(std::int32_t range) const { return range >= kComputeRange; }

private:
    std::shared_ptr<CommonResource> resource_;
};

} // namespace Effect
