#pragma once

// "基本出力": the light output of flat objects. Whole-pixel X and Y, zoom,
// transparency and blend mode; no centre, rotation, Z or anchors. When the
// placement is pixel-exact it draws with the pixel-aligned shaders, else
// through the vertex pipeline with camera and group removed.

#include "effect/EffectBase.h"
#include "effect/EffectItemNumber.h"
#include "effect/EffectItemNumberGroup.h"
#include "effect/EffectItemSelect.h"
#include "effect/OutputShaderEffect.h"
#include "effect/object/BasicOutput.h"

namespace Effect {

class SimpleOutput final : public EffectBase, public OutputShaderEffect {
public:
    static constexpr const wchar_t* kName = L"基本出力";

    SimpleOutput();
    ~SimpleOutput() override;

    void outputVideo(Render::RenderObject& object, Media::RenderBuffer& target, Media::ResourceBuffer* image) override;
    OutputView getOutputView(Render::RenderObject& object) override;
    std::shared_ptr<EffectBase> create() override;

    // Whether drawing object with this output lands on whole pixels: zoom
    // 100 %, the context's own scale 1 and rotation 0, and whole-numbered
    // position and centre.
    bool isPixelExact(Render::RenderObject& object) const;

    EffectItemNumber x{items, L"X", 0, -10000, 10000, 1};
    EffectItemNumber y{items, L"Y", 0, -10000, 10000, 1};
    EffectItemNumberGroup position{items, L"Group", {&x, &y}};
    EffectItemNumber zoom{items, L"拡大率", 100, 0, 10000, 0.001};
    EffectItemNumber transparency{items, L"透明度", 0, 0, 100, 0.01};
    EffectItemSelect blend{items, L"合成モード", 0, blendModeList()};
};

} // namespace Effect
