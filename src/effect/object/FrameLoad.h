#pragma once

// "フレームバッファ": an input whose image is the frame as drawn so far
// (every object of the layers already drawn for this frame), optionally made
// opaque, and which can clear the frame after taking it.

#include "effect/EffectBase.h"
#include "effect/EffectItemCheck.h"

namespace Effect {

class FrameLoad final : public EffectBase {
public:
    static constexpr const wchar_t* kName = L"フレームバッファ";

    FrameLoad();
    ~FrameLoad() override;

    // A copy of the frame buffer (alpha 1 everywhere with
    // "アルファチャンネルを維持" off); then, with "フレームバッファをクリア"
    // on, the frame is cleared to transparent. Nothing without a frame.
    std::unique_ptr<Media::ResourceBuffer> inputVideo(Render::RenderObject& object) override;
    std::shared_ptr<EffectBase> create() override;

    EffectItemCheck keepAlpha;
    EffectItemCheck clearFrame;
};

} // namespace Effect
