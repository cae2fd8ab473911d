#pragma once

// The filter "オフスクリーン描画" (no menu category): draws the object, placed
// as the standard drawing places it, into a transparent image of the frame's
// size and continues the chain with that image, its placement reset. Later
// filters then see the object as already placed on the frame, and the output
// draws the image untransformed and pixel-aligned. A second one in a chain
// passes its input through; without a frame to size the image by, so does
// the first.

#include "effect/EffectBase.h"
#include "effect/OutputShaderEffect.h"

#include <memory>

namespace Effect {

class TempDraw : public EffectBase, public OutputShaderEffect {
public:
    static constexpr const wchar_t* kName = L"オフスクリーン描画";

    TempDraw();
    std::shared_ptr<EffectBase> create() override;
    std::unique_ptr<Media::ResourceBuffer> filterVideo(Render::RenderObject& object,
                                                       std::unique_ptr<Media::ResourceBuffer> image) override;
};

} // namespace Effect
