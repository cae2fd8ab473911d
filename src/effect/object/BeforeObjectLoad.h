#pragma once

// "直前オブジェクト": an input whose image is the final image (after its
// filters) of the object the video worker drew just before it in the same
// frame. The worker keeps that image after every drawn object; taking it
// empties the slot, and the object drawn from it is kept in turn, so a
// second such input in a row shows the same picture again.

#include "effect/EffectBase.h"

namespace Effect {

class BeforeObjectLoad final : public EffectBase {
public:
    static constexpr const wchar_t* kName = L"直前オブジェクト";

    BeforeObjectLoad();
    ~BeforeObjectLoad() override;

    // The worker's kept image, moved out; nothing outside a render (no
    // temporary image cache or worker) or when no image is kept.
    std::unique_ptr<Media::ResourceBuffer> inputVideo(Render::RenderObject& object) override;
    std::shared_ptr<EffectBase> create() override;
};

} // namespace Effect
