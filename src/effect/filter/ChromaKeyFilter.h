#pragma once

// The filter "クロマキー" (menu category "抽出"): makes pixels near a key
// colour by hue and saturation transparent. Its key-map pass serves
// "特定色域変換" too, called on the registered prototype.

#include "effect/EffectBase.h"
#include "effect/EffectItemCheck.h"
#include "effect/EffectItemColor.h"
#include "effect/EffectItemNumber.h"
#include "media/ColorHelper.h"
#include "media/ConstantBufferCommon.h"
#include "media/Direct3DInstance.h"
#include "media/PixelShader.h"

#include <array>
#include <cstdint>
#include <memory>

namespace Effect {

class ChromaKeyFilter : public EffectBase, private Media::Direct3DInstance {
public:
    static constexpr const wchar_t* kName = L"クロマキー";

    struct CommonResource {
        CommonResource();

        // 0 the key map, 1 the apply pass, 2 the key map with its keep value
        // smoothed (row sums in slot 1), 3 the row sums of the keep value.
        std::array<Media::PixelShader, 4> pixelShader;
        Media::ConstantBufferCommon constantBuffer;
        // The CPU copy of constant0, in its byte layout.
        struct Constants {
            float keyH; // the key's hue / π
            float keyS;
            float lenH;
            float lenS;
            float keyU;
            float keyV;
            std::int32_t range;
            float divie; // 1 / (2 range + 1)²
            float correct;
            float transparent;
            float unused[2];
        } constants{};
    };
    static_assert(sizeof(CommonResource::Constants) == 48);

    ChromaKeyFilter();
    std::shared_ptr<EffectBase> create() override;
    void createResource() override;
    void shareResource(EffectBase& prototype) override;
    std::unique_ptr<Media::ResourceBuffer> filterVideo(Render::RenderObject& object,
                                                       std::unique_ptr<Media::ResourceBuffer> image) override;
    bool describeVideo(Render::RenderObject& object, std::wstring& key) override;

    // The key map of image, of its size in the working format: x the distance
    // from the key, (y, z) the pixel's (U, V), w the keep value. Leaves the
    // constants bound at slot 0 for the caller's next pass.
    // The key map with its keep value smoothed over the (2 boundary + 1)²
    // texels around each pixel, when the constants' range is above 0; the
    // map itself otherwise. Leaves the constants bound at slot 0.
    std::unique_ptr<Media::ResourceBuffer> smoothDiffMap(std::unique_ptr<Media::ResourceBuffer> map);
    std::unique_ptr<Media::ResourceBuffer> createDiffMap(const Media::ResourceBuffer& image, const Media::ColorF& key,
                                                         float hueRange, float saturationRange, std::int32_t boundary,
                                                         bool correct, bool transparent);

    const std::shared_ptr<CommonResource>& getCommonResource() const { return resource_; }

    EffectItemNumber hueRange{items, L"色相範囲", 16, 0, 256, 1};
    EffectItemNumber saturationRange{items, L"彩度範囲", 96, 0, 256, 1};
    EffectItemNumber boundary{items, L"境界補正", 1, 0, 8, 1};
    EffectItemColor keyColor{items, L"基準色", 0, 0, 0, ItemKind::ColorUnset};
    EffectItemCheck colorCorrect{items, L"色彩補正", false};
    EffectItemCheck transparentCorrect{items, L"透過補正", false};

private:
    std::shared_ptr<CommonResource> resource_;
};

// The key-map constants of createDiffMap (the apply passes' too).
ChromaKeyFilter::CommonResource::Constants chromaKeyConstants(const Media::ColorF& key, float hueRange,
                                                              float saturationRange, std::int32_t boundary,
                                                              bool correct, bool transparent);

// A boundary value rounded half away from zero.
std::int32_t roundBoundary(double value);

} // namespace Effect
