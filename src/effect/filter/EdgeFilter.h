#pragma once

// The filter "エッジ抽出" (menu category "抽出"): keeps only the edges of the
// picture's luminance (輝度エッジを抽出), transparency (透明度エッジを抽出) or,
// with neither, colour, painted in 色: the magnitude of a 3 × 3 Sobel
// gradient less しきい値, times 強さ, times the pixel's alpha. At most one of
// the two checks is on.

#include "effect/EffectBase.h"
#include "effect/EffectItemCheck.h"
#include "effect/EffectItemColor.h"
#include "effect/EffectItemNumber.h"
#include "media/ConstantBufferCommon.h"
#include "media/Direct3DInstance.h"
#include "media/PixelShader.h"

#include <array>
#include <memory>
#include <string>

namespace Effect {

class EdgeFilter : public EffectBase, private Media::Direct3DInstance {
public:
    static constexpr const wchar_t* kName = L"エッジ抽出";

    struct CommonResource {
        CommonResource();

        // 0 colour (√(|∇Y|² + |∇U|² + |∇V|²)), 1 luminance, 2 alpha.
        std::array<Media::PixelShader, 3> shaders;
        Media::ConstantBufferCommon constantBuffer;
        // The CPU copy of constant0, in its byte layout.
        struct Constants {
            float color[4];
            float limit; // しきい値 / 100
            float ratio; // 強さ / 100
            float unused[2];
        } constants{};
    };
    static_assert(sizeof(CommonResource::Constants) == 32);

    EdgeFilter();
    std::shared_ptr<EffectBase> create() override;
    void createResource() override;
    void shareResource(EffectBase& prototype) override;
    std::unique_ptr<Media::ResourceBuffer> filterVideo(Render::RenderObject& object,
                                                       std::unique_ptr<Media::ResourceBuffer> image) override;
    bool describeVideo(Render::RenderObject& object, std::wstring& key) override;
    // A change of one check (type 1) turns the other off when both are on,
    // and asks the setting window and the object's listeners to refresh.
    bool itemEvent(ItemEvent& event) override;

    const std::shared_ptr<CommonResource>& getCommonResource() const { return resource_; }
    // The shader filterVideo draws with: 1 luminance, 2 alpha, else 0.
    std::int32_t shaderIndex() const;

    EffectItemNumber strength{items, L"強さ", 100, 0, 1000, 0.1};
    EffectItemNumber threshold{items, L"しきい値", 0, -100, 100, 0.01};
    EffectItemColor color{items, L"色", 0xFF, 0xFF, 0xFF};
    EffectItemCheck luminanceEdge{items, L"輝度エッジを抽出", true};
    EffectItemCheck alphaEdge{items, L"透明度エッジを抽出", false};

private:
    CommonResource::Constants makeConstants(const Render::RenderObject& object) const;

    std::shared_ptr<CommonResource> resource_;
};

} // namespace Effect
