#include "effect/object/GroupAudioControl.h"

#include "edit/Object.h"
#include "render/AudioRenderObject.h"

namespace Effect {

GroupAudioControl::GroupAudioControl() : EffectBase(kName, EffectType::Control, EffectMedia::Audio)
{
    objectClass = EffectMedia::Audio;
    category = L"オブジェクト制御";
}

GroupAudioControl::~GroupAudioControl() = default;

std::shared_ptr<EffectBase> GroupAudioControl::create()
{
    return std::make_shared<GroupAudioControl>();
}

void GroupAudioControl::computeGains(double volumePercent, double balancePercent)
{
    const float v = static_cast<float>(volumePercent * 0.01);
    leftGain = v;
    rightGain = v;
    if (balancePercent > 0)
        leftGain = static_cast<float>(v * (100.0 - balancePercent) * 0.01);
    else if (balancePercent < 0)
        rightGain = static_cast<float>(v * (balancePercent + 100.0) * 0.01);
}

void GroupAudioControl::controlAudio(Render::RenderObject& object)
{
    // The audio walk hands its slot context, which points back at the audio
    // context: the block's gains then also take the enclosing group's.
    if (object.audioObject) {
        controlAudio(*object.audioObject);
        return;
    }
    computeGains(volume.getValue(object), balance.getValue(object));
}

void GroupAudioControl::controlAudio(Render::AudioRenderObject& object)
{
    // The items read through a video-side context with the same base.
    Render::RenderObject context;
    static_cast<Render::RenderObjectBase&>(context) = object;
    computeGains(volume.getValue(context), balance.getValue(context));
    const Edit::Object* outer = object.audioGroupObject.get();
    if (!outer || outer->effects.empty())
        return;
    if (const auto* enclosing = dynamic_cast<const GroupAudioControl*>(outer->effects.front().get());
        enclosing && enclosing != this) {
        leftGain *= enclosing->leftGain;
        rightGain *= enclosing->rightGain;
    }
}

} // namespace Effect
