#pragma once

// The filter "拡散光" (menu category "光効果"): a blurred copy of the picture
// laid over it as a soft diffused light, each channel the brighter of the
// blurred light and the picture under it.

#include "effect/EffectBase.h"
#include "effect/EffectItemCheck.h"
#include "effect/EffectItemNumber.h"
#include "media/Direct3DInstance.h"
#include "media/PixelShader.h"

#include <memory>

namespace Effect {

class DiffusionFilter : public EffectBase, private Media::Direct3DInstance {
public:
    static constexpr const wchar_t* kName = L"拡散光";

    // Its constants (offset, level) fit the shader list's shared buffer.
    struct CommonResource {
        CommonResource();

        Media::PixelShader pixelShader;
    };

    DiffusionFilter();
    std::shared_ptr<EffectBase> create() override;
    void createResource() override;
    void shareResource(EffectBase& prototype) override;
    std::unique_ptr<Media::ResourceBuffer> filterVideo(Render::RenderObject& object,
                                                       std::unique_ptr<Media::ResourceBuffer> image) override;
    bool describeVideo(Render::RenderObject& object, std::wstring& key) override;

    const std::shared_ptr<CommonResource>& getCommonResource() const { return resource_; }

    EffectItemNumber strength{items, L"強さ", 50, 0, 100, 0.1};
    EffectItemNumber spread{items, L"拡散", 12, 0, 500, 1};
    EffectItemCheck fixedSize{items, L"サイズ固定", false};

private:
    std::shared_ptr<CommonResource> resource_;
};

} // namespace Effect
