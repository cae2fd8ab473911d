#pragma once

// The filter "マスク" (menu category "クリッピング"): keeps the part of the
// picture under a mask (a figure, a scene frame or an image file) placed
// at (X, Y), turned by 回転, サイズ pixels across, narrowed by 縦横比 and
// blurred by ぼかし, or with "マスクの反転" the part outside it; with
// "元のサイズに合わせる" the mask covers exactly the picture. The mask's
// luminance is its coverage. Its position handle moves X and Y.

#include "effect/EffectItemCheck.h"
#include "effect/EffectItemComboFile.h"
#include "effect/EffectItemNumber.h"
#include "effect/EffectItemNumberGroup.h"
#include "effect/MoveXYAnchorEffect.h"
#include "media/ConstantBufferCommon.h"
#include "media/Direct3DInstance.h"
#include "media/PixelShader.h"

#include <memory>
#include <string>

namespace Effect {

class MaskFilter : public MoveXYAnchorEffect, private Media::Direct3DInstance {
public:
    static constexpr const wchar_t* kName = L"マスク";

    struct CommonResource {
        CommonResource();

        Media::PixelShader pixelShader;
        Media::ConstantBufferCommon constantBuffer;
        // The CPU copy of constant0, in its byte layout.
        struct Constants {
            float offset[2];          // from the pixel position to the point relative to the mask's centre
            float inverseMaskSize[2]; // 1 / the mask's drawn size
            float angleS;             // sin of the turn
            float angleC;             // cos of the turn
            float unused[2];
        } constants{};
    };
    static_assert(sizeof(CommonResource::Constants) == 32);

    MaskFilter();
    std::shared_ptr<EffectBase> create() override;
    void createResource() override;
    void shareResource(EffectBase& prototype) override;
    // Asks for the mask of the current selection ahead of drawing.
    void prepareVideo(Render::RenderObject& object) override;
    // Multiplies the input in place by the mask's coverage (or its
    // complement) and returns it.
    std::unique_ptr<Media::ResourceBuffer> filterVideo(Render::RenderObject& object,
                                                       std::unique_ptr<Media::ResourceBuffer> image) override;
    // Only a figure or file mask describes itself: a scene's frame changes
    // with time.
    bool describeVideo(Render::RenderObject& object, std::wstring& key) override;

    const std::shared_ptr<CommonResource>& getCommonResource() const { return resource_; }

    EffectItemNumber x{items, L"X", 0, -5000, 5000, 0.1};
    EffectItemNumber y{items, L"Y", 0, -5000, 5000, 0.1};
    EffectItemNumberGroup position{items, L"Group", {&x, &y}};
    EffectItemNumber angle{items, L"回転", 0, -3600, 3600, 0.01};
    EffectItemNumber size{items, L"サイズ", 100, 0, 4000, 1};
    EffectItemNumber aspect{items, L"縦横比", 0, -100, 100, 0.01};
    EffectItemNumber blur{items, L"ぼかし", 0, 0, 1000, 1};
    EffectItemMaskSelect mask{items, L"マスクの種類"};
    EffectItemCheck fitSceneLength{items, L"シーンの長さを合わせる", false};
    EffectItemCheck invert{items, L"マスクの反転", false};
    EffectItemCheck fitPicture{items, L"元のサイズに合わせる", false};

private:
    std::shared_ptr<CommonResource> resource_;
};

} // namespace Effect
