#pragma once

// The filter "グロー" (menu category "光効果"): the picture's bright parts
// spread as a soft glow or as cross-shaped streaks, added onto the picture.

#include "effect/EffectBase.h"
#include "effect/EffectItemCheck.h"
#include "effect/EffectItemColor.h"
#include "effect/EffectItemNumber.h"
#include "effect/EffectItemSelect.h"
#include "media/ConstantBufferCommon.h"
#include "media/Direct3DInstance.h"
#include "media/PixelShader.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Effect {

class GlowFilter : public EffectBase, private Media::Direct3DInstance {
public:
    static constexpr const wchar_t* kName = L"グロー";
    // 形状: 0 the soft glow, 1 … 5 the crosses of 4 to 12 rays, 6 the line.
    static constexpr std::int32_t kSoft = 0;
    static constexpr std::int32_t kLine = 6;

    struct CommonResource {
        CommonResource();

        Media::PixelShader pixelShader;
        Media::ConstantBufferCommon constantBuffer;
        // The CPU copy of constant0, in its byte layout.
        struct Constants {
            float offset[2]; // the target's origin in light pixels
            float step[2];   // one sample's step in pixels
            float stepRatio; // the backward arm's step scale
            std::int32_t sampleNum;
            float unused[2];
        } constants{};
    };
    static_assert(sizeof(CommonResource::Constants) == 32);

    // One streak: its angle in degrees, its length in pixels and the scale
    // of its backward arm's step.
    struct Streak {
        float angle;
        float length;
        float stepRatio;
        bool operator==(const Streak&) const = default;
    };
    // The streaks of 形状 shape at angle a, length range and 比率 share
    // (0 … 1); none for the soft glow.
    static std::vector<Streak> streaks(std::int32_t shape, float angle, float range, float share);

    GlowFilter();
    std::shared_ptr<EffectBase> create() override;
    void createResource() override;
    void shareResource(EffectBase& prototype) override;
    std::unique_ptr<Media::ResourceBuffer> filterVideo(Render::RenderObject& object,
                                                       std::unique_ptr<Media::ResourceBuffer> image) override;
    bool describeVideo(Render::RenderObject& object, std::wstring& key) override;

    const std::shared_ptr<CommonResource>& getCommonResource() const { return resource_; }

    EffectItemNumber strength{items, L"強さ", 40, 0, 500, 0.01};
    EffectItemNumber spread{items, L"拡散", 50, 0, 500, 1};
    EffectItemNumber angle{items, L"角度", 25, -3600, 3600, 0.01};
    EffectItemNumber threshold{items, L"しきい値", 80, 0, 200, 0.1};
    EffectItemNumber ratio{items, L"比率", 100, 0, 100, 0.1};
    EffectItemNumber blur{items, L"ぼかし", 1, 0, 50, 1};
    EffectItemSelect shape;
    EffectItemColor lightColor{items, L"光色", 0, 0, 0, ItemKind::ColorUnset};
    EffectItemCheck lightOnly{items, L"光成分のみ", false};
    EffectItemCheck fixedSize{items, L"サイズ固定", false};

private:
    // Draws one streak of light into canvas (blend entry 12); nothing for a
    // length of 0 or less.
    void drawStreak(Media::ResourceBuffer& canvas, const Media::ResourceBuffer& light, const Streak& streak);

    std::shared_ptr<CommonResource> resource_;
};

} // namespace Effect
