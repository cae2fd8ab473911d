#pragma once

// The filter "グラデーション" (menu category "色調整"): lays a two-colour
// gradient (linear, circular, rectangular or convex) over the picture, by a
// blend mode, on the picture itself. Its position handle moves 中心X and
// 中心Y on the preview.

#include "effect/EffectItemColor.h"
#include "effect/EffectItemNumber.h"
#include "effect/EffectItemNumberGroup.h"
#include "effect/EffectItemSelect.h"
#include "effect/MoveXYAnchorEffect.h"
#include "media/ConstantBufferCommon.h"
#include "media/Direct3DInstance.h"
#include "media/PixelShader.h"

#include <cstdint>
#include <memory>

namespace Effect {

class GradationFilter : public MoveXYAnchorEffect, private Media::Direct3DInstance {
public:
    static constexpr const wchar_t* kName = L"グラデーション";

    struct CommonResource {
        CommonResource();

        Media::PixelShader pixelShader;
        Media::ConstantBufferCommon constantBuffer;
        // The CPU copy of constant0, in its byte layout.
        struct Constants {
            float col0[4];
            float col1[4];
            float offset[2]; // from the pixel position to the gradient's centre
            float direction[2];
            float range;
            std::int32_t type;
            float unused[2];
        } constants{};
    };
    static_assert(sizeof(CommonResource::Constants) == 64);

    GradationFilter();
    std::shared_ptr<EffectBase> create() override;
    void createResource() override;
    void shareResource(EffectBase& prototype) override;
    std::unique_ptr<Media::ResourceBuffer> filterVideo(Render::RenderObject& object,
                                                       std::unique_ptr<Media::ResourceBuffer> image) override;
    bool describeVideo(Render::RenderObject& object, std::wstring& key) override;

    const std::shared_ptr<CommonResource>& getCommonResource() const { return resource_; }

    EffectItemNumber strength{items, L"強さ", 100, 0, 100, 0.1};
    EffectItemNumber centerX{items, L"中心X", 0, -5000, 5000, 0.1};
    EffectItemNumber centerY{items, L"中心Y", 0, -5000, 5000, 0.1};
    EffectItemNumberGroup center{items, L"Group", {&centerX, &centerY}};
    EffectItemNumber angle{items, L"角度", 0, -3600, 3600, 0.01};
    EffectItemNumber width{items, L"幅", 100, 0, 2000, 1};
    EffectItemSelect blend;
    EffectItemSelect shape;
    EffectItemColor startColor{items, L"開始色", 0xFF, 0xFF, 0xFF, ItemKind::ColorUnset};
    EffectItemColor endColor{items, L"終了色", 0, 0, 0, ItemKind::ColorUnset};

private:
    // The gradient's constants for an image of width × height.
    CommonResource::Constants makeConstants(const Render::RenderObject& object, std::uint32_t imageWidth,
                                            std::uint32_t imageHeight) const;

    std::shared_ptr<CommonResource> resource_;
};

} // namespace Effect
