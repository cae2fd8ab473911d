#pragma once

// "音声再生": the output of audio objects. Applies "音量" and the linear
// balance "左右" to the object's gains and mixes its block into the scene's.

#include "effect/EffectBase.h"
#include "effect/EffectItemNumber.h"
#include "effect/object/OutputAudioEffect.h"

namespace Effect {

class AudioOutput final : public EffectBase, public OutputAudioEffect {
public:
    static constexpr const wchar_t* kName = L"音声再生";

    AudioOutput();
    ~AudioOutput() override;

    void outputAudio(Render::RenderObject& object, Media::AudioBuffer& target, Media::AudioBuffer* audio) override;
    // Scales the context's gains by "音量" and "左右" (the scaled gains stay
    // in the context) and mixes source into target.
    void outputAudio(Render::AudioRenderObject& object, Media::AudioBuffer& target, const Media::AudioBuffer& source);
    std::shared_ptr<EffectBase> create() override;

    // The object's gains after "音量" and "左右" at the context's frame,
    // starting from gainLeft and gainRight. The balance only ever lowers the
    // far side.
    void applyGains(const Render::RenderObject& object, float& gainLeft, float& gainRight) const;

    EffectItemNumber volume{items, L"音量", 100, 0, 1000, 0.01};
    EffectItemNumber balance{items, L"左右", 0, -100, 100, 0.01};
};

} // namespace Effect
