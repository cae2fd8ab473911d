#pragma once

// The filter "境界ぼかし" (menu category "ぼかし"): fades the picture out
// towards its edges over the range, or, with "透明度の境界をぼかす", softens
// the border of its transparency by a box average of the alpha. It never
// changes the image size. Its constants fit the shader list's shared 16-byte
// buffer, so it keeps none of its own.

#include "effect/EffectBase.h"
#include "effect/EffectItemCheck.h"
#include "effect/EffectItemNumber.h"
#include "media/PixelShader.h"

#include <array>
#include <memory>

namespace Effect {

class BorderBlurFilter : public EffectBase {
public:
    static constexpr const wchar_t* kName = L"境界ぼかし";

    // Shaders 0 edge fade, 1 combine, 2 horizontal mask pass, 3 vertical
    // mask pass.
    struct CommonResource {
        CommonResource();
        std::array<Media::PixelShader, 4> pixelShader;
    };

    BorderBlurFilter();
    std::shared_ptr<EffectBase> create() override;
    void createResource() override;
    void shareResource(EffectBase& prototype) override;
    std::unique_ptr<Media::ResourceBuffer> filterVideo(Render::RenderObject& object,
                                                       std::unique_ptr<Media::ResourceBuffer> image) override;

    const std::shared_ptr<CommonResource>& getCommonResource() const { return resource_; }

    EffectItemNumber range{items, L"範囲", 5, 0, 1000, 1};
    EffectItemNumber aspect{items, L"縦横比", 0, -100, 100, 0.01};
    EffectItemCheck alphaBorder{items, L"透明度の境界をぼかす", false};

private:
    std::shared_ptr<CommonResource> resource_;
};

} // namespace Effect
