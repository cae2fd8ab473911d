#pragma once

// The filter "シャープ" (menu category "加工"): sharpens the picture against
// a copy blurred by 範囲 (the shared blur, edges repeated), by 強さ percent,
// each colour channel kept within 0 and the pixel's alpha. Always a new
// image of the input's size.

#include "effect/EffectBase.h"
#include "effect/EffectItemNumber.h"
#include "media/Direct3DInstance.h"
#include "media/PixelShader.h"

#include <memory>
#include <string>

namespace Effect {

class ShapeFilter : public EffectBase, private Media::Direct3DInstance {
public:
    static constexpr const wchar_t* kName = L"シャープ";

    // The pass reads its level from the shader list's shared constant buffer.
    struct CommonResource {
        CommonResource();

        Media::PixelShader pixelShader;
    };

    ShapeFilter();
    std::shared_ptr<EffectBase> create() override;
    void createResource() override;
    void shareResource(EffectBase& prototype) override;
    std::unique_ptr<Media::ResourceBuffer> filterVideo(Render::RenderObject& object,
                                                       std::unique_ptr<Media::ResourceBuffer> image) override;
    bool describeVideo(Render::RenderObject& object, std::wstring& key) override;

    const std::shared_ptr<CommonResource>& getCommonResource() const { return resource_; }

    EffectItemNumber strength{items, L"強さ", 50, 0, 800, 0.1};
    EffectItemNumber range{items, L"範囲", 5, 0, 100, 1};

private:
    std::shared_ptr<CommonResource> resource_;
};

} // namespace Effect
