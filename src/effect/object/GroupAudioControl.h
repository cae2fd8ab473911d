#pragma once

// The audio group control ("グループ制御(音声)"): a control object that
// applies a volume and a left/right balance to the sounds of the layers it
// covers. For every audio block of its scope controlAudio computes the two
// gains (1.0 = full level), multiplied by those of the enclosing audio group;
// the audio outputs multiply every sound of the range by them.

#include "effect/EffectBase.h"
#include "effect/EffectItemInteger.h"
#include "effect/EffectItemNumber.h"

#include <cstdint>

namespace Render {
class AudioRenderObject;
}

namespace Effect {

class GroupAudioControl : public EffectBase {
public:
    static constexpr const wchar_t* kName = L"グループ制御(音声)";

    GroupAudioControl();
    ~GroupAudioControl() override;
    std::shared_ptr<EffectBase> create() override;

    // The gains at the context's frame, without an enclosing group.
    void controlAudio(Render::RenderObject& object) override;
    // The gains for one audio block: volume and balance at the context's
    // frame, times the gains of the enclosing audio group it names.
    void controlAudio(Render::AudioRenderObject& object);
    EffectItemInteger* getLayerRange() override { return &layerRange; }

    // Volume v (音量 % as a factor) split by the balance p: p > 0 lowers the
    // left side to v × (100 − p) %, p < 0 the right side to v × (p + 100) %.
    void computeGains(double volume, double balance);

    EffectItemNumber volume{items, L"音量", 100.0, 0.0, 1000.0, 0.01};
    EffectItemNumber balance{items, L"左右", 0.0, -100.0, 100.0, 0.01};
    EffectItemLayerRange layerRange{items};

    // Rewritten for every audio block; 1.0 until the first.
    float leftGain = 1.0f;
    float rightGain = 1.0f;
    // Layer index of the enclosing audio group object, stored by the audio
    // walk; -1 when there is none.
    std::int32_t enclosingGroupLayer = -1;
};

} // namespace Effect
