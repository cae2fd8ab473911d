#pragma once

// The filter "画像ループ" (menu category "配置"): repeats the picture 横回数 ×
// 縦回数 times in a grid, shifted by オフセットX/Y picture sizes (a fraction
// resampled linearly). One textured quad over the whole target draws the
// grid: the wrap sampler repeats the picture, each repetition exactly the
// input's size.
//
// With "個別オブジェクト" each repetition becomes an object instance of its
// own: the tile is drawn once, then each copy runs the filters after this
// one and is drawn by the object's output effect at its place in the grid,
// row by row; the instance count and index are multiplied by the number of
// tiles so later random effects and scripts tell the pieces apart. The
// chain then ends here (the filter returns no image).

#include "effect/EffectBase.h"
#include "effect/EffectItemCheck.h"
#include "effect/EffectItemNumber.h"
#include "effect/OutputShaderEffect.h"

#include <memory>

namespace Effect {

class ImageLoop : public EffectBase, public OutputShaderEffect {
public:
    static constexpr const wchar_t* kName = L"画像ループ";

    ImageLoop();
    std::shared_ptr<EffectBase> create() override;
    std::unique_ptr<Media::ResourceBuffer> filterVideo(Render::RenderObject& object,
                                                       std::unique_ptr<Media::ResourceBuffer> image) override;

    EffectItemNumber columns{items, L"横回数", 1, 1, 100, 1};
    EffectItemNumber rows{items, L"縦回数", 1, 1, 100, 1};
    EffectItemNumber offsetX{items, L"オフセットX", 0, -10000, 10000, 0.001};
    EffectItemNumber offsetY{items, L"オフセットY", 0, -10000, 10000, 0.001};
    EffectItemCheck separate{items, L"個別オブジェクト", false};

private:
    // Draws image into target through the textured quad, the texture
    // coordinates spanning [u0, u1] × [v0, v1] from the top left.
    void drawRepeated(Media::ResourceBuffer& target, Media::ResourceBuffer& image, float u0, float v0, float u1,
                      float v1);
};

} // namespace Effect
