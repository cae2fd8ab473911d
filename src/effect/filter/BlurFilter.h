#pragma once

// The filter "放射ブラー" (menu category "ぼかし"): the radial blur, each
// pixel averaged along the line towards a centre. 閃光 and the scene change
// call drawRadialBlur on the registry's prototype.

#include "effect/EffectBase.h"
#include "effect/EffectItemCheck.h"
#include "effect/EffectItemNumber.h"
#include "media/ConstantBufferCommon.h"
#include "media/Direct3DInstance.h"
#include "media/PixelShader.h"

#include <cstdint>
#include <memory>

namespace Shader {
class BlendStateList;
class RasterizerStateList;
class SamplerStateList;
class ShaderList;
} // namespace Shader

namespace Effect {

class BlurFilter : public EffectBase, private Media::Direct3DInstance {
public:
    static constexpr const wchar_t* kName = L"放射ブラー";

    struct CommonResource {
        CommonResource();

        Shader::SamplerStateList* samplerStateList;
        Shader::BlendStateList* blendStateList;
        Shader::RasterizerStateList* rasterizerStateList;
        Shader::ShaderList* shaderList;
        Media::PixelShader pixelShader;
        Media::ConstantBufferCommon constantBuffer;
        // The CPU copy of constant0, in its byte layout.
        struct Constants {
            std::int32_t sampleNum;
            float sampleStep; // fraction of the way to the centre per sample
            float center[2];  // in source pixels
            float offset[2];  // the target's origin in source pixels
            float unused[2];
        } constants{};
    };
    static_assert(sizeof(CommonResource::Constants) == 32);

    BlurFilter();
    std::shared_ptr<EffectBase> create() override;
    void createResource() override;
    void shareResource(EffectBase& prototype) override;
    std::unique_ptr<Media::ResourceBuffer> filterVideo(Render::RenderObject& object,
                                                       std::unique_ptr<Media::ResourceBuffer> image) override;

    // Blurs source (borrowed) towards the centre (x, y pixels from the image
    // centre) by range percent of the way. Without fixedSize the result grows
    // to hold the blur's reach (each side at most 16384), and the growth's
    // uneven part moves the image-centre offset (centerX, centerY) so that
    // the picture stays in place. range ≤ 0 gives a copy.
    // Virtual so that a recording stand-in can take the prototype's place.
    virtual std::unique_ptr<Media::ResourceBuffer> drawRadialBlur(const Media::ResourceBuffer& source,
                                                                  float& centerX, float& centerY, float range,
                                                                  float x, float y, bool fixedSize);

    const std::shared_ptr<CommonResource>& getCommonResource() const { return resource_; }

    EffectItemNumber range{items, L"範囲", 20, 0, 80, 0.01};
    EffectItemNumber x{items, L"X", 0, -2000, 2000, 0.1};
    EffectItemNumber y{items, L"Y", 0, -2000, 2000, 0.1};
    EffectItemCheck fixedSize{items, L"サイズ固定", false};

private:
    std::shared_ptr<CommonResource> resource_;
};

} // namespace Effect
