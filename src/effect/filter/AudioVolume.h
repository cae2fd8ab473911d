#pragma once

// The filter "音量調整" (menu category "音声効果"): scales the object's
// sound by 音量 percent and moves it left or right by 左右 percent (positive
// lowers the left, negative the right). Only the block's gains change,
// which the audio output effect multiplies in when it mixes the block; the
// samples stay as they are.

#include "effect/EffectBase.h"
#include "effect/EffectItemNumber.h"

#include <memory>

namespace Effect {

class AudioVolume : public EffectBase {
public:
    static constexpr const wchar_t* kName = L"音量調整";

    AudioVolume();
    std::shared_ptr<EffectBase> create() override;
    // Multiplies the audio context's left and right gains; returns the
    // block itself (nothing outside an audio call).
    std::unique_ptr<Media::AudioBuffer> filterAudio(Render::RenderObject& object,
                                                    std::unique_ptr<Media::AudioBuffer>&& block) override;

    EffectItemNumber volume{items, L"音量", 100, 0, 1000, 0.01};
    EffectItemNumber balance{items, L"左右", 0, -100, 100, 0.01};
};

} // namespace Effect
