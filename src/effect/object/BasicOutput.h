#pragma once

// The standard drawing outputs' common part: the placement items every
// ordinary video object ends with (position, centre, rotation, zoom, aspect,
// transparency, blend mode), added to the placement the render context
// brings, and the drawing of the object image through the output core. The
// move anchors get "Group" as the position group and "拡大率" as the zoom
// item. Never registered by itself: VideoOutput ("標準描画") and
// MovieOutput ("映像再生") are.

#include "effect/EffectItemNumber.h"
#include "effect/EffectItemNumberGroup.h"
#include "effect/EffectItemSelect.h"
#include "effect/MoveEffect.h"
#include "effect/OutputShaderEffect.h"

#include <memory>

namespace Platform {
class GpuConstantBuffer;
}

namespace Effect {

// The blend-mode choices of the outputs ("通常" = 0 ...), shared by every
// output's "合成モード".
EffectItemSelect::SharedList& blendModeList();
// Highest blend mode an output passes on; larger values are clamped to it.
inline constexpr std::int32_t kLastBlendMode = 23;

class BasicOutput : public MoveEffect, public OutputShaderEffect {
public:
    // What the prototype makes once and every instance shares: a slot for
    // an object constant buffer of the 160-byte layout. Drawing uses the
    // shader list's shared buffer, so the slot stays empty until a pass of
    // the outputs' own needs it; registering needs no GPU device.
    struct CommonResource {
        std::shared_ptr<Platform::GpuConstantBuffer> constant;
    };

    BasicOutput(const wchar_t* name, std::uint8_t media);
    ~BasicOutput() override;

    // The object image has passed the input and every filter; drawn
    // pixel-aligned when the context asks for it, else through the vertex
    // pipeline with this output's placement.
    void outputVideo(Render::RenderObject& object, Media::RenderBuffer& target, Media::ResourceBuffer* image) override;
    // The context's view with this output's items added (see the .cpp).
    OutputView getOutputView(Render::RenderObject& object) override;
    void createResource() override;
    void shareResource(EffectBase& prototype) override;

    EffectItemNumber x{items, L"X", 0, -100000, 100000, 0.01};
    EffectItemNumber y{items, L"Y", 0, -100000, 100000, 0.01};
    EffectItemNumber z{items, L"Z", 0, -100000, 100000, 0.01};
    EffectItemNumberGroup position{items, L"Group", {&x, &y, &z}};
    EffectItemNumber centerX{items, L"中心X", 0, -5000, 5000, 0.01};
    EffectItemNumber centerY{items, L"中心Y", 0, -5000, 5000, 0.01};
    EffectItemNumber centerZ{items, L"中心Z", 0, -5000, 5000, 0.01};
    EffectItemNumber rotationX{items, L"X軸回転", 0, -3600, 3600, 0.01};
    EffectItemNumber rotationY{items, L"Y軸回転", 0, -3600, 3600, 0.01};
    EffectItemNumber rotationZ{items, L"Z軸回転", 0, -3600, 3600, 0.01};
    EffectItemNumber zoom{items, L"拡大率", 100, 0, 10000, 0.001};
    EffectItemNumber aspect{items, L"縦横比", 0, -100, 100, 0.001};
    EffectItemNumber transparency{items, L"透明度", 0, 0, 100, 0.01};
    EffectItemSelect blend{items, L"合成モード", 0, blendModeList()};

    std::shared_ptr<CommonResource> commonResource;
};

} // namespace Effect
