#pragma once

// The filter "斜めクリッピング" (menu category "クリッピング"): removes the
// part of the picture on one side of a straight line through the centre
// moved by (中心X, 中心Y) at 角度, or with 幅 the part outside (幅 > 0) or
// inside (幅 < 0) a band of that width along the line, with a soft edge of
// ぼかし pixels. Its position handle moves 中心X and 中心Y. The clipping pass
// (drawClip) also draws the horizontal and vertical wipes of the
// transitions on the registry's prototype.

#include "effect/EffectItemNumber.h"
#include "effect/EffectItemNumberGroup.h"
#include "effect/MoveXYAnchorEffect.h"
#include "media/ConstantBufferCommon.h"
#include "media/Direct3DInstance.h"
#include "media/PixelShader.h"

#include <cstdint>
#include <memory>
#include <string>

namespace Effect {

class LineClipFilter : public MoveXYAnchorEffect, private Media::Direct3DInstance {
public:
    static constexpr const wchar_t* kName = L"斜めクリッピング";

    struct CommonResource {
        CommonResource();

        Media::PixelShader edgeShader; // 0: 幅 0
        Media::PixelShader bandShader; // 1: 幅 not 0
        Media::ConstantBufferCommon constantBuffer;
        // The CPU copy of constant0, in its byte layout.
        struct Constants {
            float offset[2];    // from the pixel position to the point relative to the line's centre
            float direction[2]; // (sin a, −cos a): the side that stays
            float length;       // the soft edge's width, ぼかし + 1
            float range;        // half the band's width, signed
            float unused[2];
        } constants{};
    };
    static_assert(sizeof(CommonResource::Constants) == 32);

    LineClipFilter();
    std::shared_ptr<EffectBase> create() override;
    void createResource() override;
    void shareResource(EffectBase& prototype) override;
    // Clips the input in place and returns it.
    std::unique_ptr<Media::ResourceBuffer> filterVideo(Render::RenderObject& object,
                                                       std::unique_ptr<Media::ResourceBuffer> image) override;
    bool describeVideo(Render::RenderObject& object, std::wstring& key) override;

    // Clips the image in place along the line through its centre moved by
    // (centreX, centreY) pixels (x right, y down) at angle degrees, 0 keeping
    // the part above the line: with width 0 one side stays, else the band
    // of |width| along the line stays (width > 0) or goes (width < 0). The
    // edge is spread over blur + 1 pixels, smoothed. Writes every constant
    // and draws before it returns, as the wipes share the prototype's.
    void drawClip(std::unique_ptr<Media::ResourceBuffer>& image, float angle, std::int32_t width, float centreX,
                  float centreY, std::int32_t blur);

    const std::shared_ptr<CommonResource>& getCommonResource() const { return resource_; }

    EffectItemNumber centerX{items, L"中心X", 0, -5000, 5000, 0.1};
    EffectItemNumber centerY{items, L"中心Y", 0, -5000, 5000, 0.1};
    EffectItemNumberGroup centerGroup{items, L"Group", {&centerX, &centerY}};
    EffectItemNumber angle{items, L"角度", 0, -3600, 3600, 0.01};
    EffectItemNumber blur{items, L"ぼかし", 1, 0, 2000, 1};
    EffectItemNumber width{items, L"幅", 0, -2000, 2000, 1};

private:
    std::shared_ptr<CommonResource> resource_;
};

} // namespace Effect
