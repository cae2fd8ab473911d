#pragma once

// The filter "レンズブラー" (menu category "ぼかし"): an out-of-focus lens.
// Every pixel spreads over the shape of a figure of the figure list (a
// circle by default), bright parts emphasised before and restored after as
// in ぼかし, so highlights turn into discs, hexagons or stars. Kernels wider
// than 80 cells run on a picture reduced first.

#include "effect/EffectBase.h"
#include "effect/EffectItemCheck.h"
#include "effect/EffectItemComboFile.h"
#include "effect/EffectItemNumber.h"
#include "media/ConstantBufferCommon.h"
#include "media/Direct3DInstance.h"
#include "media/PixelShader.h"
#include "resource/FigureResource.h"

#include <array>
#include <cstdint>
#include <memory>

namespace Effect {

class BokehFilter : public EffectBase, private Media::Direct3DInstance, public Resource::FigureResource {
public:
    static constexpr const wchar_t* kName = L"レンズブラー";
    // The widest kernel drawn directly; wider ones run on a reduced picture.
    static constexpr std::int32_t kDirectLimit = 80;
    // The figure drawn when 形状 names none the list can draw: "円".
    static constexpr std::int32_t kFallbackFigure = 1;

    struct CommonResource {
        CommonResource();

        // 0 direct kernel, growing image; 1 direct kernel, size fixed; 2 the
        // reduced picture through sampler slot 0.
        std::array<Media::PixelShader, 3> pixelShader;
        Media::ConstantBufferCommon constantBuffer;
        // The CPU copy of constant0, in its byte layout.
        struct Constants {
            float offset[2];
            float step[2];
            float ratio[2];
            std::int32_t sampleNum;
            float unused;
        } constants{};
    };
    static_assert(sizeof(CommonResource::Constants) == 32);

    BokehFilter();
    std::shared_ptr<EffectBase> create() override;
    void createResource() override;
    void shareResource(EffectBase& prototype) override;
    std::unique_ptr<Media::ResourceBuffer> filterVideo(Render::RenderObject& object,
                                                       std::unique_ptr<Media::ResourceBuffer> image) override;
    bool describeVideo(Render::RenderObject& object, std::wstring& key) override;

    const std::shared_ptr<CommonResource>& getCommonResource() const { return resource_; }

    EffectItemNumber range{items, L"範囲", 5, 0, 1000, 1};
    EffectItemNumber lightStrength{items, L"光の強さ", 32, 0, 60, 0.1};
    EffectItemFigureSelect shape{items, L"形状", nullptr, ItemKind::Select};
    EffectItemCheck fixedSize{items, L"サイズ固定", false};

private:
    // The kernel: figure shape as a mask of side × side, or figure 1 when
    // the list draws nothing for shape; empty when neither draws.
    std::unique_ptr<Media::ResourceBuffer> makeKernel(std::uint32_t side) const;
    // The picture reduced by factor along both axes with the shared reduce
    // shaders (each target texel the mean of factor texels, the edge texel
    // standing in beyond the edge).
    std::unique_ptr<Media::ResourceBuffer> reduce(const Media::ResourceBuffer& picture, std::int32_t factor) const;

    std::shared_ptr<CommonResource> resource_;
};

} // namespace Effect
