#pragma once

// The filter "特定色域変換" (menu category "色調整"): replaces the colours
// near one colour by another, keeping their luminance in proportion. The
// key map comes from the registered "クロマキー".

#include "effect/EffectBase.h"
#include "effect/EffectItemCheck.h"
#include "effect/EffectItemColor.h"
#include "effect/EffectItemNumber.h"
#include "media/ConstantBufferCommon.h"
#include "media/Direct3DInstance.h"
#include "media/PixelShader.h"

#include <cstdint>
#include <memory>

namespace Effect {

class ColorChangeFilter : public EffectBase, private Media::Direct3DInstance {
public:
    static constexpr const wchar_t* kName = L"特定色域変換";

    struct CommonResource {
        CommonResource();

        // The conversion; a smoothed keep value comes in the key map.
        Media::PixelShader pixelShader;
        Media::ConstantBufferCommon constantBuffer;
        // The CPU copy of constant0, in its byte layout.
        struct Constants {
            float afterY;
            float afterU;
            float afterV;
            float beforeY; // at least 0.001
            float beforeU;
            float beforeV;
            std::int32_t range;
            float divie; // 1 / (2 range + 1)²
            float correct;
            float unused[3];
        } constants{};
    };
    static_assert(sizeof(CommonResource::Constants) == 48);

    ColorChangeFilter();
    std::shared_ptr<EffectBase> create() override;
    void createResource() override;
    void shareResource(EffectBase& prototype) override;
    std::unique_ptr<Media::ResourceBuffer> filterVideo(Render::RenderObject& object,
                                                       std::unique_ptr<Media::ResourceBuffer> image) override;
    bool describeVideo(Render::RenderObject& object, std::wstring& key) override;

    const std::shared_ptr<CommonResource>& getCommonResource() const { return resource_; }

    EffectItemNumber hueRange{items, L"色相範囲", 16, 0, 256, 1};
    EffectItemNumber saturationRange{items, L"彩度範囲", 96, 0, 256, 1};
    EffectItemNumber boundary{items, L"境界補正", 1, 0, 8, 1};
    EffectItemColor beforeColor{items, L"変換前の色", 0, 0, 0, ItemKind::ColorUnset};
    EffectItemColor afterColor{items, L"変換後の色", 0xFF, 0xFF, 0xFF, ItemKind::ColorUnset};
    EffectItemCheck colorCorrect{items, L"色彩補正", false};

private:
    CommonResource::Constants makeConstants(const Render::RenderObject& object) const;

    std::shared_ptr<CommonResource> resource_;
};

} // namespace Effect
