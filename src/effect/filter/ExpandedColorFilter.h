#pragma once

// The filter "拡張色設定" (menu category "色調整"): draws nothing; it gives
// the colour items of the effect before it exact R, G, B values that may move
// over time. The first colour item takes the first such filter that follows
// its effect, the second the second, as long as they stand one after
// another.

#include "effect/EffectBase.h"
#include "effect/EffectItemNumber.h"
#include "effect/EffectItemNumberGroup.h"

#include <cstdint>
#include <memory>

namespace Effect {

class EffectItemColor;

class ExpandedColorFilter : public EffectBase {
public:
    static constexpr const wchar_t* kName = L"拡張色設定";

    ExpandedColorFilter();
    std::shared_ptr<EffectBase> create() override;
    // The input unchanged.
    std::unique_ptr<Media::ResourceBuffer> filterVideo(Render::RenderObject& object,
                                                       std::unique_ptr<Media::ResourceBuffer> image) override;

    // The colour the item shows at the context, written over rgb (which holds
    // the item's own bytes on entry and keeps them when no setting applies).
    static void getItemColor(const Render::RenderObject& object, const EffectItemColor& item, std::uint8_t* rgb);
    // R, G and B at the context's frame, each rounded half away from zero and
    // clamped to 0..255.
    void getColor(const Render::RenderObject& object, std::uint8_t* rgb) const;

    EffectItemNumber red{items, L"R", 255, 0, 255, 1};
    EffectItemNumber green{items, L"G", 255, 0, 255, 1};
    EffectItemNumber blue{items, L"B", 255, 0, 255, 1};
    EffectItemNumberGroup group{items, L"Group", {&red, &green, &blue}};
};

} // namespace Effect
