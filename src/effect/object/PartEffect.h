#pragma once

// "部分フィルタ": a control object that applies the filters of its own
// object chain (its own filters and the filter objects on the layers
// directly below) to a region of the frame drawn so far. The frame is
// copied, the filters run on the copy, and the result is drawn back through
// a mask: a figure, a scene or an image file of the mask item, placed at
// (X, Y) from the frame centre, "サイズ" pixels on its longer side, rotated,
// stretched by "縦横比" and blurred by "ぼかし". Figure 0 ("背景") is no mask:
// the whole frame. The mask weighs each pixel by its luminance.

#include "effect/EffectItemCheck.h"
#include "effect/EffectItemComboFile.h"
#include "effect/EffectItemNumber.h"
#include "effect/EffectItemNumberGroup.h"
#include "effect/MoveXYAnchorEffect.h"
#include "media/ConstantBufferCommon.h"
#include "media/PixelShader.h"

#include <cstdint>
#include <memory>

namespace Effect {

class PartEffect final : public MoveXYAnchorEffect {
public:
    static constexpr const wchar_t* kName = L"部分フィルタ";

    // The layout of the masked draw's 32-byte constant block.
    struct Constant {
        std::int32_t offset[2];   // 0: filtered image relative to the frame, pixels
        float offsetMask[2];      // 8: (−W/2 − X, −H/2 − Y)
        float inverseMaskSize[2]; // 16: (1 / w, 1 / h)
        float angleS;             // 24
        float angleC;             // 28
    };
    static_assert(sizeof(Constant) == 32);

    // The masked-draw shader (t0 the filtered image, t1 the mask, s0 linear
    // with a transparent border; two outputs for blend entries 5 and 6) and
    // its constant block.
    struct CommonResource {
        CommonResource();
        Media::PixelShader shader;
        Media::ConstantBufferCommon constant0;
    };

    PartEffect();
    ~PartEffect() override;

    // Asks the mask item to preload its image.
    void prepareVideo(Render::RenderObject& object) override;
    // The context's view with position and centre at 0.
    OutputView getOutputView(Render::RenderObject& object) override;
    void controlVideo(Render::RenderObject& object) override;
    std::shared_ptr<EffectBase> create() override;
    void createResource() override;
    void shareResource(EffectBase& prototype) override;
    // Anchors only for a real mask.
    void addAnchor(Render::RenderObject& object, const std::shared_ptr<EffectBase>& effect, std::int32_t width,
                   std::int32_t height) override;

    // The constant block of a frame of width × height for a mask of w × h
    // (after the blur and the aspect) at (x, y), turned by angle radians.
    static Constant makeConstant(std::int32_t offsetX, std::int32_t offsetY, std::int32_t frameWidth,
                                 std::int32_t frameHeight, double x, double y, double maskWidth, double maskHeight,
                                 double angle);

    const std::shared_ptr<CommonResource>& getCommonResource() const { return resource_; }

    EffectItemNumber x{items, L"X", 0, -5000, 5000, 1};
    EffectItemNumber y{items, L"Y", 0, -5000, 5000, 1};
    EffectItemNumberGroup position{items, L"Group", {&x, &y}};
    EffectItemNumber rotation{items, L"回転", 0, -3600, 3600, 0.01};
    EffectItemNumber size{items, L"サイズ", 100, 0, 4000, 1};
    EffectItemNumber aspect{items, L"縦横比", 0, -100, 100, 0.01};
    EffectItemNumber blur{items, L"ぼかし", 0, 0, 1000, 1};
    EffectItemMaskSelect mask{items, L"マスクの種類"};
    EffectItemCheck fitSceneLength{items, L"シーンの長さを合わせる", false};
    EffectItemCheck invert{items, L"マスクの反転", false};

private:
    std::shared_ptr<CommonResource> resource_;
};

} // namespace Effect
