#pragma once

// The audio group control ("グループ制御(音声)"): a control object that
// applies a volume and a balance to the sounds of the layers it covers. So
// far it carries the gains the audio outputs multiply into an object's own
// (1.0 = full level) and the layer of its enclosing audio group, which the
// audio walk stores; its items and the control step that computes the gains
// follow with the group controls.

#include "effect/EffectBase.h"

namespace Effect {

class GroupAudioControl : public EffectBase {
public:
    static constexpr const wchar_t* kName = L"グループ制御(音声)";

    GroupAudioControl() : EffectBase(kName, EffectType::Control, EffectMedia::Audio)
    {
        objectClass = EffectMedia::Audio;
        category = L"オブジェクト制御";
    }
    std::shared_ptr<EffectBase> create() override { return std::make_shared<GroupAudioControl>(); }

    float leftGain = 1.0f;
    float rightGain = 1.0f;
    // Layer index of the enclosing audio group object, stored by the audio
    // walk; -1 when there is none.
    std::int32_t enclosingGroupLayer = -1;
};

} // namespace Effect
