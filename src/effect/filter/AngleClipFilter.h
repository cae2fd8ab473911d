#pragma once

// The filter "扇クリッピング" (menu category "クリッピング"): removes the fan
// from 基準角 clockwise over 範囲角 around the centre moved by (中心X, 中心Y),
// with a soft edge of ぼかし pixels. Angles run clockwise on the screen from
// the direction to the left of the centre (90 up, 180 right). Its position
// handle moves 中心X and 中心Y. The clipping pass (drawClip) also draws the
// clock wipe of the transitions on the registry's prototype.

#include "effect/EffectItemCheck.h"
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

class AngleClipFilter : public MoveXYAnchorEffect, private Media::Direct3DInstance {
public:
    static constexpr const wchar_t* kName = L"扇クリッピング";

    struct CommonResource {
        CommonResource();

        Media::PixelShader narrowShader; // 0: a fan narrower than 180°
        Media::PixelShader wideShader;   // 1: a fan of 180° or more
        Media::ConstantBufferCommon constantBuffer;
        // The CPU copy of constant0, in its byte layout.
        struct Constants {
            float offset[2];     // from the pixel position to the point relative to the centre
            float directionS[2]; // normal of the fan's first ray
            float directionE[2]; // normal of its last ray
            float directionL[2]; // towards the fan's apex side, across its middle
            float range;         // half the soft edge, (ぼかし + 1) / 2
            float limit;         // the apex term's width
            float unused[2];
        } constants{};
    };
    static_assert(sizeof(CommonResource::Constants) == 48);

    AngleClipFilter();
    std::shared_ptr<EffectBase> create() override;
    void createResource() override;
    void shareResource(EffectBase& prototype) override;
    // Clips the input in place and returns it.
    std::unique_ptr<Media::ResourceBuffer> filterVideo(Render::RenderObject& object,
                                                       std::unique_ptr<Media::ResourceBuffer> image) override;
    bool describeVideo(Render::RenderObject& object, std::wstring& key) override;

    // Removes from the image, in place, the fan from base clockwise over
    // sweep degrees around its centre moved by (centreX, centreY) pixels,
    // with a soft edge of blur pixels. centred first turns the fan back by
    // half its sweep (a negative sweep also by 180); a negative sweep then
    // becomes its magnitude, starting that much earlier. A sweep of 0 keeps
    // the picture, 360 or more clears it to (0, 0, 0, 0). Writes every
    // constant and draws before it returns, as the wipes share the
    // prototype's.
    void drawClip(std::unique_ptr<Media::ResourceBuffer>& image, float base, float sweep, float centreX, float centreY,
                  std::int32_t blur, bool centred);

    const std::shared_ptr<CommonResource>& getCommonResource() const { return resource_; }

    EffectItemNumber centerX{items, L"中心X", 0, -5000, 5000, 0.1};
    EffectItemNumber centerY{items, L"中心Y", 0, -5000, 5000, 0.1};
    EffectItemNumberGroup centerGroup{items, L"Group", {&centerX, &centerY}};
    EffectItemNumber baseAngle{items, L"基準角", 0, -3600, 3600, 0.01};
    EffectItemNumber sweepAngle{items, L"範囲角", 90, -360, 360, 0.01};
    EffectItemNumber blur{items, L"ぼかし", 1, 0, 2000, 1};
    EffectItemCheck centred{items, L"基準角を中央にする", false};

private:
    std::shared_ptr<CommonResource> resource_;
};

} // namespace Effect
