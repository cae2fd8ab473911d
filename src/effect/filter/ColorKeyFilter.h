#pragma once

// The filter "カラーキー" (menu category "抽出"): makes pixels near a key
// colour transparent by luminance and colour difference, on the picture
// itself.

#include "effect/EffectBase.h"
#include "effect/EffectItemColor.h"
#include "effect/EffectItemNumber.h"
#include "media/ConstantBufferCommon.h"
#include "media/Direct3DInstance.h"
#include "media/PixelShader.h"

#include <array>
#include <cstdint>
#include <memory>

namespace Effect {

class ColorKeyFilter : public EffectBase, private Media::Direct3DInstance {
public:
    static constexpr const wchar_t* kName = L"カラーキー";

    struct CommonResource {
        CommonResource();

        // 0 the key map (mask format), 1 its smoothing (the key map in slot
        // 0, its row sums in slot 1), 2 the row sums of the key map.
        std::array<Media::PixelShader, 3> pixelShader;
        Media::ConstantBufferCommon constantBuffer;
        // The CPU copy of constant0, in its byte layout.
        struct Constants {
            float key[3]; // the key's YUV
            std::int32_t range;
            float len[3];
            float divie; // 1 / (2 range + 1)²
        } constants{};
    };
    static_assert(sizeof(CommonResource::Constants) == 32);

    ColorKeyFilter();
    std::shared_ptr<EffectBase> create() override;
    void createResource() override;
    void shareResource(EffectBase& prototype) override;
    std::unique_ptr<Media::ResourceBuffer> filterVideo(Render::RenderObject& object,
                                                       std::unique_ptr<Media::ResourceBuffer> image) override;
    bool describeVideo(Render::RenderObject& object, std::wstring& key) override;

    const std::shared_ptr<CommonResource>& getCommonResource() const { return resource_; }

    EffectItemNumber luminanceRange{items, L"輝度範囲", 400, 0, 4096, 1};
    EffectItemNumber colorRange{items, L"色差範囲", 400, 0, 4096, 1};
    EffectItemNumber boundary{items, L"境界補正", 1, 0, 80, 1};
    EffectItemColor keyColor{items, L"基準色", 0, 0, 0, ItemKind::ColorUnset};

private:
    CommonResource::Constants makeConstants(const Render::RenderObject& object) const;

    std::shared_ptr<CommonResource> resource_;
};

} // namespace Effect
