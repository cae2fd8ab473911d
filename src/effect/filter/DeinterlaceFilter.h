#pragma once

// The filter "インターレース解除" (menu category "加工"): rebuilds a
// progressive picture from one field of an interlaced one. 奇数 keeps the
// rows 0, 2, 4, … and rebuilds the others as the mean of the rows above and
// below; 偶数 keeps the rows 1, 3, 5, …; 二重化 blends every row 1-2-1 with
// its neighbours. Rows beyond the picture are its first or last row. Always
// a new image of the input's size.

#include "effect/EffectBase.h"
#include "effect/EffectItemSelect.h"
#include "media/Direct3DInstance.h"
#include "media/PixelShader.h"

#include <memory>
#include <string>

namespace Effect {

class DeinterlaceFilter : public EffectBase, private Media::Direct3DInstance {
public:
    static constexpr const wchar_t* kName = L"インターレース解除";

    // The pass reads its type from the shader list's shared constant buffer.
    struct CommonResource {
        CommonResource();

        Media::PixelShader pixelShader;
    };

    DeinterlaceFilter();
    std::shared_ptr<EffectBase> create() override;
    void createResource() override;
    void shareResource(EffectBase& prototype) override;
    std::unique_ptr<Media::ResourceBuffer> filterVideo(Render::RenderObject& object,
                                                       std::unique_ptr<Media::ResourceBuffer> image) override;
    bool describeVideo(Render::RenderObject& object, std::wstring& key) override;

    const std::shared_ptr<CommonResource>& getCommonResource() const { return resource_; }

    EffectItemSelect method;

private:
    std::shared_ptr<CommonResource> resource_;
};

} // namespace Effect
