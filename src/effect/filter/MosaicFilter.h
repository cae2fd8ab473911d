#pragma once

// The filter "モザイク" (menu category "加工"): replaces the picture by
// square blocks of サイズ pixels, each of its average colour. The block grid
// is centred on the picture; the partial blocks at the edges average over a
// whole block with the edge row or column standing in for the missing ones.
// Three passes whatever the block size: two shrink the picture to one texel
// per block, the third spreads each texel over its block.

#include "effect/EffectBase.h"
#include "effect/EffectItemNumber.h"
#include "media/Direct3DInstance.h"
#include "media/PixelShader.h"

#include <cstdint>
#include <memory>
#include <string>

namespace Effect {

class MosaicFilter : public EffectBase, private Media::Direct3DInstance {
public:
    static constexpr const wchar_t* kName = L"モザイク";

    // The expanding pass reads offset and length from the shader list's
    // shared constant buffer; the shrinking passes are the shader list's.
    struct CommonResource {
        CommonResource();

        Media::PixelShader pixelShader;
    };

    MosaicFilter();
    std::shared_ptr<EffectBase> create() override;
    void createResource() override;
    void shareResource(EffectBase& prototype) override;
    std::unique_ptr<Media::ResourceBuffer> filterVideo(Render::RenderObject& object,
                                                       std::unique_ptr<Media::ResourceBuffer> image) override;
    bool describeVideo(Render::RenderObject& object, std::wstring& key) override;

    const std::shared_ptr<CommonResource>& getCommonResource() const { return resource_; }

    // The block grid of a w × h picture and blocks of n pixels: the block
    // image's size, (⌊w / n⌋ + 2) × (⌊h / n⌋ + 2) texels, the partial blocks
    // at both ends counted; and where the first whole block starts.
    struct Grid {
        std::uint32_t columns;
        std::uint32_t rows;
        std::int32_t offsetX;
        std::int32_t offsetY;
    };
    static Grid gridOf(std::uint32_t width, std::uint32_t height, std::int32_t n);

    EffectItemNumber size{items, L"サイズ", 12, 1, 2000, 1};

private:
    std::shared_ptr<CommonResource> resource_;
};

} // namespace Effect
