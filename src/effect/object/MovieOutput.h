#pragma once

// "映像再生": the output of objects with picture and sound. The picture side
// is the standard drawing's; the sound is mixed at "音量".

#include "effect/object/BasicOutput.h"
#include "effect/object/OutputAudioEffect.h"

namespace Effect {

class MovieOutput final : public BasicOutput, public OutputAudioEffect {
public:
    static constexpr const wchar_t* kName = L"映像再生";

    MovieOutput();
    ~MovieOutput() override;

    void outputAudio(Render::RenderObject& object, Media::AudioBuffer& target, Media::AudioBuffer* audio) override;
    // Scales both of the context's gains by "音量" and mixes source into
    // target.
    void outputAudio(Render::AudioRenderObject& object, Media::AudioBuffer& target, const Media::AudioBuffer& source);
    std::shared_ptr<EffectBase> create() override;

    EffectItemNumber volume{items, L"音量", 100, 0, 1000, 0.01};
};

} // namespace Effect
