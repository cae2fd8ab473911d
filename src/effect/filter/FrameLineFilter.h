#pragma once

// The filter "枠線" (menu category "装飾"): a rectangular frame line of
// サイズ pixels along the edge of the image grown by X + サイズ on each side
// and Y + サイズ at top and bottom, its corners rounded by 丸み, in 枠色's own
// bytes or in the repeated パターン画像; the picture sits inside with a
// one-pixel soft seam. Negative X or Y shrink the image.

#include "cache/CacheInstance.h"
#include "effect/EffectBase.h"
#include "effect/EffectItemColor.h"
#include "effect/EffectItemFile.h"
#include "effect/EffectItemNumber.h"
#include "media/ConstantBufferCommon.h"
#include "media/Direct3DInstance.h"
#include "media/PixelShader.h"

#include <array>
#include <memory>
#include <string>

namespace Effect {

class FrameLineFilter : public EffectBase, private Media::Direct3DInstance, private Cache::CacheInstance {
public:
    static constexpr const wchar_t* kName = L"枠線";

    struct CommonResource {
        CommonResource();

        // 0 plain, 1 with pattern.
        std::array<Media::PixelShader, 2> shaders;
        Media::ConstantBufferCommon constantBuffer;
        // The CPU copy of constant0, in its byte layout.
        struct Constants {
            float color[4];
            float center[2]; // the target's centre
            float offset[2]; // from a target pixel to the picture's
            float dist[2];   // half size of the frame's outer rectangle
            float radius;    // the corners' radius
            float len;       // the line's width
        } constants{};
    };
    static_assert(sizeof(CommonResource::Constants) == 48);

    FrameLineFilter();
    std::shared_ptr<EffectBase> create() override;
    void createResource() override;
    void shareResource(EffectBase& prototype) override;
    // Asks the GPU-memory cache for the pattern ahead of the frame.
    void prepareVideo(Render::RenderObject& object) override;
    // An empty image when the grown size is 0 or less on either side.
    std::unique_ptr<Media::ResourceBuffer> filterVideo(Render::RenderObject& object,
                                                       std::unique_ptr<Media::ResourceBuffer> image) override;
    bool describeVideo(Render::RenderObject& object, std::wstring& key) override;

    const std::shared_ptr<CommonResource>& getCommonResource() const { return resource_; }

    EffectItemNumber x{items, L"X", 0, -1000, 1000, 1};
    EffectItemNumber y{items, L"Y", 0, -1000, 1000, 1};
    EffectItemNumber size{items, L"サイズ", 10, 0, 1000, 1};
    EffectItemNumber roundness{items, L"丸み", 0, 0, 1000, 1};
    EffectItemColor color{items, L"枠色", 0xFF, 0xFF, 0xFF};
    EffectItemFile pattern;

private:
    std::shared_ptr<CommonResource> resource_;
};

} // namespace Effect
