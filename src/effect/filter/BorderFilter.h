#pragma once

// The filter "縁取り" (menu category "装飾"): a border of サイズ pixels in
// 縁色, or in the repeated パターン画像, that follows the picture's outline,
// softened by ぼかし; the image grows by サイズ on every side with the
// picture drawn over the border. Up to サイズ 40 every texel within reach is
// summed directly; beyond, a copy reduced by k = サイズ / 40 + 1 is sampled.

#include "cache/CacheInstance.h"
#include "effect/EffectBase.h"
#include "effect/EffectItemColor.h"
#include "effect/EffectItemFile.h"
#include "effect/EffectItemNumber.h"
#include "media/ColorHelper.h"
#include "media/ConstantBufferCommon.h"
#include "media/Direct3DInstance.h"
#include "media/PixelShader.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>

namespace Effect {

class BorderFilter : public EffectBase, private Media::Direct3DInstance, private Cache::CacheInstance {
public:
    static constexpr const wchar_t* kName = L"縁取り";
    // Up to this size the border sums the texels directly.
    static constexpr std::int32_t kDirectLimit = 40;

    struct CommonResource {
        CommonResource();

        // 0 direct, 1 sampled, 2 direct with pattern, 3 sampled with pattern.
        std::array<Media::PixelShader, 4> shaders;
        Media::ConstantBufferCommon constantBuffer;
        // The CPU copy of constant0, in its byte layout.
        struct Constants {
            float color[4];
            float offset[2];
            float step[2];
            float ratio[2];
            std::int32_t range;
            float inverseRange;
            float limit;
            float unused[3];
        } constants{};
    };
    static_assert(sizeof(CommonResource::Constants) == 64);

    BorderFilter();
    std::shared_ptr<EffectBase> create() override;
    void createResource() override;
    void shareResource(EffectBase& prototype) override;
    // Asks the GPU-memory cache for the pattern ahead of the frame.
    void prepareVideo(Render::RenderObject& object) override;
    std::unique_ptr<Media::ResourceBuffer> filterVideo(Render::RenderObject& object,
                                                       std::unique_ptr<Media::ResourceBuffer> image) override;
    bool describeVideo(Render::RenderObject& object, std::wstring& key) override;

    // The border alone for the picture: (w + 2 size) × (h + 2 size), in
    // colour or, when the cache gives the pattern at patternPath, in the
    // pattern laid from the top-left corner and repeated.
    std::unique_ptr<Media::ResourceBuffer> createBorder(const Media::ResourceBuffer& image, std::int32_t size,
                                                        std::int32_t blur, const Media::ColorF& colour,
                                                        const std::wstring& patternPath);
    // The picture reduced by factor in both directions (sides rounded up),
    // each texel the mean of the texels it covers.
    static std::unique_ptr<Media::ResourceBuffer> reduceImage(const Media::ResourceBuffer& image, std::int32_t factor);

    const std::shared_ptr<CommonResource>& getCommonResource() const { return resource_; }

    EffectItemNumber size{items, L"サイズ", 5, 0, 500, 1};
    EffectItemNumber blur{items, L"ぼかし", 5, 0, 100, 1};
    EffectItemColor color{items, L"縁色", 0xFF, 0xFF, 0xFF};
    EffectItemFile pattern;

private:
    std::shared_ptr<CommonResource> resource_;
};

// The pattern picture of path from the GPU-memory cache; empty for an
// empty path, without a cache service, or when the cache cannot give it.
std::shared_ptr<Media::ResourceBuffer> patternFromCache(Cache::CacheService* cache, const std::wstring& path);

} // namespace Effect
