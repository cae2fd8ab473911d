#pragma once

// The filter "反転" (menu category "基本効果"): mirrors the picture
// (上下反転, 左右反転, one pass for both), inverts its luminance or turns its
// hue by 180 degrees (輝度反転, 色相反転, one colour pass for both) and
// inverts its alpha (透明度反転), in that order, each pass into a new image.

#include "effect/EffectBase.h"
#include "effect/EffectItemCheck.h"
#include "media/Direct3DInstance.h"
#include "media/PixelShader.h"

#include <memory>
#include <string>

namespace Effect {

class BasicInvert : public EffectBase, private Media::Direct3DInstance {
public:
    static constexpr const wchar_t* kName = L"反転";

    // The passes take their constants through the shader list's shared
    // 16-byte constant buffer.
    struct CommonResource {
        CommonResource();

        Media::PixelShader mirrorShader; // offset int2, step int2
        Media::PixelShader colorShader;  // offset, step, invert (floats)
        Media::PixelShader alphaShader;  // no constants
    };

    BasicInvert();
    std::shared_ptr<EffectBase> create() override;
    void createResource() override;
    void shareResource(EffectBase& prototype) override;
    std::unique_ptr<Media::ResourceBuffer> filterVideo(Render::RenderObject& object,
                                                       std::unique_ptr<Media::ResourceBuffer> image) override;
    bool describeVideo(Render::RenderObject& object, std::wstring& key) override;

    const std::shared_ptr<CommonResource>& getCommonResource() const { return resource_; }

    EffectItemCheck flipVertical{items, L"上下反転", false};
    EffectItemCheck flipHorizontal{items, L"左右反転", false};
    EffectItemCheck invertLuminance{items, L"輝度反転", false};
    EffectItemCheck invertHue{items, L"色相反転", false};
    EffectItemCheck invertAlpha{items, L"透明度反転", false};

private:
    std::shared_ptr<CommonResource> resource_;
};

} // namespace Effect
