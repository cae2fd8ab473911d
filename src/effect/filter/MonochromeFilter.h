#pragma once

// The filter "単色化" (menu category "色調整"): pulls the picture towards
// one colour in YUV, keeping its luminance when asked.

#include "effect/EffectBase.h"
#include "effect/EffectItemCheck.h"
#include "effect/EffectItemColor.h"
#include "effect/EffectItemNumber.h"
#include "media/ConstantBufferCommon.h"
#include "media/Direct3DInstance.h"
#include "media/PixelShader.h"

#include <memory>

namespace Effect {

class MonochromeFilter : public EffectBase, private Media::Direct3DInstance {
public:
    static constexpr const wchar_t* kName = L"単色化";

    struct CommonResource {
        CommonResource();

        Media::PixelShader pixelShader;
        Media::ConstantBufferCommon constantBuffer;
        // The CPU copy of constant0, in its byte layout; level's fourth
        // component is never written.
        struct Constants {
            float level[4];
            float yuv[3];
            float unused;
        } constants{};
    };
    static_assert(sizeof(CommonResource::Constants) == 32);

    MonochromeFilter();
    std::shared_ptr<EffectBase> create() override;
    void createResource() override;
    void shareResource(EffectBase& prototype) override;
    std::unique_ptr<Media::ResourceBuffer> filterVideo(Render::RenderObject& object,
                                                       std::unique_ptr<Media::ResourceBuffer> image) override;
    bool describeVideo(Render::RenderObject& object, std::wstring& key) override;

    const std::shared_ptr<CommonResource>& getCommonResource() const { return resource_; }

    EffectItemNumber strength{items, L"強さ", 100, 0, 100, 0.1};
    EffectItemColor color{items, L"色", 0xFF, 0xFF, 0xFF};
    EffectItemCheck keepLuminance{items, L"輝度を保持する", true};

private:
    void makeConstants(const Render::RenderObject& object, float level[3], float yuv[3]) const;

    std::shared_ptr<CommonResource> resource_;
};

} // namespace Effect
