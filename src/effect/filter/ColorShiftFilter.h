#pragma once

// The filter "色ずれ" (menu category "光効果"): shifts two of the colour
// channels apart along a direction, growing the picture by the shift.

#include "effect/EffectBase.h"
#include "effect/EffectItemNumber.h"
#include "effect/EffectItemSelect.h"
#include "media/ConstantBufferCommon.h"
#include "media/PixelShader.h"

#include <cstdint>
#include <memory>

namespace Effect {

class ColorShiftFilter : public EffectBase {
public:
    static constexpr const wchar_t* kName = L"色ずれ";

    struct CommonResource {
        CommonResource();

        Media::PixelShader pixelShader;
        Media::ConstantBufferCommon constantBuffer;
        // The CPU copy of constant0, in its byte layout.
        struct Constants {
            float inverseSize[2];
            float offset[2]; // the target's origin in picture pixels
            float offsetR[2];
            float offsetG[2];
            float offsetB[2];
            float alpha;
            std::int32_t mode; // 0 the "A" types, 1 the "B" types
        } constants{};
    };
    static_assert(sizeof(CommonResource::Constants) == 48);

    ColorShiftFilter();
    std::shared_ptr<EffectBase> create() override;
    void createResource() override;
    void shareResource(EffectBase& prototype) override;
    std::unique_ptr<Media::ResourceBuffer> filterVideo(Render::RenderObject& object,
                                                       std::unique_ptr<Media::ResourceBuffer> image) override;
    bool describeVideo(Render::RenderObject& object, std::wstring& key) override;

    const std::shared_ptr<CommonResource>& getCommonResource() const { return resource_; }

    EffectItemNumber shift{items, L"ずれ幅", 5, 0, 2000, 0.1};
    EffectItemNumber angle{items, L"角度", 90, -3600, 3600, 0.01};
    EffectItemNumber strength{items, L"強さ", 100, 0, 100, 1};
    EffectItemSelect type;

private:
    std::shared_ptr<CommonResource> resource_;
};

} // namespace Effect
