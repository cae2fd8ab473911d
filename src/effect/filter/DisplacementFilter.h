#pragma once

// The filter "ディスプレイスメントマップ" (menu category "変形"): moves,
// scales or turns the picture's pixels by the amounts a map (a figure, a
// scene frame or an image file) gives, placed at (X, Y), turned by 回転,
// サイズ pixels across, narrowed by 縦横比 and blurred by ぼかし; with
// 元のサイズに合わせる the map covers exactly the picture. Red drives x and
// green y, 0.5 (or a transparent map) leaving the picture in place. Its
// position handle moves X and Y; 変形方法 shows only its own amounts.

#include "effect/EffectItemCheck.h"
#include "effect/EffectItemComboFile.h"
#include "effect/EffectItemNumber.h"
#include "effect/EffectItemNumberGroup.h"
#include "effect/EffectItemSelect.h"
#include "effect/MoveXYAnchorEffect.h"
#include "media/ConstantBufferCommon.h"
#include "media/Direct3DInstance.h"
#include "media/PixelShader.h"

#include <cstdint>
#include <memory>
#include <string>

namespace Effect {

class DisplacementFilter : public MoveXYAnchorEffect, private Media::Direct3DInstance {
public:
    static constexpr const wchar_t* kName = L"ディスプレイスメントマップ";

    struct CommonResource {
        CommonResource();

        Media::PixelShader moveScaleShader; // 移動変形 and 拡大変形
        Media::PixelShader rotateShader;    // 回転変形
        Media::ConstantBufferCommon constantBuffer;
        // The CPU copy of constant0, in its byte layout.
        struct Constants {
            float offset[2];          // from the pixel position to the point relative to the map's centre
            float len[2];             // the map value's scale per method
            float inverseMaskSize[2]; // 1 / the map's drawn size
            float angleS;             // sin of the turn
            float angleC;             // cos of the turn
            std::int32_t type;        // 変形方法
            float unused[3];
        } constants{};
    };
    static_assert(sizeof(CommonResource::Constants) == 48);

    DisplacementFilter();
    std::shared_ptr<EffectBase> create() override;
    void createResource() override;
    void shareResource(EffectBase& prototype) override;
    // Asks for the map of the current selection ahead of drawing.
    void prepareVideo(Render::RenderObject& object) override;
    // The input itself without a map (or one of no area), else a new image of
    // its size.
    std::unique_ptr<Media::ResourceBuffer> filterVideo(Render::RenderObject& object,
                                                       std::unique_ptr<Media::ResourceBuffer> image) override;
    // A change of 変形方法 makes the setting window rebuild (its items show
    // by method); never handled for the sender.
    bool itemEvent(ItemEvent& event) override;
    void updateItemVisibility() override;
    // Only a figure or file map describes itself: a scene's frame changes
    // with time, a temporary image with the frame.
    bool describeVideo(Render::RenderObject& object, std::wstring& key) override;

    const std::shared_ptr<CommonResource>& getCommonResource() const { return resource_; }

    EffectItemNumber x{items, L"X", 0, -5000, 5000, 0.1};
    EffectItemNumber y{items, L"Y", 0, -5000, 5000, 0.1};
    EffectItemNumberGroup position{items, L"Group", {&x, &y}};
    EffectItemNumber angle{items, L"回転", 0, -3600, 3600, 0.01};
    EffectItemNumber size{items, L"サイズ", 200, 0, 4000, 1};
    EffectItemNumber aspect{items, L"縦横比", 0, -100, 100, 0.001};
    EffectItemNumber blur{items, L"ぼかし", 5, 0, 1000, 1};
    EffectItemNumber moveX{items, L"変形X", 0, -5000, 5000, 0.01};
    EffectItemNumber moveY{items, L"変形Y", 0, -5000, 5000, 0.01};
    EffectItemNumber zoom{items, L"拡大変形", 0, -5000, 5000, 0.01};
    EffectItemNumber zoomAspect{items, L"拡大縦横", 0, -100, 100, 0.001};
    EffectItemNumber turn{items, L"回転変形", 0, -5000, 5000, 0.01};
    EffectItemSelect method;
    EffectItemMaskSelect map{items, L"マップの種類"};
    EffectItemCheck fitSceneLength{items, L"シーンの長さを合わせる", false};
    EffectItemCheck fitPicture{items, L"元のサイズに合わせる", false};

private:
    std::shared_ptr<CommonResource> resource_;
};

} // namespace Effect
