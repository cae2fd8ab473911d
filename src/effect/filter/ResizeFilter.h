#pragma once

// The filter "リサイズ" (menu category "変形"): resamples the picture to a
// new size, by 拡大率 and X, Y in percent or, with ピクセル数でサイズ指定, to X × Y
// pixels; 補間なし repeats pixels, otherwise an enlargement samples linearly
// and a reduction averages each target pixel's source box. It draws with the
// shader list's resample and textured-copy passes and has no pass of its
// own.

#include "effect/EffectBase.h"
#include "effect/EffectItemCheck.h"
#include "effect/EffectItemNumber.h"
#include "media/Direct3DInstance.h"

#include <memory>
#include <string>

namespace Effect {

class ResizeFilter : public EffectBase, private Media::Direct3DInstance {
public:
    static constexpr const wchar_t* kName = L"リサイズ";

    // The scale on each axis (32-bit floats, as the pass takes them).
    struct Ratio {
        float x;
        float y;
    };

    ResizeFilter();
    std::shared_ptr<EffectBase> create() override;
    // The input itself at scale 1, nothing when a side would be below one
    // pixel, else a new image.
    std::unique_ptr<Media::ResourceBuffer> filterVideo(Render::RenderObject& object,
                                                       std::unique_ptr<Media::ResourceBuffer> image) override;
    bool describeVideo(Render::RenderObject& object, std::wstring& key) override;

    Ratio ratioFor(Render::RenderObject& object, std::uint32_t width, std::uint32_t height);

    EffectItemNumber scale{items, L"拡大率", 100, 0, 10000, 0.001};
    EffectItemNumber x{items, L"X", 100, 0, 10000, 0.001};
    EffectItemNumber y{items, L"Y", 100, 0, 10000, 0.001};
    EffectItemCheck nearest{items, L"補間なし", false};
    EffectItemCheck pixels{items, L"ピクセル数でサイズ指定", false};
};

} // namespace Effect
