#pragma once

// "オーディオバッファ": takes what the scene has mixed so far into the
// current audio block as the object's own sound; with
// "オーディオバッファをクリア" on (the default) the mix is then silenced, so
// the sound is not heard twice.

#include "effect/EffectBase.h"
#include "effect/EffectItemCheck.h"

#include <memory>

namespace Effect {

class AudioBufferLoad final : public EffectBase {
public:
    static constexpr const wchar_t* kName = L"オーディオバッファ";

    AudioBufferLoad();

    // A copy of the context's mix block; none without an audio context.
    std::unique_ptr<Media::AudioBuffer> inputAudio(Render::RenderObject& object) override;
    std::shared_ptr<EffectBase> create() override;

    EffectItemCheck clearBuffer;
};

} // namespace Effect
