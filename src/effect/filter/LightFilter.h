#pragma once

// The filter "ライト" (menu category "光効果"): lights the object from
// within (an inner light added where the picture is opaque, or with 逆光 a
// backlight strongest at its border) and surrounds it with a halo in one
// colour; 比率 shifts the strength between the two.

#include "effect/EffectBase.h"
#include "effect/EffectItemCheck.h"
#include "effect/EffectItemColor.h"
#include "effect/EffectItemNumber.h"
#include "media/ConstantBufferCommon.h"
#include "media/Direct3DInstance.h"
#include "media/PixelShader.h"

#include <array>
#include <cstdint>
#include <memory>

namespace Effect {

class LightFilter : public EffectBase, private Media::Direct3DInstance {
public:
    static constexpr const wchar_t* kName = L"ライト";

    struct CommonResource {
        CommonResource();

        // 0 horizontal spread (growing), 1 vertical spread (growing), 2 inner
        // light apply, 3 inner light extract, 4 inner light extract for the
        // backlight, 5 inner light apply for the backlight.
        std::array<Media::PixelShader, 6> pixelShader;
        Media::ConstantBufferCommon constantBuffer;
        // The CPU copy of constant0, in its byte layout.
        struct Constants {
            float color[4];
            std::int32_t range;
            float divive; // the pass's strength over 2R + 1
            float unused[2];
        } constants{};
    };
    static_assert(sizeof(CommonResource::Constants) == 32);

    LightFilter();
    std::shared_ptr<EffectBase> create() override;
    void createResource() override;
    void shareResource(EffectBase& prototype) override;
    std::unique_ptr<Media::ResourceBuffer> filterVideo(Render::RenderObject& object,
                                                       std::unique_ptr<Media::ResourceBuffer> image) override;
    bool describeVideo(Render::RenderObject& object, std::wstring& key) override;

    const std::shared_ptr<CommonResource>& getCommonResource() const { return resource_; }

    EffectItemNumber strength{items, L"強さ", 100, 0, 300, 0.1};
    EffectItemNumber spread{items, L"拡散", 25, 0, 500, 1};
    EffectItemNumber ratio{items, L"比率", 0, -100, 100, 0.1};
    EffectItemCheck backlight{items, L"逆光", false};
    EffectItemColor color{items, L"色", 255, 255, 255};

private:
    std::shared_ptr<CommonResource> resource_;
};

} // namespace Effect
