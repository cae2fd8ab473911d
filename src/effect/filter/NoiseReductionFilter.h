#pragma once

// The filter "ノイズ除去" (menu category "加工"): pulls each colour channel
// towards its neighbours over a (2 範囲 + 1)² square while they differ by
// less than twice しきい値 / 512, so small differences smooth out and edges
// stay. Always a new image of the input's size.

#include "effect/EffectBase.h"
#include "effect/EffectItemNumber.h"
#include "media/Direct3DInstance.h"
#include "media/PixelShader.h"

#include <memory>
#include <string>

namespace Effect {

class NoiseReductionFilter : public EffectBase, private Media::Direct3DInstance {
public:
    static constexpr const wchar_t* kName = L"ノイズ除去";

    // The pass reads range, level and limit from the shader list's shared
    // constant buffer.
    struct CommonResource {
        CommonResource();

        Media::PixelShader pixelShader;
    };

    NoiseReductionFilter();
    std::shared_ptr<EffectBase> create() override;
    void createResource() override;
    void shareResource(EffectBase& prototype) override;
    std::unique_ptr<Media::ResourceBuffer> filterVideo(Render::RenderObject& object,
                                                       std::unique_ptr<Media::ResourceBuffer> image) override;
    bool describeVideo(Render::RenderObject& object, std::wstring& key) override;

    const std::shared_ptr<CommonResource>& getCommonResource() const { return resource_; }

    EffectItemNumber strength{items, L"強さ", 100, 0, 100, 0.1};
    EffectItemNumber range{items, L"範囲", 2, 1, 8, 1};
    EffectItemNumber threshold{items, L"しきい値", 20, 0, 200, 1};

private:
    struct Values {
        std::int32_t range;
        float level;
        float limit;
    };
    Values valuesAt(Render::RenderObject& object);

    std::shared_ptr<CommonResource> resource_;
};

} // namespace Effect
