#pragma once

// The filter "ルミナンスキー" (menu category "抽出"): makes pixels
// transparent by their luminance, in one of six modes.

#include "effect/EffectBase.h"
#include "effect/EffectItemNumber.h"
#include "effect/EffectItemSelect.h"
#include "media/Direct3DInstance.h"
#include "media/PixelShader.h"

#include <memory>

namespace Effect {

class LuminanceKeyFilter : public EffectBase, private Media::Direct3DInstance {
public:
    static constexpr const wchar_t* kName = L"ルミナンスキー";

    // Its constants (type int, offset float, range float) go into the shared
    // constant buffer of the shader list.
    struct CommonResource {
        CommonResource();

        Media::PixelShader pixelShader;
    };

    LuminanceKeyFilter();
    std::shared_ptr<EffectBase> create() override;
    void createResource() override;
    void shareResource(EffectBase& prototype) override;
    std::unique_ptr<Media::ResourceBuffer> filterVideo(Render::RenderObject& object,
                                                       std::unique_ptr<Media::ResourceBuffer> image) override;
    bool describeVideo(Render::RenderObject& object, std::wstring& key) override;

    const std::shared_ptr<CommonResource>& getCommonResource() const { return resource_; }

    // The shader's range: 輝度範囲 / 4096, and for 0 the smallest positive
    // float, so that a pixel on the reference keeps the formula's value there
    // instead of 0 / 0.
    float keyRange(const Render::RenderObject& object) const;

    EffectItemNumber reference{items, L"基準輝度", 2048, -4096, 8192, 1};
    EffectItemNumber range{items, L"輝度範囲", 512, 0, 4096, 1};
    EffectItemSelect mode;

private:
    std::shared_ptr<CommonResource> resource_;
};

} // namespace Effect
