/*
 * Declares the tone filter's items, its shader constants and the resource that instances hold in
 * common. The items keep user units, percent and degrees; Constants holds what makeConstants
 * derives from them, and both rendering and the key use that form.
 */
#pragma once

// The filter "色調補正" (menu category "色調整"): brightness, contrast,
// hue, luminance and saturation of the picture in one pass.

#include "effect/EffectBase.h"
#include "effect/EffectItemCheck.h"
#include "effect/EffectItemNumber.h"
#include "media/ConstantBufferCommon.h"
#include "media/Direct3DInstance.h"
#include "media/PixelShader.h"

#include <cstdint>
#include <memory>

namespace Effect {

class ColorFilter : public EffectBase, private Media::Direct3DInstance {
public:
    static constexpr const wchar_t* kName = L"色調補正";

    struct CommonResource {
        CommonResource();

        Media::PixelShader pixelShader;
        Media::ConstantBufferCommon constantBuffer;
        // The CPU copy of constant0, in its byte layout.
        struct Constants {
            // An offset that already includes the contrast, not the item's percentage: 0 at
            // neutral settings.
            float brightness;
            // A factor: the item's 0 to 200 becomes 0 to 2, as for luminance and chroma.
            float contrast;
            float hue; // radians
            float luminance;
            float chroma;
            std::int32_t processSaturate;
            // 0 when hue, luminance and chroma are all neutral, else 1.
            std::int32_t processYUV;
            // Fills the struct to 32 bytes, since Direct3D constant buffers are sized in multiples
            // of 16.
            float unused;
        } constants{};
    };
    static_assert(sizeof(CommonResource::Constants) == 32);

    ColorFilter();
    std::shared_ptr<EffectBase> create() override;
    void createResource() override;
    void shareResource(EffectBase& prototype) override;
    std::unique_ptr<Media::ResourceBuffer> filterVideo(Render::RenderObject& object,
                                                       std::unique_ptr<Media::ResourceBuffer> image) override;
    bool describeVideo(Render::RenderObject& object, std::wstring& key) override;

    const std::shared_ptr<CommonResource>& getCommonResource() const { return resource_; }

    EffectItemNumber brightness{items, L"明るさ", 100, 0, 200, 0.01};
    EffectItemNumber contrast{items, L"コントラスト", 100, 0, 200, 0.01};
    EffectItemNumber hue{items, L"色相", 0, -3600, 3600, 0.01};
    EffectItemNumber luminance{items, L"輝度", 100, 0, 200, 0.01};
    EffectItemNumber saturation{items, L"彩度", 100, 0, 200, 0.01};
    EffectItemCheck saturate{items, L"飽和する", true};

private:
    // The constants at the context.
    CommonResource::Constants makeConstants(const Render::RenderObject& object) const;

    // Null until createResource or shareResource has set it; filterVideo needs it.
    std::shared_ptr<CommonResource> resource_;
};

} // namespace Effect
